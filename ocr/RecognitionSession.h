#pragma once

#include "net/HttpClient.h"
#include "ocr/Caps.h"
#include "ocr/Credentials.h"
#include "ocr/Recognition.h"
#include "ocr/ResultAssembly.h"
#include "ocr/UsageCounters.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace moye {

class Clock;

// One recognition as its caller asks for it.
struct SessionRequest {
    QImage picture;
    ModeBoxes boxes;
    QString language = QStringLiteral("CHN_ENG");
    bool batch = false;       // counts against the batch cap and day_count_piliang
    bool columnMode = false;  // a reply without words is sent once more
    // The operation's variant with line positions, asked for each character's place and
    // the confidences too (for output that shows where the text stands).
    bool detailed = false;
    std::function<void()> resubmitting;  // called before that second sending
};

// How one request ended.
struct SessionAnswer {
    // The service's reply (whatever it said); nullopt when the request failed.
    std::optional<RecognitionReply> reply;
    std::optional<HttpError> error;  // why it failed
    bool counted = false;            // the answer counted as a recognition
    bool tokenDropped = false;       // the token expired or was refused: the next request
                                     // fetches a new one
};

// The recognition flow shared by the window and the command line: which service and
// key pair, the access token (fetched when missing, dropped when refused or expired),
// the daily caps and usage counters, the request and what its reply means. The callers
// cut the picture and show the results; every rule between lives here.
class RecognitionSession {
public:
    RecognitionSession(HttpClient& client, const DeploySettings& settings, const Clock& clock);

    // --- Keys and the service
    // The keys read at start and whether the shared pair is in use (no own API key).
    void start(const KeyPair& own, bool usingSharedCredentials, const QString& token,
               const UsageCounters& counters);
    // The user saved an own pair: no caps from now on, and the next request fetches a
    // token with it.
    void ownPairSaved(const KeyPair& own);
    // A saved secret key opened late (the key store answered after start).
    void setSecretKey(const QString& secretKey) { own_.secretKey = secretKey; }
    const KeyPair& ownPair() const { return own_; }
    bool usingSharedCredentials() const { return usingShared_; }
    QString host() const;
    // The embedded service: no connection, no token service of its own, no caps.
    bool embedded() const;
    bool capsApply() const;

    // --- The token
    const QString& token() const { return token_; }
    // A token from set.dat, or typed into the token field by the user; empty drops it.
    void setToken(const QString& token) { token_ = token; }
    // Requests a token; when the service answered, the token cut from the reply
    // (possibly empty) is held from now on.
    TokenResult fetchToken();
    // Fetches a token when none is held; nullopt when one is.
    std::optional<TokenResult> ensureToken();
    // Called whenever the session itself changes the token (fetched or dropped) to
    // another value.
    std::function<void(const QString& token)> onTokenChanged;

    // --- Caps and counters
    UsageCounters& counters() { return counters_; }
    const UsageCounters& counters() const { return counters_; }
    qint64 today() const;
    // The cap that refuses a request, None where the caps do not apply.
    CapRefusal checkCaps(bool batch, bool rareCharacters);
    bool batchCapReached();

    // Lines for the lower pane before a request: the first-connection notice once per
    // run, and the token notice when one has to be fetched first. The embedded service
    // needs neither connection nor token, so it gets neither.
    QStringList noticesBeforeRequest();

    // --- The request
    // Sends one request with the held token. A reply counts as a recognition unless the
    // service could not run; a reply that is not the service's JSON is a failure.
    SessionAnswer recognize(const SessionRequest& request);
    // While set, every request is a detailed one (a batch that lays the text over its
    // pictures needs each line's place, whoever sends the request).
    void setDetailedReplies(bool detailed) { detailedReplies_ = detailed; }
    // The reply of the latest request that was answered, until forgotten.
    const std::optional<RecognitionReply>& lastReply() const { return lastReply_; }
    void forgetLastReply() { lastReply_.reset(); }

private:
    void changeToken(const QString& token);

    HttpClient& client_;
    const DeploySettings& settings_;
    const Clock& clock_;
    KeyPair own_;
    bool usingShared_ = true;
    QString token_;
    UsageCounters counters_;
    bool firstRequestNoticeShown_ = false;
    bool detailedReplies_ = false;
    std::optional<RecognitionReply> lastReply_;
};

// --- The column rules of a column pass

// The refusal of a pass whose marker interval is under 15, empty when it may run.
QString columnIntervalRefusal(const QString& intervalText);

// The columns a pass covers: column k (from 1, counted from the left) lies between
// markers k − 1 and k, and belongs to the pass while marker k lies within `span` (the
// picture's width, or the rectangle's in partial mode).
int passColumns(const QList<qint32>& markers, int span);

// A column's number as its label shows it, counted from the right: 1 for the rightmost
// of `columns`.
int columnLabelNumber(int columns, int column);

// The labelled line of a column whose reply holds words: "列n " + the words joined with
// "X", n the column's label number; nullopt for a reply without words.
std::optional<QString> columnWordsLine(const RecognitionReply& reply, int columns, int column);
// The same line with the spans of the entries in it.
std::optional<PaneLine> columnWordsPaneLine(const RecognitionReply& reply, int columns, int column);

// What a column whose reply held no words (even sent twice) adds to the upper pane: the
// refusal's explanation, if any, then "第n列没有返回数据(已重复提交一次)：" and the reply,
// n the same label number. A service that could not run gives only its own line.
QStringList emptyColumnLines(const QString& reply, int columns, int column);

}  // namespace moye
