#pragma once

#include <QByteArray>
#include <QString>
#include <QStringEncoder>

namespace moye::test {

// Text as the Windows version wrote it: in the GBK code page (GB18030 holds GBK).
inline QByteArray gb18030(const QString& text) {
    QStringEncoder encoder("GB18030");
    return encoder(text);
}

}  // namespace moye::test
