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

}  // namespace moye
