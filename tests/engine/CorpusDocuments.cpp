#include "engine/Corpus.h"

#include <poppler-qt6.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;

#ifndef MOYE_CORPUS_DOCUMENTS
#define MOYE_CORPUS_DOCUMENTS ""
#endif

namespace moye::test {
namespace {

// The documents, by their place in the packages that ship them.
const char* const kDebmakeSimplified = "usr/share/doc/debmake-doc/debmake-doc.zh-cn.pdf";
const char* const kDebmakeTraditional = "usr/share/doc/debmake-doc/debmake-doc.zh-tw.pdf";
const char* const kCtex = "usr/share/doc/texlive-doc/latex/ctex/ctex.pdf";
const char* const kCtexFaq = "usr/share/doc/texlive-doc/latex/ctex-faq/ctex-faq.pdf";
const char* const kNjuReport = "usr/share/doc/texlive-doc/latex/njurepo/example.pdf";
const char* const kExamPaper =
    "usr/share/doc/texlive-doc/xelatex/exam-zh/examples/example-multiple.pdf";
const char* const kSlides =
    "usr/share/doc/texlive-doc/latex/pgfornament-han/heavenlyclouds-sample.pdf";

QString sourceOf(const QString& document) {
    if (document.contains(u"debmake-doc"))
        return u"debmake-doc, Guide for Debian Maintainers (Expat)"_s;
    if (document.endsWith(u"ctex.pdf"))
        return u"texlive-lang-chinese, the CTeX manual (LPPL 1.3c)"_s;
    if (document.contains(u"ctex-faq"))
        return u"texlive-lang-chinese, CTeX FAQ (GNU FDL)"_s;
    if (document.contains(u"njurepo"))
        return u"texlive-lang-chinese, njurepo report example (LPPL 1.3c)"_s;
    if (document.contains(u"exam-zh"))
        return u"texlive-lang-chinese, exam-zh example paper (LPPL 1.3c)"_s;
    if (document.contains(u"pgfornament-han"))
        return u"texlive-lang-chinese, pgfornament-han slides (LPPL 1.3c)"_s;
    return document;
}

struct Spec {
    const char* name;
    const char* document;
    int page;        // 1-based
    int facingPage;  // an open book: this page to the right of the first; 0 for none
    int dpi;
    double degrees;
    const char* wear;
    const char* category;
    bool quick;                  // in the quick set
    double gutter;               // two columns on one sheet: where the left column ends (fraction)
    QRectF part = {0, 0, 1, 1};  // the part of the page taken (fractions)
};

const QRectF kFaqBody(0, 0, 0.915, 1);

// Chosen by eye: every page's text layer was compared with its picture.
const Spec kSpecs[] = {
    // Prose: manuals and an FAQ, simplified and traditional, 100 to 300 dpi.
    {"debmake-cn-13", kDebmakeSimplified, 13, 0, 150, 0, "", "prose", true, 0},
    {"debmake-cn-43-300-jpeg", kDebmakeSimplified, 43, 0, 300, 0, "jpeg", "prose", false, 0},
    // (The FAQ's margin notes of revision are left out: they sit beside a body line.)
    {"ctexfaq-5-100", kCtexFaq, 5, 0, 100, 0, "", "prose", false, 0, kFaqBody},
    {"ctexfaq-8-150-noisy", kCtexFaq, 8, 0, 150, 0, "noisy", "prose", true, 0, kFaqBody},
    {"njurepo-9-150-soft", kNjuReport, 9, 0, 150, 0, "soft", "prose", false, 0},
    {"debmake-tw-13", kDebmakeTraditional, 13, 0, 150, 0, "", "prose", true, 0},
    {"debmake-tw-17-300-noisy", kDebmakeTraditional, 17, 0, 300, 0, "noisy", "prose", false, 0},
    // Photographed under a lamp: the paper darkens towards the spine.
    {"debmake-cn-13-200-lamp", kDebmakeSimplified, 13, 0, 200, 0, "lamp", "prose", false, 0},
    // Code and command lines.
    {"debmake-cn-27", kDebmakeSimplified, 27, 0, 150, 0, "", "code", true, 0},
    {"debmake-cn-14-300", kDebmakeSimplified, 14, 0, 300, 0, "", "code", false, 0},
    {"debmake-tw-31-150-soft", kDebmakeTraditional, 31, 0, 150, 0, "soft", "code", false, 0},
    // Slides and a page as a screen shows it.
    {"slides-3", kSlides, 3, 0, 150, 0, "", "screen", true, 0},
    {"slides-6", kSlides, 6, 0, 150, 0, "", "screen", false, 0},
    {"ctex-3-96", kCtex, 3, 0, 96, 0, "", "screen", false, 0},
    // Tables.
    {"njurepo-11-table", kNjuReport, 11, 0, 150, 0, "", "table", true, 0, {0, 0, 1, 0.62}},
    {"njurepo-11-table-300-jpeg",
     kNjuReport,
     11,
     0,
     300,
     0,
     "jpeg",
     "table",
     false,
     0,
     {0, 0, 1, 0.62}},
    {"ctex-9-table", kCtex, 9, 0, 150, 0, "", "table", false, 0, {0, 0, 1, 0.36}},
    // Two columns: an exam paper of two pages a sheet, open books of two pages.
    {"exam-2-twocolumn", kExamPaper, 2, 0, 100, 0, "", "two-column", true, 0.5},
    {"exam-3-twocolumn-150", kExamPaper, 3, 0, 150, 0, "", "two-column", false, 0.5},
    {"debmake-cn-44+45-spread", kDebmakeSimplified, 44, 45, 100, 0, "", "two-column", true, 0},
    {"debmake-tw-17+18-spread", kDebmakeTraditional, 17, 18, 100, 0, "soft", "two-column", false,
     0},
    // Turned as a scan or a phone photo is.
    {"debmake-cn-13-turn1.5", kDebmakeSimplified, 13, 0, 150, 1.5, "", "skewed", true, 0},
    {"debmake-tw-13-300-turn-1-soft", kDebmakeTraditional, 13, 0, 300, -1, "soft", "skewed", false,
     0},
    {"ctexfaq-8-turn2.5-noisy", kCtexFaq, 8, 0, 150, 2.5, "noisy", "skewed", false, 0, kFaqBody},
    {"njurepo-9-100-turn0.8-jpeg", kNjuReport, 9, 0, 100, 0.8, "jpeg", "skewed", true, 0},
    {"debmake-cn-43-turn3", kDebmakeSimplified, 43, 0, 150, 3, "", "skewed", false, 0},
};

const Spec* specNamed(const QString& name) {
    for (const Spec& s : kSpecs)
        if (name == QLatin1String(s.name))
            return &s;
    return nullptr;
}

// The text layer's characters that stand for what is printed; anything else (a glyph
// mapped into a private or unrelated block) makes the word unusable as truth.
bool printable(char32_t c) {
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF) || (c >= 0x370 && c <= 0x3FF) ||
           (c >= 0x2000 && c <= 0x206F) || (c >= 0x2100 && c <= 0x22FF) ||
           (c >= 0x2460 && c <= 0x27BF) || (c >= 0x3000 && c <= 0x303F) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}

// Ligatures and mathematical letters as the letters printed; invisible marks dropped.
// Empty when the word has characters the text layer cannot vouch for.
std::optional<QString> normalisedWord(const QString& text) {
    QString out;
    for (const char32_t c : text.toUcs4()) {
        if (c == 0xAD || (c >= 0x200B && c <= 0x200D) || c == 0xFEFF)
            continue;
        const QString one = QString::fromUcs4(&c, 1);
        // (〸 〹 〺: some faces map the plain 十 廿 卅 there.)
        if ((c >= 0xFB00 && c <= 0xFB06) || (c >= 0x1D400 && c <= 0x1D7FF) ||
            (c >= 0x3038 && c <= 0x303A)) {
            out += one.normalized(QString::NormalizationForm_KC);
            continue;
        }
        if (!printable(c))
            return std::nullopt;
        out += one;
    }
    return out;
}

struct Word {
    QRectF box;  // in points
    QString text;
    bool spaceAfter = false;
};

struct Line {
    double top = 0, bottom = 0;
    QList<Word> words;
};

struct PageText {
    QString text;
    QList<QPair<QString, QString>> neighbourNumbers;
};

QString trailingNumber(const QString& s) {
    qsizetype i = s.size();
    while (i > 0 &&
           (s[i - 1].isDigit() || s[i - 1] == u'.' || s[i - 1] == u',' || s[i - 1] == u'%'))
        --i;
    return s.mid(i);
}

QString leadingNumber(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && (s[i].isDigit() || s[i] == u'.' || s[i] == u','))
        ++i;
    return s.left(i);
}

