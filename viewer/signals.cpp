// Orderly ending on SIGINT, SIGTERM and SIGHUP: the handler only records the signal, the next
// clock tick ends the process through exit so the capture list is written.
#include "signals.h"

#include <csignal>

static volatile std::sig_atomic_t stop_signal = 0;

static void on_stop_signal(int sig) {
    if (stop_signal == 0) stop_signal = sig;
}

void install_stop_signals() {
    struct sigaction sa = {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

int pending_stop_signal() { return stop_signal; }
