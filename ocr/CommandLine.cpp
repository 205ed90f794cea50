#include "ocr/CommandLine.h"

#include "intake/Entries.h"
#include "intake/PictureLoader.h"
#include "net/HttpClient.h"
#include "ocr/Caps.h"
#include "ocr/Recognition.h"
#include "ocr/ResultAssembly.h"
#include "platform/Error.h"
#include "vertical/ColumnDetection.h"
#include "vertical/ColumnLabels.h"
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
    struct Stop {
        int status;  // the run ends here
    };
    // One request under the caps, with a token fetched first when none is held.
    const auto send = [&](const QImage& picture, bool batch, bool columnMode) {
        if (capped) {
            const CapRefusal refusal = checkCaps(state.counters, state.today, batch, false);
            if (refusal != CapRefusal::None) {
                err << capRefusalLine(refusal) << Qt::endl;
                throw Stop{Refused};
            }
        }
        if (state.token.isEmpty()) {
            const TokenResult got = requestToken(client, state.own, settings);
            if (!got.token || got.token->isEmpty()) {
                err << (got.token ? emptyTokenMessage() : got.message) << Qt::endl;
                if (!got.reply.isEmpty())
                    err << got.reply << Qt::endl;
                throw Stop{SomeFailed};
            }
            state.token = *got.token;
            state.tokenChanged = true;
        }
        RecognitionReply reply;
        try {
            reply = postRecognition(client, path + state.token,
                                    recognitionBody(picture, request.language), columnMode, {});
        } catch (const HttpError& e) {
            if (errorExpiresToken(e.text()))
                dropToken(state);
            throw;
        }
        state.counters.recordAnswered(state.today, batch);
        if (replyRejectsToken(reply.text))
            dropToken(state);
        if (replyErrorCode(reply.text))
            status = SomeFailed;  // a refusal is shown, and counts
        return reply;
    };
    // The column pass over one picture: every column between two markers alone,
    // labelled with its number from the right, in reading order.
    const auto columnLines = [&](const QString& file, const QImage& picture, bool batch) {
        const std::optional<ColumnGrid> grid = detectColumnGrid(picture, DefaultColumnThreshold);
        if (!grid)
            throw Error(file + u"："_s + columnDetectionFailed());
        if (grid->interval < 15)
            throw Error(file + u"：在勾选按列提交时，水平间隔的数值不能小于15"_s);
        const QList<qint32>& markers = grid->markers;
        int drawn = 0;  // as the view numbers them: columns ending inside the picture
        while (drawn + 1 < markers.size() && markers[drawn + 1] < picture.width())
            ++drawn;
        QStringList lines;
        for (int column = 1; column < markers.size() && markers[column] <= picture.width();
             ++column) {
            const QImage strip = picture.copy(
                markers[column - 1], 0, markers[column] - markers[column - 1], picture.height());
            const RecognitionReply reply = send(strip, batch, true);
            const auto words = reply.wordsAt < 0 ? std::nullopt : parseWordsResult(reply.text);
            QString line;
            if (words) {
                line = columnLine(*words, drawn, column + 1);
            } else {
                status = SomeFailed;
                line = u"第"_s + QString::number(column) + u"列没有返回数据(已重复提交一次)："_s +
                       reply.text;
            }
            if (request.rightToLeft)
                lines.prepend(line);
            else
                lines.append(line);
        }
        if (request.stripLabels) {
            if (const std::optional<qsizetype> stopped = stripColumnLabels(lines)) {
                err << file << u"：第"_s << *stopped + 1 << u"行的列标识不是数字："_s
                    << lines[*stopped] << Qt::endl;
                status = SomeFailed;
            }
        }
        return lines;
    };

    PictureLoader loader;
    try {
        for (const QString& file : request.files) {
            try {
                const QStringList entries = entriesOf(file, loader);
                const bool batch = request.files.size() > 1 || entries.size() > 1;
                for (const QString& entry : entries) {
                    if (entryKind(entry) == EntryKind::Unsupported)
                        throw Error(file +
                                    u"：不支持的文件格式，目前仅支持jpg,png,gif,bmp,pdf格式"_s);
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
                    const QStringList lines =
                        request.columns ? columnLines(file, picture, batch)
                                        : resultLines(send(picture, batch, false).text,
                                                      request.vertical, request.rightToLeft);
                    for (const QString& line : lines)
                        out << line << '\n';
                    out.flush();
                }
            } catch (const Error& e) {
                err << e.text() << Qt::endl;
                status = SomeFailed;
            }
        }
    } catch (const Stop& stop) {
        return stop.status;
    }
    return status;
}

}  // namespace moye
