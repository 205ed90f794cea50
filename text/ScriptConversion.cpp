/*
 * Converts text between simplified and traditional Chinese without changing its length in UTF-16
 * units. ScriptConverter keeps one Converter per direction and builds it when the first non-empty
 * text arrives; both share one table of C functions taken from the library. A text is converted
 * whole first, then line by line where the length would change, and then character by character
 * for the lines that still do not fit. The function table is filled under a lock, while the two
 * converter slots have none, so one ScriptConverter must not be used from two threads at once.
 */
#include "text/ScriptConversion.h"

#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <mutex>
#include <string>
#include <type_traits>

using namespace Qt::Literals::StringLiterals;

namespace moye {

// OpenCC through its C interface, from the library opened on first use: the window starts
// without it (and the dictionary library it pulls in).
class ScriptConverter::Converter {
public:
    // Throws moye::Error with the library's message.
    explicit Converter(const QString& config) : api_(Api::get()) {
        handle_ = api_.open(QFile::encodeName(config).constData());
        // Failure is the handle -1, not null. Throwing from the constructor also means the
        // destructor never runs, so close() is not called on a failed handle.
        if (handle_ == kFailed)
            throw Error(QString::fromUtf8(api_.error()));
    }
    ~Converter() { api_.close(handle_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // The result is read up to its first zero byte, so a text containing U+0000 can come back
    // short. The length checks in convertKeepingLength then send it on to the finer steps.
    std::string Convert(const char* utf8, size_t length) const {
        char* out = api_.convert(handle_, utf8, length);
        if (!out)  // a broken sequence: nothing converted
            return std::string(utf8, length);
        std::string result(out);
        // The library allocated this buffer, so its own function must free it, and only after the
        // copy above.
        api_.release(out);
        return result;
    }

private:
    using Handle = void*;
    // A pointer made from an integer is no constant expression, hence const and not constexpr.
    static inline const Handle kFailed = reinterpret_cast<Handle>(-1);
    struct Api {
        Handle (*open)(const char*) = nullptr;
        int (*close)(Handle) = nullptr;
        char* (*convert)(Handle, const char*, size_t) = nullptr;
        void (*release)(char*) = nullptr;
        const char* (*error)() = nullptr;

        static const Api& get() {
            static std::mutex mutex;
            static Api api;
            std::lock_guard guard(mutex);
            // A set `open` marks the whole table as filled.
            if (api.open)
                return api;
            QLibrary library(u"opencc"_s, u"1.1"_s);  // never unloaded: converters outlive it
            auto resolve = [&](auto& function, const char* name) {
                function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                    library.resolve(name));
                if (!function)
                    throw Error(u"繁简转换库无法加载："_s + library.errorString());
            };
            // Filled aside and copied over only when all five functions were found: a throw
            // halfway leaves `api` empty, and the next call tries again.
            Api loaded;
            resolve(loaded.close, "opencc_close");
            resolve(loaded.convert, "opencc_convert_utf8");
            resolve(loaded.release, "opencc_convert_utf8_free");
            resolve(loaded.error, "opencc_error");
            resolve(loaded.open, "opencc_open");
            api = loaded;
            return api;
        }
    };
    const Api& api_;
    Handle handle_ = nullptr;
};

namespace {

using Converter = ScriptConverter::Converter;

// The text must hold no lone surrogate. toUtf8 would put a substitute of the same length in its
// place, and the callers' length checks would not notice.
QString convertRun(const Converter& converter, QStringView text) {
    const QByteArray utf8 = text.toUtf8();
    const std::string out = converter.Convert(utf8.constData(), size_t(utf8.size()));
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

QString characterByCharacter(const Converter& converter, QStringView line) {
    QString result;
    result.reserve(line.size());
    for (qsizetype i = 0; i < line.size();) {
        const qsizetype width =
            line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate() ? 2
                                                                                             : 1;
        const QStringView character = line.mid(i, width);
        // A lone surrogate has no UTF-8 form and stays as it is.
        const bool convertible = width == 2 || !character[0].isSurrogate();
        const QString converted = convertible ? convertRun(converter, character) : QString();
        // An unconvertible character leaves `converted` empty, and size 0 never equals a width of
        // 1 or 2, so the original is kept. A pair (width 2) whose counterpart is a single unit is
        // kept too. Each step therefore adds exactly `width` units.
        result += converted.size() == width ? QStringView(converted) : character;
        i += width;
    }
    return result;
}

bool hasLoneSurrogate(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A pair is skipped as a whole, so a low surrogate that the loop itself reaches has no
        // partner.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

QString convertKeepingLength(const Converter& converter, const QString& text) {
    if (!hasLoneSurrogate(text)) {
        const QString whole = convertRun(converter, text);
        if (whole.size() == text.size())
            return whole;
    }
    // Line by line, so that only a line whose length would change loses its phrases.
    QString result;
    result.reserve(text.size());
    qsizetype start = 0;
    // `<=` lets a text that ends in a break finish with an empty line. For "a\n" (size 2) start
    // runs 0, 2, 3; at 2 the line is empty and at 3 the loop ends.
    while (start <= text.size()) {
        qsizetype end = start;
        // Selected text from a pane separates its lines with U+2029, whole-pane text with a line
        // feed. CR LF counts as two breaks with an empty line between, and both are copied
        // unchanged.
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r' &&
               text[end] != QChar::ParagraphSeparator)
            ++end;
        const QStringView line = QStringView(text).mid(start, end - start);
        QString converted;
        if (!hasLoneSurrogate(line))
            converted = convertRun(converter, line);
        result += converted.size() == line.size()
                      ? QStringView(converted)
                      : QStringView(characterByCharacter(converter, line));
        if (end < text.size())
            result += text[end];
        start = end + 1;
    }
    return result;
}

}  // namespace

ScriptConverter::ScriptConverter(QString dataFolder) : dataFolder_(std::move(dataFolder)) {}

// Defined here because deleting the two slots needs the complete Converter type.
ScriptConverter::~ScriptConverter() = default;

const ScriptConverter::Converter& ScriptConverter::converter(std::unique_ptr<Converter>& slot,
                                                             const char* config) {
    if (slot)
        return *slot;
    // A bare name is looked up in the library's own data folder; the dictionaries are
    // found beside the configuration file.
    const QString file = dataFolder_.isEmpty() ? QString::fromLatin1(config)
                                               : QDir(dataFolder_).filePath(QLatin1String(config));
    try {
        // If the constructor throws, the slot stays empty and the next conversion tries again.
        slot = std::make_unique<Converter>(file);
    } catch (const Error& e) {
        throw Error(u"无法载入繁简转换词典 "_s + file + u"\uFF1A"_s + e.text());
    }
    return *slot;
}

QString ScriptConverter::ToSimplifiedChinese(const QString& text) {
    // Returning early keeps an empty text from loading the library or failing on it.
    if (text.isEmpty())
        return text;
    return convertKeepingLength(converter(toSimplified_, "t2s.json"), text);
}

QString ScriptConverter::ToTraditionalChinese(const QString& text) {
    if (text.isEmpty())
        return text;
    return convertKeepingLength(converter(toTraditional_, "s2t.json"), text);
}

}  // namespace moye
