/*
 * Checks the small building blocks of the transport: wrap-around comparison, random numbers, the
 * bandwidth limit, the atomic pointer exchange and the filling of a socket address. The random and
 * exchange tests run two system threads over shared state and judge the results only after joining
 * both. IsOneGeneratorsSequence recomputes the generator's recurrence from its outputs, so a
 * foreign draw in between shows up without access to the state.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Transport/AtomicExchange.h"
#include "Runtime/Transport/BandwidthRegulator.h"
#include "Runtime/Transport/TransportRandom.h"
#include "Runtime/Transport/TransportTime.h"

namespace
{
TEST(TransportTime, WrapAroundComparisons)
{
    // A value counts as greater when it lies less than half the range ahead, modulo the width: 1
    // is 2 steps after 65535, so it is greater. At exactly half, as with 0x8000 and 0, the answer
    // is false.
    EXPECT_TRUE(SkivGtrThen16(1, 65535));
    EXPECT_FALSE(SkivGtrThen16(65535, 1));
    EXPECT_FALSE(SkivGtrThen16(0x8000, 0));
    EXPECT_TRUE(SkivGtrThen16(0x7FFF, 0));
    EXPECT_TRUE(SkivGtrThen8(1, 255));
    EXPECT_FALSE(SkivGtrThen8(128, 0));
    EXPECT_TRUE(SkivGtrThen8(127, 0));
    EXPECT_TRUE(SkivGtrThen32(5, 0xFFFFFFF0u));
    EXPECT_FALSE(SkivGtrThen32(0x80000000u, 0));
    EXPECT_TRUE(SkivGtrThen32(0x7FFFFFFFu, 0));
    // Equal values are never greater. The casts cut the values down, so 0xFFFF is tested as 255 in
    // eight bits.
    for (uint32_t v : {0u, 1u, 0x7FFFu, 0x8000u, 0xFFFFu})
    {
        EXPECT_FALSE(SkivGtrThen32(v, v));
        EXPECT_FALSE(SkivGtrThen16(uint16_t(v), uint16_t(v)));
        EXPECT_FALSE(SkivGtrThen8(uint8_t(v), uint8_t(v)));
    }
    const uint32_t before = SKIV::GetCurrentTimeStamp();
    EXPECT_FALSE(SkivGtrThen32(before, SKIV::GetCurrentTimeStamp()));
}

// True when every value follows from the four before it as one generator's consecutive outputs.
bool IsOneGeneratorsSequence(const std::vector<uint32_t>& out)
{
    // An xorshift generator of four words returns its newest word, so four consecutive outputs are
    // its whole state: the one four back is the oldest word, the previous one the newest. Outputs
    // 1, 0, 0, 0 must be followed by 2057: t is 1 ^ 2048 = 2049, and 2049 ^ (2049 >> 8) = 2057.
    // Fewer than five values pass unchecked.
    for (size_t k = 4; k < out.size(); ++k)
    {
        const uint32_t t = out[k - 4] ^ (out[k - 4] << 11);
        if (out[k] != (out[k - 1] ^ (out[k - 1] >> 19) ^ t ^ (t >> 8)))
            return false;
    }
    return true;
}

// The three pointers lead to a start gate shared by both threads; values belongs to one thread
// until it is joined.
struct Drawer
{
    std::mutex* mutex;
    std::condition_variable* go;
    bool* started;
    std::vector<uint32_t> values;
};

void* Draw(void* argument)
{
    Drawer& d = *static_cast<Drawer*>(argument);
    {
        std::unique_lock<std::mutex> lock(*d.mutex);
        // The predicate makes a notification sent before this wait harmless. The lock is dropped
        // at the end of the block, so the draws themselves run unguarded and side by side.
        d.go->wait(lock, [&] { return *d.started; });
    }
    for (uint32_t& v : d.values)
        v = SKIV::GetRand();
    return nullptr;
}

TEST(TransportRandom, EachThreadDrawsFromItsOwnGenerator)
{
    // Fault: the caller's thread and the network thread shared one unguarded generator state, so
    // concurrent draws raced on it and interleaved the threads' sequences.
    std::mutex mutex;
    std::condition_variable go;
    bool started = false;
    Drawer a{&mutex, &go, &started, std::vector<uint32_t>(200000)};
    Drawer b{&mutex, &go, &started, std::vector<uint32_t>(200000)};
    pthread_t ta, tb;
    ASSERT_EQ(0, CreateSystemThread(&ta, nullptr, Draw, &a));
    ASSERT_EQ(0, CreateSystemThread(&tb, nullptr, Draw, &b));
    {
        // The flag is changed under the mutex the waiters test it with, so neither can miss it
        // between its test and its sleep.
        std::lock_guard<std::mutex> lock(mutex);
        started = true;
    }
    go.notify_all();
    pthread_join(ta, nullptr);
    pthread_join(tb, nullptr);
    EXPECT_TRUE(IsOneGeneratorsSequence(a.values));
    EXPECT_TRUE(IsOneGeneratorsSequence(b.values));
    EXPECT_NE(a.values[0], b.values[0]) << "threads must not start from the same state";
}

TEST(TransportRandom, NotZeroIsOddAndSessionIdsLeaveTheGeneratorAlone)
{
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(1u, SKIV::GetRandNotZero() & 1u);

    // Session identifiers come from elsewhere: draws around them stay one unbroken sequence.
    std::vector<uint32_t> values;
    std::set<uint16_t> ids;
    for (int i = 0; i < 2000; ++i)
    {
        values.push_back(SKIV::GetRand());
        const uint16_t id = SKIV::GetSessionId();
        ASSERT_NE(0, id);
        ids.insert(id);
    }
    EXPECT_TRUE(IsOneGeneratorsSequence(values));
    // Sixteen-bit identifiers may repeat within 2000 draws, so the test asks for wide variety and
    // not for uniqueness.
    EXPECT_GT(ids.size(), 1000u);
}

TEST(TransportRandom, SeedInitialisationChainsTheWords)
{
    SKIV::XorShiftState s = SKIV::XorShiftState::FromSeed(1);
    // With seed 1 each next word is the previous one times 1812433253 plus its index, modulo 2^32;
    // y is therefore 1812433253 + 1.
    EXPECT_EQ(1812433254u, s.y);
    EXPECT_EQ(1812433254u * 1812433253u + 1u, s.z);
    const uint32_t t = 1u ^ (1u << 11);
    // Copied first, because Next moves the words along.
    const uint32_t w = s.w;
    EXPECT_EQ(w ^ (w >> 19) ^ t ^ (t >> 8), s.Next());
}

TEST(BandwidthRegulator, BucketOfAtLeastOneSecond)
{
    SKIV::BandwidthRegulator regulator;
    EXPECT_TRUE(regulator.CanSend(0, 1u << 30)) << "an unset regulator has no limit";
    regulator.Set(100, 1000, 0.5f);
    EXPECT_EQ(1000u, regulator.GetCapacity());
    // The bucket starts full, and a granted send takes its tokens: 1000 go at time 100, leaving
    // none for one more byte. One millisecond at 1000 per second then brings back a single token.
    EXPECT_TRUE(regulator.CanSend(100, 1000));
    EXPECT_FALSE(regulator.CanSend(100, 1));
    EXPECT_TRUE(regulator.CanSend(101, 1));
    EXPECT_FALSE(regulator.CanSend(101, 1));
    // A long pause refills to the capacity and no further.
    EXPECT_FALSE(regulator.CanSend(100000, 1001));
    // A refused send takes nothing, so the full bucket is still there after the request for 1001.
    EXPECT_EQ(1000u, regulator.GetTokens());
    regulator.AddPacketOverhead(400);
    EXPECT_EQ(600u, regulator.GetTokens());
    // Overhead beyond the remaining tokens stops at 0 and does not wrap round.
    regulator.AddPacketOverhead(5000);
    EXPECT_EQ(0u, regulator.GetTokens());

    regulator.Set(0, 1000, 2.5f);
    // The factor stretches the bucket only above 1: 2.5 gives 2500, while 0.5 above still gave
    // 1000.
    EXPECT_EQ(2500u, regulator.GetCapacity());
    regulator.Reset();
    EXPECT_EQ(0u, regulator.GetCapacity());
}
} // namespace

namespace
{
// One thread's side of the exchange: own is the pointer it brings, and after the join the one it
// ended up with.
struct Swapper
{
    std::atomic<int*>* slot;
    int* own;
    std::vector<int*> seen;
};

void* Swap(void* argument)
{
    Swapper& s = *static_cast<Swapper*>(argument);
    int* held = s.own;
    for (int i = 0; i < 100000; ++i)
    {
        // Gives away the held pointer and takes the slot's in one step; done as a separate load
        // and store, both threads could take the same pointer and lose another.
        held = SkivAtomicExchangePointer(s.slot, held);
        if (i % 1000 == 0)
            s.seen.push_back(held);
    }
    s.own = held;
    return nullptr;
}

TEST(AtomicExchange, TwoThreadsSwappingLoseNoPointer)
{
    int a = 1, b = 2, c = 3;
    std::atomic<int*> slot{&c};
    Swapper first{&slot, &a, {}};
    Swapper second{&slot, &b, {}};
    pthread_t t1, t2;
    ASSERT_EQ(0, CreateSystemThread(&t1, nullptr, Swap, &first));
    ASSERT_EQ(0, CreateSystemThread(&t2, nullptr, Swap, &second));
    pthread_join(t1, nullptr);
    pthread_join(t2, nullptr);
    // The three pointers are still held once each: one per thread and one in the slot.
    std::multiset<int*> held{first.own, second.own, slot.load()};
    // Which thread ends with which pointer depends on timing, so only the collection as a whole is
    // compared.
    EXPECT_EQ((std::multiset<int*>{&a, &b, &c}), held);

    sockaddr_in address;
    // Filled with ones first, so the zero padding checked below must have been written by
    // InitInetAddress.
    memset(&address, 0xFF, sizeof address);
    // Address and port are passed in network byte order, and the port must be stored as given.
    SKIV::InitInetAddress(&address, htonl(0x7F000001), htons(80));
    EXPECT_EQ(AF_INET, address.sin_family);
    EXPECT_EQ(htons(80), address.sin_port);
    for (unsigned char z : address.sin_zero)
        EXPECT_EQ(0, z);
}
} // namespace
