/*
 * Gives a test its own scratch folder, which QTemporaryDir removes with this object, and takes
 * names relative to that folder.
 */
#pragma once

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace moye::test {

// A scratch folder for one test, with helpers to write and read files in it.
class TempDir {
public:
    // Without a name the folder itself comes back with a trailing slash, ready for a file name to
    // be appended.
    QString path(const QString& name = {}) const {
        return name.isEmpty() ? dir_.path() + u'/' : dir_.filePath(name);
    }
    QString mkdir(const QString& name) const {
        QDir().mkpath(dir_.filePath(name));
        return dir_.filePath(name);
    }
    // Replaces earlier content; a failed open ends only this helper, not the calling test.
    void write(const QString& name, const QByteArray& bytes) const {
        QFile f(dir_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << f.errorString().toStdString();
        f.write(bytes);
    }
    QByteArray read(const QString& name) const {
        QFile f(dir_.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }
    bool exists(const QString& name) const { return QFileInfo::exists(dir_.filePath(name)); }

private:
    QTemporaryDir dir_;
};

}  // namespace moye::test
