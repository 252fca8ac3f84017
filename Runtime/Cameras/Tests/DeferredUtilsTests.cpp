// The deferred path's plain decisions: lighting-layer stencil bits, how a light and a probe are
// drawn (geometry, stencil, culling, fade constants), the G-buffer stencil classification, the
// render job split and the two sort orders. Exact values, no device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Cameras/DeferredRenderLoop.h"
#include "Runtime/Cameras/DeferredUtils.h"
#include "Runtime/Cameras/DrawCaches.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/ReflectionProbes.h"

namespace
{
// Leaves all but the culling mask at its default, so lights built here differ only in the layers
// they light.
ActiveLight LightWithMask(uint32_t mask)
{
    ActiveLight light;
    light.cullingMask = mask;
    return light;
}

// The tolerance is absolute. Floats between 8 and 16 are about 9.5e-7 apart, so entries that size
// may be off by one step at most, while small entries have more room. EXPECT rather than ASSERT
// lets one run list each wrong element.
void ExpectMatrixNear(const Matrix4x4f& expected, const Matrix4x4f& actual)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-6f) << "element " << i;
}
} // namespace

TEST(DeferredLightingLayers, TheFirstFourExcludedLayersGetBitsThreeDownToZeroAndTheRestNone)
{
    // No lights, or lights that light everything: no layer gets a bit, every mask is 0.
    {
        ActiveLights lights;
        EXPECT_EQ(0u, CalculateLightingLayers(lights));
        lights.lights.push_back(LightWithMask(0xFFFFFFFFu));
        const LightingLayers layers(CalculateLightingLayers(lights));
        EXPECT_EQ(0u, layers.excludedLayers);
        EXPECT_EQ(0, layers.excludedLayerCount);
        for (int bit : layers.layerToStencilBit)
            EXPECT_EQ(-1, bit);
        EXPECT_EQ(0u, LightMask(0xFFFFFFFFu, layers));
        lights.lights.clear();
    }
    // Six layers (2, 5, 6, 9, 20, 31) unlit by some light; a light with mask 0 is skipped.
    ActiveLights lights;
    // The union of what the two partial lights below leave out, 0x80100264. Neither light excludes
    // all six layers, so the result has to be gathered across lights.
    const uint32_t unlit = (1u << 2) | (1u << 5) | (1u << 6) | (1u << 9) | (1u << 20) | (1u << 31);
    lights.lights.push_back(LightWithMask(~((1u << 2) | (1u << 5) | (1u << 6))));
    // If this light counted, its inverted mask would exclude all 32 layers and the result would be
    // 0xFFFFFFFF.
    lights.lights.push_back(LightWithMask(0));
    lights.lights.push_back(LightWithMask(~((1u << 9) | (1u << 20) | (1u << 31))));
    EXPECT_EQ(unlit, CalculateLightingLayers(lights));
    const LightingLayers layers(unlit);
    // The count covers all excluded layers, not just the four that receive a stencil bit.
    EXPECT_EQ(6, layers.excludedLayerCount);
    // Bits are handed out in ascending layer order, starting at 3 and going down. Layer 9 takes
    // the last one, bit 0, and layers 20 and 31 find none left.
    EXPECT_EQ(3, layers.layerToStencilBit[2]);
    EXPECT_EQ(2, layers.layerToStencilBit[5]);
    EXPECT_EQ(1, layers.layerToStencilBit[6]);
    EXPECT_EQ(0, layers.layerToStencilBit[9]);
    EXPECT_EQ(-1, layers.layerToStencilBit[20]);
    EXPECT_EQ(-1, layers.layerToStencilBit[31]);
    EXPECT_EQ(-1, layers.layerToStencilBit[0]);
    lights.lights.clear();

    // The expected value has 1 << bit set for each layer the light excludes that owns a bit.
    // Excluding layers 6 and 9 (bits 1 and 0) gives 2 | 1 = 0x03, and mask 0 excludes all four
    // owners: 8 | 4 | 2 | 1 = 0x0F.
    const struct
    {
        uint32_t cullingMask;
        uint32_t expected;
    } kCases[] = {
        {0xFFFFFFFFu, 0},
        {0, 0x0F},                     // mask 0: every layer that has a bit
        {~(1u << 2), 0x08},            // the layer with bit 3
        {~((1u << 6) | (1u << 9)), 0x03},
        {~(1u << 20), 0},              // a layer past the fourth has no bit: lit by every light
        {~(1u << 0), 0},               // a layer nobody excludes
    };
    for (const auto& c : kCases)
        EXPECT_EQ(c.expected, LightMask(c.cullingMask, layers)) << std::hex << c.cullingMask;
}

