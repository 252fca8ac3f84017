#pragma once
// Statistics updates for allocators whose counters have one writer at a time (their own thread,
// or whoever holds their lock): a relaxed load and store instead of a locked read-modify-write,
// which readers on other threads still see race-free.
#include <atomic>
#include <cstdint>

namespace SingleWriter
{
template<typename T, typename D>
inline void Add(std::atomic<T>& value, D delta)
{
    value.store(T(value.load(std::memory_order_relaxed) + T(delta)), std::memory_order_relaxed);
}

template<typename T, typename D>
inline void Subtract(std::atomic<T>& value, D delta)
{
    value.store(T(value.load(std::memory_order_relaxed) - T(delta)), std::memory_order_relaxed);
}

inline void RaisePeak(std::atomic<uint64_t>& peak, uint64_t now)
{
    if (now > peak.load(std::memory_order_relaxed))
        peak.store(now, std::memory_order_relaxed);
}
}
