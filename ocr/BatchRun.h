#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QTimer;

namespace moye {

class Clock;
class SearchablePdfWriter;
struct SearchablePage;

// One batch recognition: the walk's timer (Timer3), its counts and elapsed clock, and
// the flag that makes a tick arriving inside an entry's work return at once.
class BatchRun : public QObject {
    Q_OBJECT

public:
    static constexpr int TickMs = 200;

    BatchRun(const Clock& clock, QObject* parent = nullptr);
    ~BatchRun() override;

    // Starts counting a walk over `total` entries and switches the timer on.
    void start(int total);
    // Switches the timer off; the counts stay for the closing texts.
    void stop();
    bool running() const;

    // Held while one entry is loaded and recognised: counts it as done and marks the
    // walk busy until the guard goes, on every path.
    class Entry {
    public:
        explicit Entry(BatchRun& run);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        BatchRun& run_;
    };
    // Counts an entry that needed no work (a missing file).
    void countPassedOver() { ++done_; }
    bool entryInProgress() const { return entryInProgress_; }

    int done() const { return done_; }
    int total() const { return total_; }
    qint64 elapsedSeconds() const;

    QString progressText() const;  // "已识别：3张，总计图片：10张。已用时间:…"
    QString endText(bool stopped) const;  // finished, or stopped by the user
    QString startText() const;            // "总计N张，批量识别进行中……"

    // --- A searchable PDF of the walk's pictures, written page by page as entries finish
    // Starts one; false, with the reason in `error`, when the file cannot be written.
    bool startPdf(const QString& path, QString& error);
    bool writingPdf() const { return pdf_ != nullptr; }
    // Adds an entry's page: empty, or why it could not be written (the PDF then ends with
    // the pages before it).
    QString addPdfPage(const SearchablePage& page);
    // Ends the PDF: what to tell the user, the file and its pages, or why there is none.
    QString finishPdf();

Q_SIGNALS:
    void tick();  // Timer3: one step of the walk

private:
    const Clock& clock_;
    QTimer* timer_;
    qint64 startTick_ = 0;
    int done_ = 0;
    int total_ = 0;
    bool entryInProgress_ = false;
    std::unique_ptr<SearchablePdfWriter> pdf_;
};

}  // namespace moye
