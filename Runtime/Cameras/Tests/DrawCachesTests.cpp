// The per-draw value caches and the probe data they sample: what reaches the built-ins table, and
// that an unchanged value is not sent again.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/DrawCaches.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Tests/Support/RecordingTestDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Feeds values to the draw caches and reads them back as text from a null device's built-ins
// table, while this counter, which the target calls before a change, shows whether a call sent
// anything. The caches write their starting values without that callback, and a group of vectors
// counts as one change, seven of them for the SH. The probe lookups are called directly on
// hand-made arrays, and one test goes through a batch renderer, where the values also wait in a
// sheet until a flush. Steps within a cache test build on each other, because a cache compares
// with what it sent before.
void CountDrawCacheChange(void* user)
{
    ++*static_cast<int*>(user);
}

// The target holds pointers to the rig's own device and counter, so a rig must stay where it was
// built: a copy's target would still write to the first rig's device and count there.
struct DrawCacheRig
{
    NullGfxDevice device;
    int changes = 0;
    DrawCacheTarget target;
    DrawCacheRig()
    {
        target.device = &device;
        target.beforeChange = &CountDrawCacheChange;
        target.user = &changes;
    }
    const Vector4f& Vec(int index) const { return device.GetBuiltinParamValues().GetVectorParam(index); }
};

// Text makes a failure readable and is stricter than a float compare on one point: %g prints a
// negative zero as "-0", which does not match an expected "0". Six significant digits also let
// 0.1f print as 0.1.
std::string DrawCacheVec(const Vector4f& v)
{
    char text[96];
    snprintf(text, sizeof(text), "(%g, %g, %g, %g)", v.x, v.y, v.z, v.w);
    return text;
}

// With offset 0 each coefficient equals its own index, so an expected number tells which
// coefficient it came from. Red takes 0 to 8, green 9 to 17 and blue 18 to 26.
SphericalHarmonicsL2 DrawCacheSH(float offset)
{
    SphericalHarmonicsL2 sh;
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        sh.sh[i] = float(i) + offset;
    return sh;
}
} // namespace

