#pragma once

#include <QString>

namespace moye {

// Which script a Han character belongs to: one of the many characters whose simplified
// and traditional forms differ, or a character both scripts share (and anything else).
enum class HanForm { Shared, Simplified, Traditional };
HanForm hanForm(char32_t c);
bool isHan(char32_t c);  // a Chinese character (not a mark)
// The traditional form of a simplified-only character; any other character itself.
char32_t traditionalForm(char32_t c);
// The simplified form of a traditional-only character; any other character itself. Two
// traditional variants of one character (為 and 爲, 裡 and 裏) share it.
char32_t simplifiedForm(char32_t c);

struct ScriptCount {
    int simplified = 0;
    int traditional = 0;
};
ScriptCount countScripts(const QString& text);

}  // namespace moye
