#pragma once

#include <QString>
#include <memory>

namespace moye {

// Traditional and simplified Chinese through OpenCC (its library opened on first use). Both
// directions keep the text's length in UTF-16 code units, so a converted selection replaces exactly
// the characters it came from: where a phrase conversion would change the length (a few phrases map
// to characters outside the Basic Multilingual Plane), that line is converted character by
// character, and a character whose counterpart has another length stays as it is.
class ScriptConverter {
public:
    // dataFolder holds OpenCC's t2s.json, s2t.json and their dictionaries; empty: the
    // library's own data folder.
    explicit ScriptConverter(QString dataFolder = {});
    ~ScriptConverter();
    ScriptConverter(const ScriptConverter&) = delete;
    ScriptConverter& operator=(const ScriptConverter&) = delete;

    // The dictionaries load on first use; a failure throws moye::Error and leaves the
    // text alone.
    QString ToSimplifiedChinese(const QString& text);
    QString ToTraditionalChinese(const QString& text);

    class Converter;  // one direction's OpenCC converter

private:
    const Converter& converter(std::unique_ptr<Converter>& slot, const char* config);

    QString dataFolder_;
    std::unique_ptr<Converter> toSimplified_;
    std::unique_ptr<Converter> toTraditional_;
};

}  // namespace moye
