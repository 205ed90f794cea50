#include "engine/TesseractEngine.h"

#include "platform/Error.h"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <algorithm>
#include <string>
#include <vector>

namespace moye {
namespace {

constexpr int kAssumedDpi = 300;

}  // namespace

TesseractEngine::TesseractEngine(const QString& languages)
    : api_(std::make_unique<tesseract::TessBaseAPI>()) {
    // The ambiguity tables of a language serve the legacy classifier only, never the LSTM
    // reader used here, and take a fifth of a Chinese model's loading (measured: 0.1 s of
    // 0.5 s for chi_tra). Tesseract skips them only while this switch is on at Init; it is
    // turned off again at once, since Recognize reads it too.
    const std::vector<std::string> names = {"tessedit_ambigs_training"}, values = {"1"};
    if (api_->Init(nullptr, languages.toUtf8().constData(), tesseract::OEM_LSTM_ONLY, nullptr, 0,
                   &names, &values, false) != 0 ||
        !api_->SetVariable("tessedit_ambigs_training", "0"))
        throw Error(u"识别引擎无法加载语言数据：" + languages);
    api_->SetVariable("debug_file", "/dev/null");
}

TesseractEngine::~TesseractEngine() {
    if (api_)
        api_->End();
}

QStringList TesseractEngine::installedLanguages() {
    tesseract::TessBaseAPI probe;
    QStringList out;
    // Initialising with the smallest installed pack is enough to read the folder.
    if (probe.Init(nullptr, "osd", tesseract::OEM_DEFAULT) != 0 &&
        probe.Init(nullptr, "eng", tesseract::OEM_DEFAULT) != 0)
        return out;
    std::vector<std::string> languages;
    probe.GetAvailableLanguagesAsVector(&languages);
    for (const std::string& l : languages)
        out << QString::fromStdString(l);
    probe.End();
    return out;
}

Recognition TesseractEngine::recognize(const QImage& grey, Layout layout) {
    // Tesseract's OpenMP regions run on the calling thread alone: its default threading
    // is several times slower on a small machine. The setting belongs to this thread.
    omp_set_max_active_levels(0);
    Recognition result;
    api_->SetPageSegMode(layout == Layout::VerticalBlock ? tesseract::PSM_SINGLE_BLOCK_VERT_TEXT
                         : layout == Layout::Line        ? tesseract::PSM_SINGLE_LINE
                                                         : tesseract::PSM_SINGLE_BLOCK);
    api_->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    // Tesseract sizes its noise filters by the resolution; pictures here are scans and
    // renders of print at about this density, and a picture says nothing of its own.
    api_->SetSourceResolution(kAssumedDpi);
    if (api_->Recognize(nullptr) != 0) {
        result.failed = true;
        api_->Clear();
        return result;
    }
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    if (!it) {
        result.failed = true;
        api_->Clear();
        return result;
    }
    result.meanConfidence = api_->MeanTextConf();
    constexpr auto level = tesseract::RIL_TEXTLINE;
    do {
        std::unique_ptr<char[]> text(it->GetUTF8Text(level));
        if (!text)
            continue;
        QString line = QString::fromUtf8(text.get()).trimmed();
        if (line.isEmpty())
            continue;
        int left = 0, top = 0, right = 0, bottom = 0;
        it->BoundingBox(level, &left, &top, &right, &bottom);
        result.lines << RecognizedLine{line,
                                       QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))};
    } while (it->Next(level));
    it->Begin();
    do {
        std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_SYMBOL));
        if (!text)
            continue;
        const float confidence = it->Confidence(tesseract::RIL_SYMBOL) / 100.0f;
        // Where the character stands along the line: across a row, down a column.
        int left = 0, top = 0, right = 0, bottom = 0;
        it->BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom);
        const bool down = layout == Layout::VerticalBlock;
        const float length = float(std::max(1, down ? grey.height() : grey.width()));
        const float from = float(down ? top : left) / length;
        const float to = float(down ? bottom : right) / length;
        for (char32_t c : QString::fromUtf8(text.get()).toUcs4())
            result.characters << ReadChar{c, confidence, {}, from, to};
    } while (it->Next(tesseract::RIL_SYMBOL));
    api_->Clear();
    return result;
}

}  // namespace moye
