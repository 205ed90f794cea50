/*
 * Reads the JSON reply of the OCR service into lines and characters with their boxes, and writes
 * pages of them as JSON or hOCR. placedLines does the parsing; its lines can be merged into
 * vertical columns, moved by an offset or scaled with their page before jsonDocument or
 * hocrDocument writes them. Two marks run through all these steps: an empty box means that the
 * place is unknown, and a negative confidence means that none was given. The writers leave such
 * values out instead of writing zeros.
 */
#include "ocr/PageOutput.h"

#include "ocr/ResultAssembly.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamWriter>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace moye {

// Upper and lower case are alike, but spaces around the name are not removed. The names here, in
// outputFormatNames and in outputExtension have to stay in step.
std::optional<OutputFormat> outputFormatNamed(const QString& name) {
    const QString n = name.toLower();
    if (n == u"txt"_s)
        return OutputFormat::Text;
    if (n == u"json"_s)
        return OutputFormat::Json;
    if (n == u"hocr"_s)
        return OutputFormat::Hocr;
    return std::nullopt;
}

QStringList outputFormatNames() {
    return {u"txt"_s, u"json"_s, u"hocr"_s};
}

// Text leaves the switch and shares the last return, so the function has a result for every value.
QString outputExtension(OutputFormat format) {
    switch (format) {
        case OutputFormat::Json:
            return u"json"_s;
        case OutputFormat::Hocr:
            return u"hocr"_s;
        case OutputFormat::Text:
            break;
    }
    return u"txt"_s;
}

namespace {

// A missing number reads as 0, so a location without a width or height gives the empty box that
// stands for no place.
QRect boxOf(const QJsonValue& location) {
    if (!location.isObject())
        return {};
    const QJsonObject o = location.toObject();
    const QRect box(o.value(u"left"_s).toInt(), o.value(u"top"_s).toInt(),
                    o.value(u"width"_s).toInt(), o.value(u"height"_s).toInt());
    return box.isValid() ? box : QRect();
}

// The line's "probability" is an object (average, min, variance); the embedded service
// gives each character's as a number.
double probabilityOf(const QJsonValue& value) {
    double p = -1;
    if (value.isObject())
        p = value.toObject().value(u"average"_s).toDouble(-1);
    else if (value.isDouble())
        p = value.toDouble();
    // Anything outside 0 to 1 counts as unknown: 1.2 becomes -1, while a true 0 is kept.
    return p >= 0 && p <= 1 ? p : -1;
}

// The runners-up a reply gives for a character: single characters only (what replaces
// the character in the text), a handful at most.
QStringList alternativesOf(const QJsonValue& value, const QString& shown) {
    constexpr qsizetype kMost = 9;  // what the number keys pick from
    QStringList out;
    // Counting code points lets a character outside the basic plane pass, although it takes two
    // QChars. Blanks, repeats and the character already shown are skipped and do not use up one of
    // the nine places.
    for (const QJsonValue& a : value.toArray()) {
        const QString c = a.toString();
        if (c.toUcs4().size() == 1 && !c.trimmed().isEmpty() && c != shown && !out.contains(c) &&
            out.size() < kMost)
            out << c;
    }
    return out;
}

}  // namespace

// nullopt means that the reply has no words_result array, as with an error reply or broken JSON.
// An empty array is a valid answer and gives an empty list, so callers can tell a blank page from
// a failure.
std::optional<QList<PlacedLine>> placedLines(const QString& reply) {
    const QJsonDocument document = QJsonDocument::fromJson(reply.toUtf8());
    const QJsonValue result = document.object().value(u"words_result"_s);
    if (!result.isArray())
        return std::nullopt;
    QList<PlacedLine> lines;
    for (const QJsonValue& entry : result.toArray()) {
        const QJsonObject o = entry.toObject();
        PlacedLine line{o.value(u"words"_s).toString(),
                        boxOf(o.value(u"location"_s)),
                        probabilityOf(o.value(u"probability"_s)),
                        {}};
        // Without "chars" this loop does nothing, and the line keeps its text with an empty
        // character list.
        for (const QJsonValue& c : o.value(u"chars"_s).toArray()) {
            const QJsonObject co = c.toObject();
            const QString text = co.value(u"char"_s).toString();
            line.chars << PlacedChar{text, boxOf(co.value(u"location"_s)),
                                     probabilityOf(co.value(u"probability"_s)),
                                     alternativesOf(co.value(u"alternatives"_s), text),
                                     co.value(u"disagreed"_s).toBool()};
        }
        lines << line;
    }
    return lines;
}

