#include "ocr/CommandLine.h"

#include "intake/Entries.h"
#include "intake/PdfDocument.h"
#include "intake/PictureLoader.h"
#include "net/HttpClient.h"
#include "ocr/Caps.h"
#include "ocr/ColumnFinder.h"
#include "ocr/PageOutput.h"
#include "ocr/RecognitionSession.h"
#include "ocr/ResultAssembly.h"
#include "ocr/SearchablePdf.h"
#include "platform/Error.h"
#include "vertical/ColumnLabels.h"
#include "view/Zoom.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QSet>
#include <cmath>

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

// An entry as it was read: the picture to send, and the one the file gave (larger where
// it had to be shrunk for the service).
struct LoadedPicture {
    QImage sent;
    QImage read;
};

// The size of the picture in the file, where the picture read was shrunk from it (the
// same proportions); the picture's own size otherwise.
QSize storedSize(const QString& entry, const QImage& picture) {
    if (entryExtension(entry) == u".PDF"_s || entryKind(entry) == EntryKind::Unsupported)
        return picture.size();
    const QSize stored = QImageReader(entry).size();
    if (!stored.isValid() || stored == picture.size() || picture.height() == 0 ||
        stored.height() == 0)
        return picture.size();
    const double ratio = double(stored.width()) / stored.height();
    const double read = double(picture.width()) / picture.height();
    return std::abs(ratio / read - 1) < 0.02 ? stored : picture.size();
}

// The name of an input's output file in the output folder: the input's name with the
// format's extension, or, where another input of the run took that name already, the
// whole input name with the extension (and a number if that is taken too).
QString outputName(const QString& file, const QString& extension, QSet<QString>& taken) {
    const QFileInfo info(file);
    QString name = info.completeBaseName() + u'.' + extension;
    if (taken.contains(name))
        name = info.fileName() + u'.' + extension;
    for (int n = 2; taken.contains(name); ++n)
        name = info.fileName() + u'-' + QString::number(n) + u'.' + extension;
    taken.insert(name);
    return name;
}

QStringList textsOf(const QList<PlacedLine>& lines) {
    QStringList texts;
    for (const PlacedLine& line : lines)
        texts << line.text;
    return texts;
}

QList<PlacedLine> unplaced(const QStringList& texts) {
    QList<PlacedLine> lines;
    for (const QString& text : texts)
        lines << PlacedLine{.text = text};
    return lines;
}

// One run over the request's files: each file's lines to `out` (or its own file in the
// output folder), every problem to `err`, and the status the run ends with.
class Run {
public:
    Run(const CommandLineRequest& request, OutputFormat format, RecognitionSession& session,
        QTextStream& out, QTextStream& err, SearchablePdfWriter* pdf)
        : request_(request),
          format_(format),
          session_(session),
          out_(out),
          err_(err),
          boxes_(modeBoxesOf(request)),
          pdf_(pdf) {}

    int recognizeAll() {
        int status = 0;
        try {
            for (const QString& file : request_.files)
                recognizeFile(file);
            status = status_;
        } catch (const Stop& stop) {
            status = stop.status;
        }
        // hOCR on standard output is one document: the pages done, also after a refusal.
        if (format_ == OutputFormat::Hocr && request_.outputDir.isEmpty() && !hocrPages_.isEmpty())
            out_ << QString::fromUtf8(hocrDocument(hocrPages_, languageTag(request_.language)));
        out_.flush();
        return status;
    }

private:
    // Lines with their places: for the formats that show them, and for the PDF's text.
    bool placed() const { return format_ != OutputFormat::Text || pdf_; }

    // A file that cannot be read ends with its error; the next file is still done. The
    // pages read before a failure or a refusal are still written.
    void recognizeFile(const QString& file) {
        QList<PlacedPage> pages;
        try {
            const QStringList entries = entriesOf(file, loader_);
            const bool batch = request_.files.size() > 1 || entries.size() > 1;
            for (qsizetype i = 0; i < entries.size(); ++i) {
                LoadedPicture loaded = load(file, entries[i]);
                const Picture picture{.file = file, .image = loaded.sent, .batch = batch};
                bool read = false;
                PlacedPage page{.file = file,
                                .page = entries.size() > 1 || entries[i] != file ? int(i) + 1 : 0,
                                .size = picture.image.size(),
                                .lines = linesOf(picture, read)};
                scalePage(page, storedSize(entries[i], picture.image));
                if (format_ == OutputFormat::Text && request_.outputDir.isEmpty())
                    write(page.lines);  // as each page is done, as before
                addPdfPage(entries[i], loaded.read, page, read);
                pages << page;
            }
        } catch (const Error& e) {
            err_ << e.text() << Qt::endl;
            status_ = SomeFailed;
        } catch (const Stop&) {
            finish(file, pages);
            throw;
        }
        finish(file, pages);
    }

