#include "ocr/CommandLine.h"

#include "intake/Entries.h"
#include "intake/PictureLoader.h"
#include "net/HttpClient.h"
#include "ocr/Caps.h"
#include "ocr/ColumnFinder.h"
#include "ocr/RecognitionSession.h"
#include "ocr/ResultAssembly.h"
#include "platform/Error.h"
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

}  // namespace

int recognizeFiles(const CommandLineRequest& request, RecognitionSession& session, QTextStream& out,
                   QTextStream& err) {
    if (!languageTypeCodes().contains(request.language)) {
        err << u"未知的识别语言代码："_s << request.language << u"。可用的代码："_s
            << languageTypeCodes().join(u' ') << Qt::endl;
        return Refused;
    }
    ModeBoxes boxes;
    boxes.accurate = request.accurate && !request.vertical;
    boxes.verticalPage = request.vertical;
    boxes.wholePage = request.vertical && !request.accurate;
    boxes.wholePageAccurate = request.vertical && request.accurate;

    int status = AllRecognized;
    struct Stop {
        int status;  // the run ends here
    };
    // One request under the session's caps, with a token fetched first when none is held.
    const auto send = [&](const QImage& picture, bool batch, bool columnMode,
                          const ModeBoxes& modes) {
        const CapRefusal refusal = session.checkCaps(batch, false);
        if (refusal != CapRefusal::None) {
            err << capRefusalLine(refusal) << Qt::endl;
            throw Stop{Refused};
        }
        if (const std::optional<TokenResult> got = session.ensureToken();
            got && (!got->token || got->token->isEmpty())) {
            err << (got->token ? emptyTokenMessage() : got->message) << Qt::endl;
            if (!got->reply.isEmpty() && !serviceCannotRunMessage(got->reply))
                err << got->reply << Qt::endl;
            throw Stop{SomeFailed};
        }
        const SessionAnswer answer = session.recognize({.picture = picture,
                                                        .boxes = modes,
                                                        .language = request.language,
                                                        .batch = batch,
                                                        .columnMode = columnMode});
        if (answer.error)
            throw *answer.error;
        if (replyErrorCode(answer.reply->text))
            status = SomeFailed;  // a refusal is shown
        return *answer.reply;
    };
    // The column pass over one picture: the columns found by a reading with word
    // positions, every column between two markers alone, labelled with its number from
    // the right, in reading order. A column that stays empty is reported and skipped.
    const auto columnLines = [&](const QString& file, const QImage& picture, bool batch) {
        const RecognitionReply found = send(picture, batch, false, columnFinderModes());
        const std::optional<QList<qint32>> markers = markersFromReply(found.text, picture);
        if (!markers) {
            for (const QString& line : resultLines(found.text, false, false))
                err << line << Qt::endl;  // why the service gave no words
        }
        if (!markers || markers->size() < 2)
            throw Error(file + u"："_s + noColumnsFound());
        const int columns = passColumns(*markers, picture.width());
        QStringList lines;
        for (int column = 1; column <= columns; ++column) {
            const int left = (*markers)[column - 1];
            const QImage strip = picture.copy(left, 0, (*markers)[column] - left, picture.height());
            const RecognitionReply reply = send(strip, batch, true, boxes);
            const std::optional<QString> line = columnWordsLine(reply, columns, column);
            if (!line) {
                for (const QString& note : emptyColumnLines(reply.text, columns, column))
                    err << file << u"："_s << note << Qt::endl;
                continue;
            }
            if (request.rightToLeft)
                lines.prepend(*line);
            else
                lines << *line;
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
                                        : resultLines(send(picture, batch, false, boxes).text,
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
