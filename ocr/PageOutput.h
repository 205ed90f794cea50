#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace moye {

// What `moye_ocr --recognize` writes for each input.
enum class OutputFormat {
    Text,  // the lines as the upper pane shows them
    Json,  // lines with boxes, characters with places and confidences
    Hocr,  // hOCR 1.2 (XHTML)
};

// The format named on the command line ("txt", "json", "hocr"; any case); nullopt for
// another name.
std::optional<OutputFormat> outputFormatNamed(const QString& name);
// The names outputFormatNamed knows, for the message that refuses another one.
QStringList outputFormatNames();
// The file name extension of a format's output, without the dot.
QString outputExtension(OutputFormat format);

// One character of a line, where the service placed it.
struct PlacedChar {
    QString text;
    QRect box;                      // empty when the service gave no place
    double confidence = -1;         // 0..1; negative when the service gave none
    QStringList alternatives = {};  // the reader's runners-up, likeliest first
    bool disagreed = false;         // the two readers gave different characters here
};

// One line (or column) of a page in reading order.
struct PlacedLine {
    QString text;
    QRect box;               // empty when the service gave no location
    double confidence = -1;  // the line's mean, 0..1; negative when not given
    QList<PlacedChar> chars;
};

// One recognised picture: a file, or one page of a PDF.
struct PlacedPage {
    QString file;
    int page = 0;  // from 1 for a PDF page, 0 for a picture file
    QSize size;    // the picture's size in pixels; the boxes are in its pixels
    QList<PlacedLine> lines;
};

// The lines of a recognition reply's "words_result" with what each entry gives: its
// "location", its "probability" (an object with "average", or a number) and its "chars"
// (each with "char", "location" and optionally "probability", "alternatives" and
// "disagreed", as the embedded service gives them); nullopt when the reply has no
// "words_result".
std::optional<QList<PlacedLine>> placedLines(const QString& reply);

// The lines of a whole-page vertical reading as resultLines gives them: the entries
// grouped into columns in reading order, each column's texts joined with "X", its box the
// union of theirs, its characters theirs one after another.
QList<PlacedLine> verticalPlacedLines(const QList<PlacedLine>& entries, bool rightToLeft);

// Every box of the line moved by `offset` (a column's strip back into the page).
void movePlaced(PlacedLine& line, QPoint offset);

// Every box of the page scaled to `size` (the boxes of a shrunk picture back to the
// file's pixels); the page then has that size.
void scalePage(PlacedPage& page, QSize size);

// One input's pages as a JSON document: {"file", "pages": [{"page", "width", "height",
// "lines": [{"text", "box": {left, top, width, height}, "confidence", "chars": [{"char",
// "box", "confidence", "alternatives", "disagreed"}]}]}]}; members the service did not
// give are left out.
QByteArray jsonDocument(const QString& file, const QList<PlacedPage>& pages, bool indented);

// The pages as one hOCR document: an ocr_page per picture with its bbox, an ocr_line per
// line (or column) with its bbox and, where the characters are placed, an ocrx_word per
// word with its bbox and x_wconf (a CJK character is a word of its own, as Tesseract
// writes them); UTF-8 XHTML with the document language.
QByteArray hocrDocument(const QList<PlacedPage>& pages, const QString& language);

// The language tag of a recognition language code (CHN_ENG is "zh").
QString languageTag(const QString& languageCode);

}  // namespace moye
