// The surface-to-render-texture map: answers after updates and removals, and readers on many
// threads while one thread writes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Textures/RenderTextureMap.h"

namespace
{
class RenderTextureMapTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_WasInitialized = RenderTextureMap::IsInitialized();
        RenderTextureMap::Cleanup();
        RenderTextureMap::Initialize();
    }
    void TearDown() override
    {
        RenderTextureMap::Cleanup();
        if (m_WasInitialized)
            RenderTextureMap::Initialize();
    }
    static RenderTexture* FakeTexture(uintptr_t n) { return reinterpret_cast<RenderTexture*>(0x1000 + n * 16); }
    bool m_WasInitialized = false;
};

TEST_F(RenderTextureMapTest, UpdateRemoveAndQueryFollowEachOther)
{
    RenderSurfaceBase a, b;
    EXPECT_EQ(RenderTextureMap::Query(&a), nullptr);
    RenderTextureMap::Update(&a, FakeTexture(1));
    RenderTextureMap::Update(&b, FakeTexture(2));
    EXPECT_EQ(RenderTextureMap::Query(&a), FakeTexture(1));
    EXPECT_EQ(RenderTextureMap::Query(&b), FakeTexture(2));
    // Another texture for a present surface replaces the first.
    RenderTextureMap::Update(&a, FakeTexture(3));
    EXPECT_EQ(RenderTextureMap::Query(&a), FakeTexture(3));
    EXPECT_EQ(RenderTextureMap::GetCount(), 2u);
    RenderTextureMap::Remove(&a);
    EXPECT_EQ(RenderTextureMap::Query(&a), nullptr);
    EXPECT_EQ(RenderTextureMap::Query(&b), FakeTexture(2));
    // Removing again, or a surface never entered, changes nothing; the address can come back.
    RenderTextureMap::Remove(&a);
    RenderTextureMap::Update(&a, FakeTexture(4));
    EXPECT_EQ(RenderTextureMap::Query(&a), FakeTexture(4));
    EXPECT_EQ(RenderTextureMap::GetCount(), 2u);
}

TEST_F(RenderTextureMapTest, NullSurfaceAndMissingMapAreIgnored)
{
    RenderTextureMap::Update(nullptr, FakeTexture(1));
    EXPECT_EQ(RenderTextureMap::GetCount(), 0u);
    EXPECT_EQ(RenderTextureMap::Query(nullptr), nullptr);
    RenderSurfaceBase a;
    RenderTextureMap::Cleanup();
    RenderTextureMap::Update(&a, FakeTexture(1));
    EXPECT_EQ(RenderTextureMap::Query(&a), nullptr);
}

TEST_F(RenderTextureMapTest, ManyEntriesSurviveGrowthAndDeletedSlots)
{
    // Many inserts and removals grow the table past its first buckets and leave deleted slots
    // in probe chains; every present key must still be found and every removed one must not.
    std::vector<RenderSurfaceBase> surfaces(5000);
    for (size_t i = 0; i < surfaces.size(); ++i)
        RenderTextureMap::Update(&surfaces[i], FakeTexture(i));
    for (size_t i = 0; i < surfaces.size(); i += 2)
        RenderTextureMap::Remove(&surfaces[i]);
    for (size_t i = 0; i < surfaces.size(); ++i)
        ASSERT_EQ(RenderTextureMap::Query(&surfaces[i]), i % 2 ? FakeTexture(i) : nullptr) << i;
    EXPECT_EQ(RenderTextureMap::GetCount(), surfaces.size() / 2);
}

TEST_F(RenderTextureMapTest, ReadersOnManyThreadsSeeNoStaleOrLostAnswers)
{
    // Stable surfaces stay registered throughout; churn surfaces come and go on the writer. A
    // reader must always find every stable one with its own texture and find churn surfaces only
    // with theirs (never another entry's).
    // Each reader stops after its own number of reads, so that however the scheduler favours the
    // readers (the lock has no fairness), the writer runs alone once they are done.
    const int kStable = 64, kChurn = 256, kReaders = 8, kRounds = 100000;
    const long kReadsPerReader = 20000;
    std::vector<RenderSurfaceBase> stable(kStable), churn(kChurn);
    for (int i = 0; i < kStable; ++i)
        RenderTextureMap::Update(&stable[i], FakeTexture(i));
    std::atomic<bool> done{false};
    std::atomic<int> faults{0};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back(
            [&, r]
            {
                unsigned i = unsigned(r);
                for (long n = 0; n < kReadsPerReader && !done.load(std::memory_order_acquire); ++n)
                {
                    const int s = int(i % kStable), c = int(i % kChurn);
                    if (RenderTextureMap::Query(&stable[s]) != FakeTexture(s))
                        faults.fetch_add(1);
                    RenderTexture* found = RenderTextureMap::Query(&churn[c]);
                    if (found != nullptr && found != FakeTexture(1000 + c))
                        faults.fetch_add(1);
                    reads.fetch_add(1, std::memory_order_relaxed);
                    i = i * 1103515245u + 12345u;
                    // The lock has no fairness: readers that never pause could keep the writer out
                    // for long on a loaded machine.
                    std::this_thread::yield();
                }
            });
    for (int round = 0; round < kRounds || reads.load() < 1000; ++round)
    {
        const int c = round % kChurn;
        if ((round / kChurn) % 2 == 0)
            RenderTextureMap::Update(&churn[c], FakeTexture(1000 + c));
        else
            RenderTextureMap::Remove(&churn[c]);
    }
    done.store(true, std::memory_order_release);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_GT(reads.load(), 0);
    for (int i = 0; i < kStable; ++i)
        EXPECT_EQ(RenderTextureMap::Query(&stable[i]), FakeTexture(i));
}
} // namespace
