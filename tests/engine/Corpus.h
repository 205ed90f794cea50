#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace moye::test {

// The evaluation corpus: A4 pages (150 dpi) rendered from texts of our own choosing in
// typefaces of Debian's CJK font packages, as books and documents set them.
struct CorpusPage {
    QString name;
    QString kind;  // simplified, dense, traditional, mixed, english, vertical, title+columns
    QImage image;
    QString text;  // what is printed, in reading order; lines (columns) joined by "\n"
    bool vertical = false;
    QList<QRect> columns;  // vertical pages: the strip of each column, right to left
    // How the tesseract command line is asked for the same page.
    QString tesseractLanguage;
    int tesseractPsm = 6;
};

QStringList corpusPageNames();
// Renders one page of the corpus (names from corpusPageNames()).
CorpusPage corpusPage(const QString& name);

// A scan of a printed page: tinted paper, grey ink, turned by a fraction of a degree,
// softened strokes and grain. Deterministic for a given seed.
QImage scanLike(const QImage& page, double degrees, unsigned seed);

// Public-domain texts: the Thousand Character Classic in simplified characters (250
// phrases of four), its traditional form, and others.
QString thousandCharacters();
QString toTraditional(const QString& simplified);

}  // namespace moye::test
