/*
 * Keeps the current correction table and the folder its .txt files live in. Choosing, creating or
 * saving a table makes it the current one, and each does its file work first, so a thrown error
 * leaves the previous table in force. Opening a file for editing leaves the current table alone
 * but remembers the file's encoding and line breaks, which the next save under the same name uses
 * again.
 */
#include "text/CorrectionTables.h"

#include "platform/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace moye {

const QString CorrectionTables::SampleLine = u"错字=正确字"_s;

CorrectionTables::CorrectionTables(QString dataFolder) : folder_(std::move(dataFolder)) {}

void CorrectionTables::setDataFolder(const QString& dataFolder) {
    folder_ = dataFolder;
}

// The folder is read anew at each call, and the order of the names is not defined.
QStringList CorrectionTables::tableFiles() const {
    return QDir(folder_).entryList({u"*.txt"_s}, QDir::Files, QDir::Unsorted);
}

void CorrectionTables::choose(const QString& fileName) {
    table_ = loadCorrectionTable(pathOf(fileName));
}

// Returns the message to show, or nothing when the name passes these tests; the first rule broken
// decides.
std::optional<QString> CorrectionTables::refusedName(const QString& name) {
    if (name.contains(u'/') || name.contains(u'\\') || name.contains(u".."_s))
        return u"错字替换表名称不能含有“/”、“\\”或“..”，请换一个名称。"_s;
    // A line break or other control character makes a file name that lists and shows
    // as something else (and that the table list cannot hold).
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return u"错字替换表名称不能含有换行符或其他控制字符，请换一个名称。"_s;
    // A name starting with "." is a hidden file: the table would be gone after a restart.
    if (name.startsWith(u'.'))
        return u"错字替换表名称不能以“.”开头（那样的文件是隐藏文件，重启后不会列出），请换一个名称。"_s;
    return std::nullopt;
}

// An existing file is loaded, never overwritten; the false in the result tells the caller that
// nothing new was written.
CorrectionTables::Created CorrectionTables::create(const QString& name) {
    if (const std::optional<QString> why = refusedName(name))
        throw Error(*why);
    const QString fileName = name + u".txt"_s;
    if (QFileInfo::exists(pathOf(fileName))) {
        choose(fileName);
        return {fileName, false};
    }
    const FileForm form;
    writeFileAtomic(pathOf(fileName), encodeText(SampleLine + form.lineBreak, form.encoding));
    table_ = parseCorrectionTable(SampleLine);
    return {fileName, true};
}

QString CorrectionTables::openForEditing(const QString& fileName) {
    const DecodedText decoded = readTextFile(pathOf(fileName));
    FileForm form;
    form.encoding = decoded.encoding;
    const QString& text = decoded.text;
    // The first break decides for the whole file, so mixed breaks become uniform on saving. "\r\n"
    // is tested as a pair, or it would be taken for a lone "\r".
    if (const qsizetype at = text.indexOf(QRegularExpression(u"[\r\n]"_s)); at >= 0)
        form.lineBreak = text.mid(at, 2) == u"\r\n"_s ? u"\r\n"_s : text.mid(at, 1);
    // Empty text counts as ending in a break, so lines typed into an empty file are saved with
    // one.
    form.finalBreak = text.isEmpty() || text.endsWith(u'\n') || text.endsWith(u'\r');
    editedFile_ = fileName;
    editedForm_ = form;
    return splitLines(text).join(u'\n');
}

void CorrectionTables::saveEdited(const QString& fileName, const QString& editorText) {
    // A name other than the last one opened gets the default form, not that of another file.
    const FileForm form = fileName == editedFile_ ? editedForm_ : FileForm();
    // The editor's lines as they stand, a last empty one included.
    const QStringList lines =
        editorText.isEmpty() ? QStringList() : editorText.split(u'\n', Qt::KeepEmptyParts);
    QString text = lines.join(form.lineBreak);
    // Without lines no break is added, so clearing the editor writes an empty text.
    if (form.finalBreak && !lines.isEmpty())
        text += form.lineBreak;
    writeFileAtomic(pathOf(fileName), encodeText(text, form.encoding));
    table_ = parseCorrectionTable(editorText);
}

}  // namespace moye
