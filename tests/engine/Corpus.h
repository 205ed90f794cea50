#pragma once

#include <QImage>
#include <QList>
#include <QPair>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace moye::test {

// The evaluation corpus: A4 pages (150 dpi) rendered from texts of our own choosing in
// typefaces of Debian's CJK font packages, as books and documents set them.
struct CorpusPage {
    QString name;
    QString kind;  // simplified, dense, traditional, mixed, english, vertical, title+columns
    // The class of page the figures are reported for: prose, code, screen, table,
    // two-column, skewed or vertical.
    QString category;
    bool traditional = false;  // set in traditional characters
    QString source;            // the document a real page comes from, and its licence
    QImage image;
    QString text;  // what is printed, in reading order; lines (columns) joined by "\n"
    bool vertical = false;
    QList<QRect> columns;  // vertical pages: the strip of each column, right to left
    // How the tesseract command line is asked for the same page.
    QString tesseractLanguage;
    int tesseractPsm = 6;
    // Tables: the numbers that end one cell and begin its right neighbour, as printed.
    // A reading that runs such a pair together has fused two cells.
    QList<QPair<QString, QString>> neighbourNumbers;
};

QStringList corpusPageNames();
// Renders one page of the corpus (names from corpusPageNames() or documentPageNames()).
CorpusPage corpusPage(const QString& name);

// Pages of real documents: Chinese PDFs that Debian packages ship, rasterised with
// poppler; the truth is the PDF's own text layer, normalised. Words whose text layer is
// unusable (glyphs without a Unicode mapping) are painted out of the picture and left
// out of the truth. `quick` gives a smaller set of the same kinds.
QStringList documentPageNames(bool quick = false);
// Where the documents are looked for: the folder their packages are unpacked into
// (MOYE_CORPUS_DOCUMENTS, else the build's), then the system's.
QString documentPath(const QString& relative);
// One page at `dpi`, turned by `degrees` (white beyond the page), with the wear of a
// scan or a phone photo: "" none, "soft", "noisy", "jpeg" or "lamp" (lit unevenly). An
// empty page when the document is missing.
CorpusPage documentPage(const QString& document, int page, int dpi, double degrees = 0,
                        const QString& wear = {});
// The same with an open book (`facingPage` to the right of `page`, 0 for none), two
// columns on one sheet (`gutter`: where the left one ends, as a fraction of the width; 0
// for one column) and a part of the page (fractions).
CorpusPage documentSheet(const QString& document, int page, int facingPage, int dpi, double degrees,
                         const QString& wear, double gutter, const QRectF& part);
// The pages the bench turns step by step: a document, a page, a resolution.
struct DocumentRef {
    QString document;
    int page = 1;
    int dpi = 150;
};
QList<DocumentRef> skewSweepPages();

// A page of documentPageNames().
CorpusPage namedDocumentPage(const QString& name);
// How many of the page's neighbouring table cells `recognised` runs together.
int fusedNumbers(const CorpusPage& page, const QString& recognised);

// A scan of a printed page: tinted paper, grey ink, turned by a fraction of a degree,
// softened strokes and grain. Deterministic for a given seed.
QImage scanLike(const QImage& page, double degrees, unsigned seed);

// Public-domain texts: the Thousand Character Classic in simplified characters (250
// phrases of four), its traditional form, and others.
QString thousandCharacters();
QString toTraditional(const QString& simplified);

}  // namespace moye::test
