#include "app/TForm1.h"

#include "app/Services.h"
#include "app/SettingsStore.h"
#include "app/StartText.h"
#include "intake/PictureLoader.h"
#include "net/HttpClient.h"
#include "ocr/BatchRun.h"
#include "ocr/ColumnPass.h"
#include "ocr/DoubtPopup.h"
#include "ocr/ProofLinks.h"
#include "ocr/RecognitionSession.h"
#include "ocr/TForm2.h"
#include "platform/Clipboard.h"
#include "platform/FontNames.h"
#include "platform/GlobalHotkey.h"
#include "platform/HandlerGuard.h"
#include "platform/SecretProtector.h"
#include "ui_TForm1.h"
#include "vertical/MarkerEditor.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

TForm1::TForm1(moye::Services& services, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()), services_(services) {
    ui->setupUi(this);
    // Before anything can write to the upper pane or load a picture.
    proof_ = std::make_unique<moye::ProofLinks>(ui->Memo1->document());
    // Before any text goes in: each font change lays the texts out again.
    applyDesignedFonts();

    // A "-" caption marks a separator, as on the form; the caption itself is not shown.
    for (QAction* action : findChildren<QAction*>())
        if (action->text() == u"-") {
            action->setSeparator(true);
            action->setText(QString());
        }
    addAction(ui->Action1);

    NetHTTPClient1 = std::make_unique<moye::HttpClient>(services_.network, services_.httpTimeoutMs);
    NetHTTPClient1->onReceiveData = [this](qint64 read, qint64 total) {
        NetHTTPClient1ReceiveData(read, total);
    };
    session_ = std::make_unique<moye::RecognitionSession>(*NetHTTPClient1, services_.settings,
                                                          services_.clock);
    session_->onTokenChanged = [this](const QString& token) { ui->Edit1->setText(token); };
    // What the user types or clears in the token field is the token from then on.
    connect(ui->Edit1, &QLineEdit::textEdited, this,
            [this](const QString& token) { session_->setToken(token); });
    columnPass_ = new moye::ColumnPass(this);
    batch_ = new moye::BatchRun(services_.clock, this);
    markers_ = new moye::MarkerEditor(this);
    OpenDialog1 = {
        u"支持的文件|*.jpg;*.png;*.gif;*.bmp;*.pdf|jpg文件|*.jpg|png文件|*.png|"
        u"gif文件|*.gif|bmp文件|*.bmp|pdf文件|*.pdf|全部文件|*.*"_s,
        {},
        true,
        false};
    SaveDialog2 = {u"文本文件TXT|*.txt|全部文件|*.*"_s, u"txt"_s, false, true};
    OpenDialog2 = {u"文本文件txt|*.txt"_s, u"txt"_s, false, false};
    SaveDialog1 = {u"MP3|*.MP3"_s, u"mp3"_s, false, false};
    SaveDialog3 = {u"jpeg.jpg|*.jpg"_s, u"jpg"_s, false, true};

    setStatusLine(QString());  // the status line's row is there before the first picture

    // Texts that carry deploy settings.
    ui->Memo1->setPlainText(moye::memo1StartText(services_.settings));
    ui->Edit3->setText(u"墨叶OCR软件 "_s + services_.settings.ProductWebAddress);

    // The list, the picture and the text area side by side; the text area takes what
    // the window gains in width.
    ui->ListBox1->setMinimumWidth(16);
    ui->Splitter1->setStretchFactor(0, 0);
    ui->Splitter1->setStretchFactor(1, 1);
    ui->Splitter2->setStretchFactor(0, 0);
    ui->Splitter2->setStretchFactor(1, 1);
    ui->Splitter1->setSizes({65, 1200});
    ui->Splitter2->setSizes({676, 518});
    connect(ui->ListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        ui->PopupMenu1->popup(ui->ListBox1->viewport()->mapToGlobal(at));
    });
    connect(ui->ScrollBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ui->PopupMenu2->popup(ui->ScrollBox1->mapToGlobal(at)); });

    describeForAssistiveTechnology();

    services_.protector.setNoticeReceiver([this](const QString& line) { addMemo2Line(line); });

    moye::runGuarded(services_.dialogs, [this] { FormCreate(); });

    // Created hidden, lives until the end.
    form2_ = new TForm2(services_, settingsStore(), this);
    connect(form2_, &TForm2::keysSaved, this, &TForm1::credentialsSaved);
    wireHandlers();
}

void TForm1::guarded(void (TForm1::*handler)()) {
    moye::runGuarded(services_.dialogs, [&] { (this->*handler)(); });
}

template <class Sender, class Signal>
void TForm1::on(Sender* sender, Signal signal, void (TForm1::*handler)()) {
    connect(sender, signal, this, [this, handler] { guarded(handler); });
}

