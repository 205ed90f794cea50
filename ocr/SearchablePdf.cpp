/*
 * Builds searchable PDF pages from pictures and recognised lines, and writes them to a file that
 * is closed off as a full PDF after each page. The writer's open() puts down the objects that stay
 * fixed, followed by a tail holding the page list, the character maps, the cross-reference table
 * and the trailer. addPage() writes the new page's objects over the old tail and adds a new one
 * behind them, so the order is open, addPage, close. Both halves share the object offsets and the
 * character table: laying out a page's text hands out glyph codes, which the next tail has to map
 * back to characters.
 */
#include "ocr/SearchablePdf.h"

#include "intake/Entries.h"
#include "intake/ImageFile.h"
#include "platform/Error.h"
#include "platform/FileErrorText.h"
#include "platform/NativeName.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>
#include <cmath>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace moye {

std::optional<QList<PlacedLine>> paneOrderedLines(const QString& reply, bool wholePageVertical,
                                                  bool rightToLeft) {
    std::optional<QList<PlacedLine>> lines = placedLines(reply);
    if (lines && wholePageVertical)
        lines = verticalPlacedLines(*lines, rightToLeft);
    return lines;
}

// Takes the file's own bytes when jpegPicture accepts them, which avoids a second lossy encoding,
// and otherwise packs decoded pixels. `frame` is only passed on, so the line boxes may be measured
// in a picture of another size than the one embedded.
SearchablePage pictureFilePage(const QString& path, const QImage& decoded, QSize frame) {
    QFile file;
    if (const QString why = openNativeForReading(file, path); !why.isEmpty())
        throw Error(fileErrorText(u"无法读取图片文件"_s, path, why));
    const QByteArray bytes = file.readAll();
    SearchablePage page;
    page.frame = frame;
    if (std::optional<PdfPicture> jpeg = jpegPicture(bytes)) {
        page.picture = std::move(*jpeg);
    } else {
        QImage whole = decoded;
        QBuffer buffer;
        buffer.setData(bytes);
        // The reader's size comes from the file, so a difference means `decoded` is missing or is
        // not the picture at its full size, and the file is decoded afresh.
        if (decoded.isNull() || QImageReader(&buffer).size() != decoded.size()) {
            QString incomplete;  // what decodes was recognised, and goes in as it is
            whole = decodeImageFile(path, entryExtension(path), &incomplete);
        }
        page.picture = losslessPicture(whole);
        // The pixels alone do not carry the file's resolution; it is set here, before the page
        // size is worked out from the picture.
        page.picture.dpi = declaredDpi(bytes);
    }
    page.points = page.picture.pointSize();
    return page;
}

SearchablePage renderedPdfPage(const QImage& rendered, QSizeF points, QSize frame) {
    SearchablePage page;
    page.picture = losslessPicture(rendered);
    page.frame = frame;
    // A page turned by its /Rotate is rendered turned: its sides as the picture has them.
    const bool across = rendered.width() > rendered.height();
    // Points of 595 x 842 with a rendering of 1684 x 1190 become 842 x 595. A square rendering
    // shows no direction, so the points stay as given.
    page.points =
        (points.width() > points.height()) == across || rendered.width() == rendered.height()
            ? points
            : points.transposed();
    return page;
}

