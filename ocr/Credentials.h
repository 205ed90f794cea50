#pragma once

#include "net/ServiceReplies.h"
#include "platform/DeploySettings.h"

#include <QString>
#include <optional>

namespace moye {

class HttpClient;

struct KeyPair {
    QString apiKey;
    QString secretKey;
    bool complete() const { return !apiKey.isEmpty() && !secretKey.isEmpty(); }
};

// The pair a token request uses: the user's own only when both halves are there,
// otherwise the shared pair.
KeyPair chooseKeyPair(const KeyPair& own, const DeploySettings& settings);

// The OCR and token service: the cloud with the user's own complete pair, otherwise the
// configured service (by default the embedded one).
QString serviceHost(const KeyPair& own, const DeploySettings& settings);

// The token request: GET host + "/oauth/2.0/token?..." with the keys as they are.
QString tokenRequestUrl(const QString& host, const KeyPair& pair);

// An entered key is suspiciously short (1 to 19 characters).
bool keyLooksTooShort(const QString& key);

// Empty after removing spaces and control characters at both ends.
bool isBlankKey(const QString& key);

// The message for a token request that failed on its way.
QString tokenErrorMessage(const QString& errorText, const DeploySettings& settings);

// The message for a reply that holds no token.
QString emptyTokenMessage();

// One token request with the window's rules, for the window and the command line alike.
struct TokenResult {
    std::optional<QString> token;  // as cut from the reply (may be empty); nullopt: none came
    QString message;               // why none came
    QString reply;                 // what the service said, when it answered
};
// Requests a token with the pair chooseKeyPair picks from the service serviceHost names.
// An error status whose body the service wrote (a refused key) is read like any reply.
TokenResult requestToken(HttpClient& client, const KeyPair& own, const DeploySettings& settings);

}  // namespace moye