QList<PlacedLine> verticalPlacedLines(const QList<PlacedLine>& entries, bool rightToLeft) {
    // The same ordering as the text of the vertical mode, so both formats agree.
    QList<Tweizhishibie> records;
    records.reserve(entries.size());
    // The record carries the entry's index, so the text, box and characters can be found again
    // once the records are in a new order.
    for (qsizetype i = 0; i < entries.size(); ++i)
        records << Tweizhishibie{entries[i].box.top(), entries[i].box.left(), qint32(i)};
    OrderPositionedWords(rightToLeft, records);
    QList<PlacedLine> columns;
    qint32 current = 0;
    double confidenceSum = 0;
    int confidenceCount = 0;
    // Gives the finished column the mean of the known confidences and resets the sums. Entries
    // with 0.9, unknown and 0.7 give 0.8; a column with none known keeps its -1.
    const auto closeColumn = [&] {
        if (!columns.isEmpty() && confidenceCount > 0)
            columns.last().confidence = confidenceSum / confidenceCount;
        confidenceSum = 0;
        confidenceCount = 0;
    };
    for (const Tweizhishibie& r : records) {
        const PlacedLine& entry = entries[r.index];
        // A new left value starts a new column, so entries of one column must have equal left
        // values and stand next to each other after the ordering.
        if (r.left != current) {
            closeColumn();
            current = r.left;
            columns << PlacedLine{entry.text, entry.box, -1, entry.chars};
        } else {
            PlacedLine& column = columns.last();
            column.text += u"X"_s + entry.text;
            column.box = column.box.united(entry.box);
            column.chars += entry.chars;
        }
        if (entry.confidence >= 0) {
            confidenceSum += entry.confidence;
            ++confidenceCount;
        }
    }
    // The loop closes a column when the next one begins; the last has no successor and is closed
    // here.
    closeColumn();
    return columns;
}

// Shifts the line and its characters together, for instance from a part of a picture to the whole.
// Empty boxes keep their value as the mark for no place.
void movePlaced(PlacedLine& line, QPoint offset) {
    if (!line.box.isEmpty())
        line.box.translate(offset);
    for (PlacedChar& c : line.chars)
        if (!c.box.isEmpty())
            c.box.translate(offset);
}

namespace {

QRect scaled(const QRect& box, double sx, double sy) {
    if (box.isEmpty())
        return box;
    const QPoint topLeft(int(std::floor(box.left() * sx)), int(std::floor(box.top() * sy)));
    const QPoint end(int(std::ceil((box.left() + box.width()) * sx)),
                     int(std::ceil((box.top() + box.height()) * sy)));
    return QRect(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y()));
}

}  // namespace

// page.size must be the size that the boxes refer to. An empty one would divide by zero, so such a
// page stays as it is. Width and height have their own factors, and the proportions may change.
void scalePage(PlacedPage& page, QSize size) {
    if (page.size.isEmpty() || size == page.size)
        return;
    const double sx = double(size.width()) / page.size.width();
    const double sy = double(size.height()) / page.size.height();
    for (PlacedLine& line : page.lines) {
        line.box = scaled(line.box, sx, sy);
        for (PlacedChar& c : line.chars)
            c.box = scaled(c.box, sx, sy);
    }
    // Set last, as the factors come from the old size; a second call with the same size then does
    // nothing.
    page.size = size;
}

