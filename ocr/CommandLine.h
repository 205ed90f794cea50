#pragma once

#include <QStringList>
#include <QTextStream>

namespace moye {

class RecognitionSession;

// `moye_ocr --recognize FILE...`: what the window would put in the upper pane for each
// picture, through the same loading, request and result code and the configured service.
// With `columns`, each picture is read once with word positions, gets a marker in every
// gap between the columns found, and its columns are sent one by one and labelled, as
// the window's column pass does.
struct CommandLineRequest {
    QStringList files;
    bool accurate = false;  // the high-accuracy operations
    bool vertical = false;  // the whole page with word positions, in vertical order
    bool rightToLeft = true;
    bool columns = false;      // column by column between markers from the found columns
    bool stripLabels = false;  // with columns: the "列n " labels taken off
    QString language = QStringLiteral("CHN_ENG");
    // "txt" (the pane's lines), "json" or "hocr" (lines with their boxes, characters with
    // their places and confidences where the service gives them).
    QString format = QStringLiteral("txt");
    // Empty: everything to `out`; otherwise one file per input in this folder (made when
    // missing), named after the input with the format's extension.
    QString outputDir;
    // Not empty: also one PDF of all pictures with their text laid invisibly over each
    // line (searchable and copyable), written page by page.
    QString pdf;
};

// Exit statuses of the command line.
enum CommandLineStatus {
    AllRecognized = 0,
    SomeFailed = 1,  // a file could not be read, the service failed or refused one picture
    Refused = 2,     // nothing more was sent: a daily cap, or a request that cannot be made
                     // (an unknown language or format, an output folder or a PDF file that
                     // cannot be made)
};

// Recognises every file (every page of a PDF), writing text to `out` and problems to
// `err`, through the window's recognition session (its caps, counters and token): a
// run over more than one picture counts as a batch. A refusal by a cap ends the run.
// Returns a CommandLineStatus: SomeFailed for a file that cannot be read, a PDF without
// a page, a picture that decodes only in part (what decoded is still recognised) or a
// refusal of the service, or a PDF page that could not be written; the other files are
// still done.
int recognizeFiles(const CommandLineRequest& request, RecognitionSession& session, QTextStream& out,
                   QTextStream& err);

}  // namespace moye
