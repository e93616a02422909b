/*
 * Carries work from other threads to the main thread, which runs it inside RunUntil, and can hold
 * the sender until it has run. Both queues are built on QueueCore, whose mutex guards the items,
 * the sleeping flag and the senders' done flags. EventMainQueue sleeps on an eventfd and also
 * wakes for signals; ScriptedMainQueue sleeps on a condition variable and keeps a log of the
 * calls.
 */
#include "app/platform/MainQueue.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace vf {

// ---- QueueCore -------------------------------------------------------------

bool QueueCore::Push(Item item, bool wake) {
    // Answers true when the caller must wake the main thread: a wake-up was asked for and the
    // thread had announced its sleep.
    std::lock_guard<std::mutex> lock(mutex);
    items_.push_back(std::move(item));
    if (!wake) return false;
    bool wasSleeping = sleeping;
    sleeping = false;  // one wake-up is enough
    return wasSleeping;
}

size_t QueueCore::RunAll() {
    std::deque<Item> batch;
    {
        // The lock is held only for the swap, so work may post more work; that goes into the next
        // batch.
        std::lock_guard<std::mutex> lock(mutex);
        batch.swap(items_);
    }
    for (Item& item : batch) {
        item.work();
        if (item.done) {
            // The flag is on the waiting thread's stack. It may vanish once the lock is released,
            // so it is not touched after that.
            std::lock_guard<std::mutex> lock(mutex);
            *item.done = true;
            ran_.notify_all();
        }
    }
    return batch.size();
}

// Tries for about 50 microseconds before giving up, which spares a short wait the cost of a real
// sleep.
bool SpinBriefly(const std::function<bool()>& ready) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    do {
        for (int i = 0; i < 16; ++i) {
            if (ready()) return true;
            std::this_thread::yield();
        }
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

void QueueCore::WaitFor(const bool* done) {
    if (SpinBriefly([this, done] {
            std::lock_guard<std::mutex> lock(mutex);
            return *done;
        }))
        return;
    std::unique_lock<std::mutex> lock(mutex);
    ran_.wait(lock, [done] { return *done; });
}

bool QueueCore::EmptyLocked() const {
    return items_.empty();
}

// ---- EventMainQueue --------------------------------------------------------

namespace {

// The signals whose handlers may end the main thread's sleep.
sigset_t InterruptSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

std::thread StartWorkerThread(std::function<void()> work) {
    const sigset_t block = InterruptSignals();
    sigset_t saved;
    // A new thread inherits its creator's signal mask, so the signals are blocked around the
    // creation and the creator's mask is put back after it.
    pthread_sigmask(SIG_BLOCK, &block, &saved);
    std::thread worker(std::move(work));
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return worker;
}

EventMainQueue::EventMainQueue() : main_(std::this_thread::get_id()) {
    event_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

EventMainQueue::~EventMainQueue() {
    if (event_ >= 0) close(event_);
}

void EventMainQueue::Perform(std::function<void()> work, bool wait) {
    // The main thread would wait forever for a queue that it alone runs, so the work is done at
    // once, ahead of anything queued.
    if (wait && IsMainThread()) {
        work();
        return;
    }
    bool done = false;
    // Only waited work asks for a wake-up; a plain post is found on the next turn of the loop.
    if (core_.Push({std::move(work), wait ? &done : nullptr}, wait)) {
        wakeups_.fetch_add(1, std::memory_order_relaxed);
        uint64_t one = 1;
        while (write(event_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
    if (wait) core_.WaitFor(&done);
}

void EventMainQueue::WatchInterrupts(std::atomic<bool>* flag, std::function<void()> onInterrupt) {
    interruptFlag_ = flag;
    onInterrupt_ = std::move(onInterrupt);
}

bool EventMainQueue::TakeInterrupt() {
    // The flag reads false when an interrupt has come and true when none has; storing true takes
    // the interrupt.
    if (!interruptFlag_ || interruptFlag_->load()) return false;
    interruptFlag_->store(true);
    return true;
}

void EventMainQueue::RunUntil(const std::function<bool()>& done) {
    const sigset_t interrupts = InterruptSignals();
    for (;;) {
        core_.RunAll();
        if (TakeInterrupt()) {
            if (onInterrupt_) onInterrupt_();
            continue;
        }
        if (done()) return;

        // The flag and the queue are looked at with the signals blocked, and
        // ppoll unblocks them atomically: a signal between the look and the
        // sleep still ends the sleep.
        if (SpinBriefly([this] {
                std::lock_guard<std::mutex> lock(core_.mutex);
                return !core_.EmptyLocked();
            }))
            continue;
        sigset_t saved;
        pthread_sigmask(SIG_BLOCK, &interrupts, &saved);
        bool sleep;
        {
            std::lock_guard<std::mutex> lock(core_.mutex);
            // Looked at under the lock that Push takes: an item is either seen here, or its sender
            // finds sleeping set.
            sleep = core_.EmptyLocked() && !(interruptFlag_ && !interruptFlag_->load());
            core_.sleeping = sleep;
        }
        if (sleep) {
            sigset_t during = saved;
            sigdelset(&during, SIGINT);
            sigdelset(&during, SIGTERM);
            sigdelset(&during, SIGHUP);
            pollfd fd = {event_, POLLIN, 0};
            // Bounds how long a post that asked for no wake-up can lie unseen.
            const timespec latency = {0, kReportLatencyMs * 1000000L};
            ppoll(&fd, 1, &latency, &during);
            {
                std::lock_guard<std::mutex> lock(core_.mutex);
                core_.sleeping = false;
            }
            if (fd.revents & POLLIN) {
                uint64_t count;  // one read takes the whole count
                while (read(event_, &count, sizeof count) < 0 && errno == EINTR) {
                }
            }
        }
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    }
}

// ---- ScriptedMainQueue -----------------------------------------------------

ScriptedMainQueue::ScriptedMainQueue() : main_(std::this_thread::get_id()) {}

void ScriptedMainQueue::Perform(std::function<void()> work, bool wait) {
    bool inlineWait = wait && IsMainThread();
    {
        std::lock_guard<std::mutex> lock(callsMutex_);
        calls_.push_back(inlineWait ? "inline" : wait ? "wait" : "post");
    }
    if (inlineWait) {
        work();
        return;
    }
    bool done = false;
    core_.Push({std::move(work), wait ? &done : nullptr});
    {
        std::lock_guard<std::mutex> lock(core_.mutex);
        posted_.notify_all();
    }
    if (wait) core_.WaitFor(&done);
}

size_t ScriptedMainQueue::RunPending() {
    return core_.RunAll();
}

void ScriptedMainQueue::RunUntil(const std::function<bool()>& done) {
    for (;;) {
        core_.RunAll();
        // Asked after the queued work has run, so done sees its effects.
        if (done()) return;
        std::unique_lock<std::mutex> lock(core_.mutex);
        posted_.wait(lock, [this] { return !core_.EmptyLocked(); });
    }
}

std::vector<std::string> ScriptedMainQueue::Calls() {
    std::lock_guard<std::mutex> lock(callsMutex_);
    return calls_;
}

}  // namespace vf
