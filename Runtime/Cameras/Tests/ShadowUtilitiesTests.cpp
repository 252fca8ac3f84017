// Shadow decisions shared by the render loops: map sizes, formats, job splits, cascade splits,
// keywords and fade values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Cameras/ShadowUtilities.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
// Runs the shadow helpers over tables of inputs whose results were worked out by hand, with edge
// values on both sides of each threshold. The device description built here fills in only the
// memory and the two size limits; tests that depend on formats or shadow support set those fields
// themselves. Its limits of 8192 lie above the largest size expected, 4096, so memory and light
// type decide until a test lowers them. The keyword tests must initialize the keyword table before
// looking names up, and the last test also needs the built-in parameter names and reads its
// results back from a null device.
GraphicsCaps MakeShadowUtilitiesCaps(float videoMemoryMB)
{
    GraphicsCaps caps;
    caps.videoMemoryMB = videoMemoryMB;
    caps.maxRenderTextureSize = 8192;
    caps.maxCubeMapSize = 8192;
    return caps;
}
} // namespace

TEST(ShadowUtilities, MapSizeFollowsTheScreenTheShiftAndTheLimitsOfEachLightType)
{
    const Vector2f viewport(1280, 720);
    struct Case
    {
        const char* name;
        float videoMemoryMB;
        int lightType;
        // Fraction of the viewport the light covers on each axis. The directional rows leave it at
        // 0, as their size comes from the viewport width.
        Vector2f screen;
        // Each step halves the size: 1024 shifted by 2 gives 256.
        int shift;
        // 0 means no custom size. Otherwise it replaces both the screen-based size and the shift:
        // 1000 with a shift of 3 still gives 1024, rounded up to a power of two. The limit still
        // applies, so 3000 ends at 2048.
        int custom;
        int expected;
    };
    // The steps run in a fixed order: scale, round up to a power of two, shift, then clamp. The
    // shifted directional row shows it: 8192 >> 2 = 2048, where clamping to 4096 first would have
    // left 1024. The lower bound is 16 for spot and point lights and 32 for directional ones: 8192
    // >> 12 is 2 and becomes 32. An area light gets 128 even when it fills the screen.
    const Case cases[] = {
        // Spot: 2 * max(0.3 * 1280, 0.5 * 720) = 768 -> 1024.
        {"spot", 1024, kLightSpot, Vector2f(0.3F, 0.5F), 0, 0, 1024},
        {"spot shifted", 1024, kLightSpot, Vector2f(0.3F, 0.5F), 2, 0, 256},
        {"spot full screen, large memory", 1024, kLightSpot, Vector2f(1, 1), 0, 0, 2048},
        {"spot full screen, small memory", 479, kLightSpot, Vector2f(1, 1), 0, 0, 1024},
        {"spot tiny", 1024, kLightSpot, Vector2f(0.001F, 0.001F), 3, 0, 16},
        {"spot custom 1000", 1024, kLightSpot, Vector2f(0.01F, 0.01F), 3, 1000, 1024},
        {"spot custom past the limit", 1024, kLightSpot, Vector2f(0.01F, 0.01F), 0, 3000, 2048},
        // Point: max(0.3 * 1280, 0.5 * 720) = 384 -> 512.
        {"point", 1024, kLightPoint, Vector2f(0.3F, 0.5F), 0, 0, 512},
        {"point full screen, large memory", 1024, kLightPoint, Vector2f(1, 1), 0, 0, 1024},
        {"point full screen, small memory", 100, kLightPoint, Vector2f(1, 1), 0, 0, 512},
        {"point tiny", 1024, kLightPoint, Vector2f(0, 0), 0, 0, 16},
        // Directional: 3.8 * 1280 = 4864 -> 8192, limited to 4096 (2048 below 480 MB).
        {"directional, large memory", 480, kLightDirectional, Vector2f(0, 0), 0, 0, 4096},
        {"directional, small memory", 479, kLightDirectional, Vector2f(0, 0), 0, 0, 2048},
        {"directional shifted", 1024, kLightDirectional, Vector2f(0, 0), 2, 0, 2048},
        {"directional shifted to the minimum", 1024, kLightDirectional, Vector2f(0, 0), 12, 0, 32},
        {"directional custom 100", 1024, kLightDirectional, Vector2f(0, 0), 3, 100, 128},
        {"area", 1024, kLightArea, Vector2f(1, 1), 0, 0, 128},
    };
    for (const Case& c : cases)
    {
        const GraphicsCaps caps = MakeShadowUtilitiesCaps(c.videoMemoryMB);
        EXPECT_EQ(CalculateShadowMapSize(caps, viewport, c.lightType, c.screen, c.shift, c.custom), c.expected)
            << c.name;
    }

    // The device's own limits cap the memory limits.
    GraphicsCaps small = MakeShadowUtilitiesCaps(1024);
    // Two different limits are set so that the results tell which one was used: point lights
    // follow the cube map limit, spot and directional lights the render texture limit.
    small.maxRenderTextureSize = 512;
    small.maxCubeMapSize = 256;
    EXPECT_EQ(CalculateShadowMapSize(small, viewport, kLightSpot, Vector2f(1, 1), 0, 0), 512);
    EXPECT_EQ(CalculateShadowMapSize(small, viewport, kLightPoint, Vector2f(1, 1), 0, 0), 256);
    EXPECT_EQ(CalculateShadowMapSize(small, viewport, kLightDirectional, Vector2f(1, 1), 0, 0), 512);
    // A directional viewport width is truncated before it is scaled: 3.8 * 269 = 1022.2 -> 1024,
    // where 3.8 * 269.9 = 1025.6 would give 2048.
    EXPECT_EQ(CalculateShadowMapSize(MakeShadowUtilitiesCaps(1024), Vector2f(269.9F, 10), kLightDirectional,
                                     Vector2f(0, 0), 0, 0),
              1024);
}

