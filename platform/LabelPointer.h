#pragma once

#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <functional>

namespace moye {

// Entering, leaving and a left click of a label, handed to the window; owned by the
// label it is installed on.
class LabelPointer final : public QObject {
public:
    LabelPointer(QObject* label, std::function<void(QEvent::Type)> handler)
        : QObject(label), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Enter || type == QEvent::Leave ||
            (type == QEvent::MouseButtonRelease &&
             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton))
            handler_(type);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QEvent::Type)> handler_;
};

}  // namespace moye
