#pragma once

#include "engine/TesseractEngine.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>
#include <map>
#include <memory>
#include <mutex>

namespace moye {

// A reply of the service, as an HTTP server would send it.
struct ServiceReply {
    int status = 200;
    QByteArray body;
};

// The embedded recognition service: answers the token and recognition operations of
// the OCR service contract in-process with Tesseract, in the cloud's reply forms, so
// nothing downstream of the HTTP client knows the difference. Thread-safe: requests
// arrive on worker threads; each engine serves one request at a time.
class LocalOcrService {
public:
    LocalOcrService();
    ~LocalOcrService();

    ServiceReply handle(const QByteArray& method, const QUrl& url, const QByteArray& body);

    // Refusal codes, as the cloud uses them.
    static constexpr int UnsupportedOperation = 3;
    static constexpr int InvalidParameter = 216100;
    static constexpr int EmptyImage = 216200;
    static constexpr int ImageFormatError = 216201;
    static constexpr int ImageSizeError = 216202;
    static constexpr int RecognizeError = 216630;

private:
    ServiceReply token() const;
    ServiceReply recognize(const QString& operation, const QByteArray& body);
    Recognition run(const QString& languages, const QImage& grey, TesseractEngine::Layout layout);

    const QStringList& installed();

    // Listing the language packs loads one; it waits for the first request, so that
    // nothing heavy runs while the program starts.
    std::once_flag installedOnce_;
    QStringList installed_;
    std::mutex enginesMutex_;
    std::map<QString, std::unique_ptr<TesseractEngine>> engines_;
    std::map<QString, std::unique_ptr<std::mutex>> engineLocks_;
};

// Reply bodies in the cloud's forms.
QByteArray refusalReply(int code, const QString& message);

}  // namespace moye