TEST(DrawCaches, SHIsPackedPerChannelAndSentOnlyWhenACoefficientChanges)
{
    DrawCacheRig rig;
    SHConstantCache cache(rig.target);
    EXPECT_EQ("(0, 0, 0, 1)", DrawCacheVec(rig.Vec(kBuiltinVecSHAr + 6))) << "the cache starts from the zero SH";
    cache.Apply(DrawCacheSH(0.0f));
    // The first three vectors hold coefficients 3, 1, 2 and 0 minus 6 of a channel: for green 12,
    // 10, 11 and 9 - 15 = -6. The next three hold 4, 5, three times 6, and 7: for green 13, 14, 3
    // * 15 = 45 and 16. The last gathers coefficient 8 of the three channels, 8, 17 and 26, with w
    // fixed at 1.
    const char* const kExpect[7] = {"(3, 1, 2, -6)",    "(12, 10, 11, -6)", "(21, 19, 20, -6)", "(4, 5, 18, 7)",
                                    "(13, 14, 45, 16)", "(22, 23, 72, 25)", "(8, 17, 26, 1)"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(kExpect[i], DrawCacheVec(rig.Vec(kBuiltinVecSHAr + i))) << i;
    EXPECT_EQ(1, rig.changes);
    // 1,000 nodes with the same SH send it once.
    for (int i = 0; i < 1000; ++i)
        cache.Apply(DrawCacheSH(0.0f));
    EXPECT_EQ(1, rig.changes);
    SphericalHarmonicsL2 changed = DrawCacheSH(0.0f);
    // The very last coefficient, blue's ninth, so a comparison that stopped short of the end would
    // miss it. It lands in z of the seventh vector.
    changed.sh[26] = 0.5f;
    cache.Apply(changed);
    EXPECT_EQ(2, rig.changes);
    EXPECT_EQ("(8, 17, 0.5, 1)", DrawCacheVec(rig.Vec(kBuiltinVecSHAr + 6)));
    // Zero of the other sign differs bit for bit, so it is sent.
    SphericalHarmonicsL2 negativeZero = changed;
    // Coefficient 0 was +0 here, and == calls the two zeros equal; only a comparison of the bits
    // sees a change.
    negativeZero.sh[0] = -0.0f;
    cache.Apply(negativeZero);
    EXPECT_EQ(3, rig.changes);
}

TEST(DrawCaches, LODFadeIsSentWhenItsSignClassOrStepChanges)
{
    DrawCacheRig rig;
    LODFadeCache cache(rig.target);
    // The rows run in order through one cache, so "sent" is relative to the row before and an
    // unsent row keeps the older vector. x is the size of the fade and y that size floored to
    // sixteenths, at most 15/16: 0.57 * 16 = 9.12 gives 9/16 = 0.5625, and 1 gives 0.9375. Going
    // from 0.3 to -0.3 is sent for its sign alone, with the same vector. A negative fade is
    // compared more finely than by its sixteenth: -0.3 and -0.31 both floor to 4, yet the second
    // is sent.
    const struct
    {
        float fade;
        bool sent;
        const char* vector; // the table's value after the call
    } kSteps[] = {
        {0.0f, false, "(0, 0, 0, 0)"},         {-0.0f, false, "(0, 0, 0, 0)"},
        {0.50f, true, "(0.5, 0.5, 0, 0)"},     {0.53f, false, "(0.5, 0.5, 0, 0)"}, // step 8 both
        {0.56f, false, "(0.5, 0.5, 0, 0)"},                                        // 8.96 floors to 8
        {0.57f, true, "(0.57, 0.5625, 0, 0)"}, {0.3f, true, "(0.3, 0.25, 0, 0)"},
        {-0.3f, true, "(0.3, 0.25, 0, 0)"},    {-0.3000001f, false, "(0.3, 0.25, 0, 0)"},
        {-0.31f, true, "(0.31, 0.25, 0, 0)"},  {1.0f, true, "(1, 0.9375, 0, 0)"},
    };
    for (const auto& step : kSteps)
    {
        // The counter only grows, so comparing it with its value before the call isolates this
        // step.
        const int before = rig.changes;
        cache.ApplyValueOnly(step.fade);
        EXPECT_EQ(step.sent, rig.changes != before) << step.fade;
        EXPECT_EQ(step.vector, DrawCacheVec(rig.Vec(kBuiltinVecLODFade))) << step.fade;
    }
    // One context serves all three calls, so a call has to turn off the keyword an earlier one
    // left on. A negative fade selects the percentage keyword, a positive one the crossfade
    // keyword, and zero neither.
    ShaderPassContext context;
    SetupLODFade(rig.device, context, -0.3f);
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordLODFadePercentage));
    EXPECT_FALSE(context.keywords.IsEnabled(kKeywordLODFadeCrossfade));
    SetupLODFade(rig.device, context, 0.7f);
    EXPECT_FALSE(context.keywords.IsEnabled(kKeywordLODFadePercentage));
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordLODFadeCrossfade));
    SetupLODFade(rig.device, context, 0.0f);
    EXPECT_FALSE(context.keywords.IsEnabled(kKeywordLODFadePercentage) ||
                 context.keywords.IsEnabled(kKeywordLODFadeCrossfade));
}