TEST(ShadowUtilities, MapFormatsByLightTypeAndDevice)
{
    GraphicsCaps caps = MakeShadowUtilitiesCaps(1024);
    // Format numbers index this table, and the same numbers are returned. Format 0 is supported
    // from the start but is not picked for a point light until encoding is required, which is why
    // the last choice of this group is -1.
    caps.supportsRenderTextureFormat[0] = true;
    caps.supportsRenderTextureFormat[12] = true;
    caps.supportsRenderTextureFormat[15] = true;
    EXPECT_EQ(ChooseShadowMapFormat(caps, kLightPoint), 12);
    caps.supportsRenderTextureFormat[14] = true;
    // Format 14 is preferred over 12, and 12 over 15; the test adds or removes one at a time to
    // uncover the next choice.
    EXPECT_EQ(ChooseShadowMapFormat(caps, kLightPoint), 14);
    caps.supportsRenderTextureFormat[14] = false;
    caps.supportsRenderTextureFormat[12] = false;
    EXPECT_EQ(ChooseShadowMapFormat(caps, kLightPoint), 15);
    caps.supportsRenderTextureFormat[15] = false;
    EXPECT_EQ(ChooseShadowMapFormat(caps, kLightPoint), -1);

    // 8-bit encoding devices never fall back to the float formats.
    caps.needsEncodedPointShadowMaps = true;
    // Format 14 is supported again, so it would win if the encoding flag didn't restrict the
    // choice to format 0. With format 0 gone as well, the answer is -1 although 14 is still there.
    caps.supportsRenderTextureFormat[14] = true;
    EXPECT_EQ(ChooseShadowMapFormat(caps, kLightPoint), 0);
    caps.supportsRenderTextureFormat[0] = false;
    EXPECT_EQ(ChooseShadowMapFormat(caps, kLightPoint), -1);

    // For spot and directional lights the native shadow map flag alone switches between 3 and 1
    // here; the test never touches the support entries of those two formats.
    caps.hasNativeShadowMap = true;
    EXPECT_EQ(ChooseShadowMapFormat(caps, kLightSpot), 3);
    EXPECT_EQ(ChooseShadowMapFormat(caps, kLightDirectional), 3);
    caps.hasNativeShadowMap = false;
    EXPECT_EQ(ChooseShadowMapFormat(caps, kLightSpot), 1);
}

