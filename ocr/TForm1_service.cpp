// OCR service client: the shared HTTP client's progress, the token request and the
// credentials dialog.
#include "app/Services.h"
#include "app/SettingsStore.h"
#include "app/StartupSettings.h"
#include "app/TForm1.h"
#include "net/HttpClient.h"
#include "ocr/RecognitionSession.h"
#include "ocr/TForm2.h"
#include "platform/BusyCursor.h"
#include "platform/Clock.h"
#include "platform/FileErrorText.h"
#include "platform/LocalTime.h"
#include "ui_TForm1.h"

#include <QScopeGuard>

using namespace Qt::Literals::StringLiterals;

void TForm1::NetHTTPClient1ReceiveData(qint64 readCount, qint64 contentLength) {
    if (contentLength <= 0)
        return;
    ui->Label3->setText(moye::transferProgressText(readCount, contentLength));
    ui->Label3->repaint();
}

void TForm1::Button3Click() {
    settingsStore().waitForSecrets();  // a saved token or key still sealed: open it first
    if (!session_->token().isEmpty()) {
        services_.dialogs.showMessage(
            u"当前已经有token了，无需重复申请，如果当前token无效请把左边的文字删除后可以重新获取。"_s);
        return;
    }
    ui->Button3->setEnabled(false);
    const auto enableAgain = qScopeGuard([this] { ui->Button3->setEnabled(true); });

    moye::TokenResult result;
    {
        moye::BusyCursor busy;
        result = session_->fetchToken();  // the token field follows the session
    }
    if (!result.token) {
        services_.dialogs.showMessage(result.message);
        return;
    }
    storeToken(*result.token);
}

void TForm1::storeToken(const QString& token) {
    const qint64 expiry = moye::localSeconds(services_.clock.localNow()) + moye::TokenLifetime;
    moye::namingFile(u"无法保存设置文件"_s, settingsStore().filePath(), [&] {
        settingsStore().update({{u"token"_s, token}, {u"time"_s, QString::number(expiry)}});
    });
}

void TForm1::Button16Click() {
    if (!form2_->isVisible())  // over the main window, where the user is looking
        form2_->move(geometry().center() - form2_->rect().center());
    form2_->show();
    form2_->raise();
    form2_->activateWindow();
}

void TForm1::credentialsSaved(const QString& apiKey, const QString& secretKey) {
    session_->ownPairSaved({apiKey, secretKey});  // the token field empties with it
}
