/*
 * Steps through a picture's columns with a timer setting the pace. beforeRequest() arms the pass
 * at the first column, columnAnswered() moves on, and end() reports and resets.
 */
#include "ocr/ColumnPass.h"

#include "vertical/ColumnMarkers.h"

#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace moye {

ColumnPass::ColumnPass(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
    timer_->setObjectName(u"Timer1"_s);
    timer_->setInterval(TickMs);
    connect(timer_, &QTimer::timeout, this, &ColumnPass::tick);
}

void ColumnPass::setNext(int column) {
    // Without a change there is no signal, so a field that shows the number can write it back
    // without a loop.
    if (column == next_)
        return;
    next_ = column;
    Q_EMIT nextColumnChanged(next_);
}

void ColumnPass::setNextColumn(int column) {
    setNext(std::max(1, column));
}

bool ColumnPass::pastLastColumn(const QList<qint32>& markers, int span) const {
    return next_ > columnsWithin(markers, span);
}

void ColumnPass::beforeRequest(bool singleStep) {
    if (next_ != 1)
        return;
    networkErrors_ = 0;
    // A running timer is left alone, since starting it again would restart its interval.
    if (!singleStep && !timer_->isActive())
        timer_->start();
}

bool ColumnPass::timerRunning() const {
    return timer_->isActive();
}

void ColumnPass::columnAnswered() {
    setNext(next_ + 1);
}

ColumnPass::Summary ColumnPass::end() {
    timer_->stop();
    // Taken before the reset below; next_ is the column not yet answered, so 6 means 5 done.
    const Summary summary{next_ - 1, networkErrors_};
    setNext(1);
    return summary;
}

QString ColumnPass::progressText(int columnsDrawn, int markerCount) const {
    // Markers bound one column fewer than their number: with 11 markers and next_ at 4, 3 of 10
    // are done, 30.00%.
    const double done = markerCount > 1 ? double(next_ - 1) / double(markerCount - 1) * 100.0 : 0;
    return u"正在识别第"_s + QString::number(next_) + u"列，总共"_s +
           QString::number(columnsDrawn) + u"列，已完成:"_s + QString::number(done, 'f', 2) +
           u"%"_s;
}

}  // namespace moye