    // The file's output once its pages are read: its own file in the output folder, or
    // the document of its format on standard output. An unreadable file gets none.
    void finish(const QString& file, const QList<PlacedPage>& pages) {
        if (pages.isEmpty())
            return;
        if (request_.outputDir.isEmpty()) {
            if (format_ == OutputFormat::Json)  // one document a line per file
                out_ << QString::fromUtf8(jsonDocument(file, pages, false)) << '\n';
            else if (format_ == OutputFormat::Hocr)
                hocrPages_ += pages;
            out_.flush();
            return;
        }
        QByteArray content;
        switch (format_) {
            case OutputFormat::Text:
                for (const PlacedPage& page : pages)
                    for (const PlacedLine& line : page.lines)
                        content += line.text.toUtf8() + '\n';
                break;
            case OutputFormat::Json:
                content = jsonDocument(file, pages, true);
                break;
            case OutputFormat::Hocr:
                content = hocrDocument(pages, languageTag(request_.language));
                break;
        }
        const QString path =
            QDir(request_.outputDir).filePath(outputName(file, outputExtension(format_), taken_));
        QSaveFile saved(path);
        if (!saved.open(QIODevice::WriteOnly) || saved.write(content) != content.size() ||
            !saved.commit()) {
            err_ << path << u"：无法写入输出文件（"_s << saved.errorString() << u"）"_s << Qt::endl;
            status_ = SomeFailed;
        }
    }

    // The page of the PDF: the picture as the file gave it, with the lines laid over it
    // where the service read any. A page that cannot be written ends the PDF there.
    void addPdfPage(const QString& entry, const QImage& read, const PlacedPage& placed,
                    bool recognised) {
        if (!pdf_ || !pdf_->isOpen())
            return;
        SearchablePage page;
        try {
            if (const std::optional<PageRef> ref = parsePageEntry(entry))
                page = renderedPdfPage(read, loader_.document()->pageSizePoints(ref->page - 1),
                                       placed.size);
            else
                page = pictureFilePage(entry, read, placed.size);
        } catch (const Error& e) {
            err_ << e.text() << Qt::endl;
            status_ = SomeFailed;
            return;
        }
        if (recognised)
            page.lines = placed.lines;
        if (!pdf_->addPage(page)) {
            err_ << pdf_->errorString() << Qt::endl;
            pdf_->close();
            status_ = SomeFailed;
        }
    }

    LoadedPicture load(const QString& file, const QString& entry) {
        if (entryKind(entry) == EntryKind::Unsupported)
            throw Error(file + u"：不支持的文件格式，目前仅支持jpg,png,gif,bmp,pdf格式"_s);
        // Shrunk while decoding where the codec can, as below anyway.
        LoadedEntry loaded = loader_.load(entry, {}, true);
        if (!loaded.incomplete.isEmpty()) {
            err_ << loaded.incomplete << Qt::endl;  // what decoded is still read
            status_ = SomeFailed;
        }
        QImage picture = loaded.picture;
        if (oversizeSide(picture.size()) != OversizeSide::None)
            picture =
                resizeBicubic(picture, zoomedSize(picture.size(), shrinkPercent(picture.size())));
        return {std::move(picture), std::move(loaded.picture)};
    }

    // The page's lines; `read` tells whether the service read the picture (a reply with
    // words), rather than answering with what the pane shows in their place.
    QList<PlacedLine> linesOf(const Picture& picture, bool& read) {
        if (request_.columns) {
            QList<PlacedLine> lines = columnLines(picture);
            read = !lines.isEmpty();
            return lines;
        }
        const RecognitionReply reply = send(picture.image, picture.batch, false, boxes_);
        const std::optional<QList<PlacedLine>> lines =
            placed() ? paneOrderedLines(reply.text, request_.vertical, request_.rightToLeft)
                     : std::nullopt;
        if (format_ == OutputFormat::Text) {
            const QStringList texts =
                resultLines(reply.text, request_.vertical, request_.rightToLeft);
            read = lines && textsOf(*lines) == texts;
            return read ? *lines : unplaced(texts);
        }
        if (!lines) {
            // What the pane would show instead of text goes with the problems.
            for (const QString& note : resultLines(reply.text, false, false))
                err_ << picture.file << u"："_s << note << Qt::endl;
            status_ = SomeFailed;
            return {};
        }
        read = true;
        return *lines;
    }

    void write(const QList<PlacedLine>& lines) {
        for (const PlacedLine& line : lines)
            out_ << line.text << '\n';
        out_.flush();
    }

