#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace moye::test {

// Pages rendered with an installed CJK font, as a scanner or a screenshot would give them.
struct TestPage {
    QImage image;
    QString text;  // the reference text, lines (or columns) joined by "\n", in reading order
};

// Horizontal lines, top to bottom; lineGap is the space between lines in pixels.
TestPage horizontalPage(const QStringList& lines, int pixelSize, int lineGap);
// Vertical columns read top to bottom, the first column at the right.
TestPage verticalPage(const QStringList& columns, int pixelSize, int columnGap);

// Character error rate: edit distance / reference length; whitespace and the difference
// between full-width and half-width forms are ignored.
double characterErrorRate(const QString& reference, const QString& recognised);

// Word spaces between Latin characters (letters, figures, their marks; a line's end counts
// as one): how many the reference has, and how many a reading has wrong (left out, put
// inside a word, or read where none was printed), which the error rate above ignores.
struct WordSpaces {
    int printed = 0;
    int wrong = 0;
};
WordSpaces wordSpaceErrors(const QString& reference, const QString& recognised);

// Sample texts (public domain).
QStringList simplifiedParagraphLines();
QStringList traditionalColumns();
QStringList englishLines();

}  // namespace moye::test
