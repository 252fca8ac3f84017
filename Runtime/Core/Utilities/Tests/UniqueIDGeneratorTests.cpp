/*
 * Checks identifiers that pack a version into the top 8 bits and a slot index into the low 24, and
 * the shared record behind WeakPtr. Destroying an identifier frees its slot, and the next use of
 * the slot carries a new version, so old identifiers stop existing. The WeakPtr test follows one
 * record from its creator's reference through copies on several threads to its last release.
 */
#include "Runtime/Core/Utilities/UniqueIDGenerator.h"
#include "Runtime/Core/Utilities/WeakPtr.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace
{
TEST(UniqueIDGenerator, FirstIdsAndReuseWithANewVersion)
{
    UniqueIDGenerator gen;
    const UniqueSmallID first = gen.CreateID();
    // Version 1, slot 1. Slot 0 is never handed out, which lets 0 stand for no identifier.
    EXPECT_EQ(0x01000001u, first);
    EXPECT_TRUE(gen.Exists(first));
    EXPECT_FALSE(gen.Exists(0));
    gen.DestroyID(first);
    EXPECT_FALSE(gen.Exists(first));
    const UniqueSmallID second = gen.CreateID();
    // The freed slot 1 comes back with version 2, so the old identifier no longer matches.
    EXPECT_EQ(0x02000001u, second);
    EXPECT_FALSE(gen.Exists(first));
    EXPECT_TRUE(gen.Exists(second));
    EXPECT_EQ(0x01000002u, gen.CreateID());
    // A pure index comes from the same slots, after 1 and 2, but carries no version.
    EXPECT_EQ(3u, gen.CreatePureIndex());
}

// Regression: destroying a stale identifier pushed its slot onto the free list a second time, so
// two later identifiers shared one slot.
TEST(UniqueIDGenerator, DestroyingAStaleIdLeavesTheFreeListAlone)
{
    UniqueIDGenerator gen;
    const UniqueSmallID a = gen.CreateID();
    gen.DestroyID(a);
    const UniqueSmallID b = gen.CreateID(); // same slot, new version
    gen.DestroyID(a);                       // stale: ignored
    // Its slot is 0x63, or 99, far beyond the one slot in use here.
    gen.DestroyID(0x7F000063u);             // never issued: ignored
    const UniqueSmallID c = gen.CreateID();
    const UniqueSmallID d = gen.CreateID();
    EXPECT_TRUE(gen.Exists(b));
    EXPECT_TRUE(gen.Exists(c));
    EXPECT_TRUE(gen.Exists(d));
    EXPECT_EQ(3u, std::set<uint32_t>({b & 0xFFFFFF, c & 0xFFFFFF, d & 0xFFFFFF}).size());
    gen.DestroyPureIndex(b & 0xFFFFFF);
    gen.DestroyPureIndex(b & 0xFFFFFF); // already free: ignored
    // Had the second call freed the slot again, both of these would receive it.
    EXPECT_NE(gen.CreateID() & 0xFFFFFF, gen.CreateID() & 0xFFFFFF);
}

TEST(UniqueIDGenerator, ManyIdsDestroyAllAndVersionWrap)
{
    UniqueIDGenerator gen;
    std::vector<UniqueSmallID> ids;
    for (int i = 0; i < 1000; ++i)
        ids.push_back(gen.CreateID());
    std::set<uint32_t> indices;
    for (UniqueSmallID id : ids)
        indices.insert(id & 0xFFFFFF);
    EXPECT_EQ(1000u, indices.size());
    EXPECT_EQ(0u, indices.count(0));
    gen.DestroyAllIndices();
    for (UniqueSmallID id : ids)
        EXPECT_FALSE(gen.Exists(id));
    EXPECT_EQ(1000u, gen.CreateID() & 0xFFFFFF); // the highest freed slot comes first
    EXPECT_EQ(999u, gen.CreateID() & 0xFFFFFF);

    UniqueIDGenerator wrap;
    UniqueSmallID id = 0;
    // All rounds use slot 1: round 1 gives version 1, round 255 gives 255 and round 256 wraps to
    // 0.
    for (int i = 0; i < 256; ++i)
    {
        id = wrap.CreateID();
        wrap.DestroyID(id);
    }
    EXPECT_EQ(0x00000001u, id); // version 255 wrapped to 0, still a live identifier while held
    EXPECT_EQ(0x01000001u, wrap.CreateID());
    wrap.Cleanup();
}

struct Tracked
{
    int value = 7;
};

TEST(WeakPtr, SharedRecordOutlivesTheObjectAndIsReleasedOnAnyThread)
{
    Tracked object;
    // The label goes both to the allocation and to the record, which must know it to free itself
    // later. The count starts at 1 for this reference.
    auto* data = TAVLO_NEW(WeakPtr<Tracked>::SharedData, kMemDefault)(&object, kMemDefault);
    EXPECT_EQ(1, data->GetRefCount());
    EXPECT_EQ(kMemDefault, data->GetMemoryLabel());
    {
        WeakPtr<Tracked> weak(data);
        EXPECT_EQ(7, weak.Get()->value);
        std::vector<std::thread> threads;
        // Each thread captures its own copy of weak, so the count rises and falls on four threads
        // at once.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back(
                [weak]
                {
                    for (int i = 0; i < 1000; ++i)
                    {
                        WeakPtr<Tracked> copy = weak;
                        (void)copy.Get();
                    }
                });
        for (auto& t : threads)
            t.join();
        // The count is exact only after the joins, when the threads' copies are gone: one for the
        // creator, one for weak.
        EXPECT_EQ(2, data->GetRefCount());
        data->Clear(); // the object goes away
        EXPECT_EQ(nullptr, weak.Get());
        // This leaves weak holding the last reference; its destructor at the end of the block
        // frees the record, so data must not be used after that.
        data->Release(); // the owner's reference
    }
}
} // namespace