namespace {

// Objects whose numbers never change; the pages' objects follow them.
enum Object {
    // These values are also written out as digits in the object texts ("2 0 R" for Pages, "9 0 R"
    // for Info), so reordering the list means changing those texts as well.
    Catalog = 1,
    Pages,
    Font,
    CidFont,
    ToUnicode,
    Descriptor,
    CidToGid,
    FontFile,
    Info,
    FirstPageObject,
};

// The font's metrics in its units (1000 an em): every glyph one em wide, 800 above the
// baseline and 200 below, so a line's box is one em high from its descent to its ascent.
constexpr double Descent = 0.2;

// Writes a number in the plain decimal form PDF needs, without an exponent: 12.5 gives "12.5" and
// 12 gives "12". The test for a point stops the trimming there, so 100 keeps its zeros. A tiny
// negative such as -0.0001 rounds to "-0" and comes out as "0".
QByteArray num(double value) {
    QByteArray text = QByteArray::number(value, 'f', 3);
    while (text.contains('.') && (text.endsWith('0') || text.endsWith('.')))
        text.chop(1);
    return text == "-0" ? "0" : text;
}

// Negative values go out as two's complement, so -200 is stored as FF38.
void put16(QByteArray& out, int value) {
    const quint16 v = qToBigEndian(quint16(value));
    out.append(reinterpret_cast<const char*>(&v), 2);
}

void put32(QByteArray& out, quint32 value) {
    const quint32 v = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&v), 4);
}

// Sums the table as big-endian 32-bit words, wrapping on overflow as the font format defines it. A
// table of 5 bytes is padded with 3 zeros first; a multiple of four gets none.
quint32 tableChecksum(const QByteArray& table) {
    QByteArray padded = table;
    padded.append((4 - padded.size() % 4) % 4, '\0');
    quint32 sum = 0;
    for (qsizetype i = 0; i < padded.size(); i += 4)
        sum += qFromBigEndian<quint32>(padded.constData() + i);
    return sum;
}

// A TrueType font of two empty glyphs: what a reader needs to lay out the invisible text,
// nothing it could draw.
QByteArray glyphlessFont() {
    QByteArray cmap;  // format 4 with only the closing segment: no character maps
    put16(cmap, 0), put16(cmap, 1);
    put16(cmap, 3), put16(cmap, 1), put32(cmap, 12);
    for (const int v : {4, 24, 0, 2, 2, 0, 0, 0xFFFF, 0, 0xFFFF, 1, 0})
        put16(cmap, v);
    QByteArray head;
    // The third value is the checksum adjustment, left at zero until the whole font has been put
    // together.
    put32(head, 0x00010000), put32(head, 0x00010000), put32(head, 0), put32(head, 0x5F0F3CF5);
    put16(head, 0x000B), put16(head, 1000);
    head.append(16, '\0');  // created, modified
    for (const int v : {0, -200, 1000, 800, 0, 3, 2, 0, 0})
        put16(head, v);
    QByteArray hhea;
    put32(hhea, 0x00010000);
    for (const int v : {800, -200, 0, 1000, 0, 0, 1000, 1, 0, 0, 0, 0, 0, 0, 0, 2})
        put16(hhea, v);
    QByteArray hmtx;
    // Two entries here, the closing 2 in hhea and the leading 2 in maxp all state the glyph count
    // and have to agree.
    for (int glyph = 0; glyph < 2; ++glyph)
        put16(hmtx, 1000), put16(hmtx, 0);
    QByteArray loca;
    // One offset more than there are glyphs; equal offsets make both glyphs zero bytes long, which
    // fits the empty glyf table.
    for (int i = 0; i < 3; ++i)
        put16(loca, 0);
    QByteArray maxp;
    put32(maxp, 0x00010000);
    for (const int v : {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})
        put16(maxp, v);
    QByteArray name;
    put16(name, 0), put16(name, 0), put16(name, 6);
    QByteArray post;
    put32(post, 0x00030000), put32(post, 0);
    put16(post, -100), put16(post, 50);
    put32(post, 1), put32(post, 0), put32(post, 0), put32(post, 0), put32(post, 0);

    // The font directory has to list its tables in ascending order of tag.
    const std::pair<const char*, QByteArray> tables[] = {
        {"cmap", cmap}, {"glyf", {}},   {"head", head}, {"hhea", hhea}, {"hmtx", hmtx},
        {"loca", loca}, {"maxp", maxp}, {"name", name}, {"post", post}};
    const int count = int(std::size(tables));
    QByteArray font;
    put32(font, 0x00010000);
    // The search fields follow from the count: the largest power of two within 9 is 8, giving 8 *
    // 16 = 128, its exponent 3 and the remainder 144 - 128 = 16. The constants 128 and 3 hold for
    // 8 to 15 tables.
    put16(font, count), put16(font, 128), put16(font, 3), put16(font, count * 16 - 128);
    // Table data begins behind the header and the directory, at 12 + 16 * 9 = 156.
    quint32 offset = 12 + 16 * count;
    QByteArray data;
    qsizetype headAt = 0;
    for (const auto& [tag, table] : tables) {
        font.append(tag, 4);
        put32(font, tableChecksum(table));
        put32(font, offset + quint32(data.size()));
        // The directory gives the length without padding, while the padding added below keeps the
        // next table on a four-byte boundary.
        put32(font, quint32(table.size()));
        if (std::string_view(tag) == "head")
            headAt = offset + data.size();
        data += table;
        data.append((4 - data.size() % 4) % 4, '\0');
    }
    font += data;
    // Computed over the finished font while the field in head is still zero, then stored 8 bytes
    // into that table. Any later change to the bytes would make it wrong.
    const quint32 adjustment = 0xB1B0AFBA - tableChecksum(font);
    qToBigEndian(adjustment, font.data() + headAt + 8);
    return font;
}

