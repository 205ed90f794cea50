// Help, about and window commands: the help menu, stay-on-top, the menu's export item,
// the vertical-text guide and instructions, the text panes' font.
#include "app/HelpText.h"
#include "app/Services.h"
#include "app/TForm1.h"
#include "platform/Dialogs.h"
#include "platform/LabelPointer.h"
#include "ui_TForm1.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QUrl>
#include <functional>

using namespace Qt::Literals::StringLiterals;

// Runs the help and window commands. Control signals enter their handlers through guarded, and the
// handlers act on the widgets or ask services_ for a message box, a file or an address to open.
// Two values of state_ steer them: pdf_filename decides whether PDF2 can be chosen, and Memo1InUse
// keeps the instructions from replacing text in Memo1. A second call of the wiring would make each
// command run twice.
void TForm1::wireHelpHandlers() {
    // The returned lambda takes no parameters, so Qt drops the signal's arguments (the new index,
    // the new text) and each handler reads its control instead.
    const auto run = [this](void (TForm1::*handler)()) {
        return [this, handler] { guarded(handler); };
    };
    connect(ui->N1, &QMenu::aboutToShow, this, run(&TForm1::N1Click));
    connect(ui->N21, &QAction::triggered, this, run(&TForm1::N21Click));
    connect(ui->N22, &QAction::triggered, this, run(&TForm1::N22Click));
    connect(ui->N24, &QAction::triggered, this, run(&TForm1::N24Click));
    connect(ui->N31, &QAction::triggered, this, run(&TForm1::N31Click));
    connect(ui->OCR1, &QAction::triggered, this, run(&TForm1::OCR1Click));
    connect(ui->DPI1, &QAction::triggered, this, run(&TForm1::DPI1Click));
    connect(ui->PageControl1, &QTabWidget::currentChanged, this, run(&TForm1::PageControl1Change));
    connect(ui->ComboBox1, &QComboBox::currentTextChanged, this, run(&TForm1::ComboBox1Change));
    // OCR1Click opens the address without testing it, so an empty one has to disable the item
    // here.
    ui->OCR1->setEnabled(!services_.settings.ForumAddress.isEmpty());
    ui->Label10->setCursor(Qt::PointingHandCursor);
    // Every event type passed on other than Enter and Leave counts as a click.
    ui->Label10->installEventFilter(new moye::LabelPointer(ui->Label10, [this](QEvent::Type type) {
        if (type == QEvent::Enter)
            guarded(&TForm1::Label10MouseEnter);
        else if (type == QEvent::Leave)
            guarded(&TForm1::Label10MouseLeave);
        else
            guarded(&TForm1::Label10Click);
    }));
}

void TForm1::N1Click() {
    // Set each time the menu opens, so code that changes pdf_filename need not touch the item.
    ui->PDF2->setEnabled(!state_.pdf_filename.isEmpty());
}

void TForm1::N21Click() {
    services_.dialogs.showMessage(u"请查看文件夹内的使用说明文档"_s);
    // The document itself, where the installation put it.
    const QString document =
        QDir::cleanPath(QDir(services_.programFolder).filePath(u"../使用说明/1使用说明.html"_s));
    if (QFileInfo::exists(document))
        services_.openUrl(QUrl::fromLocalFile(document));
}

void TForm1::N22Click() {
    // The list, the picture and the text panes at their designed places: the picture box
    // from x 83 and 667 wide, the panes filling their frame.
    const int handle = ui->Splitter1->handleWidth();
    const int total1 = ui->Splitter1->width() - handle;
    // The first pane and the handle together take 83 pixels. With a width of 1000 and a handle of
    // 5, total1 is 995 and the sizes are 78 and 917. In a window too narrow, qMax stops the second
    // size at 0.
    ui->Splitter1->setSizes({83 - handle, qMax(0, total1 - (83 - handle))});
    const int total2 = ui->Splitter2->width() - ui->Splitter2->handleWidth();
    ui->Splitter2->setSizes({667, qMax(0, total2 - 667)});
}

void TForm1::N24Click() {
    const QString& about = services_.settings.AboutText;
    services_.dialogs.showMessage(about.isEmpty() ? windowTitle() : about);
}

void TForm1::N31Click() {
    // The window flag itself is the state, so no member has to be kept in step with it.
    const bool onTop = !windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    show();  // a change of the window's flags hides it
    // The text names what the next click will do, not the present state.
    ui->N31->setText(onTop ? u"取消窗口固定"_s : u"固定窗口在前"_s);
}

void TForm1::OCR1Click() {
    services_.openUrl(QUrl(services_.settings.ForumAddress));
}

void TForm1::DPI1Click() {
    for (const QString& line : moye::dpiReport(services_.screenMetrics()))
        addMemo2Line(line);
}

void TForm1::Label10Click() {
    const QString guide = QDir::cleanPath(
        QDir(services_.programFolder).filePath(u"../使用说明/2竖排繁体使用步骤.jpg"_s));
    if (!QFileInfo::exists(guide)) {
        services_.dialogs.showMessage(u"找不到使用说明文件："_s + QDir::toNativeSeparators(guide));
        return;
    }
    services_.openUrl(QUrl::fromLocalFile(guide));
}

void TForm1::Label10MouseEnter() {
    ui->Label10->setForegroundRole(QPalette::Highlight);
}

void TForm1::Label10MouseLeave() {
    ui->Label10->setForegroundRole(QPalette::WindowText);
}

void TForm1::PageControl1Change() {
    // The instructions belong to the second tab and are written only while Memo1 is not in use.
    // Setting the flag afterwards keeps a later visit from overwriting the text.
    if (ui->PageControl1->currentIndex() != 1 || state_.Memo1InUse)
        return;
    ui->Memo1->setPlainText(moye::verticalInstructions(services_.settings.SupportGroupNumber)
                                .replace(u"\r\n"_s, u"\n"_s));
    state_.Memo1InUse = true;
}

void TForm1::ComboBox1Change() {
    for (QWidget* pane : {static_cast<QWidget*>(ui->Memo1), static_cast<QWidget*>(ui->Memo2)}) {
        // Changing a copy of the pane's own font replaces the family alone, so size and weight
        // stay.
        QFont font = pane->font();
        font.setFamily(ui->ComboBox1->currentText());
        pane->setFont(font);
    }
}
