#include "platform/QtDialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace moye {

void QtDialogs::showMessage(const QString& text) {
    QMessageBox::information(owner_, title_, text);
}

void QtDialogs::showError(const QString& title, const QString& text) {
    QMessageBox::critical(owner_, title, text);
}

bool QtDialogs::askYesNo(const QString& title, const QString& text) {
    return QMessageBox::question(owner_, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::inputText(const QString& caption, const QString& prompt,
                                            const QString& initial) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(owner_, caption, prompt, QLineEdit::Normal, initial, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

QStringList QtDialogs::openFiles(const FileDialogOptions& options) {
    QFileDialog dialog(owner_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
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
    QFileDialog dialog(owner_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(toQtFilter(options.filter));
    dialog.setDefaultSuffix(options.defaultExt);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.overwritePrompt);
    if (!proposedName.isEmpty())
        dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtDialogs::chooseFolder(const QString& title) {
    const QString folder = QFileDialog::getExistingDirectory(owner_, title);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

}  // namespace moye
