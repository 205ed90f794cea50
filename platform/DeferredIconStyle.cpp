/*
 * Hands out icons whose engine remembers the style, the icon wanted and the widget, and fetches
 * the real icon only when one is needed. Drawing, size and null queries all pass through real(),
 * which asks the style once and keeps the answer.
 */
#include "platform/DeferredIconStyle.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace moye {
namespace {

// Stands for a standard icon of `style` and asks the style for it on first use.
class DeferredIconEngine final : public QIconEngine {
public:
    // The const_cast only serves QPointer<QWidget>; the widget is handed back to the style as
    // const.
    DeferredIconEngine(const QStyle* style, QStyle::StandardPixmap icon, const QWidget* widget)
        : style_(style), icon_(icon), widget_(const_cast<QWidget*>(widget)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        real().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return real().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return real().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return real().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return real().availableSizes(mode, state);
    }
    // This query triggers the loading too, as only the style's answer tells whether there is an
    // icon.
    bool isNull() override { return real().isNull(); }
    QString key() const override { return QStringLiteral("moye.deferred"); }
    // A copy shares an icon already loaded; otherwise it does its own lookup later.
    QIconEngine* clone() const override {
        auto* copy = new DeferredIconEngine(style_, icon_, widget_);
        copy->loaded_ = loaded_;
        copy->real_ = real_;
        return copy;
    }

private:
    const QIcon& real() {
        if (!loaded_) {
            loaded_ = true;
            // If the widget has been destroyed by now, the QPointer is null and the style is asked
            // without one.
            real_ = style_->standardIcon(icon_, nullptr, widget_);
        }
        return real_;
    }

    const QStyle* style_;
    QStyle::StandardPixmap icon_;
    QPointer<QWidget> widget_;
    bool loaded_ = false;
    QIcon real_;
};

}  // namespace

QIcon DeferredIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                      const QWidget* widget) const {
    // An option describes the moment of the call; such a request is answered at once.
    if (option)
        return QProxyStyle::standardIcon(icon, option, widget);
    // The engine gets the base style, not this one: its later call has no option, so asking this
    // style would only return another deferred icon. The QIcon takes ownership of the engine.
    return QIcon(new DeferredIconEngine(baseStyle(), icon, widget));
}

}  // namespace moye
