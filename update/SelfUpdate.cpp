/*
 * Holds the steps of replacing the program by a downloaded version: the addresses, the signature
 * and version check, and the file moves. verifyUpdate is the gate; it parses the signature file,
 * has publisherSignatureValid check the signed message, and only then compares versions. The
 * caller moves the running program away with moveProgramAside after an Install verdict, which
 * frees its name for the new file. Failures are reported through return values, and no state is
 * kept between calls.
 */
#include "update/SelfUpdate.h"

#include <sodium.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QVersionNumber>
#include "platform/Sodium.h"

using namespace Qt::Literals::StringLiterals;

namespace moye {

QString updateFileAddress(const QString& server) {
    return server + u"dl2.php?p=8&v=524615"_s;
}

QString updateSignatureAddress(const QString& server) {
    return server + u"sig.php?p=8&v=524615"_s;
}

QString downloadedProgramFile(const QString& programFile) {
    // The "2X" ending cannot collide with the names moveProgramAside tries, which end in a plain
    // number.
    return programFile + u"2X"_s;
}

bool publisherSignatureValid(const QByteArray& data, const QByteArray& signature,
                             const QString& publicKeyHex) {
    const Sodium* sodium = Sodium::get();
    // Without the library nothing can be verified, so the signature counts as invalid.
    if (!sodium)
        return false;
    const QByteArray key = QByteArray::fromHex(publicKeyHex.trimmed().toLatin1());
    // fromHex skips characters that are not hexadecimal, so encoding the key again and comparing
    // exposes stray ones. The sizes must be checked first because the library reads fixed lengths
    // from the bare pointers below.
    if (key.size() != crypto_sign_PUBLICKEYBYTES ||
        key.toHex() != publicKeyHex.trimmed().toLower().toLatin1() ||
        signature.size() != crypto_sign_BYTES)
        return false;
    return sodium->signVerifyDetached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                      reinterpret_cast<const unsigned char*>(data.constData()),
                                      static_cast<unsigned long long>(data.size()),
                                      reinterpret_cast<const unsigned char*>(key.constData())) == 0;
}

QString programVersion() {
    return QStringLiteral(MOYE_VERSION);
}

QByteArray signedUpdateMessage(const QByteArray& firstLine, const QByteArray& file) {
    return firstLine + '\n' + file;
}

UpdateVerdict verifyUpdate(const QByteArray& file, const QByteArray& signatureFile,
                           const QString& publicKeyHex, const QString& runningVersion) {
    // Trimming first keeps a line break at the end of the file from counting as a third line.
    const QList<QByteArray> lines = signatureFile.trimmed().split('\n');
    if (lines.size() != 2)
        return {};
    // Trimming also drops a carriage return, so a signature file with CR LF breaks yields the same
    // signed message as one with LF.
    const QByteArray firstLine = lines[0].trimmed();
    const QList<QByteArray> words = firstLine.split(' ');
    const QByteArray signatureHex = lines[1].trimmed();
    const QByteArray signature = QByteArray::fromHex(signatureHex);
    if (words.size() != 2 || words[0] != "moye_ocr" || signature.toHex() != signatureHex.toLower())
        return {};
    if (!publisherSignatureValid(signedUpdateMessage(firstLine, file), signature, publicKeyHex))
        return {};
    // The version is taken over only after the signature has matched; every earlier return gives
    // the default verdict, BadSignature with an empty version.
    UpdateVerdict verdict{UpdateVerdict::Install, QString::fromLatin1(words[1])};
    qsizetype rest = 0;
    // rest receives the position where parsing stopped. For "3.1.0-rc" that is 5 while the text
    // has 8 characters, so it ends as NotNewer. Numbers compare by value, so 3.10.0 is newer than
    // 3.9.0, and an equal version is refused too.
    const QVersionNumber offered = QVersionNumber::fromString(verdict.version, &rest);
    // Only a plain dotted version counts; anything else is no newer version.
    if (offered.isNull() || rest != verdict.version.size() ||
        QVersionNumber::compare(offered, QVersionNumber::fromString(runningVersion)) <= 0)
        verdict.kind = UpdateVerdict::NotNewer;
    return verdict;
}

bool programFolderWritable(const QString& programFile) {
    // Creating a real file tests what the update needs to do; the temporary file is removed again
    // when probe goes out of scope.
    QTemporaryFile probe(QFileInfo(programFile).absolutePath() + u"/.moye_update_XXXXXX"_s);
    return probe.open();
}

QString moveProgramAside(const QString& programFile, int lastSuffix) {
    // A failed rename also moves on to the next suffix, so an empty result means every name up to
    // lastSuffix was taken or refused.
    for (int suffix = 2; suffix <= lastSuffix; ++suffix) {
        const QString aside = programFile + QString::number(suffix);
        // A name that is taken (an older version still running) is never overwritten.
        if (!QFileInfo::exists(aside) && QFile::rename(programFile, aside))
            return aside;
    }
    return {};
}

}  // namespace moye
