/*
 * Installs the signal handlers for a running command and restores the earlier ones afterwards. The
 * handlers can reach only globals, so the constructor publishes the keep-going flag and resets the
 * interrupt count before it installs them.
 */
#include "app/Signals.h"

#include <unistd.h>

#include "classlib/TemporaryFiles.h"

namespace vf {
namespace {

constexpr int kSignals[4] = {SIGTERM, SIGHUP, SIGINT, SIGXFSZ};

std::atomic<std::atomic<bool>*> gKeepGoing{nullptr};
std::atomic<int> gInterrupts{0};
// A handler may interrupt code that is using these atomics; a lock inside them could then
// deadlock.
static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void EndOnSignal(int signal) {
    RemoveRegisteredTemporaries();
    // _exit skips the exit handlers and stdio flushing, which must not run inside a signal
    // handler; SIGTERM (15) gives 143.
    _exit(128 + signal);
}

extern "C" void StopOnInterrupt(int signal) {
    std::atomic<bool>* keepGoing = gKeepGoing.load();
    // fetch_add returns the count before this signal, so 0 marks the first one.
    if (gInterrupts.fetch_add(1) == 0 && keepGoing) {
        keepGoing->store(false);
        return;
    }
    EndOnSignal(signal);
}

}  // namespace

cCommandSignals::cCommandSignals(std::atomic<bool>* keepGoing) {
    gKeepGoing.store(keepGoing);
    gInterrupts.store(0);
    for (int i = 0; i < 4; ++i) {
        struct sigaction action = {};
        sigemptyset(&action.sa_mask);
        if (kSignals[i] == SIGXFSZ) {
            action.sa_handler = SIG_IGN;
        } else {
            // One handler at a time; the stopped command's writes carry on.
            sigaddset(&action.sa_mask, SIGTERM);
            sigaddset(&action.sa_mask, SIGHUP);
            sigaddset(&action.sa_mask, SIGINT);
            action.sa_flags = SA_RESTART;
            action.sa_handler = kSignals[i] == SIGINT ? StopOnInterrupt : EndOnSignal;
        }
        // The destructor restores only what was replaced here.
        installed_[i] = sigaction(kSignals[i], &action, &previous_[i]) == 0;
    }
}

cCommandSignals::~cCommandSignals() {
    for (int i = 0; i < 4; ++i) {
        if (installed_[i]) sigaction(kSignals[i], &previous_[i], nullptr);
    }
    gKeepGoing.store(nullptr);
}

bool cCommandSignals::StopRequested() {
    // The count outlives the object and is reset by the next constructor.
    return gInterrupts.load() > 0;
}

}  // namespace vf
