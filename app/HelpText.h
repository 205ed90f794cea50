#pragma once

#include "platform/ScreenMetrics.h"

#include <QString>
#include <QStringList>

namespace moye {

// The screen report of the help menu: the two widths, the DPI, who scales the program
// and by how much, one line each.
QStringList dpiReport(const ScreenMetrics& screen);

// The instructions for vertical text that replace the start-up text, lines joined by
// CR LF.
QString verticalInstructions(const QString& supportGroupNumber);

}  // namespace moye
