/*
 * Exercises the steps of replacing the running program: checking a signature against a publisher's
 * key, moving the old file out of the way, and testing whether its folder can be written.
 * Signatures are made on the spot with fresh libsodium key pairs, so no key is stored with the
 * tests. The file tests each work in a temporary folder of their own.
 */
#include "support/TempDir.h"
#include "update/SelfUpdate.h"

#include <gtest/gtest.h>
#include <sodium.h>

using namespace Qt::Literals::StringLiterals;

namespace moye::test {
namespace {

// A fresh signing key pair. The arrays get their full size in the member initialisers, before the
// constructor body lets libsodium write into them through raw pointers.
struct KeyPair {
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');
    KeyPair() {
        // sodium_init gives 0 the first time, 1 when already initialised and -1 on failure. The
        // second pair in a test gets 1, hence the test for >= 0.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    QByteArray sign(const QByteArray& data) const {
        QByteArray signature(crypto_sign_BYTES, '\0');
        // The length pointer may be null because a detached signature is always crypto_sign_BYTES
        // long.
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(data.constData()),
                             static_cast<unsigned long long>(data.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return signature;
    }
    // toHex writes lower-case digits, so the "key in capitals" case really is a different spelling
    // of the key.
    QString hex() const { return QString::fromLatin1(publicKey.toHex()); }
};

TEST(SelfUpdateTest, OnlyThePublishersSignatureOfTheSameBytesPasses) {
    const KeyPair publisher, other;
    const QByteArray program = "#!/bin/sh\necho new\n";
    QByteArray changed = program;
    // Writing through the index detaches the copy, so program keeps its bytes and just the 'b' of
    // "/bin" differs here.
    changed[3] = 'X';
    struct Case {
        const char* what;
        QByteArray data;
        QByteArray signature;
        QString key;
        bool valid;
    };
    // Each failing case spoils one input and leaves the others good. The non-hex key keeps its
    // full length, so a length check alone would let it through.
    const Case cases[] = {
        {"signed by the publisher", program, publisher.sign(program), publisher.hex(), true},
        {"key in capitals", program, publisher.sign(program), publisher.hex().toUpper(), true},
        {"one byte changed", changed, publisher.sign(program), publisher.hex(), false},
        {"signed by another key", program, other.sign(program), publisher.hex(), false},
        {"signature cut", program, publisher.sign(program).chopped(1), publisher.hex(), false},
        {"no signature", program, {}, publisher.hex(), false},
        {"no key", program, publisher.sign(program), {}, false},
        {"key with a non-hex digit", program, publisher.sign(program),
         publisher.hex().chopped(1) + u"g"_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(publisherSignatureValid(c.data, c.signature, c.key), c.valid) << c.what;
}

// Each round writes different contents, which shows which file ended up under which suffix.
TEST(SelfUpdateTest, RunningProgramMovesToTheFirstFreeSuffix) {
    TempDir dir;
    const QString program = dir.path(u"moye_ocr"_s);
    dir.write(u"moye_ocr"_s, "old");
    EXPECT_EQ(moveProgramAside(program), program + u"2"_s);
    EXPECT_EQ(dir.read(u"moye_ocr2"_s), "old");

    dir.write(u"moye_ocr"_s, "older");  // the "2" name is taken: it is not overwritten
    EXPECT_EQ(moveProgramAside(program), program + u"3"_s);
    EXPECT_EQ(dir.read(u"moye_ocr2"_s), "old");
    EXPECT_EQ(dir.read(u"moye_ocr3"_s), "older");

    dir.write(u"moye_ocr"_s, "oldest");
    // The second argument is the last suffix tried: 2 and 3 are taken, so the result is empty and
    // the program stays under its own name.
    EXPECT_EQ(moveProgramAside(program, 3), QString());  // no free name left
    EXPECT_EQ(dir.read(u"moye_ocr"_s), "oldest");
}

TEST(SelfUpdateTest, MissingProgramFolderIsNotWritable) {
    TempDir dir;
    // No moye_ocr is written here, so the answer depends on the folder and not on the program
    // file.
    EXPECT_TRUE(programFolderWritable(dir.path(u"moye_ocr"_s)));
    EXPECT_FALSE(programFolderWritable(dir.path(u"gone/moye_ocr"_s)));
}

}  // namespace
}  // namespace moye::test
