#pragma once
// Readers-writer lock of the file system's mount list. One 64-bit status word holds three counts:
// bits 0-20 active readers, 21-41 readers waiting for a writer, 42-63 writers (active and waiting).
// Readers touch no semaphore unless a writer is present. Not re-entrant: a holder must not take it
// again (a handler's CanHandle must never route or mount).
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/PlatformSemaphore.h"

class FileSystemMountLock
{
public:
    FileSystemMountLock();
    ~FileSystemMountLock();
    FileSystemMountLock(const FileSystemMountLock&) = delete;
    FileSystemMountLock& operator=(const FileSystemMountLock&) = delete;

    // Inline: routing takes the read side on every path.
    void ReadLock()
    {
        uint64_t old = m_Status.load(std::memory_order_relaxed);
        if ((old >> kWriterShift) == 0 &&
            m_Status.compare_exchange_weak(old, old + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        ReadLockContended();
    }
    void ReadUnlock()
    {
        // acq_rel: the last reader hands every earlier reader's accesses on to the writer it wakes.
        const uint64_t old = m_Status.fetch_sub(1, std::memory_order_acq_rel);
        if ((old & kCountMask) == 1 && (old >> kWriterShift) > 0)
            m_WriteSemaphore.Signal();
    }
    void WriteLock();
    void WriteUnlock();

    static constexpr int kWaitingShift = 21;
    static constexpr int kWriterShift = 42;
    static constexpr uint64_t kCountMask = (uint64_t(1) << 21) - 1;

private:
    void ReadLockContended();

    std::atomic<uint64_t> m_Status{0};
    PlatformSemaphore m_ReadSemaphore;
    PlatformSemaphore m_WriteSemaphore;
};

class FileSystemReadLock
{
public:
    explicit FileSystemReadLock(FileSystemMountLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~FileSystemReadLock() { m_Lock.ReadUnlock(); }
    FileSystemReadLock(const FileSystemReadLock&) = delete;
    FileSystemReadLock& operator=(const FileSystemReadLock&) = delete;

private:
    FileSystemMountLock& m_Lock;
};

class FileSystemWriteLock
{
public:
    explicit FileSystemWriteLock(FileSystemMountLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~FileSystemWriteLock() { m_Lock.WriteUnlock(); }
    FileSystemWriteLock(const FileSystemWriteLock&) = delete;
    FileSystemWriteLock& operator=(const FileSystemWriteLock&) = delete;

private:
    FileSystemMountLock& m_Lock;
};
