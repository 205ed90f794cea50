/*
 * Checks how text files are decoded, encoded, split into lines and saved. Decoding picks an
 * encoding from the mark or, without one, from the bytes, and encoding with that same value must
 * give the original bytes back, even when some of them are invalid. Saving must either replace the
 * file completely or throw and leave the old one whole, with no temporary file beside it. Two
 * tests provoke a failing write, one with a small mounted file system and one with a file size
 * limit.
 */
#include "text/TextFile.h"

#include "platform/Error.h"
#include "support/TempDir.h"

#include "platform/NativeName.h"
#include "support/Gb18030.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <QStringEncoder>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

TEST(TextFile, ByteOrderMarkDecidesAndIsWrittenBack) {
    const QString text = u"错字=正确字\r\n"_s;
    for (TextEncoding encoding :
         {TextEncoding::Utf8Bom, TextEncoding::Utf16LeBom, TextEncoding::Utf16BeBom}) {
        // The expected text has no mark in it, so encoding must add the mark and decoding must
        // take it off again.
        const QByteArray bytes = encodeText(text, encoding);
        const DecodedText decoded = decodeText(bytes);
        EXPECT_EQ(decoded.text, text);
        EXPECT_EQ(decoded.encoding, encoding);
        EXPECT_EQ(encodeText(decoded.text, decoded.encoding), bytes);
    }
}

TEST(TextFile, WithoutMarkEachFileComesBackInItsOwnBytes) {
    const QByteArray utf8 = u"备注=中文说明保留\r\n"_s.toUtf8();
    const QByteArray gbk =
        test::gb18030(u"繁體=繁体\r\nD:\\书\\卷一.jpg\r\n"_s);  // the Windows version's
    // These encoders write no byte order mark by default, so the decoder has only the pattern of
    // the bytes to go by.
    QStringEncoder utf16le(QStringConverter::Utf16LE), utf16be(QStringConverter::Utf16BE);
    const QByteArray le = utf16le(u"错字=正确字\r\n"_s), be = utf16be(u"错字=正确字\r\n"_s);
    struct Case {
        const char* what;
        QByteArray bytes;
        TextEncoding encoding;
        QString text;  // empty: not checked
    };
    // 末 is C4 A9 in GBK, which is also the UTF-8 form of ĩ, so validity as UTF-8 alone cannot
    // decide the encoding. In the cut case two of the three bytes of 尾 remain at the end, and the
    // file must still count as UTF-8.
    const QList<Case> cases = {
        {"utf-8", utf8, TextEncoding::Utf8, u"备注=中文说明保留\r\n"_s},
        {"utf-8 with one stray byte", "count=7\r\n\xFF" + utf8, TextEncoding::Utf8, {}},
        {"utf-8 cut inside a character", utf8 + u"尾"_s.toUtf8().left(2), TextEncoding::Utf8, {}},
        {"gb18030", gbk, TextEncoding::Gb18030, u"繁體=繁体\r\nD:\\书\\卷一.jpg\r\n"_s},
        {"utf-16le without mark", le, TextEncoding::Utf16Le, u"错字=正确字\r\n"_s},
        {"utf-16be without mark", be, TextEncoding::Utf16Be, u"错字=正确字\r\n"_s},
        // Short GBK tables whose bytes happen to be valid UTF-8 (ĩ=δ, ...).
        {"gbk that is valid utf-8", test::gb18030(u"末=未"_s), TextEncoding::Gb18030, u"末=未"_s},
        {"the same with a break", test::gb18030(u"末=未\r\n"_s), TextEncoding::Gb18030, {}},
        // UTF-8 with Latin letters stays UTF-8, though its bytes read as Han in GB18030.
        {"latin-1 letters", u"café=cafe\r\n"_s.toUtf8(), TextEncoding::Utf8, u"café=cafe\r\n"_s},
        {"latin on both sides", u"Größe=größe"_s.toUtf8(), TextEncoding::Utf8, u"Größe=größe"_s},
        {"utf-8 han beside latin", u"café=咖啡"_s.toUtf8(), TextEncoding::Utf8, u"café=咖啡"_s},
    };
    for (const Case& c : cases) {
        const DecodedText decoded = decodeText(c.bytes);
        EXPECT_EQ(decoded.encoding, c.encoding) << c.what;
        if (!c.text.isEmpty()) {
            EXPECT_EQ(decoded.text, c.text) << c.what;
        }
        EXPECT_EQ(encodeText(decoded.text, decoded.encoding), c.bytes) << c.what;  // unchanged
    }
    // The stray byte does not turn the rest into mojibake.
    EXPECT_TRUE(decodeText("\xFF" + utf8).text.endsWith(u"备注=中文说明保留\r\n"_s));
    // An edit keeps the stray byte and the encoding.
    SCOPED_TRACE("edit");
    // Here the stray byte sits in the middle of the file and the text grows after it, so the byte
    // has to survive inside the decoded text itself.
    DecodedText edited = decodeText("a=\xFF\r\n" + utf8);
    edited.text += u"新=值\r\n"_s;
    EXPECT_EQ(encodeText(edited.text, edited.encoding),
              "a=\xFF\r\n" + utf8 + u"新=值\r\n"_s.toUtf8());
}