void TForm1::wireHandlers() {
    on(ui->Button30, &QPushButton::clicked, &TForm1::Button30Click);
    on(ui->Button3, &QPushButton::clicked, &TForm1::Button3Click);
    on(ui->Button16, &QPushButton::clicked, &TForm1::Button16Click);
    on(ui->N5, &QAction::triggered, &TForm1::Button16Click);

    const auto recognize = [this] {
        moye::runGuarded(services_.dialogs, [this] { Button2Click(); });
    };
    connect(ui->Button2, &QPushButton::clicked, this, recognize);
    connect(ui->N7, &QAction::triggered, this, [this, recognize] {
        if (ui->Button2->isEnabled())
            recognize();
    });
    on(columnPass_, &moye::ColumnPass::tick, &TForm1::Timer1Timer);
    // Edit7 shows the pass's next column; the user may type another one.
    connect(columnPass_, &moye::ColumnPass::nextColumnChanged, this,
            [this](int column) { ui->Edit7->setText(QString::number(column)); });
    connect(ui->Edit7, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool ok = false;
        if (const int column = text.toInt(&ok); ok)
            columnPass_->setNextColumn(column);
    });
    // Every change of state, from the mouse, the keyboard or a screen reader's toggle.
    for (QCheckBox* box : {ui->CheckBox1, ui->CheckBox7, ui->CheckBox9, ui->CheckBox19})
        connect(box, &QCheckBox::toggled, this,
                [this, box] { moye::runGuarded(services_.dialogs, [&] { CheckBox1Click(box); }); });
    on(ui->CheckBox3, &QCheckBox::toggled, &TForm1::CheckBox3Click);
    on(ui->CheckBox20, &QCheckBox::toggled, &TForm1::CheckBox20Click);
    on(ui->CheckBox21, &QCheckBox::toggled, &TForm1::CheckBox21Click);

    on(ui->Button29, &QPushButton::clicked, &TForm1::Button29Click);
    on(ui->Button40, &QPushButton::clicked, &TForm1::Button40Click);
    on(ui->Button33, &QPushButton::clicked, &TForm1::Button33Click);
    // What the user types into start and interval goes to the marker editor; the
    // program's own writes only show its values.
    connect(ui->Edit4, &QLineEdit::textEdited, this, [this](const QString& text) {
        moye::runGuarded(services_.dialogs, [&] { Edit4Edited(text); });
    });
    connect(ui->Edit5, &QLineEdit::textEdited, this, [this](const QString& text) {
        moye::runGuarded(services_.dialogs, [&] { Edit5Edited(text); });
    });
    on(ui->Edit2, &QLineEdit::textChanged, &TForm1::Edit2Change);

    on(ui->Button31, &QPushButton::clicked, &TForm1::Button31Click);
    on(ui->Button32, &QPushButton::clicked, &TForm1::Button32Click);
    on(ui->N47, &QAction::triggered, &TForm1::N47Click);
    wireRotationHandlers();
    wireExportHandlers();
    wireHelpHandlers();
    wireUpdateHandlers();

    on(ui->Button17, &QPushButton::clicked, &TForm1::Button17Click);
    on(ui->N8, &QAction::triggered, &TForm1::Button17Click);
    on(ui->PDF3, &QAction::triggered, &TForm1::PDF3Click);
    on(ui->Button20, &QPushButton::clicked, &TForm1::Button20Click);
    on(batch_, &moye::BatchRun::tick, &TForm1::Timer3Timer);
    on(ui->N19, &QAction::triggered, &TForm1::N19Click);
    on(ui->N41, &QAction::triggered, &TForm1::N19Click);
    on(ui->N28, &QAction::triggered, &TForm1::N28Click);
    on(ui->N33, &QAction::triggered, &TForm1::N33Click);
    on(ui->N45, &QAction::triggered, &TForm1::N33Click);
    on(ui->N34, &QAction::triggered, &TForm1::N34Click);
    on(ui->N44, &QAction::triggered, &TForm1::N34Click);
    on(ui->N35, &QAction::triggered, &TForm1::N35Click);
    on(ui->N42, &QAction::triggered, &TForm1::N35Click);
    on(ui->N39, &QAction::triggered, &TForm1::N39Click);
    on(ui->Button38, &QPushButton::clicked, &TForm1::N39Click);

    on(ui->Button5, &QPushButton::clicked, &TForm1::Button5Click);
    on(ui->N2, &QAction::triggered, &TForm1::Button5Click);
    on(ui->N50, &QAction::triggered, &TForm1::Button5Click);
    // The keyboard and a click on another entry change the row; a click on the entry
    // already selected changes none and loads it all the same.
    on(ui->ListBox1, &QListWidget::currentRowChanged, &TForm1::ListBox1Click);
    connect(ui->ListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (ui->ListBox1->row(item) == listRowAtPress_)
            guarded(&TForm1::ListBox1Click);
    });
    ui->ListBox1->viewport()->installEventFilter(this);
    on(ui->CheckBox16, &QCheckBox::toggled, &TForm1::CheckBox16Click);
    on(ui->CheckBox17, &QCheckBox::toggled, &TForm1::CheckBox17Click);

    on(ui->Button1, &QPushButton::clicked, &TForm1::Button1Click);
    on(ui->N3, &QAction::triggered, &TForm1::Button1Click);
    on(ui->N49, &QAction::triggered, &TForm1::Button1Click);
    on(ui->Button23, &QPushButton::clicked, &TForm1::N26Click);
    on(ui->N48, &QAction::triggered, &TForm1::N26Click);
    on(ui->N26, &QAction::triggered, &TForm1::N26Click);
    on(ui->CTRLALTA1, &QAction::triggered, &TForm1::CTRLALTA1Click);
    on(&services_.clipboard, &moye::Clipboard::changed, &TForm1::WMDrawClipboard);
    wireCaptureHandlers();
    wireSpeechHandlers();
    qApp->installEventFilter(this);  // Ctrl+V and drops reach the window before any control
    setAcceptDrops(true);

    ui->Image1->installEventFilter(this);
    ui->ListBox1->installEventFilter(this);
    ui->ScrollBox1->viewport()->installEventFilter(this);
    ui->Edit6->installEventFilter(this);
    wireMarkerHandlers();

    wireTextHandlers();
    wireTranslateHandlers();
    wireProofHandlers();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (windowLevelEvent(watched, event))
        return true;
    if (watched == ui->Image1)
        imageEvent(event);
    if (watched == ui->ListBox1->viewport() && event->type() == QEvent::MouseButtonPress)
        listRowAtPress_ = ui->ListBox1->currentRow();
    if (watched == ui->ListBox1) {
        if (event->type() == QEvent::Enter)
            guarded(&TForm1::ListBox1MouseEnter);
        if (event->type() == QEvent::Leave)
            guarded(&TForm1::ListBox1MouseLeave);
    }
    if (event->type() == QEvent::Wheel &&
        (watched == ui->Image1 || watched == ui->ScrollBox1->viewport()))
        return wheelOverImage(static_cast<QWheelEvent*>(event));
    if (watched == ui->Edit6) {
        if (event->type() == QEvent::FocusOut)
            guarded(&TForm1::Edit6Exit);
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                guarded(&TForm1::Edit6KeyPress);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::imageEvent(QEvent* event) {
    if (event->type() == QEvent::Enter)
        guarded(&TForm1::Image1MouseEnter);
    if (event->type() == QEvent::Leave)
        guarded(&TForm1::Image1MouseLeave);
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return;
    // A click without a drag on a line's box selects its text.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return;
    if (event->type() == QEvent::MouseButtonPress)
        imagePressAt_ = mouse->globalPosition().toPoint();
    else if ((mouse->globalPosition().toPoint() - imagePressAt_).manhattanLength() <
             QApplication::startDragDistance())
        moye::runGuarded(services_.dialogs, [&] { Image1LineClick(mouse->position().toPoint()); });
}

TForm1::~TForm1() {
    moye::runGuarded(services_.dialogs, [this] { FormDestroy(); });
    services_.protector.setNoticeReceiver(nullptr);
}

namespace {

// The Chinese faces' hinting programs (the Ming faces' above all) run for every glyph
// laid out or drawn: half of the time the window takes to lay out its first texts, for
// no difference the eye sees at these sizes. The design's outlines are drawn as they are.
QFont unhinted(const QString& family, int pixels) {
    QFont font(moye::resolvedFontFamily(family));
    font.setPixelSize(pixels);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

}  // namespace

QFont TForm1::designedFont() {
    return unhinted(u"宋体"_s, 13);
}

void TForm1::applyDesignedFonts() {
    const QFont window = designedFont();
    if (font() != window)  // not already the application's font
        setFont(window);

    const QFont pane = unhinted(u"微软雅黑"_s, 16);
    ui->Memo1->setFont(pane);
    ui->Memo2->setFont(pane);

    QFont progress = window;
    progress.setPixelSize(16);
    ui->Label3->setFont(progress);

    // The guide link on the vertical page holds a long text in a small box.
    QFont guide = window;
    guide.setPixelSize(12);
    ui->Label10->setFont(guide);

    QFont mark = ui->Label17->font();
    mark.setPixelSize(24);
    ui->Label17->setFont(mark);
}

void TForm1::describeForAssistiveTechnology() {
    for (QWidget* widget : findChildren<QWidget*>()) {
        if (widget->objectName().isEmpty())
            continue;
        if (!widget->toolTip().isEmpty())
            widget->setAccessibleDescription(widget->toolTip());
        const bool hasNoCaption = qobject_cast<QAbstractScrollArea*>(widget) ||
                                  qobject_cast<QLineEdit*>(widget) ||
                                  qobject_cast<QComboBox*>(widget) || widget == ui->Image1;
        if (hasNoCaption && widget->accessibleName().isEmpty())
            widget->setAccessibleName(widget->objectName());
    }
}

void TForm1::addMemo2Line(const QString& line) {
    // A carriage return inside a notice starts a new line of the pane.
    ui->Memo2->appendPlainText(QString(line).replace(u'\r', u'\n'));
}

moye::SettingsStore& TForm1::settingsStore() {
    if (!settingsStore_)
        settingsStore_ =
            std::make_unique<moye::SettingsStore>(state_.DataFolder, services_.protector);
    return *settingsStore_;
}