TEST(ShadowUtilities, JobCountsDrawEachCubeFaceInOneJob)
{
    struct Case
    {
        int lightType;
        int casters;
        int threads;
        int expected;
    };
    // A point light gets 6, 3 or 2 jobs only above 768, 384 or 256 casters, and only with at least
    // that many threads: 769 casters on 5 threads fall to 3 jobs. The other lights get one job
    // more than the whole number of 128s in the caster count, at most one per thread: 128 gives 2,
    // and 300 gives 2 + 1 = 3. No casters or no threads still gives one job.
    const Case cases[] = {
        {kLightPoint, 769, 8, 6}, {kLightPoint, 768, 8, 3},       {kLightPoint, 769, 5, 3},
        {kLightPoint, 385, 3, 3}, {kLightPoint, 384, 8, 2},       {kLightPoint, 257, 2, 2},
        {kLightPoint, 256, 8, 1}, {kLightPoint, 5000, 1, 1},      {kLightSpot, 0, 8, 1},
        {kLightSpot, 127, 8, 1},  {kLightSpot, 128, 8, 2},        {kLightSpot, 1000, 8, 8},
        {kLightSpot, 1000, 1, 1}, {kLightDirectional, 300, 4, 3}, {kLightDirectional, 300, 0, 1},
    };
    for (const Case& c : cases)
    {
        const int jobs = CalculateShadowMapJobCount(c.lightType, c.casters, c.threads);
        EXPECT_EQ(jobs, c.expected) << c.lightType << " " << c.casters << " " << c.threads;
        if (c.lightType == kLightPoint)
        {
            // The six faces must divide evenly among the jobs, so 4 or 5 jobs would split a face
            // between two of them.
            EXPECT_EQ(6 % jobs, 0);
        }
    }
}

TEST(ShadowUtilities, CascadeSplitsForOneTwoAndFourCascades)
{
    // Inner split positions for four cascades, as fractions of the span from near to far. The
    // two-cascade split is passed separately as 0.33.
    const float four[3] = {0.1F, 0.25F, 0.5F};
    struct Case
    {
        const char* name;
        bool directional;
        bool orthographic;
        bool useCascades;
        // The number of cascades asked for. It counts only for a directional light seen by a
        // perspective camera with cascades on; in the other rows 4 still gives one cascade.
        int quality;
        int count;
        // Entry 0 is the near distance and entry i the end of cascade i - 1. With near 1 and far
        // 101, a fraction p lies at 1 + 100 * p, so 0.33 gives 34.
        float distances[5];
        float percentages[5];
    };
    // Entries past the last cascade keep growing by 1 % from the one before, so the splits never
    // fall back to 0: 101, 102.01, 103.0301. Distances and fractions grow separately: the fraction
    // 1.01 would correspond to a distance of 102, not 102.01.
    const Case cases[] = {
        {"one", true, false, true, 1, 1, {1, 101, 102.01F, 103.0301F, 104.060401F}, {0, 1, 1.01F, 1.0201F, 1.030301F}},
        {"two", true, false, true, 2, 2, {1, 34, 101, 102.01F, 103.0301F}, {0, 0.33F, 1, 1.01F, 1.0201F}},
        {"four", true, false, true, 4, 4, {1, 11, 26, 51, 101}, {0, 0.1F, 0.25F, 0.5F, 1}},
        {"three leaves the inner splits at 0", true, false, true, 3, 3, {1, 1, 1, 101, 102.01F}, {0, 0, 0, 1, 1.01F}},
        {"cascades off",
         true,
         false,
         false,
         4,
         1,
         {1, 101, 102.01F, 103.0301F, 104.060401F},
         {0, 1, 1.01F, 1.0201F, 1.030301F}},
        {"orthographic",
         true,
         true,
         true,
         4,
         1,
         {1, 101, 102.01F, 103.0301F, 104.060401F},
         {0, 1, 1.01F, 1.0201F, 1.030301F}},
        {"spot",
         false,
         false,
         true,
         4,
         1,
         {1, 101, 102.01F, 103.0301F, 104.060401F},
         {0, 1, 1.01F, 1.0201F, 1.030301F}},
    };
    for (const Case& c : cases)
    {
        // The last two arguments are the near and far distances, 1 and 101, used by every row.
        const ShadowCascadeSplits splits = CalculateShadowCascadeSplits(c.directional, c.orthographic, c.useCascades,
                                                                        c.quality, 0.33F, four, 1.0F, 101.0F);
        EXPECT_EQ(splits.cascadeCount, c.count) << c.name;
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_NEAR(splits.distances[i], c.distances[i], 1e-4F) << c.name << " distance " << i;
            EXPECT_NEAR(splits.percentages[i], c.percentages[i], 1e-6F) << c.name << " percentage " << i;
        }
    }
}

