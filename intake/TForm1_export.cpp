// Export of the open PDF document's pages and of the picture shown, as JPEG files.
#include "app/Services.h"
#include "app/TForm1.h"
#include "intake/PdfDocument.h"
#include "intake/PdfExport.h"
#include "intake/PictureLoader.h"
#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "platform/Numbers.h"
#include "ui_TForm1.h"
#include "view/ImageView.h"
#include "view/StatusText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>

using namespace Qt::Literals::StringLiterals;

// PDF1 and PDF2 run the same handler, and so do N37 and N58, so a change to either handler shows
// in two actions.
void TForm1::wireExportHandlers() {
    connect(ui->PDF1, &QAction::triggered, this, [this] { guarded(&TForm1::PDF1Click); });
    connect(ui->PDF2, &QAction::triggered, this, [this] { guarded(&TForm1::PDF1Click); });
    connect(ui->N37, &QAction::triggered, this, [this] { guarded(&TForm1::N37Click); });
    connect(ui->N58, &QAction::triggered, this, [this] { guarded(&TForm1::N37Click); });
    connect(ui->PopupMenu2, &QMenu::aboutToShow, this,
            [this] { guarded(&TForm1::PopupMenu2Popup); });
}

// Runs each time the menu is about to open. Only PDF1 is switched here; PDF1Click tests the file
// name again, since PDF2 leads to it too.
void TForm1::PopupMenu2Popup() {
    ui->PDF1->setEnabled(!state_.pdf_filename.isEmpty());
}

// Needs both the name, which becomes the start of the exported file names, and the open document,
// which supplies the pages. The settings are read once, so every page gets the same size and
// watermark.
void TForm1::PDF1Click() {
    const moye::PdfDocument* document = FCtrl ? FCtrl->document() : nullptr;
    if (state_.pdf_filename.isEmpty() || !document) {
        services_.dialogs.showMessage(u"请先打开pdf文件"_s);
        return;
    }
    const std::optional<QString> folder =
        services_.dialogs.chooseFolder(u"请选择一个保存pdf图片的文件夹"_s);
    if (!folder)
        return;

    moye::BusyCursor busy;
    moye::PdfExportSettings settings;
    settings.dpiScale = state_.DpiScale;
    settings.zoomPercent = picture_.zoomPercent();
    settings.noDpiScaling = ui->CheckBox17->isChecked();
    settings.limit = ui->CheckBox16->isChecked();
    // The field is parsed only while the limit is ticked, so unusable text in it does not stop an
    // export that ignores it.
    if (settings.limit)
        settings.limitPercent = moye::parseInteger(ui->Edit6->text());
    const QSize size = moye::pdfExportSize(document->pageSizePoints(0), settings);
    const QString watermark = ui->CheckBox15->isChecked() ? ui->Edit3->text() : QString();

    // Clears the label when the export throws, too. On success it is cleared earlier, before the
    // closing message appears.
    const auto clearProgress = qScopeGuard([this] { ui->Label3->clear(); });
    moye::exportPdfPages(*document, size, *folder, state_.pdf_filename, watermark,
                         [this](int page, int count) {
                             ui->Label3->setText(u"正在处理第%1页，共%2页"_s.arg(page).arg(count));
                             ui->Label3->repaint();
                             // Lets the window repaint but holds user input back: a click handled
                             // here could open another document and destroy the one being
                             // exported.
                             QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                         });
    ui->Label3->clear();
    services_.dialogs.showMessage(u"保存完成。"_s);
}

void TForm1::N37Click() {
    // Takes the picture held by the view, so neither a list entry nor a source file is needed.
    const QImage shown = ui->Image1->picture();
    if (shown.isNull()) {
        services_.dialogs.showMessage(moye::NoPictureMessage);
        return;
    }
    std::optional<QString> path = services_.dialogs.saveFile(SaveDialog3, {});
    if (!path)
        return;
    // A name typed without an extension gets one: "scan" becomes "scan.jpg".
    if (QFileInfo(*path).suffix().isEmpty())
        *path += u".jpg"_s;
    moye::BusyCursor busy;
    moye::writeJpeg(shown, *path);
}
