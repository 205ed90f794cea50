/*
 * Answers dialog calls from a queue filled beforehand, without opening a window. Each call first
 * records what it would have shown, and those that need a reply then ask take() for one. Answers
 * must be queued in the order the calls will come.
 */
#include "support/ScriptedDialogs.h"

namespace moye {

QStringList ScriptedDialogs::texts() const {
    QStringList out;
    for (const Shown& s : shown_)
        out << s.text;
    return out;
}

// Looks only at the front of the queue. An answer of another kind stays there for a later call,
// while this one is noted as unexpected and gets nothing.
std::optional<ScriptedDialogs::Answer> ScriptedDialogs::take(Answer::Kind kind,
                                                             const QString& what) {
    if (!answers_.empty() && answers_.front().kind == kind) {
        Answer answer = std::move(answers_.front());
        answers_.pop_front();
        return answer;
    }
    unexpected_ << what;
    return std::nullopt;
}

void ScriptedDialogs::showMessage(const QString& text) {
    shown_ << Shown{"message", {}, text};
}

void ScriptedDialogs::showError(const QString& title, const QString& text) {
    shown_ << Shown{"error", title, text};
}

bool ScriptedDialogs::askYesNo(const QString& title, const QString& text) {
    shown_ << Shown{"yesno", title, text};
    const auto answer = take(Answer::YesNo, text);
    // Without a fitting answer this counts as "no".
    return answer && answer->yes;
}

std::optional<QString> ScriptedDialogs::inputText(const QString& caption, const QString& prompt,
                                                  const QString&) {
    shown_ << Shown{"input", caption, prompt};
    const auto answer = take(Answer::Text, prompt);
    // A Text answer with yes unset is a cancel, which differs from confirming an empty text.
    if (!answer || !answer->yes)
        return std::nullopt;
    return answer->text;
}

QStringList ScriptedDialogs::openFiles(const FileDialogOptions& options) {
    shown_ << Shown{"open", {}, options.filter};
    const auto answer = take(Answer::Files, options.filter);
    // Here yes is not consulted; a cancel is an empty list.
    return answer ? answer->files : QStringList{};
}

std::optional<QString> ScriptedDialogs::saveFile(const FileDialogOptions& options,
                                                 const QString& proposedName) {
    // The proposed name is recorded in the place of the title.
    shown_ << Shown{"save", proposedName, options.filter};
    const auto answer = take(Answer::Text, options.filter);
    if (!answer || !answer->yes)
        return std::nullopt;
    return answer->text;
}

std::optional<QString> ScriptedDialogs::chooseFolder(const QString& title) {
    shown_ << Shown{"folder", title, {}};
    // Shares the Text kind with inputText and saveFile, so take() cannot tell their answers apart.
    const auto answer = take(Answer::Text, title);
    if (!answer || !answer->yes)
        return std::nullopt;
    return answer->text;
}

}  // namespace moye
