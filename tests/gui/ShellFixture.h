#pragma once

#include "app/Services.h"
#include "app/TForm1.h"
#include "platform/Clock.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SecretProtector.h"
#include "support/FakeClipboard.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <memory>

namespace moye::test {

// The real main window on the offscreen platform, with scripted dialogs, a set clock,
// a key file in a temp folder and temp program and documents folders.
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
    QString programFolder = dir.mkdir("program");
    QString documentsFolder = dir.mkdir("documents");
    std::unique_ptr<TForm1> window;

    void start() {
        services_ = std::make_unique<Services>(Services{
            dialogs, clock, protector, networkOverride ? *networkOverride : network, clipboard,
            settings, programFolder, documentsFolder, [this] { return metrics; },
            [this](const QUrl& url) {
                opened << url;
                return true;
            }});
        window = std::make_unique<TForm1>(*services_);
        QCoreApplication::processEvents();  // what the window does once it is up
    }
    void stop() { window.reset(); }
    void TearDown() override {
        window.reset();
        EXPECT_TRUE(dialogs.unexpected().isEmpty())
            << dialogs.unexpected().join('\n').toStdString();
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
    QString dataPath(const QString& name) const { return window->state().DataFolder + name; }

private:
    std::unique_ptr<Services> services_;
};

}  // namespace moye::test