    // One request under the session's caps, with a token fetched first when none is held.
    RecognitionReply send(const QImage& image, bool batch, bool columnMode, const ModeBoxes& modes,
                          bool detailed = true) {
        checkCaps(batch);
        ensureToken();
        const SessionAnswer answer = session_.recognize({.picture = image,
                                                         .boxes = modes,
                                                         .language = request_.language,
                                                         .batch = batch,
                                                         .columnMode = columnMode,
                                                         .detailed = detailed && placed()});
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
    QList<PlacedLine> columnLines(const Picture& picture) {
        const QList<qint32> markers = columnMarkers(picture);
        const int columns = passColumns(markers, picture.image.width());
        QList<PlacedLine> lines;
        for (int column = 1; column <= columns; ++column) {
            const std::optional<PlacedLine> line = columnLine(picture, markers, columns, column);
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
            send(picture.image, picture.batch, false, columnFinderModes(), false);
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
    // Its box is the column's strip; its characters are placed in the whole picture.
    std::optional<PlacedLine> columnLine(const Picture& picture, const QList<qint32>& markers,
                                         int columns, int column) {
        const int left = markers[column - 1];
        const QRect strip(left, 0, markers[column] - left, picture.image.height());
        const RecognitionReply reply = send(picture.image.copy(strip), picture.batch, true, boxes_);
        const std::optional<QString> text = columnWordsLine(reply, columns, column);
        if (!text) {
            for (const QString& note : emptyColumnLines(reply.text, columns, column))
                err_ << picture.file << u"："_s << note << Qt::endl;
            return std::nullopt;
        }
        PlacedLine line{.text = *text};
        if (!placed())
            return line;
        line.box = strip;
        double confidenceSum = 0;
        int confident = 0;
        for (PlacedLine& entry : placedLines(reply.text).value_or(QList<PlacedLine>())) {
            movePlaced(entry, strip.topLeft());
            line.chars += entry.chars;
            if (entry.confidence >= 0) {
                confidenceSum += entry.confidence;
                ++confident;
            }
        }
        if (confident > 0)
            line.confidence = confidenceSum / confident;
        return line;
    }

    void stripLabels(const QString& file, QList<PlacedLine>& lines) {
        QStringList texts;
        for (const PlacedLine& line : lines)
            texts << line.text;
        const std::optional<qsizetype> stopped = stripColumnLabels(texts);
        for (qsizetype i = 0; i < lines.size(); ++i)
            lines[i].text = texts[i];
        if (stopped) {
            err_ << file << u"：第"_s << *stopped + 1 << u"行的列标识不是数字："_s
                 << texts[*stopped] << Qt::endl;
            status_ = SomeFailed;
        }
    }

    const CommandLineRequest& request_;
    const OutputFormat format_;
    RecognitionSession& session_;
    QTextStream& out_;
    QTextStream& err_;
    const ModeBoxes boxes_;
    SearchablePdfWriter* pdf_;  // null without --pdf
    PictureLoader loader_;
    int status_ = AllRecognized;
    QList<PlacedPage> hocrPages_;  // for one document on standard output
    QSet<QString> taken_;          // output file names given in this run
};

}  // namespace

int recognizeFiles(const CommandLineRequest& request, RecognitionSession& session, QTextStream& out,
                   QTextStream& err) {
    if (!languageTypeCodes().contains(request.language)) {
        err << u"未知的识别语言代码："_s << request.language << u"。可用的代码："_s
            << languageTypeCodes().join(u' ') << Qt::endl;
        return Refused;
    }
    const std::optional<OutputFormat> format = outputFormatNamed(request.format);
    if (!format) {
        err << u"未知的输出格式："_s << request.format << u"。可用的格式："_s
            << outputFormatNames().join(u' ') << Qt::endl;
        return Refused;
    }
    if (!request.outputDir.isEmpty() && !QDir().mkpath(request.outputDir)) {
        err << u"无法创建输出文件夹："_s << request.outputDir << Qt::endl;
        return Refused;
    }
    std::optional<SearchablePdfWriter> pdf;
    if (!request.pdf.isEmpty()) {
        pdf.emplace(request.pdf);
        if (!pdf->open()) {
            err << pdf->errorString() << Qt::endl;
            return Refused;
        }
    }
    int status = Run(request, *format, session, out, err, pdf ? &*pdf : nullptr).recognizeAll();
    if (pdf && pdf->isOpen() && !pdf->close()) {
        err << pdf->errorString() << Qt::endl;  // not a page could be read
        status = std::max(status, int(SomeFailed));
    }
    return status;
}

}  // namespace moye
