#pragma once

#include <QNetworkAccessManager>

namespace moye {

class LocalOcrService;

// Network access that answers requests to the host "local:" with the embedded
// recognition service, on a worker thread, through an ordinary QNetworkReply; every
// other address goes to the network as usual.
class LocalNetworkAccess : public QNetworkAccessManager {
    Q_OBJECT

public:
    explicit LocalNetworkAccess(LocalOcrService& service, QObject* parent = nullptr);

    static constexpr auto Scheme = QLatin1StringView("local");

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;

private:
    LocalOcrService& service_;
};

}  // namespace moye