TEST(ShadowUtilities, AtlasCellsAndCascadeScales)
{
    // Two columns, two rows: cascade at row 1, column 0 maps (0..1) into x 0..0.5, y 0.5..1.
    const Matrix4x4f atlas = CalculateShadowAtlasMatrix(1, 0, 2, 2);
    // Two opposite corners fix both scale and offset, and their different z values show that depth
    // passes through unchanged.
    const Vector3f low = atlas.MultiplyPoint3(Vector3f(0, 0, 0.25F));
    const Vector3f high = atlas.MultiplyPoint3(Vector3f(1, 1, 0.75F));
    EXPECT_FLOAT_EQ(low.x, 0.0F);
    EXPECT_FLOAT_EQ(low.y, 0.5F);
    EXPECT_FLOAT_EQ(low.z, 0.25F);
    EXPECT_FLOAT_EQ(high.x, 0.5F);
    EXPECT_FLOAT_EQ(high.y, 1.0F);
    EXPECT_FLOAT_EQ(high.z, 0.75F);
    // One column of two rows (two cascades): full width, half height.
    const Vector3f second = CalculateShadowAtlasMatrix(1, 0, 2, 1).MultiplyPoint3(Vector3f(1, 1, 0));
    // The arguments run row, column, rows, columns. With one column x keeps its full width, and y
    // becomes (1 + 1) / 2 = 1.
    EXPECT_FLOAT_EQ(second.x, 1.0F);
    EXPECT_FLOAT_EQ(second.y, 1.0F);

    Matrix4x4f matrices[4];
    // The x scales are 1, 1/2, 1/4 and 1/8, and cascade i's result is the first scale divided by
    // its own: 1, 2, 4, 8. The 7 and 9 on the other axes would show up if anything but x were
    // read.
    for (int i = 0; i < 4; ++i)
        matrices[i].SetScale(Vector3f(1.0F / float(1 << i), 7.0F, 9.0F));
    const Vector4f scales = CalculateShadowCascadeScales(matrices);
    EXPECT_FLOAT_EQ(scales.x, 1.0F);
    // The small bias added to the divisor pulls these slightly off the exact ratio, and more so as
    // the divisor shrinks, hence the tolerances.
    EXPECT_NEAR(scales.y, 2.0F, 1e-5F);
    EXPECT_NEAR(scales.z, 4.0F, 1e-4F);
    EXPECT_NEAR(scales.w, 8.0F, 1e-4F);
    // Zeroed matrices past the cascade count divide by the small bias, not by zero.
    Matrix4x4f zeroed[4];
    zeroed[0].SetScale(Vector3f(0.5F, 1, 1));
    for (int i = 1; i < 4; ++i)
        zeroed[i].SetZero();
    EXPECT_TRUE(std::isfinite(CalculateShadowCascadeScales(zeroed).y));
}

TEST(ShadowUtilities, ShadowKeywordsByLightTypeProjectionAndScreenSpace)
{
    // Keyword indices can only be looked up by name once the table has been filled.
    keywords::Initialize();
    const int depth = keywords::Find("SHADOWS_DEPTH");
    const int screen = keywords::Find("SHADOWS_SCREEN");
    const int cube = keywords::Find("SHADOWS_CUBE");
    const int soft = keywords::Find("SHADOWS_SOFT");
    const int spheres = keywords::Find("SHADOWS_SPLIT_SPHERES");
    const int single = keywords::Find("SHADOWS_SINGLE_CASCADE");
    struct Case
    {
        const char* name;
        int lightType;
        int shadowType;
        int projection;
        bool screenSpace;
        // Soft shadows need both this flag and the soft shadow type; the third row has the type
        // without the flag and expects the keyword off.
        bool softEnabled;
        // The keywords that must be on afterwards, with -1 filling unused places.
        int on[3];
    };
    // Screen space takes precedence over the light type: a point light then gets the screen
    // keyword instead of the cube one. The split-sphere keyword needs a directional light, stable
    // fit and a shadow type other than none; the spot and point rows with stable fit expect it
    // off.
    const Case cases[] = {
        {"spot hard", kLightSpot, kShadowHard, kShadowProjStableFit, false, true, {depth, -1, -1}},
        {"spot soft", kLightSpot, kShadowSoft, kShadowProjCloseFit, false, true, {depth, soft, -1}},
        {"spot soft, soft disabled", kLightSpot, kShadowSoft, kShadowProjCloseFit, false, false, {depth, -1, -1}},
        {"point", kLightPoint, kShadowSoft, kShadowProjStableFit, false, true, {cube, soft, -1}},
        {"point screen-space", kLightPoint, kShadowHard, kShadowProjCloseFit, true, true, {screen, -1, -1}},
        {"directional screen, stable fit",
         kLightDirectional,
         kShadowHard,
         kShadowProjStableFit,
         true,
         true,
         {screen, spheres, -1}},
        {"directional depth, stable fit, soft",
         kLightDirectional,
         kShadowSoft,
         kShadowProjStableFit,
         false,
         true,
         {depth, spheres, soft}},
        {"directional no shadows, stable fit",
         kLightDirectional,
         kShadowNone,
         kShadowProjStableFit,
         false,
         true,
         {depth, -1, -1}},
        {"directional close fit", kLightDirectional, kShadowHard, kShadowProjCloseFit, true, true, {screen, -1, -1}},
    };
    for (const Case& c : cases)
    {
        ShaderPassContext context;
        // Every shadow keyword starts on, so that each one must be switched as the case says.
        for (const int keyword : {depth, screen, cube, soft, spheres})
            context.keywords.Enable(keyword);
        SetShadowsKeywords(context, c.lightType, c.shadowType, c.projection, c.screenSpace, c.softEnabled);
        ShaderKeywordSet expected;
        // The -1 fillers are passed to Enable as well, so the comparison relies on them leaving
        // the set unchanged.
        for (const int keyword : c.on)
            expected.Enable(keyword);
        // Whole sets are compared, so a keyword left on by mistake fails the case just as a
        // missing one does.
        EXPECT_TRUE(context.keywords == expected) << c.name;
    }
    ShaderPassContext context;
    // POINT is not a shadow keyword and must survive, while the single-cascade keyword has to be
    // cleared along with the other five.
    for (const int keyword : {depth, screen, cube, soft, spheres, single, keywords::Find("POINT")})
        context.keywords.Enable(keyword);
    SetNoShadowsKeywords(context);
    EXPECT_EQ(context.keywords.Count(), 1);
    EXPECT_TRUE(context.keywords.IsEnabled(keywords::Find("POINT")));
}

