#pragma once

#include "net/ServiceReplies.h"
#include "view/EdgeRect.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace moye {

class HttpClient;
class HttpError;
struct UsageCounters;

// The mode boxes that decide the service operation.
struct ModeBoxes {
    bool rare = false;               // CheckBox1 "生僻字识别"
    bool accurate = false;           // CheckBox7 "高精度识别"
    bool handwriting = false;        // CheckBox9 "手写识别"
    bool table = false;              // CheckBox19 "表格识别"
    bool verticalPage = false;       // the page "繁体竖排识别" is active
    bool wholePage = false;          // CheckBox20 "竖排整体识别"
    bool wholePageAccurate = false;  // CheckBox21 "高精度竖排整体识别"
};

// The service path: later rows that apply replace earlier ones.
QString recognitionEndpoint(const ModeBoxes& boxes);
// The operation of the same kind that gives each line's position: "general" for
// "general_basic", "accurate" for "accurate_basic"; the others as they are.
QString locatedEndpoint(const QString& path);

// The language code of the first checked language button (index 0 for RadioButton5 ...
// 9 for RadioButton14); none checked gives "CHN_ENG".
QString languageTypeCode(std::optional<int> firstChecked);
// Every code, in the order of the buttons.
const QStringList& languageTypeCodes();

// The request body: the picture as a baseline JPEG of quality 90 in 24-bit colour,
// Base64 in one line, form-encoded ("+", "/" and "=" escaped), then the language.
QByteArray recognitionBody(const QImage& picture, const QString& languageType);

// The picture a request sends: one column between markers, the selection, or the whole
// working picture. In partial mode the cut comes from the picture the view shows (the
// marker lines drawn on it) and markers count from the selection's left edge.
struct SendSource {
    const QImage& working;
    const QImage& view;
    bool partial = false;
    EdgeRect selection;
    const QList<qint32>& markers;
    int column = 0;  // 1-based column to send; 0 outside column mode
};
QImage pictureToSend(const SendSource& source);
// Where that picture's top left corner lies in the working picture: the places in the
// reply are in the sent picture's pixels.
QPoint sentOffset(const SendSource& source);

// A picture sent, kept with its reply: the reply's places are in its pixels.
struct SentPicture {
    QImage picture;
    QPoint offset;  // of its top left corner in the working picture
};

// A reply and where its words begin (-1 without words).
struct RecognitionReply {
    QString text;
    qsizetype wordsAt = -1;
};

// The service's own refusal carried by an error status (a body with its error_code), or
// empty when the error is the transport's.
QString serviceAnswer(const HttpError& error);

// Posts one recognition request. In column mode a reply without words is sent once
// more, after `resubmitting` is called. An error status with the service's refusal in
// its body is a reply; throws HttpError when the request fails otherwise, also for a
// reply that is not a JSON object.
RecognitionReply postRecognition(HttpClient& client, const QString& url, const QByteArray& body,
                                 bool columnMode, const std::function<void()>& resubmitting);

// The failure of a reply that is not the service's JSON (a proxy's or a captive
// portal's page answering in its place).
QString notServiceReplyText();

// The token is no longer valid: a failed request whose text says it expired, or a reply
// refusing it (error codes 110 and 111).
bool errorExpiresToken(const QString& errorText);
bool replyRejectsToken(const QString& reply);

// The position of `words":` in a reply, or -1.
qsizetype wordsPosition(const QString& reply);

// Whether the caps on the shared key pair apply: only against the cloud, never the
// embedded service.
bool isLocalService(const QString& host);

// Lines of the lower pane.
QString statisticsLine(qint64 elapsedMs, const UsageCounters& counters);
QString columnPassEndLine(int columns, int networkErrors, const UsageCounters& counters);
}  // namespace moye
