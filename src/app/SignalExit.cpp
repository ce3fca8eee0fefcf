/*
 * Carries a termination signal from the handler into the event loop: the handler writes one byte
 * to one end of a socket pair, and a notifier on the other end ends the loop from ordinary code.
 */
#include "app/SignalExit.h"

#include <QCoreApplication>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quill {

namespace {
// Global because a signal handler receives nothing but the signal number; -1 marks an end that is
// not open.
int g_fds[2] = {-1, -1};

void onBrokenPipe(int) {}

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_fds[0], &byte, 1);
}
} // namespace

SignalExit::SignalExit() {
    // Without the pair no handler is installed, so both signals keep the action they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0) {
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(g_fds[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(g_fds[1], &byte, 1);
        // exit, not quit: quit first asks every window to close, and a window without a close control
        // (the paused onboarding) refuses, which would cancel the exit.
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void SignalExit::outliveClosedOutput() {
    struct sigaction action {};
    action.sa_handler = onBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

// The default actions come back first, so no later signal makes the handler write to a closed
// descriptor.
SignalExit::~SignalExit() {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    m_notifier.reset();
    for (int& fd : g_fds) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

} // namespace quill