TEST(DeferredLightGeometry, PointSpotAndQuadLightsPickTheirMeshMatrixAndEyeCount)
{
    SharedLightData data(kMemDefault);
    data.m_Range = 4.0f;
    // A cotangent of 2 is a half-angle tangent of 0.5, so at range 4 the cone is 4 / 2 = 2 wide on
    // each side of its axis. The spot case below expects exactly that scale.
    data.m_CotanHalfSpotAngle = 2.0f;
    ActiveLight light;
    light.lightData = &data;
    const Vector3f position(1, 2, 3);
    Matrix4x4f lightToWorld;
    // Deliberately not the same point as position, so a matrix built from the wrong source shows
    // up in the comparisons.
    lightToWorld.SetTranslate(Vector3f(5, 6, 7));

    // The type is held both in the shared data and in the active light. The two are set together
    // so that the result doesn't depend on which one is read.
    data.m_Type = light.lightType = kLightPoint;
    light.screenRects[0] = Rectf(0, 0, 0.5f, 0.25f);
    LightGeom geom = CalculateLightGeom(light, position, lightToWorld, false, false);
    EXPECT_EQ(kLightGeomIcosahedron, geom.kind); // exactly 0.25 high: the coarse mesh
    Matrix4x4f expected;
    expected.SetTranslate(position);
    // A point light ignores lightToWorld: its matrix is a uniform scale by the range, placed at
    // the position argument.
    expected.Get(0, 0) = expected.Get(1, 1) = expected.Get(2, 2) = 4.0f;
    ExpectMatrixNear(expected, geom.matrix);
    light.screenRects[0].height = 0.2501f;
    EXPECT_EQ(kLightGeomIcosphere, CalculateLightGeom(light, position, lightToWorld, false, false).kind);
    // The fourth argument forces a quad even though this height would otherwise pick the finer
    // sphere.
    EXPECT_EQ(kLightGeomQuad, CalculateLightGeom(light, position, lightToWorld, true, false).kind);

    data.m_Type = light.lightType = kLightSpot;
    geom = CalculateLightGeom(light, position, lightToWorld, false, false);
    EXPECT_EQ(kLightGeomPyramid, geom.kind);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2.0f, 2.0f, 4.0f));
    // The scale applies first, in light space, and lightToWorld then places the pyramid. The
    // reverse order would scale the translation too.
    ExpectMatrixNear(lightToWorld * scale, geom.matrix);

    // Area lights use their area range and always draw as quads; two eyes in single-pass stereo.
    for (int type : {int(kLightDirectional), int(kLightArea)})
    {
        data.m_Type = light.lightType = type;
        geom = CalculateLightGeom(light, position, lightToWorld, false, false);
        EXPECT_EQ(kLightGeomQuad, geom.kind);
        EXPECT_EQ(1, geom.quadCount);
        EXPECT_EQ(2, CalculateLightGeom(light, position, lightToWorld, false, true).quadCount);
    }
}

