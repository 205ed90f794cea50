#pragma once

#include "engine/PaddleOcr.h"
#include "engine/TextLayout.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <vector>

namespace moye {

struct ReadItem;

// Which way an item's text was found to be set.
enum class Set { Upright, ReadingUp, ReadingDown };

// Each item's bounds in the page set straight (turned by `skew` degrees about `centre`, as
// the layout sees the page): a strip down a turned page's margin then stands upright.
std::vector<QRect> straightBounds(const std::vector<TextItem>& items, double skew, QPointF centre);

// Text set sideways on a page of rows (the labels and the notice up an exam sheet's sealing
// strip, read from the foot up): each column and lone square is read again turned a
// quarter either way, and the turned reading stays where it is far surer and Chinese. A
// square of a strip whose other squares read sideways goes with them when it reads so
// surely; a square alone does not (a table's cell of 111 reads as 三 turned). `set` tells
// which way each item was read. A page of columns is left as it reads.
// `straight`: the items' bounds in the page set straight.
std::vector<TextRead> sidewaysTextTurned(const PaddleOcr& ocr, const QImage& picture,
                                         const std::vector<TextItem>& items,
                                         const std::vector<QRect>& straight,
                                         std::vector<TextRead> reads, std::vector<Set>& set);

// Characters set sideways one by one down a strip (此卷只装订不密封 up an exam sheet's
// margin) are items of their own, each where the layout put it (before or beside a line of
// the text it stands level with): the squares of a strip read turned the same way become
// lines where the first of them was, in the order the text reads, a line for each label
// set apart. A part of a line that followed one of them begins its line or goes on the
// line as that one did. `set` and `straight`: as sidewaysTextTurned had them, one for each
// item.
void sidewaysCharactersJoined(QList<ReadItem>& items, const std::vector<Set>& set,
                              const std::vector<QRect>& straight);

}  // namespace moye
