#pragma once

#include <QProxyStyle>

namespace moye {

// The application's style, whose standard icons are read when they are first drawn
// rather than when a widget asks for them. Reading the first picture of a run loads
// every image plugin Qt has (each is asked whether it reads PNG before Qt's own reader
// is used), and the window's menu bar asks for its extension button's icon while it is
// built, long before that button, if ever, shows.
class DeferredIconStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace moye
