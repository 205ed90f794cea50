/*
 * Draws lines or columns of text into images whose content is known exactly, and measures how far
 * a reading of such an image strays from that text. Each page function returns the picture
 * together with its reference text. Both measures first reduce the two strings to a comparable
 * form and then count edits between them, so differences of form removed there do not count as
 * errors. The sample texts at the end can serve as input.
 */
#include "engine/TestPages.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <vector>

namespace moye::test {
namespace {

QFont pageFont(int pixelSize) {
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// Characters set with word spaces between them: Latin letters, figures and their marks.
bool latin(QChar c) {
    // U+2E80 is where the CJK blocks begin, so ideographs and marks such as 。 fall outside, while
    // Greek, Cyrillic and the dashes from U+2010 count as Latin here.
    return !c.isSpace() && c.unicode() > u' ' && c.unicode() < 0x2E80;
}

// Compared without spaces and with full-width forms folded (？ and ? are one mark); the
// dashes and the bullets that begin the items of a list are each one mark (a page's text
// layer names the glyph its face drew, a reader the look-alike it knows). With
// `wordSpaces`, whitespace between two Latin characters stays, as one space.
QString comparable(const QString& s, bool wordSpaces = false) {
    QString out;
    bool blank = false;  // whitespace since the last character kept
    for (QChar c : s.normalized(QString::NormalizationForm_KC)) {
        const char16_t u = c.unicode();
        if (c.isSpace()) {
            blank = true;
            continue;
        }
        // The space is added only when a next character arrives, so leading and trailing
        // whitespace leaves nothing, and a run of it, line breaks included, gives one space.
        if (wordSpaces && blank && !out.isEmpty() && latin(out.back()) && latin(c))
            out += u' ';
        blank = false;
        if ((u >= 0x2010 && u <= 0x2015) || u == 0x2212)
            out += u'-';
        else if (u == 0x2022 || u == 0x00B7 || u == 0x2027 || u == 0x2219 || u == 0x22C4 ||
                 u == 0x25C7 || u == 0x25E6 || u == 0x30FB)
            out += u'·';
        else
            out += c;
    }
    return out;
}

int editDistance(const QString& a, const QString& b) {
    // Two rows of the Levenshtein table are enough: prev[j] is the distance between the first i -
    // 1 characters of a and the first j of b. For a = 天地 and b = 天玄地 the rows run 0 1 2 3, then 1
    // 0 1 2, then 2 1 1 1, and the last entry, 1, is the one added character.
    std::vector<int> prev(size_t(b.size()) + 1), cur(size_t(b.size()) + 1);
    for (size_t j = 0; j < prev.size(); ++j)
        prev[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        cur[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int substitution = prev[size_t(j) - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            cur[size_t(j)] = std::min({prev[size_t(j)] + 1, cur[size_t(j) - 1] + 1, substitution});
        }
        std::swap(prev, cur);
    }
    return prev.back();
}

}  // namespace

TestPage horizontalPage(const QStringList& lines, int pixelSize, int lineGap) {
    const QFont font = pageFont(pixelSize);
    const QFontMetrics metrics(font);
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    const int margin = 40;
    const int step = metrics.height() + lineGap;
    QImage image(width + 2 * margin, int(lines.size()) * step + 2 * margin, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    int y = margin + metrics.ascent();
    for (const QString& line : lines) {
        painter.drawText(margin, y, line);
        y += step;
    }
    return {image, lines.join(u'\n')};
}

TestPage verticalPage(const QStringList& columns, int pixelSize, int columnGap) {
    const QFont font = pageFont(pixelSize);
    const QFontMetrics metrics(font);
    qsizetype longest = 0;
    for (const QString& c : columns)
        longest = std::max(longest, c.size());
    const int margin = 40;
    const int cell = pixelSize + 4;
    const int step = pixelSize + columnGap;
    QImage image(int(columns.size()) * step + 2 * margin, int(longest) * cell + 2 * margin,
                 QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // With two columns, pixelSize 32 and columnGap 16, step is 48 and the width 176, so the
        // columns start at x = 96 and x = 48, each with half the gap on either side.
        const int x = image.width() - margin - int(i + 1) * step + columnGap / 2;
        int y = margin;
        for (QChar c : columns[i]) {
            // Each QChar is drawn alone in its cell, so columns should hold only characters of one
            // UTF-16 unit.
            painter.drawText(QRect(x, y, pixelSize, cell), Qt::AlignCenter, QString(c));
            y += cell;
        }
    }
    return {image, columns.join(u'\n')};
}

double characterErrorRate(const QString& reference, const QString& recognised) {
    const QString a = comparable(reference);
    const QString b = comparable(recognised);
    // An empty reference would mean dividing by zero. Otherwise the rate can exceed 1, since a
    // reading may be longer than the reference.
    if (a.isEmpty())
        return b.isEmpty() ? 0.0 : 1.0;
    return double(editDistance(a, b)) / double(a.size());
}

WordSpaces wordSpaceErrors(const QString& reference, const QString& recognised) {
    // If "the best" is read as "thebest", the distance is 1 with spaces and 0 without, so wrong is
    // 1. Read as "the bast" it is 1 both times, so wrong is 0.
    const QString a = comparable(reference, true);
    WordSpaces out;
    out.printed = int(a.count(u' '));
    // What the spaces add to the edit distance: a space left out, put inside a word, or
    // read where none was printed.
    out.wrong = std::max(0, editDistance(a, comparable(recognised, true)) -
                                editDistance(comparable(reference), comparable(recognised)));
    return out;
}

QStringList simplifiedParagraphLines() {
    return {
        QStringLiteral("学而时习之，不亦说乎？有朋自远方来，不亦乐乎？人不知而不愠，"),
        QStringLiteral("不亦君子乎？其为人也孝弟，而好犯上者，鲜矣；不好犯上，而好作乱"),
        QStringLiteral("者，未之有也。君子务本，本立而道生。孝弟也者，其为仁之本与！巧"),
        QStringLiteral("言令色，鲜矣仁！吾日三省吾身：为人谋而不忠乎？与朋友交而不信乎"),
        QStringLiteral("？传不习乎？道千乘之国：敬事而信，节用而爱人，使民以时。弟子入"),
        QStringLiteral("则孝，出则弟，谨而信，泛爱众，而亲仁。行有余力，则以学文。贤贤"),
        QStringLiteral("易色；事父母，能竭其力；事君，能致其身；与朋友交，言而有信。虽"),
        QStringLiteral("曰未学，吾必谓之学矣。君子不重则不威，学则不固。主忠信，无友不"),
        QStringLiteral("如己者，过则勿惮改。慎终追远，民德归厚矣。夫子至于是邦也，必闻"),
        QStringLiteral("其政，求之与？抑与之与？夫子温、良、恭、俭、让以得之。父在，观"),
    };
}

// Eight columns of twelve characters without marks, each character one UTF-16 unit, so
// verticalPage fills every column to the same height.
QStringList traditionalColumns() {
    return {
        QStringLiteral("道可道非常道名可名非常名"), QStringLiteral("無名天地之始有名萬物之母"),
        QStringLiteral("故常無欲以觀其妙常有欲以"), QStringLiteral("觀其徼此兩者同出而異名同"),
        QStringLiteral("謂之玄玄之又玄衆妙之門天"), QStringLiteral("下皆知美之爲美斯惡已皆知"),
        QStringLiteral("善之爲善斯不善已故有無相"), QStringLiteral("生難易相成長短相形高下相"),
    };
}

QStringList englishLines() {
    return {
        QStringLiteral("It was the best of times, it was the worst of times,"),
        QStringLiteral("it was the age of wisdom, it was the age of foolishness,"),
        QStringLiteral("it was the epoch of belief, it was the epoch of incredulity,"),
        QStringLiteral("it was the season of Light, it was the season of Darkness."),
    };
}

}  // namespace moye::test
