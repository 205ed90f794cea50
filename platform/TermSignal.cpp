/*
 * Turns termination signals into an ordinary call on the event loop: the handler writes a byte to
 * one end of a socket pair, and a notifier on the other end reads it and calls quit.
 */
#include "platform/TermSignal.h"

#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <csignal>
#endif

namespace moye {

#ifdef Q_OS_UNIX
namespace {
int gSignalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here: wake the event loop.
    [[maybe_unused]] const auto n = ::write(gSignalPipe[0], &byte, 1);
}
}  // namespace

void quitOnTermSignals(std::function<void()> quit) {
    // A later call changes nothing: the first quit function stays.
    if (gSignalPipe[0] != -1)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0)
        return;
    auto* notifier =
        new QSocketNotifier(gSignalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [quit = std::move(quit)] {
        char byte;
        [[maybe_unused]] const auto n = ::read(gSignalPipe[1], &byte, 1);
        quit();
    });
    // Handlers go in last, when the socket pair and its notifier are there to receive the byte.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}
#else
void quitOnTermSignals(std::function<void()>) {}
#endif

}  // namespace moye