// Lines of one column, top to bottom, words left to right; a space where the text layer
// or the gap says there is one.
PageText columnText(QList<Word> words) {
    // The tallest words found the lines; a superscript or a word of a smaller face joins
    // the line it overlaps most.
    std::sort(words.begin(), words.end(),
              [](const Word& a, const Word& b) { return a.box.height() > b.box.height(); });
    QList<Line> lines;
    for (const Word& w : words) {
        Line* home = nullptr;
        double best = 0.5;
        for (Line& l : lines) {
            const double overlap =
                (std::min(l.bottom, w.box.bottom()) - std::max(l.top, w.box.top())) /
                std::min(l.bottom - l.top, w.box.height());
            if (overlap > best) {
                best = overlap;
                home = &l;
            }
        }
        if (!home) {
            lines.append(Line{w.box.top(), w.box.bottom(), {}});
            home = &lines.last();
        }
        home->words << w;
    }
    std::sort(lines.begin(), lines.end(),
              [](const Line& a, const Line& b) { return a.top + a.bottom < b.top + b.bottom; });
    PageText out;
    QStringList texts;
    for (Line& l : lines) {
        std::sort(l.words.begin(), l.words.end(),
                  [](const Word& a, const Word& b) { return a.box.left() < b.box.left(); });
        QString text;
        for (qsizetype i = 0; i < l.words.size(); ++i) {
            const Word& w = l.words[i];
            if (i > 0) {
                const Word& before = l.words[i - 1];
                const double gap = w.box.left() - before.box.right();
                const double height = std::min(w.box.height(), before.box.height());
                if (before.spaceAfter || gap > 0.2 * height)
                    text += u' ';
                // A wide gap between two numbers: two cells of a table.
                if (gap > 0.8 * height) {
                    const QString left = trailingNumber(before.text);
                    const QString right = leadingNumber(w.text);
                    if (!left.isEmpty() && left[left.size() - 1].isDigit() && !right.isEmpty())
                        out.neighbourNumbers.append({left, right});
                }
            }
            text += w.text;
        }
        texts << text;
    }
    out.text = texts.join(u'\n');
    return out;
}

