#pragma once
// The lock of a heap: recursive (the owning thread may take it again; it is free after as many
// releases), usable from any thread, and cheap when nobody else wants it: taking it free is one
// compare-and-swap and giving it back one exchange, both inline. A thread that finds it taken
// tries a few more times and then sleeps in the kernel until the holder lets go.
#include <atomic>
#include <cstdint>

class HeapLock
{
public:
    HeapLock() = default;
    HeapLock(const HeapLock&) = delete;
    HeapLock& operator=(const HeapLock&) = delete;

    void Lock()
    {
        const uintptr_t self = CurrentThreadToken();
        // Only this thread ever stores its own token, and it clears it before letting go, so a
        // match means this thread holds the lock.
        if (m_Owner.load(std::memory_order_relaxed) == self)
        {
            ++m_Depth;
            return;
        }
        uint32_t expected = kFree;
        if (!m_State.compare_exchange_strong(expected, kTaken, std::memory_order_acquire, std::memory_order_relaxed))
            LockContended();
        m_Owner.store(self, std::memory_order_relaxed);
        m_Depth = 1;
    }

    void Unlock()
    {
        if (--m_Depth != 0)
            return;
        m_Owner.store(0, std::memory_order_relaxed);
        if (m_State.exchange(kFree, std::memory_order_release) == kTakenWithSleepers)
            WakeOne();
    }

    // True when the calling thread holds the lock.
    bool IsHeldByCurrentThread() const { return m_Owner.load(std::memory_order_relaxed) == CurrentThreadToken(); }

private:
    enum : uint32_t
    {
        kFree = 0,
        kTaken = 1,
        kTakenWithSleepers = 2,
    };

    static uintptr_t CurrentThreadToken()
    {
        // A thread-local's address is unique among living threads and never 0.
        [[gnu::tls_model("initial-exec")]] static thread_local char token;
        return reinterpret_cast<uintptr_t>(&token);
    }
    void LockContended();
    void WakeOne();

    std::atomic<uint32_t> m_State{kFree};
    std::atomic<uintptr_t> m_Owner{0};
    // Written only by the holder.
    uint32_t m_Depth = 0;
};

// Holds a HeapLock for the lifetime of the scope.
class HeapLockScope
{
public:
    explicit HeapLockScope(HeapLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
    ~HeapLockScope() { m_Lock.Unlock(); }
    HeapLockScope(const HeapLockScope&) = delete;
    HeapLockScope& operator=(const HeapLockScope&) = delete;

private:
    HeapLock& m_Lock;
};
