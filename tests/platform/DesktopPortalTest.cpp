// The desktop portal's requests against a fake portal on a private session bus: the
// screenshot's answers and the global shortcut. These run only under dbus-run-session.
#include "platform/DesktopPortal.h"
#include "platform/GlobalHotkey.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// A portal that answers each request before its method call returns, as a fast portal
// may: a client that subscribed late would never hear the answer.
class FakePortal final : public QDBusVirtualObject {
public:
    // Sent as the code of the Response signal. With 0 the outcome still depends on screenshotUri;
    // the tests expect 1 to mean cancelled and 2 failed.
    uint screenshotCode = 0;
    QString screenshotUri;
    // When false, both shortcut calls fall through to the UnknownInterface error, as on a desktop
    // whose portal lacks that interface.
    bool hasShortcuts = true;
    // Must be set before answer() is called, which takes the request's handle_token from here; the
    // tests also read it to see what the client asked for.
    QVariantMap lastOptions;
    // Path made up in CreateSession and repeated by activate(), so that a signal names the session
    // the client was given.
    QString session;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& call, const QDBusConnection& bus) override {
        const QString member = call.interface() + u'.' + call.member();
        const QVariantList args = call.arguments();
        // A nested a{sv} argument arrives still marshalled as a QDBusArgument, hence the cast. The
        // index differs because the options come last in each call: after the parent window for
        // Screenshot, alone for CreateSession, after session, shortcuts and parent window for
        // BindShortcuts.
        const auto options = [&](int index) {
            return qdbus_cast<QVariantMap>(args.value(index).value<QDBusArgument>());
        };
        if (member == u"org.freedesktop.portal.Screenshot.Screenshot"_s) {
            lastOptions = options(1);
            return answer(call, bus, screenshotCode, {{u"uri"_s, screenshotUri}});
        }
        if (hasShortcuts && member == u"org.freedesktop.portal.GlobalShortcuts.CreateSession"_s) {
            lastOptions = options(0);
            session = pathFor(call, u"session"_s, lastOptions.value(u"session_handle_token"_s));
            return answer(call, bus, 0, {{u"session_handle"_s, session}});
        }
        if (hasShortcuts && member == u"org.freedesktop.portal.GlobalShortcuts.BindShortcuts"_s) {
            lastOptions = options(3);
            return answer(call, bus, 0, {});
        }
        // The error reply is an answer too, so true is returned; false would tell QtDBus that the
        // message was not handled.
        bus.send(call.createErrorReply(QDBusError::UnknownInterface, u"no such interface"_s));
        return true;
    }

    void activate(const QString& id) {
        QDBusMessage signal =
            QDBusMessage::createSignal(QLatin1StringView(kPortalPath),
                                       u"org.freedesktop.portal.GlobalShortcuts"_s, u"Activated"_s);
        // The Activated signal has the signature osta{sv}: session, shortcut id, timestamp,
        // options. The cast to qulonglong gives the timestamp its 64-bit unsigned type; a plain 0
        // would go out as an int.
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0)
               << QVariantMap();
        // Looks up by name the connection that the fixture opened in SetUp, so this works only
        // between SetUp and TearDown.
        QDBusConnection(u"fake-portal"_s).send(signal);
    }

private:
    // Builds the path a client can work out before calling, from its own bus name and token. For
    // kind "request", sender ":1.42" and token "t1", the colon is cut and the dot becomes an
    // underscore, giving kPortalPath/request/1_42/t1.
    static QString pathFor(const QDBusMessage& call, const QString& kind, const QVariant& token) {
        QString sender = call.service().mid(1);
        sender.replace(u'.', u'_');
        return QLatin1StringView(kPortalPath) + u'/' + kind + u'/' + sender + u'/' +
               token.toString();
    }
    bool answer(const QDBusMessage& call, const QDBusConnection& bus, uint code,
                const QVariantMap& results) {
        const QString request = pathFor(call, u"request"_s, lastOptions.value(u"handle_token"_s));
        QDBusMessage response =
            QDBusMessage::createSignal(request, u"org.freedesktop.portal.Request"_s, u"Response"_s);
        // Response carries a uint and a map (ua{sv}); streaming code as a uint keeps that
        // signature.
        response << code << results;
        bus.send(response);
        bus.send(call.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        return true;
    }
};

