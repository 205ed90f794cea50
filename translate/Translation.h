#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace moye {

// Language indexes 0 to 28 as the source list shows them; 0 is automatic detection.
constexpr int TranslateLanguageCount = 29;
// The code of a language index; any index outside 1 to 28 gives "auto".
QString TranslateLanguageCode(int index);
// The source list's item text of a code; empty when no item has it.
QString TranslateLanguageName(const QString& code);

// The app id and key of the translation service (a deploy setting, never shown).
struct TranslateCredentials {
    QString appId;
    QString key;
    bool isSet() const { return !appId.isEmpty() && !key.isEmpty(); }
};

// 32 lower-case hexadecimal digits: MD5 over the UTF-8 bytes of app id + q + salt + key.
QString TranslateSign(const TranslateCredentials& credentials, const QByteArray& q,
                      const QString& salt);

// UTF-8 bytes percent-encoded except letters, digits and "-._~"; a space as "+".
QByteArray formEncodeUtf8(const QString& text);

// One request: below 256 characters a GET with the fields in the query, from 256 on a
// form-encoded POST. The fields go in the order q, from, to, appid, salt, sign.
struct TranslationRequest {
    bool post = false;
    QString url;
    QByteArray body;  // POST only
};
TranslationRequest translationRequest(const QString& host, const QString& text, const QString& from,
                                      const QString& to, const TranslateCredentials& credentials,
                                      const QString& salt);

// What a reply gives the lower pane.
struct TranslationOutcome {
    QStringList lines;        // the translations, one per "dst", in order
    QString from;             // the detected source code
    bool translated = false;  // the reply held "trans_result"
    QString refusal;          // the line for a reply with error_code; empty otherwise
};
TranslationOutcome readTranslationReply(const QString& reply);

// "翻译完毕，用时" + seconds ("0.##") + "秒。原文字数" + source + " 译文字数" + last + " " + note.
QString translationStatisticsLine(qint64 elapsedMs, qsizetype sourceCharacters,
                                  qsizetype lastLineCharacters, const QString& note);

}  // namespace moye