// /Length counts the data alone; the line break before "endstream" is not part of it.
QByteArray streamObject(int number, const QByteArray& dictionary, const QByteArray& data) {
    return QByteArray::number(number) + " 0 obj\n<<" + dictionary + " /Length " +
           QByteArray::number(data.size()) + ">>\nstream\n" + data + "\nendstream\nendobj\n";
}

QByteArray plainObject(int number, const QByteArray& body) {
    return QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
}

// A hexadecimal string in UTF-16 with its byte order mark, so "A" gives <FEFF0041>. Characters
// beyond 16 bits go out as their two surrogates.
QByteArray pdfString(const QString& text) {
    QByteArray out = "<FEFF";
    for (const QChar c : text)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out + '>';
}

QByteArray utf16Hex(const QString& text) {
    QByteArray out;
    for (const QChar c : text)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out;
}

// Where lines without a box go: one under the other from the top of the page, each as
// wide as the page.
QRect stackedBox(int index, QSize frame) {
    // A 40th of the frame, so in a frame 800 high the line with index 3 lies at 60 and is 20 high.
    // The minimum of 1 keeps the box from being empty in a very low frame.
    const int height = std::max(1, frame.height() / 40);
    return {0, index * height, frame.width(), height};
}

// The spaces fill the gaps between the words around them.
void spacesBetweenWords(QList<TextRun>& runs, const QRect& line) {
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (!runs[i].space)
            continue;
        // QRect's right() is the last pixel inside the box, hence the + 1: a word at left 10 and
        // 20 wide ends at 29, the gap starts at 30, and a next word at 42 makes it 12 wide.
        // Overlapping words give a width of 0.
        const int left = i > 0 ? runs[i - 1].box.right() + 1 : line.left();
        const int right = i + 1 < runs.size() ? runs[i + 1].box.left() : line.right() + 1;
        runs[i].box = QRect(left, line.top(), std::max(0, right - left), line.height());
    }
}

}  // namespace

