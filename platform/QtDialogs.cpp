/*
 * Puts up modal Qt boxes and file dialogs over the owner window, unless the unattended flag is
 * set. Each method tests that flag before it creates a window. A cancelled dialog and unattended
 * mode give the same empty result, so callers need only one path for a missing answer.
 */
#include "platform/QtDialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QTextStream>

namespace moye {

void QtDialogs::showMessage(const QString& text) {
    if (unattended_)
        QTextStream(stderr) << title_ << u": " << text << Qt::endl;
    else
        QMessageBox::information(owner_, title_, text);
}

void QtDialogs::showError(const QString& title, const QString& text) {
    if (unattended_)
        QTextStream(stderr) << title << u": " << text << Qt::endl;
    else
        QMessageBox::critical(owner_, title, text);
}

bool QtDialogs::askYesNo(const QString& title, const QString& text) {
    if (unattended_)
        return false;
    // Yes is the default button, so Enter agrees; a result other than Yes counts as No.
    return QMessageBox::question(owner_, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::inputText(const QString& caption, const QString& prompt,
                                            const QString& initial) {
    if (unattended_)
        return std::nullopt;
    bool ok = false;
    const QString text =
        QInputDialog::getText(owner_, caption, prompt, QLineEdit::Normal, initial, &ok);
    // Only ok tells a cancel from an accepted empty text, which is a real answer.
    if (!ok)
        return std::nullopt;
    return text;
}

QStringList QtDialogs::openFiles(const FileDialogOptions& options) {
    if (unattended_)
        return {};
    QFileDialog dialog(owner_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Both modes accept only files that exist; they differ in how many may be chosen.
    dialog.setFileMode(options.multiSelect ? QFileDialog::ExistingFiles
                                           : QFileDialog::ExistingFile);
    dialog.setNameFilter(toQtFilter(options.filter));
    dialog.setDefaultSuffix(options.defaultExt);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

std::optional<QString> QtDialogs::saveFile(const FileDialogOptions& options,
                                           const QString& proposedName) {
    if (unattended_)
        return std::nullopt;
    QFileDialog dialog(owner_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(toQtFilter(options.filter));
    // Added by the dialog when the user types a name without a suffix.
    dialog.setDefaultSuffix(options.defaultExt);
    // The Qt option is the negation of ours: overwritePrompt false means an existing file is
    // accepted without a question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.overwritePrompt);
    if (!proposedName.isEmpty())
        dialog.selectFile(proposedName);
    // constFirst needs a non-empty list, so an accepted dialog without a file is treated as
    // cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtDialogs::chooseFolder(const QString& title) {
    if (unattended_)
        return std::nullopt;
    const QString folder = QFileDialog::getExistingDirectory(owner_, title);
    // Qt reports a cancelled folder dialog as an empty string.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

}  // namespace moye