namespace {

QJsonObject boxJson(const QRect& box) {
    return {{u"left"_s, box.left()},
            {u"top"_s, box.top()},
            {u"width"_s, box.width()},
            {u"height"_s, box.height()}};
}

// Four decimals keep the file free of long binary fractions: 0.987654 becomes 0.9877.
double rounded(double confidence) {
    return std::round(confidence * 10000) / 10000;
}

// A missing "box" or "confidence" key tells the reader that the value is unknown. "chars" is left
// out when the line has no characters, and "disagreed" is written only when true.
QJsonObject lineJson(const PlacedLine& line) {
    QJsonObject o{{u"text"_s, line.text}};
    if (!line.box.isEmpty())
        o.insert(u"box"_s, boxJson(line.box));
    if (line.confidence >= 0)
        o.insert(u"confidence"_s, rounded(line.confidence));
    if (line.chars.isEmpty())
        return o;
    QJsonArray chars;
    for (const PlacedChar& c : line.chars) {
        QJsonObject co{{u"char"_s, c.text}};
        if (!c.box.isEmpty())
            co.insert(u"box"_s, boxJson(c.box));
        if (c.confidence >= 0)
            co.insert(u"confidence"_s, rounded(c.confidence));
        if (!c.alternatives.isEmpty())
            co.insert(u"alternatives"_s, QJsonArray::fromStringList(c.alternatives));
        if (c.disagreed)
            co.insert(u"disagreed"_s, true);
        chars.append(co);
    }
    o.insert(u"chars"_s, chars);
    return o;
}

}  // namespace

QByteArray jsonDocument(const QString& file, const QList<PlacedPage>& pages, bool indented) {
    QJsonArray pageArray;
    for (const PlacedPage& page : pages) {
        QJsonArray lines;
        for (const PlacedLine& line : page.lines)
            lines.append(lineJson(line));
        QJsonObject o{{u"width"_s, page.size.width()},
                      {u"height"_s, page.size.height()},
                      {u"lines"_s, lines}};
        // A page number of 0 or less means that there is none to give, and the key is left out.
        if (page.page > 0)
            o.insert(u"page"_s, page.page);
        pageArray.append(o);
    }
    return QJsonDocument(QJsonObject{{u"file"_s, file}, {u"pages"_s, pageArray}})
        .toJson(indented ? QJsonDocument::Indented : QJsonDocument::Compact);
}

// The codes are matched exactly, including case. Any other code gives "und", the standard tag for
// an undetermined language.
QString languageTag(const QString& languageCode) {
    static const QHash<QString, QString> tags = {
        {u"CHN_ENG"_s, u"zh"_s}, {u"ENG"_s, u"en"_s}, {u"POR"_s, u"pt"_s}, {u"FRE"_s, u"fr"_s},
        {u"GER"_s, u"de"_s},     {u"ITA"_s, u"it"_s}, {u"SPA"_s, u"es"_s}, {u"RUS"_s, u"ru"_s},
        {u"JAP"_s, u"ja"_s},     {u"KOR"_s, u"ko"_s}};
    return tags.value(languageCode, u"und"_s);
}