TEST(DrawCaches, LightmapScaleOffsetsAreResentForEveryLightmappedNodeAndTheDefaultOnce)
{
    DrawCacheRig rig;
    LightmapSTCache cache(rig.target);
    // Index 0xFFFF and 0xFFFE both mean no lightmap. The same lightmapped node twice is sent
    // twice, while the default (1, 1, 0, 0) goes out only when something else was there before.
    // The static batch row is therefore a change back to the default, and the row after it sends
    // nothing.
    const struct
    {
        uint16_t staticIndex;
        uint16_t realtimeIndex;
        uint16_t staticBatchCount;
        bool sent;
        const char* st;
    } kNodes[] = {
        {0xFFFF, 0xFFFF, 0, false, "(1, 1, 0, 0)"},    {0xFFFE, 0xFFFE, 0, false, "(1, 1, 0, 0)"},
        {2, 0xFFFF, 0, true, "(0.5, 0.25, 0.1, 0.2)"}, {2, 0xFFFF, 0, true, "(0.5, 0.25, 0.1, 0.2)"},
        {2, 0xFFFF, 3, true, "(1, 1, 0, 0)"}, // static batches carry their offsets
        {0xFFFF, 0xFFFF, 0, false, "(1, 1, 0, 0)"},    {0xFFFE, 4, 0, true, "(0.5, 0.25, 0.1, 0.2)"},
    };
    for (const auto& n : kNodes)
    {
        RenderNode node;
        node.rendererData.m_LightmapIndex[0] = n.staticIndex;
        node.rendererData.m_LightmapIndex[1] = n.realtimeIndex;
        // Only entry 0, the static scale-offset, is filled in. The last row has just a realtime
        // lightmap and still expects these numbers, so they serve that case too.
        node.rendererData.m_LightmapST[0] = Vector4f(0.5f, 0.25f, 0.1f, 0.2f);
        node.rendererData.m_StaticBatchInfo.subMeshCount = n.staticBatchCount;
        const int before = rig.changes;
        cache.Apply(node);
        EXPECT_EQ(n.sent, rig.changes != before) << n.staticIndex << "/" << n.realtimeIndex;
        EXPECT_EQ(n.st, DrawCacheVec(rig.Vec(kBuiltinVecLightmapST))) << n.staticIndex << "/" << n.realtimeIndex;
    }
}

// The minimum is center minus extent, 1 - 2 = -1 on x. The extent is half the size, so the inverse
// size is 1 / (2 * 2) = 0.25 on x and 1 / (2 * 8) = 0.0625 on z.
TEST(DrawCaches, AProxyVolumeSetsItsBoundsAndInverseSize)
{
    DrawCacheRig rig;
    LightProbeProxyVolumeSample sample;
    sample.center = Vector3f(1, 1, 1);
    sample.extent = Vector3f(2, 4, 8);
    sample.texelSize = 0.125f;
    sample.boundingBoxFlag = false;
    SetLightProbeProxyVolumes(rig.target, sample, true);
    EXPECT_EQ("(-1, -3, -7, 0)", DrawCacheVec(rig.Vec(kBuiltinVecProbeVolumeMin)));
    EXPECT_EQ("(0.25, 0.125, 0.0625, 0)", DrawCacheVec(rig.Vec(kBuiltinVecProbeVolumeSizeInv)));
    EXPECT_EQ("(1, 0, 0.125, 0)", DrawCacheVec(rig.Vec(kBuiltinVecProbeVolumeParams)));
    // Without a volume the inverse size becomes 1 on every axis instead of following the extent,
    // and x of the parameters drops to 0. The texel size still comes from the sample.
    SetLightProbeProxyVolumes(rig.target, sample, false);
    EXPECT_EQ("(1, 1, 1, 0)", DrawCacheVec(rig.Vec(kBuiltinVecProbeVolumeSizeInv)));
    EXPECT_EQ("(0, 0, 0.125, 0)", DrawCacheVec(rig.Vec(kBuiltinVecProbeVolumeParams)));
    EXPECT_EQ(2, rig.changes);
}

TEST(DrawCaches, AProxyVolumeHandleIsCheckedAgainstTheSampleCount)
{
    // A handle left over from a frame with more volumes read past the end of the samples.
    LightProbeProxyVolumeContext context(kMemDefault);
    context.samples.resize_initialized(2, LightProbeProxyVolumeSample());
    context.samples[1].texelSize = 0.5f;
    // Room past the count holds a sample that must never be read.
    context.samples.reserve(4);
    LightProbeProxyVolumeSample stale;
    stale.texelSize = 99.0f;
    context.samples.push_back(stale);
    // Shrinking keeps the block, so 99 still lies at index 2. Handles 2 and 3 are inside the
    // reserved room but past the count, so a check against the capacity would let them through.
    context.samples.resize_uninitialized(2);

    LightProbeProxyVolumeSample sample;
    sample.texelSize = 7.0f;
    EXPECT_TRUE(GetLightProbeProxyVolumeSample(context, -1, sample));
    EXPECT_EQ(7.0f, sample.texelSize) << "handle -1 leaves the sample alone";
    EXPECT_TRUE(GetLightProbeProxyVolumeSample(context, 1, sample));
    EXPECT_EQ(0.5f, sample.texelSize);
    // 2 is the first handle past the count, -2 is negative without being the -1 that means no
    // volume, and 32767 is the largest an int16_t holds.
    for (int16_t handle : {int16_t(2), int16_t(3), int16_t(-2), int16_t(32767)})
    {
        // Set again for each handle, because the failed call before overwrote it with the
        // invalidated sample's 1.
        sample.texelSize = 7.0f;
        EXPECT_FALSE(GetLightProbeProxyVolumeSample(context, handle, sample)) << handle;
        EXPECT_EQ(1.0f, sample.texelSize) << handle << ": the invalidated sample";
        EXPECT_TRUE(std::isinf(sample.extent.x)) << handle;
    }
}

