#include "text/ScriptConversion.h"

#include "platform/Error.h"

#include <QDir>
#include <exception>
#include <opencc/Exception.hpp>
#include <opencc/SimpleConverter.hpp>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

QString convertRun(const opencc::SimpleConverter& converter, QStringView text) {
    const QByteArray utf8 = text.toUtf8();
    const std::string out = converter.Convert(utf8.constData(), size_t(utf8.size()));
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

QString characterByCharacter(const opencc::SimpleConverter& converter, QStringView line) {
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
        result += converted.size() == width ? QStringView(converted) : character;
        i += width;
    }
    return result;
}

bool hasLoneSurrogate(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

QString convertKeepingLength(const opencc::SimpleConverter& converter, const QString& text) {
    if (!hasLoneSurrogate(text)) {
        const QString whole = convertRun(converter, text);
        if (whole.size() == text.size())
            return whole;
    }
    // Line by line, so that only a line whose length would change loses its phrases.
    QString result;
    result.reserve(text.size());
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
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

ScriptConverter::~ScriptConverter() = default;

const opencc::SimpleConverter& ScriptConverter::converter(
    std::unique_ptr<opencc::SimpleConverter>& slot, const char* config) {
    if (slot)
        return *slot;
    // A bare name is looked up in the library's own data folder; the dictionaries are
    // found beside the configuration file.
    const QString file = dataFolder_.isEmpty() ? QString::fromLatin1(config)
                                               : QDir(dataFolder_).filePath(QLatin1String(config));
    try {
        slot = std::make_unique<opencc::SimpleConverter>(QFile::encodeName(file).toStdString());
    } catch (const opencc::Exception& e) {
        throw Error(u"无法载入繁简转换词典 "_s + file + u"\uFF1A"_s + QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {  // the simple converter rethrows as runtime_error
        throw Error(u"无法载入繁简转换词典 "_s + file + u"\uFF1A"_s + QString::fromUtf8(e.what()));
    }
    return *slot;
}

QString ScriptConverter::ToSimplifiedChinese(const QString& text) {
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