// Walks the text and the placed characters side by side and gives up at the first mismatch, so
// that textLayer can lay the line as a whole instead.
std::optional<QList<TextRun>> runsOf(const PlacedLine& line) {
    if (line.box.isEmpty() || line.chars.isEmpty() || !line.text.contains(u' '))
        return std::nullopt;
    QList<TextRun> runs;
    qsizetype next = 0;  // the next placed character to match
    // Steps over blank placed characters, so spaces may be present or absent among them without
    // upsetting the match.
    const auto placedCharacter = [&]() -> const PlacedChar* {
        while (next < line.chars.size() && line.chars[next].text.trimmed().isEmpty())
            ++next;
        return next < line.chars.size() ? &line.chars[next++] : nullptr;
    };
    // Going by code points keeps a surrogate pair together as one character.
    for (const char32_t c : line.text.toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        const bool space = character.trimmed().isEmpty();
        // A new run starts where words change to spaces or back, so the neighbours of a run of
        // spaces are words.
        if (runs.isEmpty() || runs.last().space != space)
            runs << TextRun{{}, {}, space};
        runs.last().text += character;
        if (space)
            continue;
        const PlacedChar* placed = placedCharacter();
        if (!placed || placed->text != character || placed->box.isEmpty())
            return std::nullopt;  // the characters are not the text's: no places to trust
        QRect& box = runs.last().box;
        box = box.isEmpty() ? placed->box : box.united(placed->box);
    }
    // A placed character left over means the text is shorter than what was placed, so the match is
    // rejected as well.
    if (placedCharacter())
        return std::nullopt;
    // Has to wait for the loop's end, as a gap depends on the final boxes of the words on both
    // sides.
    spacesBetweenWords(runs, line.box);
    return runs;
}

SearchablePdfWriter::SearchablePdfWriter(const QString& path) : path_(path) {
    characters_ << QString();  // glyph code 0 stands for no character
}

// Goes through close(), so a file that open() created and that got no page is removed even when
// the owner never closed it.
SearchablePdfWriter::~SearchablePdfWriter() {
    if (file_.isOpen())
        close();
}

// Returns false so that callers can report and leave in one statement. The flag makes addPage
// refuse further pages and close return false.
bool SearchablePdfWriter::fail(const QString& reason) {
    error_ = fileErrorText(u"无法写入PDF文件"_s, path_, reason);
    failed_ = true;
    return false;
}

bool SearchablePdfWriter::open() {
    error_.clear();
    // Asked before opening, since opening creates the file.
    const bool existed = QFileInfo::exists(path_);
#ifdef Q_OS_UNIX
    // By the native name: a name that is not UTF-8 keeps its bytes.
    const int fd =
        ::open(nativePath(path_).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(qt_error_string(errno));
    // Unbuffered, so a failed write shows in the write call itself and not at some later flush. On
    // success the QFile closes the descriptor; on failure it is closed by hand.
    if (!file_.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                    QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file_.errorString());
    }
#else
    file_.setFileName(path_);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return fail(file_.errorString());
#endif
    // A file that was there before is emptied but never removed by this class.
    created_ = !existed;

    // Slots 0 to 9, indexed by object number; slot 0 belongs to the table's free entry. Pages
    // append theirs behind.
    offsets_ = QList<qint64>(FirstPageObject, 0);
    // The binary comment tells transfer programs the file is not text.
    QByteArray body = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    // The body starts at the beginning of the file, so its size before appending is the object's
    // file offset.
    const auto add = [&](int number, const QByteArray& object) {
        offsets_[number] = body.size();
        body += object;
    };
    // Pages, ToUnicode and CidToGid are left out here because they grow with the pages; tail()
    // writes them.
    add(Catalog, plainObject(Catalog, "<</Type /Catalog /Pages 2 0 R>>"));
    add(Font, plainObject(Font,
                          "<</Type /Font /Subtype /Type0 /BaseFont /GlyphLessFont "
                          "/Encoding /Identity-H /DescendantFonts [4 0 R] "
                          "/ToUnicode 5 0 R>>"));
    add(CidFont, plainObject(CidFont,
                             "<</Type /Font /Subtype /CIDFontType2 /BaseFont /GlyphLessFont "
                             "/CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) "
                             "/Supplement 0>> /FontDescriptor 6 0 R /DW 1000 "
                             "/CIDToGIDMap 7 0 R>>"));
    add(Descriptor, plainObject(Descriptor,
                                "<</Type /FontDescriptor /FontName /GlyphLessFont "
                                "/Flags 5 /FontBBox [0 -200 1000 800] "
                                "/ItalicAngle 0 /Ascent 800 /Descent -200 "
                                "/CapHeight 800 /StemV 80 /FontFile2 8 0 R>>"));
    const QByteArray font = glyphlessFont();
    // The font is stored uncompressed, so /Length1 equals /Length.
    add(FontFile, streamObject(FontFile, " /Length1 " + QByteArray::number(font.size()), font));
    const QByteArray now = QDateTime::currentDateTimeUtc().toString(u"yyyyMMddHHmmss"_s).toLatin1();
    QByteArray seed = path_.toUtf8();
    seed += now;
    // Made once, so the trailer keeps the same identifier each time it is rewritten.
    id_ = QCryptographicHash::hash(seed, QCryptographicHash::Md5).toHex();
    add(Info, plainObject(Info, "<</Producer " + pdfString(u"moye_ocr"_s) +
                                    " /CreationDate (D:" + now + "Z)>>"));
    // The second write starts past 0, which writeAt refuses for a pipe, so such a target fails
    // here and not at the first page.
    if (!writeAt(0, body) || !writeAt(body.size(), tail(body.size()))) {
        file_.close();
        if (created_ && QFileInfo(path_).isFile())
            QFile::remove(path_);
        return false;
    }
    bodyEnd_ = body.size();
    return true;
}