TEST(DrawCaches, ProbeIndicesAreCheckedAgainstEveryArrayTheyRead)
{
    // Stored tetrahedra name probes past the baked or occlusion arrays, which were read unchecked.
    // The arrays are longer than their counts, with poison past them, so that a read past a count
    // shows in the result.
    std::vector<SphericalHarmonicsL2> baked(8);
    // Probe i holds i + 1 in all its coefficients up to the count of 3. One poisoned probe read
    // with weight 0.25 would add 250 to a result that should be below 4.
    for (size_t i = 0; i < baked.size(); ++i)
        for (float& value : baked[i].sh)
            value = i < 3 ? float(i + 1) : 1000.0f;
    std::vector<LightProbeOcclusion> occlusion(8, LightProbeOcclusion{5, 1000.0f});
    occlusion[0] = {5, 0.5f};
    occlusion[1] = {5, 0.25f};
    // The fourth index -1 marks an outer cell, which blends three probes only. Any other index
    // outside an array must add a zero SH and, for occlusion, an attenuation of 1, so that missing
    // data leaves the light unshadowed.
    const LightProbeTetrahedron tetrahedra[] = {
        {{0, 1, 2, -1}, {}, {}}, // outer cell of three probes
        {{0, 1, 4, 2}, {}, {}},  // probe 4: past the 3 baked probes and the 2 occlusion entries
        {{0, -5, 1, 2}, {}, {}}, // a negative index that is not the fourth
        {{7, 7, 7, 7}, {}, {}},  // kept for the tetrahedron count test below
    };
    LightProbeContext context;
    context.tetrahedra = tetrahedra;
    // One less than the array's length, so index 3 names a real entry that must still be refused.
    // Reading it with its weights of 1 would give 4000.
    context.tetrahedronCount = 3;
    context.baked = baked.data();
    context.bakedCount = 3;
    context.occlusion = occlusion.data();
    context.occlusionCount = 2;
    // Case 0 gives 0.5 + 0.5 + 0.75 = 1.75 for the SH. Its attenuation is 0.25 + 0.0625 + 0.25 =
    // 0.5625: probe 2 is a baked probe but lies past the two occlusion entries, so it counts as 1.
    // The two arrays are thus checked against their own counts.
    const struct
    {
        int32_t tet;
        float weights[4];
        float sh0;         // coefficient 0 of red
        float attenuation; // of light 5
    } kCases[] = {
        {0, {0.5f, 0.25f, 0.25f, 0}, 0.5f * 1 + 0.25f * 2 + 0.25f * 3, 0.5f * 0.5f + 0.25f * 0.25f + 0.25f},
        {1, {0.25f, 0.25f, 0.25f, 0.25f}, 0.25f * (1 + 2 + 0 + 3), 0.25f * (0.5f + 0.25f + 1 + 1)},
        {2, {0.25f, 0.25f, 0.25f, 0.25f}, 0.25f * (1 + 0 + 2 + 3), 0.25f * (0.5f + 1 + 0.25f + 1)},
        {3, {1, 1, 1, 1}, 0.0f, 1.0f}, // at the tetrahedron count: no cell
        {-1, {1, 1, 1, 1}, 0.0f, 1.0f},
    };
    for (const auto& c : kCases)
    {
        LightProbeSamplingCoordinates coords;
        coords.tetIndex = c.tet;
        for (int k = 0; k < 4; ++k)
            coords.weights[k] = c.weights[k];
        SphericalHarmonicsL2 sh;
        InterpolateLightProbeCoefficients(context, coords, sh);
        EXPECT_FLOAT_EQ(c.sh0, sh.sh[0]) << "tetrahedron " << c.tet;
        EXPECT_FLOAT_EQ(c.attenuation, GetInterpolatedLightAttenuation(context, coords, true, 5))
            << "tetrahedron " << c.tet;
    }
    SphericalHarmonicsL2 single;
    // Probe 5 is past the three baked ones and gives a zero SH; probe 2 is the last valid one.
    // Below, probe 3 is past the occlusion entries, and light 6 does not match the light stored
    // with probe 1, so both read as 1, unshadowed.
    GetNonInterpolatedLightProbe(context, 5, single);
    EXPECT_EQ(0.0f, single.sh[0]);
    GetNonInterpolatedLightProbe(context, 2, single);
    EXPECT_EQ(3.0f, single.sh[0]);
    EXPECT_EQ(1.0f, GetNonInterpolatedLightAttenuation(context, 3, true, 5));
    EXPECT_EQ(0.25f, GetNonInterpolatedLightAttenuation(context, 1, true, 5));
    EXPECT_EQ(1.0f, GetNonInterpolatedLightAttenuation(context, 1, true, 6)) << "another light";
}

