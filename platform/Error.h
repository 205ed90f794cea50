#pragma once

#include <QString>
#include <stdexcept>

namespace moye {

// An error whose text is meant for the user. Handlers let it escape; the window's
// handler guard shows the text.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// A file that could not be read or written: "无法保存文件 <path>：<reason>", with the
// reason kept apart so that a caller can say in its own words what failed.
class FileError : public Error {
public:
    FileError(const QString& failed, const QString& path, const QString& reason)
        : Error(failed + u' ' + path + u'\uFF1A' + reason), reason_(reason) {}
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

}  // namespace moye
