#pragma once

#include "app/AppState.h"
#include "intake/ClipboardMonitor.h"
#include "ocr/Recognition.h"
#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "text/CorrectionTables.h"
#include "text/ScriptConversion.h"
#include "view/PictureDocument.h"

#include <QMainWindow>
#include <memory>
#include <optional>

namespace Ui {
class TForm1;
}
namespace moye {
struct Services;
class BatchRun;
class GlobalHotkey;
class ColumnPass;
class MarkerEditor;
struct MarkerCanvas;
struct PointerEffects;
class HttpError;
class SettingsStore;
class HttpClient;
class RecognitionSession;
class PictureLoader;
struct UpdateReply;
class ProofLinks;
class DoubtPopup;
struct PaneLine;
}  // namespace moye
namespace moye {
class SpeechWorker;
struct SpeechStatus;
}  // namespace moye
class QTimer;
class QMouseEvent;
class QWheelEvent;
class TForm2;

// The main window. Handlers carry the names of their control and event and are run by
// the controls' signals and events only; each group is defined in its subsystem's
// folder (app/TForm1_shell.cpp for the shell). A handler reads controls, calls an owner
// or the logic, writes controls. What has a life of its own (a batch, a column pass)
// is a small owner object of its subsystem.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(moye::Services& services, QWidget* parent = nullptr);
    ~TForm1() override;  // runs FormDestroy

    // The window's font (宋体, 13 pixels, by the installed family it shows). Made the
    // application's font before the window is created, its widgets take it as they are
    // built instead of each being laid out again when the window sets it.
    static QFont designedFont();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // --- Application shell (app/TForm1_shell.cpp)
    void FormCreate();
    // The status label's own text (update news, the file count, batch progress); a
    // column pass shows its progress over it and puts it back at the end.
    void setStatusNote(const QString& text);
    void FormDestroy();
    void Button30Click();  // shows or hides the main menu

    // --- Help, about and window commands (app/TForm1_help.cpp)
    void wireHelpHandlers();
    void N1Click();  // the menu "文件" opens
    void N21Click();
    void N22Click();  // restores the layout
    void N24Click();  // about
    void N31Click();  // stay on top, or not
    void OCR1Click();
    void DPI1Click();
    void Label10Click();  // the illustrated guide for vertical text
    void Label10MouseEnter();
    void Label10MouseLeave();
    void PageControl1Change();
    void ComboBox1Change();

    // --- Update check (update/TForm1_update.cpp)
    void wireUpdateHandlers();  // and starts the check of this run
    void updateReplyArrived(const moye::UpdateReply& reply);
    void openNewVersion();
    void update_app();    // downloads, verifies and starts the new program file, then ends
    void Label11Click();  // opens the news or download address
    void Label11MouseEnter();
    void Label11MouseLeave();

    // --- OCR service client (ocr/TForm1_service.cpp)
    void NetHTTPClient1ReceiveData(qint64 readCount, qint64 contentLength);
    void Button3Click();   // token request
    void Button16Click();  // shows the credentials dialog
    void credentialsSaved(const QString& apiKey, const QString& secretKey);
    void storeToken(const QString& token);

    // --- Recognition (ocr/TForm1_recognition.cpp)
    enum class Caller { User, Timer1, Timer3 };  // Timer3: a batch request
    void Button2Click(Caller caller = Caller::User);
    void Timer1Timer();
    void CheckBox1Click(QObject* sender);  // the four exclusive operation boxes
    void CheckBox3Click();
    void CheckBox20Click();
    void CheckBox21Click();
    void sendRecognition(Caller caller, bool columnMode, qint64 startTick);
    moye::SentPicture pictureForRequest(bool columnMode) const;
    // Whether the request asks for the places of the lines and characters.
    bool wantsPlaces(const moye::ModeBoxes& boxes) const;
    moye::ModeBoxes modeBoxes() const;
    // The columns of the pass: those within the picture, or within the rectangle.
    int columnsOfPass() const;
    void recognitionFailed(const moye::HttpError& error, bool columnMode);
    void assembleResult(const moye::RecognitionReply& reply, bool columnMode, qint64 startTick,
                        const moye::SentPicture& sent);
    // A line of the upper pane written by the program, at the end or (column mode, right to
    // left) at the top; where its text begins.
    int writeMemo1Line(const QString& line, bool atTop);
    void endColumnPass();
    void tokenDropped();
    void playCompletionSound();
    // Markers in the gaps between recognised columns (ocr/TForm1_columnFinder.cpp)
    void Button40Click();
    void layFoundMarkers(const QList<qint32>& found);
    std::optional<int> checkedLanguage() const;  // the first checked language button
    void tokenBeforeRequest();                   // the embedded service opened, or a token fetched

    // --- Proofreading against the picture (ocr/TForm1_proof.cpp)
    void wireProofHandlers();
    void LineBoxes1Click();        // the recognised lines' boxes over the picture, or not
    void NextDoubtful1Click();     // the next doubtful character, with its piece of the picture
    void CheckBoxDoubtfulClick();  // doubtful characters marked or not (kept in set.dat)
    void Memo1CaretMoved();        // the matching line's box outlined and scrolled to
    void Memo1Changed(int position, int removed, int added);  // ties edited away let go
    void Image1LineClick(QPoint at);                          // the line's text selected
    // The ties of a recognition's lines and doubtful characters to the text just written.
    void linkRecognition(const QString& reply, const QList<moye::PaneLine>& lines,
                         const QList<int>& starts, const moye::SentPicture& sent);
    void proofPictureChanged();  // the picture the boxes belong to is gone
    void showLineBoxes();
    void showDoubtMarks();
    std::unique_ptr<moye::ProofLinks> proof_;
    moye::DoubtPopup* doubtPopup_ = nullptr;
    QPoint imagePressAt_;          // where a press on the picture began, on the screen
    bool jumpingToDoubt_ = false;  // the caret moves to a doubtful character

    // --- Batch recognition (ocr/TForm1_batch.cpp)
    void Button17Click();   // start
    void PDF3Click();       // start, writing a searchable PDF as well
    void Timer3Timer();     // one entry
    void Button20Click();   // stop
    void stopBatchAtCap();  // the day's batch cap of the shared pair is reached
    // A batch from the selected entry, writing its searchable PDF to pdfPath unless empty.
    void startBatch(const QString& pdfPath);
    void finishBatchControls();
    void finishBatchPdf();
    void recognizeBatchEntry(const QString& entry, const QString& number);
    void addBatchPdfPage(const QString& entry);

    // --- Image view and zoom (view/TForm1_view.cpp)
    void ShowLoadedImage();
    void ZoomStep(bool in);
    void AutoShrink();
    // A new picture into the working picture and the view (ShowLoadedImage follows).
    void loadPicture(const QImage& picture);
    // The view after a zoom of the picture: markers and status line follow.
    void showZoomed();
    QString BuildStatusText() const;
    void setStatusLine(const QString& text);
    void Button31Click();  // zoom in
    void Button32Click();  // zoom out
    void N47Click();       // cancel zoom
    void Image1MouseEnter();
    void Image1MouseLeave();
    bool wheelOverImage(QWheelEvent* event);
    // Pointer entering and leaving the picture, and a click on a line's box.
    void imageEvent(QEvent* event);

    // --- Rotation and threshold (view/TForm1_rotation.cpp)
    void wireRotationHandlers();
    void Button22Click(bool pressedItself);  // rotate; the button itself adds 1 to the angle
    void Button25Click();                    // angle + 1, rotate
    void Button26Click();                    // angle - 1, rotate
    void Button27Click();                    // threshold
    void Button28Click();                    // undo the threshold
    void Edit10KeyDown(int key);             // arrows: threshold -/+ 0.1, apply

    // --- Column markers, column detection and the vertical page (vertical/TForm1_markers.cpp)
    void wireMarkerHandlers();
    bool markerEvent(QObject* watched, QEvent* event);  // pointer, keys and held buttons
    void RebuildColumnMarkers();
    void DrawColumnMarkers();
    void RestoreSelectionView();
    void Edit2Change();                     // start, interval or line style changed
    void Edit4Edited(const QString& text);  // the start typed
    void Edit5Edited(const QString& text);  // the interval typed
    // The grid's start and interval shown in their fields; unless quiet, the grid follows.
    void showGridFields(bool quiet);
    void Button4Click();   // add a marker
    void Button6Click();   // remove the last marker
    void N53Click();       // delete the marker the menu item names
    void Button34Click();  // cancel all markers
    void Button8Click();   // interval + 1
    void Button9Click();   // interval − 1
    void Button8MouseDown();
    void Button9MouseDown();
    void Button8MouseUp();  // either interval button released
    void Timer2Timer(bool up);
    void Edit4KeyDown(int key);
    void Edit5KeyDown(int key);
    void Edit5Exit();
    void Image1DblClick();  // line style
    void Button10Click();   // automatic markers
    void Button29Click();   // start vertical recognition
    void Button7Click();    // strip the column labels
    void showMarkersCleared();
    void askForPicture();

    // --- Pointer editing and the selection rectangle (vertical/TForm1_pointer.cpp)
    void Button36Click();  // enter partial recognition
    void Button37Click();  // leave it
    void Image1MouseDown(QMouseEvent* event);
    void Image1MouseMove(QMouseEvent* event);
    void Image1MouseUp(QMouseEvent* event);
    moye::MarkerCanvas markerCanvas();
    void applyPointerEffects(const moye::PointerEffects& effects);

    // --- Image file list and loading (intake/TForm1_loading.cpp, intake/TForm1_list.cpp)
    void Button5Click();   // open files
    void Button33Click();  // the picture source menu
    void N19Click();       // delete the current entry
    void N28Click();       // remove entries whose file is gone
    void N33Click();       // save the list
    void N34Click();       // load a list
    void N35Click();       // clear the list
    void N39Click();       // clear the picture
    void ListBox1MouseEnter();
    void ListBox1MouseLeave();
    void ListBox1Click();
    void LoadEntry(const QString& entry);
    int OpenPdfDocument(const QString& path);
    void CheckBox16Click();
    void CheckBox17Click();
    void Edit6Exit();
    void Edit6KeyPress();           // the Enter key
    void selectListEntry(int row);  // selects without loading
    void clearView();               // empties the view, not the working picture

    // --- Export of PDF pages and of the picture shown (intake/TForm1_export.cpp)
    void wireExportHandlers();
    void PDF1Click();  // every page of the open PDF as a JPEG file
    void PopupMenu2Popup();
    void N37Click();  // the picture as shown, as a JPEG file

    // --- Clipboard, capture and dropped files (intake/TForm1_clipboard.cpp)
    void Button1Click();  // paste, with retries
    bool TryPasteClipboard(int attempt);
    void Action1Execute();   // Ctrl+V, before any control sees it
    void WMDrawClipboard();  // the clipboard changed
    void WMHotKey();         // Ctrl+Alt+D from anywhere
    void CTRLALTA1Click();   // capture an area, window visible
    void N26Click();         // capture an area, window hidden
    void dropFiles(const QStringList& paths);
    bool windowLevelEvent(QObject* watched, QEvent* event);  // Ctrl+V and dropped files

    // --- Capture command, hotkey notice, the monitor's memory (intake/TForm1_clipboard.cpp)
    void wireCaptureHandlers();
    void captureCommand();     // `moye_ocr --capture`, from this start or a later one
    void hotkeyUnavailable();  // tells once in Memo2 how to bind the capture command
    moye::ClipboardMonitor clipboardMonitor_;  // what was pasted last
    bool capturing_ = false;                   // a capture is under way

    // --- Speech (speech/TForm1_speech.cpp)
    void wireSpeechHandlers();
    void Button18Click();  // read the selection aloud
    void Button19Click();  // save the selection as MP3, then play it
    void WMSpeechStatus(const moye::SpeechStatus& status);
    void readAloud(const QString& saveTarget);
    QString selectedSpeechText() const;
    moye::SpeechWorker* speechWorker_ = nullptr;  // created by the first request
    // Shown while the worker fetches a token; a window closed meanwhile restores it.
    std::optional<moye::BusyCursor> speechBusyCursor_;
    // --- Text tools: script conversion, error-word tables, the panes (text/TForm1_text.cpp)
    void wireTextHandlers();
    void LoadCorrectionTables();  // at start: the table list and the first table
    void Button12Click();         // upper pane to simplified
    void Button35Click();         // upper pane to traditional
    void Button11Click();         // lower pane: to traditional, else to simplified
    void ComboBox2Select();
    void Button14Click();  // opens the current table in the lower pane
    void Button15Click();  // saves it
    void Button13Click();  // replaces in the upper pane
    void Button21Click();  // replaces in the lower pane
    void CheckBox5Click();
    void CheckBox6Click();
    void Memo1DblClick();
    void Memo2DblClick();
    void Memo1Enter();
    void Memo2Enter();
    void Button24Click();  // moves the working pane's text to the clipboard
    void setTableEditable(bool editable);
    QString tablePath(const QString& fileName) const;
    bool restoreWordAtSelection(class QPlainTextEdit* pane);
    moye::ScriptConverter& scriptConverter();
    std::unique_ptr<moye::ScriptConverter> scriptConverter_;  // OpenCC, loaded on first use
    moye::CorrectionTables correctionTables_;                 // owns CorrectionTable
    int comboBox2Tag_ = 0;                                    // the table item selected last
    int button24Tag_ = 0;     // the pane Button24 copies: 0 upper, 1 lower
    int doubleClickAt_ = -1;  // the character under the pointer of the last double click

    // --- Translation (translate/TForm1_translate.cpp)
    void wireTranslateHandlers();
    void Button39Click();    // translates the upper pane into the lower one
    void ComboBox3Change();  // both language lists

    // --- Building and wiring the window (app/TForm1.cpp)
    // Connects a signal to a handler run inside the handler guard.
    template <class Sender, class Signal>
    void on(Sender* sender, Signal signal, void (TForm1::*handler)());
    void wireHandlers();
    void applyDesignedFonts();
    void guarded(void (TForm1::*handler)());
    void describeForAssistiveTechnology();
    void addMemo2Line(const QString& line);
    moye::SettingsStore& settingsStore();

    std::unique_ptr<Ui::TForm1> ui;
    moye::Services& services_;
    moye::AppState state_;
    moye::PictureDocument picture_;  // the working picture, its bases and the zoom
    QString statusNote_;             // what the status label shows outside a column pass
    std::unique_ptr<moye::SettingsStore> settingsStore_;
    TForm2* form2_ = nullptr;

    // Components without a place on screen.
    std::unique_ptr<moye::HttpClient> NetHTTPClient1;  // the one HTTP client of the window
    std::unique_ptr<moye::PictureLoader> FCtrl;        // the open PDF document, on first use
    moye::ColumnPass* columnPass_;                     // owns Timer1 (500 ms)
    moye::BatchRun* batch_;                            // owns Timer3 (200 ms)
    std::unique_ptr<moye::GlobalHotkey> hotkey_;       // registered from start to shutdown
    moye::MarkerEditor* markers_;                      // owns Timer2 (100 ms)
    int wheelRemainder_ = 0;                           // wheel turn short of a notch
    int listRowAtPress_ = -1;             // the list's current row when a mouse press began
    int listEncoding_ = 0;                // moye::TextEncoding of the list file last loaded
    moye::FileDialogOptions OpenDialog1;  // images and PDF files to open
    moye::FileDialogOptions SaveDialog2;  // image list to save
    moye::FileDialogOptions OpenDialog2;  // image list to load
    moye::FileDialogOptions SaveDialog1;  // speech saved as MP3
    moye::FileDialogOptions SaveDialog3;  // current picture saved as JPEG

    // Service, keys, token, caps and counters of recognition; Edit1 shows its token.
    std::unique_ptr<moye::RecognitionSession> session_;
};
