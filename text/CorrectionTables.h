#pragma once

#include "text/CorrectionTable.h"
#include "text/TextFile.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace moye {

// The error-word tables: files name + ".txt" directly in the data folder. Owns the
// current table and the form of the file open for editing, so that a save writes the
// file back in its own encoding and line breaks.
class CorrectionTables {
public:
    // The first line of every new table, an ordinary entry.
    static const QString SampleLine;

    explicit CorrectionTables(QString dataFolder = {});
    void setDataFolder(const QString& dataFolder);  // ends in a separator
    const QString& dataFolder() const { return folder_; }

    // The file names of the tables, in the order the file system lists them.
    QStringList tableFiles() const;

    // The table that replacing and restoring use; empty until one is loaded.
    const CorrectionTable& current() const { return table_; }

    // Loads a table as the current one. A file that cannot be read throws moye::Error
    // and the current table stays.
    void choose(const QString& fileName);

    // Why a typed table name is refused: it would name a file outside the data folder.
    static std::optional<QString> refusedName(const QString& name);

    struct Created {
        QString fileName;
        bool isNew = false;  // false: a table of that name existed and is now current
    };
    // Creates name + ".txt" holding the sample line and makes it current; a table of
    // that name is never overwritten but chosen. Throws moye::Error for a refused name
    // or a file that cannot be written (nothing is created then).
    Created create(const QString& name);

    // The table file's text for the editor, one line per line. Throws moye::Error.
    QString openForEditing(const QString& fileName);
    // Writes the editor's text to the file (atomically, in the form it was opened in)
    // and makes it the current table. Throws moye::Error; nothing changes then.
    void saveEdited(const QString& fileName, const QString& editorText);

private:
    struct FileForm {
        TextEncoding encoding = TextEncoding::Utf8;
        QString lineBreak = QStringLiteral("\r\n");
        bool finalBreak = true;
    };
    QString pathOf(const QString& fileName) const { return folder_ + fileName; }

    QString folder_;
    CorrectionTable table_;
    QString editedFile_;  // the table open for editing and its form
    FileForm editedForm_;
};

}  // namespace moye
