// Translation of the upper pane through the translation service.
#include "app/Services.h"
#include "app/TForm1.h"
#include "net/HttpClient.h"
#include "net/ServiceReplies.h"
#include "ocr/Recognition.h"
#include "platform/BusyCursor.h"
#include "platform/Clock.h"
#include "translate/Translation.h"
#include "ui_TForm1.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScrollBar>

using namespace Qt::Literals::StringLiterals;

void TForm1::wireTranslateHandlers() {
    on(ui->Button39, &QPushButton::clicked, &TForm1::Button39Click);
    for (QComboBox* box : {ui->ComboBox3, ui->ComboBox4})
        connect(box, &QComboBox::currentIndexChanged, this,
                [this] { guarded(&TForm1::ComboBox3Change); });
}

void TForm1::ComboBox3Change() {
    // ComboBox4 has no automatic detection item, so its index runs one below the language index
    // that ComboBox3 uses: ComboBox3 at 2 and ComboBox4 at 1 both mean 英语. This only warns and
    // leaves the selection as it is, which is why Button39Click tests again.
    if (ui->ComboBox3->currentIndex() == ui->ComboBox4->currentIndex() + 1)
        services_.dialogs.showMessage(u"原文语言与翻译后的目标语言不能相同。"_s);
}

void TForm1::Button39Click() {
    state_.Memo1InUse = true;
    // The pane's text has bare line feeds; with CR LF each break counts as two characters, so "a",
    // a break and "b" have size 4. That size is what the request length limit and the statistics
    // line work with.
    const QString text = ui->Memo1->toPlainText().replace(u'\n', u"\r\n"_s);
    // A single character is turned away as well as an empty pane.
    if (text.size() <= 1) {
        services_.dialogs.showMessage(u"请先在上文本框输入要翻译的内容。"_s);
        return;
    }
    const int source = ui->ComboBox3->currentIndex();
    const int target = ui->ComboBox4->currentIndex() + 1;
    if (source == target) {
        services_.dialogs.showMessage(u"原文语言与翻译后的目标语言不能相同。"_s);
        return;
    }
    const moye::TranslateCredentials credentials{services_.settings.TranslateAppId,
                                                 services_.settings.TranslateKey};
    if (!credentials.isSet()) {
        // An unsigned request would only be refused by the service.
        services_.dialogs.showMessage(
            u"翻译服务没有配置：部署设置中缺少翻译服务的 TranslateAppId 和 TranslateKey。"_s);
        return;
    }
    // Taken before the request is built, so the reported time includes the wait for the network.
    const qint64 startTick = services_.clock.tickMs();
    // A number from 0 to 999998. The same salt must go into the request field and into the
    // signature, so it is drawn once here and passed along.
    const QString salt = QString::number(QRandomGenerator::global()->bounded(999999));

    QString reply;
    {
        ui->Button39->setEnabled(false);
        // Enables the button again on every way out of this block, including an exception that the
        // handler below does not catch.
        const auto enable = qScopeGuard([this] { ui->Button39->setEnabled(true); });
        const moye::BusyCursor busy;
        const moye::TranslationRequest request = moye::translationRequest(
            services_.settings.TranslateServiceHost, text, moye::TranslateLanguageCode(source),
            moye::TranslateLanguageCode(target), credentials, salt);
        try {
            reply = request.post ? NetHTTPClient1->post(request.url, request.body,
                                                        u"application/x-www-form-urlencoded"_s)
                                 : NetHTTPClient1->get(request.url);
        } catch (const moye::HttpError& e) {
            // A refusal may come with an error status; its body is the service's answer.
            reply = moye::serviceAnswer(e);
            // A non-empty answer is kept and read below like a normal reply; only an error without
            // one is reported as a network failure.
            if (reply.isEmpty()) {
                addMemo2Line(moye::networkErrorLine(
                    ui->CheckBox3->isChecked(), ui->CheckBox4->isChecked(), e.text(),
                    services_.settings.SupportGroupNumber, u"翻译"_s));
                if (e.isSocketLevel())
                    services_.dialogs.showMessage(
                        u"网络错误，如有百度网盘客户端开着请先退出百度网盘，有冲突。一般再重试一下就会恢复，如果重试还不行那么先关闭程序，再重新开启也可以解决这个问题。"_s);
            }
        }
    }
    // Reached with nothing to show: either the failure was already reported above or the service
    // sent an empty body.
    if (reply.isEmpty())
        return;

    const moye::TranslationOutcome outcome = moye::readTranslationReply(reply);
    QString note;
    if (outcome.translated) {
        for (const QString& line : outcome.lines)
            addMemo2Line(line);
        ui->Memo2->verticalScrollBar()->setValue(ui->Memo2->verticalScrollBar()->maximum());
        // The detected language is worth telling only when the source was left on automatic
        // detection.
        if (source == 0)
            note = u"原语言是"_s + moye::TranslateLanguageName(outcome.from);
    } else if (!outcome.refusal.isEmpty()) {
        addMemo2Line(outcome.refusal);
    }
    // After a refusal the list of lines is empty, and constLast() must not be called on an empty
    // list, hence the 0. Otherwise the count is that of the last translated line alone.
    if (!ui->CheckBox3->isChecked())
        addMemo2Line(moye::translationStatisticsLine(
            services_.clock.tickMs() - startTick, text.size(),
            outcome.lines.isEmpty() ? 0 : outcome.lines.constLast().size(), note));
}
