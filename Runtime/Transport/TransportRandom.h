#pragma once
// Random numbers of the transport. The caller's thread and the network thread both draw them, so
// each thread has a generator of its own. Session identifiers, which tell a peer's packets from
// spoofed ones, come from the system's secure source instead: a guessable sequence would let an
// off-path sender forge them.
#include <cstdint>

namespace SKIV
{
// Xorshift over four words, this thread's state (seeded at the thread's first call).
uint32_t GetRand();
// The same sequence with the low bit set: odd, never 0.
uint32_t GetRandNotZero();
// A non-zero 16-bit session identifier from the system's secure random source.
uint16_t GetSessionId();

struct XorShiftState
{
    uint32_t x, y, z, w;

    // The initialisation from one seed word (each word from the previous one).
    static XorShiftState FromSeed(uint32_t seed);
    uint32_t Next();
};
} // namespace SKIV