struct Rendered {
    QImage image;
    PageText text;
};

Rendered renderPage(Poppler::Document& document, int pageNumber, int dpi, double gutter,
                    const QRectF& part) {
    const std::unique_ptr<Poppler::Page> page = document.page(pageNumber - 1);
    if (!page)
        return {};
    const QSizeF size = page->pageSizeF();  // points
    const QRectF taken(part.x() * size.width(), part.y() * size.height(),
                       part.width() * size.width(), part.height() * size.height());
    const double scale = dpi / 72.0;
    QImage image = page->renderToImage(dpi, dpi, int(taken.x() * scale), int(taken.y() * scale),
                                       int(taken.width() * scale), int(taken.height() * scale))
                       .convertToFormat(QImage::Format_RGB888);
    QList<Word> words;
    {
        QPainter painter(&image);
        for (const std::unique_ptr<Poppler::TextBox>& box : page->textList()) {
            const QRectF r = box->boundingBox();
            if (!taken.contains(r.center()))
                continue;
            const std::optional<QString> text = normalisedWord(box->text());
            if (!text) {
                // Printed, but not in the text layer: out of the picture too.
                painter.fillRect(
                    QRectF((r.x() - taken.x()) * scale - 1, (r.y() - taken.y()) * scale - 1,
                           r.width() * scale + 2, r.height() * scale + 2),
                    Qt::white);
                continue;
            }
            if (text->trimmed().isEmpty())
                continue;
            words.append(Word{r, *text, box->hasSpaceAfter()});
        }
    }
    Rendered out{image, {}};
    if (gutter <= 0) {
        out.text = columnText(words);
        return out;
    }
    // Two columns: a line that crosses the gutter (a heading over both) ends the band of
    // column lines above it; each band is read left column, then right column.
    const double x = gutter * size.width();
    QList<QPair<double, double>> spans;  // vertical extent of the lines over both columns
    for (const Word& w : words)
        if (w.box.left() < x && w.box.right() > x)
            spans.append({w.box.top(), w.box.bottom()});
    const auto spanOf = [&](const Word& w) -> qsizetype {
        for (qsizetype i = 0; i < spans.size(); ++i) {
            const double overlap =
                std::min(spans[i].second, w.box.bottom()) - std::max(spans[i].first, w.box.top());
            if (overlap > 0.5 * std::min(spans[i].second - spans[i].first, w.box.height()))
                return i;
        }
        return -1;
    };
    std::sort(spans.begin(), spans.end());
    QList<QList<Word>> across(spans.size()), left(spans.size() + 1), right(spans.size() + 1);
    for (const Word& w : words) {
        const qsizetype span = spanOf(w);
        if (span >= 0) {
            across[span] << w;
            continue;
        }
        qsizetype band = 0;
        while (band < spans.size() && spans[band].second < w.box.center().y())
            ++band;
        (w.box.center().x() > x ? right : left)[band] << w;
    }
    QStringList texts;
    const auto add = [&](const QList<Word>& piece) {
        if (piece.isEmpty())
            return;
        const PageText t = columnText(piece);
        texts << t.text;
        out.text.neighbourNumbers += t.neighbourNumbers;
    };
    for (qsizetype band = 0; band <= spans.size(); ++band) {
        add(left[band]);
        add(right[band]);
        if (band < spans.size())
            add(across[band]);
    }
    out.text.text = texts.join(u'\n');
    return out;
}