namespace
{
// Keeps the text of every copied sheet it is handed: "vN mN tN" counts, then the named values.
class PendingSheetDevice : public TestNullDevice
{
public:
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        // The sheet keeps its values grouped by type, so the start of the next type's run minus
        // the start of this one is the number of values of this type.
        const int vectors =
            sheet.GetRunStart(ShaderPropertySheet::kVector + 1) - sheet.GetRunStart(ShaderPropertySheet::kVector);
        const int matrices =
            sheet.GetRunStart(ShaderPropertySheet::kMatrix + 1) - sheet.GetRunStart(ShaderPropertySheet::kMatrix);
        const int textures =
            sheet.GetRunStart(ShaderPropertySheet::kTexture + 1) - sheet.GetRunStart(ShaderPropertySheet::kTexture);
        std::string text =
            "v" + std::to_string(vectors) + " m" + std::to_string(matrices) + " t" + std::to_string(textures);
        for (int index : {int(kBuiltinVecLODFade), kBuiltinVecSHAr + 6, int(kBuiltinVecProbeVolumeSizeInv)})
        {
            Lumivex::FastPropertyName name;
            // A built-in is looked up by its table index with the vector flag set in the same
            // integer, not by a name string.
            name.index = int(Lumivex::kFastPropertyBuiltinVector | uint32_t(index));
            const int at = sheet.FindProperty(name, ShaderPropertySheet::kVector);
            // "-" stands for a built-in the sheet does not hold, which tells it apart from one
            // sent as zero.
            text += " " + (at >= 0 ? DrawCacheVec(*sheet.GetVectorValue(at)) : std::string("-"));
        }
        sheets.push_back(text);
    }
    std::vector<std::string> sheets;
};
} // namespace

