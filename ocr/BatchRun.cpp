/*
 * Keeps the state of a batch walk: a repeating timer whose timeouts go out as tick(), the counts,
 * the start time and the PDF being written. The work itself is the caller's, which starts the
 * walk, holds an Entry around each picture and asks for the texts. The PDF has its own start, add
 * and finish calls, and stop() does not end it.
 */
#include "ocr/BatchRun.h"

#include "ocr/Batch.h"
#include "ocr/SearchablePdf.h"
#include "platform/Clock.h"

#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace moye {

BatchRun::BatchRun(const Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), timer_(new QTimer(this)) {
    timer_->setObjectName(u"Timer3"_s);
    timer_->setInterval(TickMs);
    connect(timer_, &QTimer::timeout, this, &BatchRun::tick);
}

BatchRun::~BatchRun() = default;  // a PDF still open keeps the pages written

void BatchRun::start(int total) {
    startTick_ = clock_.tickMs();
    done_ = 0;
    total_ = total;
    timer_->start();
}

void BatchRun::stop() {
    timer_->stop();
}

bool BatchRun::running() const {
    return timer_->isActive();
}

// Counted at the beginning of the work, so the progress text includes the picture in hand and an
// entry that fails still counts.
BatchRun::Entry::Entry(BatchRun& run) : run_(run) {
    run_.entryInProgress_ = true;
    ++run_.done_;
}

BatchRun::Entry::~Entry() {
    run_.entryInProgress_ = false;
}

qint64 BatchRun::elapsedSeconds() const {
    // Whole seconds, the rest dropped: 1999 ms give 1.
    return (clock_.tickMs() - startTick_) / 1000;
}

QString BatchRun::progressText() const {
    return batchProgressText(done_, total_, elapsedSeconds());
}

QString BatchRun::endText(bool stopped) const {
    return batchEndText(stopped, done_, elapsedSeconds());
}

QString BatchRun::startText() const {
    return u"总计"_s + QString::number(total_) + u"张，批量识别进行中……"_s;
}

}  // namespace moye

namespace moye {

bool BatchRun::startPdf(const QString& path, QString& error) {
    auto pdf = std::make_unique<SearchablePdfWriter>(path);
    if (!pdf->open()) {
        error = pdf->errorString();
        return false;
    }
    // Taken over only once it is open, so a failed start leaves pdf_ as it was.
    pdf_ = std::move(pdf);
    return true;
}

QString BatchRun::addPdfPage(const SearchablePage& page) {
    if (!pdf_ || !pdf_->isOpen())
        return {};  // ended by an earlier failure, which was told
    if (pdf_->addPage(page))
        return {};
    const QString error = pdf_->errorString();
    // Closed but not released: writingPdf() stays true, and the isOpen() test above skips the
    // later pages silently until finishPdf().
    pdf_->close();
    if (pdf_->pageCount() == 0)
        return error + u"，未保存PDF文件。"_s;
    return error + u"。PDF文件保留了此前的"_s + QString::number(pdf_->pageCount()) + u"页。"_s;
}

QString BatchRun::finishPdf() {
    if (!pdf_)
        return {};
    // Moved out first, so pdf_ is null on every path below and a second call returns an empty
    // text.
    const std::unique_ptr<SearchablePdfWriter> pdf = std::move(pdf_);
    if (!pdf->isOpen())
        return {};  // its failure was told when it happened
    if (!pdf->close())
        return pdf->errorString();
    return u"可搜索PDF已保存："_s + pdf->path() + u"（共"_s + QString::number(pdf->pageCount()) +
           u"页）"_s;
}

}  // namespace moye