unsigned seedOf(const QString& s) {
    unsigned h = 2166136261u;  // FNV-1a: the same wear in every run
    for (const QChar c : s)
        h = (h ^ c.unicode()) * 16777619u;
    return h;
}

QImage turned(const QImage& image, double degrees) {
    if (degrees == 0)
        return image;
    QTransform t;
    t.rotate(degrees);
    const QRect bounds = t.mapRect(QRectF(image.rect())).toAlignedRect();
    QImage out(bounds.size(), QImage::Format_RGB888);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(out.width() / 2.0, out.height() / 2.0);
    painter.rotate(degrees);
    painter.translate(-image.width() / 2.0, -image.height() / 2.0);
    painter.drawImage(0, 0, image);
    return out;
}

QImage worn(const QImage& image, const QString& wear, unsigned seed) {
    if (wear == u"soft") {
        // Out of focus: down to 55 % and up again.
        return image
            .scaled(image.width() * 55 / 100, image.height() * 55 / 100, Qt::IgnoreAspectRatio,
                    Qt::SmoothTransformation)
            .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB888);
    }
    if (wear == u"noisy") {
        // Tinted paper, grey ink and sensor grain.
        QImage out(image.size(), QImage::Format_RGB888);
        QRandomGenerator random(seed);
        const int paper[3] = {240, 234, 220};
        for (int y = 0; y < out.height(); ++y) {
            const uchar* in = image.constScanLine(y);
            uchar* o = out.scanLine(y);
            for (int x = 0; x < out.width(); ++x) {
                const int grain = int(random.bounded(61)) - 30;
                const double ink = 1.0 - in[x * 3 + 1] / 255.0;
                for (int c = 0; c < 3; ++c)
                    o[x * 3 + c] =
                        uchar(std::clamp(int(paper[c] * (1.0 - ink) + 40 * ink + grain), 0, 255));
            }
        }
        return out;
    }
    if (wear == u"lamp") {
        // A phone photo under a lamp to the right: the paper at the left edge gets 60 % of
        // the light, and the picture is a JPEG.
        QImage lit = image.convertToFormat(QImage::Format_RGB888);
        for (int y = 0; y < lit.height(); ++y) {
            uchar* o = lit.scanLine(y);
            for (int x = 0; x < lit.width(); ++x) {
                const double light = 0.6 + 0.4 * x / std::max(1, lit.width() - 1);
                for (int c = 0; c < 3; ++c)
                    o[x * 3 + c] = uchar(std::lround(o[x * 3 + c] * light));
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        lit.save(&buffer, "JPG", 75);
        return QImage::fromData(bytes).convertToFormat(QImage::Format_RGB888);
    }
    if (wear == u"jpeg") {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 30);
        return QImage::fromData(bytes).convertToFormat(QImage::Format_RGB888);
    }
    return image;
}

}  // namespace

