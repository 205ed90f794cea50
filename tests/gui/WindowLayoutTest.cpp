/*
 * Starts the main window for every test and checks it from outside: controls by object name,
 * designed sizes and start states, key filtering, menu order, caption fit and accessibility. The
 * WindowLayout fixture takes window, find, click, paste and dialogs from ShellFixture, and its
 * SetUp calls start() before the test body uses them. GoogleTest builds a new fixture object for
 * each test. Inside a test the order of steps counts, because clicks, toggles and typed keys build
 * on the state the step before left.
 */
#include "support/ShellFixture.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace moye::test {
namespace {

class WindowLayout : public ShellFixture {
protected:
    void SetUp() override { start(); }

    // Both ends are included, so names("Edit%1", 1, 10) gives Edit1 to Edit10; a from above to
    // gives an empty list.
    QStringList names(const QString& pattern, int from, int to) const {
        QStringList out;
        for (int i = from; i <= to; ++i)
            out << pattern.arg(i);
        return out;
    }
};

// Handlers and tests find controls by these names; a rename in the designer breaks them.
TEST_F(WindowLayout, EveryControlExistsUnderItsName) {
    // The search is for plain QObject because timers, menus and actions are looked up as well as
    // widgets. inherits() compares class names as text and accepts subclasses, so a control may be
    // promoted to a derived class without breaking this test.
    const auto expectAll = [this](const QStringList& list, const char* className) {
        for (const QString& name : list) {
            QObject* object = window->findChild<QObject*>(name);
            EXPECT_NE(object, nullptr) << name.toStdString();
            // EXPECT_NE lets the test go on after a failure, so that all missing names are
            // reported in one run; the pointer must therefore be checked before use.
            if (object) {
                EXPECT_TRUE(object->inherits(className)) << name.toStdString();
            }
        }
    };
    expectAll(names("Button%1", 1, 39), "QPushButton");
    expectAll(names("CheckBox%1", 1, 21), "QCheckBox");
    expectAll(names("Edit%1", 1, 10), "QLineEdit");
    expectAll(names("Label%1", 1, 24), "QLabel");
    expectAll(names("RadioButton%1", 1, 14), "QRadioButton");
    expectAll(names("ComboBox%1", 1, 4), "QComboBox");
    expectAll(names("GroupBox%1", 1, 3), "QGroupBox");
    expectAll(names("Timer%1", 1, 3), "QTimer");
    expectAll({"Memo1", "Memo2"}, "QPlainTextEdit");
    expectAll({"ListBox1"}, "QListWidget");
    expectAll({"ScrollBox1"}, "QScrollArea");
    expectAll({"Image1"}, "moye::ImageView");
    expectAll({"Splitter1", "Splitter2"}, "QSplitter");
    expectAll({"PageControl1"}, "QTabWidget");
    expectAll({"MainMenu1"}, "QMenuBar");
    // The N names in this list are submenus. They are QMenu objects, so the loop below leaves
    // their numbers out of the QAction list; N1 needs no exclusion because that loop starts at 2.
    expectAll({"PopupMenu1", "PopupMenu2", "N1", "N6", "N9", "N11", "N14", "N20", "N25"}, "QMenu");
    QStringList items = {"PDF1", "PDF2", "MP31", "DPI1", "OCR1", "CTRLALTA1", "Action1"};
    for (int i = 2; i <= 58; ++i)
        if (!QList<int>{6, 9, 11, 14, 20, 25}.contains(i))
            items << u"N%1"_s.arg(i);
    expectAll(items, "QAction");
}

TEST_F(WindowLayout, DesignedSizesPagesAndStartStates) {
    EXPECT_EQ(window->size(), QSize(1283, 574));
    EXPECT_EQ(window->windowTitle(), u"墨叶图片识别 3.0.0"_s);
    auto* pages = find<QTabWidget>("PageControl1");
    QStringList captions;
    for (int i = 0; i < pages->count(); ++i)
        captions << pages->tabText(i);
    EXPECT_EQ(captions, (QStringList{u"普通识别"_s, u"繁体竖排识别"_s, u"图片处理"_s, u"百度接口"_s,
                                     u"其他设置"_s, u"识别语言设置"_s, u"翻译"_s}));
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(pages->widget(5)->objectName(), u"识别语言设置"_s);

    // A child of a window that is not shown reports isVisible() as false whatever its own state,
    // so the check for hidden controls further down has a meaning only after show().
    window->show();
    EXPECT_EQ(find<QListWidget>("ListBox1")->width(), 65);
    EXPECT_EQ(find<QScrollArea>("ScrollBox1")->width(), 676);

    for (const char* name : {"Button15", "Button20", "Button28", "Button37", "CheckBox4", "Edit7"})
        EXPECT_FALSE(find<QWidget>(name)->isEnabled()) << name;
    EXPECT_FALSE(find<QAction>("N56")->isEnabled());
    // QAbstractButton is the common base of check boxes and radio buttons, so one loop can ask
    // both for isChecked().
    for (const char* name : {"CheckBox8", "CheckBox12", "CheckBox13", "CheckBox14", "CheckBox15",
                             "CheckBox18", "RadioButton2", "RadioButton5"})
        EXPECT_TRUE(find<QAbstractButton>(name)->isChecked()) << name;
    for (const char* name : {"Edit2", "Label17", "Label7", "CheckBox2"})
        EXPECT_FALSE(find<QWidget>(name)->isVisible()) << name;

    // Intervals are in milliseconds. The timers have them from the start but must not be running
    // yet.
    const QList<std::pair<const char*, int>> timers = {
        {"Timer1", 500}, {"Timer2", 100}, {"Timer3", 200}};
    for (const auto& [name, interval] : timers) {
        EXPECT_FALSE(find<QTimer>(name)->isActive()) << name;
        EXPECT_EQ(find<QTimer>(name)->interval(), interval) << name;
    }
}

TEST_F(WindowLayout, NumberFieldsTakeOnlyDigitsFromTheKeyboard) {
    const QList<std::pair<const char*, const char*>> fields = {
        {"Edit4", "0"}, {"Edit5", "0"}, {"Edit6", "50"}, {"Edit7", "1"}, {"Edit8", "170"}};
    for (const auto& [name, initial] : fields) {
        auto* edit = find<QLineEdit>(name);
        EXPECT_EQ(edit->text(), QString::fromLatin1(initial)) << name;
        // Edit7 starts disabled, and a disabled field takes no typing, so every field is enabled
        // before the keys are sent.
        edit->setEnabled(true);
        edit->clear();
        // Each unwanted key is dropped by itself and typing goes on: of a 1 - 2 . x 3 the field
        // keeps 1, 2 and 3.
        QTest::keyClicks(edit, "a1-2.x3");
        EXPECT_EQ(edit->text(), u"123"_s) << name;
    }
    // The rotation angle is a signed real number: a minus only in front, one point.
    auto* angle = find<QLineEdit>("Edit9");
    EXPECT_EQ(angle->text(), u"2"_s);
    angle->clear();
    // The minus comes after the 1 and is dropped, the first point is kept and the second dropped,
    // which leaves 12.3.
    QTest::keyClicks(angle, "a1-2.x3.");
    EXPECT_EQ(angle->text(), u"12.3"_s);
    angle->clear();
    // The first minus stands in front and stays; the second would be at position 1 and is dropped.
    QTest::keyClicks(angle, "--0.5");
    EXPECT_EQ(angle->text(), u"-0.5"_s);
    auto* free = find<QLineEdit>("Edit10");
    free->clear();
    QTest::keyClicks(free, "0.5");
    EXPECT_EQ(free->text(), u"0.5"_s);
}

TEST_F(WindowLayout, MenusHoldTheirItemsInOrderWithSeparators) {
    // Separators become "-" in the list, so one comparison covers the items, their order and the
    // places of the lines between them.
    const auto itemNames = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? u"-"_s : a->objectName());
        return out;
    };
    EXPECT_EQ(itemNames(find<QMenu>("PopupMenu1")),
              (QStringList{"N19", "-", "N35", "-", "N28", "-", "N33", "N34"}));
    EXPECT_EQ(itemNames(find<QMenu>("PopupMenu2")),
              (QStringList{"N48", "N49", "N50", "-", "N37", "PDF1", "-", "N39", "-", "N47", "-",
                           "N53", "-", "N55", "N56"}));
    EXPECT_EQ(itemNames(find<QMenu>("N1")),
              (QStringList{"N2", "N3", "-", "N5", "-", "N31", "-", "N41", "N42", "-", "N44", "N45",
                           "-", "N58", "PDF2"}));
    EXPECT_EQ(find<QAction>("Action1")->shortcut(), QKeySequence(u"Ctrl+V"_s));
    // A separator is a line only; the "-" that marks it on the form is not drawn.
    for (QAction* action : window->findChildren<QAction*>())
        if (action->isSeparator()) {
            EXPECT_TRUE(action->text().isEmpty()) << action->objectName().toStdString();
        }
}