namespace {

// hOCR wants the two corners, not a size: left 10 and width 5 give 10 and 15. QRect::right() would
// give 14.
QString bbox(const QRect& box) {
    return u"bbox %1 %2 %3 %4"_s.arg(box.left())
        .arg(box.top())
        .arg(box.left() + box.width())
        .arg(box.top() + box.height());
}

// A character that is a word by itself: CJK scripts are written without spaces.
bool standsAlone(const QString& c) {
    // Looks at the first UTF-16 unit. Surrogates lie above 0x2E80 too, so characters outside the
    // basic plane also stand alone; the ideographic space U+3000 is kept out by isSpace.
    return !c.isEmpty() && c.front().unicode() >= 0x2E80 && !c.front().isSpace();
}

// Where the line's words end: after each character followed by a space in the line's text
// (the characters themselves may leave the spaces out); none when the characters are not
// the text's.
QList<bool> spaceAfter(const PlacedLine& line) {
    // Walks the text and the characters side by side. For the text "ab cd" with the characters a,
    // b, c, d, only the entry of b becomes true.
    QList<bool> after(line.chars.size(), false);
    const QList<uint> text = line.text.toUcs4();
    qsizetype t = 0;
    for (qsizetype i = 0; i < line.chars.size(); ++i) {
        const QList<uint> c = line.chars[i].text.toUcs4();
        // A space, or an entry that is not exactly one code point, is passed over and keeps false;
        // the position in the text does not move for it.
        if (c.size() != 1 || QChar::isSpace(c[0]))
            continue;
        while (t < text.size() && QChar::isSpace(text[t]))
            ++t;
        // Once the two disagree, the positions found so far cannot be relied on either, so all of
        // them are dropped.
        if (t >= text.size() || text[t] != c[0])
            return QList<bool>(line.chars.size(), false);
        ++t;
        after[i] = t < text.size() && QChar::isSpace(text[t]);
    }
    return after;
}

struct Word {
    QList<PlacedChar> chars;
    bool spaceBefore = false;  // a space between it and the word before
};

// The line's words: runs of placed characters between spaces, each CJK character alone.
QList<Word> wordsOf(const PlacedLine& line) {
    QList<Word> words;
    const QList<bool> after = spaceAfter(line);
    // "open" means that the last word may take another character, "space" that a space was met
    // since the last placed one. "Hi 中国" gives Hi, then 中 with a space before it, then 国.
    bool open = false, space = false;
    for (qsizetype i = 0; i < line.chars.size(); ++i) {
        const PlacedChar& c = line.chars[i];
        // A blank or a character without a box ends the word and is not put into one; only the
        // blank counts as a space.
        if (c.text.trimmed().isEmpty() || c.box.isEmpty()) {
            open = false;
            space = space || c.text.trimmed().isEmpty();
            continue;
        }
        // The character before is tested as well, so a Latin letter after a CJK character starts
        // its own word. words.last() is reached only when open is true, and then a word exists.
        if (!open || standsAlone(c.text) || standsAlone(words.last().chars.last().text)) {
            // The first word never gets a space before it, even if the line starts with one.
            words.append(Word{{}, space && !words.isEmpty()});
            space = false;
        }
        words.last().chars << c;
        open = !after[i];
        space = after[i];
    }
    return words;
}

// The word's confidence is that of its weakest character: 0.98 and 0.91 give x_wconf 91. If one
// character has none, the property is left out for the whole word.
void writeWord(QXmlStreamWriter& xml, const QList<PlacedChar>& word, const QString& id) {
    QRect box;
    QString text;
    double confidence = 1;
    bool confident = true;
    for (const PlacedChar& c : word) {
        box = box.united(c.box);
        text += c.text;
        if (c.confidence < 0)
            confident = false;
        confidence = std::min(confidence, c.confidence);
    }
    QString title = bbox(box);
    if (confident)
        title += u"; x_wconf %1"_s.arg(int(std::lround(confidence * 100)));
    xml.writeStartElement(u"span"_s);
    xml.writeAttribute(u"class"_s, u"ocrx_word"_s);
    xml.writeAttribute(u"id"_s, id);
    xml.writeAttribute(u"title"_s, title);
    xml.writeCharacters(text);
    xml.writeEndElement();
}

// The start tag is written while formatting is still on, so each line begins on its own row; what
// follows inside it stays together.
void writeLine(QXmlStreamWriter& xml, const PlacedLine& line, const QString& id) {
    xml.writeStartElement(u"span"_s);
    // No line breaks between the words: readers would take them for spaces in CJK text.
    xml.setAutoFormatting(false);
    xml.writeAttribute(u"class"_s, u"ocr_line"_s);
    xml.writeAttribute(u"id"_s, id);
    if (!line.box.isEmpty())
        xml.writeAttribute(u"title"_s, bbox(line.box));
    const QList<Word> words = wordsOf(line);
    if (words.isEmpty()) {
        xml.writeCharacters(line.text);  // no places: the line's text as it came
    } else {
        for (qsizetype w = 0; w < words.size(); ++w) {
            if (words[w].spaceBefore)
                xml.writeCharacters(u" "_s);
            writeWord(xml, words[w].chars, id + u"_"_s + QString::number(w + 1));
        }
    }
    xml.writeEndElement();
    // Back on only after the end tag, or a line break would get into the line's text.
    xml.setAutoFormatting(true);
}

}  // namespace

