/*
 * Works out where a turned picture lies and writes its angle as text.
 */
#include "view/Rotation.h"

#include "platform/Rounding.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace moye {

QRectF rotatedBounds(double width, double height, float cosine, float sine) {
    const double c = cosine;
    const double s = sine;
    // With width 800, height 600, cosine 0 and sine 1, x spans -600 to 0 and y 0 to 800, giving a
    // 600 by 800 box whose left is -600.
    const double xs[] = {0.0, width * c, -height * s, width * c - height * s};
    const double ys[] = {0.0, width * s, height * c, width * s + height * c};
    const auto [left, right] = std::minmax_element(std::begin(xs), std::end(xs));
    const auto [top, bottom] = std::minmax_element(std::begin(ys), std::end(ys));
    return {*left, *top, *right - *left, *bottom - *top};
}

QString angleText(double degrees) {
    // Fifteen significant digits hide the binary noise of sums such as 2.1 + 1.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(degrees, 'g', 15);
}

}  // namespace moye
