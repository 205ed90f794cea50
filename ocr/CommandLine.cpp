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

// Ends the whole run with its status: a cap refused, or no token to send with.
struct Stop {
    int status;
};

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

// The window's mode boxes as the command line's options set them.
ModeBoxes modeBoxesOf(const CommandLineRequest& request) {
    ModeBoxes boxes;
    boxes.accurate = request.accurate && !request.vertical;
    boxes.verticalPage = request.vertical;
    boxes.wholePage = request.vertical && !request.accurate;
    boxes.wholePageAccurate = request.vertical && request.accurate;
    return boxes;
}

// One picture to recognise: a file, or one page of a PDF.
struct Picture {
    QString file;  // named in the notes about it
    QImage image;
    bool batch = false;  // part of a run over more than one picture
};

// One run over the request's files: each file's lines to `out`, every problem to `err`,
// and the status the run ends with.
class Run {
public:
    Run(const CommandLineRequest& request, RecognitionSession& session, QTextStream& out,
        QTextStream& err)
        : request_(request),
          session_(session),
          out_(out),
          err_(err),
          boxes_(modeBoxesOf(request)) {}

    int recognizeAll() {
        try {
            for (const QString& file : request_.files)
                recognizeFile(file);
        } catch (const Stop& stop) {
            return stop.status;
        }
        return status_;
    }

private:
    // A file that cannot be read ends with its error; the next file is still done.
    void recognizeFile(const QString& file) {
        try {
            const QStringList entries = entriesOf(file, loader_);
            const bool batch = request_.files.size() > 1 || entries.size() > 1;
            for (const QString& entry : entries)
                write(linesOf({.file = file, .image = load(file, entry), .batch = batch}));
        } catch (const Error& e) {
            err_ << e.text() << Qt::endl;
            status_ = SomeFailed;
        }
    }

    QImage load(const QString& file, const QString& entry) {
        if (entryKind(entry) == EntryKind::Unsupported)
            throw Error(file + u"：不支持的文件格式，目前仅支持jpg,png,gif,bmp,pdf格式"_s);
        // Shrunk while decoding where the codec can, as below anyway.
        LoadedEntry loaded = loader_.load(entry, {}, true);
        if (!loaded.incomplete.isEmpty()) {
            err_ << loaded.incomplete << Qt::endl;  // what decoded is still read
            status_ = SomeFailed;
        }
        QImage picture = std::move(loaded.picture);
        if (oversizeSide(picture.size()) != OversizeSide::None)
            picture =
                resizeBicubic(picture, zoomedSize(picture.size(), shrinkPercent(picture.size())));
        return picture;
    }

    QStringList linesOf(const Picture& picture) {
        if (request_.columns)
            return columnLines(picture);
        return resultLines(send(picture.image, picture.batch, false, boxes_).text,
                           request_.vertical, request_.rightToLeft);
    }

    void write(const QStringList& lines) {
        for (const QString& line : lines)
            out_ << line << '\n';
        out_.flush();
    }

    // One request under the session's caps, with a token fetched first when none is held.
    RecognitionReply send(const QImage& image, bool batch, bool columnMode,
                          const ModeBoxes& modes) {
        checkCaps(batch);
        ensureToken();
        const SessionAnswer answer = session_.recognize({.picture = image,
                                                         .boxes = modes,
                                                         .language = request_.language,
                                                         .batch = batch,
                                                         .columnMode = columnMode});
        if (answer.error)
            throw *answer.error;
        if (replyErrorCode(answer.reply->text))
            status_ = SomeFailed;  // a refusal is shown
        return *answer.reply;
    }

    void checkCaps(bool batch) {
        const CapRefusal refusal = session_.checkCaps(batch, false);
        if (refusal != CapRefusal::None) {
            err_ << capRefusalLine(refusal) << Qt::endl;
            throw Stop{Refused};
        }
    }

    void ensureToken() {
        const std::optional<TokenResult> got = session_.ensureToken();
        if (!got || (got->token && !got->token->isEmpty()))
            return;  // held already, or fetched
        err_ << (got->token ? emptyTokenMessage() : got->message) << Qt::endl;
        if (!got->reply.isEmpty() && !serviceCannotRunMessage(got->reply))
            err_ << got->reply << Qt::endl;
        throw Stop{SomeFailed};
    }

    // The column pass over one picture: the columns found by a reading with word
    // positions, every column between two markers alone, labelled with its number from
    // the right, in reading order. A column that stays empty is reported and skipped.
    QStringList columnLines(const Picture& picture) {
        const QList<qint32> markers = columnMarkers(picture);
        const int columns = passColumns(markers, picture.image.width());
        QStringList lines;
        for (int column = 1; column <= columns; ++column) {
            const std::optional<QString> line = columnLine(picture, markers, columns, column);
            if (!line)
                continue;
            if (request_.rightToLeft)
                lines.prepend(*line);
            else
                lines << *line;
        }
        if (request_.stripLabels)
            stripLabels(picture.file, lines);
        return lines;
    }

    // A marker in every gap between the columns a reading with word positions finds.
    QList<qint32> columnMarkers(const Picture& picture) {
        const RecognitionReply found =
            send(picture.image, picture.batch, false, columnFinderModes());
        const std::optional<QList<qint32>> markers = markersFromReply(found.text, picture.image);
        if (!markers) {
            for (const QString& line : resultLines(found.text, false, false))
                err_ << line << Qt::endl;  // why the service gave no words
        }
        if (!markers || markers->size() < 2)
            throw Error(picture.file + u"："_s + noColumnsFound());
        return *markers;
    }

    // The labelled line of one column, sent alone; nullopt (with its notes) when empty.
    std::optional<QString> columnLine(const Picture& picture, const QList<qint32>& markers,
                                      int columns, int column) {
        const int left = markers[column - 1];
        const QImage strip =
            picture.image.copy(left, 0, markers[column] - left, picture.image.height());
        const RecognitionReply reply = send(strip, picture.batch, true, boxes_);
        std::optional<QString> line = columnWordsLine(reply, columns, column);
        if (!line) {
            for (const QString& note : emptyColumnLines(reply.text, columns, column))
                err_ << picture.file << u"："_s << note << Qt::endl;
        }
        return line;
    }

    void stripLabels(const QString& file, QStringList& lines) {
        if (const std::optional<qsizetype> stopped = stripColumnLabels(lines)) {
            err_ << file << u"：第"_s << *stopped + 1 << u"行的列标识不是数字："_s
                 << lines[*stopped] << Qt::endl;
            status_ = SomeFailed;
        }
    }

    const CommandLineRequest& request_;
    RecognitionSession& session_;
    QTextStream& out_;
    QTextStream& err_;
    const ModeBoxes boxes_;
    PictureLoader loader_;
    int status_ = AllRecognized;
};

}  // namespace

int recognizeFiles(const CommandLineRequest& request, RecognitionSession& session, QTextStream& out,
                   QTextStream& err) {
    if (!languageTypeCodes().contains(request.language)) {
        err << u"未知的识别语言代码："_s << request.language << u"。可用的代码："_s
            << languageTypeCodes().join(u' ') << Qt::endl;
        return Refused;
    }
    return Run(request, session, out, err).recognizeAll();
}

}  // namespace moye
