// Image intake: opening files into the list, loading entries (image files and PDF
// pages), and the PDF size settings that render the current page again.
#include "app/Services.h"
#include "app/TForm1.h"
#include "intake/Entries.h"
#include "intake/PictureLoader.h"
#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "ui_TForm1.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalBlocker>

using namespace Qt::Literals::StringLiterals;

namespace {

// Cuts characters of code 32 or below from the end only: "a.pdf" followed by a tab and a newline
// becomes "a.pdf", while leading blanks stay. The empty check comes first because back() needs a
// character.
QString withoutTrailingBlanks(QString path) {
    while (!path.isEmpty() && path.back().unicode() <= 32)
        path.chop(1);
    return path;
}

}  // namespace

// Moves the selection with the list's signals held back, so a caller that wants the entry loaded
// has to call LoadEntry itself.
void TForm1::selectListEntry(int row) {
    const QSignalBlocker quiet(ui->ListBox1);
    ui->ListBox1->setCurrentRow(row);
}

void TForm1::Button5Click() {
    // Runs on every way out, an exception or a cancelled dialog included, so files of this click
    // are not added again by the next one.
    const auto emptied = qScopeGuard([this] { state_.PendingFiles.clear(); });
    if (state_.PendingFiles.isEmpty()) {
        state_.PendingFiles = services_.dialogs.openFiles(OpenDialog1);
        if (state_.PendingFiles.isEmpty())
            return;
    }
    int select = -1;
    ui->ListBox1->setUpdatesEnabled(false);
    {
        const auto repaint = qScopeGuard([this] { ui->ListBox1->setUpdatesEnabled(true); });
        for (const QString& pending : std::as_const(state_.PendingFiles)) {
            const QString path = withoutTrailingBlanks(pending);
            if (moye::entryExtension(path) == u".PDF"_s) {
                // OpenPdfDocument returns the index of the last row before its pages: with 3 rows
                // present it returns 2, and row 3 is the first new page. With several files the
                // last one handled decides the selection.
                select = OpenPdfDocument(path) + 1;
            } else {
                ui->ListBox1->addItem(path);
                select = ui->ListBox1->count() - 1;
            }
        }
        selectListEntry(select);
    }
    // One entry is loaded however many were added, since the selection above was made silently.
    if (ui->ListBox1->currentItem())
        LoadEntry(ui->ListBox1->currentItem()->text());
    setStatusNote(u"总计图片："_s + QString::number(ui->ListBox1->count()) + u"张"_s);
}

void TForm1::Button33Click() {
    ui->PopupMenu2->popup(ui->Button33->mapToGlobal(QPoint(0, 0)));
}

// Does nothing without a current item, so the size settings below can call it while the list is
// empty.
void TForm1::ListBox1Click() {
    if (const QListWidgetItem* item = ui->ListBox1->currentItem())
        LoadEntry(item->text());
}

void TForm1::LoadEntry(const QString& entry) {
    {
        moye::BusyCursor busy;
        // Cleared before the kind of entry is known; otherwise an image or an unsupported file
        // would keep the status of the PDF page shown before it.
        state_.CurrentIsPdfPage = false;
        state_.PdfStatusSuffix.clear();
        if (moye::entryKind(entry) == moye::EntryKind::Unsupported) {
            services_.dialogs.showMessage(u"不支持的文件格式，目前仅支持jpg,png,gif,bmp,pdf格式"_s);
        } else {
            if (!FCtrl)
                FCtrl = std::make_unique<moye::PictureLoader>();
            moye::PdfSizeSettings pdf;
            pdf.dpiScale = state_.DpiScale;
            pdf.limit = ui->CheckBox16->isChecked();
            pdf.limitText = ui->Edit6->text();
            pdf.noDpiScaling = ui->CheckBox17->isChecked();
            pdf.autoShrink = ui->CheckBox18->isChecked();
            const moye::LoadedEntry loaded = FCtrl->load(entry, pdf);
            state_.CurrentIsPdfPage = loaded.isPdfPage;
            if (loaded.isPdfPage) {
                state_.pdf_filename = QFileInfo(FCtrl->openPath()).fileName();
                state_.PdfStatusSuffix = loaded.pdf.statusSuffix;
                if (loaded.pdf.newLimitText)
                    ui->Edit6->setText(*loaded.pdf.newLimitText);
                if (loaded.pdf.tickLimit) {
                    // Ticking the box here must not start CheckBox16Click, which would load the
                    // same entry again from inside this load.
                    const QSignalBlocker noReload(ui->CheckBox16);
                    ui->CheckBox16->setChecked(true);
                }
            }
            loadPicture(loaded.picture);
            if (!loaded.incomplete.isEmpty())
                addMemo2Line(loaded.incomplete);  // what decoded is shown, said to be partial
        }
    }
    ShowLoadedImage();
}

// Appends one row per page, numbered from 1, and returns the last row index from before the
// append, -1 for an empty list. It loads no page; Button5Click does that after selecting.
int TForm1::OpenPdfDocument(const QString& path) {
    moye::BusyCursor busy;
    if (!FCtrl)
        FCtrl = std::make_unique<moye::PictureLoader>();
    const int pages = FCtrl->open(path);
    state_.pdf_filename = QFileInfo(path).fileName();
    const int before = ui->ListBox1->count() - 1;
    for (int page = 1; page <= pages; ++page)
        ui->ListBox1->addItem(moye::pageEntry(path, page));
    return before;
}

void TForm1::CheckBox16Click() {
    // Filled in before the reload because LoadEntry reads Edit6. The reload also follows
    // unticking, so the page is rendered again without the limit.
    if (ui->Edit6->text().isEmpty())
        ui->Edit6->setText(u"50"_s);
    ListBox1Click();
}

void TForm1::CheckBox17Click() {
    ListBox1Click();
}

void TForm1::Edit6Exit() {
    if (ui->Edit6->text().isEmpty())
        ui->Edit6->setText(u"50"_s);
    // The default of 50 is restored either way, but the page is loaded again only while the limit
    // is switched on.
    if (ui->CheckBox16->isChecked())
        ListBox1Click();
}

void TForm1::Edit6KeyPress() {
    if (ui->CheckBox16->isChecked())
        ui->Memo1->setFocus();  // leaving Edit6 reloads
}
