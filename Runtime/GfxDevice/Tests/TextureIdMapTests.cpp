#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Tests/Support/LogCapture.h"

namespace
{
struct TextureIdMapTest : testing::Test
{
    void SetUp() override
    {
        TextureIdMap::Cleanup();
        TextureIdMap::Initialize();
    }
    void TearDown() override { TextureIdMap::Cleanup(); }
};

TEST_F(TextureIdMapTest, AgreesWithAStandardMapOverRandomOperations)
{
    std::unordered_map<uint32_t, intptr_t> reference;
    std::mt19937 random(12345);
    for (int i = 0; i < 100000; ++i)
    {
        // Identifiers from a narrow range, so that updates, removals and reuse of deleted buckets meet.
        const TextureID id(1 + random() % 3000);
        switch (random() % 4)
        {
        case 0:
        case 1:
        {
            const intptr_t handle = intptr_t(random());
            ASSERT_TRUE(TextureIdMap::Update(id, handle));
            reference[id.m_ID] = handle;
            break;
        }
        case 2:
            TextureIdMap::Remove(id);
            reference.erase(id.m_ID);
            break;
        default:
        {
            const auto found = reference.find(id.m_ID);
            ASSERT_EQ(found != reference.end(), TextureIdMap::Contains(id)) << i;
            ASSERT_EQ(found != reference.end() ? found->second : 0, TextureIdMap::QueryNativeTexture(id)) << i;
        }
        }
        ASSERT_EQ(reference.size(), TextureIdMap::GetSize()) << i;
        // Never more than half of the buckets live.
        ASSERT_LE(2 * TextureIdMap::GetSize(), TextureIdMap::GetBucketCount()) << i;
    }
    for (const auto& entry : reference)
        ASSERT_EQ(entry.second, TextureIdMap::QueryNativeTexture(TextureID(entry.first)));
}

TEST_F(TextureIdMapTest, GrowsPastHalfAndShrinksOnInsertWhenSparse)
{
    EXPECT_EQ(32u, TextureIdMap::GetBucketCount());
    for (uint32_t id = 1; id <= 16; ++id)
        TextureIdMap::Update(TextureID(id), intptr_t(id));
    EXPECT_EQ(32u, TextureIdMap::GetBucketCount()); // exactly half
    TextureIdMap::Update(TextureID(17), 17);
    EXPECT_EQ(64u, TextureIdMap::GetBucketCount());
    for (uint32_t id = 18; id <= 200; ++id)
        TextureIdMap::Update(TextureID(id), intptr_t(id));
    EXPECT_EQ(512u, TextureIdMap::GetBucketCount());
    for (uint32_t id = 1; id <= 195; ++id)
        TextureIdMap::Remove(TextureID(id));
    EXPECT_EQ(512u, TextureIdMap::GetBucketCount()); // removing alone never shrinks
    TextureIdMap::Update(TextureID(1000), 1);
    EXPECT_EQ(32u, TextureIdMap::GetBucketCount());
    for (uint32_t id = 196; id <= 200; ++id)
        EXPECT_EQ(intptr_t(id), TextureIdMap::QueryNativeTexture(TextureID(id)));

    // The same identifier twice keeps one entry with the second handle.
    TextureIdMap::Update(TextureID(196), 77);
    EXPECT_EQ(6u, TextureIdMap::GetSize());
    EXPECT_EQ(77, TextureIdMap::QueryNativeTexture(TextureID(196)));
    // Removing what is absent changes nothing.
    TextureIdMap::Remove(TextureID(5000));
    EXPECT_EQ(6u, TextureIdMap::GetSize());
}

TEST_F(TextureIdMapTest, TheEmptyAndDeletedMarkersAreRefused)
{
    // Identifiers 0xFFFFFFFF and 0xFFFFFFFE were stored as if they were keys: the first then read as
    // an empty bucket and the second as a deleted one, so the entries vanished from lookups.
    LogCapture log;
    for (const uint32_t reserved : {0xFFFFFFFFu, 0xFFFFFFFEu})
    {
        EXPECT_FALSE(TextureIdMap::Update(TextureID(reserved), 5));
        EXPECT_FALSE(TextureIdMap::Contains(TextureID(reserved)));
        EXPECT_EQ(0u, TextureIdMap::GetSize());
    }
    EXPECT_EQ(2u, log.Count());
    EXPECT_NE(std::string::npos,
              log.Text().find("Texture identifier 0xFFFFFFFE is reserved by the texture map and cannot be registered"));
    EXPECT_TRUE(TextureIdMap::Update(TextureID(0xFFFFFFFDu), 5));
    EXPECT_EQ(5, TextureIdMap::QueryNativeTexture(TextureID(0xFFFFFFFDu)));
}

// A 32-byte layout standing in for the mesh layer's record, which the cache reads as bytes only.
struct Layout
{
    uint8_t bytes[VertexDeclarationCache::kChannelsInfoSize] = {};
    explicit Layout(uint8_t first) { bytes[0] = first; }
    const VertexChannelsInfo& Info() const { return *reinterpret_cast<const VertexChannelsInfo*>(bytes); }
};

class CountingCache : public VertexDeclarationCache
{
public:
    ~CountingCache() override { Clear(); }
    std::atomic<int> created{0};
    std::atomic<int> destroyed{0};

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& info) override
    {
        ++created;
        // Any distinct non-null address will do: the cache never looks inside.
        return reinterpret_cast<VertexDeclaration*>(new Layout(reinterpret_cast<const uint8_t*>(&info)[0]));
    }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override
    {
        ++destroyed;
        delete reinterpret_cast<Layout*>(declaration);
    }
};

TEST(VertexDeclarationCache, EqualLayoutsShareOneDeclarationAcrossCommitsUntilCleared)
{
    CountingCache cache;
    const Layout a(1), b(2);
    VertexDeclaration* first = cache.GetVertexDecl(a.Info());
    EXPECT_EQ(first, cache.GetVertexDecl(a.Info())); // found pending
    EXPECT_NE(first, cache.GetVertexDecl(b.Info()));
    EXPECT_EQ(2u, cache.GetPendingCount());
    cache.Commit();
    EXPECT_EQ(0u, cache.GetPendingCount());
    EXPECT_EQ(2u, cache.GetCommittedCount());
    EXPECT_EQ(first, cache.GetVertexDecl(a.Info())); // found committed
    EXPECT_EQ(2, cache.created.load());
    cache.Clear();
    EXPECT_EQ(2, cache.destroyed.load());
    cache.GetVertexDecl(a.Info());
    EXPECT_EQ(3, cache.created.load()); // a new one after the clear
}

TEST(VertexDeclarationCache, LookupsFromManyThreadsCreateEachLayoutOnce)
{
    CountingCache cache;
    cache.GetVertexDecl(Layout(0).Info());
    cache.Commit(); // one committed layout read without the lock meanwhile
    std::vector<std::thread> threads;
    std::vector<std::vector<VertexDeclaration*>> seen(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 2000; ++i)
                    seen[t].push_back(cache.GetVertexDecl(Layout(uint8_t(i % 10)).Info()));
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(10, cache.created.load());
    for (int t = 1; t < 8; ++t)
        EXPECT_EQ(seen[0], seen[t]);
}
} // namespace
