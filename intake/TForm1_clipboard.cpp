// Pictures from the clipboard (pasted by hand, by Ctrl+V, or when the clipboard
// changes), from a captured screen area, and files dropped on the window.
#include "app/Services.h"
#include "app/TForm1.h"
#include "ocr/TForm2.h"
#include "platform/CaptureChannel.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "platform/GlobalHotkey.h"
#include "platform/HandlerGuard.h"
#include "platform/NativeName.h"
#include "ui_TForm1.h"

#include <QApplication>
#include <QDropEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMimeData>
#include <QScopeGuard>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

bool TForm1::TryPasteClipboard(int attempt) {
    try {
        if (const std::optional<QImage> picture = services_.clipboard.image()) {
            clipboardMonitor_.pasted(*picture);
            state_.CurrentIsPdfPage = false;  // a pasted picture is no PDF page
            state_.PdfStatusSuffix.clear();
            loadPicture(*picture);
            if (attempt >= 3)
                addMemo2Line(u"读取成功。"_s);
            ShowLoadedImage();
            return true;
        }
        const QString text = services_.clipboard.text();
        QWidget* focused = QApplication::focusWidget();
        const auto form2Edit = [this](const char* name) {
            return form2_->findChild<QLineEdit*>(QLatin1StringView(name));
        };
        if (focused == ui->Memo2 || focused == ui->Memo1)
            static_cast<QPlainTextEdit*>(focused)->insertPlainText(text);
        else if (focused == ui->Edit1 || focused == form2Edit("Edit1") ||
                 focused == form2Edit("Edit2"))
            static_cast<QLineEdit*>(focused)->insert(text);
        else
            services_.dialogs.showMessage(u"剪贴板中没有图片!"_s);
        return true;
    } catch (const moye::Error&) {
        return false;
    }
}

void TForm1::Button1Click() {
    const auto done = qScopeGuard([this] { state_.HiddenCaptureActive = false; });
    for (int k = 1; k <= 10; ++k) {
        if (TryPasteClipboard(k - 1))
            return;
        if (k == 10)
            return;  // ten failed readings end quietly
        if (k >= 3)
            addMemo2Line(u"剪贴板繁忙，正在第"_s + QString::number(k + 1) + u"次重新读取。"_s);
        pause(100);
    }
}

void TForm1::Action1Execute() {
    Button1Click();
}

void TForm1::WMDrawClipboard() {
    if (state_.HiddenCaptureActive || !ui->CheckBox13->isChecked() ||
        !services_.clipboard.hasImage())
        return;
    try {
        const std::optional<QImage> picture = services_.clipboard.image();
        // Gone again by now (replaced while announced), or the same picture announced
        // again: nothing to paste.
        if (!picture || !clipboardMonitor_.isNew(*picture))
            return;
    } catch (const moye::Error&) {
        // held open by another program: the paste below tries again
    }
    if (!isActiveWindow())
        QApplication::alert(this);
    Button1Click();
}

void TForm1::WMHotKey() {
    CTRLALTA1Click();
}

void TForm1::CTRLALTA1Click() {
    if (capturing_)
        return;  // the hotkey or the capture command again while the user chooses an area
    capturing_ = true;
    const auto done = qScopeGuard([this] { capturing_ = false; });
    const std::optional<QImage> area =
        services_.captureScreenArea ? services_.captureScreenArea() : std::nullopt;
    if (!area) {
        services_.dialogs.showError(u"错误"_s, u"加载截图模块失败。"_s);
        show();
        state_.HiddenCaptureActive = false;
        return;
    }
    if (area->isNull()) {
        state_.HiddenCaptureActive = false;  // cancelled: the picture shown stays
    } else {
        services_.clipboard.setImage(*area);
        Button1Click();
    }
    show();             // back on the screen and in front after a capture with the window hidden
    if (isMinimized())  // the hotkey or the command from a minimised window: show the picture
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void TForm1::N26Click() {
    if (capturing_)
        return;
    state_.HiddenCaptureActive = true;
    hide();
    pause(250);  // let the window leave the screen before it is grabbed
    CTRLALTA1Click();
}

void TForm1::wireCaptureHandlers() {
    if (services_.captureChannel)
        connect(services_.captureChannel, &moye::CaptureChannel::captureRequested, this,
                [this] { guarded(&TForm1::captureCommand); });
    if (hotkey_)
        connect(hotkey_.get(), &moye::GlobalHotkey::unavailable, this,
                [this] { guarded(&TForm1::hotkeyUnavailable); });
}

void TForm1::captureCommand() {
    WMHotKey();  // the command stands in for the hotkey where the desktop has none
}

void TForm1::hotkeyUnavailable() {
    addMemo2Line(moye::GlobalHotkey::unavailableNotice(QCoreApplication::applicationFilePath()));
}

void TForm1::dropFiles(const QStringList& paths) {
    state_.PendingFiles += paths;
    Button5Click();
}

bool TForm1::windowLevelEvent(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget->window() != this && widget->window() != form2_))
        return false;
    switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!key->matches(QKeySequence::Paste))
                return false;
            if (event->type() == QEvent::KeyPress)
                moye::runGuarded(services_.dialogs, [this] { Action1Execute(); });
            event->accept();
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            if (widget->window() != this || !drag->mimeData()->hasUrls())
                return false;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (widget->window() != this || !drop->mimeData()->hasUrls())
                return false;
            QStringList paths;
            for (const QUrl& url : drop->mimeData()->urls())
                if (url.isLocalFile())
                    paths << moye::localPathOf(url);  // native bytes, also not UTF-8
            drop->acceptProposedAction();
            moye::runGuarded(services_.dialogs, [&] { dropFiles(paths); });
            return true;
        }
        default:
            return false;
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    windowLevelEvent(this, event);
}

void TForm1::dropEvent(QDropEvent* event) {
    windowLevelEvent(this, event);
}
