#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace moye {

// What a file dialog offers. The filter is written as on the form: pairs of
// "description|patterns" joined by "|", patterns separated by ";".
struct FileDialogOptions {
    QString filter;
    QString defaultExt;            // without the dot; empty for none
    bool multiSelect = false;      // open dialogs only
    bool overwritePrompt = false;  // save dialogs only
};

// Turns a form-style filter into Qt's "Description (*.a *.b);;..." form.
QString toQtFilter(const QString& formFilter);

// Every message box, question, input box and file or folder dialog goes through here,
// so that tests can script the answers and no test blocks on a modal dialog.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A plain message with the application title and an OK button.
    virtual void showMessage(const QString& text) = 0;
    // A message box with its own title, shown as an error.
    virtual void showError(const QString& title, const QString& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool askYesNo(const QString& title, const QString& text) = 0;
    // A one-line input box; nullopt when cancelled.
    virtual std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                             const QString& initial) = 0;
    // Files to open; empty when cancelled.
    virtual QStringList openFiles(const FileDialogOptions& options) = 0;
    // A file to save to; nullopt when cancelled.
    virtual std::optional<QString> saveFile(const FileDialogOptions& options,
                                            const QString& proposedName) = 0;
    // A folder; nullopt when cancelled.
    virtual std::optional<QString> chooseFolder(const QString& title) = 0;
};

}  // namespace moye
