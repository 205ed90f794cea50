#pragma once

#include <QByteArray>

class QUrl;

namespace moye {

// A reply of an in-process service, as an HTTP server would send it.
struct ServiceReply {
    int status = 200;
    QByteArray body;
};

// A web service answered in-process (the embedded recognition service). Requests arrive
// on worker threads, several at once.
class LocalService {
public:
    virtual ~LocalService() = default;
    virtual ServiceReply handle(const QByteArray& method, const QUrl& url,
                                const QByteArray& body) = 0;
};

}  // namespace moye
