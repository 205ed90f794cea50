#pragma once

#include "text/TextFile.h"

#include <QStringList>
#include <optional>

namespace moye {

// The name=value lines of set.dat. Names match without regard to letter case, the
// value is everything after the first "=", lines the program does not know are kept
// in place, and the encoding (byte-order mark) read is the one written back.
class SettingsFile {
public:
    // Throws moye::Error for bytes that are no text (see decodeText).
    static SettingsFile parse(const QByteArray& bytes);
    QByteArray serialize() const;  // CR LF after every line, the last one too

    std::optional<QString> value(const QString& name) const;
    // A decimal integer value; absent, empty or not a decimal integer gives nullopt.
    std::optional<qint64> integer(const QString& name) const;
    // Replaces the value where the name has a line, else appends "name=value";
    // an empty value removes the line.
    void set(const QString& name, const QString& value);
    void remove(const QString& name);  // the first line of the name
    void removeAll(const QString& name);
    QStringList names() const;
    // Every line of a name, in file order (a hand-edited file may repeat one), and the
    // value of such a line changed in place.
    QList<qsizetype> linesOf(const QString& name) const;
    QString valueAt(qsizetype line) const;
    void setValueAt(qsizetype line, const QString& value);

    const QStringList& lines() const { return lines_; }

private:
    qsizetype indexOf(const QString& name) const;

    QStringList lines_;
    TextEncoding encoding_ = TextEncoding::Utf8;
};

}  // namespace moye
