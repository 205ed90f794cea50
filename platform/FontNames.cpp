/*
 * Makes the window's Chinese font names lead to installed families. mapChineseFontNames()
 * registers substitutes with Qt for each name that is missing, and resolvedFontFamily() reads Qt's
 * substitutes to find an installed one. The mapping therefore has to run before the lookup, and
 * both need the QGuiApplication to exist.
 */
#include "platform/FontNames.h"

#include <QFont>
#include <QFontDatabase>

namespace moye {
namespace {

const QStringList kSerif = {
    "AR PL UMing CN", "Noto Serif CJK SC", "Source Han Serif SC", "AR PL UKai CN", "SimSun",
    "NSimSun"};
const QStringList kSans = {"WenQuanYi Micro Hei",
                           "Noto Sans CJK SC",
                           "Source Han Sans SC",
                           "WenQuanYi Zen Hei",
                           "Droid Sans Fallback",
                           "Microsoft YaHei",
                           "SimHei"};

// Kai (regular script, brush strokes), for 楷体.
const QStringList kKai = {"KaiTi", "AR PL UKai CN", "AR PL UKai TW", "AR PL UKai HK", "STKaiti"};

// Keeps the order of `wanted`, which is the order of preference, and its spelling.
QStringList installedFrom(const QStringList& wanted, const QStringList& installed) {
    QStringList out;
    for (const QString& name : wanted)
        if (installed.contains(name, Qt::CaseInsensitive))
            out << name;
    return out;
}

}  // namespace

const QStringList& chineseFontNames() {
    static const QStringList names = {"宋体", "新宋体", "仿宋", "楷体", "黑体", "微软雅黑"};
    return names;
}

void mapChineseFontNames() {
    const QStringList installed = QFontDatabase::families();
    const QStringList cjk = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    const QStringList serif = installedFrom(kSerif, installed);
    const QStringList sans = installedFrom(kSans, installed);
    const QStringList kai = installedFrom(kKai, installed);
    for (const QString& name : chineseFontNames()) {
        if (installed.contains(name))
            continue;  // the real face is there
        const bool heiStyle = name == "黑体" || name == "微软雅黑";
        // A missing 楷体 tries kai, serif, then sans; 黑体 tries sans before serif, and 宋体 serif
        // before sans.
        QStringList substitutes =
            name == "楷体" ? kai + serif + sans : (heiStyle ? sans + serif : serif + sans);
        // "AR PL UKai CN" stands in both the kai and serif lists; the first occurrence is kept.
        substitutes.removeDuplicates();
        // Other families with simplified Chinese go last, so a system with none of the listed
        // faces can still show the characters.
        for (const QString& family : cjk)
            if (!substitutes.contains(family))
                substitutes << family;
        QFont::insertSubstitutions(name, substitutes);
    }
}

QString resolvedFontFamily(const QString& name) {
    const QStringList installed = QFontDatabase::families();
    // As the database spells it: substitutes come back in lower case.
    const auto spelled = [&installed](const QString& family) {
        for (const QString& face : installed)
            if (face.compare(family, Qt::CaseInsensitive) == 0)
                return face;
        return QString();
    };
    if (const QString face = spelled(name); !face.isEmpty())
        return face;
    for (const QString& substitute : QFont::substitutes(name))
        if (const QString face = spelled(substitute); !face.isEmpty())
            return face;
    return name;
}

}  // namespace moye
