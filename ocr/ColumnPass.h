#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QTimer;

namespace moye {

// The column pass of vertical recognition: which column goes next (shown in Edit7),
// the timer that sends one column per tick (Timer1), the failures of this pass and the
// status line to put back at its end.
class ColumnPass : public QObject {
    Q_OBJECT

public:
    static constexpr int TickMs = 500;

    explicit ColumnPass(QObject* parent = nullptr);

    // 1-based, counted from the left: column k lies between markers k − 1 and k.
    int nextColumn() const { return next_; }
    // The user typed another column number; below 1 means the first.
    void setNextColumn(int column);
    bool atFirstColumn() const { return next_ == 1; }
    // The next column has no right marker, or that marker lies past `span` (the
    // picture's width, or the rectangle's in partial mode).
    bool pastLastColumn(const QList<qint32>& markers, int span) const;

    // A request of the pass is about to go out: at the first column the failures are
    // reset and, unless stepping by hand, the timer starts.
    void beforeRequest(bool singleStep);
    bool timerRunning() const;
    void columnAnswered();  // the next request sends the next column
    void requestFailed() { ++networkErrors_; }

    struct Summary {
        int columns = 0;  // columns sent in this pass
        int networkErrors = 0;
    };
    // Timer off and back to the first column.
    Summary end();

    // "正在识别第k列，总共N列，已完成:x.xx%" while a column is sent.
    QString progressText(int columnsDrawn, int markerCount) const;

Q_SIGNALS:
    void tick();  // Timer1: the next column
    void nextColumnChanged(int column);

private:
    void setNext(int column);

    QTimer* timer_;
    int next_ = 1;
    int networkErrors_ = 0;
};

}  // namespace moye
