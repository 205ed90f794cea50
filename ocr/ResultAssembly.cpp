#include "ocr/ResultAssembly.h"

#include "net/ServiceReplies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace moye {

void OrderPositionedWords(bool rightToLeft, QList<Tweizhishibie>& r) {
    if (r.isEmpty())
        return;
    std::stable_sort(r.begin(), r.end(),
                     [rightToLeft](const Tweizhishibie& a, const Tweizhishibie& b) {
                         return rightToLeft ? a.left > b.left : a.left < b.left;
                     });
    qint32 column = 1;
    qint32 previousLeft = r[0].left;
    r[0].left = column;
    for (qsizetype j = 1; j < r.size(); ++j) {
        const qint32 left = r[j].left;
        if (std::abs(qint64(left) - previousLeft) >= 10)
            ++column;
        previousLeft = left;
        r[j].left = column;
    }
    // Columns are contiguous runs now; order each by top, keeping arrival order on ties.
    std::stable_sort(r.begin(), r.end(), [](const Tweizhishibie& a, const Tweizhishibie& b) {
        return a.left != b.left ? a.left < b.left : a.top < b.top;
    });
}

int IntOrZero(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

namespace {

QString numberText(const QJsonValue& v) {
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toInteger(qint64(v.toDouble())));
    return {};
}

QJsonObject replyObject(const QString& reply) {
    return QJsonDocument::fromJson(reply.toUtf8()).object();
}

}  // namespace

std::optional<QList<RecognizedWords>> parseWordsResult(const QString& reply) {
    const QJsonValue result = replyObject(reply).value(u"words_result"_s);
    if (!result.isArray())
        return std::nullopt;
    QList<RecognizedWords> words;
    for (const QJsonValue& entry : result.toArray()) {
        const QJsonObject o = entry.toObject();
        const QJsonObject location = o.value(u"location"_s).toObject();
        words << RecognizedWords{o.value(u"words"_s).toString(),
                                 numberText(location.value(u"top"_s)),
                                 numberText(location.value(u"left"_s))};
    }
    return words;
}

QString refusalExplanation(const QString& reply) {
    if (!reply.contains(u"error_msg"_s))
        return {};
    return replyErrorCode(reply) == 17
               ? u"高精度识别当天免费额度已经用完，请明天再来或者申请独立接口（免费）。"_s
               : u"可能是识别时并发数量过多，请稍后重试。"_s;
}

QStringList verticalLines(const QList<RecognizedWords>& words, bool rightToLeft) {
    QList<Tweizhishibie> records;
    records.reserve(words.size());
    for (qsizetype i = 0; i < words.size(); ++i)
        records << Tweizhishibie{IntOrZero(words[i].top), IntOrZero(words[i].left), qint32(i)};
    OrderPositionedWords(rightToLeft, records);
    QStringList lines;
    qint32 current = 1;
    QString line;
    for (const Tweizhishibie& r : records) {
        const QString& word = words[r.index].words;
        if (r.left == current) {
            line = line.isEmpty() ? word : line + u"X"_s + word;
        } else {
            ++current;
            lines << line;
            line = word;
        }
    }
    lines << line;
    return lines;
}

QStringList resultLines(const QString& reply, bool wholePageVertical, bool rightToLeft) {
    const std::optional<QList<RecognizedWords>> words =
        reply.contains(u"words\":"_s) ? parseWordsResult(reply) : std::nullopt;
    if (!words) {
        if (const std::optional<QString> cannotRun = serviceCannotRunMessage(reply))
            return {*cannotRun};  // names what is missing; nothing else would help
        QStringList lines;
        const QString explanation = refusalExplanation(reply);
        if (!explanation.isEmpty())
            lines << explanation;
        return lines << reply;
    }
    if (wholePageVertical)
        return verticalLines(*words, rightToLeft);
    QStringList lines;
    for (const RecognizedWords& w : *words)
        lines << w.words;
    return lines;
}

QString columnLine(const QList<RecognizedWords>& words, int columnsDrawn, int nextColumn) {
    QString text;
    for (const RecognizedWords& w : words)
        text = text.isEmpty() ? w.words : text + u"X"_s + w.words;
    return u"列"_s + QString::number(columnsDrawn - nextColumn + 2) + u" "_s + text;
}

}  // namespace moye
