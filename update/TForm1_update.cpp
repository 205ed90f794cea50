// The update check's effects on the window: the news line in the status label, the
// offer of a newer version, the forced update; the label's pointer handlers.
#include "app/Services.h"
#include "app/TForm1.h"
#include "platform/Dialogs.h"
#include "platform/HandlerGuard.h"
#include "ui_TForm1.h"
#include "update/UpdateCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QUrl>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Entering, leaving and a left click of the status label, handed to the window.
class StatusLabelPointer final : public QObject {
public:
    StatusLabelPointer(QObject* label, std::function<void(QEvent::Type)> handler)
        : QObject(label), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Enter || type == QEvent::Leave ||
            (type == QEvent::MouseButtonRelease &&
             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton))
            handler_(type);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QEvent::Type)> handler_;
};

// The running program file; a program run from elsewhere (a test) is taken to lie in
// the program folder under its installed name.
QString programFileIn(const QString& programFolder) {
    const QString running = QCoreApplication::applicationFilePath();
    if (QFileInfo(running).absolutePath() == QFileInfo(programFolder).absoluteFilePath())
        return running;
    return QDir(programFolder).filePath(u"moye_ocr"_s);
}

}  // namespace

void TForm1::wireUpdateHandlers() {
    ui->Label11->setCursor(Qt::PointingHandCursor);
    ui->Label11->installEventFilter(new StatusLabelPointer(ui->Label11, [this](QEvent::Type type) {
        if (type == QEvent::Enter)
            guarded(&TForm1::Label11MouseEnter);
        else if (type == QEvent::Leave)
            guarded(&TForm1::Label11MouseLeave);
        else
            guarded(&TForm1::Label11Click);
    }));

    auto* check = new moye::UpdateCheck(
        services_.settings.UpdateServer, programFileIn(services_.programFolder),
        [this](const moye::UpdateReply& reply) {
            moye::runGuarded(services_.dialogs, [&] { updateReplyArrived(reply); });
        },
        this);
    check->setObjectName(u"UpdateCheck"_s);
    check->start();
}

void TForm1::updateReplyArrived(const moye::UpdateReply& reply) {
    const QString downloadPage = moye::updateDownloadPageAddress(services_.settings.UpdateServer);
    if (reply.forcedMessage) {
        // This version may no longer be used: the new one is fetched from the download
        // page, and the program ends whatever the user does there.
        services_.dialogs.showMessage(*reply.forcedMessage);
        state_.NewVersionAddress = downloadPage;
        openNewVersion();
        close();
        return;
    }
    if (reply.offerMessage) {
        ui->Label11->setText(*reply.offerMessage);
        ui->Label11->setToolTip(moye::updateOfferHint());
        ui->Label11->setAccessibleDescription(moye::updateOfferHint());
        state_.NewVersionAddress = downloadPage;
        if (services_.dialogs.askYesNo(u"是否下载更新"_s,
                                       *reply.offerMessage + u"，是否下载新程序？"_s))
            openNewVersion();
    }
    if (reply.news) {
        ui->Label11->setText(reply.news->caption);
        state_.NewVersionAddress = reply.news->address;
        ui->Label11->setToolTip(reply.news->hint);
        ui->Label11->setAccessibleDescription(reply.news->hint);
    }
}

void TForm1::openNewVersion() {
    // The address comes from a reply over the network: only web pages are opened.
    if (moye::isWebAddress(state_.NewVersionAddress))
        services_.openUrl(QUrl(state_.NewVersionAddress));
}

void TForm1::Label11Click() {
    openNewVersion();
}

void TForm1::Label11MouseEnter() {
    ui->Label11->setForegroundRole(QPalette::Highlight);
}

void TForm1::Label11MouseLeave() {
    ui->Label11->setForegroundRole(QPalette::WindowText);
}
