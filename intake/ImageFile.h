#pragma once

#include <QImage>
#include <QString>

namespace moye {

// The largest picture a file may declare; beyond it the file is refused before any
// pixel is decoded (a small file can declare enormous dimensions).
constexpr qint64 MaxPicturePixels = 150'000'000;

// Decodes an image file with the codec its extension names (".JPG", ".PNG", ".GIF",
// ".BMP"). Pictures keep the depth they were stored with: a JPEG or an opaque true-colour
// picture gives 24 bits, a GIF 8, a PNG with alpha 32. Throws moye::Error naming the
// file and the reason (missing, damaged or truncated, content of another format,
// declared size too large).
QImage decodeImageFile(const QString& path, const QString& extension);

}  // namespace moye
