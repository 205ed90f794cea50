// Makes the help material's picture of the vertical-text steps from the program's own
// window: a vertical page opened, the vertical page shown, markers laid automatically,
// and red numbers by each control in the order of the steps.
// Usage (from the repository root; cmake --build build --target help_pictures):
//   xvfb-run -a -s "-screen 0 1400x900x24" build/bin/help_pictures
//       resources/使用说明/2竖排繁体使用步骤.jpg (one command)
#include "app/Services.h"
#include "app/TForm1.h"
#include "engine/TestPages.h"
#include "platform/FontNames.h"
#include "platform/SecretProtector.h"
#include "support/FakeClipboard.h"
#include "support/ManualClock.h"
#include "support/ScriptedDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int Radius = 13;
constexpr int Margin = 2 * Radius + 8;  // room for the discs left of and above the window

// A red frame round the control and a red disc with the step's number, left of the
// control or, for a tab, above it.
void markStep(QPainter& painter, const QRect& control, const QString& number, bool above = false) {
    const QPoint centre = above ? QPoint(control.center().x(), control.top() - Radius - 3)
                                : QPoint(control.left() - Radius - 3, control.center().y());
    painter.setPen(QPen(Qt::red, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(control.adjusted(-2, -2, 2, 2));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 0, 0));
    painter.drawEllipse(centre, Radius, Radius);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(number.size() > 1 ? 12 : 17);
    painter.setFont(font);
    painter.drawText(QRect(centre - QPoint(Radius, Radius), QSize(2 * Radius, 2 * Radius)),
                     Qt::AlignCenter, number);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: help_pictures OUTPUT.jpg\n");
        return 2;
    }
    moye::mapChineseFontNames();
    QTemporaryDir dir;
    moye::ScriptedDialogs dialogs;
    moye::ManualClock clock{QDateTime(QDate(2026, 12, 16), QTime(10, 0, 0))};
    moye::KeyFileMasterKey masterKey(dir.filePath(u"master.key"_s));
    moye::SecretProtector protector(masterKey);
    QNetworkAccessManager network;
    moye::test::FakeClipboard clipboard;
    QDir(dir.path()).mkpath(u"program"_s);
    QDir(dir.path()).mkpath(u"documents"_s);
    moye::Services services{dialogs,
                            clock,
                            protector,
                            network,
                            clipboard,
                            moye::DeploySettings::builtIn(),
                            dir.filePath(u"program"_s),
                            dir.filePath(u"documents"_s)};
    TForm1 window(services);
    window.show();
    QTest::qWait(200);

    const moye::test::TestPage page =
        moye::test::verticalPage(moye::test::traditionalColumns(), 26, 16);
    const QString pagePath = dir.filePath(u"竖排.png"_s);
    page.image.save(pagePath);
    const auto find = [&](const char* name) {
        return window.findChild<QWidget*>(QString::fromUtf8(name));
    };
    dialogs.queueFiles({pagePath});
    static_cast<QAbstractButton*>(find("Button5"))->click();
    auto* pages = static_cast<QTabWidget*>(find("PageControl1"));
    pages->setCurrentIndex(1);
    static_cast<QAbstractButton*>(find("Button10"))->click();
    QTest::qWait(300);

    const QImage shot = window.grab().toImage();
    QImage picture(shot.width() + Margin, shot.height() + Margin, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawImage(Margin, Margin, shot);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPoint origin(Margin, Margin);
    const auto at = [&](QWidget* widget) {
        return QRect(widget->mapTo(&window, QPoint()) + origin, widget->size());
    };
    // The file is opened on the first page (its 打开文件 button); the steps go on on the
    // vertical page.
    const auto tabAt = [&](int index) {
        const QRect tab = pages->tabBar()->tabRect(index);
        return QRect(pages->tabBar()->mapTo(&window, tab.topLeft()) + origin, tab.size());
    };
    markStep(painter, tabAt(0), u"1"_s, true);
    markStep(painter, tabAt(1), u"2"_s, true);
    markStep(painter, at(find("CheckBox20")), u"3"_s);
    markStep(painter, at(find("Button29")), u"4,7"_s);
    markStep(painter, at(find("Button10")), u"5"_s);
    markStep(painter, at(find("Edit5")).united(at(find("Button9"))), u"6"_s);
    painter.end();
    if (!picture.save(QString::fromLocal8Bit(argv[1]), "JPG", 90)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return dialogs.unexpected().isEmpty() ? 0 : 1;
}
