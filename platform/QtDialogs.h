#pragma once

#include "platform/Dialogs.h"

#include <QPointer>
#include <QWidget>

namespace moye {

// The real dialogs: Qt message boxes and file dialogs, owned by the main window.
class QtDialogs final : public Dialogs {
public:
    // applicationTitle is the title of plain messages.
    explicit QtDialogs(QString applicationTitle) : title_(std::move(applicationTitle)) {}
    void setOwner(QWidget* owner) { owner_ = owner; }
    // Nobody is there to answer (a shutdown asked for by a signal): messages go to stderr,
    // questions get No, dialogs are cancelled; nothing modal is shown.
    void setUnattended(bool unattended) { unattended_ = unattended; }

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
    QString title_;
    QPointer<QWidget> owner_;
    bool unattended_ = false;
};

}  // namespace moye