bool SearchablePdfWriter::writeAt(qint64 at, const QByteArray& bytes) {
    // A device or a pipe takes the first bytes only: the end of the file is rewritten with
    // every page.
    const bool placed = file_.isSequential() ? at == 0 : file_.pos() == at || file_.seek(at);
    if (!placed)
        return fail(file_.isSequential() ? u"这不是普通文件，PDF只能保存为普通文件"_s
                                         : file_.errorString());
    // A short write, as on a full disk, counts as a failure.
    if (file_.write(bytes) != bytes.size())
        return fail(file_.errorString());
    // What an earlier, longer end of the file left behind goes.
    const qint64 end = at + bytes.size();
    if (file_.size() > end && !file_.resize(end))
        return fail(file_.errorString());
    return true;
}

bool SearchablePdfWriter::addPage(const SearchablePage& page) {
    if (!file_.isOpen() || failed_) {
        if (error_.isEmpty())
            fail(u"文件未打开"_s);
        return false;
    }
    // Both sizes are noted before pageObjects extends the lists, so a failed write can be undone.
    const qsizetype objects = offsets_.size();
    const qsizetype characters = characters_.size();
    const QByteArray body = pageObjects(page, bodyEnd_);
    // The page object is the last of the three that pageObjects adds: with 10 slots in use, the
    // picture is 10, the contents 11 and the page 12. It has to be listed before tail() runs,
    // which writes the page list.
    pages_ << int(objects) + 2;
    if (writeAt(bodyEnd_, body + tail(bodyEnd_ + body.size()))) {
        bodyEnd_ += body.size();
        return true;
    }
    // Put back the end of the file as it was, with the pages before this one.
    const QString error = error_;
    pages_.removeLast();
    offsets_.resize(objects);
    // The codes are looked up through characters_, so they are removed before that list is cut.
    for (qsizetype code = characters; code < characters_.size(); ++code)
        codes_.remove(characters_[code]);
    characters_.resize(characters);
    // bodyEnd_ has not moved, so this puts the earlier tail back over the partly written page.
    writeAt(bodyEnd_, tail(bodyEnd_));
    // Rewriting the tail may fail too and replace the message; the first cause is the one kept.
    error_ = error;
    failed_ = true;
    return false;
}

bool SearchablePdfWriter::close() {
    if (!file_.isOpen())
        return false;
    file_.close();
    // Without a page the file goes if open() created it as a regular file. An earlier error
    // message is kept over the general one.
    if (pages_.isEmpty()) {
        if (created_ && QFileInfo(path_).isFile())
            QFile::remove(path_);
        if (error_.isEmpty())
            error_ = u"没有识别完成的页，未保存PDF文件 "_s + path_;
        return false;
    }
    // After a failed page the file stays with the pages before it, yet the result is false.
    return !failed_;
}