// Captions in the window's fonts fit their controls, and no control runs into another.
TEST_F(WindowLayout, EveryCaptionOnTheToolPagesIsFullyReadable) {
    auto* pages = find<QTabWidget>("PageControl1");
    for (int page = 0; page < pages->count(); ++page) {
        QList<QWidget*> controls;
        // isHidden() is true just for controls hidden themselves, whereas isVisible() would also
        // be false for everything on a page that is not the current one. Direct children share one
        // parent, so their geometries are in the same coordinates and can be compared below.
        for (QWidget* w : pages->widget(page)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!w->isHidden() && !w->objectName().isEmpty())
                controls << w;
        for (QWidget* w : controls) {
            const std::string name = w->objectName().toStdString();
            const QStyle* style = w->style();
            // Controls that match no branch keep 0 and pass the width check; they still take part
            // in the overlap check.
            int needed = 0;
            // QPushButton must be asked for first: it is a QAbstractButton too and would otherwise
            // be measured as if it had a check mark.
            if (auto* button = qobject_cast<QPushButton*>(w)) {  // the text inside the frame
                needed = button->fontMetrics().horizontalAdvance(button->text()) +
                         2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
            } else if (auto* box = qobject_cast<QAbstractButton*>(w)) {  // mark, gap, text
                needed = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
                         style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w) +
                         box->fontMetrics().horizontalAdvance(box->text());
            } else if (qobject_cast<QComboBox*>(w) ||
                       (qobject_cast<QLabel*>(w) && !static_cast<QLabel*>(w)->wordWrap())) {
                // A label with word wrap is left out because its text may continue on the next
                // line, so its width alone does not show whether it fits.
                needed = w->sizeHint().width();
            }
            EXPECT_GE(w->width(), needed) << name;
            // The name comparison checks each pair once, from the side of the name that sorts
            // later: Button10 sorts before Button2, so the pair is checked when w is Button2. Two
            // controls with equal names would not be compared.
            for (QWidget* other : controls)
                if (other != w && other->objectName() < w->objectName()) {
                    // Controls that lie edge to edge pass, since intersects() needs at least one
                    // shared pixel.
                    EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                        << name << " and " << other->objectName().toStdString();
                }
        }
    }
}

