// Which reflection probes a renderer's bounds sample, in which order and with which blend, from
// the flat probe tables; and the default sample.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/ReflectionProbesContext.h"

namespace
{
// A cube probe slot: box, texture identifier (its name in the results), importance, box projection.
void AddCube(ReflectionProbesContext& context, const AABB& box, uint32_t texture, int importance,
             bool boxProjection = false)
{
    ReflectionProbeCubeInfo info;
    info.texture = TextureID(texture);
    info.decodeValues = Vector4f(float(texture), 1, 0, 0);
    info.position = box.m_Center;
    info.boxProjection = boxProjection ? 1.0f : 0.0f;
    info.importance = importance;
    context.probeBounds.push_back(box);
    context.cubeInfos.push_back(info);
}

ReflectionProbesContext MakeContext()
{
    ReflectionProbesContext context(kMemTempAlloc);
    context.defaultSample.probe0.texture = context.defaultSample.probe1.texture = TextureID(99);
    AddCube(context, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 10, 1);
    AddCube(context, AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), 11, 1);
    AddCube(context, AABB(Vector3f(10, 0, 0), Vector3f(1, 1, 1)), 12, 2, true);
    AddCube(context, AABB(Vector3f(0, 0, 0), Vector3f(50, 50, 50)), 13, 0);
    return context;
}
} // namespace

TEST(ReflectionProbesContextTest, BoundsSampleTheirTwoBestProbesWithTheFirstOnesBlend)
{
    const ReflectionProbesContext context = MakeContext();
    const struct
    {
        const char* what;
        AABB bounds;
        intptr_t anchor;
        int usage;
        uint32_t first, second;
        float blend;
        Vector3f firstExtent;
    } kCases[] = {
        // Equal importance: the larger overlap first, shares by overlap (1 against 0.5).
        {"overlap order", AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), -1, 1, 10, 11, 1.0f / 1.5f,
         Vector3f(1, 1, 1)},
        // The more important probe first though it overlaps less; its share is its overlap over the
        // bounds' volume (8 of 64), and box projection grows its box to hold the bounds.
        {"importance order", AABB(Vector3f(10, 0, 0), Vector3f(2, 2, 2)), -1, 1, 12, 13, 0.125f, Vector3f(2, 2, 2)},
        // Usage 3: the best probe alone.
        {"best alone", AABB(Vector3f(10, 0, 0), Vector3f(2, 2, 2)), -1, 3, 12, 13, 1.0f, Vector3f(2, 2, 2)},
        // An anchor's probe alone, the default second, whatever the bounds overlap.
        {"anchor", AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), 1, 1, 11, 99, 1.0f, Vector3f(1, 1, 1)},
        // An anchor slot past the tables (another frame's) counts as none.
        {"stale anchor", AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), 7, 1, 10, 11, 1.0f / 1.5f,
         Vector3f(1, 1, 1)},
    };
    for (const auto& c : kCases)
    {
        ReflectionSample sample;
        SampleReflectionProbes(context, c.bounds, c.anchor, 5, c.usage, sample);
        EXPECT_EQ(c.first, sample.probe0.texture.m_ID) << c.what;
        EXPECT_EQ(c.second, sample.probe1.texture.m_ID) << c.what;
        EXPECT_NEAR(c.blend, sample.blendWeight, 1e-6f) << c.what;
        EXPECT_EQ(c.firstExtent, sample.probe0.bounds.m_Extent) << c.what;
        EXPECT_EQ(float(c.first), sample.probe0.decodeValues.x) << c.what;
    }
}

TEST(ReflectionProbesContextTest, WithoutAProbeMeetingTheBoundsOrANodeUsingProbesTheDefaultOrFallbackApplies)
{
    const ReflectionProbesContext context = MakeContext();
    ReflectionSample sample;
    SampleReflectionProbes(context, AABB(Vector3f(100, 0, 0), Vector3f(1, 1, 1)), -1, 0, 1, sample);
    EXPECT_TRUE(sample == context.defaultSample);
    ReflectionProbesContext empty(kMemTempAlloc);
    empty.defaultSample.blendWeight = 0.5f;
    SampleReflectionProbes(empty, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 0, 0, 1, sample);
    EXPECT_TRUE(sample == empty.defaultSample) << "an anchor into empty tables";

    RenderNode node;
    node.reflectionProbeBounds = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    ReflectionSample fallback;
    fallback.probe0.texture = TextureID(77);
    GetReflectionSample(context, node, fallback, sample);
    EXPECT_TRUE(sample == fallback) << "usage 0";
    node.rendererData.m_RendererFlags |= 1u << BaseRenderer::kReflectionProbeUsageShift;
    GetReflectionSample(context, node, fallback, sample);
    EXPECT_EQ(10u, sample.probe0.texture.m_ID);
}

TEST(ReflectionProbesContextTest, TheTablesHoldTheRegisteredCubeProbesAndADefaultWithInfiniteBounds)
{
    ReflectionProbes probes;
    ReflectionProbeData cube, quad, second;
    cube.m_GlobalAABB = AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    cube.m_Importance = 4;
    quad.m_Type = 1;
    second.m_BoxProjection = true;
    probes.AddProbe(cube);
    probes.AddProbe(quad);
    probes.AddProbe(second);
    ReflectionProbesContext context(kMemTempAlloc);
    AddCube(context, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 5, 1); // a rebuild starts empty
    BuildReflectionProbesContext(&probes, context);
    ASSERT_EQ(2u, context.probeBounds.size());
    ASSERT_EQ(2u, context.cubeInfos.size());
    EXPECT_EQ(Vector3f(1, 2, 3), context.probeBounds[0].m_Center);
    EXPECT_EQ(4, context.cubeInfos[0].importance);
    EXPECT_EQ(0.0f, context.cubeInfos[0].boxProjection);
    EXPECT_EQ(1.0f, context.cubeInfos[1].boxProjection);
    // No texture: plain decode values.
    EXPECT_EQ(Vector4f(1, 1, 0, 0), context.cubeInfos[0].decodeValues);
    for (const ReflectionProbeSampleEntry* entry : {&context.defaultSample.probe0, &context.defaultSample.probe1})
    {
        EXPECT_TRUE(std::isinf(entry->bounds.m_Extent.x) && entry->bounds.m_Extent.x > 0);
        EXPECT_EQ(Vector3f(0, 0, 0), entry->bounds.m_Center);
    }
    EXPECT_EQ(0.0f, context.defaultSample.blendWeight);
}