// Numbers the page's three objects from the end of offsets_ and records where they will lie, `at`
// being the file offset of the first. The add calls have to run in the order of the numbers, since
// a position in offsets_ is the object number.
QByteArray SearchablePdfWriter::pageObjects(const SearchablePage& page, qint64 at) {
    const int image = int(offsets_.size());
    const int contents = image + 1;
    const int pageObject = image + 2;
    const PdfPicture& p = page.picture;
    QByteArray imageDictionary =
        " /Type /XObject /Subtype /Image /Width " + QByteArray::number(p.pixels.width()) +
        " /Height " + QByteArray::number(p.pixels.height()) + " /ColorSpace /" + p.colorSpace +
        " /BitsPerComponent " + QByteArray::number(p.bitsPerComponent) + " /Filter /" + p.filter;
    if (!p.decode.isEmpty())
        imageDictionary += " /Decode " + p.decode;
    const QByteArray width = num(page.points.width()), height = num(page.points.height());
    // A picture is drawn in a unit square, which the matrix stretches to the page. Q drops that
    // scaling again before the text, whose coordinates are in points.
    const QByteArray content =
        "q " + width + " 0 0 " + height + " 0 0 cm /Im0 Do Q\n" + textLayer(page);
    QByteArray out;
    const auto add = [&](const QByteArray& object) {
        offsets_ << at + out.size();
        out += object;
    };
    add(streamObject(image, imageDictionary, p.data));
    add(streamObject(contents, " /Filter /FlateDecode", flate(content)));
    add(plainObject(pageObject, "<</Type /Page /Parent 2 0 R /MediaBox [0 0 " + width + ' ' +
                                    height + "] /Resources <</XObject <</Im0 " +
                                    QByteArray::number(image) + " 0 R>> /Font <</F0 3 0 R>>>> " +
                                    "/Contents " + QByteArray::number(contents) + " 0 R>>"));
    return out;
}

QByteArray SearchablePdfWriter::glyphCodes(const QString& text) {
    QByteArray hex;
    for (const char32_t c : text.toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        quint16 code = codes_.value(character);
        // Code 0 doubles as the "not found" result of the lookup. New characters take the next
        // code and known ones reuse theirs, so "aba" in a fresh writer gives 000100020001. Once
        // the codes up to FFFF are used up, further new characters are written as 0000.
        if (code == 0 && characters_.size() <= 0xFFFF) {
            code = quint16(characters_.size());
            characters_ << character;
            codes_.insert(character, code);
        }
        hex += QByteArray::number(code, 16).rightJustified(4, '0');
    }
    return hex;
}

