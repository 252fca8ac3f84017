#pragma once
// The engine's lock: a recursive mutex (the owning thread may lock it again; it is free after as
// many unlocks). Any thread may use it.
#include <pthread.h>

class PlatformMutex
{
public:
    PlatformMutex();
    ~PlatformMutex();
    PlatformMutex(const PlatformMutex&) = delete;
    PlatformMutex& operator=(const PlatformMutex&) = delete;

    void Lock();
    void Unlock();
    bool TryLock();

private:
    pthread_mutex_t m_Mutex;
};

class Mutex
{
public:
    void Lock() { m_Mutex.Lock(); }
    void Unlock() { m_Mutex.Unlock(); }
    bool TryLock() { return m_Mutex.TryLock(); }
    // A hint only: tries the lock and releases it at once, so the owner itself sees false.
    bool IsLocked();
    // Waits until whoever holds the mutex lets it go.
    void BlockUntilUnlocked();

private:
    PlatformMutex m_Mutex;
};

// Holds a Mutex for the lifetime of the scope.
class AutoLock
{
public:
    explicit AutoLock(Mutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
    ~AutoLock() { m_Mutex.Unlock(); }
    AutoLock(const AutoLock&) = delete;
    AutoLock& operator=(const AutoLock&) = delete;

private:
    Mutex& m_Mutex;
};
