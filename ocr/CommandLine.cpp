#include "ocr/CommandLine.h"

#include "intake/Entries.h"
#include "intake/PictureLoader.h"
#include "net/HttpClient.h"
#include "ocr/Caps.h"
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

void dropToken(CommandLineState& state) {
    state.token.clear();  // the next picture requests a new one, as the window does
    state.tokenChanged = true;
}

}  // namespace

int recognizeFiles(const CommandLineRequest& request, HttpClient& client,
                   const DeploySettings& settings, CommandLineState& state, QTextStream& out,
                   QTextStream& err) {
    if (!languageTypeCodes().contains(request.language)) {
        err << u"未知的识别语言代码："_s << request.language << u"。可用的代码："_s
            << languageTypeCodes().join(u' ') << Qt::endl;
        return Refused;
    }
    const QString host = serviceHost(state.own, settings);
    const bool capped = capsApply(state.usingSharedCredentials, host);

    ModeBoxes boxes;
    boxes.accurate = request.accurate && !request.vertical;
    boxes.verticalPage = request.vertical;
    boxes.wholePage = request.vertical && !request.accurate;
    boxes.wholePageAccurate = request.vertical && request.accurate;
    const QString path = host + recognitionEndpoint(boxes) + u"?access_token="_s;

    int status = AllRecognized;
    PictureLoader loader;
    for (const QString& file : request.files) {
        try {
            const QStringList entries = entriesOf(file, loader);
            const bool batch = request.files.size() > 1 || entries.size() > 1;
            for (const QString& entry : entries) {
                if (entryKind(entry) == EntryKind::Unsupported)
                    throw Error(file + u"：不支持的文件格式，目前仅支持jpg,png,gif,bmp,pdf格式"_s);
                // Shrunk while decoding where the codec can, as below anyway.
                LoadedEntry loaded = loader.load(entry, {}, true);
                if (!loaded.incomplete.isEmpty()) {
                    err << loaded.incomplete << Qt::endl;  // what decoded is still read
                    status = SomeFailed;
                }
                QImage picture = std::move(loaded.picture);
                if (oversizeSide(picture.size()) != OversizeSide::None)
                    picture = resizeBicubic(
                        picture, zoomedSize(picture.size(), shrinkPercent(picture.size())));
                if (capped) {
                    const CapRefusal refusal = checkCaps(state.counters, state.today, batch, false);
                    if (refusal != CapRefusal::None) {
                        err << capRefusalLine(refusal) << Qt::endl;
                        return Refused;
                    }
                }
                if (state.token.isEmpty()) {
                    const TokenResult got = requestToken(client, state.own, settings);
                    if (!got.token || got.token->isEmpty()) {
                        err << (got.token ? emptyTokenMessage() : got.message) << Qt::endl;
                        if (!got.reply.isEmpty())
                            err << got.reply << Qt::endl;
                        return SomeFailed;
                    }
                    state.token = *got.token;
                    state.tokenChanged = true;
                }
                QString reply;
                try {
                    reply = postRecognition(client, path + state.token,
                                            recognitionBody(picture, request.language), false, {})
                                .text;
                } catch (const HttpError& e) {
                    if (errorExpiresToken(e.text()))
                        dropToken(state);
                    throw;
                }
                state.counters.recordAnswered(state.today, batch);
                if (replyRejectsToken(reply))
                    dropToken(state);
                if (replyErrorCode(reply))
                    status = SomeFailed;  // a refusal is shown, and counts
                for (const QString& line :
                     resultLines(reply, request.vertical, request.rightToLeft))
                    out << line << '\n';
                out.flush();
            }
        } catch (const Error& e) {
            err << e.text() << Qt::endl;
            status = SomeFailed;
        }
    }
    return status;
}

}  // namespace moye
