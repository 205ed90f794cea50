/*
 * Calls a handler and shows a message for whatever it throws. Error is caught before its base
 * std::exception, which keeps the original QString text.
 */
#include "platform/HandlerGuard.h"

#include "platform/Dialogs.h"
#include "platform/Error.h"

#include <exception>

namespace moye {

void runGuarded(Dialogs& dialogs, const std::function<void()>& handler) {
    QString text;
    try {
        handler();
        return;
    } catch (const Error& e) {
        text = e.text();
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("未知错误");
    }
    dialogs.showMessage(text);
}

}  // namespace moye
