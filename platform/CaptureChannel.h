#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace moye {

// How `moye_ocr --capture` reaches the program already running for this user: a local
// socket in the user's private runtime folder (without one, a name that holds the user
// id). The instance started first answers as long as it runs; a peer of another user is
// refused on both ends.
class CaptureChannel final : public QObject {
    Q_OBJECT

public:
    explicit CaptureChannel(QString name = defaultName(), QObject* parent = nullptr);
    ~CaptureChannel() override;

    // Takes the name for this instance; false when no socket could be made or another
    // instance still running holds the name (that one answers).
    bool listen();
    // Emits captureRequested() once the event loop runs (the program started to capture).
    void request();

    // Asks the instance listening on `name` to capture; true when it confirmed.
    static bool askToCapture(const QString& name = defaultName(), int timeoutMs = 3000);
    static QString defaultName();
    // The name in the given private runtime folder; empty: there is none.
    static QString nameIn(const QString& runtimeFolder);

Q_SIGNALS:
    void captureRequested();

private:
    void answer();

    QString name_;
    QLocalServer* server_;
};

}  // namespace moye
