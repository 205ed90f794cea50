/*
 * Holds the key pair, token and usage counters that successive recognitions share, and updates
 * them from each reply. start comes first, then ensureToken before recognize, which sends whatever
 * token is held and neither fetches one nor checks the caps. When a reply or error shows the token
 * is no longer valid, recognize empties it, so the next ensureToken fetches another. The free
 * functions at the end word the results of a column pass.
 */
#include "ocr/RecognitionSession.h"

#include "ocr/ResultAssembly.h"
#include "platform/Clock.h"
#include "platform/LocalTime.h"
#include "vertical/ColumnMarkers.h"

using namespace Qt::Literals::StringLiterals;

namespace moye {

// The client, settings and clock are kept as references and must outlive the session.
RecognitionSession::RecognitionSession(HttpClient& client, const DeploySettings& settings,
                                       const Clock& clock)
    : client_(client), settings_(settings), clock_(clock) {}

// Sets the token directly, not through changeToken, so onTokenChanged is not called for a token
// the caller just supplied.
void RecognitionSession::start(const KeyPair& own, bool usingSharedCredentials,
                               const QString& token, const UsageCounters& counters) {
    own_ = own;
    usingShared_ = usingSharedCredentials;
    token_ = token;
    counters_ = counters;
}

void RecognitionSession::ownPairSaved(const KeyPair& own) {
    own_ = own;
    usingShared_ = false;
    // Comes last so that a callback asking for the host or the caps already sees the new pair. The
    // held token was not fetched with this pair, so it goes.
    changeToken({});
}

QString RecognitionSession::host() const {
    return serviceHost(own_, settings_);
}

bool RecognitionSession::embedded() const {
    return isLocalService(host());
}

bool RecognitionSession::capsApply() const {
    // The namespace is spelled out because the plain name would find this member instead of the
    // free function.
    return moye::capsApply(usingShared_, host());
}

void RecognitionSession::changeToken(const QString& token) {
    if (token == token_)
        return;
    // Stored before the callback, so token() called from there gives the new value.
    token_ = token;
    if (onTokenChanged)
        onTokenChanged(token_);
}

TokenResult RecognitionSession::fetchToken() {
    TokenResult result = requestToken(client_, own_, settings_);
    // A request that yields no token leaves the held one as it was.
    if (result.token)
        changeToken(*result.token);
    return result;
}

std::optional<TokenResult> RecognitionSession::ensureToken() {
    if (!token_.isEmpty())
        return std::nullopt;
    return fetchToken();
}

qint64 RecognitionSession::today() const {
    return dayNumber(clock_.localNow().date());
}

CapRefusal RecognitionSession::checkCaps(bool batch, bool rareCharacters) {
    if (!capsApply())
        return CapRefusal::None;
    return moye::checkCaps(counters_, today(), batch, rareCharacters);
}

bool RecognitionSession::batchCapReached() {
    return capsApply() && counters_.batchCapReached(today());
}

QStringList RecognitionSession::noticesBeforeRequest() {
    if (embedded())
        return {};
    QStringList notices;
    // The embedded service returns before this flag is touched, so the notice still appears if a
    // later request goes to another host.
    if (!firstRequestNoticeShown_) {
        notices << u"首次识别正在建立SSL链接大约需要几秒钟，请稍后。"_s;
        firstRequestNoticeShown_ = true;
    }
    if (token_.isEmpty())
        notices << u"首次使用或token过期，正在获取新授权码大约需要10秒钟，请稍后。"_s;
    return notices;
}

SessionAnswer RecognitionSession::recognize(const SessionRequest& request) {
    SessionAnswer answer;
    QString endpoint = recognitionEndpoint(request.boxes);
    QByteArray body = recognitionBody(request.picture, request.language);
    // The extra fields start with "&" because the body already ends in the language field. They
    // are added even when locatedEndpoint leaves the path unchanged.
    if (request.detailed || detailedReplies_) {
        endpoint = locatedEndpoint(endpoint);
        body += "&recognize_granularity=small&probability=true";
    }
    const QString url = host() + endpoint + u"?access_token="_s + token_;
    try {
        answer.reply =
            postRecognition(client_, url, body, request.columnMode, request.resubmitting);
    } catch (const HttpError& e) {
        // A failed request returns from here without touching the counters or lastReply_, which
        // still holds the reply of an earlier request.
        answer.error = e;
        if (errorExpiresToken(e.text())) {
            changeToken({});
            answer.tokenDropped = true;
        }
        return answer;
    }
    // Refusals are kept here too, not just replies with words.
    lastReply_ = answer.reply;
    const QString& text = answer.reply->text;
    if (replyRejectsToken(text)) {
        changeToken({});
        answer.tokenDropped = true;
    }
    // A refusal recognised nothing: it does not use up the day's quota.
    answer.counted = !replyErrorCode(text);
    if (answer.counted)
        counters_.recordAnswered(today(), request.batch);
    return answer;
}

QString columnIntervalRefusal(const QString& intervalText) {
    // An interval of 14 is refused and 15 passes.
    if (intervalText.isEmpty() || IntOrZero(intervalText) < 15)
        return u"在勾选按列提交时，水平间隔的数值不能小于15"_s;
    return {};
}

int passColumns(const QList<qint32>& markers, int span) {
    return columnsWithin(markers, span);  // the columns the view numbers
}

int columnLabelNumber(int columns, int column) {
    // With 5 columns, column 5 at the right gets label 1 and column 1 gets label 5.
    return columns - column + 1;
}

std::optional<PaneLine> columnWordsPaneLine(const RecognitionReply& reply, int columns,
                                            int column) {
    // A reply without words is not parsed at all, and one that fails to parse ends the same way,
    // as nullopt.
    const auto words = reply.wordsAt < 0 ? std::nullopt : parseWordsResult(reply.text);
    if (!words)
        return std::nullopt;
    return columnPaneLine(*words, columns, column + 1);
}

std::optional<QString> columnWordsLine(const RecognitionReply& reply, int columns, int column) {
    if (std::optional<PaneLine> line = columnWordsPaneLine(reply, columns, column))
        return line->text;
    return std::nullopt;
}

QStringList emptyColumnLines(const QString& reply, int columns, int column) {
    // Returns before the column number is used, since a service that cannot run says nothing about
    // this column.
    if (const std::optional<QString> cannotRun = serviceCannotRunMessage(reply))
        return {*cannotRun};
    QStringList lines;
    const QString explanation = refusalExplanation(reply);
    if (!explanation.isEmpty())
        lines << explanation;
    lines << u"第"_s + QString::number(columnLabelNumber(columns, column)) +
                 u"列没有返回数据(已重复提交一次)："_s + reply;
    return lines;
}

}  // namespace moye
