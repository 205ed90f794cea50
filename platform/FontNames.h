#pragma once

#include <QString>
#include <QStringList>

namespace moye {

// The Chinese font names the window uses (宋体, 微软雅黑 ...).
const QStringList& chineseFontNames();

// Maps each Chinese font name to installed families that carry CJK glyphs, serif-like
// faces for the Song/Kai/Fangsong names and sans faces for the Hei/Yahei names, so
// every family the window names shows real Chinese characters.
void mapChineseFontNames();

// The installed family a font name shows: the name itself when installed, else its
// first installed substitute, else the name. A font made with it is found at once,
// without Qt trying the name, then its substitutes, and working out the fallback list
// of each on the way.
QString resolvedFontFamily(const QString& name);

}  // namespace moye
