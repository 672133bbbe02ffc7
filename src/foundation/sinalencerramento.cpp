/*
 * Turns SIGTERM and SIGINT into a call on the Qt event loop. The signal handler writes one byte to
 * a non-blocking pipe, and a notifier on the read end drains it and runs the stored action.
 */
#include "sinalencerramento.h"
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};

std::function<void()> &acao() {
    static std::function<void()> a;
    return a;
}

void aoSinal(int) {
    const char c = 1;
    // write is allowed in a signal handler; with O_NONBLOCK, a full pipe drops the byte instead of
    // blocking.
    [[maybe_unused]] const auto n = ::write(g_pipe[1], &c, 1);
}
} // namespace

void InstalaEncerramentoPorSinal(std::function<void()> encerra) {
    acao() = std::move(encerra);
    // The pipe and notifier are made once; later calls only replace the action and reinstall both
    // handlers.
    if (g_pipe[0] < 0) {
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        // Owned by the application, so it goes when the application does.
        auto *n = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(n, &QSocketNotifier::activated, [] {
            char buf[16];
            while (::read(g_pipe[0], buf, sizeof buf) > 0) {}
            if (acao()) acao()();
        });
    }
    struct sigaction sa {};
    sa.sa_handler = aoSinal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}
