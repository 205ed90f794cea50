#pragma once

#include "ocr/PageOutput.h"
#include "ocr/PdfPicture.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <optional>

namespace moye {

// One page of a searchable PDF: the picture filling the page, and the recognised lines
// laid invisibly over it where they stand.
struct SearchablePage {
    PdfPicture picture;
    QSizeF points;            // the page's size (1/72 inch)
    QSize frame;              // the size of the picture the line boxes are measured in
    QList<PlacedLine> lines;  // in reading order; lines without a box go over the top lines
};

// The page's lines as the upper pane shows them for a reply with line positions: the
// recognised lines, or (whole-page vertical reading) the columns in reading order; nullopt
// for a reply without words.
std::optional<QList<PlacedLine>> paneOrderedLines(const QString& reply, bool wholePageVertical,
                                                  bool rightToLeft);

// A piece of a line laid over the page on its own: a word, or the spaces between two.
struct TextRun {
    QString text;
    QRect box;
    bool space = false;
};

// The words and spaces of a line whose characters are placed and are the line's text
// (spaces aside), each word over the box of its characters, the spaces over the gap
// between their words; nullopt for a line without spaces or without such characters.
std::optional<QList<TextRun>> runsOf(const PlacedLine& line);

// The page of a picture file: a JPEG file's bytes as they are, any other picture's pixels
// without loss (`decoded` when it holds the file's whole picture, else the file decoded
// again), on a page of the size the file's resolution gives (72 dpi where it gives none).
// The line boxes are measured in `frame`. Throws moye::Error naming the file.
SearchablePage pictureFilePage(const QString& path, const QImage& decoded, QSize frame);

// A rendered PDF page on a page of the document page's own size (in points).
SearchablePage renderedPdfPage(const QImage& rendered, QSizeF points, QSize frame);

// Writes a PDF page by page: each page's picture with the text of its lines laid over
// it in text render mode 3 (invisible, but found, selected and copied by any reader)
// through a font without glyphs whose ToUnicode map gives back the text. The file is a
// complete PDF of the pages written so far after every page, so a run that is stopped or
// ends early keeps what was done; a page whose writing fails leaves the pages before it.
class SearchablePdfWriter {
public:
    explicit SearchablePdfWriter(const QString& path);
    ~SearchablePdfWriter();
    SearchablePdfWriter(const SearchablePdfWriter&) = delete;
    SearchablePdfWriter& operator=(const SearchablePdfWriter&) = delete;

    // Creates the file, or empties it. False, with errorString(), when it cannot be written.
    bool open();
    // Adds a page. False, with errorString(), when it could not be written; no further
    // page is written then.
    bool addPage(const SearchablePage& page);
    // Ends the writing. A file that got no page is removed (a PDF needs one), and close
    // returns false then.
    bool close();

    bool isOpen() const { return file_.isOpen(); }
    const QString& path() const { return path_; }
    int pageCount() const { return int(pages_.size()); }
    // Why the last call failed, naming the file, in the window's language.
    const QString& errorString() const { return error_; }

private:
    QByteArray pageObjects(const SearchablePage& page, qint64 at);
    QByteArray textLayer(const SearchablePage& page);
    QByteArray glyphCodes(const QString& text);
    QByteArray tail(qint64 at);
    bool writeAt(qint64 at, const QByteArray& bytes);
    bool fail(const QString& reason);

    QString path_;
    QFile file_;
    QString error_;
    bool failed_ = false;
    bool created_ = false;           // the file is ours to remove when it gets no page
    QByteArray id_;                  // the file's identifier in its trailer
    qint64 bodyEnd_ = 0;             // where the objects that change with every page begin
    QList<qint64> offsets_;          // by object number
    QList<int> pages_;               // the page objects
    QHash<QString, quint16> codes_;  // a character's glyph code
    QStringList characters_;         // by glyph code; code 0 is none
};

}  // namespace moye
