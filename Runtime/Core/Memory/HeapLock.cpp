#include "Runtime/Core/Memory/HeapLock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

void HeapLock::LockContended()
{
    // Heap operations are short: a holder about to let go spares both threads a sleep.
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        for (int pause = 0; pause < 16; ++pause)
            __builtin_ia32_pause();
        uint32_t expected = kFree;
        if (m_State.load(std::memory_order_relaxed) == kFree &&
            m_State.compare_exchange_strong(expected, kTaken, std::memory_order_acquire, std::memory_order_relaxed))
            return;
    }
    // From here on the lock is marked as having sleepers, so that whoever lets go wakes one; a
    // thread that takes it this way keeps the mark, which at worst costs one needless wake-up.
    while (m_State.exchange(kTakenWithSleepers, std::memory_order_acquire) != kFree)
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_State), FUTEX_WAIT_PRIVATE, kTakenWithSleepers, nullptr,
                nullptr, 0);
}

void HeapLock::WakeOne()
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_State), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