// Through a batch renderer the caches' values also wait in its pending sheet: sent once, each
// built-in once with its last value, and nothing after.
TEST(DrawCaches, ValuesThroughABatchRendererReachTheDeviceAsOneSheetWithTheirLastValues)
{
    PendingSheetDevice device;
    GfxDevice* saved = GetUncheckedGfxDevice();
    // The batch renderer is given no device, so the recording one has to be the current device
    // before it is built.
    SetGfxDevice(&device);
    {
        RenderNodeQueue queue(kMemDefault);
        RenderLoopStats stats;
        BatchRenderer batch(stats, queue, false);
        const DrawCacheTarget target = MakeDrawCacheTarget(batch);
        ApplyBuiltinInstanceProperty& builtins = batch.GetBuiltinProperties();
        LODFadeCache fade(target);
        SHConstantCache sh(target);
        EXPECT_FALSE(builtins.HasPendingValues()) << "the constructors write the table only";
        // Two changes of the same built-in before a flush: both are counted, but the sheet holds
        // the fade once, with -0.25's vector (0.25, 0.25, 0, 0).
        fade.ApplyValueOnly(0.5f);
        fade.ApplyValueOnly(-0.25f);
        sh.Apply(DrawCacheSH(0.0f));
        LightProbeProxyVolumeSample sample;
        sample.extent = Vector3f(2, 4, 8);
        SetLightProbeProxyVolumes(target, sample, true);
        EXPECT_TRUE(builtins.HasPendingValues());
        EXPECT_EQ(4u, stats.builtinChanges) << "two fades, the SH and the volume, each once";
        // The table already has the new value before the flush; only the sheet is held back.
        EXPECT_EQ("(0.25, 0.25, 0, 0)",
                  DrawCacheVec(device.GetBuiltinParamValues().GetVectorParam(kBuiltinVecLODFade)));
        builtins.PerformFlushProperties();
        EXPECT_FALSE(builtins.HasPendingValues());
        // Written straight to the built-ins, past the fade cache. The second sheet holds this
        // vector alone, which shows that the first flush emptied the pending values.
        builtins.SetVector(kBuiltinVecLODFade, Vector4f(1, 0.9375f, 0, 0));
        builtins.SetVector(kShaderVecCount, Vector4f(9, 9, 9, 9)); // no such built-in: ignored
        builtins.PerformFlushProperties();
    }
    // Restored before the ASSERT, which returns from the test when it fails and would leave the
    // global device pointing at a destroyed local. The batch renderer is gone by now too, so a
    // sheet sent on its destruction would show in the count.
    SetGfxDevice(saved);
    ASSERT_EQ(2u, device.sheets.size());
    EXPECT_EQ("v11 m1 t1 (0.25, 0.25, 0, 0) (8, 17, 26, 1) (0.25, 0.125, 0.0625, 0)", device.sheets[0])
        << "the fade, seven SH vectors and three volume vectors; its matrix and texture";
    EXPECT_EQ("v1 m0 t0 (1, 0.9375, 0, 0) - -", device.sheets[1]);
}

