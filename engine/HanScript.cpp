#include "engine/HanScript.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <QHash>
#include <memory>
#include <mutex>

namespace moye {
namespace {

struct Transliterators {
    std::unique_ptr<icu::Transliterator> toSimplified, toTraditional;
};

// ICU's Han conversion tables; a character that one direction changes belongs to the
// other script.
const Transliterators& transliterators() {
    static const Transliterators t = [] {
        UErrorCode status = U_ZERO_ERROR;
        Transliterators out;
        out.toSimplified.reset(icu::Transliterator::createInstance(
            icu::UnicodeString("Traditional-Simplified"), UTRANS_FORWARD, status));
        status = U_ZERO_ERROR;
        out.toTraditional.reset(icu::Transliterator::createInstance(
            icu::UnicodeString("Simplified-Traditional"), UTRANS_FORWARD, status));
        return out;
    }();
    return t;
}

HanForm classify(char32_t c) {
    const Transliterators& t = transliterators();
    if (!t.toSimplified || !t.toTraditional)
        return HanForm::Shared;
    icu::UnicodeString original;
    original.append(UChar32(c));
    icu::UnicodeString s = original;
    t.toSimplified->transliterate(s);
    if (s != original)
        return HanForm::Traditional;
    s = original;
    t.toTraditional->transliterate(s);
    return s != original ? HanForm::Simplified : HanForm::Shared;
}

// One lock for every use of the transliterators: they are not thread-safe.
std::mutex& transliteratorLock() {
    static std::mutex mutex;
    return mutex;
}

// A character's form never changes: each is worked out once, under the transliterators'
// lock (compute must not come back here).
template <typename Value, typename Compute>
Value remembered(char32_t c, Compute compute) {
    static QHash<char32_t, Value> known;
    std::lock_guard guard(transliteratorLock());
    auto it = known.constFind(c);
    if (it != known.constEnd())
        return *it;
    const Value value = compute(c);
    known.insert(c, value);
    return value;
}

// A character as a transliterator writes it. One character to one: a form that becomes
// several characters is left as it is.
char32_t written(char32_t c, const icu::Transliterator& t) {
    icu::UnicodeString s;
    s.append(UChar32(c));
    t.transliterate(s);
    return s.countChar32() == 1 ? char32_t(s.char32At(0)) : c;
}

}  // namespace

bool isHan(char32_t c) {
    return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3134F);
}

HanForm hanForm(char32_t c) {
    if (!isHan(c))
        return HanForm::Shared;
    return remembered<HanForm>(c, classify);
}

char32_t traditionalForm(char32_t c) {
    if (hanForm(c) != HanForm::Simplified)
        return c;
    return remembered<char32_t>(c, [](char32_t simplified) {
        return written(simplified, *transliterators().toTraditional);
    });
}

char32_t simplifiedForm(char32_t c) {
    if (hanForm(c) != HanForm::Traditional)
        return c;
    return remembered<char32_t>(c, [](char32_t traditional) {
        return written(traditional, *transliterators().toSimplified);
    });
}

ScriptCount countScripts(const QString& text) {
    ScriptCount count;
    for (char32_t c : text.toUcs4()) {
        switch (hanForm(c)) {
            case HanForm::Simplified:
                ++count.simplified;
                break;
            case HanForm::Traditional:
                ++count.traditional;
                break;
            case HanForm::Shared:
                break;
        }
    }
    return count;
}

}  // namespace moye
