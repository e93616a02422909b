/*
 * Checks the event, mutex and thread wrappers, first on one thread and then with a worker. The
 * worker reports that it started, waits for go, writes a value under the mutex and reports done;
 * the test reads the value after that.
 */
#include "classlib/PlatformEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

namespace {

// A successful wait consumes the signal, and signals do not add up: two calls of Set release one
// wait, and the next one times out.
TEST(PlatformEventTest, AutoResetSemantics) {
    cPlatformEvent event;
    EXPECT_EQ(event.Wait(0), cPlatformEvent::kWaitTimeout);
    EXPECT_EQ(event.Wait(20), cPlatformEvent::kWaitTimeout);
    event.Set();
    EXPECT_EQ(event.Wait(0), cPlatformEvent::kWaitSignalled);
    EXPECT_EQ(event.Wait(0), cPlatformEvent::kWaitTimeout);  // the waiter reset it
    event.Set();
    event.Reset();
    EXPECT_EQ(event.Wait(1), cPlatformEvent::kWaitTimeout);
    event.Set();
    event.Set();
    EXPECT_EQ(event.Wait(cPlatformEvent::kWaitForever), cPlatformEvent::kWaitSignalled);
    EXPECT_EQ(event.Wait(0), cPlatformEvent::kWaitTimeout);
}

// Shared by both threads and owned by the test's stack frame, so the test waits for done before it
// leaves.
struct Handshake {
    cPlatformEvent started, go, done;
    std::atomic<int> value{0};
    tPlatformMutex mutex;
};

void* Worker(void* argument) {
    auto* h = static_cast<Handshake*>(argument);
    h->started.Set();
    // The value is written only after a real signal, so a wait that fails shows up as 0 instead of
    // 42.
    if (h->go.Wait(cPlatformEvent::kWaitForever) == cPlatformEvent::kWaitSignalled) {
        MutexLock(&h->mutex);
        h->value = 42;
        MutexUnlock(&h->mutex);
    }
    h->done.Set();
    return nullptr;
}

TEST(PlatformEventTest, WakesAWaitingThread) {
    Handshake h;
    ASSERT_EQ(MutexInit(&h.mutex), 0);
    ASSERT_EQ(StartThread(Worker, &h), 0);
    EXPECT_EQ(h.started.Wait(cPlatformEvent::kWaitForever), cPlatformEvent::kWaitSignalled);
    h.go.Set();
    EXPECT_EQ(h.done.Wait(cPlatformEvent::kWaitForever), cPlatformEvent::kWaitSignalled);
    MutexLock(&h.mutex);
    EXPECT_EQ(h.value, 42);
    MutexUnlock(&h.mutex);
    EXPECT_EQ(MutexDestroy(&h.mutex), 0);
}

TEST(PlatformEventTest, NullArguments) {
    // Null is reported as EINVAL through the return value, in the style of pthreads.
    EXPECT_EQ(StartThread(nullptr, nullptr), EINVAL);
    EXPECT_EQ(MutexInit(nullptr), EINVAL);
    EXPECT_EQ(MutexLock(nullptr), EINVAL);
    EXPECT_EQ(MutexUnlock(nullptr), EINVAL);
    EXPECT_EQ(MutexDestroy(nullptr), EINVAL);
    EXPECT_TRUE(pthread_equal(CurrentThread(), pthread_self()));
}

}  // namespace