// The rows fit a sum of independent bits: 0x80 for any object, 0x40 when it is neither lightmapped
// nor probe-lit, 0x20 when it is outside the shadow distance, and 1 << layerBit. The first row is
// 0x80 | 0x40 | 0x20 | 0x04 = 0xE4. A layer bit of -1 adds nothing. The light draws compare
// against these same bits, so the two sides must change together.
TEST(DeferredGBufferStencil, ObjectsWriteTheirClassificationAndLayerBit)
{
    const struct
    {
        bool lightmapped, probes, inShadowDistance;
        int layerBit;
        uint32_t expected;
    } kCases[] = {
        {false, false, false, 2, 0xE4}, // dynamic, outside the shadow distance, layer bit 2
        {true, false, true, -1, 0x80},  // lightmapped within the shadow distance, no layer bit
        {false, true, true, 3, 0x88},   // probe-lit
        {false, false, true, 0, 0xC1},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(c.expected, CalculateDeferredStencilValue(c.lightmapped, c.probes, c.inShadowDistance, c.layerBit))
            << std::hex << c.expected;
}

TEST(DeferredJobSplit, EachJobTakesAtLeast128ObjectsAndOneWorkerPerJob)
{
    // The chunk size is max(objects / workers + 1, 128), and the last range takes what remains.
    // For 1000 objects on 2 workers that is 501, then 499. On one worker the chunk would be 1001,
    // so the end is clamped to 1000. The minimum can leave workers without a job: 300 objects on 4
    // workers make three ranges, the last with 44 objects.
    const struct
    {
        uint32_t objects;
        int workers;
        std::vector<uint32_t> ends;
    } kCases[] = {
        {300, 4, {128, 256, 300}}, // max(300 / 4 + 1, 128) = 128
        {0, 8, {0}},               // one empty job
        {127, 1, {127}},
        {1000, 2, {501, 1000}},
        {1000, 1, {1000}},
        {1000, 0, {1000}}, // no workers counts as one
    };
    for (const auto& c : kCases)
    {
        dynamic_array<DeferredJobRange> ranges(kMemTempJobAlloc);
        CalculateDeferredJobRanges(c.objects, c.workers, ranges);
        // This has to be an ASSERT: the loop below indexes c.ends by the range count, and a longer
        // result would read past its end.
        ASSERT_EQ(c.ends.size(), ranges.size()) << c.objects << " on " << c.workers;
        // Ranges are half-open and contiguous. Each must start where the previous one ended, so no
        // object is skipped or drawn twice. With zero objects the single range is 0 to 0.
        uint32_t start = 0;
        for (size_t i = 0; i < ranges.size(); ++i)
        {
            EXPECT_EQ(start, ranges[i].first);
            EXPECT_EQ(c.ends[i], ranges[i].end);
            start = ranges[i].end;
        }
    }
}

TEST(DeferredLightDraw, ClassesPlanesAndLayersGiveTheStencilCullAndDepthSetup)
{
    LightingLayers layers((1u << 2) | (1u << 7)); // layer 2 bit 3, layer 7 bit 2
    SharedLightData data(kMemDefault);
    ActiveLight light;
    light.lightData = &data;
    // A pixel is lit when its stencil value and the reference agree under readMask. In the class 1
    // row, 0xC0 under 0xC0 accepts a dynamic object's 0xE4 and rejects a probe-lit 0x88. In the
    // last row the layer's bit 3 joins the mask but not the reference: 0x88 & 0x88 differs from
    // 0x80, so that layer is rejected, while 0x84 & 0x88 = 0x80 passes. Marking appears only in
    // the row whose point light is not baked and touches neither clip plane.
    const struct
    {
        const char* name;
        int type, bakedIndex, lightmapping;
        bool nearPlane, farPlane;
        uint32_t cullingMask;
        int passes;
        uint32_t ref0, ref1, readMask;
        bool marking, asQuad, nearOnly;
    } kCases[] = {
        {"inside point light", kLightPoint, -1, 4, false, false, 0xFFFFFFFFu, 1, 0x80, 0x80, 0x80, true, false, false},
        {"near-only point light", kLightPoint, -1, 4, true, false, 0xFFFFFFFFu, 1, 0x80, 0x80, 0x80, false, false, true},
        {"spot through both planes", kLightSpot, -1, 4, true, true, 0xFFFFFFFFu, 1, 0x80, 0x80, 0x80, false, true, false},
        {"directional", kLightDirectional, -1, 4, false, false, 0xFFFFFFFFu, 1, 0x80, 0x80, 0x80, false, true, false},
        {"class 1", kLightPoint, 0, 1, false, false, 0xFFFFFFFFu, 1, 0xC0, 0x80, 0xC0, false, false, false},
        {"class 2", kLightSpot, 3, 2, false, false, 0xFFFFFFFFu, 2, 0xC0, 0x80, 0x80, false, false, false},
        {"area is class 2", kLightArea, -1, 4, false, false, 0xFFFFFFFFu, 2, 0xC0, 0x80, 0x80, false, false, false},
        {"layer with bit 3 unlit", kLightDirectional, -1, 4, false, false, ~(1u << 2), 1, 0x80, 0x80, 0x88, false,
         true, false},
    };
    for (const auto& c : kCases)
    {
        data.m_Type = light.lightType = c.type;
        data.m_BakedIndex = c.bakedIndex;
        data.m_Lightmapping = c.lightmapping;
        light.intersectsNearPlane = c.nearPlane;
        light.intersectsFarPlane = c.farPlane;
        light.cullingMask = c.cullingMask;
        const DeferredLightDrawSetup setup = CalculateDeferredLightDrawSetup(light, layers);
        EXPECT_EQ(c.passes, setup.passCount) << c.name;
        EXPECT_EQ(c.ref0, setup.reference[0]) << c.name;
        // A single-pass setup uses only reference[0], so the second reference is compared just for
        // the two-pass rows.
        if (c.passes == 2)
        {
            EXPECT_EQ(c.ref1, setup.reference[1]) << c.name;
        }
        EXPECT_EQ(c.readMask, setup.readMask) << c.name;
        EXPECT_EQ(c.marking, setup.marking) << c.name;
        EXPECT_EQ(c.asQuad, setup.asQuad) << c.name;
        EXPECT_EQ(c.nearOnly, setup.nearOnly) << c.name;
        // The reference comes back through this argument, separate from the returned state. The 0
        // in the call selects the first pass.
        uint32_t reference = 0;
        const GfxStencilState stencil = MakeDeferredLightStencilState(setup, 0, reference);
        EXPECT_EQ(kFuncEqual, stencil.stencilFuncFront) << c.name;
        EXPECT_EQ(kFuncEqual, stencil.stencilFuncBack) << c.name;
        if (setup.marking)
        {
            // The lighting draw also needs bit 4 and zeroes it.
            EXPECT_EQ(c.ref0 | 0x10, reference) << c.name;
            EXPECT_EQ(c.readMask | 0x10, stencil.readMask) << c.name;
            // With only bit 4 writable, the Zero operation clears the mark and leaves the object's
            // classification and layer bits for later lights. A value of 0x90 goes back to 0x80.
            EXPECT_EQ(0x10, stencil.writeMask) << c.name;
            EXPECT_EQ(kStencilOpZero, stencil.stencilPassOpFront) << c.name;
            EXPECT_EQ(kStencilOpZero, stencil.stencilZFailOpBack) << c.name;
        }
        else
        {
            EXPECT_EQ(c.ref0, reference) << c.name;
            EXPECT_EQ(c.readMask, stencil.readMask) << c.name;
            // The full write mask does no harm on a passing pixel, because the pass operation is
            // Keep.
            EXPECT_EQ(0xFF, stencil.writeMask) << c.name;
            EXPECT_EQ(kStencilOpKeep, stencil.stencilPassOpFront) << c.name;
        }
    }
    // A marking draw with a layer mask reads NotEqual, without one Always; bit 4 flips where the
    // depth test fails, and target 0 writes no colour.
    const GfxStencilState marking = MakeStencilMarkingStencilState(0x08);
    EXPECT_EQ(kFuncNotEqual, marking.stencilFuncFront);
    EXPECT_EQ(kFuncAlways, MakeStencilMarkingStencilState(0).stencilFuncBack);
    EXPECT_EQ(0x10, marking.writeMask);
    EXPECT_EQ(0xFF, marking.readMask);
    // Under write mask 0x10, Invert toggles bit 4 alone: 0x80 becomes 0x90, and a second failing
    // surface turns it back to 0x80. Only pixels with an odd number of depth failures stay marked.
    EXPECT_EQ(kStencilOpInvert, marking.stencilZFailOpFront);
    EXPECT_EQ(kStencilOpKeep, marking.stencilPassOpFront);
    const GfxBlendState blend = MakeStencilMarkingBlendState();
    EXPECT_EQ(0, blend.renderTarget[0].writeMask);
    // Only target 0 is masked off. The other end of the target array keeps all four colour
    // channels (15 is one bit each).
    EXPECT_EQ(15, blend.renderTarget[7].writeMask);
    EXPECT_EQ(15, MakeWriteAllBlendState().renderTarget[0].writeMask);
}

TEST(DeferredLightDraw, FadeConstantsOfTheTwoPassesOfABakedLight)
{
    const Vector4f v(0.1f, 0.2f, 0.3f, 0.4f);
    Vector4f fade, shadow;
    CalculateDeferredLightFadeConstants(2, 0, v, 0.75f, fade, shadow);
    EXPECT_EQ(Vector4f(0.1f, 0.2f, 0.0f, 0.0f), fade);
    EXPECT_EQ(Vector4f(0.25f, 0.2f, 0.3f, 0.4f), shadow);
    CalculateDeferredLightFadeConstants(2, 1, v, 0.75f, fade, shadow);
    EXPECT_EQ(v, fade);
    EXPECT_EQ(Vector4f(0.25f, 0.2f, 0.0f, 0.0f), shadow);
    // A real-time light's single pass fades like pass 0.
    CalculateDeferredLightFadeConstants(0, 0, v, 1.0f, fade, shadow);
    EXPECT_EQ(Vector4f(0.1f, 0.2f, 0.0f, 0.0f), fade);
    EXPECT_EQ(Vector4f(0.0f, 0.2f, 0.3f, 0.4f), shadow);
}

TEST(DeferredLightDraw, WorldToLightMapsTheLightIntoItsCookieSpace)
{
    SharedLightData data(kMemDefault);
    // Puts the light at world x = 1, so an implementation that skips the world-to-local step
    // misses the expected values below.
    data.m_WorldToLocal.SetTranslate(Vector3f(-1, 0, 0));
    data.m_Range = 10.0f;
    data.m_CotanHalfSpotAngle = 1.0f;
    data.m_CookieSize = 4.0f;
    Matrix4x4f m;
    data.m_Type = kLightPoint;
    ASSERT_TRUE(CalculateDeferredWorldToLight(data, m));
    // For a point light the result is the plain world-to-local matrix; the range of 10 is not
    // divided out here.
    ExpectMatrixNear(data.m_WorldToLocal, m);
    // A directional light tiles its cookie every cookie size around the light: world x = 3 is
    // light x = 2, half a cookie over.
    data.m_Type = kLightDirectional;
    ASSERT_TRUE(CalculateDeferredWorldToLight(data, m));
    const Vector3f p = m.MultiplyPoint3(Vector3f(3, 0, 5));
    // World x = 3 is local 2, then 2 / 4 + 0.5 = 1. Local y is 0 and lands on the centre, 0.5. The
    // z output is 0 although the point is at depth 5, since a directional cookie doesn't vary with
    // depth.
    EXPECT_NEAR(1.0f, p.x, 1e-6f);
    EXPECT_NEAR(0.5f, p.y, 1e-6f);
    EXPECT_NEAR(0.0f, p.z, 1e-6f);
    // A spot light puts its axis at the cookie centre and its 45-degree edges at the cookie borders.
    data.m_Type = kLightSpot;
    ASSERT_TRUE(CalculateDeferredWorldToLight(data, m));
    Vector3f q;
    // The spot matrix needs the perspective divide: x = local x * cotangent / (2 * depth) + 0.5.
    // World (6, 0, 5) is local x = 5 at depth 5, giving 0.5 + 0.5 = 1, and y = -5 gives 0. The
    // ASSERT keeps q from being read when the divide is refused.
    ASSERT_TRUE(m.PerspectiveMultiplyPoint3(Vector3f(1, 0, 5), q));
    EXPECT_NEAR(0.5f, q.x, 1e-6f);
    EXPECT_NEAR(0.5f, q.y, 1e-6f);
    ASSERT_TRUE(m.PerspectiveMultiplyPoint3(Vector3f(6, 0, 5), q));
    EXPECT_NEAR(1.0f, q.x, 1e-5f);
    ASSERT_TRUE(m.PerspectiveMultiplyPoint3(Vector3f(1, -5, 5), q));
    EXPECT_NEAR(0.0f, q.y, 1e-5f);
    data.m_Type = kLightArea;
    // An area light has no cookie mapping, so only the return value is checked and not what m
    // holds.
    EXPECT_FALSE(CalculateDeferredWorldToLight(data, m));
}

TEST(DeferredReflectionOrder, ProbesGoByImportanceThenLargestFirst)
{
    ReflectionProbeData small, large, important;
    small.m_GlobalAABB.m_Extent = Vector3f(1, 1, 1);
    large.m_GlobalAABB.m_Extent = Vector3f(5, 5, 5);
    important.m_Importance = 2;
    // The most important probe is also the largest, so it can only sort last if importance is
    // compared before size.
    important.m_GlobalAABB.m_Extent = Vector3f(9, 9, 9);
    std::vector<const ReflectionProbeData*> probes = {&important, &small, &large};
    std::sort(probes.begin(), probes.end(), ReflProbeSorter());
    EXPECT_EQ(&large, probes[0]);
    EXPECT_EQ(&small, probes[1]);
    EXPECT_EQ(&important, probes[2]);
    // A null probe counts as importance 1 of size zero: after every probe of importance 1.
    const ReflProbeSorter sorter;
    EXPECT_TRUE(sorter(&small, nullptr));
    EXPECT_FALSE(sorter(nullptr, &small));
    EXPECT_TRUE(sorter(nullptr, &important));
    // std::sort requires a strict ordering, so a probe must never sort before itself.
    EXPECT_FALSE(sorter(&small, &small));
}

TEST(DeferredReflectionOrder, AProbeDrawsByWhichPlanesItsBlendedSphereReaches)
{
    // Looking down +z from the origin; near 1, far 100.
    const Vector3f f(0, 0, 1);
    // The near plane row with blend 2 shows how the blend enters. Added to each extent it gives a
    // radius of sqrt(27), about 5.2, reaching z = -0.2 and so past the near plane at 1. Added to
    // the radius sqrt(3) it would give 3.73 and stop short at 1.27. Reaching both planes, as
    // extents of 60 around z = 50 do, selects the quad.
    const struct
    {
        Vector3f center, extents;
        float blend;
        ReflectionProbeDrawKind expected;
    } kCases[] = {
        {Vector3f(0, 0, 50), Vector3f(1, 1, 1), 0.0f, kProbeDrawMarked},
        {Vector3f(0, 0, 50), Vector3f(60, 60, 60), 0.0f, kProbeDrawQuad},
        {Vector3f(0, 0, 1), Vector3f(1, 1, 1), 0.0f, kProbeDrawNear},
        {Vector3f(0, 0, 99), Vector3f(1, 1, 1), 0.0f, kProbeDrawFar},
        // The blend distance grows the sphere until it reaches the near plane.
        {Vector3f(0, 0, 5), Vector3f(1, 1, 1), 2.0f, kProbeDrawNear},
        {Vector3f(0, 0, 5), Vector3f(1, 1, 1), 0.0f, kProbeDrawMarked},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(c.expected,
                  CalculateReflectionProbeDrawKind(f, 0.0f, AABB(c.center, c.extents), c.blend, 1.0f, 100.0f))
            << c.center.z << " " << c.extents.x << " " << c.blend;
}

TEST(DeferredObjectOrder, SortKeysWithoutAFinalTieBreak)
{
    RenderNodeQueue queue(kMemTempJobAlloc);
    // Nodes 0 and 3 keep identical default contents, so objects that point at them differ in
    // nothing but the index.
    queue.GetNodes().resize_initialized(4);
    queue.SetNodeCount(4);
    queue.GetNode(1).rendererData.m_StaticBatchInfo.subMeshCount = 1;
    queue.GetNode(2).rendererData.m_LightmapIndex[0] = 3;
    RenderObjectData base = {};
    base.distance = 1.0f;
    RenderDeferredObjectSorter sorter;
    // The sorter looks up batching and lightmap data through the queue by nodeIndex, so the queue
    // must be set before the first comparison and each index must be valid in it.
    sorter.queue = &queue;
    RenderObjectData a = base, b = base;
    b.nodeIndex = 3;
    // False both ways means equivalent: the node index does not break ties, so std::sort may leave
    // such objects in either order.
    EXPECT_FALSE(sorter(a, b));
    EXPECT_FALSE(sorter(b, a));
    // A static-batched node goes first; lightmaps sort before materials.
    RenderObjectData batched = base;
    batched.nodeIndex = 1;
    EXPECT_TRUE(sorter(batched, a));
    RenderObjectData lightmapped = base;
    lightmapped.nodeIndex = 2;
    // Material IDs sort ascending, so 100 would place this object after a's 0 if the lightmap were
    // not compared first.
    lightmapped.materialInstanceID = 100;
    EXPECT_TRUE(sorter(lightmapped, a));
    // The coarse band (the distance's top byte, ascending) decides before the material only with
    // the rough flag: 0.5 is 0x3F000000, 1000 is 0x447A0000.
    RenderObjectData big = base, small = base;
    big.distance = 1000.0f;
    small.distance = 0.5f;
    small.materialInstanceID = 5;
    // Without the flag, material 0 beats material 5 despite the distances. With it, the top bytes
    // 0x44 and 0x3F are compared first and the order flips.
    EXPECT_TRUE(sorter(big, small));
    EXPECT_FALSE(sorter(small, big));
    sorter.roughFrontToBack = true;
    EXPECT_TRUE(sorter(small, big));
    EXPECT_FALSE(sorter(big, small));
    // Within a band and material, the larger distance key (nearer) goes first.
    RenderObjectData nearer = base;
    // 1.5 is 0x3FC00000 and 1.0 is 0x3F800000. Both have the top byte 0x3F, so even with the rough
    // flag still on the band ties and the full distance decides.
    nearer.distance = 1.5f;
    EXPECT_TRUE(sorter(nearer, a));
    // The flag has to be off for the NaN check. A NaN's top byte is 0x7F, which would order it by
    // band before the distance comparison, where NaN is neither less nor greater, is reached.
    sorter.roughFrontToBack = false;
    RenderObjectData unordered = base;
    unordered.distance = std::nanf("");
    EXPECT_FALSE(sorter(unordered, a));
    EXPECT_FALSE(sorter(a, unordered));
}

TEST(DeferredUtils, ProbeLitNodesTakeTheirSHFromTheirProbeCoordinates)
{
    // Probe k holds k + 1 in every coefficient; the ambient probe 9. The red coefficient 8 reaches
    // SHC.x unchanged, so it shows the SH sent.
    std::vector<SphericalHarmonicsL2> baked(4);
    for (size_t k = 0; k < baked.size(); ++k)
        for (float& value : baked[k].sh)
            value = float(k + 1);
    const LightProbeTetrahedron cell = {{0, 1, 2, 3}, {}, {}};
    LightProbeContext context;
    for (float& value : context.ambientProbe.sh)
        value = 9.0f;
    // The context points at cell and baked instead of owning them, so both must outlive the
    // ApplySH calls.
    context.tetrahedra = &cell;
    context.tetrahedronCount = 1;
    context.baked = baked.data();
    context.bakedCount = uint32_t(baked.size());
    // The index has two meanings: the cell to interpolate in, or, with the explicit flag, the
    // baked probe itself. Probe 2 therefore gives 3. An index past the four probes, or a cell of
    // -1, gives zero and not the ambient 9; ambient is used only when the node isn't lit by
    // probes, even if its cell is valid.
    const struct
    {
        const char* name;
        bool usesProbes;
        bool explicitCoordinates;
        int32_t index;
        float expected;
    } kCases[] = {
        {"interpolated in the node's cell", true, false, 0, 0.5f * 1 + 0.25f * 2 + 0.25f * 3},
        {"an explicit probe", true, true, 2, 3.0f},
        {"an explicit probe past the probes", true, true, 7, 0.0f},
        {"no cell", true, false, -1, 0.0f},
        {"not lit by probes: ambient", false, false, 0, 9.0f},
    };
    NullGfxDevice device;
    DrawCacheTarget target;
    target.device = &device;
    SHConstantCache cache(target);
    for (const auto& c : kCases)
    {
        // A new node for each row keeps the explicit flag of one row from leaking into the next.
        RenderNode node;
        node.probeCoordinates.tetIndex = c.index;
        const float weights[4] = {0.5f, 0.25f, 0.25f, 0.0f};
        // Explicit rows get zero weights, so the 3 they expect cannot come from interpolation. In
        // the interpolated row the fourth weight is 0, which leaves probe 3 out: 0.5 + 0.5 + 0.75
        // = 1.75.
        for (int k = 0; k < 4; ++k)
            node.probeCoordinates.weights[k] = c.explicitCoordinates ? 0.0f : weights[k];
        if (c.explicitCoordinates)
            node.rendererData.m_RendererFlags |= BaseRenderer::kExplicitProbeCoordinatesBit;
        ApplySH(cache, context, node, c.usesProbes);
        // Reads back what the cache sent to the device. The offset 6 steps from the first SH
        // vector to SHC, the one whose x carries red coefficient 8.
        EXPECT_FLOAT_EQ(c.expected, device.GetBuiltinParamValues().GetVectorParam(kBuiltinVecSHAr + 6).x) << c.name;
    }
}
