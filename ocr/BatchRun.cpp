#include "ocr/BatchRun.h"

#include "ocr/Batch.h"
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

BatchRun::Entry::Entry(BatchRun& run) : run_(run) {
    run_.entryInProgress_ = true;
    ++run_.done_;
}

BatchRun::Entry::~Entry() {
    run_.entryInProgress_ = false;
}

qint64 BatchRun::elapsedSeconds() const {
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
