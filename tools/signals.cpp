#include "tools/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

// Set by the handler in whichever thread takes the signal, read by others:
// an atomic, which a handler may touch as long as it needs no lock.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);

void on_signal(int number) {
    int none = 0;
    caught.compare_exchange_strong(none, number);
}

constexpr int ENDING[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

void end_signals_catch() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // Reads and writes carry on; the waits that matter poll the mark.
    action.sa_flags = SA_RESTART;
    for (int number : ENDING)
        sigaction(number, &action, nullptr);
}

int end_signal_caught() { return caught; }

int end_signals_release() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : ENDING)
        sigaction(number, &action, nullptr);
    return caught;
}

void end_signal_die(int number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(number);
    // A signal that does not end a process (it cannot be one of ours) still
    // ends this one.
    std::_Exit(128 + number);
}