QStringList documentPageNames(bool quick) {
    QStringList names;
    for (const Spec& s : kSpecs)
        if (s.quick || !quick)
            names << QString::fromLatin1(s.name);
    return names;
}

QString documentPath(const QString& relative) {
    QStringList roots = {qEnvironmentVariable("MOYE_CORPUS_DOCUMENTS"),
                         QString::fromUtf8(MOYE_CORPUS_DOCUMENTS), u"/"_s};
    for (const QString& root : roots) {
        if (root.isEmpty())
            continue;
        const QString path = QDir(root).filePath(relative);
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

CorpusPage documentPage(const QString& document, int page, int dpi, double degrees,
                        const QString& wear) {
    return documentSheet(document, page, 0, dpi, degrees, wear, 0, QRectF(0, 0, 1, 1));
}

CorpusPage documentSheet(const QString& document, int page, int facingPage, int dpi, double degrees,
                         const QString& wear, double gutter, const QRectF& part) {
    CorpusPage p;
    const QString path = documentPath(document);
    if (path.isEmpty())
        return p;
    const std::unique_ptr<Poppler::Document> pdf = Poppler::Document::load(path);
    if (!pdf || pdf->isLocked())
        return p;
    pdf->setRenderHint(Poppler::Document::Antialiasing);
    pdf->setRenderHint(Poppler::Document::TextAntialiasing);
    Rendered first = renderPage(*pdf, page, dpi, gutter, part);
    if (first.image.isNull())
        return p;
    if (facingPage > 0) {
        const Rendered second = renderPage(*pdf, facingPage, dpi, gutter, part);
        if (second.image.isNull())
            return p;
        // The open book: the two pages side by side as a camera over the spread sees them.
        QImage spread(first.image.width() + second.image.width(),
                      std::max(first.image.height(), second.image.height()), QImage::Format_RGB888);
        spread.fill(Qt::white);
        QPainter painter(&spread);
        painter.drawImage(0, 0, first.image);
        painter.drawImage(first.image.width(), 0, second.image);
        painter.end();
        first.image = spread;
        first.text.text += u'\n' + second.text.text;
        first.text.neighbourNumbers += second.text.neighbourNumbers;
    }
    p.name = QFileInfo(document).completeBaseName() + u'-' + QString::number(page);
    p.image = worn(turned(first.image, degrees), wear, seedOf(document) + unsigned(page));
    p.text = first.text.text;
    p.neighbourNumbers = first.text.neighbourNumbers;
    p.traditional = document.contains(u"zh-tw");
    p.kind = p.traditional ? u"traditional"_s : u"simplified"_s;
    p.category = degrees != 0 ? u"skewed"_s : u"prose"_s;
    p.source = sourceOf(document);
    p.tesseractLanguage = p.traditional ? u"chi_tra"_s : u"chi_sim"_s;
    p.tesseractPsm = 3;  // automatic page layout, as a user runs it on a real page
    return p;
}

QList<DocumentRef> skewSweepPages() {
    return {{QString::fromLatin1(kDebmakeSimplified), 13, 150},
            {QString::fromLatin1(kDebmakeTraditional), 17, 150}};
}

CorpusPage namedDocumentPage(const QString& name) {
    const Spec* s = specNamed(name);
    if (!s)
        return {};
    CorpusPage p = documentSheet(QString::fromLatin1(s->document), s->page, s->facingPage, s->dpi,
                                 s->degrees, QString::fromLatin1(s->wear), s->gutter, s->part);
    if (p.image.isNull())
        return p;
    p.name = name;
    p.category = QString::fromLatin1(s->category);
    return p;
}

int fusedNumbers(const CorpusPage& page, const QString& recognised) {
    int fused = 0;
    for (const auto& [left, right] : page.neighbourNumbers) {
        const QString together = left + right;
        if (recognised.contains(together) && !page.text.contains(together))
            ++fused;
    }
    return fused;
}

}  // namespace moye::test
