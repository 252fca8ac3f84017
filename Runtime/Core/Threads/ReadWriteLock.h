#pragma once
// A writer-preferring reader-writer lock over one 64-bit state word: bits 0-20 count the active
// readers, bits 21-41 the readers waiting for a writer to finish, bits 42-63 the writers (active
// and waiting). A reader that finds any writer counted waits, so writers are never starved; a
// writer leaving hands the lock to every waiting reader at once, in the same swap that removes
// it. Waiting is on two counting semaphores; every change of the word is a compare-and-swap.
//
// Not re-entrant: a thread must not take the lock, shared or exclusive, while it holds it (a
// second shared hold waits behind any writer that came in between, and never returns).
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/PlatformSemaphore.h"

class ReadWriteLock
{
public:
    static constexpr int kWaitingReaderShift = 21;
    static constexpr int kWriterShift = 42;
    static constexpr uint64_t kReaderFieldMask = (uint64_t(1) << 21) - 1;
    static constexpr uint64_t kActiveReaderOne = 1;
    static constexpr uint64_t kWaitingReaderOne = uint64_t(1) << kWaitingReaderShift;
    static constexpr uint64_t kWriterOne = uint64_t(1) << kWriterShift;

    ReadWriteLock();
    ~ReadWriteLock();
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();

    // The fields of a state word, and the word itself (for tests and diagnostics).
    static uint64_t ActiveReaders(uint64_t state) { return state & kReaderFieldMask; }
    static uint64_t WaitingReaders(uint64_t state) { return (state >> kWaitingReaderShift) & kReaderFieldMask; }
    static uint64_t Writers(uint64_t state) { return state >> kWriterShift; }
    uint64_t GetState() const { return m_State.load(std::memory_order_acquire); }

private:
    std::atomic<uint64_t> m_State{0};
    PlatformSemaphore m_ReaderSemaphore;
    PlatformSemaphore m_WriterSemaphore;
};

class ReadWriteLockSharedScope
{
public:
    explicit ReadWriteLockSharedScope(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~ReadWriteLockSharedScope() { m_Lock.ReadUnlock(); }
    ReadWriteLockSharedScope(const ReadWriteLockSharedScope&) = delete;
    ReadWriteLockSharedScope& operator=(const ReadWriteLockSharedScope&) = delete;

private:
    ReadWriteLock& m_Lock;
};

class ReadWriteLockExclusiveScope
{
public:
    explicit ReadWriteLockExclusiveScope(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~ReadWriteLockExclusiveScope() { m_Lock.WriteUnlock(); }
    ReadWriteLockExclusiveScope(const ReadWriteLockExclusiveScope&) = delete;
    ReadWriteLockExclusiveScope& operator=(const ReadWriteLockExclusiveScope&) = delete;

private:
    ReadWriteLock& m_Lock;
};
