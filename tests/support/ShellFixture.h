#pragma once

#include "app/Services.h"
#include "app/TForm1.h"
#include "platform/CaptureChannel.h"
#include "platform/LocalTime.h"
#include "platform/SecretProtector.h"
#include "support/FakeClipboard.h"
#include "support/ManualClock.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <memory>

namespace moye::test {

// The real main window on the offscreen platform, with scripted dialogs, a set clock,
// a key file in a temp folder and temp program and documents folders. Tests drive it
// as a user does: clicks, keys, menu actions, the clipboard and the open dialog; timers
// tick when the test says so.
class ShellFixture : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedDialogs dialogs;
    ManualClock clock{QDateTime(QDate(2026, 12, 16), QTime(10, 0, 0))};
    KeyFileMasterKey masterKey{dir.path("keys/master.key")};
    SecretProtector protector{masterKey};
    ScreenMetrics metrics{96, 1920, 1920};
    QNetworkAccessManager network;
    QNetworkAccessManager* networkOverride = nullptr;  // e.g. one that answers local:
    FakeClipboard clipboard;
    DeploySettings settings = [] {
        DeploySettings s = DeploySettings::builtIn();
        s.ContactAddress = "maker@example.org";
        s.SupportGroupNumber = "12345";
        s.SupportGroupName = "墨叶群";
        return s;
    }();
    QList<QUrl> opened;  // what the program asked the desktop to open
    int httpTimeoutMs = 10000;
    CaptureChannel* captureChannel = nullptr;  // where `--capture` requests arrive
    QString programFolder = dir.mkdir("program");
    QString documentsFolder = dir.mkdir("documents");
    QString dataFolder = documentsFolder + QStringLiteral("/墨叶OCR/");
    std::unique_ptr<TForm1> window;

    void start() {
        services_ = std::make_unique<Services>(Services{
            dialogs, clock, protector, networkOverride ? *networkOverride : network, clipboard,
            settings, programFolder, documentsFolder, [this] { return metrics; },
            [this](const QUrl& url) {
                opened << url;
                return true;
            }});
        services_->httpTimeoutMs = httpTimeoutMs;
        services_->captureChannel = captureChannel;
        window = std::make_unique<TForm1>(*services_);
        window->show();
        QCoreApplication::processEvents();  // what the window does once it is up
    }
    void stop() { window.reset(); }
    void TearDown() override {
        window.reset();
        EXPECT_TRUE(dialogs.unexpected().isEmpty())
            << dialogs.unexpected().join('\n').toStdString();
    }

    // set.dat in the documents data folder, before start.
    void writeSettings(const QByteArray& content) {
        dir.mkdir(QStringLiteral("documents/墨叶OCR"));
        dir.write(QStringLiteral("documents/墨叶OCR/set.dat"), content);
    }
    QByteArray setDat() const {
        QFile file(dataFolder + QStringLiteral("set.dat"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The usage counters of today, as a previous run left them.
    void countersToday(int count, int dayCount, int batchCount) {
        writeSettings("count=" + QByteArray::number(count) +
                      "\r\ndate=" + QByteArray::number(dayNumber(clock.localNow().date())) +
                      "\r\nday_count=" + QByteArray::number(dayCount) +
                      "\r\nday_count_piliang=" + QByteArray::number(batchCount) + "\r\n");
    }

    template <class T>
    T* find(const char* name) const {
        T* child = window->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QStringList lines(const char* memo) const {
        return find<QPlainTextEdit>(memo)->toPlainText().split(u'\n');
    }
    Services& services() { return *services_; }

    // A click on a button or check box, with its tool page brought to the front first.
    void click(const char* name) {
        auto* button = find<QAbstractButton>(name);
        showPageOf(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    // A menu or pop-up item chosen.
    void choose(const char* name) { find<QAction>(name)->trigger(); }
    // The field's text replaced by typing.
    void type(const char* name, const QString& text) {
        auto* edit = find<QLineEdit>(name);
        showPageOf(edit);
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, text);
    }
    // One timeout of a running timer, as the event loop would deliver it.
    bool tick(const char* timer) {
        auto* t = find<QTimer>(timer);
        if (!t->isActive())
            return false;
        QTimerEvent event(t->timerId());
        QCoreApplication::sendEvent(t, &event);
        return true;
    }
    // Ticks until the timer stops (at most `limit` ticks).
    void tickUntilStopped(const char* timer, int limit = 100) {
        for (int i = 0; i < limit && tick(timer); ++i) {
        }
    }
    // A click on an entry of the image list.
    void clickEntry(int row) {
        auto* list = find<QListWidget>("ListBox1");
        list->scrollToItem(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }
    // Files chosen in the open dialog of the open button.
    void open(const QStringList& files) {
        dialogs.queueFiles(files);
        click("Button5");
    }
    // A picture put on the clipboard and pasted with the paste button.
    void paste(const QImage& picture) {
        clipboard.picture = picture;
        click("Button1");
    }

private:
    static void showPageOf(QWidget* widget) {
        for (QWidget* w = widget; w && w->parentWidget(); w = w->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget());
                tabs && tabs->indexOf(w) >= 0)
                tabs->setCurrentWidget(w);
    }

    std::unique_ptr<Services> services_;
};

}  // namespace moye::test
