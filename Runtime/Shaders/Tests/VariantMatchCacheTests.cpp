#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/VariantMatchCache.h"

using namespace Lumivex;

namespace
{
ShaderKeywordSet SetOf(int n)
{
    // Distinct sets over all four words.
    ShaderKeywordSet set;
    set.Enable(n % 64);
    set.Enable(64 + (n / 64) % 64);
    set.Enable(128 + (n / 4096) % 64);
    return set;
}
const SubProgram* ValueOf(int n)
{
    // Never dereferenced: a distinct non-null pointer per set (0 stores a null choice).
    return n == 0 ? nullptr : reinterpret_cast<const SubProgram*>(uintptr_t(n) * 16);
}
} // namespace

TEST(VariantMatchCache, StoresChoicesThroughGrowthAndForgetsThemOnReset)
{
    VariantMatchCache cache;
    const SubProgram* value = ValueOf(5);
    EXPECT_FALSE(cache.Find(SetOf(0), ComputeShaderKeywordSetHash(SetOf(0)), value));
    constexpr int kSets = 1000; // grows the first table five times
    for (int n = 0; n < kSets; ++n)
        cache.Insert(SetOf(n), ComputeShaderKeywordSetHash(SetOf(n)), ValueOf(n));
    // A second choice for a stored set does not replace the first.
    cache.Insert(SetOf(7), ComputeShaderKeywordSetHash(SetOf(7)), ValueOf(99));
    EXPECT_EQ(uint32_t(kSets), cache.GetCount());
    for (int n = 0; n < kSets; ++n)
    {
        value = ValueOf(5);
        ASSERT_TRUE(cache.Find(SetOf(n), ComputeShaderKeywordSetHash(SetOf(n)), value)) << n;
        ASSERT_EQ(ValueOf(n), value) << n;
    }
    // Equal hashes of different sets are told apart by the set.
    EXPECT_FALSE(cache.Find(SetOf(kSets), ComputeShaderKeywordSetHash(SetOf(3)), value));

    cache.Reset();
    EXPECT_EQ(0u, cache.GetCount());
    EXPECT_FALSE(cache.Find(SetOf(3), ComputeShaderKeywordSetHash(SetOf(3)), value));
    cache.Insert(SetOf(3), ComputeShaderKeywordSetHash(SetOf(3)), ValueOf(3));
    EXPECT_TRUE(cache.Find(SetOf(3), ComputeShaderKeywordSetHash(SetOf(3)), value));
    EXPECT_EQ(ValueOf(3), value);
}

// Readers probe while a writer inserts and the table grows and is emptied under them: a set found
// always carries its own choice, and once the writer is done every set is found.
TEST(VariantMatchCache, ReadersSeeOnlyWholeEntriesWhileTheTableGrows)
{
    constexpr int kSets = 4000;
    constexpr int kReaders = 4;
    VariantMatchCache cache;
    std::vector<uint32_t> hashes(kSets);
    for (int n = 0; n < kSets; ++n)
        hashes[size_t(n)] = ComputeShaderKeywordSetHash(SetOf(n));
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::atomic<long> found{0};
    std::atomic<int> started{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back(
            [&, r]
            {
                int n = r * 997;
                started.fetch_add(1, std::memory_order_release);
                while (!done.load(std::memory_order_acquire))
                {
                    n = (n + 1) % kSets;
                    const SubProgram* value = nullptr;
                    if (cache.Find(SetOf(n), hashes[size_t(n)], value))
                    {
                        found.fetch_add(1, std::memory_order_relaxed);
                        if (value != ValueOf(n))
                            wrong.fetch_add(1, std::memory_order_relaxed);
                    }
                }
            });
    while (started.load(std::memory_order_acquire) < kReaders)
        std::this_thread::yield();
    for (int n = 0; n < kSets; ++n)
    {
        if (n == kSets / 2)
            cache.Reset();
        cache.Insert(SetOf(n), hashes[size_t(n)], ValueOf(n));
    }
    for (int n = 0; n < kSets / 2; ++n)
        cache.Insert(SetOf(n), hashes[size_t(n)], ValueOf(n));
    done.store(true, std::memory_order_release);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_GT(found.load(), 0);
    EXPECT_EQ(uint32_t(kSets), cache.GetCount());
    for (int n = 0; n < kSets; ++n)
    {
        const SubProgram* value = nullptr;
        ASSERT_TRUE(cache.Find(SetOf(n), hashes[size_t(n)], value)) << n;
        EXPECT_EQ(ValueOf(n), value);
    }
}
