/*
 * Runs a real HTTP server on the loopback address, on a thread of its own, that records each GET
 * or POST and answers with the reply set for its path. A test sets replies with on(), points its
 * client at address(), and reads back what arrived with requests(). Replies and records are shared
 * between the caller and the server's threads, so one mutex guards both.
 */
#include "fakes/FakeService.h"

#include <httplib.h>

#include <chrono>

namespace moye::test {

FakeService::FakeService() : server_(std::make_unique<httplib::Server>()) {
    const auto handler = [this](const char* method) {
        return [this, method](const httplib::Request& req, httplib::Response& res) {
            answer(method, &req, &res, QByteArray::fromStdString(req.body));
        };
    };
    // One request per connection: a kept-alive connection would hold the server's
    // shutdown for its idle time-out.
    server_->set_keep_alive_max_count(1);
    server_->Get(".*", handler("GET"));
    // Bodies are read raw: the library refuses form bodies over 8 KB otherwise.
    server_->Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& read) {
        QByteArray body;
        read([&body](const char* data, size_t length) {
            body.append(data, qsizetype(length));
            return true;
        });
        answer("POST", &req, &res, body);
    });
    // Binding before the thread starts fixes the port, so address() can be used once the
    // constructor returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop() issued before the server runs could be missed and leave the destructor waiting in
    // join().
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeService::~FakeService() {
    // Set first so that a delayed reply gives up waiting; otherwise join() could last as long as
    // the delay.
    stopping_ = true;
    server_->stop();
    thread_.join();
}

QString FakeService::address() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

void FakeService::on(const QString& path, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[path.toStdString()] = std::move(reply);
}

QImage FakeService::Request::picture() const {
    // The value runs from offset 6 to the first '&'. Percent escapes must be undone before base64,
    // whose +, / and = may arrive escaped.
    const QByteArray field = body.mid(6, body.indexOf('&') - 6);
    return QImage::fromData(QByteArray::fromBase64(QByteArray::fromPercentEncoding(field)), "JPG");
}

std::vector<FakeService::Request> FakeService::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeService::clearRequests() {
    const std::lock_guard lock(mutex_);
    requests_.clear();
}

void FakeService::answer(const std::string& method, const void* rawRequest, void* rawResponse,
                         const QByteArray& body) {
    const auto& req = *static_cast<const httplib::Request*>(rawRequest);
    auto& res = *static_cast<httplib::Response*>(rawResponse);
    Reply reply;
    {
        std::lock_guard lock(mutex_);
        std::string query;
        // The library keeps parameters decoded and sorted by key, so ?b=2&a=1 is recorded as
        // a=1&b=2; target keeps the form that was sent.
        for (const auto& [key, value] : req.params) {
            if (!query.empty())
                query += '&';
            query += key + '=' + value;
        }
        requests_.push_back({QString::fromStdString(method), QString::fromStdString(req.path),
                             QString::fromStdString(query), body,
                             QByteArray::fromStdString(req.get_header_value("Content-Type")),
                             QString::fromStdString(req.target)});
        const auto it = replies_.find(req.path);
        if (it == replies_.end()) {
            res.status = 404;
            return;
        }
        // Taking a copy lets the lock go before the delay, so a slow reply does not block on() or
        // requests().
        reply = it->second;
    }
    for (int waited = 0; waited < reply.delayMs && !stopping_; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!reply.redirectTo.isEmpty()) {
        res.set_redirect(reply.redirectTo.toStdString());
        return;
    }
    res.status = reply.status;
    // The declared length is twice what is sent, so the client sees the reply break off halfway.
    if (reply.dropMidReply) {
        const std::string half = reply.body.toStdString();
        res.set_content_provider(half.size() * 2, reply.contentType.toStdString(),
                                 [half](size_t, size_t, httplib::DataSink& sink) {
                                     sink.write(half.data(), half.size());
                                     return false;  // closes the connection mid-reply
                                 });
        return;
    }
    res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
}

}  // namespace moye::test