// Serves the fake portal on a connection of its own, while the tests hand the client sessionBus(),
// so calls and signals really cross the bus.
class DesktopPortal : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves out the test body but TearDown still runs, with bus unconnected; that
        // is why TearDown checks the connection first.
        if (qEnvironmentVariable("MOYE_TEST_PRIVATE_BUS") != "1")
            GTEST_SKIP() << "needs a private session bus";
        bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-portal"_s);
        // The object is registered before the service name is claimed, so a client that finds the
        // name also finds the object behind it.
        ASSERT_TRUE(bus.registerVirtualObject(QLatin1StringView(kPortalPath), &portal));
        ASSERT_TRUE(bus.registerService(QLatin1StringView(kPortalService)));
    }
    void TearDown() override {
        if (!bus.isConnected())
            return;
        bus.unregisterService(QLatin1StringView(kPortalService));
        bus.unregisterObject(QLatin1StringView(kPortalPath));
        QDBusConnection::disconnectFromBus(u"fake-portal"_s);
    }

    test::TempDir dir;
    FakePortal portal;
    // The empty name gives an unconnected placeholder until SetUp assigns the real connection.
    QDBusConnection bus{QString()};
};

TEST_F(DesktopPortal, TheScreenshotsAnswersAreTold) {
    QImage desktop(40, 30, QImage::Format_RGB32);
    desktop.fill(Qt::darkCyan);
    const QString file = dir.path("Screenshot.png");
    ASSERT_TRUE(desktop.save(file));
    portal.screenshotUri = QUrl::fromLocalFile(file).toString();

    const PortalShot taken = portalScreenshot(false);
    EXPECT_EQ(taken.outcome, PortalShot::Taken);
    // The loaded picture may come back in another pixel format, so it is converted before
    // comparing. PNG loses nothing, so the pixels must match exactly.
    EXPECT_EQ(taken.picture.convertToFormat(QImage::Format_RGB32), desktop);
    EXPECT_FALSE(QFile::exists(file));  // the portal's file is ours to remove
    EXPECT_EQ(portal.lastOptions.value(u"interactive"_s), QVariant(false));

    struct Case {
        uint code;
        QString uri;
        PortalShot::Outcome outcome;
    };
    // Code 0 alone is not enough: a file that does not exist and an address that is not a local
    // file both have to end as Failed, with no picture.
    for (const Case& c : {Case{1, {}, PortalShot::Cancelled}, Case{2, {}, PortalShot::Failed},
                          Case{0, u"file:///nonexistent/shot.png"_s, PortalShot::Failed},
                          Case{0, u"https://example.org/shot.png"_s, PortalShot::Failed}}) {
        portal.screenshotCode = c.code;
        portal.screenshotUri = c.uri;
        const PortalShot shot = portalScreenshot(true);
        EXPECT_EQ(shot.outcome, c.outcome) << c.code << ' ' << c.uri.toStdString();
        EXPECT_TRUE(shot.picture.isNull());
        EXPECT_EQ(portal.lastOptions.value(u"interactive"_s), QVariant(true));
    }
    // Nobody owns this service name on the private bus, so the call itself fails and no Response
    // ever comes.
    EXPECT_EQ(
        portalScreenshot(false, QDBusConnection::sessionBus(), u"org.example.NoPortal"_s).outcome,
        PortalShot::Failed);
}

TEST_F(DesktopPortal, TheHotkeyIsBoundThroughTheGlobalShortcuts) {
    GlobalHotkey hotkey(QDBusConnection::sessionBus(), QLatin1StringView(kPortalService));
    QSignalSpy activated(&hotkey, &GlobalHotkey::activated);
    QSignalSpy unavailable(&hotkey, &GlobalHotkey::unavailable);
    // Runs the event loop for up to 3 seconds while the session is created and the shortcut bound;
    // activating earlier could name a session that does not exist yet.
    QTRY_VERIFY_WITH_TIMEOUT(hotkey.registered(), 3000);
    // Both signals leave on one connection and arrive in order, so "other" has been seen by the
    // time "capture" is. A count of 1 then shows that the foreign id was ignored.
    portal.activate(u"other"_s);
    portal.activate(u"capture"_s);
    EXPECT_TRUE(activated.wait(2000));
    // Leaves time for a surplus signal to arrive, which the exact counts below would catch.
    QTest::qWait(50);
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(unavailable.count(), 0);
}

TEST_F(DesktopPortal, WithoutGlobalShortcutsTheHotkeyIsReportedUnavailableOnce) {
    portal.hasShortcuts = false;
    GlobalHotkey hotkey(QDBusConnection::sessionBus(), QLatin1StringView(kPortalService));
    // The spy is attached after construction, so the hotkey must report its failure later from the
    // event loop; a signal sent inside the constructor would be missed and the wait would time
    // out.
    QSignalSpy unavailable(&hotkey, &GlobalHotkey::unavailable);
    EXPECT_TRUE(unavailable.wait(3000));
    QTest::qWait(50);
    EXPECT_EQ(unavailable.count(), 1);
    EXPECT_FALSE(hotkey.registered());
    // The program's path holds a space, so the suggested command must put it in quotes.
    EXPECT_TRUE(GlobalHotkey::unavailableNotice(u"/opt/墨叶 OCR/bin/moye_ocr"_s)
                    .endsWith(u"\"/opt/墨叶 OCR/bin/moye_ocr\" --capture"_s));
}

}  // namespace
}  // namespace moye
