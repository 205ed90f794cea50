// Speech: reading the selection aloud and saving it as MP3 through the speech worker.
#include "app/Services.h"
#include "app/SettingsStore.h"
#include "app/TForm1.h"
#include "platform/Clock.h"
#include "platform/FileErrorText.h"
#include "platform/HandlerGuard.h"
#include "platform/LocalTime.h"
#include "speech/AudioOutput.h"
#include "speech/SpeechText.h"
#include "speech/SpeechWorker.h"
#include "ui_TForm1.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The timeout comes as text. toInt leaves ok false for empty, non-numeric or out-of-range text,
// and such a value, like zero or a negative one, gives way to 10000 ms: "2500" gives 2500, "0" and
// "abc" give 10000.
moye::SpeechSettings speechSettings(const moye::DeploySettings& s) {
    bool ok = false;
    const int timeoutMs = s.SpeechTimeoutMs.toInt(&ok);
    return {s.SpeechTokenHost, s.SpeechServiceHost, s.SpeechApiKey,
            s.SpeechSecretKey, s.SpeechCuid,        ok && timeoutMs > 0 ? timeoutMs : 10000};
}

}  // namespace

// A button and a menu action lead to the same slot for each command, so the checks on the
// selection belong in the slots and hold for both ways in.
void TForm1::wireSpeechHandlers() {
    on(ui->Button18, &QPushButton::clicked, &TForm1::Button18Click);
    on(ui->N10, &QAction::triggered, &TForm1::Button18Click);
    on(ui->Button19, &QPushButton::clicked, &TForm1::Button19Click);
    on(ui->MP31, &QAction::triggered, &TForm1::Button19Click);
}

