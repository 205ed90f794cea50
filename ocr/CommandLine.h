#pragma once

#include "ocr/Credentials.h"

#include <QStringList>
#include <QTextStream>

namespace moye {

class HttpClient;

// `moye_ocr --recognize FILE...`: what the window would put in the upper pane for each
// picture, through the same loading, request and result code and the configured service.
struct CommandLineRequest {
    QStringList files;
    bool accurate = false;  // the high-accuracy operations
    bool vertical = false;  // the whole page with word positions, in vertical order
    bool rightToLeft = true;
    QString language = QStringLiteral("CHN_ENG");
};

// Recognises every file (every page of a PDF), writing text to `out` and problems to
// `err`. Returns the exit status: 0 when every file was recognised whole, 1 otherwise: a
// file that cannot be read, a PDF without a page, a picture that decodes only in part
// (what decoded is still recognised), a refusal of the service. The other files are
// still done.
int recognizeFiles(const CommandLineRequest& request, HttpClient& client,
                   const DeploySettings& settings, const KeyPair& own, QTextStream& out,
                   QTextStream& err);

}  // namespace moye
