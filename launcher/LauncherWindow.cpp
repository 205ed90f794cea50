/*
 * Builds a small fixed-size dialog whose two labels get their texts once, in the constructor, from
 * missingProgramText and contactText. Every widget has the dialog as parent, which deletes it.
 */
#include "launcher/LauncherWindow.h"

#include "launcher/Launcher.h"

#include <QLabel>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

LauncherWindow::LauncherWindow(const moye::DeploySettings& settings, QWidget* parent)
    : QDialog(parent) {
    setObjectName(u"Form1"_s);
    setWindowTitle(u"提示"_s);
    QFont font(u"宋体"_s);
    font.setPixelSize(13);
    setFont(font);
    setFixedSize(648, 279);  // 664 x 318 outside, less the frame of the window system
    move(337, 235);

    auto* label1 = new QLabel(moye::missingProgramText(), this);
    label1->setObjectName(u"Label1"_s);
    label1->move(88, 56);
    auto* label2 = new QLabel(moye::contactText(settings), this);
    label2->setObjectName(u"Label2"_s);
    label2->move(88, 96);
    // Lets the user select and copy the mail address or web site.
    label2->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* button1 = new QPushButton(u"确定"_s, this);
    button1->setObjectName(u"Button1"_s);
    button1->setGeometry(272, 160, 75, 25);
    button1->setDefault(true);
    // Accepting closes the dialog, and with the last window closed the module's event loop ends.
    connect(button1, &QPushButton::clicked, this, &QDialog::accept);
}
