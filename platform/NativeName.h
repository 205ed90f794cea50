#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUrl>

namespace moye {

// UTF-8 that keeps what it cannot decode: each byte that is not part of a valid sequence
// becomes the lone surrogate U+DC80 + (byte - 0x80), which encodeUtf8Lossless turns back
// into that byte. Text and file names that are not entirely UTF-8 survive a round trip.
QString decodeUtf8Lossless(const QByteArray& bytes);
QByteArray encodeUtf8Lossless(const QString& text);
// The number of bytes decodeUtf8Lossless could not decode.
qsizetype invalidUtf8Bytes(const QByteArray& bytes);

// File names as the file system spells them. On Linux a name is any string of bytes;
// one that is not valid UTF-8 keeps its bytes through pathFromNative / nativePath.
QString pathFromNative(const QByteArray& name);
QByteArray nativePath(const QString& path);

// The path of a local file address (a dropped file) with the bytes the address holds,
// also where they are not UTF-8.
QString localPathOf(const QUrl& url);

// Whether a regular file is at the path, and opening it for reading, by its native name.
bool isNativeFile(const QString& path);
// Opens `file` (not yet open) for reading: empty on success, else the system's error text.
QString openNativeForReading(QFile& file, const QString& path);

}  // namespace moye
