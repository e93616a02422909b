/*
 * Wraps POSIX threads and mutexes and builds an event from a mutex, a condition and a flag. Set
 * raises the flag under the mutex and wakes a waiter; Wait sleeps until it sees the flag and
 * lowers it before leaving. A Set with nobody waiting is thus kept for the next Wait, while
 * several in a row count as one. If construction fails, Set and Reset do nothing and Wait answers
 * kWaitFailed.
 */
#include "classlib/PlatformEvent.h"

#include <cerrno>
#include <ctime>

int StartThread(tPlatformThreadEntry entry, void* argument) {
    if (!entry) return EINVAL;
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error != 0) return error;
    // A detached thread is never joined, so the caller must keep what argument points at alive
    // until the thread is done with it.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    error = pthread_create(&thread, &attributes, entry, argument);
    pthread_attr_destroy(&attributes);
    return error;
}

tPlatformThread CurrentThread() {
    return pthread_self();
}

int MutexInit(tPlatformMutex* mutex) {
    return mutex ? pthread_mutex_init(mutex, nullptr) : EINVAL;
}

int MutexDestroy(tPlatformMutex* mutex) {
    return mutex ? pthread_mutex_destroy(mutex) : EINVAL;
}

int MutexLock(tPlatformMutex* mutex) {
    return mutex ? pthread_mutex_lock(mutex) : EINVAL;
}

int MutexUnlock(tPlatformMutex* mutex) {
    return mutex ? pthread_mutex_unlock(mutex) : EINVAL;
}

cPlatformEvent::cPlatformEvent() {
    if (pthread_mutex_init(&m_mutex, nullptr) != 0) return;
    pthread_condattr_t attributes;
    // Each failure undoes what was set up before it, because the destructor skips an event that
    // never became valid.
    if (pthread_condattr_init(&attributes) != 0) {
        pthread_mutex_destroy(&m_mutex);
        return;
    }
    // The condition must use the clock Wait takes its deadline from; the default one measures wall
    // time.
    const bool ok = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC) == 0 &&
                    pthread_cond_init(&m_condition, &attributes) == 0;
    pthread_condattr_destroy(&attributes);
    if (!ok) {
        pthread_mutex_destroy(&m_mutex);
        return;
    }
    m_valid = true;
}

cPlatformEvent::~cPlatformEvent() {
    if (!m_valid) return;
    pthread_cond_destroy(&m_condition);
    pthread_mutex_destroy(&m_mutex);
}

void cPlatformEvent::Set() {
    if (!m_valid) return;
    pthread_mutex_lock(&m_mutex);
    m_signalled = true;
    pthread_cond_signal(&m_condition);
    pthread_mutex_unlock(&m_mutex);
}

void cPlatformEvent::Reset() {
    if (!m_valid) return;
    pthread_mutex_lock(&m_mutex);
    m_signalled = false;
    pthread_mutex_unlock(&m_mutex);
}

uint32_t cPlatformEvent::Wait(uint32_t milliseconds) {
    if (!m_valid || pthread_mutex_lock(&m_mutex) != 0) return kWaitFailed;
    uint32_t result = kWaitSignalled;
    if (milliseconds == kWaitForever) {
        // A wake-up may be spurious, or another waiter may have taken the signal first, so the
        // flag decides.
        while (!m_signalled) {
            if (pthread_cond_wait(&m_condition, &m_mutex) != 0) {
                result = kWaitFailed;
                break;
            }
        }
    } else {
        // The deadline is absolute and computed once, so repeated wake-ups do not lengthen the
        // wait.
        timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += milliseconds / 1000;
        deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
        // The nanoseconds must stay below one second or the timed wait rejects the deadline: 1500
        // ms added to 0.7 s gives 1 s and 1200000000 ns, carried to 2 s and 200000000 ns.
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        while (!m_signalled) {
            const int error = pthread_cond_timedwait(&m_condition, &m_mutex, &deadline);
            if (error == ETIMEDOUT) {
                // Set may have run between the timeout and the mutex being taken again; that
                // signal still counts.
                result = m_signalled ? kWaitSignalled : kWaitTimeout;
                break;
            }
            if (error != 0) {
                result = kWaitFailed;
                break;
            }
        }
    }
    // Lowered while the mutex is still held, so one Set releases one waiter.
    if (result == kWaitSignalled) m_signalled = false;
    pthread_mutex_unlock(&m_mutex);
    return result;
}
