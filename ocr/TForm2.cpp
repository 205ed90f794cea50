/*
 * Runs a small window in which the user edits a key pair kept in the settings store. Showing it
 * refills both edits from the file, leaving an edit checks the length of its text, and saving
 * writes the pair, announces it through keysSaved and closes. Button clicks, the refill and the
 * length checks run inside runGuarded with the dialogs service, so the handlers carry no error
 * handling of their own. Services and store are held by reference and must outlive the window.
 */
#include "ocr/TForm2.h"

#include "app/Services.h"
#include "app/SettingsStore.h"
#include "ocr/Credentials.h"
#include "platform/Dialogs.h"
#include "platform/FileErrorText.h"
#include "platform/HandlerGuard.h"
#include "ui_TForm2.h"

#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

TForm2::TForm2(moye::Services& services, moye::SettingsStore& store, QWidget* parent)
    : QWidget(parent, Qt::Window),
      ui(std::make_unique<Ui::TForm2>()),
      services_(services),
      store_(store) {
    ui->setupUi(this);
    ui->Label3->setText(u"注意：不是百度的用户名和密码，而是"_s +
                        services_.settings.ProviderConsoleAddress +
                        u"内文字识别里面创建应用获得"_s);
    ui->Edit1->setAccessibleName(u"Edit1"_s);
    ui->Edit2->setAccessibleName(u"Edit2"_s);
    // Focus changes of the edits reach this window only through the filter; eventFilter() turns
    // FocusOut into the exit checks.
    ui->Edit1->installEventFilter(this);
    ui->Edit2->installEventFilter(this);
    const auto on = [this](QPushButton* button, void (TForm2::*handler)()) {
        // The handler is captured by value because the connection outlives this constructor call.
        connect(button, &QPushButton::clicked, this, [this, handler] {
            moye::runGuarded(services_.dialogs, [&] { (this->*handler)(); });
        });
    };
    on(ui->Button1, &TForm2::Button1Click);
    on(ui->Button2, &TForm2::Button2Click);
    on(ui->Button3, &TForm2::Button3Click);
}

TForm2::~TForm2() = default;

void TForm2::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    moye::runGuarded(services_.dialogs, [this] { FormShow(); });
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        if (watched == ui->Edit1)
            moye::runGuarded(services_.dialogs, [this] { Edit1Exit(); });
        if (watched == ui->Edit2)
            moye::runGuarded(services_.dialogs, [this] { Edit2Exit(); });
    }
    // The event is still passed on, so the check only warns and the edit handles its loss of focus
    // as usual.
    return QWidget::eventFilter(watched, event);
}

void TForm2::FormShow() {
    const std::optional<moye::SettingsFile> file = moye::namingFile(
        u"无法读取设置文件"_s, store_.filePath(), [this] { return store_.read(); });
    if (!file)
        return;  // no set.dat: the fields keep what they hold
    // A key missing from an existing file empties its edit.
    ui->Edit1->setText(file->value(u"APIKey"_s).value_or(QString()));
    ui->Edit2->setText(file->value(u"SecretKey"_s).value_or(QString()));
}

void TForm2::Edit1Exit() {
    if (moye::keyLooksTooShort(ui->Edit1->text()))
        services_.dialogs.showMessage(u"APIKey一般大于20位，请检查是否准确。"_s);
}

void TForm2::Edit2Exit() {
    if (moye::keyLooksTooShort(ui->Edit2->text()))
        services_.dialogs.showMessage(u"SecretKey一般大于20位，请检查是否准确。"_s);
}

void TForm2::Button1Click() {
    close();
}

void TForm2::Button2Click() {
    const QString apiKey = ui->Edit1->text();
    const QString secretKey = ui->Edit2->text();
    // Only the API key is tested: when it is blank, nothing is written or emitted and the window
    // stays open.
    if (moye::isBlankKey(apiKey))
        return;
    // Stored exactly as typed; a failed save throws before anything changes in memory.
    moye::namingFile(u"无法保存设置文件"_s, store_.filePath(), [&] {
        // The token is cleared in the same update, since one obtained with the previous pair would
        // otherwise stay beside the new keys.
        store_.update(
            {{u"token"_s, QString()}, {u"APIKey"_s, apiKey}, {u"SecretKey"_s, secretKey}});
    });
    Q_EMIT keysSaved(apiKey, secretKey);
    services_.dialogs.showMessage(u"保存成功"_s);
    close();
}

void TForm2::Button3Click() {
    // cleanPath folds the "..": with a program folder of /opt/app/bin the guide is looked for
    // under /opt/app, and the message shows that path.
    const QString guide =
        QDir::cleanPath(services_.programFolder + u"/../使用说明/3百度独立接口免费申请教程.doc"_s);
    if (!QFileInfo::exists(guide) || !services_.openUrl(QUrl::fromLocalFile(guide)))
        services_.dialogs.showMessage(u"无法打开使用说明文档："_s + guide);
}