TEST(ShadowUtilities, SupportSoftShadowsSphereOffsetAndFade)
{
    GraphicsCaps caps = MakeShadowUtilitiesCaps(1024);
    caps.hasDepthTextures = true;
    caps.hasRenderToCubemap = true;
    caps.npotRT = 1;
    // The last argument decides whether the shadow distance counts: with it a distance of 0 turns
    // shadows off, without it the distance is ignored. A second argument of 0 turns them off
    // either way.
    EXPECT_TRUE(ShouldUseShadows(caps, 2, 50.0F, true));
    EXPECT_FALSE(ShouldUseShadows(caps, 2, 0.0F, true));
    EXPECT_TRUE(ShouldUseShadows(caps, 2, 0.0F, false));
    EXPECT_FALSE(ShouldUseShadows(caps, 0, 50.0F, false));
    caps.npotRT = 0;
    EXPECT_FALSE(ShouldUseShadows(caps, 2, 50.0F, false));

    // npotRT is still 0 here, so this also shows that soft shadows don't depend on it. They need a
    // setting of 2 (1 is not enough), a distance above 0 and a device that isn't limited to hard
    // shadows.
    EXPECT_TRUE(GetSoftShadowsEnabled(caps, 2, 10.0F));
    EXPECT_FALSE(GetSoftShadowsEnabled(caps, 1, 10.0F));
    EXPECT_FALSE(GetSoftShadowsEnabled(caps, 2, 0.0F));
    caps.hasHardShadowsOnly = true;
    EXPECT_FALSE(GetSoftShadowsEnabled(caps, 2, 10.0F));

    // With the flag true the offset is 0.4 even at 170. With it false, 90 gives 0.2 and 200 gives
    // 0 rather than a negative offset.
    EXPECT_FLOAT_EQ(CalculateShadowSphereOffset(true, 170.0F), 0.4F);
    EXPECT_FLOAT_EQ(CalculateShadowSphereOffset(false, 90.0F), 0.2F);
    EXPECT_FLOAT_EQ(CalculateShadowSphereOffset(false, 200.0F), 0.0F);

    const Vector4f fade = CalculateLightShadowFade(1000.0F, 0.75F, 50.0F, 40.0F);
    // x is one minus the strength: 1 - 0.75.
    EXPECT_FLOAT_EQ(fade.x, 0.25F);
    EXPECT_FLOAT_EQ(fade.y, 20.0F);
    // z and w form a line over distance that is 0 at 30 and 1 at 40: the slope is 1 / 10 = 0.1 and
    // the offset -30 * 0.1 = -3.
    EXPECT_FLOAT_EQ(fade.z, 0.1F);
    EXPECT_FLOAT_EQ(fade.w, -3.0F);
    // At the fade radius the fade term (distance * z + w) reaches 1, a fifth earlier it is 0.
    EXPECT_NEAR(40.0F * fade.z + fade.w, 1.0F, 1e-6F);
    EXPECT_NEAR(30.0F * fade.z + fade.w, 0.0F, 1e-6F);
    // A fade radius of 0 must not produce NaN. With z at 0 and w at 1, the fade term is 1 at every
    // finite distance.
    const Vector4f none = CalculateLightShadowFade(1000.0F, 0.75F, 50.0F, 0.0F);
    EXPECT_FLOAT_EQ(none.x, 0.25F);
    EXPECT_EQ(none.y, std::numeric_limits<float>::infinity());
    EXPECT_EQ(none.z, 0.0F);
    EXPECT_EQ(none.w, 1.0F);
}

