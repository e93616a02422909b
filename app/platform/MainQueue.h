// MainQueue: work handed to the main thread, the stand-in for the platform's
// main-thread calls. Perform(fn, wait) queues fn behind everything queued
// before it (first in, first out). With wait, the caller blocks until fn has
// run; on the main thread itself a waiting call runs fn at once. So reports
// queued without waiting always run before a waited result queued after them.
//
// - EventMainQueue, the command line's: the thread that makes it is the main
//   thread and runs the queue in RunUntil. A post takes a lock and moves the
//   work in. A waiting post wakes the main thread (one write to an eventfd)
//   when it sleeps; a post that does not wait (a report) never does: the
//   main thread looks at the queue at least every kReportLatencyMs while it
//   sleeps, so a build's thousands of reports cost a few dozen wake-ups, not
//   one each, and a report is shown at most that late. A signal (Ctrl-C)
//   ends the sleep too, and when a
//   watched flag that its handler clears reads false, RunUntil runs the
//   interrupt work. The signals must then reach the main thread: other
//   threads block them.
// - ScriptedMainQueue, the scriptable one: work waits until the test runs it
//   (RunPending, RunUntil); every post is recorded.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vf {

// Starts a worker thread with the signals that end or interrupt a command
// blocked in it, so that they reach the main thread, which handles them.
std::thread StartWorkerThread(std::function<void()> work);

// Asks ready() again and again for a few tens of microseconds, letting other
// threads run in between; answers whether it said yes. A thread that waits for
// another one still running looks for a short while before it sleeps: a hand
// over between two running threads costs far less than a sleep and a wake-up
// (the Verse Linker hands each of its steps over twice).
bool SpinBriefly(const std::function<bool()>& ready);

class MainQueue {
public:
    virtual ~MainQueue() = default;
    virtual void Perform(std::function<void()> work, bool wait) = 0;
    virtual bool IsMainThread() const = 0;
    // Runs queued work on the main thread until done() answers true (it is
    // asked before each sleep).
    virtual void RunUntil(const std::function<bool()>& done) = 0;
};

// The queue both implementations share: a locked list of work items, each
// with a done mark for the caller that waits on it.
class QueueCore {
public:
    struct Item {
        std::function<void()> work;
        bool* done = nullptr;  // set under the lock once work has run
    };
    // Queues an item; with wake, answers whether the main thread was asleep
    // (and marks it woken: one wake-up is enough).
    bool Push(Item item, bool wake = true);
    // Runs every item queued so far, in order; answers how many ran.
    size_t RunAll();
    // Blocks until *done is set.
    void WaitFor(const bool* done);
    // With mutex held.
    bool EmptyLocked() const;

    std::mutex mutex;
    bool sleeping = false;

private:
    std::deque<Item> items_;
    std::condition_variable ran_;
};

class EventMainQueue : public MainQueue {
public:
    // The longest a sleeping main thread leaves a report unrun.
    static constexpr int kReportLatencyMs = 40;

    EventMainQueue();
    ~EventMainQueue() override;
    EventMainQueue(const EventMainQueue&) = delete;
    EventMainQueue& operator=(const EventMainQueue&) = delete;

    void Perform(std::function<void()> work, bool wait) override;
    bool IsMainThread() const override { return std::this_thread::get_id() == main_; }
    void RunUntil(const std::function<bool()>& done) override;

    // When *flag reads false (a signal handler cleared it), RunUntil sets it
    // true again and runs onInterrupt on the main thread.
    void WatchInterrupts(std::atomic<bool>* flag, std::function<void()> onInterrupt);

    // How often a post woke the sleeping main thread (for the benchmark).
    size_t Wakeups() const { return wakeups_.load(std::memory_order_relaxed); }

private:
    bool TakeInterrupt();

    QueueCore core_;
    std::thread::id main_;
    int event_ = -1;
    std::atomic<bool>* interruptFlag_ = nullptr;
    std::function<void()> onInterrupt_;
    std::atomic<size_t> wakeups_{0};
};

class ScriptedMainQueue : public MainQueue {
public:
    ScriptedMainQueue();
    void Perform(std::function<void()> work, bool wait) override;
    bool IsMainThread() const override { return std::this_thread::get_id() == main_; }
    // Runs every item queued so far.
    size_t RunPending();
    void RunUntil(const std::function<bool()>& done) override;

    // "post" or "wait" per call, "inline" for a wait on the main thread.
    std::vector<std::string> Calls();

private:
    QueueCore core_;
    std::thread::id main_;
    std::condition_variable posted_;
    std::mutex callsMutex_;
    std::vector<std::string> calls_;
};

}  // namespace vf
