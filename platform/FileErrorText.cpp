/*
 * Builds the message for a failed file operation from what failed, the path and the reason. The
 * overload for a caught error picks the reason text and hands it to the string overload, which
 * translates known system messages through a fixed table.
 */
#include "platform/FileErrorText.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// The reasons the C library gives in English (Qt passes them on untranslated).
QString reasonInChinese(const QString& systemText) {
    static const std::pair<QLatin1StringView, QString> known[] = {
        {"No such file or directory"_L1, u"文件或文件夹不存在"_s},
        {"Permission denied"_L1, u"没有访问权限"_s},
        {"No space left on device"_L1, u"磁盘空间已满"_s},
        {"Disk quota exceeded"_L1, u"超出磁盘配额"_s},
        {"Read-only file system"_L1, u"文件系统只读"_s},
        {"Is a directory"_L1, u"这是一个文件夹"_s},
        {"Not a directory"_L1, u"路径中有一段不是文件夹"_s},
        {"File name too long"_L1, u"文件名太长"_s},
        {"Too many open files"_L1, u"打开的文件太多"_s},
        {"Input/output error"_L1, u"读写设备出错"_s},
    };
    // The whole trimmed text must match, ignoring case; other text comes back unchanged.
    for (const auto& [english, chinese] : known)
        if (systemText.trimmed().compare(english, Qt::CaseInsensitive) == 0)
            return chinese;
    return systemText;
}

}  // namespace

QString fileErrorText(const QString& failed, const QString& path, const QString& systemText) {
    QString text = failed + u" "_s + QDir::toNativeSeparators(path);
    const QString reason = reasonInChinese(systemText);
    if (!reason.isEmpty())
        text += u"："_s + reason;
    return text;
}

QString fileErrorText(const QString& failed, const QString& path, const Error& error) {
    // A FileError's full text already names a path, so its bare reason is taken to keep the path
    // from appearing twice.
    const auto* file = dynamic_cast<const FileError*>(&error);
    return fileErrorText(failed, path, file ? file->reason() : error.text());
}

}  // namespace moye
