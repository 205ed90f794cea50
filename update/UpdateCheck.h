#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace moye {

// The news line of a check: caption and hint of the status label, the address it opens.
struct UpdateNews {
    QString caption;
    QString address;
    QString hint;
    bool operator==(const UpdateNews&) const = default;
};

// What a reply of the update service asks for. The markers are independent; a forced
// update leaves the rest of the reply unread.
struct UpdateReply {
    std::optional<QString> forcedMessage;  // "low>": this version may no longer be used
    std::optional<QString> offerMessage;   // "pop>": a newer version is offered
    std::optional<UpdateNews> news;        // "<msg>", "<url>", "<tip>"
    bool operator==(const UpdateReply&) const = default;
};

UpdateReply parseUpdateReply(const QString& reply);

// The service's addresses under its base address.
QString updateCheckAddress(const QString& server);
QString updateDownloadPageAddress(const QString& server);

// Hint of the status label while a newer version is offered.
QString updateOfferHint();

// Only web addresses are opened from the status label: a reply must not make the
// desktop start a local file or another program.
bool isWebAddress(const QString& address);

// The previous program file an update left behind, deleted at the next start.
QString leftoverProgramFile(const QString& programFile);

// The update check of one start: a thread that deletes the leftover program file, waits
// half a second, asks the update service once and hands the parsed reply to the owner's
// thread, where `effects` runs while the thread waits for it. A failed request ends the
// check silently. Destroying the owner cancels a check under way.
class UpdateCheck : public QObject {
    Q_OBJECT

public:
    static constexpr int DelayMs = 500;

    UpdateCheck(QString server, QString programFile,
                std::function<void(const UpdateReply&)> effects, QObject* parent = nullptr);
    ~UpdateCheck() override;

    // Starts the thread; with no server configured nothing is asked and false is returned.
    bool start();
    // True once the thread has ended (seen on the owner's thread).
    bool hasEnded() const { return ended_; }

Q_SIGNALS:
    // On the owner's thread, when the check has ended (after the effects, if any).
    void finished();

private:
    void run();
    bool handOver(const UpdateReply& reply);  // false when cancelled

    const QString server_;
    const QString programFile_;
    std::function<void(const UpdateReply&)> effects_;
    QThread* thread_ = nullptr;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool cancelled_ = false;
    bool effectsDone_ = false;
    bool ended_ = false;
};

}  // namespace moye
