#include "text/TextEdits.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

TEST(ChangedSpans, TouchOnlyWhatChanged) {
    struct Case {
        QString before, after;
        QList<TextEdit> edits;
    };
    const Case cases[] = {
        {u"甲乙\n丙丁"_s, u"甲乙\n丙丁"_s, {}},
        {u"头发\n干燥\n好"_s, u"頭髮\n干燥\n好的"_s, {{0, 2, u"頭髮"_s}, {7, 0, u"的"_s}}},
        {u"甲\n乙"_s, u"丙\n乙"_s, {{0, 1, u"丙"_s}}},
        {u"ab\ncd"_s, u"ab\nx\ncd"_s, {{3, 0, u"x\n"_s}}},  // a line more: one span
        {u"abc\n"_s, u""_s, {{0, 4, u""_s}}},
        // 𠀀 and 𠀁 share their first unit: the pair is replaced whole.
        {u"a𠀀b"_s, u"a𠀁b"_s, {{1, 2, u"𠀁"_s}}},
        {u"𠀀"_s, u"𡀀"_s, {{0, 2, u"𡀀"_s}}},  // and here their second
    };
    for (const Case& c : cases) {
        EXPECT_EQ(changedSpans(c.before, c.after), c.edits) << c.after.toStdString();
        // Applied from the end, the edits give the new text.
        QString text = c.before;
        const QList<TextEdit> edits = changedSpans(c.before, c.after);
        for (auto e = edits.crbegin(); e != edits.crend(); ++e)
            text.replace(e->position, e->length, e->replacement);
        EXPECT_EQ(text, c.after);
    }
}

}  // namespace
}  // namespace moye
