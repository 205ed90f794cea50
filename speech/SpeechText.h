#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace moye {

// Limits of a read-aloud request, in characters of the selection.
constexpr int SpeechMaxCharacters = 1000;
constexpr int SpeechStreamLimit = 95;  // more than this is downloaded to a file first

// The characters of a text as a reader counts them (a pair of surrogates is one).
int speechCharacterCount(const QString& text);

// The text as UTF-8, every byte written as "%" and two upper-case hexadecimal digits.
QString PercentEncodeUtf8(const QString& text);

// A text that begins with "bd_vsp=" carries its own query tail up to the first ";";
// what follows the ";" is spoken. Without a ";" there is no tail and the text is whole.
struct SpeechText {
    QString queryTail;
    QString text;
};
SpeechText splitQueryTail(const QString& text);

// What to ask the speech service for one text: its address as UTF-8 bytes.
struct SpeechQuery {
    QString serviceHost;  // scheme and host, without the path
    QString cuid;
    QString token;
    int voice = 4;
};
QByteArray speechAddress(const SpeechQuery& query, const QString& text);

// Whether bytes are MP3 audio: an MPEG audio frame header (after an ID3v2 tag, if one
// leads), with a valid version, layer, bit rate and sample rate. A portal's or proxy's
// page answering 200 is none.
bool looksLikeMp3(const QByteArray& bytes);

// A reply of the speech service that is no audio but a refusal in JSON ({"err_no":502,
// "err_msg":"..."}); nullopt for anything else.
constexpr int SpeechTokenRefused = 502;  // err_no of an expired or unknown token
struct SpeechRefusal {
    int code = 0;
    QString message;
};
std::optional<SpeechRefusal> speechRefusal(const QByteArray& reply);

}  // namespace moye