// QTextCursor::selectedText() marks paragraph and line breaks with U+2029 and U+2028 in place of a
// newline. Each is replaced by one '\n', so the number of characters stays the same.
QString TForm1::selectedSpeechText() const {
    QString text = ui->Memo1->textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

void TForm1::Button18Click() {
    // An empty target asks for playback; Button19Click passes a path to save to.
    readAloud(QString());
}

void TForm1::Button19Click() {
    // readAloud makes the same two checks again. Making them here first keeps the user from
    // choosing a file name for a text that would then be refused.
    const QString text = selectedSpeechText();
    if (text.isEmpty()) {
        services_.dialogs.showMessage(u"请用鼠标拖动选中要保存为mp3音频文件的文本内容。"_s);
        return;
    }
    if (moye::speechCharacterCount(text) > moye::SpeechMaxCharacters) {
        services_.dialogs.showMessage(u"朗读字符数最多只能1000个"_s);
        return;
    }
    // Without a chosen path nothing is requested. readAloud takes the selection anew from Memo1.
    if (const std::optional<QString> path = services_.dialogs.saveFile(SaveDialog1, u"123.mp3"_s))
        readAloud(*path);
}

void TForm1::readAloud(const QString& saveTarget) {
    const QString text = selectedSpeechText();
    if (text.isEmpty()) {
        services_.dialogs.showMessage(u"请用鼠标拖动选中要朗读的文本内容。"_s);
        return;
    }
    const int characters = moye::speechCharacterCount(text);
    if (characters > moye::SpeechMaxCharacters) {
        services_.dialogs.showMessage(u"朗读字符数最多只能1000个"_s);
        return;
    }
    // The worker is created at the first reading and kept, so speechSettings() is evaluated once
    // and the status connection is made once. A second connection would handle each status twice.
    if (!speechWorker_) {
        if (state_.SpeechToken.isEmpty()) {
            addMemo2Line(u"初次朗读正在获取Tokey，请等待大概10秒。"_s);
            // repaint() draws at once, so the notice is visible before the code below goes on;
            // update() would wait for the event loop.
            ui->Memo2->repaint();
        }
        speechWorker_ = new moye::SpeechWorker(speechSettings(services_.settings), this);
        connect(speechWorker_, &moye::SpeechWorker::status, this,
                [this](const moye::SpeechStatus& status) {
                    moye::runGuarded(services_.dialogs, [&] { WMSpeechStatus(status); });
                });
    }
    // The first checked button decides; with none of the three checked the voice is 0.
    const int voice = ui->RadioButton1->isChecked()   ? 3
                      : ui->RadioButton2->isChecked() ? 4
                      : ui->RadioButton3->isChecked() ? 1
                                                      : 0;
    QString target = saveTarget;
    // A longer text without a target goes through a file in the data folder. A text of exactly
    // SpeechStreamLimit characters keeps its empty target, and so does any text while a save
    // target is waiting.
    if (characters > moye::SpeechStreamLimit && target.isEmpty() &&
        !speechWorker_->saveTargetWaiting()) {
        addMemo2Line(u"选中朗读字数多于95个时会下载临时文件，正在下载"_s);
        target = state_.DataFolder + u"tmp.mp3"_s;
    }
    // The token is read from state_ for each request, so one stored there by TokenObtained goes
    // out with the next.
    speechWorker_->request({text, voice, target, state_.SpeechToken});
}

void TForm1::WMSpeechStatus(const moye::SpeechStatus& status) {
    using S = moye::SpeechStatus;
    // Resetting an empty holder does nothing, so both token outcomes may call this without asking
    // whether the cursor was set.
    const auto normalCursor = [this] { speechBusyCursor_.reset(); };
    const QString code = QString::number(status.value);
    switch (status.code) {
        case S::TokenRequestBegins:
            if (!speechBusyCursor_)
                speechBusyCursor_.emplace();
            break;
        case S::TokenObtained: {
            normalCursor();
            // Memory comes before the file: if the save fails, the token still serves this run.
            state_.SpeechToken = status.text;
            // status.value is a lifetime in seconds, while the file keeps a point in time on the
            // localSeconds scale: at 1000 with a lifetime of 500, expires is 1500.
            const qint64 expires = moye::localSeconds(services_.clock.localNow()) + status.value;
            moye::namingFile(u"无法保存设置文件"_s, settingsStore().filePath(), [&] {
                settingsStore().update(
                    {{u"mp3token"_s, status.text}, {u"expires"_s, QString::number(expires)}});
            });
            break;
        }
        case S::TokenFailed:
            normalCursor();
            services_.dialogs.showMessage(u"获取百度语音授权失败，请安装最新版程序试试"_s);
            break;
        case S::StreamNotOpened:
            services_.dialogs.showMessage(
                status.value == moye::AudioTimeout
                    ? u"网络连接超时，下载百度语音文件失败，如果经常出现这个错误请检查网络状况或重启游戏试试，错误代码："_s +
                          code
                    : u"朗读百度语音文件失败，一般重启程序可以恢复，错误代码："_s + code);
            break;
        case S::PlaybackNotStarted:
            services_.dialogs.showMessage(
                u"播放百度语音文件失败，一般重启程序可以恢复，错误代码："_s + code);
            break;
        case S::FileSaved:
            addMemo2Line(u"MP3已经保存完成。"_s);
            break;
        case S::Refused:
            if (status.value == moye::SpeechTokenRefused) {
                // The worker fetches a new token with the next request; the stored one
                // would only be refused again at the next start.
                state_.SpeechToken.clear();
                services_.dialogs.showMessage(
                    u"百度语音授权已失效，再次朗读时会重新获取授权。服务器返回："_s + status.text +
                    u"（错误代码："_s + code + u"）"_s);
                moye::namingFile(u"无法保存设置文件"_s, settingsStore().filePath(), [&] {
                    // Empty values remove both lines from the settings file, so the next start
                    // finds no speech token.
                    settingsStore().update({{u"mp3token"_s, QString()}, {u"expires"_s, QString()}});
                });
            } else {
                services_.dialogs.showMessage(u"百度语音服务拒绝了朗读请求："_s + status.text +
                                              u"（错误代码："_s + code + u"）"_s);
            }
            break;
        case S::DownloadFailed:
            services_.dialogs.showMessage(status.text);
            break;
        case S::NoAudioOutput:
            services_.dialogs.showMessage(
                u"没有可用的音频输出设备，无法朗读，保存为MP3仍可使用。错误代码："_s + code +
                (status.text.isEmpty() ? QString() : u"（"_s + status.text + u"）"_s));
            break;
    }
}