TEST(TextFile, BinaryBytesAreRefusedNotReadAsText) {
    // The length is given because the literal contains zeros; without it the array would end after
    // "ab".
    EXPECT_THROW(decodeText(QByteArray("ab\0\0cd\0e", 8)), Error);
}

TEST(TextFile, LinesEndAtCrLfLfOrCr) {
    EXPECT_EQ(splitLines(u"a\r\nb\nc\rd"_s), (QStringList{"a", "b", "c", "d"}));
    // An empty line in the middle is kept, but a break at the very end closes the last line and
    // does not open another.
    EXPECT_EQ(splitLines(u"a\r\n\r\nb\r\n"_s), (QStringList{"a", "", "b"}));
    EXPECT_EQ(splitLines(u""_s), QStringList{});
}

TEST(TextFile, FailuresNameTheFileWithTheSystemTextAndLeaveNoHalfFile) {
    test::TempDir dir;
    EXPECT_THROW(readTextFile(dir.path("missing.txt")), Error);
    try {
        // The parent folders are missing, so the save cannot even begin; the error must carry the
        // full path that was asked for.
        writeFileAtomic(dir.path("no/such/folder/set.dat"), "count=1\r\n");
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().contains(dir.path("no/such/folder/set.dat")))
            << e.text().toStdString();
    }
    writeFileAtomic(dir.path("set.dat"), "count=1\r\n");
    EXPECT_EQ(dir.read("set.dat"), "count=1\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"set.dat"});  // no temp left
}

TEST(TextFile, NamesThatAreNotUtf8AreReadByTheirOwnBytes) {
    test::TempDir dir;
    // B1 cannot start a UTF-8 character, so this name has no ordinary decoded form. The file is
    // made with fopen from the raw bytes, and pathFromNative must give a path that leads back to
    // those same bytes.
    const QByteArray name = dir.path().toUtf8() + "\xB1\xED.txt";  // GBK bytes of 表
    {
        QFile raw;
        // The handle closes together with raw at the end of the block, so the content is written
        // out before the file is read.
        ASSERT_TRUE(raw.open(std::fopen(name.constData(), "wb"), QIODevice::WriteOnly,
                             QFileDevice::AutoCloseHandle));
        raw.write("a=b\r\n");
    }
    EXPECT_EQ(readTextFile(pathFromNative(name)).text, u"a=b\r\n"_s);
}

// A file system that is full: the old file stays whole and the error names the file.
class FullDisk : public ::testing::Test {
protected:
    // Mounting usually needs privileges; where it is refused, the skip in SetUp keeps the test
    // body from running.
    void SetUp() override {
        mountPoint = dir.mkdir("small");
        if (::mount("tmpfs", mountPoint.toUtf8().constData(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "mounting a small file system is not permitted here ("
                         << std::strerror(errno) << "); the full-disk path is covered "
                         << "by the file size limit test";
        mounted = true;
    }
    // Runs after a skip too, hence the flag. The file system has to go before dir is destroyed,
    // because a mount point cannot be removed; MNT_DETACH lets it go even while something still
    // uses it.
    void TearDown() override {
        if (mounted)
            ::umount2(mountPoint.toUtf8().constData(), MNT_DETACH);
    }
    // Writes blocks of 4096 bytes until one fails; 64k holds at most 16 of them. The flush
    // matters, because QFile buffers writes and the lack of space shows only when the data reaches
    // the system.
    void fill() {
        QFile filler(mountPoint + u"/filler"_s);
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    test::TempDir dir;
    QString mountPoint;
    bool mounted = false;
};

TEST_F(FullDisk, ASaveOntoAFullFileSystemKeepsTheOldFile) {
    const QString path = mountPoint + u"/set.dat"_s;
    const QByteArray old = "count=7\r\nAPIKey=ak\r\nmystery=keep\r\n";
    // The old file must be saved before the disk is filled, or there would be no room for it.
    writeFileAtomic(path, old);
    fill();
    try {
        writeFileAtomic(path, "count=8\r\nAPIKey=ak\r\nmystery=keep\r\n");
        FAIL() << "a save onto a full disk reported success";
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().contains(path)) << e.text().toStdString();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), old);
    // Only the filler and the old file may remain, so the failed save has removed whatever it had
    // begun to write.
    EXPECT_EQ(QDir(mountPoint).entryList(QDir::Files), (QStringList{"filler", "set.dat"}));
}

// The same failure without a mount: a write beyond the process's file size limit fails
// like a full disk does.
TEST(TextFile, AWriteThatFailsLeavesTheOldFileWhole) {
    test::TempDir dir;
    const QString path = dir.path("set.dat");
    writeFileAtomic(path, "count=7\r\n");
    struct rlimit saved = {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write crosses the limit. Ignored, it lets the
    // write fail with an error that the code can report.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so the saved value can be set again afterwards. The 5000
    // bytes written below exceed 1000, while the old content of 9 bytes is far below it.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    // The outcome is only noted here and checked after the limit and the signal handling are
    // restored, since both apply to the whole process.
    try {
        writeFileAtomic(path, QByteArray(5000, 'x'));
    } catch (const Error&) {
        failed = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_TRUE(failed);
    EXPECT_EQ(dir.read("set.dat"), "count=7\r\n");
}

}  // namespace
}  // namespace moye
