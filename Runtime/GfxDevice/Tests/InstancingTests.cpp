// Instanced draws: chunks, fill ranges and draw groups of a run, the stored level-of-detail fade
// and the chunk length of a layout.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/GfxDevice/Instancing.h"

namespace
{
struct InstancingRun
{
    std::vector<InstancingPropertyKey> properties;
    std::vector<InstancingMeshKey> meshes;
    dynamic_array<InstancingFillRange> fills{kMemTempAlloc};
    dynamic_array<InstancingDrawGroup> draws{kMemTempAlloc};

    // layouts[i] and meshIDs[i] give instance i's property layout hash and mesh (sub-mesh 0).
    InstancingRun(const std::vector<uint32_t>& layouts, const std::vector<uint32_t>& meshIDs, uint32_t maxInstances)
    {
        for (size_t i = 0; i < layouts.size(); ++i)
        {
            properties.push_back({layouts[i], layouts[i] == 0 ? 0u : 64u});
            meshes.push_back({meshIDs[i], 0});
        }
        PartitionInstances(properties.data(), meshes.data(), uint32_t(layouts.size()), maxInstances, fills, draws);
    }
    std::vector<std::vector<uint32_t>> Draws() const
    {
        std::vector<std::vector<uint32_t>> out;
        for (const InstancingDrawGroup& g : draws)
            out.push_back({g.start, g.count, g.baseSlot, g.extractMesh ? 1u : 0u});
        return out;
    }
    std::vector<std::vector<uint32_t>> Fills() const
    {
        std::vector<std::vector<uint32_t>> out;
        for (const InstancingFillRange& f : fills)
            out.push_back({f.start, f.count, f.slotOffset});
        return out;
    }
};
} // namespace

TEST(Instancing, RunsSplitIntoChunksFillRangesAndDrawGroups)
{
    // Twice a chunk and one more: three draws from slot 0, the mesh taken once.
    InstancingRun full(std::vector<uint32_t>(9, 7), std::vector<uint32_t>(9, 1), 4);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 4, 0, 1}, {4, 4, 0, 0}, {8, 1, 0, 0}}), full.Draws());
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 4, 0}, {4, 4, 0}, {8, 1, 0}}), full.Fills());

    // Alternating meshes inside one chunk: a draw per change, bases counting up.
    InstancingRun alternating({7, 7, 7, 7, 7}, {1, 2, 1, 2, 1}, 8);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 1, 0, 1}, {1, 1, 1, 1}, {2, 1, 2, 1}, {3, 1, 3, 1}, {4, 1, 4, 1}}),
              alternating.Draws());
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 5, 0}}), alternating.Fills());

    // Two layouts of one mesh: two fill ranges, one draw.
    InstancingRun layouts({7, 7, 9, 9}, {1, 1, 1, 1}, 8);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 4, 0, 1}}), layouts.Draws());
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 2, 0}, {2, 2, 2}}), layouts.Fills());

    // A layout change and a full chunk together; the next chunk keeps the mesh already taken.
    InstancingRun mixed({7, 7, 9, 9, 9}, {1, 1, 1, 1, 1}, 3);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 2, 0}, {2, 1, 2}, {3, 2, 0}}), mixed.Fills());
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 3, 0, 1}, {3, 2, 0, 0}}), mixed.Draws());

    InstancingRun single({0}, {5}, 1023);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 1, 0, 1}}), single.Draws());
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 1, 0}}), single.Fills());
}

TEST(Instancing, EverySlotOfEveryChunkIsFilledOnceAndDrawnOnce)
{
    std::mt19937 random(11);
    for (int trial = 0; trial < 200; ++trial)
    {
        const uint32_t count = 1 + random() % 40;
        const uint32_t maxInstances = 1 + random() % 9;
        std::vector<uint32_t> layouts(count), meshes(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            layouts[i] = random() % 3;
            meshes[i] = random() % 3;
        }
        InstancingRun run(layouts, meshes, maxInstances);
        // Instance i lies in chunk i / maxInstances at slot i % maxInstances, in both partitions.
        std::vector<int> filled(count, 0), drawn(count, 0);
        for (const InstancingFillRange& f : run.fills)
            for (uint32_t k = 0; k < f.count; ++k)
            {
                const uint32_t i = f.start + k;
                ASSERT_LT(i, count);
                EXPECT_EQ(i % maxInstances, f.slotOffset + k);
                EXPECT_EQ(layouts[f.start], layouts[i]);
                ++filled[i];
            }
        for (const InstancingDrawGroup& g : run.draws)
            for (uint32_t k = 0; k < g.count; ++k)
            {
                const uint32_t i = g.start + k;
                ASSERT_LT(i, count);
                EXPECT_EQ(i % maxInstances, g.baseSlot + k);
                EXPECT_EQ(meshes[g.start], meshes[i]);
                ++drawn[i];
            }
        EXPECT_EQ(std::vector<int>(count, 1), filled) << "trial " << trial;
        EXPECT_EQ(std::vector<int>(count, 1), drawn) << "trial " << trial;
        for (size_t d = 1; d < run.draws.size(); ++d)
            EXPECT_EQ(meshes[run.draws[d].start] != meshes[run.draws[d - 1].start], run.draws[d].extractMesh);
    }
}

TEST(Instancing, StoredLODFadeAndChunkLength)
{
    struct Case
    {
        float fade;
        float stored;
    };
    const Case cases[] = {{0.5F, 0.5F}, {0.99F, 0.9375F}, {-0.25F, 0.25F}, {1.0F, 0.9375F},
                          {0.0F, 0.0F}, {0.06F, 0.0F},    {0.0625F, 0.0625F}, {7.0F, 0.9375F}};
    for (const Case& c : cases)
        EXPECT_EQ(c.stored, QuantizeLODFade(c.fade)) << c.fade;

    // A layout whose smallest array was longer than a sheet array let chunks write past their arrays.
    EXPECT_EQ(500u, ClampMaxInstances(500));
    EXPECT_EQ(1023u, ClampMaxInstances(1023));
    EXPECT_EQ(1023u, ClampMaxInstances(1024));
    EXPECT_EQ(1023u, ClampMaxInstances(4096));
    InstancingRun longLayout(std::vector<uint32_t>(2100, 1), std::vector<uint32_t>(2100, 1), ClampMaxInstances(4096));
    for (const InstancingDrawGroup& g : longLayout.draws)
        EXPECT_LE(g.baseSlot + g.count, kMaxInstancesPerChunk);
}
