#include "app/DigitsOnly.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace moye {
namespace {

class DigitsOnlyFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            const bool typesText = !text.isEmpty() && text.front().isPrint() &&
                                   !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
            if (typesText) {
                for (QChar c : text)
                    if (c < u'0' || c > u'9')
                        return true;  // swallow the key
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void makeDigitsOnly(QLineEdit* edit) {
    edit->installEventFilter(new DigitsOnlyFilter(edit));
    edit->setInputMethodHints(edit->inputMethodHints() | Qt::ImhDigitsOnly);
}

}  // namespace moye
