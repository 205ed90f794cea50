/*
 * Exercises the small helpers around the user interface: filter conversion, the guard that turns
 * escaped exceptions into messages, the busy cursor, sound, Qt's own translations and the wording
 * of file errors. ScriptedDialogs takes the user's place: it answers from queued replies, records
 * the messages shown in texts() and puts questions nobody scripted in unexpected(). Tests that
 * change state of the whole application check or undo it before they end.
 */
#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "platform/FileErrorText.h"
#include "platform/HandlerGuard.h"
#include "platform/QtTranslations.h"
#include "platform/SoundPlayer.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QGuiApplication>
#include <QTranslator>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// The form filter alternates label and patterns, split by |. Its four parts become two Qt filters
// joined by ;; and the semicolon between *.jpg and *.png becomes a space.
TEST(Dialogs, FormFilterBecomesQtFilter) {
    EXPECT_EQ(toQtFilter(u"支持的文件|*.jpg;*.png|全部文件|*.*"_s),
              u"支持的文件 (*.jpg *.png);;全部文件 (*.*)"_s);
}

TEST(HandlerGuard, ShowsTheTextOfAnEscapedErrorAndKeepsRunning) {
    ScriptedDialogs dialogs;
    runGuarded(dialogs, [] { throw Error(u"无法打开文件"_s); });
    runGuarded(dialogs, [] { throw std::runtime_error("disk full"); });
    // A handler that throws nothing must add no message, so exactly two texts are expected from
    // three runs.
    runGuarded(dialogs, [] {});
    EXPECT_EQ(dialogs.texts(), (QStringList{u"无法打开文件"_s, u"disk full"_s}));
}

TEST(HandlerGuard, AFailureInsideABusySectionLeavesTheNormalCursor) {
    ScriptedDialogs dialogs;
    runGuarded(dialogs, [] {
        // Unwinding destroys this local when the error is thrown, which takes the override cursor
        // off again; hence the null pointer expected after runGuarded.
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
    // nullopt plays a user who cancels the input box, which differs from entering an empty text.
    dialogs.queueText(std::nullopt);
    EXPECT_TRUE(dialogs.askYesNo(u"提示"_s, u"确认？"_s));
    EXPECT_EQ(dialogs.inputText(u"新增"_s, u"名称"_s, {}), std::nullopt);
    EXPECT_TRUE(dialogs.unexpected().isEmpty());
    EXPECT_FALSE(dialogs.askYesNo(u"提示"_s, u"再问？"_s));  // nothing queued: No
    EXPECT_EQ(dialogs.unexpected(), QStringList{u"再问？"_s});
}

// The standard buttons and file dialogs speak the window's language.
TEST(QtTranslations, QtsOwnTextsAreChinese) {
    QTranslator* translator = installQtChineseTranslations(*QCoreApplication::instance());
    ASSERT_NE(translator, nullptr) << "Qt's Chinese translations are not installed "
                                      "(qt6-translations-l10n)";
    // Context and source text, with the & of the shortcut key, must match Qt's catalogue exactly.
    // translate() hands back the source text when it finds nothing, so an unchanged string means a
    // missing translation.
    const QList<std::pair<const char*, const char*>> texts = {{"QPlatformTheme", "&Yes"},
                                                              {"QPlatformTheme", "&No"},
                                                              {"QPlatformTheme", "Cancel"},
                                                              {"QFileDialog", "&Open"},
                                                              {"QFileDialog", "&Save"}};
    for (const auto& [context, english] : texts) {
        const QString shown = QCoreApplication::translate(context, english);
        EXPECT_NE(shown, QString::fromLatin1(english)) << context << " " << english;
        // One Han character is enough, since a translation may keep Latin letters such as a
        // shortcut key.
        EXPECT_TRUE(std::any_of(shown.cbegin(), shown.cend(), [](QChar c) {
            return c.script() == QChar::Script_Han;
        })) << shown.toStdString();
    }
    // The translator is taken off and deleted here so that later tests in this process do not run
    // with it.
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

TEST(FileErrorText, NamesTheFileWhatFailedAndWhyInChinese) {
    struct Case {
        QString system, shown;
    };
    // Known system messages are put into Chinese, an unknown one is kept as it is, and an empty
    // one drops the colon together with the reason.
    const QList<Case> cases = {
        {u"No such file or directory"_s, u"无法保存图片列表文件 /x/a.txt：文件或文件夹不存在"_s},
        {u"Permission denied"_s, u"无法保存图片列表文件 /x/a.txt：没有访问权限"_s},
        {u"Some rare failure"_s, u"无法保存图片列表文件 /x/a.txt：Some rare failure"_s},
        {QString(), u"无法保存图片列表文件 /x/a.txt"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileErrorText(u"无法保存图片列表文件"_s, u"/x/a.txt"_s, c.system), c.shown);

    try {
        // The inner error holds just the system's reason; namingFile() must throw an Error again
        // with the action and path in front and the reason translated.
        namingFile(u"无法读取设置文件"_s, u"/x/set.dat"_s,
                   [] { throw Error(u"Permission denied"_s); });
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.text(), u"无法读取设置文件 /x/set.dat：没有访问权限"_s);
    }
    // Without an error the callable's result passes through unchanged.
    EXPECT_EQ(namingFile(u"x"_s, u"y"_s, [] { return 7; }), 7);
}

}  // namespace
}  // namespace moye
