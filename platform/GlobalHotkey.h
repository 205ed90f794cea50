#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

namespace moye {

// The system-wide capture hotkey Ctrl+Alt+D, which works while the window is minimised or
// in the background. On X11 a key grab on the root window; a key held by another program
// fails silently (the capture stays available from its button and menu item). Released
// when destroyed.
class GlobalHotkey final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit GlobalHotkey(QObject* parent = nullptr);
    ~GlobalHotkey() override;

    bool registered() const { return keycode_ != 0; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

Q_SIGNALS:
    void activated();

private:
    void grab(bool on);

    unsigned keycode_ = 0;
};

}  // namespace moye
