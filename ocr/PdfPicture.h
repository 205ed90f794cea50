#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <optional>

namespace moye {

// A picture as a PDF image XObject holds it: a JPEG file's own bytes (DCTDecode), or the
// pixels compressed without loss (FlateDecode). Nothing is compressed with loss here.
struct PdfPicture {
    QSize pixels;
    QByteArray data;        // the stream's bytes, already filtered
    QByteArray filter;      // "DCTDecode" or "FlateDecode"
    QByteArray colorSpace;  // "DeviceGray", "DeviceRGB" or "DeviceCMYK"
    int bitsPerComponent = 8;
    QByteArray decode;  // a /Decode array where the samples are stored inverted
    // The resolution the file declares (dots per inch across and down); nullopt where it
    // declares none.
    std::optional<QSizeF> dpi;

    // The page a picture file fills: its pixels at the declared resolution, 72 dpi where
    // it declares none.
    QSizeF pointSize() const;
};

// The picture of a JPEG file as it is stored; nullopt for bytes that are not a JPEG
// whose frame header can be read (the caller then decodes the file).
std::optional<PdfPicture> jpegPicture(const QByteArray& file);

// A decoded picture without loss: two-colour pictures in 1 bit, grey ones in 8, the
// rest in 24 bits RGB; transparency is laid on white, as the view shows it.
PdfPicture losslessPicture(const QImage& image);

// The resolution a JPEG (JFIF), PNG (pHYs) or BMP file's header declares; nullopt where
// it declares none or an implausible one.
std::optional<QSizeF> declaredDpi(const QByteArray& file);

// The zlib stream of `data`, as FlateDecode reads it.
QByteArray flate(const QByteArray& data);

}  // namespace moye