TEST_F(WindowLayout, TheMenuButtonShowsAndHidesTheMainMenu) {
    auto* bar = find<QMenuBar>("MainMenu1");
    EXPECT_FALSE(bar->isVisible());
    // The bar starts hidden, so three clicks on the same button must show, hide and show it; the
    // third proves that hiding does not wear the button out.
    for (bool shown : {true, false, true}) {
        click("Button30");
        EXPECT_EQ(bar->isVisible(), shown);
    }
    EXPECT_EQ(bar->actions().constFirst(), find<QMenu>("N1")->menuAction());
}

TEST_F(WindowLayout, TheStatusLineHasItsRowBeforeTheFirstPicture) {
    // Positions are mapped to the window because the list and the group box may have different
    // parents.
    const auto listTop = [this] {
        QCoreApplication::processEvents();  // the layouts follow a changed title here
        return find<QWidget>("ListBox1")->mapTo(window.get(), QPoint(0, 0)).y();
    };
    const int before = listTop();
    // The list has to begin more than 8 pixels below the top of GroupBox1 while no picture is
    // loaded, so the row for the title is already reserved.
    EXPECT_GT(before, find<QWidget>("GroupBox1")->mapTo(window.get(), QPoint(0, 0)).y() + 8);
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(Qt::white);
    paste(picture);
    // The title must have text by now; otherwise the unchanged list position below would prove
    // nothing.
    EXPECT_FALSE(find<QGroupBox>("GroupBox1")->title().trimmed().isEmpty());
    EXPECT_EQ(listTop(), before);
}

TEST_F(WindowLayout, AScreenReadersToggleRunsTheHandlerOfAClick) {
    // The toggle goes through the accessibility interface and not through a mouse event.
    // ASSERT_TRUE leaves just this lambda, which must return void for it to compile; the test body
    // then goes on.
    const auto toggle = [this](const char* name) {
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(find<QCheckBox>(name));
        ASSERT_TRUE(box && box->actionInterface()) << name;
        box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    };
    // The four boxes are read in a fixed order, so a box that wrongly stayed ticked shows up as an
    // extra name in the list.
    const auto checked = [this] {
        QStringList on;
        for (const char* name : {"CheckBox1", "CheckBox7", "CheckBox9", "CheckBox19"})
            if (find<QCheckBox>(name)->isChecked())
                on << QString::fromLatin1(name);
        return on;
    };
    click("CheckBox1");
    // CheckBox1 is ticked by the click before. Ticking CheckBox7 must clear it, which happens only
    // if the toggle reaches the code that handles a click.
    toggle("CheckBox7");
    EXPECT_EQ(checked(), QStringList{u"CheckBox7"_s});
    toggle("CheckBox9");
    EXPECT_EQ(checked(), QStringList{u"CheckBox9"_s});
    EXPECT_TRUE(dialogs.texts().isEmpty());
    toggle("CheckBox19");
    EXPECT_EQ(checked(), QStringList{u"CheckBox19"_s});
    // Ticking CheckBox19 brings one message and leaves the box ticked; the toggles before it must
    // have brought none.
    EXPECT_EQ(dialogs.texts(), QStringList{u"表格识别升级中，请等待下个版本。"_s});
    toggle("CheckBox19");  // unchecked again: nothing more
    EXPECT_TRUE(checked().isEmpty());
    EXPECT_EQ(dialogs.texts().size(), 1);
}

TEST_F(WindowLayout, ControlsWithoutCaptionAreNamedForAssistiveTechnology) {
    // These controls have no caption to read out, so their accessible name must equal their object
    // name.
    for (const char* name : {"Memo1", "Memo2", "ListBox1", "Image1", "Edit1", "ComboBox2"})
        EXPECT_EQ(find<QWidget>(name)->accessibleName(), QString::fromLatin1(name));
    EXPECT_EQ(find<QWidget>("Button2")->accessibleDescription(),
              u"提交百度服务器识别当前图片内的文字"_s);
}

}  // namespace
}  // namespace moye::test
