// A small thread layer over POSIX threads: detached threads, plain mutexes and
// cPlatformEvent, an auto-reset event (Set wakes one waiter, a successful Wait
// resets it). Timed waits run on the monotonic clock, so changing the wall
// clock does not shorten or stretch them, and a wake-up without the signal
// waits again for the rest of the time.
#pragma once

#include <pthread.h>

#include <cstdint>

using tPlatformThreadEntry = void* (*)(void*);
using tPlatformThread = pthread_t;
using tPlatformMutex = pthread_mutex_t;

// Starts a detached thread; answers 0 or the error code of pthread_create.
int StartThread(tPlatformThreadEntry entry, void* argument);
tPlatformThread CurrentThread();
// Each answers 0 or the pthread error code (EINVAL for a null mutex).
int MutexInit(tPlatformMutex* mutex);
int MutexDestroy(tPlatformMutex* mutex);
int MutexLock(tPlatformMutex* mutex);
int MutexUnlock(tPlatformMutex* mutex);

class cPlatformEvent {
public:
    static constexpr uint32_t kWaitForever = 0xFFFFFFFFu;
    static constexpr uint32_t kWaitSignalled = 0;
    static constexpr uint32_t kWaitTimeout = 258;
    static constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;

    cPlatformEvent();  // not signalled
    ~cPlatformEvent();
    cPlatformEvent(const cPlatformEvent&) = delete;
    cPlatformEvent& operator=(const cPlatformEvent&) = delete;

    void Set();
    void Reset();
    // Milliseconds (kWaitForever: no limit) -> kWaitSignalled (the event is
    // reset), kWaitTimeout or kWaitFailed.
    uint32_t Wait(uint32_t milliseconds);

private:
    pthread_mutex_t m_mutex;
    pthread_cond_t m_condition;
    bool m_signalled = false;
    bool m_valid = false;
};
