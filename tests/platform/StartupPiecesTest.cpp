/*
 * Checks two pieces of start-up work: a callback held back until a window's first frame, and a
 * standard icon that is read from the base style when first drawn. No application event loop runs
 * here, so the tests pump events themselves through waitFor. Both pieces are judged by counting
 * how often the callback or the base style is reached.
 */
#include "platform/DeferredIconStyle.h"
#include "platform/FirstFrame.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QStyleFactory>
#include <QWidget>
#include <memory>

namespace moye {
namespace {

// Returns the condition's value after the last pass, so one that turns true just as time runs out
// still counts. Given a condition that stays false, it is a delay during which events are handled.
bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(AfterFirstFrame, RunsOnceWhenTheWindowHasBeenPainted) {
    QWidget window;
    window.resize(200, 100);
    int runs = 0;
    bool paintedFirst = false;
    afterFirstFrame(window, [&] {
        ++runs;
        paintedFirst = window.isVisible();
    });
    // With the window still hidden, handling the pending events must not be enough to start the
    // work.
    QApplication::processEvents();
    EXPECT_EQ(runs, 0) << "ran before the window was up";
    window.show();
    ASSERT_TRUE(waitFor([&] { return runs > 0; }));
    EXPECT_TRUE(paintedFirst);
    // Asks for a second paint; the 200 ms after it give a wrong second run time to show.
    window.update();
    waitFor([] { return false; }, 200);
    EXPECT_EQ(runs, 1);
}

TEST(AfterFirstFrame, AWindowNeverPaintedGetsItsWorkLater) {
    QWidget window;  // never shown
    int runs = 0;
    afterFirstFrame(
        window, [&] { ++runs; }, 100);
    ASSERT_TRUE(waitFor([&] { return runs > 0; }));
    // This brings the first paint after the work has already run, which must not run it again.
    window.show();
    waitFor([] { return false; }, 200);
    EXPECT_EQ(runs, 1);
}

// The base style, counting what it is asked for.
class CountingStyle final : public QProxyStyle {
public:
    CountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override {
        ++asked;
        return QProxyStyle::standardIcon(icon, option, widget);
    }
    mutable int asked = 0;
};

TEST(DeferredIconStyle, AStandardIconIsReadWhenFirstDrawnAndDrawsAsTheStylesOwn) {
    auto* base = new CountingStyle;
    DeferredIconStyle style(base);  // owns the base
    const QIcon icon = style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    EXPECT_EQ(base->asked, 0) << "read when asked for, not when drawn";
    // A separate Fusion style gives the reference icon, so that reading it does not raise
    // base->asked.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QIcon own = fusion->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), own.availableSizes());
    // Three sizes are drawn after the size list was read, yet the count below must still be 1: one
    // reading serves them all.
    for (const int side : {8, 16, 32})
        EXPECT_EQ(icon.pixmap(side).toImage(), own.pixmap(side).toImage()) << side;
    EXPECT_EQ(base->asked, 1) << "read once";
    const QIcon copy = icon;  // copies share what was read
    copy.pixmap(16);
    EXPECT_EQ(base->asked, 1);
}

}  // namespace
}  // namespace moye