QByteArray SearchablePdfWriter::textLayer(const SearchablePage& page) {
    // Without a frame there is no scale to compute, so the page carries its picture alone.
    if (page.frame.isEmpty() || page.points.isEmpty())
        return {};
    // Points per frame pixel: a 595 point page over a frame 1190 wide gives 0.5. PDF measures
    // upward from the bottom edge, so vertical positions below are subtracted from the page
    // height.
    const double sx = page.points.width() / page.frame.width();
    const double sy = page.points.height() / page.frame.height();
    const double pageHeight = page.points.height();
    QByteArray out = "BT 3 Tr\n";
    int unplaced = 0;
    for (const PlacedLine& line : page.lines) {
        // Counted in code points to match glyphCodes, which writes one code for each.
        const qsizetype glyphs = line.text.toUcs4().size();
        if (line.text.trimmed().isEmpty())
            continue;
        const QRect box = line.box.isEmpty() ? stackedBox(unplaced++, page.frame) : line.box;
        // A column, read top to bottom: the line turned a quarter clockwise, its
        // glyphs' tops to the right.
        if (glyphs > 1 && box.height() > box.width()) {
            const double size = box.width() * sx;
            // Glyphs are one em wide, so the natural length is glyphs * size and Tz stretches it
            // to the box. At a scale of 0.5, a box of 40 x 400 with 5 characters has size 20,
            // natural length 100 and wanted length 200, hence 200 percent. The baseline stands a
            // descent in from the left edge, as the glyphs' bottoms point left.
            out += "/F0 " + num(size) + " Tf " + num(100 * box.height() * sy / (glyphs * size)) +
                   " Tz 0 -1 1 0 " + num(box.left() * sx + Descent * size) + ' ' +
                   num(pageHeight - box.top() * sy) + " Tm <" + glyphCodes(line.text) + "> Tj\n";
            continue;
        }
        // Across: each word over its own characters where the line has them placed (a
        // search then marks the word where it stands), else the line over its box.
        const double size = box.height() * sy;
        // bottom() is the last pixel row, so one more sy reaches the lower edge. With a page
        // height of 842, sy 0.5 and a box at 100 that is 40 high: 842 - 69.5 - 0.5 + 4 = 776.
        const double baseline = pageHeight - box.bottom() * sy - sy + Descent * size;
        out += "/F0 " + num(size) + " Tf\n";
        for (const TextRun& run : runsOf(line).value_or(QList<TextRun>{{line.text, box, false}})) {
            const qsizetype count = run.text.toUcs4().size();
            // At least a hundredth of the natural length, so spaces in a gap of width 0 still get
            // a scale of 1 percent and not 0.
            const double length = std::max(run.box.width() * sx, 0.01 * size * count);
            out += num(100 * length / (count * size)) + " Tz 1 0 0 1 " + num(run.box.left() * sx) +
                   ' ' + num(baseline) + " Tm <" + glyphCodes(run.text) + "> Tj\n";
        }
    }
    return out + "ET\n";
}

// Builds everything behind the pages' objects for a tail placed at file offset `at`, and records
// its own objects' offsets on the way. pages_, characters_ and offsets_ must already include the
// page being added.
QByteArray SearchablePdfWriter::tail(qint64 at) {
    QByteArray out;
    const auto add = [&](int number, const QByteArray& object) {
        offsets_[number] = at + out.size();
        out += object;
    };
    QByteArray cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // A bfchar block may hold at most 100 entries: 249 characters give blocks of 100, 100 and 49.
    // Code 0 is left out.
    for (qsizetype first = 1; first < characters_.size(); first += 100) {
        const qsizetype last = std::min(characters_.size(), first + 100);
        cmap += QByteArray::number(last - first) + " beginbfchar\n";
        for (qsizetype code = first; code < last; ++code)
            cmap += '<' + QByteArray::number(code, 16).rightJustified(4, '0') + "> <" +
                    utf16Hex(characters_[code]) + ">\n";
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    add(ToUnicode, streamObject(ToUnicode, " /Filter /FlateDecode", flate(cmap)));
    // Every character to the one empty glyph; code 0 to the font's .notdef.
    QByteArray map(characters_.size() * 2, '\0');
    // Two bytes for each code, high byte first, so setting the second one makes the glyph number
    // 1.
    for (qsizetype code = 1; code < characters_.size(); ++code)
        map[2 * code + 1] = 1;
    add(CidToGid, streamObject(CidToGid, " /Filter /FlateDecode", flate(map)));
    QByteArray kids;
    for (const int page : pages_)
        kids += (kids.isEmpty() ? "" : " ") + QByteArray::number(page) + " 0 R";
    add(Pages, plainObject(Pages, "<</Type /Pages /Kids [" + kids + "] /Count " +
                                      QByteArray::number(pages_.size()) + ">>"));
    // Taken after the three objects above are in, when their offsets are known and the table's own
    // position is settled.
    const qint64 xref = at + out.size();
    out += "xref\n0 " + QByteArray::number(offsets_.size()) + "\n0000000000 65535 f \n";
    // Table entries have to be exactly 20 bytes long, which is why the space before the line break
    // counts.
    for (qsizetype n = 1; n < offsets_.size(); ++n)
        out += QByteArray::number(offsets_[n]).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<</Size " + QByteArray::number(offsets_.size()) +
           " /Root 1 0 R /Info 9 0 R /ID [<" + id_ + "> <" + id_ + ">]>>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace moye
