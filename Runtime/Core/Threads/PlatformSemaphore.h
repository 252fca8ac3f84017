#pragma once
// Counting semaphore starting at 0. Signal and WaitForSignal may be called from any thread; Create,
// Destroy and Reset only while no thread waits.
#include <semaphore.h>

class PlatformSemaphore
{
public:
    void Create();
    void Destroy();
    // Waits without a time limit for one signal.
    void WaitForSignal();
    // Takes a signal if one is pending, without waiting (and without entering the kernel).
    bool TryWaitForSignal();
    void Signal();
    // Drops pending signals: the count is 0 again.
    void Reset();

private:
    sem_t m_Semaphore;
    bool m_Created = false;
};

// A semaphore created and destroyed with its owner.
class Semaphore
{
public:
    Semaphore() { m_Semaphore.Create(); }
    ~Semaphore() { m_Semaphore.Destroy(); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;
    void WaitForSignal() { m_Semaphore.WaitForSignal(); }
    void Signal() { m_Semaphore.Signal(); }
    void Reset() { m_Semaphore.Reset(); }

private:
    PlatformSemaphore m_Semaphore;
};