TEST(DrawCaches, AReflectionSampleIsSentWithItsBoxesAndCubemapsOnlyWhenItChanges)
{
    DrawCacheRig rig;
    ReflectionProbeCache cache(rig.target);
    EXPECT_EQ(0, rig.changes) << "the zero sample is written at construction";
    EXPECT_EQ("(0, 0, 0, 0)", DrawCacheVec(rig.Vec(kBuiltinVecSpecCube0HDR + 2)));
    ReflectionSample sample;
    // Bounds are a center and a half size, so the first box runs from (0, 1, 2) to (2, 3, 4) and
    // the second from (-3, -2, -2) to (1, 2, 2).
    sample.probe0.bounds = AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    sample.probe1.bounds = AABB(Vector3f(-1, 0, 0), Vector3f(2, 2, 2));
    sample.probe0.texture.m_ID = 41;
    sample.probe1.texture.m_ID = 42;
    sample.probe0.decodeValues = Vector4f(2, 1, 0, 0);
    sample.probe1.position = Vector3f(5, 6, 7);
    // Ends up as w of the second probe's position, while the first probe keeps its 0 there.
    sample.probe1.boxProjection = 1.0f;
    sample.blendWeight = 0.25f;
    cache.Apply(sample);
    EXPECT_EQ(1, rig.changes);
    // HDR, box max, box min, position of each probe; the blend is the first box's minimum w.
    const char* const kExpect[8] = {"(2, 1, 0, 0)", "(2, 3, 4, 1)", "(0, 1, 2, 0.25)", "(0, 0, 0, 0)",
                                    "(0, 0, 0, 0)", "(1, 2, 2, 1)", "(-3, -2, -2, 1)", "(5, 6, 7, 1)"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(kExpect[i], DrawCacheVec(rig.Vec(kBuiltinVecSpecCube0HDR + i))) << i;
    // Both cubemaps travel with the vectors in the one counted change.
    const BuiltinShaderParamValues& values = rig.device.GetBuiltinParamValues();
    EXPECT_EQ(41, values.GetTexEnvParam(kBuiltinTexSpecCube0).textureID);
    EXPECT_EQ(42, values.GetTexEnvParam(kBuiltinTexSpecCube0 + 1).textureID);
    EXPECT_EQ(int(kTexDimCUBE), values.GetTexEnvParam(kBuiltinTexSpecCube0 + 1).texDim);
    cache.Apply(sample);
    EXPECT_EQ(1, rig.changes) << "an equal sample is not sent";
    sample.blendWeight = 0.5f;
    cache.Apply(sample);
    EXPECT_EQ(2, rig.changes) << "the blend alone is a change";
}

// The fixed-function lightmap matrix: the static scale-offset of a lightmapped node that is not
// statically batched, identity otherwise.
TEST(DrawCaches, TheVertexLitLightmapMatrixCarriesTheScaleOffsetOfLightmappedUnbatchedNodes)
{
    const struct
    {
        uint16_t staticIndex, realtimeIndex, staticBatchSubMeshes;
        const char* rows; // rows 0 and 1
    } kCases[] = {
        {0, 0xFFFF, 0, "(2, 0, 0, 0.5) (0, 3, 0, 0.25)"},
        {0xFFFF, 4, 0, "(2, 0, 0, 0.5) (0, 3, 0, 0.25)"}, // a realtime lightmap alone counts
        {0, 0xFFFF, 2, "(1, 0, 0, 0) (0, 1, 0, 0)"},      // static batches carry it in their vertices
        {0xFFFE, 0xFFFE, 0, "(1, 0, 0, 0) (0, 1, 0, 0)"},
    };
    for (const auto& c : kCases)
    {
        // A new device per case, so that an identity expected here cannot be confused with a
        // matrix left by the case before.
        NullGfxDevice device;
        RenderNode node;
        node.rendererData.m_LightmapIndex[0] = c.staticIndex;
        node.rendererData.m_LightmapIndex[1] = c.realtimeIndex;
        node.rendererData.m_StaticBatchInfo.subMeshCount = c.staticBatchSubMeshes;
        // Scale in x and y, offset in z and w: the scales 2 and 3 go on the diagonal and the
        // offsets 0.5 and 0.25 into the last column of rows 0 and 1.
        node.rendererData.m_LightmapST[0] = Vector4f(2, 3, 0.5f, 0.25f);
        LightmapSTCache::ApplyLegacyVertexLitMatrix(node, device);
        const Matrix4x4f& m = device.GetBuiltinParamValues().GetMatrixParam(kBuiltinMatLightmapMatrix);
        EXPECT_EQ(c.rows, DrawCacheVec(m.GetRow(0)) + " " + DrawCacheVec(m.GetRow(1)))
            << c.staticIndex << " " << c.realtimeIndex << " " << c.staticBatchSubMeshes;
    }
}

// No volume reads as (0, 1, 1, 0): x tells whether there is a volume, y is the bounding box flag
// and z the texel size, the last two from the invalidated sample.
TEST(DrawCaches, AProxyVolumeIsSentWhenTheNodesHandleChangesAndAStaleHandleIsNoVolume)
{
    DrawCacheRig rig;
    LightProbeProxyVolumeContext context(kMemDefault);
    LightProbeProxyVolumeSample volume;
    volume.center = Vector3f(0, 0, 0);
    volume.extent = Vector3f(2, 4, 8);
    volume.texelSize = 0.5f;
    context.samples.push_back(volume);
    LightProbeProxyVolumeCache cache(rig.target);
    EXPECT_EQ(0, rig.changes);
    EXPECT_EQ("(0, 1, 1, 0)", DrawCacheVec(rig.Vec(kBuiltinVecProbeVolumeParams))) << "no volume";
    // -1 is the handle the cache starts with, so the first node without a volume costs nothing.
    cache.Apply(context, -1);
    EXPECT_EQ(0, rig.changes) << "the same handle as at construction";
    cache.Apply(context, 0);
    EXPECT_EQ(1, rig.changes);
    EXPECT_EQ("(1, 1, 0.5, 0)", DrawCacheVec(rig.Vec(kBuiltinVecProbeVolumeParams)));
    EXPECT_EQ("(0.25, 0.125, 0.0625, 0)", DrawCacheVec(rig.Vec(kBuiltinVecProbeVolumeSizeInv)));
    cache.Apply(context, 0);
    EXPECT_EQ(1, rig.changes);
    // The context holds one sample, so handle 3 is refused. The handle still differs from 0, so
    // the no-volume values are sent and replace the old volume's, which would otherwise stay in
    // the table.
    cache.Apply(context, 3); // left over from an earlier frame
    EXPECT_EQ(2, rig.changes);
    EXPECT_EQ("(0, 1, 1, 0)", DrawCacheVec(rig.Vec(kBuiltinVecProbeVolumeParams)));
}
