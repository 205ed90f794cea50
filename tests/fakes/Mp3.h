#pragma once

#include <QByteArray>

namespace moye::test {

// A real MP3 for the fake speech service: a tone of `ms` milliseconds, encoded with LAME
// at the given rate and channel count (the service sends 16 kHz mono).
QByteArray encodeToneMp3(int rate, int channels, int ms);

// What a plain libmpg123 decode makes of an MP3: interleaved signed 16-bit samples at
// the file's own rate and channel count.
QByteArray decodeMp3(const QByteArray& mp3, int* rate = nullptr, int* channels = nullptr);

}  // namespace moye::test
