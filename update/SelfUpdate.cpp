#include "update/SelfUpdate.h"

#include <sodium.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

using namespace Qt::Literals::StringLiterals;

namespace moye {

QString updateFileAddress(const QString& server) {
    return server + u"dl2.php?p=8&v=524615"_s;
}

QString updateSignatureAddress(const QString& server) {
    return server + u"sig.php?p=8&v=524615"_s;
}

QString downloadedProgramFile(const QString& programFile) {
    return programFile + u"2X"_s;
}

bool publisherSignatureValid(const QByteArray& data, const QByteArray& signature,
                             const QString& publicKeyHex) {
    if (sodium_init() < 0)
        return false;
    const QByteArray key = QByteArray::fromHex(publicKeyHex.trimmed().toLatin1());
    if (key.size() != crypto_sign_PUBLICKEYBYTES ||
        key.toHex() != publicKeyHex.trimmed().toLower().toLatin1() ||
        signature.size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(data.constData()),
               static_cast<unsigned long long>(data.size()),
               reinterpret_cast<const unsigned char*>(key.constData())) == 0;
}

bool programFolderWritable(const QString& programFile) {
    QTemporaryFile probe(QFileInfo(programFile).absolutePath() + u"/.moye_update_XXXXXX"_s);
    return probe.open();
}

QString moveProgramAside(const QString& programFile, int lastSuffix) {
    for (int suffix = 2; suffix <= lastSuffix; ++suffix) {
        const QString aside = programFile + QString::number(suffix);
        // A name that is taken (an older version still running) is never overwritten.
        if (!QFileInfo::exists(aside) && QFile::rename(programFile, aside))
            return aside;
    }
    return {};
}

}  // namespace moye
