#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace moye::test {

// A loopback HTTP server scripted per test: it plays the outside services (token, OCR,
// and later translation, speech and update) with the replies, delays and failures a
// test asks for, and records every request it got.
class FakeService {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json;charset=utf-8";
        int delayMs = 0;            // wait before answering
        bool dropMidReply = false;  // send part of the body, then close the connection
        QByteArray redirectTo;      // answer 302 with this location
    };
    struct Request {
        QString method;
        QString path;
        QString query;  // as sent, without "?"
        QByteArray body;
        QByteArray contentType;
        QString target;  // path and query exactly as sent, still encoded
        // The picture of a recognition request (its first form field, image=).
        QImage picture() const;
    };

    FakeService();
    ~FakeService();

    // "http://127.0.0.1:<port>"
    QString address() const;
    // Scripts the reply for a path (any method); unscripted paths answer 404.
    void on(const QString& path, Reply reply);
    std::vector<Request> requests() const;
    void clearRequests();

private:
    void answer(const std::string& method, const void* request, void* response,
                const QByteArray& body);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::vector<Request> requests_;
};

}  // namespace moye::test
