#pragma once

#include "platform/Error.h"

#include <QString>
#include <utility>

namespace moye {

// A failed file operation as the window reports it: what failed ("无法保存图片列表文件"),
// on which file, and why, the system's reason in the window's language where it is a
// common one.
QString fileErrorText(const QString& failed, const QString& path, const QString& systemText);
// The same for an error caught: a file error gives its reason, any other its text.
QString fileErrorText(const QString& failed, const QString& path, const Error& error);

// Runs `work`; an Error it throws comes back naming the file and what failed.
template <class Work>
decltype(auto) namingFile(const QString& failed, const QString& path, Work&& work) {
    try {
        return std::forward<Work>(work)();
    } catch (const Error& e) {
        throw Error(fileErrorText(failed, path, e));
    }
}

}  // namespace moye
