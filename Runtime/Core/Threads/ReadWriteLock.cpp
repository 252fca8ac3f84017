#include "Runtime/Core/Threads/ReadWriteLock.h"

namespace
{
// Holds of the registry are short: a waiter first polls its semaphore for a while, so that a
// hand-over seldom costs a sleep and a wake-up in the kernel.
const int kSpinsBeforeSleeping = 256;

void WaitForHandOver(PlatformSemaphore& semaphore)
{
    for (int i = 0; i < kSpinsBeforeSleeping; ++i)
    {
        if (semaphore.TryWaitForSignal())
            return;
        __builtin_ia32_pause();
    }
    semaphore.WaitForSignal();
}
} // namespace

ReadWriteLock::ReadWriteLock()
{
    m_ReaderSemaphore.Create();
    m_WriterSemaphore.Create();
}

ReadWriteLock::~ReadWriteLock()
{
    m_ReaderSemaphore.Destroy();
    m_WriterSemaphore.Destroy();
}

void ReadWriteLock::ReadLock()
{
    uint64_t old = m_State.load(std::memory_order_relaxed);
    uint64_t next;
    do
        next = Writers(old) == 0 ? old + kActiveReaderOne : old + kWaitingReaderOne;
    while (!m_State.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_relaxed));
    // The writer that lets this reader in has already counted it as active.
    if (Writers(old) != 0)
        WaitForHandOver(m_ReaderSemaphore);
}

// Every update acquires as well as releases, so the reader that wakes a writer carries the reads of
// all readers that left before it.
void ReadWriteLock::ReadUnlock()
{
    uint64_t old = m_State.load(std::memory_order_relaxed);
    while (!m_State.compare_exchange_weak(old, old - kActiveReaderOne, std::memory_order_acq_rel,
                                          std::memory_order_relaxed))
    {
    }
    if (ActiveReaders(old) == 1 && Writers(old) != 0)
        m_WriterSemaphore.Signal();
}

void ReadWriteLock::WriteLock()
{
    uint64_t old = m_State.load(std::memory_order_relaxed);
    while (!m_State.compare_exchange_weak(old, old + kWriterOne, std::memory_order_acq_rel, std::memory_order_relaxed))
    {
    }
    if (ActiveReaders(old) != 0 || Writers(old) != 0)
        WaitForHandOver(m_WriterSemaphore);
}

void ReadWriteLock::WriteUnlock()
{
    uint64_t old = m_State.load(std::memory_order_relaxed);
    uint64_t next;
    uint64_t woken;
    do
    {
        next = old - kWriterOne;
        woken = WaitingReaders(old);
        if (woken != 0)
            next = (next & ~(kReaderFieldMask | (kReaderFieldMask << kWaitingReaderShift))) | woken;
    } while (!m_State.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_relaxed));
    if (woken != 0)
    {
        for (uint64_t i = 0; i < woken; ++i)
            m_ReaderSemaphore.Signal();
    }
    else if (Writers(next) != 0)
        m_WriterSemaphore.Signal();
}
