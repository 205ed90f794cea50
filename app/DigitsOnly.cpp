/*
 * Restricts what can be typed into a line edit, in two ways: a filter that drops single key
 * presses before the edit sees them, and a validator that judges the whole resulting text.
 */
#include "app/DigitsOnly.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

using namespace Qt::Literals::StringLiterals;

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
            // Backspace and Enter carry unprintable text, and Ctrl+V has a modifier, so these
            // pass; a plain letter does not.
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
    // The edit is the filter's parent and deletes it.
    edit->installEventFilter(new DigitsOnlyFilter(edit));
    edit->setInputMethodHints(edit->inputMethodHints() | Qt::ImhDigitsOnly);
}

void makeSignedDecimal(QLineEdit* edit) {
    QString points = u"\\."_s;
    if (const QString own = QLocale().decimalPoint(); own != u"."_s)
        points += u'|' + QRegularExpression::escape(own);
    // Unfinished input must match too: empty, "-" and "-3." all pass, while "3-" and "1.2.3" do
    // not. Readers must therefore expect text without digits.
    const QRegularExpression number(u"-?[0-9]*(?:(?:"_s + points + u")[0-9]*)?"_s);
    edit->setValidator(new QRegularExpressionValidator(number, edit));
    edit->setInputMethodHints(edit->inputMethodHints() | Qt::ImhFormattedNumbersOnly);
}

}  // namespace moye
