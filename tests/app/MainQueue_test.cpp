#include "app/platform/MainQueue.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/Alerts.h"

namespace {

using vf::EventMainQueue;
using vf::MainQueue;
using vf::ScriptedMainQueue;

// Both queues keep the order work was handed in, run a waited call from the
// main thread at once, and let reports queued without waiting run before a
// waited result queued after them.
template <typename Queue>
void CheckOrder() {
    Queue queue;
    std::vector<std::string> ran;
    std::atomic<bool> finished{false};
    queue.Perform([&] { ran.push_back("main post"); }, false);
    queue.Perform([&] { ran.push_back("main inline"); }, true);  // runs at once
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            queue.Perform([&ran, i] { ran.push_back("report " + std::to_string(i)); }, false);
        queue.Perform([&] { ran.push_back("result"); }, true);
        // The waited call has run when Perform returns.
        finished.store(!ran.empty() && ran.back() == "result");
        queue.Perform([&] { ran.push_back("after"); }, false);
    });
    queue.RunUntil([&] { return !ran.empty() && ran.back() == "after"; });
    worker.join();
    EXPECT_TRUE(finished.load());
    ASSERT_EQ(ran.size(), 104u);
    EXPECT_EQ(ran[0], "main inline");
    EXPECT_EQ(ran[1], "main post");
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[2 + i], "report " + std::to_string(i));
    EXPECT_EQ(ran[102], "result");
}

TEST(MainQueue, FirstInFirstOutWithWaitsInline) {
    CheckOrder<EventMainQueue>();
    CheckOrder<ScriptedMainQueue>();
}

TEST(MainQueue, TheScriptedQueueRecordsAndRunsOnDemand) {
    ScriptedMainQueue queue;
    int value = 0;
    queue.Perform([&] { value = 1; }, false);
    EXPECT_EQ(value, 0);
    queue.Perform([&] { value += 10; }, true);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(queue.RunPending(), 1u);
    EXPECT_EQ(value, 1);
    std::thread worker([&] { queue.Perform([&] { value = 5; }, true); });
    queue.RunUntil([&] { return value == 5; });
    worker.join();
    EXPECT_EQ(queue.Calls(), (std::vector<std::string>{"post", "inline", "wait"}));
    EXPECT_TRUE(queue.IsMainThread());
    bool onWorker = true;
    std::thread([&] { onWorker = queue.IsMainThread(); }).join();
    EXPECT_FALSE(onWorker);
}

// The worker waits for its result while the main thread answers an alert; the
// report it queued before runs first, the result once the alert is done.
TEST(MainQueue, AWorkerWaitsWhileTheMainThreadIsInAnAlert) {
    EventMainQueue queue;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::FILE* in = fdopen(fds[0], "r");
    std::FILE* err = std::tmpfile();
    vf::TerminalAlertPresenter alerts(in, err, true);
    std::vector<std::string> ran;
    std::atomic<bool> resultRan{false};
    std::atomic<bool> workerBack{false};
    std::thread worker([&] {
        queue.Perform(
            [&] {
                vf::Alert alert;
                alert.messageText = "Are you sure?";
                alert.buttons = {"Yes", "No"};
                ran.push_back("alert answered " + std::to_string(alerts.RunModal(alert)));
            },
            false);
        queue.Perform([&] { ran.push_back("status"); }, false);
        queue.Perform(
            [&] {
                ran.push_back("result");
                resultRan.store(true);
            },
            true);
        workerBack.store(true);
    });
    // The worker is queued behind the alert, which waits for its answer.
    std::thread user([&] {
        const char answer[] = "no\n";
        ASSERT_EQ(write(fds[1], answer, 3), 3);
        close(fds[1]);
    });
    queue.RunUntil([&] { return resultRan.load(); });
    worker.join();
    user.join();
    EXPECT_TRUE(workerBack.load());
    EXPECT_EQ(ran, (std::vector<std::string>{"alert answered 1", "status", "result"}));
    std::fclose(in);
    std::fclose(err);
}

// Many posts, while the main thread runs or sleeps, all run, and cost no
// wake-up each.
TEST(MainQueue, PostsWakeTheMainThreadOnlyWhenItSleeps) {
    EventMainQueue queue;
    std::atomic<int> count{0};
    constexpr int kPosts = 10000;
    std::thread worker([&] {
        for (int i = 0; i < kPosts; ++i) queue.Perform([&] { count.fetch_add(1); }, false);
    });
    queue.RunUntil([&] { return count.load() == kPosts; });
    worker.join();
    // At most one wake-up per sleep, and a sleep needs an empty queue.
    EXPECT_LE(queue.Wakeups(), static_cast<size_t>(kPosts));
    EXPECT_EQ(count.load(), kPosts);
}

// Reports never wake the sleeping main thread: it finds them when it looks
// again, in order. A waiting post wakes it, and runs after the reports before it.
TEST(MainQueue, ReportsWakeNobodyAndAWaitingPostWakesTheMainThread) {
    EventMainQueue queue;
    std::vector<int> ran;  // main thread only
    constexpr int kPosts = 10000;
    std::atomic<bool> resultRan{false};
    std::thread worker([&] {
        for (int i = 0; i < kPosts; ++i) queue.Perform([&ran, i] { ran.push_back(i); }, false);
        queue.Perform([&] { resultRan.store(true); }, true);
    });
    queue.RunUntil([&] { return resultRan.load(); });
    worker.join();
    EXPECT_LE(queue.Wakeups(), 1u);
    ASSERT_EQ(ran.size(), static_cast<size_t>(kPosts));
    for (int i = 0; i < kPosts; ++i) ASSERT_EQ(ran[i], i);

    // Reports alone are run too, though nothing wakes the main thread.
    std::atomic<int> count{0};
    std::thread reporter([&] {
        for (int i = 0; i < 100; ++i) queue.Perform([&] { count.fetch_add(1); }, false);
    });
    const size_t before = queue.Wakeups();
    queue.RunUntil([&] { return count.load() == 100; });
    reporter.join();
    EXPECT_EQ(queue.Wakeups(), before);
}

std::atomic<bool> gNotInterrupted{true};
extern "C" void ClearOnSignal(int) {
    gNotInterrupted.store(false);
}

// A signal handler that clears the watched flag ends the main thread's sleep
// and runs the interrupt work there.
TEST(MainQueue, AnInterruptEndsTheSleep) {
    struct sigaction action = {}, previous;
    action.sa_handler = ClearOnSignal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGINT, &action, &previous), 0);
    EventMainQueue queue;
    bool interrupted = false;
    queue.WatchInterrupts(&gNotInterrupted, [&] { interrupted = true; });
    pthread_t main = pthread_self();
    sigset_t block, saved;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    pthread_sigmask(SIG_BLOCK, &block, &saved);
    std::thread sender([main] { pthread_kill(main, SIGINT); });
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    queue.RunUntil([&] { return interrupted; });
    sender.join();
    EXPECT_TRUE(interrupted);
    EXPECT_TRUE(gNotInterrupted.load());  // set again for the next one
    sigaction(SIGINT, &previous, nullptr);
}

}  // namespace
