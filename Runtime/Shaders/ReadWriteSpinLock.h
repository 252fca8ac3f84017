#pragma once
// The reader-writer spin lock of the shader name registries: one 64-bit word, 0 free, 1 and up
// the number of shared holders, kExclusive the one exclusive holder. Holds are short (a map
// lookup or insertion), so waiting spins. Not re-entrant.
#include <atomic>
#include <cstdint>

class ReadWriteSpinLock
{
public:
    static constexpr uint64_t kExclusive = 0xFFFFFFF1u;

    // Starts from the word as it is: beside other readers a guess of 0 always fails once, and each
    // failed exchange takes the word's cache line away from the others.
    void ReadLock()
    {
        uint64_t expected = m_Word.load(std::memory_order_relaxed);
        for (;;)
        {
            if (expected == kExclusive)
            {
                __builtin_ia32_pause();
                expected = m_Word.load(std::memory_order_relaxed);
            }
            else if (m_Word.compare_exchange_weak(expected, expected + 1, std::memory_order_acquire,
                                                  std::memory_order_relaxed))
                return;
        }
    }
    void ReadUnlock() { m_Word.fetch_sub(1, std::memory_order_release); }

    void WriteLock()
    {
        uint64_t expected = 0;
        while (
            !m_Word.compare_exchange_weak(expected, kExclusive, std::memory_order_acquire, std::memory_order_relaxed))
        {
            __builtin_ia32_pause();
            expected = 0;
        }
    }
    void WriteUnlock() { m_Word.store(0, std::memory_order_release); }

    uint64_t GetWord() const { return m_Word.load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> m_Word{0};
};

class ReadSpinLockScope
{
public:
    explicit ReadSpinLockScope(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~ReadSpinLockScope() { m_Lock.ReadUnlock(); }
    ReadSpinLockScope(const ReadSpinLockScope&) = delete;
    ReadSpinLockScope& operator=(const ReadSpinLockScope&) = delete;

private:
    ReadWriteSpinLock& m_Lock;
};

class WriteSpinLockScope
{
public:
    explicit WriteSpinLockScope(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~WriteSpinLockScope() { m_Lock.WriteUnlock(); }
    WriteSpinLockScope(const WriteSpinLockScope&) = delete;
    WriteSpinLockScope& operator=(const WriteSpinLockScope&) = delete;

private:
    ReadWriteSpinLock& m_Lock;
};