// The elements are nested by hand, so each writeStartElement needs its writeEndElement in the
// right order. The writer escapes text and attribute values itself.
QByteArray hocrDocument(const QList<PlacedPage>& pages, const QString& language) {
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeDTD(
        u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"_s);
    xml.writeStartElement(u"html"_s);
    xml.writeDefaultNamespace(u"http://www.w3.org/1999/xhtml"_s);
    xml.writeAttribute(u"xml:lang"_s, language);
    xml.writeAttribute(u"lang"_s, language);
    xml.writeStartElement(u"head"_s);
    // XHTML requires a title element, even an empty one.
    xml.writeTextElement(u"title"_s, QString());
    xml.writeEmptyElement(u"meta"_s);
    xml.writeAttribute(u"http-equiv"_s, u"Content-Type"_s);
    xml.writeAttribute(u"content"_s, u"text/html;charset=utf-8"_s);
    xml.writeEmptyElement(u"meta"_s);
    xml.writeAttribute(u"name"_s, u"ocr-system"_s);
    xml.writeAttribute(u"content"_s, u"moye_ocr"_s);
    xml.writeEmptyElement(u"meta"_s);
    xml.writeAttribute(u"name"_s, u"ocr-capabilities"_s);
    // Names the classes written below; a class added there belongs in this list too.
    xml.writeAttribute(u"content"_s, u"ocr_page ocr_carea ocr_par ocr_line ocrx_word"_s);
    xml.writeEndElement();  // head
    xml.writeStartElement(u"body"_s);
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const PlacedPage& page = pages[p];
        const QString pageId = u"page_"_s + QString::number(p + 1);
        // The image path is a quoted string of the title's grammar.
        QString image = page.file;
        // Backslashes go first, otherwise those added before the quotes would be doubled: a"b must
        // become a\"b.
        image.replace(u"\\"_s, u"\\\\"_s).replace(u"\""_s, u"\\\""_s);
        // ppageno counts from 0, while the ids count from 1. The path is filled in before the
        // other parts are appended, so a "%1" in a file name is not taken for a placeholder.
        QString title = u"image \"%1\"; "_s.arg(image) + bbox(QRect(QPoint(), page.size)) +
                        u"; ppageno %1"_s.arg(p);
        xml.writeStartElement(u"div"_s);
        xml.writeAttribute(u"class"_s, u"ocr_page"_s);
        xml.writeAttribute(u"id"_s, pageId);
        xml.writeAttribute(u"title"_s, title);
        // A page without lines still gets its ocr_page element, which keeps the page count right.
        if (!page.lines.isEmpty()) {
            // One area and paragraph per page: the lines in reading order are all we know.
            QRect all;
            // Lines without a box do not change the union. If no line has one, the area's title is
            // left out.
            for (const PlacedLine& line : page.lines)
                all = all.united(line.box);
            const QString area = all.isEmpty() ? QString() : bbox(all);
            xml.writeStartElement(u"div"_s);
            xml.writeAttribute(u"class"_s, u"ocr_carea"_s);
            xml.writeAttribute(u"id"_s, u"block_%1"_s.arg(p + 1));
            if (!area.isEmpty())
                xml.writeAttribute(u"title"_s, area);
            xml.writeStartElement(u"p"_s);
            xml.writeAttribute(u"class"_s, u"ocr_par"_s);
            xml.writeAttribute(u"id"_s, u"par_%1"_s.arg(p + 1));
            xml.writeAttribute(u"lang"_s, language);
            if (!area.isEmpty())
                xml.writeAttribute(u"title"_s, area);
            // The ids hold page and line, and writeLine adds the word: line_2_3_1 is the first
            // word of the third line on page 2. This keeps them unique in the document.
            for (qsizetype l = 0; l < page.lines.size(); ++l)
                writeLine(xml, page.lines[l], u"line_%1_%2"_s.arg(p + 1).arg(l + 1));
            xml.writeEndElement();  // p
            xml.writeEndElement();  // div
        }
        xml.writeEndElement();  // div
    }
    xml.writeEndElement();  // body
    xml.writeEndElement();  // html
    xml.writeEndDocument();
    return out;
}

}  // namespace moye
