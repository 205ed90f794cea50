// The image file list: deleting, pruning, clearing, saving and loading entries. The list
// commands never touch files on disk.
#include "app/Services.h"
#include "app/TForm1.h"
#include "intake/Entries.h"
#include "intake/ListFile.h"
#include "platform/Dialogs.h"
#include "platform/FileErrorText.h"
#include "platform/NativeName.h"
#include "platform/Rounding.h"
#include "platform/ScreenMetrics.h"
#include "ui_TForm1.h"

#include <QFileInfo>
#include <QSignalBlocker>

using namespace Qt::Literals::StringLiterals;

// Empties the view and rebuilds the status line, for the commands that leave the list without
// entries.
void TForm1::clearView() {
    ui->Image1->setPicture(QImage());
    setStatusLine(BuildStatusText());
}

// Removes the selected entry, then selects the one that takes its place and runs the click handler
// for it; with no entry left, it clears the view instead.
void TForm1::N19Click() {
    const int row = ui->ListBox1->currentRow();
    if (row < 0) {
        services_.dialogs.showMessage(u"请先选中一个要删除的图片"_s);
        return;
    }
    if (!services_.dialogs.askYesNo(u"提示"_s, u"确认删除此图片文件名？该操作不会删除真实文件"_s))
        return;
    {
        // Taking the current row makes Qt choose another one and signal it. The signals are
        // blocked so that no handler runs in the middle of the removal. takeItem gives up
        // ownership, so the item is deleted here.
        const QSignalBlocker quiet(ui->ListBox1);
        delete ui->ListBox1->takeItem(row);
    }
    if (ui->ListBox1->count() == 0) {
        clearView();
        ui->Button28->setEnabled(false);
        return;
    }
    // The following entry has moved up into this row. After the last one is deleted the new last
    // is chosen: row 4 of five entries becomes min(4, 3) = 3.
    selectListEntry(std::min(row, ui->ListBox1->count() - 1));
    ListBox1Click();
}

// Drops the entries whose file is missing. It walks from the end, so a removal does not shift the
// rows still to be visited.
void TForm1::N28Click() {
    int removed = 0;
    ui->ListBox1->setUpdatesEnabled(false);
    for (int i = ui->ListBox1->count() - 1; i >= 0; --i) {
        const QString entry = ui->ListBox1->item(i)->text();
        // A page entry stays while its PDF file is there.
        const std::optional<moye::PageRef> page = moye::parsePageEntry(entry);
        if (moye::isNativeFile(page ? page->pdfPath : entry))
            continue;
        const QSignalBlocker quiet(ui->ListBox1);
        delete ui->ListBox1->takeItem(i);
        ++removed;
    }
    ui->ListBox1->setUpdatesEnabled(true);
    services_.dialogs.showMessage(removed > 0 ? u"清理完成，总共清理了"_s +
                                                    QString::number(removed) + u"个无效文件名。"_s
                                              : u"没有需要清理的文件名。"_s);
}

void TForm1::N33Click() {
    const std::optional<QString> path = services_.dialogs.saveFile(SaveDialog2, {});
    if (!path)
        return;
    moye::ListFile list;
    for (int i = 0; i < ui->ListBox1->count(); ++i)
        list.entries << ui->ListBox1->item(i)->text();
    // Set by N34Click, so a list that is loaded and saved again keeps its encoding.
    list.encoding = moye::TextEncoding(listEncoding_);
    moye::namingFile(u"无法保存图片列表文件"_s, *path, [&] { moye::writeListFile(*path, list); });
}

// Replaces the whole list with the entries of the first chosen file. They are not checked against
// the disk here; N28Click removes those whose file is gone.
void TForm1::N34Click() {
    const QStringList chosen = services_.dialogs.openFiles(OpenDialog2);
    if (chosen.isEmpty())
        return;
    const moye::ListFile list = moye::namingFile(  // a failure changes nothing
        u"无法读取图片列表文件"_s, chosen.first(),
        [&] { return moye::readListFile(chosen.first()); });
    {
        const QSignalBlocker quiet(ui->ListBox1);
        ui->ListBox1->clear();
        ui->ListBox1->addItems(list.entries);
    }
    // Stored only after the file was read, so the encoding belongs to the list on show.
    listEncoding_ = int(list.encoding);
    setStatusLine(BuildStatusText());
}

void TForm1::N35Click() {
    if (!services_.dialogs.askYesNo(u"提示"_s, u"确认清空文件名列表？此操作不会删除真实图片"_s))
        return;
    {
        const QSignalBlocker quiet(ui->ListBox1);
        ui->ListBox1->clear();
    }
    clearView();
}

// Clears the picture first, whatever the answer to the question; the entry goes only on a yes.
void TForm1::N39Click() {
    ui->Image1->setPicture(QImage());
    const int row = ui->ListBox1->currentRow();
    if (row < 0)
        return;
    if (services_.dialogs.askYesNo(u"提示"_s,
                                   u"是否同时从列表删除文件名？此操作不会删除真实图片"_s)) {
        const QSignalBlocker quiet(ui->ListBox1);
        delete ui->ListBox1->takeItem(row);
        // Qt may have moved the selection to a neighbour; −1 leaves no row selected, in keeping
        // with the empty view. The blocker still holds here.
        ui->ListBox1->setCurrentRow(-1);
    }
}

// Widens the list while the pointer is over it, and ListBox1MouseLeave narrows it again; with
// CheckBox8 ticked both leave the width alone. At scale 1.5 the width is 630 before windowPixels
// converts it.
void TForm1::ListBox1MouseEnter() {
    if (ui->CheckBox8->isChecked())
        return;
    const int width =
        moye::windowPixels(moye::roundToInt(state_.DpiScale * 420.0), state_.DevicePixelRatio);
    // The second pane gets the rest, so the two sizes add up to the splitter's width.
    ui->Splitter1->setSizes({width, ui->Splitter1->width() - width});
}

// Counterpart of ListBox1MouseEnter: at scale 2 the narrow width is 130 before the conversion.
void TForm1::ListBox1MouseLeave() {
    if (ui->CheckBox8->isChecked())
        return;
    const int width =
        moye::windowPixels(moye::roundToInt(state_.DpiScale * 65.0), state_.DevicePixelRatio);
    ui->Splitter1->setSizes({width, ui->Splitter1->width() - width});
}
