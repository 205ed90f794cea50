#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "platform/HandlerGuard.h"
#include "platform/SoundPlayer.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QGuiApplication>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

TEST(Dialogs, FormFilterBecomesQtFilter) {
    EXPECT_EQ(toQtFilter(u"支持的文件|*.jpg;*.png|全部文件|*.*"_s),
              u"支持的文件 (*.jpg *.png);;全部文件 (*.*)"_s);
}

TEST(HandlerGuard, ShowsTheTextOfAnEscapedErrorAndKeepsRunning) {
    ScriptedDialogs dialogs;
    runGuarded(dialogs, [] { throw Error(u"无法打开文件"_s); });
    runGuarded(dialogs, [] { throw std::runtime_error("disk full"); });
    runGuarded(dialogs, [] {});
    EXPECT_EQ(dialogs.texts(), (QStringList{u"无法打开文件"_s, u"disk full"_s}));
}

TEST(HandlerGuard, AFailureInsideABusySectionLeavesTheNormalCursor) {
    ScriptedDialogs dialogs;
    runGuarded(dialogs, [] {
        BusyCursor busy;
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        throw Error(u"失败"_s);
    });
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(dialogs.texts(), QStringList{u"失败"_s});
}

TEST(SoundPlayer, QueuesAWavFromMemoryAndReturns) {
    QFile sound(QStringLiteral(MOYE_RESOURCES "/sound2.wav"));
    ASSERT_TRUE(sound.open(QIODevice::ReadOnly));
    SoundPlayer player;  // the dummy audio output of the tests
    EXPECT_TRUE(player.play(sound.readAll()));
    EXPECT_FALSE(player.play("not a wav"));
}

TEST(ScriptedDialogs, AnswersFromTheQueueAndFlagsUnscriptedQuestions) {
    ScriptedDialogs dialogs;
    dialogs.queueYesNo(true);
    dialogs.queueText(std::nullopt);
    EXPECT_TRUE(dialogs.askYesNo(u"提示"_s, u"确认？"_s));
    EXPECT_EQ(dialogs.inputText(u"新增"_s, u"名称"_s, {}), std::nullopt);
    EXPECT_TRUE(dialogs.unexpected().isEmpty());
    EXPECT_FALSE(dialogs.askYesNo(u"提示"_s, u"再问？"_s));  // nothing queued: No
    EXPECT_EQ(dialogs.unexpected(), QStringList{u"再问？"_s});
}

}  // namespace
}  // namespace moye
