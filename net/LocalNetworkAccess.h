#pragma once

#include <QNetworkAccessManager>

namespace moye {

class LocalService;

// Network access that answers requests to the scheme "local:" with an in-process
// service, on a worker thread, through an ordinary QNetworkReply; every other address
// goes to the network as usual.
class LocalNetworkAccess : public QNetworkAccessManager {
    Q_OBJECT

public:
    explicit LocalNetworkAccess(LocalService& service, QObject* parent = nullptr);

    static constexpr auto Scheme = QLatin1StringView("local");

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;

private:
    LocalService& service_;
};

}  // namespace moye
