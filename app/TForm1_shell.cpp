// Application shell: start-up and shutdown of the main window.
#include "app/DataFolder.h"
#include "app/DigitsOnly.h"
#include "app/Services.h"
#include "app/SettingsStore.h"
#include "app/StartupSettings.h"
#include "app/TForm1.h"
#include "ocr/RecognitionSession.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/FileErrorText.h"
#include "platform/GlobalHotkey.h"
#include "platform/LocalTime.h"
#include "ui_TForm1.h"

#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

// Brings the window from stored settings to its working state, and at the end writes the usage
// counters back. FormCreate uses session_ at once, so the session must exist before it runs.
// Values that can be read immediately start the session; sealed ones come later through a callback
// that fills the same session, state_ and Edit1. FormDestroy goes through the same settings store
// and saves only when there is something to save.
void TForm1::FormCreate() {
    menuBar()->hide();  // the window starts without a menu bar

    const moye::ScreenMetrics screen = services_.screenMetrics();
    state_.DpiScale = moye::dpiScaleOf(screen);
    state_.DevicePixelRatio = screen.devicePixelRatio;
    // The margin above 1 absorbs float rounding: a scale of 1.0 leaves the box disabled, 1.25
    // enables it.
    ui->CheckBox17->setEnabled(state_.DpiScale > 1.001f);

    picture_.clear();

    // Data folder and set.dat.
    const QDateTime now = services_.clock.localNow();
    const qint64 today = moye::dayNumber(now.date());
    state_.DataFolder = moye::chooseDataFolder(services_.programFolder, services_.documentsFolder);
    std::optional<moye::SettingsFile> file;
    try {
        // Sealed values arrive when the key store has answered (never waited for here).
        file = settingsStore().readWithoutWaiting([this](const moye::SettingsFile& opened) {
            // The clock is read again because the answer may come long after the start, even on
            // the next day, when now and today no longer hold.
            const QDateTime at = services_.clock.localNow();
            // The values in use now go in beside the opened file. A result left unset changes
            // nothing, so each is tested before it is taken over.
            const moye::LateSecrets late =
                moye::lateSecrets(opened, moye::localSeconds(at), moye::dayNumber(at.date()),
                                  {session_->token(), state_.SpeechToken,
                                   session_->ownPair().apiKey, session_->ownPair().secretKey});
            if (late.token) {
                session_->setToken(*late.token);
                ui->Edit1->setText(*late.token);
            }
            if (late.SpeechToken)
                state_.SpeechToken = *late.SpeechToken;
            if (late.SecretKey)
                session_->setSecretKey(*late.SecretKey);
        });
    } catch (const moye::Error& e) {
        // A failed read does not stop the start: file stays empty, and readAtStart is called with
        // no settings.
        addMemo2Line(moye::fileErrorText(u"无法读取设置文件"_s, settingsStore().filePath(), e));
    }
    const moye::StartupValues start = moye::readAtStart(file, moye::localSeconds(now), today);
    // Must come before the usage line below, which reads the session's counters.
    session_->start({start.APIKey, start.SecretKey}, start.UsingSharedCredentials, start.token,
                    start.counters);
    ui->Edit1->setText(start.token);
    state_.SpeechToken = start.SpeechToken;
    ui->CheckBoxDoubtful->setChecked(start.MarkDoubtful);

    ui->Memo1->appendPlainText(QString());
    // The days left are passed on only when there is a token for them to describe.
    addMemo2Line(moye::usageLine(session_->counters(),
                                 start.token.isEmpty() ? std::nullopt : start.tokenDaysLeft));

    LoadCorrectionTables();

    QFile sound(u":/sound2.wav"_s);
    if (sound.open(QIODevice::ReadOnly))
        state_.CompletionSound = sound.readAll();

    for (QLineEdit* edit : {ui->Edit4, ui->Edit5, ui->Edit6, ui->Edit7, ui->Edit8})
        moye::makeDigitsOnly(edit);
    // The angle is a real number, negative for counter-clockwise (the field's hint).
    moye::makeSignedDecimal(ui->Edit9);

    hotkey_ = std::make_unique<moye::GlobalHotkey>();
    connect(hotkey_.get(), &moye::GlobalHotkey::activated, this,
            [this] { guarded(&TForm1::WMHotKey); });

    state_.PendingFiles.clear();

    // A picture already on the clipboard is pasted at start, once the window is up.
    QTimer::singleShot(0, this, [this] { guarded(&TForm1::WMDrawClipboard); });
}

void TForm1::setStatusNote(const QString& text) {
    statusNote_ = text;
    ui->Label11->setText(text);
}

void TForm1::FormDestroy() {
    // Released before the save, so a key press cannot reach WMHotKey while the save or its error
    // message is running.
    hotkey_.reset();
    // Taken anew, since the program may have run past midnight since FormCreate.
    const qint64 today = moye::dayNumber(services_.clock.localNow().date());
    const moye::SettingsUpdate keys = moye::shutdownUpdate(session_->counters(), today);
    if (keys.isEmpty())
        return;  // nothing counted: the file is not touched
    // This runs from the destructor, where an exception that escaped would end the process, so a
    // failed save becomes a message.
    try {
        settingsStore().update(keys);
    } catch (const moye::Error& e) {
        services_.dialogs.showMessage(
            moye::fileErrorText(u"无法保存设置文件"_s, settingsStore().filePath(), e));
    }
}

void TForm1::Button30Click() {
    // FormCreate hides the bar, so the first press shows it. isHidden tells the bar's own setting,
    // whether or not the window is on screen.
    menuBar()->setVisible(menuBar()->isHidden());
}
