#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace moye {

// Shows the busy cursor for the lifetime of the guard; restored on every exit path.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace moye
