#pragma once

#include "net/LocalService.h"

#include <QFuture>
#include <QString>
#include <memory>
#include <mutex>

namespace moye {

// A local service that lives in a plug-in module, opened on first use: the program
// starts without loading the module's libraries (the recognition engine pulls in a
// hundred), and a missing or broken module is a refused request, not a failed start.
// The module exports `extern "C" moye::LocalService* <entry>()`; it stays loaded until
// the process ends.
class ModuleService : public LocalService {
public:
    ModuleService(QString modulePath, QByteArray entry);
    ~ModuleService() override;

    // Opens the module on a worker thread now, so the first request need not wait.
    void preload();

    // Opens the module if it is not open yet (a failed open is tried again by the next
    // request); a module that cannot be opened answers with a refusal naming the file.
    ServiceReply handle(const QByteArray& method, const QUrl& url, const QByteArray& body) override;

    // Opens the module: the service, or nullptr with `error` set.
    LocalService* open(QString* error = nullptr);

private:
    const QString modulePath_;
    const QByteArray entry_;
    std::mutex mutex_;
    std::unique_ptr<LocalService> service_;
    QFuture<void> preloading_;
};

}  // namespace moye
