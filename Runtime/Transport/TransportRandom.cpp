/*
 * Supplies per-thread xorshift numbers and separate session identifiers read from the system. A
 * thread's first GetRand call seeds its own state through ThreadSeed, so later calls need no lock.
 * GetSessionId bypasses that state unless the system source fails.
 */
#include "Runtime/Transport/TransportRandom.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "Runtime/Core/Logging/LogAssert.h"

namespace SKIV
{
namespace
{
// Reads exactly size secure bytes; false when the system has no such source.
bool ReadSecureBytes(void* data, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(data);
    size_t done = 0;
    for (int attempts = 0; done < size && attempts < 16; ++attempts)
    {
        // May return fewer bytes than asked or be interrupted by a signal, so the loop resumes at
        // the offset reached, for at most 16 calls.
        const ssize_t n = getrandom(out + done, size - done, 0);
        if (n > 0)
            done += size_t(n);
        else if (n < 0 && errno != EINTR)
            return false;
    }
    return done == size;
}

uint32_t ThreadSeed()
{
    uint32_t seed = 0;
    if (ReadSecureBytes(&seed, sizeof seed))
        return seed;
    // Without a secure source, threads seeded in the same second must still differ.
    static std::atomic<uint32_t> s_Threads{0};
    return uint32_t(time(nullptr)) ^ (s_Threads.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B9u);
}

XorShiftState& ThreadState()
{
    thread_local XorShiftState state = XorShiftState::FromSeed(ThreadSeed());
    return state;
}
} // namespace

XorShiftState XorShiftState::FromSeed(uint32_t seed)
{
    XorShiftState s;
    s.x = seed;
    // The + 1 keeps seed 0 from giving four zero words, a state xorshift never leaves: y becomes
    // 1.
    s.y = s.x * 1812433253u + 1;
    s.z = s.y * 1812433253u + 1;
    s.w = s.z * 1812433253u + 1;
    return s;
}

uint32_t XorShiftState::Next()
{
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return w;
}

uint32_t GetRand()
{
    return ThreadState().Next();
}

uint32_t GetRandNotZero()
{
    return GetRand() | 1u;
}

uint16_t GetSessionId()
{
    for (int attempts = 0; attempts < 64; ++attempts)
    {
        uint16_t id = 0;
        if (!ReadSecureBytes(&id, sizeof id))
        {
            ErrorString("Transport: the system's secure random source failed; session identifiers are guessable");
            // The low bit is set before narrowing, so the 16-bit result stays non-zero.
            return uint16_t(GetRandNotZero());
        }
        if (id != 0)
            return id;
    }
    // Reached only after 64 zero draws; keeps the result non-zero.
    return 1;
}
} // namespace SKIV