TEST(ShadowUtilities, CascadedShadowParamsReachTheDevicesBuiltInsAndTheSingleCascadeKeyword)
{
    // Both tables must be filled before the name lookups below.
    keywords::Initialize();
    InitializeBuiltinShaderParamNames();
    NullGfxDevice device;
    Matrix4x4f matrices[4];
    Vector4f spheres[4];
    // Every cascade gets its own scale, translation and sphere, so a mixed-up index or component
    // changes at least one of the values read back.
    for (int i = 0; i < 4; ++i)
    {
        matrices[i].SetScale(Vector3f(1.0F / float(i + 1), 1, 1));
        matrices[i].Get(0, 3) = float(i);
        spheres[i] = Vector4f(float(i), 2.0F * float(i), 3.0F, float(i * i));
    }
    // Five edges enclose four cascades: the near vector takes entries 0 to 3 and the far vector
    // entries 1 to 4.
    const float splits[5] = {0.3F, 5, 12, 30, 80};
    ShaderPassContext context;
    const int single = keywords::Find("SHADOWS_SINGLE_CASCADE");
    SetCascadedShadowShaderParams(device, matrices, 1, splits, spheres, context);
    EXPECT_TRUE(context.keywords.IsEnabled(single));
    // The same context is reused, so this call has to switch the keyword off, not merely leave it
    // alone. It also overwrites the device values, so the checks below see the four-cascade call.
    SetCascadedShadowShaderParams(device, matrices, 4, splits, spheres, context);
    EXPECT_FALSE(context.keywords.IsEnabled(single));

    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // Goes from name to index to stored value, the way the values are laid out in the device, so a
    // name that isn't a registered vector is reported by name.
    auto vector = [&values](const char* name)
    {
        int index = -1;
        EXPECT_TRUE(IsVectorBuiltinParam(name, &index)) << name;
        return values.GetVectorParam(BuiltinShaderVectorParam(index));
    };
    auto expectVector = [&](const char* name, const Vector4f& expected)
    {
        const Vector4f v = vector(name);
        EXPECT_NEAR(v.x, expected.x, 1e-4F) << name;
        EXPECT_NEAR(v.y, expected.y, 1e-4F) << name;
        EXPECT_NEAR(v.z, expected.z, 1e-4F) << name;
        EXPECT_NEAR(v.w, expected.w, 1e-4F) << name;
    };
    expectVector("_LightSplitsNear", Vector4f(0.3F, 5, 12, 30));
    expectVector("_LightSplitsFar", Vector4f(5, 12, 30, 80));
    // The radii vector gathers the w component of each sphere, here i * i, while each sphere is
    // also stored whole.
    expectVector("tavlo_ShadowSplitSqRadii", Vector4f(0, 1, 4, 9));
    expectVector("tavlo_ShadowSplitSpheres2", Vector4f(2, 4, 3, 4));
    // The x scales are 1 / (i + 1), so the first divided by each gives 1, 2, 3, 4.
    expectVector("tavlo_ShadowCascadeScales", Vector4f(1, 2, 3, 4));
    int matrix = -1;
    ASSERT_TRUE(IsMatrixBuiltinParam("tavlo_WorldToShadow3", &matrix));
    // Cascade 3 was given a translation of 3 and a scale of 1/4, which identifies it among the
    // four.
    EXPECT_FLOAT_EQ(values.GetMatrixParam(BuiltinShaderMatrixParam(matrix)).Get(0, 3), 3.0F);
    EXPECT_FLOAT_EQ(values.GetMatrixParam(BuiltinShaderMatrixParam(matrix)).Get(0, 0), 0.25F);
}
