/*
 * Builds two texts for the user: a report on screen scaling, drawn from measured widths and DPI,
 * and fixed instructions for vertical text with a group number inserted.
 */
#include "app/HelpText.h"

#include "platform/Rounding.h"

using namespace Qt::Literals::StringLiterals;

namespace moye {

QStringList dpiReport(const ScreenMetrics& screen) {
    QStringList lines;
    lines << u"屏幕实际像素："_s + QString::number(screen.physicalWidth) + u" 屏幕逻辑像素："_s +
                 QString::number(screen.logicalWidth);
    lines << u"当前逻辑DPI(每英寸点数)是："_s + QString::number(screen.logicalDpi);
    int scale = 100;
    // Equal widths mean the system does not stretch the window, so the DPI gives the scale: 120 /
    // 96 is 125%. Otherwise the ratio of widths does: 2560 over 1280 is 200%. A logical width of
    // zero gives 0 instead of a division by zero.
    if (screen.physicalWidth == screen.logicalWidth) {
        scale = roundToInt(screen.logicalDpi / 96.0 * 100.0);
        lines << (scale == 100 ? u"当前程序没有缩放。"_s : u"当前程序缩放由程序自己完成。"_s);
    } else {
        scale = screen.logicalWidth == 0
                    ? 0
                    : roundToInt(double(screen.physicalWidth) / screen.logicalWidth * 100.0);
        lines << u"当前程序缩放由操作系统完成。"_s;
    }
    lines << (scale == 100 ? u"当前DPI没有放大，值为："_s : u"当前DPI已经放大，值为："_s) +
                 QString::number(scale) + u"%"_s;
    return lines;
}

QString verticalInstructions(const QString& supportGroupNumber) {
    const QStringList lines = {
        u"竖排繁体识别有两种方法："_s,
        u"1.\"竖排整体识别\"打钩，然后点“开始竖排识别”。如果"_s,
        u"识别次数耗尽（竖排整体识别免费每天全用户总共500次，"_s,
        u"您可以注册独立接口（免费）那么每天有独享500次。)"_s,
        u"2.打标线识别"_s,
        u"先点“自动打标线”再点“水平间隔”加减号调整。最后鼠标"_s,
        u"左右拖动红色标线直到线条处于列空白处不压住文字为好。"_s,
        u"有不明白可访问论坛也可加Q群咨询："_s + supportGroupNumber,
    };
    return lines.join(u"\r\n"_s);
}

}  // namespace moye
