#pragma once

#include <QString>
#include <optional>

namespace moye {

// What the web services' replies have in common, read by the OCR, speech and
// translation clients alike.

// The OCR service's code for a recognition that could not run at all (the embedded
// service without its engine, runtime or models); its error_msg names what is missing.
inline constexpr int ServiceCannotRun = 216630;

// The reply's error_code (a number or a text holding one); nullopt when absent.
std::optional<qint64> replyErrorCode(const QString& reply);

// The service's own explanation when it could not run, nullopt for any other reply.
std::optional<QString> serviceCannotRunMessage(const QString& reply);

// Whether the reply is a JSON object at all: a proxy's or a captive portal's page that
// came in its place is not.
bool isJsonObjectReply(const QString& reply);

// The OAuth token request of the OCR and speech services: GET host +
// "/oauth/2.0/token?..." with the keys as they are.
QString tokenRequestUrl(const QString& host, const QString& apiKey, const QString& secretKey);

// Cuts the token out of a reply by text search: from the first "access_token", within
// 255 characters, past the next ":" and the next quotation mark, up to the following
// quotation mark (empty when there is none). nullopt when the reply has no
// "access_token" at all (a refusal).
std::optional<QString> cutToken(const QString& reply);

// The lifetime in seconds of a token reply: its JSON's "expires_in" number, whole seconds;
// 0 when there is none (or the reply is no JSON). Saturates at the largest signed 32-bit
// value.
qint32 cutTokenLifetime(const QString& reply);

// "0.##": at most two decimals, no trailing zeros.
QString formatUpToTwoDecimals(double value);

// The text of an HTTP error's line, by mode; task names what failed ("识别", "翻译").
QString networkErrorLine(bool columnMode, bool singleStep, const QString& errorText,
                         const QString& supportGroupNumber,
                         const QString& task = QStringLiteral("识别"));

}  // namespace moye
