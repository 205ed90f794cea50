/*
 * Turns the JSON text of a recognition reply into the lines a pane shows, keeping with each line
 * the spans that tell which reply entry supplied which characters. A reply is parsed into word
 * entries, which become one line apiece or, for a vertical page, columns built by sorting the
 * entries on their positions. A reply that yields no entries falls back to an explanation or its
 * own raw text. The functions returning plain strings run the span-carrying ones and drop the
 * spans, so both give the same text.
 */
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
        // The pixel value is saved before `left` is overwritten with the column number. The gap is
        // measured from the neighbour, not from the column's first record, so a slanting column
        // stays whole: lefts 100, 95, 88, 60 read right to left give columns 1, 1, 1, 2.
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
    // toInteger falls back to the truncated value for a fraction, so 12.7 gives "12".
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
    // Text that is not a JSON object ends here too, as it parses to an empty object; an empty
    // array still gives a list, with no entries.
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

namespace {

// Appends the entry's words to the line, after the separator when the line has some.
void appendEntry(PaneLine& line, const QList<RecognizedWords>& words, qsizetype entry,
                 const QString& separator) {
    if (!line.text.isEmpty())
        line.text += separator;
    // The offset is taken once the separator is in: "ab" then "cd" with "X" gives "abXcd" and
    // offsets 0 and 3.
    line.spans << EntrySpan{entry, line.text.size(), words[entry].words.size()};
    line.text += words[entry].words;
}

QStringList textsOf(const QList<PaneLine>& lines) {
    QStringList texts;
    texts.reserve(lines.size());
    for (const PaneLine& line : lines)
        texts << line.text;
    return texts;
}

}  // namespace

QList<PaneLine> verticalPaneLines(const QList<RecognizedWords>& words, bool rightToLeft) {
    QList<Tweizhishibie> records;
    records.reserve(words.size());
    for (qsizetype i = 0; i < words.size(); ++i)
        records << Tweizhishibie{IntOrZero(words[i].top), IntOrZero(words[i].left), qint32(i)};
    OrderPositionedWords(rightToLeft, records);
    QList<PaneLine> lines;
    qint32 current = 1;
    PaneLine line;
    for (const Tweizhishibie& r : records) {
        if (r.left != current) {
            // Column numbers rise by one without gaps, so a single step reaches the next column.
            ++current;
            lines << line;
            line = {};
        }
        appendEntry(line, words, r.index, u"X"_s);
    }
    // The last column has no successor to push it; without words this adds one empty line.
    lines << line;
    return lines;
}

QStringList verticalLines(const QList<RecognizedWords>& words, bool rightToLeft) {
    return textsOf(verticalPaneLines(words, rightToLeft));
}

QList<PaneLine> resultPaneLines(const QString& reply, bool wholePageVertical, bool rightToLeft) {
    // The key is looked for as text first, so a reply with an empty array and no such key takes
    // the fallback path below.
    const std::optional<QList<RecognizedWords>> words =
        reply.contains(u"words\":"_s) ? parseWordsResult(reply) : std::nullopt;
    if (!words) {
        if (const std::optional<QString> cannotRun = serviceCannotRunMessage(reply))
            return {{*cannotRun, {}}};  // names what is missing; nothing else would help
        QList<PaneLine> lines;
        const QString explanation = refusalExplanation(reply);
        if (!explanation.isEmpty())
            lines << PaneLine{explanation, {}};
        return lines << PaneLine{reply, {}};
    }
    if (wholePageVertical)
        return verticalPaneLines(*words, rightToLeft);
    QList<PaneLine> lines;
    for (qsizetype i = 0; i < words->size(); ++i) {
        PaneLine line;
        appendEntry(line, *words, i, {});
        lines << line;
    }
    return lines;
}

QStringList resultLines(const QString& reply, bool wholePageVertical, bool rightToLeft) {
    return textsOf(resultPaneLines(reply, wholePageVertical, rightToLeft));
}

PaneLine columnPaneLine(const QList<RecognizedWords>& words, int columnsDrawn, int nextColumn) {
    PaneLine column;
    for (qsizetype i = 0; i < words.size(); ++i)
        appendEntry(column, words, i, u"X"_s);
    // With 3 columns drawn and next column 2 this is "列3 ", which moves the spans by 3. It goes in
    // after the words, because appendEntry would put an "X" between a label already there and the
    // first word.
    const QString label = u"列"_s + QString::number(columnsDrawn - nextColumn + 2) + u" "_s;
    column.text.prepend(label);
    for (EntrySpan& span : column.spans)
        span.offset += label.size();
    return column;
}

QString columnLine(const QList<RecognizedWords>& words, int columnsDrawn, int nextColumn) {
    return columnPaneLine(words, columnsDrawn, nextColumn).text;
}

}  // namespace moye
