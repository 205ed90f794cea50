#pragma once

#include <QImage>
#include <QString>

namespace moye {

// The largest picture a file may declare; beyond it the file is refused before any
// pixel is decoded (a small file can declare enormous dimensions).
constexpr qint64 MaxPicturePixels = 150'000'000;

// Decodes an image file with the codec its extension names (".JPG", ".PNG", ".GIF",
// ".BMP"), opening it by its native name. Pictures keep the depth they were stored
// with: a JPEG or an opaque true-colour picture gives 24 bits, a GIF 8, a PNG with alpha
// 32. Throws moye::Error naming the file and the reason (missing, damaged, content of
// another format, declared size too large).
//
// A file that decodes only in part (cut short, or damaged inside) gives what decoded
// when `incomplete` is given, with the reason in it; without `incomplete` it is refused.
//
// With shrinkOversize, a picture with a side above 4096 comes back shrunk to the size
// the automatic shrink gives it (shrinkPercent of the size the file declares); a JPEG is
// then decoded at a reduced scale (1/2, 1/4 or 1/8, not below that size), which saves
// most of the time and memory of a huge picture.
QImage decodeImageFile(const QString& path, const QString& extension, QString* incomplete = nullptr,
                       bool shrinkOversize = false);

}  // namespace moye
