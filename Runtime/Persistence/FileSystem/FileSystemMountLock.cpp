/*
 * Contended paths of a readers-writer lock that keeps its counts in one atomic word and parks
 * threads on two semaphores. An unlocking thread hands the lock over: the counts already include
 * whoever it wakes, so a woken thread returns without checking again.
 */
#include "Runtime/Persistence/FileSystem/FileSystemMountLock.h"

namespace
{
constexpr uint64_t kOneReader = 1;
constexpr uint64_t kOneWaiting = uint64_t(1) << FileSystemMountLock::kWaitingShift;
constexpr uint64_t kOneWriter = uint64_t(1) << FileSystemMountLock::kWriterShift;

uint64_t Readers(uint64_t status)
{
    return status & FileSystemMountLock::kCountMask;
}
uint64_t Waiting(uint64_t status)
{
    return (status >> FileSystemMountLock::kWaitingShift) & FileSystemMountLock::kCountMask;
}
uint64_t Writers(uint64_t status)
{
    return status >> FileSystemMountLock::kWriterShift;
}
} // namespace

FileSystemMountLock::FileSystemMountLock()
{
    m_ReadSemaphore.Create();
    m_WriteSemaphore.Create();
}

FileSystemMountLock::~FileSystemMountLock()
{
    m_ReadSemaphore.Destroy();
    m_WriteSemaphore.Destroy();
}

void FileSystemMountLock::ReadLockContended()
{
    uint64_t old = m_Status.load(std::memory_order_relaxed);
    uint64_t next;
    do
    {
        next = Writers(old) > 0 ? old + kOneWaiting : old + kOneReader;
    } while (!m_Status.compare_exchange_weak(old, next, std::memory_order_acquire, std::memory_order_relaxed));
    // A failed exchange reloads old, so here it is the status the successful one replaced and
    // tells which count was raised.
    if (Writers(old) > 0)
        m_ReadSemaphore.WaitForSignal();
}

void FileSystemMountLock::WriteLock()
{
    const uint64_t old = m_Status.fetch_add(kOneWriter, std::memory_order_acquire);
    // Being counted before waiting makes later readers queue behind this writer.
    if (Readers(old) > 0 || Writers(old) > 0)
        m_WriteSemaphore.WaitForSignal();
}

void FileSystemMountLock::WriteUnlock()
{
    uint64_t old = m_Status.load(std::memory_order_relaxed);
    uint64_t next;
    uint64_t wake;
    do
    {
        next = old - kOneWriter;
        wake = Waiting(old);
        // Turns waiting readers into active ones in the same exchange. With 2 writers and 3
        // waiting, next holds 1 writer and 3 readers; the last of those readers to unlock wakes
        // the remaining writer.
        if (wake > 0)
            next = (next & ~(kCountMask | (kCountMask << kWaitingShift))) | wake;
    } while (!m_Status.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_relaxed));
    if (wake > 0)
    {
        for (uint64_t i = 0; i < wake; ++i)
            m_ReadSemaphore.Signal();
    }
    else if (Writers(old) > 1)
        m_WriteSemaphore.Signal();
}
