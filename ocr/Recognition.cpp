/*
 * Turns a picture and the chosen modes into one HTTP request, posts it and reads the first facts
 * out of the reply. The picture is cut by pictureToSend, encoded by recognitionBody and sent by
 * postRecognition, which also settles what counts as a reply and what as a failure. sentOffset
 * repeats the cutting choice of pictureToSend, so a change to one needs the same change in the
 * other. Nothing is kept between calls.
 */
#include "ocr/Recognition.h"

#include "net/HttpClient.h"
#include "ocr/ResultAssembly.h"
#include "ocr/UsageCounters.h"

#include <QBuffer>
#include <QImageWriter>

using namespace Qt::Literals::StringLiterals;

namespace moye {

// The checks run from lowest to highest priority, each overwriting the path before it, so their
// order is the rule. With rare and accurate both set the path ends as accurate_basic; adding table
// makes it form.
QString recognitionEndpoint(const ModeBoxes& b) {
    QString path = u"/rest/2.0/ocr/v1/general_basic"_s;
    if (b.rare)
        path = u"/rest/2.0/ocr/v1/general_enhanced"_s;
    if (b.accurate)
        path = u"/rest/2.0/ocr/v1/accurate_basic"_s;
    if (b.handwriting)
        path = u"/rest/2.0/ocr/v1/handwriting"_s;
    if (b.table)
        path = u"/rest/2.0/ocr/v1/form"_s;
    if (b.verticalPage && b.wholePage)
        path = u"/rest/2.0/ocr/v1/general"_s;
    if (b.verticalPage && b.wholePageAccurate)
        path = u"/rest/2.0/ocr/v1/accurate"_s;
    return path;
}

QString locatedEndpoint(const QString& path) {
    if (path.endsWith(u"/general_basic"_s) || path.endsWith(u"/accurate_basic"_s))
        return path.chopped(6);  // "_basic"
    return path;
}

const QStringList& languageTypeCodes() {
    static const QStringList codes = {u"CHN_ENG"_s, u"ENG"_s, u"POR"_s, u"FRE"_s, u"GER"_s,
                                      u"ITA"_s,     u"SPA"_s, u"RUS"_s, u"JAP"_s, u"KOR"_s};
    return codes;
}

QString languageTypeCode(std::optional<int> firstChecked) {
    const QStringList& codes = languageTypeCodes();
    // A missing, negative or too large index falls back to the first code, so the list is never
    // read out of range.
    if (!firstChecked || *firstChecked < 0 || *firstChecked >= codes.size())
        return codes[0];
    return codes[*firstChecked];
}

QByteArray recognitionBody(const QImage& picture, const QString& languageType) {
    QByteArray jpeg;
    {
        // The inner scope destroys the writer and the buffer before jpeg is read below, so the
        // bytes are complete by then.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        writer.setOptimizedWrite(false);
        writer.setProgressiveScanWrite(false);
        // The service gets 24-bit colour: the writer would make grey, mono and grey-palette
        // pictures single-component, and JPEG carries no alpha.
        const bool colour =
            picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_RGB888;
        writer.write(colour ? picture : picture.convertToFormat(QImage::Format_RGB32));
    }
    // Base64 escaped in one pass into a buffer of the exact size.
    const QByteArray base64 = jpeg.toBase64();
    const QByteArray head = "image=";
    const QByteArray tail = "&language_type=" + languageType.toUtf8();
    qsizetype escapes = 0;
    for (char c : base64)
        escapes += (c == '+' || c == '/' || c == '=');
    // An escaped character grows from one byte to three, hence two more for each. The memory
    // starts uninitialized, so the test that counts and the test that copies must name the same
    // characters. "ab+=" has 4 characters and 2 escapes, giving the 8 bytes "ab%2B%3D".
    QByteArray body(head.size() + base64.size() + 2 * escapes + tail.size(), Qt::Uninitialized);
    char* out = std::copy(head.cbegin(), head.cend(), body.data());
    for (char c : base64) {
        if (c == '+' || c == '/' || c == '=') {
            *out++ = '%';
            *out++ = c == '+' ? '2' : c == '/' ? '2' : '3';
            *out++ = c == '+' ? 'B' : c == '/' ? 'F' : 'D';
        } else {
            *out++ = c;
        }
    }
    std::copy(tail.cbegin(), tail.cend(), out);
    return body;
}

QImage pictureToSend(const SendSource& in) {
    const EdgeRect& s = in.selection;
    // The column lies between markers column - 1 and column, so column must be below
    // markers.size(). With markers 0, 40, 90 and column 2 the cut starts at 40 and is 50 wide; in
    // partial mode with a selection starting at 100 it starts at 140.
    if (in.column > 0 && in.markers.size() >= 2) {
        const int x0 = in.markers[in.column - 1];
        const int x1 = in.markers[in.column];
        return in.partial ? in.view.copy(x0 + s.left, s.top, x1 - x0, s.bottom - s.top)
                          : in.working.copy(x0, 0, x1 - x0, in.working.height());
    }
    if (in.partial)
        return in.view.copy(s.left, s.top, s.right - s.left, s.bottom - s.top);
    return in.working;
}

QPoint sentOffset(const SendSource& in) {
    const EdgeRect& s = in.selection;
    const QPoint selection = in.partial ? QPoint(s.left, s.top) : QPoint();
    // Markers count from the selection's left edge, so the two offsets add up: selection (100, 20)
    // and marker 40 give (140, 20).
    if (in.column > 0 && in.markers.size() >= 2)
        return selection + QPoint(in.markers[in.column - 1], 0);
    return selection;
}

QString serviceAnswer(const HttpError& error) {
    if (error.kind() == HttpErrorKind::HttpStatus && replyErrorCode(error.body()))
        return error.body();
    return {};
}

RecognitionReply postRecognition(HttpClient& client, const QString& url, const QByteArray& body,
                                 bool columnMode, const std::function<void()>& resubmitting) {
    RecognitionReply reply;
    // Runs at most twice: resubmitted is false in the first round and true in the second, whose
    // reply is returned with or without words. A failure in the second round throws, and the first
    // reply is lost with it.
    for (bool resubmitted = false;; resubmitted = true) {
        try {
            reply.text = client.post(url, body, u"application/x-www-form-urlencoded"_s);
        } catch (const HttpError& e) {
            reply.text = serviceAnswer(e);
            // An empty answer marks a transport failure; the bare throw passes on the original
            // error with its kind and text.
            if (reply.text.isEmpty())
                throw;
        }
        // Checked before the search for words, so a web page in place of a reply ends as a failure
        // and is not sent again as an empty column.
        if (!isJsonObjectReply(reply.text))
            throw HttpError(HttpErrorKind::Other, notServiceReplyText());
        reply.wordsAt = wordsPosition(reply.text);
        if (!columnMode || reply.wordsAt >= 0 || resubmitted)
            return reply;
        if (resubmitting)
            resubmitting();
    }
}

QString notServiceReplyText() {
    // The page itself is not shown: it may carry the request's address with the token.
    return u"服务器返回的不是识别结果（可能是网络登录页面或代理拦截了请求），本次未识别。"_s;
}

bool errorExpiresToken(const QString& errorText) {
    return errorText.contains(u"token expired"_s);
}

bool replyRejectsToken(const QString& reply) {
    // An empty optional equals neither number, so a reply without an error code does not reject
    // the token.
    const std::optional<qint64> code = replyErrorCode(reply);
    return code == 110 || code == 111;
}

qsizetype wordsPosition(const QString& reply) {
    // The closing quote and colon belong to the pattern, so a longer key such as words_result does
    // not match.
    return reply.indexOf(u"words\":"_s);
}

bool isLocalService(const QString& host) {
    return host.startsWith(u"local:"_s);
}

QString statisticsLine(qint64 elapsedMs, const UsageCounters& c) {
    return u"识别完毕，用时"_s + formatUpToTwoDecimals(double(elapsedMs) / 1000.0) +
           u"秒。今天识别"_s + QString::number(c.day_count) + u"次，累计识别"_s +
           QString::number(c.count) + u"次。"_s;
}

QString columnPassEndLine(int columns, int networkErrors, const UsageCounters& c) {
    QString errors;
    // The test on columns also guards the division below. One error in 8 columns reads 12.50%;
    // without errors the part stays empty.
    if (networkErrors > 0 && columns > 0)
        errors = u"网络错误"_s + QString::number(networkErrors) + u"次，错误率"_s +
                 QString::number(double(networkErrors) / columns * 100.0, 'f', 2) + u"%"_s;
    return u"按列识别完毕。本次识别"_s + QString::number(columns) + u"列，"_s + errors +
           u"今天识别"_s + QString::number(c.day_count) + u"次，累计识别"_s +
           QString::number(c.count) + u"次。"_s;
}

}  // namespace moye
