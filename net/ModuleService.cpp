/*
 * Puts a plug-in library behind the LocalService interface and loads it on the first call that
 * needs it. Requests and the background preload both go through open(), which takes the mutex,
 * returns the service if it exists, and otherwise checks the file, maps it and calls its exported
 * factory. A failure is not remembered, so the next call runs the whole sequence again.
 */
#include "net/ModuleService.h"

#include "net/ModuleIntegrity.h"
#include "net/ServiceReplies.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::Literals::StringLiterals;

namespace moye {

namespace {

// The refusal a request gets when its service cannot run, in the OCR service's form.
QByteArray serviceRefusal(int code, const QString& message) {
    return QJsonDocument(QJsonObject{{u"error_code"_s, code}, {u"error_msg"_s, message}})
        .toJson(QJsonDocument::Compact);
}

}  // namespace

ModuleService::ModuleService(QString modulePath, QByteArray entry)
    : modulePath_(std::move(modulePath)), entry_(std::move(entry)) {}

ModuleService::~ModuleService() {
    // The worker's lambda uses this object, so it must finish before the members are destroyed.
    preloading_.waitForFinished();
}

void ModuleService::preload() {
    // A default-constructed QFuture is not valid, so only the first call starts a worker.
    if (!preloading_.isValid())
        preloading_ = QtConcurrent::run([this] { open(); });
}

LocalService* ModuleService::open(QString* error) {
    // Held through the whole load: a request that arrives during the preload waits for its result
    // instead of opening the module a second time.
    const std::lock_guard lock(mutex_);
    if (service_)
        return service_.get();
    QString failure;
    if (!QFileInfo(modulePath_).isFile()) {
        failure = u"找不到识别模块文件："_s + modulePath_;
    } else if (const ModuleCheck check = checkModule(modulePath_);
               check.kind == ModuleCheck::NotAModule) {
        failure = u"识别模块无法加载："_s + modulePath_ + u"（"_s + check.why + u"）"_s;
    } else if (check.kind == ModuleCheck::Damaged) {
        // Mapping a damaged module ends the process at the first missing page (SIGBUS).
        failure = u"识别模块已损坏，未加载："_s + modulePath_ + u"（"_s + check.why +
                  u"），请重新安装程序。"_s;
    } else {
        // Never unloaded: the service's threads and static data live in it until exit.
        QLibrary library(modulePath_);
        using Create = LocalService* (*)();
        if (!library.load())
            failure =
                u"识别模块无法加载："_s + modulePath_ + u"（"_s + library.errorString() + u"）"_s;
        else if (const auto create = reinterpret_cast<Create>(library.resolve(entry_.constData())))
            service_.reset(create());
        else
            failure = u"识别模块无效："_s + modulePath_;
    }
    // Also written after a successful open, as an empty text; the early return above leaves it
    // untouched.
    if (error)
        *error = failure;
    return service_.get();
}

ServiceReply ModuleService::handle(const QByteArray& method, const QUrl& url,
                                   const QByteArray& body) {
    QString error;
    if (LocalService* service = open(&error))
        return service->handle(method, url, body);
    // The refusal travels in the body of a 200 reply, in the form serviceCannotRunMessage() reads
    // back.
    return {200, serviceRefusal(ServiceCannotRun, error)};
}

}  // namespace moye
