/*
 * Builds the help text as a list of lines joined by line feeds, leaving out each sentence whose
 * deploy setting is empty.
 */
#include "app/StartText.h"

#include <QStringList>

namespace moye {

using namespace Qt::Literals::StringLiterals;

QString memo1StartText(const DeploySettings& s) {
    // A sentence that carries an empty contact setting is left out.
    const auto carrying = [](const QString& sentence, const QString& value,
                             const QString& after = {}) {
        // An empty list adds nothing to the lines, whereas an empty string would still become a
        // blank line, as the QString() entry below does.
        return value.isEmpty() ? QStringList() : QStringList{sentence + value + after};
    };
    QStringList lines = {
        u"本程序通过调用百度智能来做图片内文字的识别，大家可免费使用。"_s,
        u"普通识别每天单个用户有500次免费额度。高精度和手写识别是全用户总共500次每天，生僻字识别百度没有提供免费额度，需要的请在百度自行申请开启，方法见使用说明。"_s,
        QString(),
        u"普通横排识别仅需两步，1.粘贴图片；2.开始识别"_s,
        u"对于竖排繁体的识别，如果直接开始识别后被认成横排顺序错乱，那么打标线后再识别，具体请看文件夹内的“竖排繁体使用步骤.jpg”"_s,
    };
    lines
        << carrying(u"使用当中有什么问题可以联系："_s, s.ContactAddress)
        << carrying(u"或者加 QQ群 获取新版本，群号："_s, s.SupportGroupNumber)
        << u"高精度识别准确率更高，但每天全部用户总共只有500次免费额度，要勾选高精度识别的，最好添加独立接口(每天个人500次免费)。"_s
        << carrying(u"接口免费申请网址："_s, s.ProviderConsoleAddress,
                    u"  然后进入文字识别页面，创建应用即可获取id和识别码。"_s);
    // No line feed follows the last line.
    return lines.join(u'\n');
}

}  // namespace moye
