#pragma once

#include <QByteArray>
#include <QString>

namespace moye {

// The new program file and its detached Ed25519 signature under the update service.
QString updateFileAddress(const QString& server);
QString updateSignatureAddress(const QString& server);

// The downloaded program file beside the running one, before it takes its place.
QString downloadedProgramFile(const QString& programFile);

// True when `signature` is the publisher's Ed25519 signature of `data`; the key is given
// as 64 hexadecimal digits. A malformed key or signature is no valid signature.
bool publisherSignatureValid(const QByteArray& data, const QByteArray& signature,
                             const QString& publicKeyHex);

// This program's version, as built.
QString programVersion();

// The signature file of an update (what updateSignatureAddress serves), two text lines:
//   moye_ocr 3.1.0
//   <the Ed25519 signature in 128 hexadecimal digits>
// The signature covers the first line, a line feed, and the program file's bytes, so a
// file cannot be passed off under another name or version: an older release signed by
// the same key is recognised as older, and refused.
QByteArray signedUpdateMessage(const QByteArray& firstLine, const QByteArray& file);

struct UpdateVerdict {
    enum Kind { Install, BadSignature, NotNewer } kind = BadSignature;
    QString version;  // the version the signature vouches for
};
// Whether `file` with `signatureFile` may replace a program of `runningVersion`.
UpdateVerdict verifyUpdate(const QByteArray& file, const QByteArray& signatureFile,
                           const QString& publicKeyHex, const QString& runningVersion);

// Whether files can be made and moved in the program's folder (not so in a system-wide
// installation, which its package manager updates).
bool programFolderWritable(const QString& programFile);

// Moves the running program file to its name with "2" appended, or with 3, 4 … up to
// `lastSuffix` when that name is taken. Returns the new name; empty when no move
// succeeded.
QString moveProgramAside(const QString& programFile, int lastSuffix = 20);

}  // namespace moye
