// Endings by signal: the handler only records the signal, the next clock tick ends the process
// through exit so the capture list is written; broken pipes are ignored.
#include "signals.h"

#include <csignal>
#include <initializer_list>

static volatile std::sig_atomic_t stop_signal = 0;

static void on_stop_signal(int sig) {
    if (stop_signal == 0) stop_signal = sig;
}

void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

void install_stop_signals() {
    struct sigaction sa = {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction old = {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
}

int pending_stop_signal() { return stop_signal; }
