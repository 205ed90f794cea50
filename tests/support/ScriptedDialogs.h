#pragma once

#include "platform/Dialogs.h"

#include <QList>
#include <deque>

namespace moye {

// Test double of the dialog seam: records what was shown and answers from queues.
// A question without a queued answer is recorded as unexpected and answered negatively
// (No, cancel), so a test fails on its assertions instead of blocking.
class ScriptedDialogs final : public Dialogs {
public:
    struct Shown {
        QString kind;  // "message", "error", "yesno", "input", "open", "save", "folder"
        QString title;
        QString text;
    };

    void queueYesNo(bool yes) { answers_.push_back({Answer::YesNo, yes, {}, {}}); }
    // An input box, save dialog or folder dialog answer; nullopt cancels.
    void queueText(std::optional<QString> text) {
        answers_.push_back({Answer::Text, text.has_value(), text.value_or(QString()), {}});
    }
    void queueFiles(QStringList files) {
        answers_.push_back({Answer::Files, false, {}, std::move(files)});
    }

    const QList<Shown>& shown() const { return shown_; }
    QStringList texts() const;  // the text of every record, in order
    const QStringList& unexpected() const { return unexpected_; }
    void clear() { shown_.clear(); }

    void showMessage(const QString& text) override;
    void showError(const QString& title, const QString& text) override;
    bool askYesNo(const QString& title, const QString& text) override;
    std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                     const QString& initial) override;
    QStringList openFiles(const FileDialogOptions& options) override;
    std::optional<QString> saveFile(const FileDialogOptions& options,
                                    const QString& proposedName) override;
    std::optional<QString> chooseFolder(const QString& title) override;

private:
    struct Answer {
        enum Kind { YesNo, Text, Files } kind;
        bool yes;  // Yes; for a text answer: given, not cancelled
        QString text;
        QStringList files;
    };
    // The next answer when it is of the wanted kind; else records an unexpected dialog.
    std::optional<Answer> take(Answer::Kind kind, const QString& what);

    std::deque<Answer> answers_;
    QList<Shown> shown_;
    QStringList unexpected_;
};

}  // namespace moye
