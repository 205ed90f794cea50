#include "app/SettingsFile.h"

namespace moye {
namespace {

QStringView nameOf(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QStringView() : QStringView(line).left(eq);
}

}  // namespace

SettingsFile SettingsFile::parse(const QByteArray& bytes) {
    const DecodedText decoded = decodeText(bytes);
    SettingsFile file;
    file.lines_ = splitLines(decoded.text);
    file.encoding_ = decoded.encoding;
    return file;
}

QByteArray SettingsFile::serialize() const {
    QString text;
    for (const QString& line : lines_)
        text += line + u"\r\n";
    return encodeText(text, encoding_);
}

qsizetype SettingsFile::indexOf(const QString& name) const {
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const QStringView n = nameOf(lines_[i]);
        if (!n.isNull() && n.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::optional<QString> SettingsFile::value(const QString& name) const {
    const qsizetype i = indexOf(name);
    if (i < 0)
        return std::nullopt;
    return lines_[i].mid(lines_[i].indexOf(u'=') + 1);
}

std::optional<qint64> SettingsFile::integer(const QString& name) const {
    const std::optional<QString> v = value(name);
    if (!v)
        return std::nullopt;
    bool ok = false;
    const qint64 n = v->toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return n;
}

void SettingsFile::set(const QString& name, const QString& value) {
    if (value.isEmpty()) {
        remove(name);
        return;
    }
    const qsizetype i = indexOf(name);
    const QString line = name + u'=' + value;
    if (i < 0)
        lines_.append(line);
    else
        lines_[i] = line;
}

void SettingsFile::remove(const QString& name) {
    const qsizetype i = indexOf(name);
    if (i >= 0)
        lines_.removeAt(i);
}

QStringList SettingsFile::names() const {
    QStringList out;
    for (const QString& line : lines_) {
        const QStringView n = nameOf(line);
        if (!n.isNull())
            out << n.toString();
    }
    return out;
}

}  // namespace moye
