#pragma once

#include "engine/TextLayout.h"

#include <QImage>
#include <vector>

namespace moye {

// The detected regions of rows, split where the detector ran one line across what print
// keeps apart: a blank gap as wide as the gutter between two columns or two cells of a
// table, or a table's ruling line (which is left out of both parts, so it is never read as
// a character). A region that is nothing but a ruling line is left out.
struct SplitRegions {
    std::vector<TextBox> regions;
    int rulingLines = 0;    // regions left out as ruling lines
    int readElsewhere = 0;  // parts left out as lying inside another region
};
SplitRegions splitAtGaps(const QImage& grey, int inkThreshold, const std::vector<TextBox>& regions);

}  // namespace moye
