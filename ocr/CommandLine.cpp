#include "ocr/CommandLine.h"

#include "intake/Entries.h"
#include "intake/PictureLoader.h"
#include "net/HttpClient.h"
#include "ocr/Recognition.h"
#include "ocr/ResultAssembly.h"
#include "platform/Error.h"
#include "view/Zoom.h"

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// The entries a file stands for: itself, or every page of a PDF.
QStringList entriesOf(const QString& file, PictureLoader& loader) {
    if (entryExtension(file) != u".PDF"_s)
        return {file};
    const int pages = loader.open(file);
    QStringList entries;
    for (int page = 1; page <= pages; ++page)
        entries << pageEntry(file, page);
    return entries;
}

}  // namespace

int recognizeFiles(const CommandLineRequest& request, HttpClient& client,
                   const DeploySettings& settings, const KeyPair& own, QTextStream& out,
                   QTextStream& err) {
    const QString host = serviceHost(own, settings);
    QString token;
    try {
        token = cutToken(client.get(tokenRequestUrl(host, chooseKeyPair(own, settings))))
                    .value_or(QString());
    } catch (const HttpError& e) {
        err << tokenErrorMessage(e.text(), settings) << Qt::endl;
        return 1;
    }

    ModeBoxes boxes;
    boxes.accurate = request.accurate && !request.vertical;
    boxes.verticalPage = request.vertical;
    boxes.wholePage = request.vertical && !request.accurate;
    boxes.wholePageAccurate = request.vertical && request.accurate;
    const QString url = host + recognitionEndpoint(boxes) + u"?access_token="_s + token;

    int status = 0;
    PictureLoader loader;
    for (const QString& file : request.files) {
        try {
            for (const QString& entry : entriesOf(file, loader)) {
                if (entryKind(entry) == EntryKind::Unsupported)
                    throw Error(file + u"：不支持的文件格式，目前仅支持jpg,png,gif,bmp,pdf格式"_s);
                // Shrunk while decoding where the codec can, as below anyway.
                LoadedEntry loaded = loader.load(entry, {}, true);
                if (!loaded.incomplete.isEmpty()) {
                    err << loaded.incomplete << Qt::endl;  // what decoded is still read
                    status = 1;
                }
                QImage picture = std::move(loaded.picture);
                if (oversizeSide(picture.size()) != OversizeSide::None)
                    picture = resizeBicubic(
                        picture, zoomedSize(picture.size(), shrinkPercent(picture.size())));
                const QString reply = client.post(url, recognitionBody(picture, request.language),
                                                  u"application/x-www-form-urlencoded"_s);
                if (replyErrorCode(reply))
                    status = 1;  // a refusal is shown, and counts
                for (const QString& line :
                     resultLines(reply, request.vertical, request.rightToLeft))
                    out << line << '\n';
                out.flush();
            }
        } catch (const Error& e) {
            err << e.text() << Qt::endl;
            status = 1;
        }
    }
    return status;
}

}  // namespace moye
