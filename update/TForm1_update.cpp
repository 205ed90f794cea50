// The update check's effects on the window: the news line in the status label, the
// offer of a newer version, the forced update; the label's pointer handlers.
#include "app/Services.h"
#include "app/TForm1.h"
#include "net/HttpClient.h"
#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "platform/HandlerGuard.h"
#include "platform/LabelPointer.h"
#include "ui_TForm1.h"
#include "update/SelfUpdate.h"
#include "update/UpdateCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
#include <QUrl>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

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
    ui->Label11->installEventFilter(new moye::LabelPointer(ui->Label11, [this](QEvent::Type type) {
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
        // This version may no longer be used: the program ends whatever the update does.
        services_.dialogs.showMessage(*reply.forcedMessage);
        update_app();
        close();
        return;
    }
    if (reply.offerMessage) {
        setStatusNote(*reply.offerMessage);
        ui->Label11->setToolTip(moye::updateOfferHint());
        ui->Label11->setAccessibleDescription(moye::updateOfferHint());
        state_.NewVersionAddress = downloadPage;
        if (services_.dialogs.askYesNo(u"是否下载更新"_s,
                                       *reply.offerMessage + u"，是否下载新程序？"_s))
            update_app();
    }
    if (reply.news) {
        setStatusNote(reply.news->caption);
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

void TForm1::update_app() {
    const QString program = programFileIn(services_.programFolder);
    if (!moye::programFolderWritable(program)) {
        // A system-wide installation belongs to the package manager; no elevation here.
        services_.dialogs.showMessage(
            u"程序安装在系统文件夹中，本程序不能自行更新。请通过系统的软件包管理器（软件更新）更新本程序。"_s);
        return;
    }
    const QString key = services_.settings.UpdatePublicKey;
    if (key.isEmpty()) {
        services_.dialogs.showMessage(
            u"没有设置发布者的签名公钥，无法验证更新文件，更新已取消。"_s);
        return;
    }
    const QString server = services_.settings.UpdateServer;
    // The label tells of the download only while it runs, then says again what it said.
    const QString before = statusNote_;
    setStatusNote(u"正在下载更新文件，请稍后"_s);
    ui->Label11->repaint();
    QByteArray file;
    QByteArray signature;
    {
        moye::BusyCursor busy;
        try {
            file = NetHTTPClient1->download(moye::updateFileAddress(server));
            if (!file.isEmpty())
                signature = NetHTTPClient1->download(moye::updateSignatureAddress(server));
        } catch (const moye::HttpError& e) {
            setStatusNote(before);
            services_.dialogs.showMessage(u"下载更新文件失败："_s + e.text());
            return;
        }
    }
    setStatusNote(before);
    if (file.isEmpty()) {
        services_.dialogs.showMessage(u"下载的更新文件是空的，程序没有更新。"_s);
        return;
    }

    const QString downloaded = moye::downloadedProgramFile(program);
    QFile out(downloaded);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size() || !out.flush()) {
        const QString reason = out.errorString();
        out.close();
        QFile::remove(downloaded);
        services_.dialogs.showMessage(u"无法保存更新文件 "_s +
                                      QDir::toNativeSeparators(downloaded) + u"："_s + reason);
        return;
    }
    out.close();
    // The file as it lies on disk is what gets started: that is what is verified.
    QFile written(downloaded);
    const moye::UpdateVerdict verdict =
        written.open(QIODevice::ReadOnly)
            ? moye::verifyUpdate(written.readAll(), signature, key, moye::programVersion())
            : moye::UpdateVerdict{};
    written.close();
    if (verdict.kind != moye::UpdateVerdict::Install) {
        QFile::remove(downloaded);
        services_.dialogs.showMessage(
            verdict.kind == moye::UpdateVerdict::NotNewer
                ? u"下载的程序文件是 "_s + verdict.version + u" 版，不比当前的 "_s +
                      moye::programVersion() + u" 版新，已被删除，程序没有更新。"_s
                : u"下载的程序文件没有通过发布者签名验证，已被删除，程序没有更新。"_s);
        return;
    }

    const QString aside = moye::moveProgramAside(program);
    if (aside.isEmpty()) {
        QFile::remove(downloaded);
        services_.dialogs.showMessage(
            u"无法移动当前的程序文件，程序没有更新。请检查程序文件夹的权限，或从网站下载新版本。"_s);
        return;
    }
    QFile::setPermissions(downloaded, QFile::permissions(aside));
    if (!QFile::rename(downloaded, program)) {
        QFile::rename(aside, program);  // the running version stays in place
        QFile::remove(downloaded);
        services_.dialogs.showMessage(u"无法放置新的程序文件，程序没有更新。"_s);
        return;
    }
    if (!QProcess::startDetached(program, {}, services_.programFolder)) {
        services_.dialogs.showMessage(u"新程序已经安装，但无法启动，请手动重新启动本程序。"_s);
        return;
    }
    close();
}
