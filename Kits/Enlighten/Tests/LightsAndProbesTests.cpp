/*
 * Drives the whole kit, from the light arithmetic through the update manager to the textures and
 * arrays the host reads. LitPatches builds a manager with one system of two facing patches whose
 * results can be worked out by hand. The tests queue commands on it, call Solve and compare the
 * output. Systems write their texels during the solve, but the coefficients of probe sets and the
 * textures of cube maps and dynamic objects reach the host on its next Update, which is why many
 * tests solve twice. Others cover ownership: what the kit releases, what a detach gives back, and
 * what happens after StopWorking.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Kits/Enlighten/InputWorkspace.h"
#include "Kits/Enlighten/PrecomputedVisibility.h"
#include "Kits/Enlighten/ProbeSet.h"
#include "Kits/Enlighten/RadSystem.h"
#include "Kits/Enlighten/UpdateManager.h"
#include "Tests/Support/EnlightenSystemWriter.h"

namespace
{
using Enlighten::InputLight;
using Enlighten::Rgb;

const Geo::GeoGuid kSystemGuid = Geo::GeoGuid::Create(7, 1);
const Geo::GeoGuid kProbesGuid = Geo::GeoGuid::Create(7, 2);
const Geo::GeoGuid kLightGuid = Geo::GeoGuid::Create(7, 3);
constexpr float kPi = 3.14159265F;

// The kit solving on its command thread alone (no thread group), over the facing patches: patch 0
// at the origin facing up (+z), patch 1 a unit above facing down, receiving half of patch 0's light
// at albedo 0.8. Output and bounce scale 1.
struct LitPatches
{
    // Sets the kit up in the order the host would: worker properties, system, output textures,
    // input pointers, and only then the queued add. The optional visibility is kept as a pointer,
    // so it must outlive the kit.
    explicit LitPatches(const Enlighten::PrecomputedVisibilityData* visibility = nullptr, bool directional = false)
        : core(MakeFacingPatchesSystem(kSystemGuid, {0, 0, 0}, 0.8F, 0.5F)),
          workspace(MakeFacingPatchesInputWorkspace(kSystemGuid)), image(2, 1), directions(2, 1)
    {
        manager = new Enlighten::MultithreadCpuUpdateManager(Enlighten::UpdateManagerProperties(), nullptr);
        Enlighten::UpdateManagerWorkerProperties properties;
        // With the bounce scale at 1, the light patch 1 gets from patch 0 is simply albedo × form
        // factor, 0.8 × 0.5 = 0.4. That number recurs throughout this file.
        properties.m_BounceScale = 1.0F;
        manager->EnqueueSetWorkerProperties(properties);
        Enlighten::CpuSystem* system = manager->AllocateSystem(core);
        // Slot 0 takes the irradiance, slot 1 the directions. A null in slot 1 leaves the
        // directional output out.
        Enlighten::IGpuTexture* textures[2] = {new EnlightenTestTexture(image),
                                               directional ? new EnlightenTestTexture(directions) : nullptr};
        system->SetSystemSolutionSpace(
            manager->AllocateSystemSolutionSpace(core, textures, Enlighten::OUTPUT_FORMAT_RGBM));
        system->SetInputWorkspace(&workspace);
        system->SetVisibilityData(visibility);
        // From here on the system belongs to the manager. It is configured before this call, while
        // the command thread does not know it yet.
        manager->EnqueueAddSystem(system);
    }
    // The body runs before the members are destroyed. The system still points at core and
    // workspace, and its textures at the images, so the manager has to go first.
    ~LitPatches() { manager->Release(); }
    // Update queues the solve and hands the host what earlier solves finished; FlushCommands then
    // waits for the command thread. After one call the texels are current, while probe
    // coefficients need a second call to be handed over.
    void Solve()
    {
        manager->Update();
        manager->FlushCommands();
    }
    // Texel x shows patch x. RGBM keeps its channels in bytes, so decoded values are rounded,
    // which is what the tolerances of 1 / 64 and the like allow for.
    Rgb Texel(int x) const { return Enlighten::DecodeRgbm(image.Texel(x, 0), Enlighten::kRgbmRange); }

    Enlighten::RadSystemCore core;
    Enlighten::InputWorkspace workspace;
    EnlightenTestImage image;
    EnlightenTestImage directions;
    // Raw pointer released in the destructor. Objects added to the manager go with it, unless they
    // were detached or removed to the host before.
    Enlighten::MultithreadCpuUpdateManager* manager;
};

InputLight Sun(const Rgb& colour)
{
    InputLight light;
    light.m_Type = Enlighten::INPUT_LIGHT_DIRECTIONAL;
    light.m_Colour = colour;
    // The direction is the way the light travels, here straight down, so it strikes the
    // upward-facing patch 0 in full and misses the downward-facing patch 1.
    light.m_Direction = {0, 0, -1};
    return light;
}

// Compares channel by channel. A tolerance of 0 asks for the exact value, used mostly for black.
void ExpectColourNear(const Rgb& expected, const Rgb& actual, float tolerance, const char* what)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(expected[c], actual[c], tolerance) << what << ", channel " << c;
}
} // namespace

TEST(GIKitLights, EachKindOfLightReachesASurfaceByItsAngleDistanceAndCone)
{
    const Enlighten::Vec3 origin{0, 0, 0};
    const Enlighten::Vec3 up{0, 0, 1};
    InputLight point;
    point.m_Type = Enlighten::INPUT_LIGHT_POINT;
    point.m_Colour = {2, 2, 2};
    point.m_Position = {0, 0, 0.5F};
    // The light is 0.5 above the origin, so with a range of 2 it stands at a quarter of its reach.
    point.m_Range = 2.0F;
    InputLight spot = point;
    spot.m_Type = Enlighten::INPUT_LIGHT_SPOT;
    spot.m_Direction = {0, 0, -1};
    // The angles are stored as cosines, so the wider outer angle has the smaller number. 0.5
    // radians is about 29 degrees, which leaves the 45-degree point checked at the end well
    // outside the cone.
    spot.m_CosOuterAngle = std::cos(0.5F);
    spot.m_CosInnerAngle = std::cos(0.25F);
    InputLight tilted = Sun({1, 1, 1});
    // Tilted by one radian from straight down and still of unit length, so a surface facing up
    // receives cos 1, about 0.54, of it.
    tilted.m_Direction = {0, -std::sin(1.0F), -std::cos(1.0F)};
    // t = 0.25 of the range: (1 - t²)² / (1 + 25 t²).
    const float pointStrength = 0.9375F * 0.9375F / 2.5625F;
    struct Case
    {
        const char* what;
        InputLight light;
        Enlighten::Vec3 normal;
        // Only the red channel is compared, which is enough as these lights are grey. For the
        // point light it is 2 × 0.343 = 0.686: t² = 0.0625, 0.9375² = 0.879, and 0.879 / 2.5625 =
        // 0.343.
        float expected;
    } cases[] = {
        {"sun overhead", Sun({1, 1, 1}), up, 1.0F},
        {"sun at an angle", tilted, up, std::cos(1.0F)},
        {"sun from behind", Sun({1, 1, 1}), {0, 0, -1}, 0.0F},
        {"point light above", point, up, 2.0F * pointStrength},
        {"point light beyond its range",
         [&]
         {
             InputLight l = point;
             // The range now equals the distance of 0.5, so t = 1 and the falloff has just reached
             // zero.
             l.m_Range = 0.5F;
             return l;
         }(),
         up, 0.0F},
        {"spot light on its axis", spot, up, 2.0F * pointStrength},
        {"spot light pointing away",
         [&]
         {
             InputLight l = spot;
             l.m_Direction = {0, 0, 1};
             return l;
         }(),
         up, 0.0F},
    };
    for (const Case& c : cases)
    {
        const Rgb arriving = Enlighten::LightArriving(c.light, origin, c.normal);
        EXPECT_NEAR(c.expected, arriving[0], 1e-5F) << c.what;
    }
    // Outside the cone at the surface point (0.5 to the side: 45 degrees off the axis).
    EXPECT_EQ(0.0F, Enlighten::LightArriving(spot, {0.5F, 0, 0}, up)[0]);
}

TEST(GIKitLights, AnEmissiveEnvironmentLightsTheSystemsBoundToItByTheirNormals)
{
    const Geo::GeoGuid environmentGuid = Geo::GeoGuid::Create(0, 8);
    const int r = 8;
    // Builds six faces of r × r texels with four floats each, one face after another. Dividing the
    // texel index by r × r gives the face: with r = 8, texels 256 to 319 are face 4. The fourth
    // float is set to 1.
    auto environment = [r](const Rgb& everywhere, const Rgb& skyOnly)
    {
        std::vector<float> faces(size_t(6 * r * r * 4));
        for (size_t t = 0; t < faces.size() / 4; ++t)
        {
            const bool sky = t / size_t(r * r) == 4; // +Z
            for (size_t c = 0; c < 3; ++c)
                faces[t * 4 + c] = everywhere[c] + (sky ? skyOnly[c] : 0.0F);
            faces[t * 4 + 3] = 1.0F;
        }
        return faces;
    };
    LitPatches kit;
    const std::vector<float> uniform = environment({0.5F, 0.25F, 1.0F}, {0, 0, 0});
    kit.manager->EnqueueUpdateEmissiveEnvironment(environmentGuid, r, uniform.data());
    kit.Solve();
    EXPECT_EQ(1, kit.manager->GetNumEnvironments());
    // The environment is in the kit, but no system has been bound to it. Adding one lights nothing
    // by itself.
    ExpectColourNear({0, 0, 0}, kit.Texel(0), 0.0F, "not bound yet");

    // Bound: a uniform environment gives every surface its radiance; patch 1 adds 0.4 of patch 0's.
    kit.manager->EnqueueSetObjectParameter(kSystemGuid, &Enlighten::CpuSystem::SetEmissiveEnvironment, environmentGuid);
    // No object has this guid. The command must pass without effect, and the solve after it gives
    // the same values as if it had not been queued.
    kit.manager->EnqueueSetObjectParameter(Geo::GeoGuid::Create(99, 99), &Enlighten::CpuSystem::SetEmissiveEnvironment,
                                           environmentGuid);
    kit.Solve();
    ExpectColourNear({0.5F, 0.25F, 1.0F}, kit.Texel(0), 1.0F / 64, "uniform, facing up");
    // Patch 1 gets the environment directly plus 0.4 of what patch 0 receives: 0.5 + 0.2 = 0.7,
    // 0.25 + 0.1 = 0.35, 1 + 0.4 = 1.4.
    ExpectColourNear({0.7F, 0.35F, 1.4F}, kit.Texel(1), 1.5F / 64, "uniform, facing down, with the bounce");

    // Light from the sky face only: the up-facing patch sees it, the down-facing one only its bounce.
    const std::vector<float> sky = environment({0, 0, 0}, {1, 1, 1});
    // Same guid as before, so the faces are replaced and the system's binding keeps working
    // without being set again.
    kit.manager->EnqueueUpdateEmissiveEnvironment(environmentGuid, r, sky.data());
    kit.Solve();
    EXPECT_EQ(1, kit.manager->GetNumEnvironments()) << "replaced";
    const float up = kit.Texel(0)[0];
    EXPECT_GT(up, 0.3F);
    // The sky face lies behind the downward-facing patch, so the whole of its light is the 0.4
    // bounce of what patch 0 measured.
    EXPECT_NEAR(0.4F * up, kit.Texel(1)[0], 1.0F / 64);

    kit.manager->EnqueueRemoveEmissiveEnvironment(environmentGuid);
    kit.Solve();
    EXPECT_EQ(0, kit.manager->GetNumEnvironments());
    // The system is still bound to the removed guid, so a binding without an environment must give
    // black rather than the last faces.
    ExpectColourNear({0, 0, 0}, kit.Texel(0), 0.0F, "environment removed");
}

TEST(GIKitLights, AHostsFalloffTableFadesPointAndSpotLightsThroughItsSamplesToNothingAtTheRange)
{
    using Enlighten::InputLightFalloffTable;
    // A host curve: 1 / (1 + 25 x) at the normalised squared distance x.
    InputLightFalloffTable table;
    std::vector<float> at;
    for (int i = 0; i < InputLightFalloffTable::kNumSamples; ++i)
    {
        // The position table is read two entries further on than the value table. Its entries are
        // roots: squared, they give the normalised squared distance that Evaluate takes.
        const float s = InputLightFalloffTable::g_TableSampleIndices[i + 2];
        at.push_back(s * s);
        table.m_Values[i] = 1.0F / (1.0F + 25.0F * s * s);
    }
    for (int i = 0; i < InputLightFalloffTable::kNumSamples; ++i)
    {
        // At a sample's own position the table returns the stored value.
        EXPECT_FLOAT_EQ(table.m_Values[i], table.Evaluate(at[size_t(i)])) << "sample " << i;
        if (i > 0)
        {
            // Midway between neighbouring samples the result is their average, so the
            // interpolation is linear in the squared distance, not in the distance.
            EXPECT_NEAR(0.5F * (table.m_Values[i] + table.m_Values[i - 1]),
                        table.Evaluate(0.5F * (at[size_t(i)] + at[size_t(i - 1)])), 1e-6F)
                << "between samples " << i - 1 << " and " << i;
        }
    }
    EXPECT_EQ(1.0F, table.Evaluate(0.0F));
    // Sample 0 is the one farthest out. Between it and the range the value runs linearly to zero,
    // so halfway there half of sample 0 is left.
    EXPECT_NEAR(0.5F * table.m_Values[0], table.Evaluate(0.5F * (1.0F + at[0])), 1e-6F) << "past the last sample";
    EXPECT_EQ(0.0F, table.Evaluate(1.0F));
    EXPECT_EQ(0.0F, table.Evaluate(4.0F));
    // A NaN distance gives no light, so it cannot spread into the lighting through the table.
    EXPECT_EQ(0.0F, table.Evaluate(std::numeric_limits<float>::quiet_NaN()));

    // A point light 1 above a surface facing it, range 4: x = 1 / 16, a sample.
    InputLight point;
    point.m_Type = Enlighten::INPUT_LIGHT_POINT;
    point.m_Colour = {2, 2, 2};
    point.m_Position = {0, 0, 1};
    point.m_Range = 4.0F;
    // The light keeps a pointer, so the table has to live as long as the light is used.
    point.m_FalloffTable = &table;
    // At distance 1 of range 4 the normalised squared distance is 1 / 16, and the curve gives 1 /
    // (1 + 1.5625) = 0.39; times the colour 2 that is 0.78.
    EXPECT_NEAR(2.0F / (1.0F + 25.0F / 16.0F), Enlighten::LightArriving(point, {0, 0, 0}, {0, 0, 1})[0], 1e-5F);
    InputLight spot = point;
    spot.m_Type = Enlighten::INPUT_LIGHT_SPOT;
    spot.m_Direction = {0, 0, -1};
    spot.m_CosOuterAngle = std::cos(0.5F);
    spot.m_CosInnerAngle = std::cos(0.25F);
    // On its axis the cone takes nothing away, so the spot light must match the point light with
    // the same table.
    EXPECT_NEAR(2.0F / (1.0F + 25.0F / 16.0F), Enlighten::LightArriving(spot, {0, 0, 0}, {0, 0, 1})[0], 1e-5F);
}

TEST(GIKitLights, ALightLightsTheClustersItFacesTheOthersGetItsBounceAndItsRemovalDarkensThem)
{
    LitPatches kit;
    kit.Solve();
    ExpectColourNear({0, 0, 0}, kit.Texel(0), 0.0F, "unlit");
    kit.manager->EnqueueAddLight(kLightGuid, Sun({1.0F, 0.5F, 0.25F}));
    kit.Solve();
    EXPECT_EQ(1, kit.manager->GetNumLights());
    // Patch 0 faces the sun; patch 1 faces away and gets 0.8 × 0.5 of patch 0's light.
    ExpectColourNear({1.0F, 0.5F, 0.25F}, kit.Texel(0), 1.0F / 64, "lit patch");
    // The bounce is 0.8 × 0.5 = 0.4 of each channel of patch 0's light: 0.4, 0.2 and 0.1.
    ExpectColourNear({0.4F, 0.2F, 0.1F}, kit.Texel(1), 1.0F / 64, "bounce");

    // The same guid replaces the light.
    kit.manager->EnqueueAddLight(kLightGuid, Sun({2.0F, 2.0F, 2.0F}));
    kit.Solve();
    EXPECT_EQ(1, kit.manager->GetNumLights());
    ExpectColourNear({2.0F, 2.0F, 2.0F}, kit.Texel(0), 2.0F / 64, "replaced light");

    // Both patches must return to exact black. A bounce kept from an earlier solve would show up
    // in patch 1.
    kit.manager->EnqueueRemoveLight(kLightGuid);
    kit.Solve();
    EXPECT_EQ(0, kit.manager->GetNumLights());
    ExpectColourNear({0, 0, 0}, kit.Texel(0), 0.0F, "light removed");
    ExpectColourNear({0, 0, 0}, kit.Texel(1), 0.0F, "its bounce gone");
}

TEST(GIKitLights, PrecomputedVisibilityShadowsALightByTheWayItComesFrom)
{
    const Enlighten::Vec3 origin{0, 0, 0};
    const Enlighten::Vec3 up{0, 0, 1};
    InputLight tilted = Sun({1, 1, 1});
    tilted.m_Direction = {0, -std::sin(1.0F), -std::cos(1.0F)};
    InputLight point;
    point.m_Type = Enlighten::INPUT_LIGHT_POINT;
    point.m_Colour = {1, 1, 1};
    point.m_Position = {0, 0, 0.5F};
    point.m_Range = 2.0F;
    // Measured rather than worked out again: the shadowed cases below are expected as fractions of
    // this, so they test the visibility alone and not the falloff.
    const float unshadowedPoint = Enlighten::LightArriving(point, origin, up)[0];
    ASSERT_GT(unshadowedPoint, 0.0F);
    const struct
    {
        const char* what;
        InputLight light;
        // Openness per axis direction, from 0 for shut to 1 for open. A light's direction is split
        // over the axes it points along, each weighted by the square of its component, and these
        // squares sum to 1 for a unit vector.
        std::array<float, 6> open; // +X, -X, +Y, -Y, +Z, -Z
        // For the tilted sun, +Y counts with sin² 1 = 0.708 and +Z with cos² 1 = 0.292. With only
        // +Y open, 0.708 remains, times the surface's own cosine 0.540, giving about 0.383.
        float expected;
    } cases[] = {
        {"open", Sun({1, 1, 1}), {1, 1, 1, 1, 1, 1}, 1.0F},
        {"a quarter open overhead", Sun({1, 1, 1}), {1, 1, 1, 1, 0.25F, 1}, 0.25F},
        {"shut below only", Sun({1, 1, 1}), {1, 1, 1, 1, 1, 0}, 1.0F},
        // Towards the light (0, sin 1, cos 1): +Y open, +Z shut.
        {"tilted, open to the side", tilted, {0, 0, 1, 0, 0, 0}, std::sin(1.0F) * std::sin(1.0F) * std::cos(1.0F)},
        {"point light above, shut overhead", point, {1, 1, 1, 1, 0, 1}, 0.0F},
        {"point light above, half open", point, {0, 0, 0, 0, 0.5F, 0}, 0.5F * unshadowedPoint},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.expected, Enlighten::LightArriving(c.light, origin, up, &c.open)[0], 1e-5F) << c.what;

    // In the solver: patch 0 shut overhead gets none of the sun, so patch 1 gets no bounce; a
    // visibility of another cluster count is not the system's and shadows nothing.
    Enlighten::PrecomputedVisibilityData shut;
    shut.m_Guid = kSystemGuid;
    // One entry per cluster. Only +Z of patch 0 is shut, which is exactly where the sun comes
    // from.
    shut.m_Clusters = {{1, 1, 1, 1, 0, 1}, {1, 1, 1, 1, 1, 1}};
    Enlighten::PrecomputedVisibilityData other = shut;
    // Three entries for a system of two clusters. The first still shuts patch 0, so using the data
    // in spite of its size would darken the patch and be noticed.
    other.m_Clusters.push_back({0, 0, 0, 0, 0, 0});
    for (const Enlighten::PrecomputedVisibilityData* visibility : {&shut, &other})
    {
        // A new kit per visibility, so nothing solved under one carries over to the other. Both
        // visibility objects are declared outside the loop and outlive it.
        LitPatches kit(visibility);
        kit.manager->EnqueueAddLight(kLightGuid, Sun({1.0F, 0.5F, 0.25F}));
        kit.Solve();
        const bool shadowed = visibility == &shut;
        ExpectColourNear(shadowed ? Rgb{0, 0, 0} : Rgb{1.0F, 0.5F, 0.25F}, kit.Texel(0), 1.0F / 64, "patch 0");
        ExpectColourNear(shadowed ? Rgb{0, 0, 0} : Rgb{0.4F, 0.2F, 0.1F}, kit.Texel(1), 1.0F / 64, "patch 1");
    }

    // The sky's light too, by the way each texel comes from: shut overhead, patch 0 sees only the
    // slanting edges of the +Z face.
    const Geo::GeoGuid environmentGuid = Geo::GeoGuid::Create(0, 9);
    const int r = 8;
    std::vector<float> sky(size_t(6 * r * r * 4), 0.0F);
    // Lights face 4 only, +Z: texels 256 to 319 at this resolution. The other faces stay at zero.
    for (size_t t = size_t(4 * r * r); t < size_t(5 * r * r); ++t)
        sky[t * 4] = sky[t * 4 + 1] = sky[t * 4 + 2] = sky[t * 4 + 3] = 1.0F;
    float seen[2] = {};
    for (const Enlighten::PrecomputedVisibilityData* visibility : {&other, &shut})
    {
        LitPatches kit(visibility);
        kit.manager->EnqueueUpdateEmissiveEnvironment(environmentGuid, r, sky.data());
        kit.manager->EnqueueSetObjectParameter(kSystemGuid, &Enlighten::CpuSystem::SetEmissiveEnvironment,
                                               environmentGuid);
        kit.Solve();
        // Slot 0 holds the result without shadowing, slot 1 the one shut overhead, whichever order
        // the loop takes.
        seen[visibility == &shut ? 1 : 0] = kit.Texel(0)[0];
    }
    EXPECT_GT(seen[0], 0.3F);
    // Not zero: texels away from the middle of the +Z face also lie partly along x or y, and those
    // axes are open. Most of their weight is still on +Z, hence less than half of the unshadowed
    // light.
    EXPECT_GT(seen[1], 0.0F);
    EXPECT_LT(seen[1], 0.5F * seen[0]);
}

TEST(GIKitProbes, AProbeSetBoundToAnEnvironmentSeesItFromAllAround)
{
    LitPatches kit;
    Enlighten::RadProbeSetCore core;
    core.m_Guid = kProbesGuid;
    core.m_NumProbes = 1;
    // The system itself is not bound to the environment and no light is added, so the patches stay
    // dark and whatever the probe receives comes from the environment.
    const std::array<float, 4> positions[1] = {{50, 0, 0, 1}};
    // Filled with -1, so coefficients that were never written can be told from ones written as
    // zero.
    std::vector<float> output(Enlighten::kProbeShFloats, -1.0F);
    Enlighten::CpuProbeSet* probes = kit.manager->AllocateProbeSet(core, false, positions, 9, output.data());
    ASSERT_NE(nullptr, probes);
    ASSERT_TRUE(kit.manager->EnqueueAddProbeSet(probes));
    const Geo::GeoGuid environmentGuid = Geo::GeoGuid::Create(0, 8);
    kit.manager->EnqueueSetObjectParameter(kProbesGuid, &Enlighten::CpuProbeSet::SetEmissiveEnvironment,
                                           environmentGuid);
    const int r = 8;
    // Replaces the environment under the same guid and solves twice: the first solve computes the
    // coefficients, and the Update of the second copies them to the host's array.
    auto solveWith = [&](float everywhere, float sky)
    {
        std::vector<float> faces(size_t(6 * r * r * 4));
        for (size_t t = 0; t < faces.size() / 4; ++t)
            for (size_t c = 0; c < 4; ++c)
                faces[t * 4 + c] = c == 3 ? 1.0F : everywhere + (t / size_t(r * r) == 4 ? sky : 0.0F);
        kit.manager->EnqueueUpdateEmissiveEnvironment(environmentGuid, r, faces.data());
        kit.Solve();
        kit.Solve();
    };
    // Uniform: the constant term only, as if every direction sent its radiance × solid angle / π
    // (4 in all), and no direction stands out.
    const float dc = 0.282094806F * 0.282094777F * 2.95679307F;
    solveWith(0.5F, 0.0F);
    for (int c = 0; c < 3; ++c)
    {
        // The nine coefficients of a channel lie together, so channel c starts at c × 9.
        EXPECT_NEAR(dc * 4.0F * 0.5F, output[size_t(c * 9)], 0.01F) << "channel " << c;
        for (int k = 1; k < 9; ++k)
            EXPECT_NEAR(0.0F, output[size_t(c * 9 + k)], 1e-4F) << "channel " << c << " coefficient " << k;
    }
    // Only the sky face (+Z): more light from above (coefficient 2 is z).
    solveWith(0.0F, 1.0F);
    EXPECT_GT(output[2], 0.05F);
    // Coefficient 1 belongs to a sideways axis. The sky face is symmetric about z, so nothing may
    // lean that way.
    EXPECT_NEAR(0.0F, output[1], 1e-4F);
}

TEST(GIKitProbes, AProbeSeesTheLitClustersAroundItAndGetsItsCoefficientsOnlyOnTheHostsUpdate)
{
    LitPatches kit;
    Enlighten::RadProbeSetCore core;
    core.m_Guid = kProbesGuid;
    core.m_NumProbes = 2;
    // Probe 0 halfway between the patches; probe 1 below patch 0, which faces away from it.
    const std::array<float, 4> positions[2] = {{0, 0, 0.5F, 1}, {0, 0, -1, 1}};
    // Probes lie one after another, each with its three channels of nine coefficients.
    std::vector<float> output(2 * Enlighten::kProbeShFloats, -1.0F);
    Enlighten::CpuProbeSet* probes = kit.manager->AllocateProbeSet(core, false, positions, 9, output.data());
    ASSERT_NE(nullptr, probes);
    ASSERT_TRUE(kit.manager->EnqueueAddProbeSet(probes));
    kit.manager->EnqueueAddLight(kLightGuid, Sun({1.0F, 0.5F, 0.25F}));
    kit.Solve();
    EXPECT_TRUE(kit.manager->HasProbeSet(kProbesGuid));
    // Solved on the command thread; handed over on the host's next Update only.
    EXPECT_EQ(-1.0F, output[0]);
    // The flag goes up with the hand-over, not with the solve: the coefficients exist on the
    // command thread by now, but the host's array has not changed.
    EXPECT_FALSE(probes->GetAndClearUpdated());
    kit.Solve();
    EXPECT_TRUE(probes->GetAndClearUpdated());

    // Each patch is half a unit from probe 0 and faces it: a solid angle of 1 / 0.25 = 4. Patch 0
    // sends (1, 0.5, 0.25) up from below (-z), patch 1 (0.4, 0.2, 0.1) down from above (+z).
    const float weight = 4.0F / kPi;
    const float dc = 0.282094806F * 0.282094777F * 2.95679307F;
    // Scale of the linear terms, about 0.4706, twice the constant one. In red the constant term is
    // 0.2353 × 1.273 × 1.4 = 0.419 and the z term 0.4706 × 1.273 × -0.6 = -0.36.
    const float linear = 0.488602519F * 0.325734973F * 2.95679307F;
    const Rgb below{1.0F, 0.5F, 0.25F};
    const Rgb above{0.4F, 0.2F, 0.1F};
    for (int c = 0; c < 3; ++c)
    {
        const float* sh = output.data() + c * 9;
        EXPECT_NEAR(dc * weight * (below[c] + above[c]), sh[0], 0.02F) << "channel " << c;
        // Coefficient 2 is z: more light from below.
        EXPECT_NEAR(linear * weight * (above[c] - below[c]), sh[2], 0.02F) << "channel " << c;
        EXPECT_LT(sh[2], 0.0F);
        // Both patches lie exactly on the z axis through the probe, so the two sideways linear
        // terms are expected to be exactly zero.
        EXPECT_EQ(0.0F, sh[1]);
        EXPECT_EQ(0.0F, sh[3]);
    }
    // Probe 1 sees patch 0's back, which sends nothing, and patch 1 through it: the kit does not
    // shadow probes.
    EXPECT_GT(output[Enlighten::kProbeShFloats], 0.0F);

    // Unchanged lighting: no new hand-over.
    kit.Solve();
    // Two solves, so that a hand-over caused by the first would have arrived by now. The flag was
    // cleared when it was read above, and only a new hand-over can raise it.
    kit.Solve();
    EXPECT_FALSE(probes->GetAndClearUpdated());

    kit.manager->EnqueueRemoveLight(kLightGuid);
    kit.Solve();
    kit.Solve();
    EXPECT_TRUE(probes->GetAndClearUpdated());
    // Covers both probes. Every coefficient must come back to exactly zero, with no trace of the
    // removed light.
    for (float value : output)
        EXPECT_EQ(0.0F, value);

    kit.manager->EnqueueRemoveProbeSet(kProbesGuid, 0);
    // Removal needs no solve, so waiting for the command queue is enough before asking.
    kit.manager->FlushCommands();
    EXPECT_FALSE(kit.manager->HasProbeSet(kProbesGuid));
    EXPECT_EQ(0, kit.manager->GetNumProbeSets());
}

TEST(GIKitProbes, ProbeSetsTheKitCannotSolveAreRefused)
{
    LitPatches kit;
    Enlighten::RadProbeSetCore core;
    core.m_Guid = kProbesGuid;
    core.m_NumProbes = 1;
    std::array<float, 4> position{0, 0, 0.5F, 1};
    float output[Enlighten::kProbeShFloats] = {};
    EXPECT_EQ(nullptr, kit.manager->AllocateProbeSet(core, false, &position, 4, output)) << "order 4";
    EXPECT_EQ(nullptr, kit.manager->AllocateProbeSet(core, false, nullptr, 9, output)) << "no positions";
    EXPECT_EQ(nullptr, kit.manager->AllocateProbeSet(core, false, &position, 9, nullptr)) << "no output";
    // Only one component is NaN while the rest of the arguments are good, so each component has to
    // be checked. It is set back before the position is used again.
    position[1] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(nullptr, kit.manager->AllocateProbeSet(core, false, &position, 9, output)) << "NaN position";
    position[1] = 0;
    // A second set of the same guid is released by the kit.
    ASSERT_TRUE(kit.manager->EnqueueAddProbeSet(kit.manager->AllocateProbeSet(core, false, &position, 9, output)));
    // Returns true as well: the result only says the set was taken into the queue. The duplicate
    // guid is found when the command runs, and by then the set is the kit's to release, so the
    // host must not touch it.
    ASSERT_TRUE(kit.manager->EnqueueAddProbeSet(kit.manager->AllocateProbeSet(core, false, &position, 9, output)));
    kit.manager->FlushCommands();
    EXPECT_EQ(1, kit.manager->GetNumProbeSets());
    // After the kit stopped, the host keeps (and releases) what it could not add.
    kit.manager->StopWorking();
    Enlighten::CpuProbeSet* late = kit.manager->AllocateProbeSet(core, false, &position, 9, output);
    // False means ownership stayed with the host, which therefore releases the set itself.
    // Allocation still works after the stop.
    EXPECT_FALSE(kit.manager->EnqueueAddProbeSet(late));
    late->Release();
}

TEST(GIKitProbes, TheProbeSetReaderTakesWhatTheWriterWroteAndRefusesDamage)
{
    Enlighten::RadProbeSetCore core;
    core.m_Guid = kProbesGuid;
    core.m_NumProbes = 3;
    const std::vector<uint8_t> blob = WriteEnlightenProbeSetData(core);
    Enlighten::RadProbeSetCore read;
    ASSERT_TRUE(Enlighten::ReadRadProbeSetCore(blob.data(), blob.size(), read));
    EXPECT_EQ(kProbesGuid, read.m_Guid);
    EXPECT_EQ(3u, read.m_NumProbes);
    // Tries every shorter length from 0 up, so a missing length check in front of any field is
    // found.
    for (size_t size = 0; size < blob.size(); ++size)
        EXPECT_FALSE(Enlighten::ReadRadProbeSetCore(blob.data(), size, read)) << "truncated to " << size;
    // The object held 3 probes from the good read, so a refusal resets what was there instead of
    // leaving stale data.
    EXPECT_EQ(0u, read.m_NumProbes);
    std::vector<uint8_t> longer = blob;
    // Extra bytes are refused too: the blob has to be exactly as long as its contents say.
    longer.push_back(0);
    EXPECT_FALSE(Enlighten::ReadRadProbeSetCore(longer.data(), longer.size(), read)) << "trailing byte";
    // Zero, one past the limit and the largest 32-bit value. The blobs are otherwise written
    // properly, so the count alone is the reason for refusal.
    for (const uint32_t count : {0U, Enlighten::kMaxProbeSetProbes + 1, 0xFFFFFFFFU})
    {
        Enlighten::RadProbeSetCore lying = core;
        lying.m_NumProbes = count;
        const std::vector<uint8_t> bytes = WriteEnlightenProbeSetData(lying);
        EXPECT_FALSE(Enlighten::ReadRadProbeSetCore(bytes.data(), bytes.size(), read)) << "count " << count;
    }
}

TEST(GIKitLights, TheHostsAlbedoTintsWhatALitClusterSendsToTheOthersAndToTheProbes)
{
    LitPatches kit;
    Enlighten::RadProbeSetCore core;
    core.m_Guid = kProbesGuid;
    core.m_NumProbes = 1;
    // Halfway between the patches: it sees both at one weight, patch 0 below sending its albedo's
    // share of the sun, patch 1 above (white) sending the bounce it received.
    const std::array<float, 4> positions[1] = {{0, 0, 0.5F, 1}};
    std::vector<float> output(Enlighten::kProbeShFloats, -1.0F);
    Enlighten::CpuProbeSet* probes = kit.manager->AllocateProbeSet(core, false, positions, 9, output.data());
    ASSERT_NE(nullptr, probes);
    ASSERT_TRUE(kit.manager->EnqueueAddProbeSet(probes));
    kit.manager->EnqueueAddLight(kLightGuid, Sun({1.0F, 0.5F, 0.25F}));
    // Reads a channel's constant term, the first of its nine coefficients, which is proportional
    // to all the light reaching the probe.
    const auto probeDc = [&output](int channel) { return output[size_t(channel) * 9]; };

    // Patch 0 red-brown, patch 1 untouched: patch 0 itself is lit as before, what it sends on is
    // its albedo's share.
    Enlighten::SystemAlbedoData albedo;
    // Patch 0 passes on light × albedo: (1, 0.5, 0.25) × (1, 0.5, 0) = (1, 0.25, 0). At 0.4 that
    // makes patch 1's bounce (0.4, 0.1, 0).
    albedo.m_Albedo = {{1.0F, 0.5F, 0.0F}, {1.0F, 1.0F, 1.0F}};
    // Queued with a pointer to a member function: the kit finds the object by guid and applies the
    // setter on its command thread, in order with the other commands.
    kit.manager->EnqueueSetObjectParameter(kSystemGuid, &Enlighten::CpuSystem::SetAlbedoData, albedo);
    kit.Solve();
    kit.Solve();
    ExpectColourNear({1.0F, 0.5F, 0.25F}, kit.Texel(0), 1.0F / 64, "lit patch");
    ExpectColourNear({0.4F, 0.1F, 0.0F}, kit.Texel(1), 1.0F / 64, "its tinted bounce");
    const float tinted[3] = {probeDc(0), probeDc(1), probeDc(2)};
    EXPECT_GT(tinted[0], 0.0F);
    // Red reaches the probe as 1 + 0.4 = 1.4 and green as 0.25 + 0.1 = 0.35, exactly a quarter.
    EXPECT_NEAR(tinted[0] * 0.5F * 0.5F, tinted[1], 1e-4F) << "half the albedo of half the light";
    EXPECT_NEAR(0.0F, tinted[2], 1e-6F) << "no blue leaves a surface without blue";

    // An albedo of another cluster count is not the system's: white again, as precomputed.
    albedo.m_Albedo = {{0.0F, 0.0F, 0.0F}};
    kit.manager->EnqueueSetObjectParameter(kSystemGuid, &Enlighten::CpuSystem::SetAlbedoData, albedo);
    kit.Solve();
    kit.Solve();
    ExpectColourNear({0.4F, 0.2F, 0.1F}, kit.Texel(1), 1.0F / 64, "untinted bounce");
    // Patch 0's red albedo was 1 all along, so going back to white leaves red as it was, while
    // green doubles and blue reappears.
    EXPECT_NEAR(tinted[0], probeDc(0), 1e-4F);
    EXPECT_NEAR(tinted[0] * 0.5F, probeDc(1), 1e-4F);
    EXPECT_GT(probeDc(2), 0.0F);
}

TEST(GIKitLights, TheDirectionalOutputHoldsWhereEachTexelsLightComesFrom)
{
    LitPatches kit(nullptr, true);
    // Gives the four bytes as text, so a failed comparison shows the whole texel at once.
    const auto direction = [&kit](int x)
    {
        const uint8_t* t = kit.directions.Texel(x, 0);
        return std::to_string(t[0]) + "," + std::to_string(t[1]) + "," + std::to_string(t[2]) + "," +
               std::to_string(t[3]);
    };
    kit.Solve();
    // Directions are stored as bytes around 128, so 128 means zero along that axis. The fourth
    // byte tells how strongly the light comes from one way, and is 0 without light.
    EXPECT_EQ("128,128,128,0", direction(0)) << "no light, no direction";
    // The sun shines down onto patch 0, which sends its bounce up to patch 1.
    kit.manager->EnqueueAddLight(kLightGuid, Sun({1.0F, 0.5F, 0.25F}));
    kit.Solve();
    // The stored direction points towards the light: (0, 0, 1) becomes 128, 128, 255. All of it
    // comes from one way, so the strength is 255. Patch 1 sees the reverse, z down to 0.
    EXPECT_EQ("128,128,255,255", direction(0)) << "from the sun above";
    EXPECT_EQ("128,128,0,255", direction(1)) << "from patch 0 below";
    EXPECT_GT(kit.directions.updates, 0);
    // The bytes past the system's rectangle stay the test's.
    EXPECT_EQ(0xCD, kit.directions.Texel(2, 0)[0]);

    // A second sun slanting in from -x: patch 0's light comes from between the two, and less of it
    // from one way.
    InputLight slanting = Sun({1.0F, 0.5F, 0.25F});
    // It travels towards +x and down at 45 degrees, so seen from the patch it comes from -x and
    // above.
    slanting.m_Direction = {0.70710678F, 0.0F, -0.70710678F};
    kit.manager->EnqueueAddLight(Geo::GeoGuid::Create(7, 4), slanting);
    kit.Solve();
    const uint8_t* between = kit.directions.Texel(0, 0);
    // Bounds rather than exact bytes: x falls below 128 towards the slanting sun, z stays the
    // largest part, and y is untouched because both suns lie in the xz plane. The strength drops
    // below full as the two directions differ, but not far, since they are only 45 degrees apart.
    EXPECT_LT(int(between[0]), 128) << direction(0);
    EXPECT_EQ(128, int(between[1])) << direction(0);
    EXPECT_GT(int(between[2]), 192) << direction(0);
    EXPECT_LT(int(between[3]), 250) << direction(0);
    EXPECT_GT(int(between[3]), 192) << direction(0);
}

TEST(GIKitLights, RemovingAllLightsDarkensWhatTheyLitAndTheirBounce)
{
    LitPatches kit;
    kit.manager->EnqueueAddLight(kLightGuid, Sun({1.0F, 0.5F, 0.25F}));
    // A different guid, as the same one would replace the first light. The two add up to (1 + 1,
    // 0.5 + 1, 0.25 + 1) = (2, 1.5, 1.25).
    kit.manager->EnqueueAddLight(Geo::GeoGuid::Create(7, 4), Sun({1.0F, 1.0F, 1.0F}));
    kit.Solve();
    EXPECT_EQ(2, kit.manager->GetNumLights());
    ExpectColourNear({2.0F, 1.5F, 1.25F}, kit.Texel(0), 2.0F / 64, "both lights");
    kit.manager->EnqueueRemoveAllLights();
    kit.Solve();
    EXPECT_EQ(0, kit.manager->GetNumLights());
    ExpectColourNear({0, 0, 0}, kit.Texel(0), 0.0F, "lights removed");
    ExpectColourNear({0, 0, 0}, kit.Texel(1), 0.0F, "their bounce gone");
}

TEST(GIKitUpdateManager, AReleasedSolutionSpaceLeavesItsSystemSolvedButWritingNoTexel)
{
    LitPatches kit;
    kit.manager->EnqueueAddLight(kLightGuid, Sun({1.0F, 1.0F, 1.0F}));
    kit.Solve();
    ExpectColourNear({1.0F, 1.0F, 1.0F}, kit.Texel(0), 1.0F / 64, "lit");
    Enlighten::CpuSystemSolutionSpace* space = nullptr;
    // The manager gives access to its systems only through the callback. The previous command has
    // been flushed, so the solution space found here is the one in use.
    kit.manager->ForEachSystem([&space](Enlighten::CpuSystem& system) { space = system.GetSolutionSpace(); });
    ASSERT_NE(nullptr, space);
    // Holds a null and the same space twice: the null must be skipped and the repeat must not
    // release it again, which the release count of 1 at the end confirms.
    Enlighten::CpuSystemSolutionSpace* const spaces[3] = {space, nullptr, space};
    kit.manager->EnqueueReleaseSystemSolutionSpaces(spaces, 3);
    // Doubles the light after the release. If the system still wrote texels, texel 0 would show 2
    // instead of 1.
    kit.manager->EnqueueAddLight(kLightGuid, Sun({2.0F, 2.0F, 2.0F}));
    kit.Solve();
    kit.Solve();
    EXPECT_TRUE(kit.manager->HasSystem(kSystemGuid));
    // Reads the pointer again because the old value refers to a released object. The system must
    // report null, not the old address.
    kit.manager->ForEachSystem([&space](Enlighten::CpuSystem& system) { space = system.GetSolutionSpace(); });
    EXPECT_EQ(nullptr, space);
    ExpectColourNear({1.0F, 1.0F, 1.0F}, kit.Texel(0), 1.0F / 64, "the texel of the space's last solve");
    EXPECT_EQ(1, kit.image.releases) << "the space's texture, once";
}

TEST(GIKitUpdateManager, ADetachedSystemOrProbeSetLeavesTheKitAndBelongsToTheHost)
{
    LitPatches kit;
    Enlighten::RadProbeSetCore core;
    core.m_Guid = kProbesGuid;
    core.m_NumProbes = 1;
    const std::array<float, 4> positions[1] = {{0, 0, 0.5F, 1}};
    std::vector<float> output(Enlighten::kProbeShFloats, -1.0F);
    Enlighten::CpuProbeSet* probes = kit.manager->AllocateProbeSet(core, false, positions, 9, output.data());
    ASSERT_NE(nullptr, probes);
    ASSERT_TRUE(kit.manager->EnqueueAddProbeSet(probes));

    // The detached system is the caller's from now on. A second detach of the same guid finds
    // nothing and returns null.
    Enlighten::CpuSystem* system = kit.manager->DetachSystem(kSystemGuid);
    EXPECT_NE(nullptr, system);
    EXPECT_FALSE(kit.manager->HasSystem(kSystemGuid));
    EXPECT_EQ(probes, kit.manager->DetachProbeSet(kProbesGuid));
    EXPECT_FALSE(kit.manager->HasProbeSet(kProbesGuid));
    EXPECT_EQ(nullptr, kit.manager->DetachSystem(kSystemGuid));
    EXPECT_EQ(nullptr, kit.manager->DetachProbeSet(kProbesGuid));
    // Solved no more: its texels and the probe's coefficients stay as they were.
    kit.manager->EnqueueAddLight(kLightGuid, Sun({1.0F, 1.0F, 1.0F}));
    kit.Solve();
    kit.Solve();
    // No solve ran before the detach, so every byte must still hold the 0xCD fill of the test
    // image. A late solve would have written over it.
    EXPECT_EQ(std::vector<uint8_t>(kit.image.bytes.size(), 0xCD), kit.image.bytes) << "the detached system wrote";
    EXPECT_EQ(-1.0F, output[0]);
    // Both are the host's to release (the kit would have released them at its end otherwise).
    if (system != nullptr)
        system->Release();
    // Released while the kit fixture is still alive, because the system points at the fixture's
    // core and its texture at the fixture's image.
    probes->Release();
}

TEST(GIKitUpdateManager, AfterStoppingTheKitRefusesNewSystemsAndStillLetsTheHostDetachItsOwn)
{
    LitPatches kit;
    kit.manager->StopWorking();
    Enlighten::RadSystemCore core = MakeFacingPatchesSystem(Geo::GeoGuid::Create(9, 1), {0, 0, 0}, 0.8F, 0.5F);
    // Unlike the add, detaching still works after the stop, as the calls below show.
    EXPECT_FALSE(kit.manager->EnqueueAddSystem(kit.manager->AllocateSystem(core)));
    // Only the system the fixture added is counted; the refused one never got in.
    EXPECT_EQ(1, kit.manager->GetNumSystems());
    Enlighten::CpuSystem* system = kit.manager->DetachSystem(kSystemGuid);
    ASSERT_NE(nullptr, system);
    EXPECT_EQ(0, kit.manager->GetNumSystems());
    system->Release();
}

TEST(GIKitProbes, AMovedProbeSetSeesWhatAProbeSetPlacedThereSees)
{
    LitPatches kit;
    const std::array<float, 4> between[1] = {{0, 0, 0.5F, 1}};
    // The place the moved set should end up at. A second set allocated there provides the
    // reference, so no coefficient needs to be worked out by hand.
    const std::array<float, 4> aside[1] = {{0.5F, 0.25F, 0.5F, 1}};
    Enlighten::RadProbeSetCore moved;
    moved.m_Guid = kProbesGuid;
    moved.m_NumProbes = 1;
    Enlighten::RadProbeSetCore placed = moved;
    placed.m_Guid = Geo::GeoGuid::Create(7, 5);
    std::vector<float> movedOutput(Enlighten::kProbeShFloats, -1.0F);
    std::vector<float> placedOutput(Enlighten::kProbeShFloats, -1.0F);
    ASSERT_TRUE(
        kit.manager->EnqueueAddProbeSet(kit.manager->AllocateProbeSet(moved, false, between, 9, movedOutput.data())));
    ASSERT_TRUE(
        kit.manager->EnqueueAddProbeSet(kit.manager->AllocateProbeSet(placed, false, aside, 9, placedOutput.data())));
    kit.manager->EnqueueAddLight(kLightGuid, Sun({1.0F, 0.5F, 0.25F}));
    kit.Solve();
    kit.Solve();
    // Guards the comparison at the end: if both places saw the same light, the sets would agree
    // even without a move.
    ASSERT_NE(placedOutput, movedOutput) << "the two places must look different";

    // Turned a quarter about z and moved: (0, 0, 0.5) lands on (0.5, 0.25, 0.5).
    const std::array<float, 16> matrix = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0.5F, 0.25F, 0, 1};
    kit.manager->EnqueueSetProbeSetTransform(kProbesGuid, matrix);
    // Refused: the set stays where the matrix above put it.
    std::array<float, 16> broken = matrix;
    // Element 13 is the translation along y. One NaN is enough to refuse the whole matrix, so the
    // probe is never left half moved.
    broken[13] = std::numeric_limits<float>::quiet_NaN();
    kit.manager->EnqueueSetProbeSetTransform(kProbesGuid, broken);
    kit.Solve();
    kit.Solve();
    for (int k = 0; k < Enlighten::kProbeShFloats; ++k)
        EXPECT_NEAR(placedOutput[size_t(k)], movedOutput[size_t(k)], 1e-5F) << "coefficient " << k;
}

TEST(GIKitLights, VisibilityBitsShutTheLightsOutOfTheClustersTheyClear)
{
    LitPatches kit;
    kit.manager->EnqueueAddLight(kLightGuid, Sun({1.0F, 0.5F, 0.25F}));
    struct Case
    {
        const char* what;
        // One bit per cluster, lowest bit first: 0x02 leaves only cluster 1 reachable, 0x01 only
        // cluster 0. Two clusters need exactly one byte, and an empty list takes the restriction
        // away.
        std::vector<uint8_t> bits;
        Rgb lit;
        // The bounce follows from patch 0 alone, since patch 1 gets no direct sun: shutting patch
        // 0 out darkens both patches, shutting patch 1 out changes neither.
        Rgb bounce;
    };
    const Case cases[] = {
        {"the lit patch shut out", {0x02}, {0, 0, 0}, {0, 0, 0}},
        {"both reached", {0x03}, {1.0F, 0.5F, 0.25F}, {0.4F, 0.2F, 0.1F}},
        {"the patch facing away shut out: nothing changes", {0x01}, {1.0F, 0.5F, 0.25F}, {0.4F, 0.2F, 0.1F}},
        {"a byte too many: refused, as before", {0x00, 0x00}, {1.0F, 0.5F, 0.25F}, {0.4F, 0.2F, 0.1F}},
        {"every cluster shut out", {0x00}, {0, 0, 0}, {0, 0, 0}},
        {"none given: all reached", {}, {1.0F, 0.5F, 0.25F}, {0.4F, 0.2F, 0.1F}},
    };
    // All cases run on the same kit, and their order matters. A refused list keeps the bits of the
    // case before it: the one with a byte too many follows 0x01 and must still be lit, although
    // its own bits are all zero.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kit.manager->EnqueueSetVisibilityBits(kSystemGuid, c.bits);
        kit.Solve();
        kit.Solve();
        ExpectColourNear(c.lit, kit.Texel(0), 1.0F / 64, "lit patch");
        ExpectColourNear(c.bounce, kit.Texel(1), 1.0F / 64, "bounce");
    }
}

TEST(GIKitProbes, TheProbeOutputIsAskedForByGuidAndOnlyOnceAHandOverWhenAskedIfUpdated)
{
    LitPatches kit;
    Enlighten::RadProbeSetCore core;
    core.m_Guid = kProbesGuid;
    core.m_NumProbes = 1;
    const std::array<float, 4> positions[1] = {{0, 0, 0.5F, 1}};
    std::vector<float> output(Enlighten::kProbeShFloats, -1.0F);
    Enlighten::CpuProbeSet* probes = kit.manager->AllocateProbeSet(core, false, positions, 9, output.data());
    ASSERT_TRUE(kit.manager->EnqueueAddProbeSet(probes));
    kit.manager->FlushCommands();
    // Returns the host's own array as soon as the set is in the kit, whether or not anything has
    // been written to it.
    EXPECT_EQ(output.data(), kit.manager->GetProbeOutput(kProbesGuid));
    EXPECT_EQ(nullptr, kit.manager->GetProbeOutput(kLightGuid));
    // The caller keeps this mark of the last hand-over it has seen, and the call moves it on when
    // it returns the array. Callers with marks of their own therefore do not take updates away
    // from each other.
    uint64_t seen = 0;
    EXPECT_EQ(nullptr, kit.manager->GetProbeOutputIfUpdated(kProbesGuid, seen)) << "nothing handed over yet";

    kit.manager->EnqueueAddLight(kLightGuid, Sun({1.0F, 0.5F, 0.25F}));
    kit.Solve();
    kit.Solve();
    EXPECT_EQ(output.data(), kit.manager->GetProbeOutputIfUpdated(kProbesGuid, seen));
    EXPECT_EQ(nullptr, kit.manager->GetProbeOutputIfUpdated(kProbesGuid, seen)) << "the same hand-over again";
    EXPECT_NE(-1.0F, output[0]);
    // The host's own flag is not taken by the asking.
    EXPECT_TRUE(probes->GetAndClearUpdated());
}

TEST(GIKitUpdateManager, ASystemOrProbeSetIsStaticOnceSolvedWithNothingChangedSince)
{
    LitPatches kit;
    Enlighten::RadProbeSetCore core;
    core.m_Guid = kProbesGuid;
    core.m_NumProbes = 1;
    const std::array<float, 4> positions[1] = {{0, 0, 0.5F, 1}};
    std::vector<float> output(Enlighten::kProbeShFloats, -1.0F);
    ASSERT_TRUE(
        kit.manager->EnqueueAddProbeSet(kit.manager->AllocateProbeSet(core, false, positions, 9, output.data())));
    // Runs the queued add without an Update, so the system and the probe set are in the kit but
    // have not been solved.
    kit.manager->FlushCommands();
    EXPECT_FALSE(kit.manager->IsSystemStatic(kSystemGuid)) << "not solved yet";
    EXPECT_FALSE(kit.manager->IsProbeSetStatic(kProbesGuid)) << "not solved yet";
    kit.Solve();
    EXPECT_TRUE(kit.manager->IsSystemStatic(kSystemGuid));
    // The two kinds settle differently. A system is static after a solve with no change queued
    // since, while a probe set needs a solve that leaves its coefficients as they were, so it
    // takes one more.
    EXPECT_FALSE(kit.manager->IsProbeSetStatic(kProbesGuid)) << "its first coefficients are new";

    kit.manager->EnqueueAddLight(kLightGuid, Sun({1.0F, 0.5F, 0.25F}));
    // Flushed without solving: the light has been added but nothing shows it yet, and exactly that
    // state must not count as static.
    kit.manager->FlushCommands();
    EXPECT_FALSE(kit.manager->IsSystemStatic(kSystemGuid)) << "a light came before the next solve";
    kit.Solve();
    EXPECT_TRUE(kit.manager->IsSystemStatic(kSystemGuid));
    EXPECT_FALSE(kit.manager->IsProbeSetStatic(kProbesGuid)) << "the light moved its coefficients";
    kit.Solve();
    EXPECT_TRUE(kit.manager->IsProbeSetStatic(kProbesGuid));
    // The guid exists, but for the other kind of object. Each query looks only among its own kind
    // and answers false otherwise.
    EXPECT_FALSE(kit.manager->IsSystemStatic(kProbesGuid)) << "no system of that guid";
    EXPECT_FALSE(kit.manager->IsProbeSetStatic(kSystemGuid)) << "no probe set of that guid";
    EXPECT_TRUE(kit.manager->RequiresVisibilityDataOnCpu());
}

TEST(GIKitUpdateManager, ARemovedSolutionSpaceGoesBackToTheHostAndItsSystemWritesNoMore)
{
    LitPatches kit;
    kit.manager->EnqueueAddLight(kLightGuid, Sun({1.0F, 1.0F, 1.0F}));
    kit.Solve();
    ExpectColourNear({1.0F, 1.0F, 1.0F}, kit.Texel(0), 1.0F / 64, "lit");
    Enlighten::CpuSystemSolutionSpace* space = nullptr;
    kit.manager->ForEachSystem([&space](Enlighten::CpuSystem& system) { space = system.GetSolutionSpace(); });
    ASSERT_NE(nullptr, space);
    Enlighten::CpuSystemSolutionSpace* const spaces[3] = {nullptr, space, space};
    // Remove, not release: the space leaves the system but is not destroyed. The null is skipped
    // and the repeated entry does no harm.
    kit.manager->EnqueueRemoveSystemSolutionSpaces(spaces, 3);
    kit.manager->EnqueueAddLight(kLightGuid, Sun({2.0F, 2.0F, 2.0F}));
    kit.Solve();
    kit.Solve();
    EXPECT_TRUE(kit.manager->HasSystem(kSystemGuid));
    // Starts as the old pointer, so the null checked below can only have come from the system.
    Enlighten::CpuSystemSolutionSpace* held = space;
    kit.manager->ForEachSystem([&held](Enlighten::CpuSystem& system) { held = system.GetSolutionSpace(); });
    EXPECT_EQ(nullptr, held);
    ExpectColourNear({1.0F, 1.0F, 1.0F}, kit.Texel(0), 1.0F / 64, "the texel of the space's last solve");
    EXPECT_EQ(0, kit.image.releases) << "the space and its texture are the host's, not freed";
    // Reads through the space to show it is still alive and refers to the core it was allocated
    // for.
    EXPECT_EQ(&kit.core, &space->GetCore());
    // The host now owns the space, so this call has to free it, and its texture goes along exactly
    // once.
    Enlighten::ReleaseSystemSolutionSpace(space);
    EXPECT_EQ(1, kit.image.releases);
}

TEST(GIKitLights, AVisibilityTextureShutsTheLightsOutOfTheClustersItsTexelsCloseByHalfOrMore)
{
    LitPatches kit;
    kit.manager->EnqueueAddLight(kLightGuid, Sun({1.0F, 0.5F, 0.25F}));
    // Texel 0 shows the lit patch, texel 1 the patch facing away.
    struct Case
    {
        const char* what;
        // One byte per output texel, 0 for closed and 255 for open. The limit lies between 127 and
        // 128: 128 / 255 = 0.502 lets the light in, 127 / 255 = 0.498 does not.
        std::vector<uint8_t> texels;
        Rgb lit;
        Rgb bounce;
    };
    const Case cases[] = {
        {"the lit patch's texel closed", {0, 255}, {0, 0, 0}, {0, 0, 0}},
        {"exactly half open: reached", {128, 255}, {1.0F, 0.5F, 0.25F}, {0.4F, 0.2F, 0.1F}},
        {"just under half: shut out", {127, 255}, {0, 0, 0}, {0, 0, 0}},
        {"the patch facing away closed: nothing changes", {255, 0}, {1.0F, 0.5F, 0.25F}, {0.4F, 0.2F, 0.1F}},
        {"not the output's size: refused, as before", {0}, {1.0F, 0.5F, 0.25F}, {0.4F, 0.2F, 0.1F}},
        {"empty: refused, as before", {}, {1.0F, 0.5F, 0.25F}, {0.4F, 0.2F, 0.1F}},
    };
    // As with the visibility bits, the order counts: both refused textures follow a case in which
    // patch 0 is lit, and they must leave it lit.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kit.manager->EnqueueSetVisibilityTexture(kSystemGuid, c.texels);
        kit.Solve();
        kit.Solve();
        ExpectColourNear(c.lit, kit.Texel(0), 1.0F / 64, "lit patch");
        ExpectColourNear(c.bounce, kit.Texel(1), 1.0F / 64, "bounce");
    }
}

TEST(GIKitUpdateManager, ALightBanksCounterReachesTheSystemsItsLightsReachOnly)
{
    // A second system without a workspace: the kit's lights do not reach it.
    const Geo::GeoGuid unlitGuid = Geo::GeoGuid::Create(7, 6);
    // Declared ahead of the kit, so it is destroyed after it: the second system refers to this
    // core until the kit releases it.
    const Enlighten::RadSystemCore unlitCore = MakeFacingPatchesSystem(unlitGuid, {0, 0, 0}, 0.8F, 0.5F);
    LitPatches kit;
    ASSERT_TRUE(kit.manager->EnqueueAddSystem(kit.manager->AllocateSystem(unlitCore)));
    kit.manager->EnqueueSetAllUpdateCounters(5);
    // Flushes first, so queued counter changes have run before they are read. Slot 0 is the
    // fixture's system and slot 1 the other; a remaining -7 would mean a system was not visited.
    const auto counters = [&kit]
    {
        kit.manager->FlushCommands();
        std::vector<int32_t> values(2, -7);
        kit.manager->ForEachSystem([&values](Enlighten::CpuSystem& system)
                                   { values[system.GetGuid() == kSystemGuid ? 0 : 1] = system.GetUpdateCounter(); });
        return values;
    };
    EXPECT_EQ((std::vector<int32_t>{5, 5}), counters());
    // Only the system with an input workspace can be reached by lights, so its counter drops to 2
    // while the other keeps 5.
    kit.manager->EnqueueSetLightBankUpdateCounter(0, 2);
    EXPECT_EQ((std::vector<int32_t>{2, 5}), counters());
    // Past the end, negative and the count itself. A bank index that is not valid must change no
    // counter.
    for (const int32_t bank : {1, -1, Enlighten::MultithreadCpuUpdateManager::kNumLightBanks})
        kit.manager->EnqueueSetLightBankUpdateCounter(bank, 9);
    EXPECT_EQ((std::vector<int32_t>{2, 5}), counters()) << "banks the kit does not have";
}

namespace
{
// Solves every probe set but the ones listed; counts its releases.
class ListedProbeSetsOff : public Enlighten::IProbeSetManager
{
public:
    // Keeps a reference to the caller's counter, so the counter has to outlive the kit that
    // finally releases this object.
    ListedProbeSetsOff(std::vector<Geo::GeoGuid> off, int& releases) : m_Off(std::move(off)), m_Releases(releases) {}
    void Release() override
    {
        ++m_Releases;
        // The object deletes itself, so it has to come from new, and nothing may use it after
        // Release.
        delete this;
    }
    bool IsProbeSetActive(const Geo::GeoGuid& guid) override
    {
        return std::find(m_Off.begin(), m_Off.end(), guid) == m_Off.end();
    }

private:
    std::vector<Geo::GeoGuid> m_Off;
    int& m_Releases;
};
} // namespace

TEST(GIKitProbes, AProbeSetManagerKeepsTheProbeSetsItTurnsOffAsTheyAreAndIsReleasedWhenReplaced)
{
    // Declared outside the block that holds the kit, because the last manager is released by the
    // kit's destructor and still counts here.
    int releases = 0;
    {
        LitPatches kit;
        const Geo::GeoGuid otherGuid = Geo::GeoGuid::Create(7, 7);
        Enlighten::RadProbeSetCore core;
        core.m_Guid = kProbesGuid;
        core.m_NumProbes = 1;
        Enlighten::RadProbeSetCore other = core;
        other.m_Guid = otherGuid;
        const std::array<float, 4> positions[1] = {{0, 0, 0.5F, 1}};
        std::vector<float> output(Enlighten::kProbeShFloats, -1.0F);
        std::vector<float> otherOutput(Enlighten::kProbeShFloats, -1.0F);
        ASSERT_TRUE(
            kit.manager->EnqueueAddProbeSet(kit.manager->AllocateProbeSet(core, false, positions, 9, output.data())));
        ASSERT_TRUE(kit.manager->EnqueueAddProbeSet(
            kit.manager->AllocateProbeSet(other, false, positions, 9, otherOutput.data())));
        // The kit takes the manager over and releases it when another replaces it, or at its own
        // end.
        kit.manager->EnqueueSetProbeSetManager(new ListedProbeSetsOff({otherGuid}, releases));
        kit.manager->EnqueueAddLight(kLightGuid, Sun({1.0F, 0.5F, 0.25F}));
        kit.Solve();
        kit.Solve();
        EXPECT_NE(-1.0F, output[0]);
        EXPECT_EQ(std::vector<float>(Enlighten::kProbeShFloats, -1.0F), otherOutput) << "turned off";

        // Replaced by one that turns the first off: the second is solved, the first kept as it was.
        const std::vector<float> first = output;
        kit.manager->EnqueueSetProbeSetManager(new ListedProbeSetsOff({kProbesGuid}, releases));
        kit.manager->EnqueueAddLight(kLightGuid, Sun({2.0F, 1.0F, 0.5F}));
        kit.Solve();
        kit.Solve();
        kit.manager->FlushCommands();
        EXPECT_EQ(1, releases) << "the replaced manager";
        EXPECT_EQ(first, output);
        // Both sets stand at the same place and light adds up linearly, so twice the light gives
        // the second set twice the first one's coefficients.
        for (int k = 0; k < Enlighten::kProbeShFloats; ++k)
            EXPECT_NEAR(2.0F * first[size_t(k)], otherOutput[size_t(k)], 1e-5F) << "coefficient " << k;

        // Null stands for no manager: the second one is released and every set is solved again, so
        // both now agree.
        kit.manager->EnqueueSetProbeSetManager(nullptr);
        kit.Solve();
        kit.Solve();
        EXPECT_EQ(2, releases);
        for (int k = 0; k < Enlighten::kProbeShFloats; ++k)
            EXPECT_NEAR(otherOutput[size_t(k)], output[size_t(k)], 1e-5F) << "both solved, coefficient " << k;

        kit.manager->EnqueueSetProbeSetManager(new ListedProbeSetsOff({}, releases));
        kit.manager->StopWorking();
        // With the command thread stopped there is no queue to run the change, so the replacement
        // and the release of the old manager happen within the call.
        kit.manager->EnqueueSetProbeSetManager(new ListedProbeSetsOff({}, releases));
        EXPECT_EQ(3, releases) << "replaced at once once stopped";
    }
    EXPECT_EQ(4, releases) << "the last one goes with the kit";
}

TEST(GIKitCubeMaps, ACubeMapsFacesShowTheLightArrivingFromEachWayAndReachTheHostOnItsUpdate)
{
    LitPatches kit;
    const Geo::GeoGuid cubeGuid = Geo::GeoGuid::Create(7, 9);
    // Resolution 1: a texel a face, looking straight along the face's axis; halfway between the
    // patches, which each fill a solid angle of 4 there.
    EnlightenTestImage faces(1, 6);
    Enlighten::RadCubeMapCore core;
    core.m_Guid = cubeGuid;
    core.m_Resolution = 1;
    core.m_Position = {0, 0, 0.5F};
    Enlighten::CpuCubeMap* cubeMap = kit.manager->AllocateCubeMap(core, new EnlightenTestTexture(faces));
    ASSERT_NE(nullptr, cubeMap);
    ASSERT_TRUE(kit.manager->EnqueueAddCubeMap(cubeMap));
    kit.manager->EnqueueAddLight(kLightGuid, Sun({1.0F, 0.5F, 0.25F}));
    kit.Solve();
    EXPECT_TRUE(kit.manager->HasCubeMap(cubeGuid));
    EXPECT_EQ(1, kit.manager->GetNumCubeMaps());
    EXPECT_EQ(cubeMap->GetTexture(), kit.manager->GetCubeMapTexture(cubeGuid));
    EXPECT_EQ(nullptr, kit.manager->GetCubeMapTexture(kSystemGuid));
    EXPECT_EQ(0, faces.updates) << "written on the command thread, handed over on the host's next Update";
    // Its first solve changed the faces, so it is not static yet; as with probe sets, that takes a
    // solve without any change.
    EXPECT_FALSE(kit.manager->IsCubeMapStatic(cubeGuid));
    kit.Solve();
    EXPECT_EQ(1, faces.updates);
    EXPECT_TRUE(kit.manager->IsCubeMapStatic(cubeGuid)) << "the second solve changed nothing";

    const auto face = [&faces](int f) { return Enlighten::DecodeRgbm(faces.Texel(0, f), Enlighten::kRgbmRange); };
    const float weight = 4.0F / kPi;
    // The weight is 4 / π = 1.273, so the lit patch shows as (1.273, 0.637, 0.318) below, and the
    // bounce at 0.4 of that above.
    ExpectColourNear({weight * 1.0F, weight * 0.5F, weight * 0.25F}, face(5), 1.0F / 64, "-Z: the lit patch");
    ExpectColourNear({weight * 0.4F, weight * 0.2F, weight * 0.1F}, face(4), 1.0F / 64, "+Z: its bounce");
    for (int f = 0; f < 4; ++f)
        ExpectColourNear({0, 0, 0}, face(f), 0.0F, "the patches lie edge-on to the side faces");

    // Bound to a uniform sky of 0.5 with the light gone: every way sees the sky alone.
    const Geo::GeoGuid environmentGuid = Geo::GeoGuid::Create(0, 8);
    kit.manager->EnqueueSetObjectParameter(cubeGuid, &Enlighten::CpuCubeMap::SetEmissiveEnvironment, environmentGuid);
    const int r = 8;
    std::vector<float> sky(size_t(6 * r * r * 4), 0.5F);
    kit.manager->EnqueueUpdateEmissiveEnvironment(environmentGuid, r, sky.data());
    kit.manager->EnqueueRemoveLight(kLightGuid);
    kit.Solve();
    kit.Solve();
    // One more than before although two solves ran: only the first changed the faces, and an
    // unchanged solve must not update the texture again.
    EXPECT_EQ(2, faces.updates);
    for (int f = 0; f < 6; ++f)
        ExpectColourNear({0.5F, 0.5F, 0.5F}, face(f), 0.02F, "the sky");

    // Another of the same guid is released in its place; the first is detached to the host.
    EnlightenTestImage twin(1, 6);
    ASSERT_TRUE(kit.manager->EnqueueAddCubeMap(kit.manager->AllocateCubeMap(core, new EnlightenTestTexture(twin))));
    // Nothing is flushed after the add, so the detach has to take its turn behind it. By the time
    // it returns, the twin has been refused and released and the first cube map is out of the kit.
    EXPECT_EQ(cubeMap, kit.manager->DetachCubeMap(cubeGuid));
    EXPECT_EQ(1, twin.releases);
    EXPECT_FALSE(kit.manager->HasCubeMap(cubeGuid));
    EXPECT_EQ(nullptr, kit.manager->DetachCubeMap(cubeGuid));
    // A detached cube map keeps its texture; the host's own Release below frees it.
    EXPECT_EQ(0, faces.releases);
    cubeMap->Release();
    EXPECT_EQ(1, faces.releases);
}

TEST(GIKitCubeMaps, CubeMapsTheKitCannotWriteAreRefusedAndTheirTexturesReleased)
{
    LitPatches kit;
    struct Case
    {
        const char* what;
        uint32_t resolution;
        float x;
        // Whether a texture is passed at all. When one is, the expected release count is 1.
        bool texture;
    };
    const Case cases[] = {
        {"resolution 0", 0, 0.0F, true},
        {"past the largest resolution", Enlighten::kMaxCubeMapResolution + 1, 0.0F, true},
        {"rows too short for a face of 4", 4, 0.0F, true},
        {"a position not a number", 1, std::numeric_limits<float>::quiet_NaN(), true},
        {"an infinite position", 1, std::numeric_limits<float>::infinity(), true},
        {"no texture", 1, 0.0F, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The image is one texel wide, which is what makes a face of 4 too wide for its rows even
        // though the resolution itself is allowed.
        EnlightenTestImage faces(1, 6);
        Enlighten::RadCubeMapCore core;
        core.m_Guid = Geo::GeoGuid::Create(7, 10);
        core.m_Resolution = c.resolution;
        core.m_Position = {c.x, 0, 0};
        EXPECT_EQ(nullptr, kit.manager->AllocateCubeMap(core, c.texture ? new EnlightenTestTexture(faces) : nullptr));
        // The call takes over the texture even when it returns null, so the caller must not
        // release it again.
        EXPECT_EQ(c.texture ? 1 : 0, faces.releases);
    }
    EXPECT_FALSE(kit.manager->EnqueueAddCubeMap(nullptr));
    // After stopping, a cube map is released rather than added.
    EnlightenTestImage faces(1, 6);
    Enlighten::RadCubeMapCore core;
    core.m_Guid = Geo::GeoGuid::Create(7, 11);
    core.m_Resolution = 1;
    Enlighten::CpuCubeMap* late = kit.manager->AllocateCubeMap(core, new EnlightenTestTexture(faces));
    ASSERT_NE(nullptr, late);
    kit.manager->StopWorking();
    // The refusal here releases the cube map and its texture, unlike a refused probe set, which
    // stays with the host. `late` must not be used afterwards.
    EXPECT_FALSE(kit.manager->EnqueueAddCubeMap(late));
    EXPECT_EQ(1, faces.releases);
    EXPECT_EQ(0, kit.manager->GetNumCubeMaps());
}

TEST(GIKitDynamicObjects, ADynamicObjectIsLitAtItsCentreAsAProbeThereAndCellByCellInItsVolume)
{
    LitPatches kit;
    const Geo::GeoGuid objectGuid = Geo::GeoGuid::Create(7, 12);
    // A box from z 0.25 to 0.75 between the patches, cut into two cells along z (at 0.375 and
    // 0.625); a probe at its centre to compare with.
    Enlighten::RadDynamicObject box;
    box.m_Guid = objectGuid;
    box.m_Centre = {0, 0, 0.5F};
    // Half a unit of height cut in two gives cells of 0.25, with their middles at 0.375 and 0.625.
    box.m_HalfExtents = {1, 1, 0.25F};
    box.m_Resolution = {1, 1, 2};
    // The volume is laid out flat, with the z slices below one another: row 0 is the lower cell,
    // row 1 the upper one.
    EnlightenTestImage volume(1, 2);
    Enlighten::CpuDynamicObject* object = kit.manager->AllocateDynamicObject(box, new EnlightenTestTexture(volume));
    ASSERT_NE(nullptr, object);
    ASSERT_TRUE(kit.manager->EnqueueAddDynamicObject(object));
    Enlighten::RadProbeSetCore core;
    core.m_Guid = kProbesGuid;
    core.m_NumProbes = 1;
    const std::array<float, 4> positions[1] = {{0, 0, 0.5F, 1}};
    std::vector<float> probe(Enlighten::kProbeShFloats, -1.0F);
    ASSERT_TRUE(
        kit.manager->EnqueueAddProbeSet(kit.manager->AllocateProbeSet(core, false, positions, 9, probe.data())));
    kit.manager->EnqueueAddLight(kLightGuid, Sun({1.0F, 0.5F, 0.25F}));
    kit.Solve();
    EXPECT_EQ(0, volume.updates) << "handed over on the host's next Update";
    kit.Solve();
    EXPECT_EQ(1, volume.updates);
    EXPECT_TRUE(kit.manager->HasDynamicObject(objectGuid));
    EXPECT_EQ(1, kit.manager->GetNumDynamicObjects());
    EXPECT_EQ(object->GetTexture(), kit.manager->GetDynamicObjectTexture(objectGuid));

    std::array<float, Enlighten::kProbeShFloats> sh{};
    ASSERT_TRUE(kit.manager->GetDynamicObjectShCoeff(objectGuid, sh));
    // The object's own coefficients are taken at its centre, which is where the probe stands, so
    // the two must agree closely.
    for (int k = 0; k < Enlighten::kProbeShFloats; ++k)
        EXPECT_NEAR(probe[size_t(k)], sh[size_t(k)], 1e-6F) << "coefficient " << k;
    EXPECT_NE(0.0F, sh[0]);

    // Each cell sees the lit patch (1, 0.5, 0.25) below and its bounce (0.4, 0.2, 0.1) above, each
    // a unit patch at its distance (solid angle 1 / d², at most a hemisphere, over π), along two of
    // the six axes.
    const auto cell = [](float below, float above)
    {
        const float b = std::min(2.0F * kPi, 1.0F / (below * below)) / kPi;
        const float a = std::min(2.0F * kPi, 1.0F / (above * above)) / kPi;
        return Rgb{(b * 1.0F + a * 0.4F) / 6.0F, (b * 0.5F + a * 0.2F) / 6.0F, (b * 0.25F + a * 0.1F) / 6.0F};
    };
    ExpectColourNear(cell(0.375F, 0.625F), Enlighten::DecodeRgbm(volume.Texel(0, 0), Enlighten::kRgbmRange), 1.0F / 128,
                     "the lower cell");
    ExpectColourNear(cell(0.625F, 0.375F), Enlighten::DecodeRgbm(volume.Texel(0, 1), Enlighten::kRgbmRange), 1.0F / 128,
                     "the upper cell");

    // The box's corners and centre in texture coordinates.
    std::array<float, 16> m{};
    ASSERT_TRUE(kit.manager->GetWorldToUvwMatrix(objectGuid, m));
    // Applies the matrix by columns with the translation in elements 12 to 14. Along z the box
    // runs from 0.25 to 0.75, so the scale is 2 and the offset -0.5: 0.25 goes to 0 and 0.75 to 1.
    const auto uvw = [&m](float x, float y, float z)
    {
        return std::array<float, 3>{m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                                    m[2] * x + m[6] * y + m[10] * z + m[14]};
    };
    EXPECT_EQ((std::array<float, 3>{0, 0, 0}), uvw(-1, -1, 0.25F));
    EXPECT_EQ((std::array<float, 3>{1, 1, 1}), uvw(1, 1, 0.75F));
    EXPECT_EQ((std::array<float, 3>{0.5F, 0.5F, 0.5F}), uvw(0, 0, 0.5F));
    // The bottom row is (0, 0, 0, 1), so no division by w is needed after the transform.
    EXPECT_EQ(0.0F, m[3] + m[7] + m[11]);
    EXPECT_EQ(1.0F, m[15]);

    // Open all around: the constant term of a sky of 1 alone.
    std::array<float, Enlighten::kProbeShCoefficients> open{};
    ASSERT_TRUE(kit.manager->GetDynamicObjectEnvironmentVisibilityShCoeff(objectGuid, open));
    // 0.2353 × 4 = 0.941, the same constant term a uniform environment of radiance 1 gives a
    // probe. The other coefficients vanish, as no direction is closed.
    EXPECT_NEAR(4.0F * 0.282094806F * 0.282094777F * 2.95679307F, open[0], 1e-6F);
    for (int k = 1; k < Enlighten::kProbeShCoefficients; ++k)
        EXPECT_EQ(0.0F, open[size_t(k)]);

    // A system's guid is not a dynamic object's, so each getter reports that it found nothing.
    EXPECT_FALSE(kit.manager->GetWorldToUvwMatrix(kSystemGuid, m));
    EXPECT_FALSE(kit.manager->GetDynamicObjectShCoeff(kSystemGuid, sh));
    EXPECT_FALSE(kit.manager->GetDynamicObjectEnvironmentVisibilityShCoeff(kSystemGuid, open));
    EXPECT_EQ(nullptr, kit.manager->GetDynamicObjectTexture(kSystemGuid));
    EXPECT_EQ(object, kit.manager->DetachDynamicObject(objectGuid));
    EXPECT_FALSE(kit.manager->HasDynamicObject(objectGuid));
    EXPECT_EQ(0, volume.releases);
    object->Release();
    EXPECT_EQ(1, volume.releases);
}

TEST(GIKitDynamicObjects, BoxesTheKitCannotLightAreRefusedAndTheirTexturesReleased)
{
    LitPatches kit;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        std::array<uint32_t, 3> resolution;
        std::array<float, 3> centre;
        std::array<float, 3> halfExtents;
        // Each refused case breaks one value of the sound box, so it shows that this value is
        // checked. The first row proves that the common values are acceptable.
        bool refused;
    };
    const Case cases[] = {
        {"a sound box", {1, 2, 3}, {0, 0, 0}, {1, 1, 1}, false},
        {"no cells along y", {1, 0, 1}, {0, 0, 0}, {1, 1, 1}, true},
        {"past the largest resolution", {1, 1, Enlighten::kMaxDynamicObjectResolution + 1}, {0, 0, 0}, {1, 1, 1}, true},
        {"rows too short for 4 cells", {4, 1, 1}, {0, 0, 0}, {1, 1, 1}, true},
        {"a centre not a number", {1, 1, 1}, {0, nan, 0}, {1, 1, 1}, true},
        {"no extent along z", {1, 1, 1}, {0, 0, 0}, {1, 1, 0}, true},
        {"a negative extent", {1, 1, 1}, {0, 0, 0}, {-1, 1, 1}, true},
        {"an infinite extent", {1, 1, 1}, {0, 0, 0}, {1, inf, 1}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // One wide and six high holds exactly the sound box's 1 × 2 × 3 cells.
        EnlightenTestImage volume(1, 6);
        Enlighten::RadDynamicObject box;
        box.m_Guid = Geo::GeoGuid::Create(7, 13);
        box.m_Resolution = c.resolution;
        box.m_Centre = c.centre;
        box.m_HalfExtents = c.halfExtents;
        Enlighten::CpuDynamicObject* object = kit.manager->AllocateDynamicObject(box, new EnlightenTestTexture(volume));
        EXPECT_EQ(c.refused, object == nullptr);
        // A refused box has already released its texture. An accepted one still holds it here and
        // lets go only when the object is released below.
        EXPECT_EQ(c.refused ? 1 : 0, volume.releases);
        if (object != nullptr)
            object->Release();
    }
    // Without a texture the object is lit all the same.
    Enlighten::RadDynamicObject box;
    box.m_Guid = Geo::GeoGuid::Create(7, 14);
    box.m_Centre = {0, 0, 0.5F};
    Enlighten::CpuDynamicObject* object = kit.manager->AllocateDynamicObject(box, nullptr);
    ASSERT_NE(nullptr, object);
    ASSERT_TRUE(kit.manager->EnqueueAddDynamicObject(object));
    kit.manager->EnqueueAddLight(kLightGuid, Sun({1.0F, 0.5F, 0.25F}));
    kit.Solve();
    std::array<float, Enlighten::kProbeShFloats> sh{};
    // A single solve is enough: the getter gives the coefficients without waiting for the host's
    // next Update, which the volume texture would need.
    ASSERT_TRUE(kit.manager->GetDynamicObjectShCoeff(box.m_Guid, sh));
    EXPECT_GT(sh[0], 0.0F);
    EXPECT_FALSE(kit.manager->EnqueueAddDynamicObject(nullptr));
}

TEST(GIKitProbes, TheByteProbeOutputHoldsTheConstantTermAndTheLinearOnesRelativeToIt)
{
    LitPatches kit;
    Enlighten::RadProbeSetCore core;
    core.m_Guid = kProbesGuid;
    core.m_NumProbes = 1;
    const std::array<float, 4> positions[1] = {{0, 0, 0.5F, 1}};
    std::vector<float> output(Enlighten::kProbeShFloats, -1.0F);
    ASSERT_TRUE(
        kit.manager->EnqueueAddProbeSet(kit.manager->AllocateProbeSet(core, false, positions, 9, output.data())));
    kit.manager->EnqueueAddLight(kLightGuid, Sun({1.0F, 0.5F, 0.25F}));
    kit.Solve();
    kit.Solve();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kit.manager->GetU8ProbeOutput(kProbesGuid, bytes));
    // Four bytes per channel, in the order constant, y, z, x.
    ASSERT_EQ(12u, bytes.size());
    // Between the patches (see the probe test above): the constant term 0.2353 × 4 / π × (below +
    // above), the z term 0.4706 × 4 / π × (above − below), so z / constant = 2 × (0.4 − 1) / 1.4 in
    // every channel; no light along x or y.
    const float constant[3] = {0.23529F * 1.27324F * 1.4F, 0.23529F * 1.27324F * 0.7F, 0.23529F * 1.27324F * 0.35F};
    // The ratio 2 × -0.6 / 1.4 = -0.857 is scaled by 127 around 128, which gives about 19. It is
    // the same in all channels, because the bounce keeps the light's colour.
    const float z = 128.0F + 127.0F * 2.0F * -0.6F / 1.4F;
    for (int c = 0; c < 3; ++c)
    {
        SCOPED_TRACE(c);
        // The constant term is stored as a share of 5. Red is 0.2353 × 1.273 × 1.4 = 0.419, so the
        // byte is about 21.
        EXPECT_NEAR(constant[c] / 5.0F * 255.0F, float(bytes[size_t(c * 4)]), 1.0F);
        EXPECT_EQ(128, bytes[size_t(c * 4 + 1)]) << "y";
        EXPECT_NEAR(z, float(bytes[size_t(c * 4 + 2)]), 1.0F);
        EXPECT_EQ(128, bytes[size_t(c * 4 + 3)]) << "x";
    }
    std::vector<uint8_t> untouched{7};
    EXPECT_FALSE(kit.manager->GetU8ProbeOutput(kSystemGuid, untouched));
    // A failed query leaves the caller's vector alone, with its size unchanged too.
    EXPECT_EQ(std::vector<uint8_t>{7}, untouched);
}

TEST(GIKitSystems, AStaticSystemIsLitByItsFirstSolveOnlyAndStillLightsTheProbes)
{
    // What the kit's system keeps pointing at outlives the kit.
    const Geo::GeoGuid staticGuid = Geo::GeoGuid::Create(7, 15);
    // Core, workspace and image are all declared before the kit and so are destroyed after it.
    const Enlighten::RadSystemCore staticCore = MakeFacingPatchesSystem(staticGuid, {0, 0, 0}, 0.8F, 0.5F);
    const Enlighten::InputWorkspace staticWorkspace = MakeFacingPatchesInputWorkspace(staticGuid);
    EnlightenTestImage staticImage(2, 1);
    LitPatches kit;
    Enlighten::CpuSystem* system = kit.manager->AllocateSystem(staticCore);
    Enlighten::IGpuTexture* textures[2] = {new EnlightenTestTexture(staticImage), nullptr};
    system->SetSystemSolutionSpace(
        kit.manager->AllocateSystemSolutionSpace(staticCore, textures, Enlighten::OUTPUT_FORMAT_RGBM));
    system->SetInputWorkspace(&staticWorkspace);
    // Called before the system is added. It does not make the system static at once; the first
    // solve still has to light it.
    system->InitStaticSystem();
    EXPECT_FALSE(system->IsStatic()) << "not solved yet";
    ASSERT_TRUE(kit.manager->EnqueueAddSystem(system));
    // A probe between the patches, which both systems' lie on.
    Enlighten::RadProbeSetCore core;
    core.m_Guid = kProbesGuid;
    core.m_NumProbes = 1;
    const std::array<float, 4> positions[1] = {{0, 0, 0.5F, 1}};
    std::vector<float> probe(Enlighten::kProbeShFloats, -1.0F);
    ASSERT_TRUE(
        kit.manager->EnqueueAddProbeSet(kit.manager->AllocateProbeSet(core, false, positions, 9, probe.data())));
    kit.manager->EnqueueAddLight(kLightGuid, Sun({1.0F, 0.5F, 0.25F}));
    kit.Solve();
    kit.Solve();
    // The probe's red constant term with both systems under the first light, the base for the
    // ratio checked at the end.
    const float both = probe[0];
    const auto texel = [&staticImage](int x)
    { return Enlighten::DecodeRgbm(staticImage.Texel(x, 0), Enlighten::kRgbmRange); };
    ExpectColourNear({1.0F, 0.5F, 0.25F}, texel(0), 1.0F / 64, "the first solve lights it");
    EXPECT_TRUE(system->IsStatic());
    EXPECT_TRUE(kit.manager->IsSystemStatic(staticGuid));

    kit.manager->EnqueueAddLight(kLightGuid, Sun({2.0F, 1.0F, 0.5F}));
    kit.manager->FlushCommands();
    EXPECT_TRUE(kit.manager->IsSystemStatic(staticGuid)) << "a light does not change it";
    EXPECT_FALSE(kit.manager->IsSystemStatic(kSystemGuid)) << "a light came since its last solve";
    kit.Solve();
    kit.Solve();
    ExpectColourNear({2.0F, 1.0F, 0.5F}, kit.Texel(0), 2.0F / 64, "the other system follows the light");
    ExpectColourNear({1.0F, 0.5F, 0.25F}, texel(0), 1.0F / 64, "the static one keeps its first light");
    // The probe sees the other system's doubled light and the static one's first: 3 halves of both.
    EXPECT_NEAR(1.5F * both, probe[0], 1e-5F);
}

TEST(GIKitSystems, ASystemRemovedWithUpdatesDisabledStaysFreedOfItsSolverMemoryAndLightsNoProbe)
{
    LitPatches kit;
    Enlighten::RadProbeSetCore core;
    core.m_Guid = kProbesGuid;
    core.m_NumProbes = 1;
    const std::array<float, 4> positions[1] = {{0, 0, 0.5F, 1}};
    std::vector<float> output(Enlighten::kProbeShFloats, -1.0F);
    ASSERT_TRUE(
        kit.manager->EnqueueAddProbeSet(kit.manager->AllocateProbeSet(core, false, positions, 9, output.data())));
    kit.manager->EnqueueAddLight(kLightGuid, Sun({1.0F, 0.5F, 0.25F}));
    kit.Solve();
    kit.Solve();
    ASSERT_GT(output[0], 0.0F);

    // In this mode the system stays registered, so HasSystem below is still true, but it is no
    // longer solved and gives its solver memory back.
    kit.manager->EnqueueRemoveSystem(kSystemGuid, Enlighten::MultithreadCpuUpdateManager::kRemovalModeDisable);
    // A new light queued afterwards must not bring the disabled system back to life or make it
    // allocate its outputs again.
    kit.manager->EnqueueAddLight(kLightGuid, Sun({2.0F, 1.0F, 0.5F}));
    kit.Solve();
    kit.Solve();
    EXPECT_TRUE(kit.manager->HasSystem(kSystemGuid));
    // Start values the system cannot give by accident: both must be overwritten by the callback
    // for the checks to pass.
    size_t outputs = 99;
    bool disabled = false;
    kit.manager->ForEachSystem(
        [&](Enlighten::CpuSystem& system)
        {
            outputs = system.GetClusterOutput().size() + system.GetDirectLight().size();
            disabled = system.AreUpdatesDisabled();
        });
    EXPECT_EQ(0u, outputs);
    EXPECT_TRUE(disabled);
    ExpectColourNear({1.0F, 0.5F, 0.25F}, kit.Texel(0), 1.0F / 64, "its texels stay as last written");
    // The probe set itself is still solved. With its only source of light gone, it comes down to
    // exactly zero instead of keeping its old values.
    for (float value : output)
        EXPECT_EQ(0.0F, value) << "nothing left to light the probe";
}

TEST(GIKitLights, WithoutDirectionalVisibilityASystemWritesItsIrradianceOnly)
{
    LitPatches kit(nullptr, true);
    kit.manager->EnqueueSetObjectParameter(kSystemGuid, &Enlighten::CpuSystem::SetDirectionalVisibility, false);
    kit.manager->EnqueueAddLight(kLightGuid, Sun({1.0F, 0.5F, 0.25F}));
    kit.Solve();
    ExpectColourNear({1.0F, 0.5F, 0.25F}, kit.Texel(0), 1.0F / 64, "irradiance");
    // Directional output was asked for with a texture, yet with the switch off not one byte of it
    // may be written.
    EXPECT_EQ(std::vector<uint8_t>(kit.directions.bytes.size(), 0xCD), kit.directions.bytes);
    kit.manager->EnqueueSetObjectParameter(kSystemGuid, &Enlighten::CpuSystem::SetDirectionalVisibility, true);
    kit.manager->EnqueueSetAllUpdateCounters(1);
    kit.Solve();
    // The lit patch's light comes from straight above: (0.5, 0.5, 1) at full strength.
    EXPECT_EQ(255, kit.directions.Texel(0, 0)[2]);
    EXPECT_EQ(255, kit.directions.Texel(0, 0)[3]);
}

TEST(GIKitLights, ASystemsOwnCopyOfItsVisibilityShadowsItWhateverTheHostDoesWithItsData)
{
    // Two systems beside the fixture's, patch 0 shut from above in the host's data; what they point
    // at outlives the kit.
    Enlighten::PrecomputedVisibilityData hosts;
    hosts.m_Clusters = {{1, 1, 1, 1, 0, 1}, {1, 1, 1, 1, 1, 1}};
    struct Added
    {
        Enlighten::RadSystemCore core;
        Enlighten::InputWorkspace workspace;
        EnlightenTestImage image{2, 1};
    };
    // Held through pointers because the systems keep the addresses of core, workspace and image.
    // Growing the vector moves only the pointers, so those addresses stay valid.
    std::vector<std::unique_ptr<Added>> added;
    LitPatches kit;
    const auto add = [&](uint64_t id, bool freeCopy)
    {
        auto entry = std::make_unique<Added>();
        const Geo::GeoGuid guid = Geo::GeoGuid::Create(id, 16);
        entry->core = MakeFacingPatchesSystem(guid, {0, 0, 0}, 0.8F, 0.5F);
        entry->workspace = MakeFacingPatchesInputWorkspace(guid);
        Enlighten::CpuSystem* system = kit.manager->AllocateSystem(entry->core);
        Enlighten::IGpuTexture* textures[2] = {new EnlightenTestTexture(entry->image), nullptr};
        system->SetSystemSolutionSpace(
            kit.manager->AllocateSystemSolutionSpace(entry->core, textures, Enlighten::OUTPUT_FORMAT_RGBM));
        system->SetInputWorkspace(&entry->workspace);
        // Without any data set there is nothing to copy, so the call fails. SetVisibilityData has
        // to come first.
        EXPECT_FALSE(system->AllocateCpuVisibilityData()) << "nothing to copy yet";
        system->SetVisibilityData(&hosts);
        EXPECT_TRUE(system->AllocateCpuVisibilityData());
        // The system now points at a copy of its own, so the host may change or drop its data.
        EXPECT_NE(&hosts, system->GetVisibilityData());
        if (freeCopy)
        {
            // Freeing the copy leaves the system with no visibility at all; it does not go back to
            // the host's data. That is why the second system ends up unshadowed.
            system->FreeCpuVisibilityData();
            EXPECT_EQ(nullptr, system->GetVisibilityData());
        }
        EXPECT_TRUE(kit.manager->EnqueueAddSystem(system));
        added.push_back(std::move(entry));
    };
    add(1, false);
    add(2, true);
    // The host's data opens up (or could be gone): the copy still shuts patch 0 out.
    hosts.m_Clusters[0][4] = 1.0F;
    kit.manager->EnqueueAddLight(kLightGuid, Sun({1.0F, 0.5F, 0.25F}));
    kit.Solve();
    const auto texel = [](const EnlightenTestImage& image)
    { return Enlighten::DecodeRgbm(image.Texel(0, 0), Enlighten::kRgbmRange); };
    // Exact black: the copy was taken while patch 0 was shut overhead, and the host's later change
    // must not reach it.
    ExpectColourNear({0, 0, 0}, texel(added[0]->image), 0.0F, "shadowed by its copy");
    ExpectColourNear({1.0F, 0.5F, 0.25F}, texel(added[1]->image), 1.0F / 64, "copy freed: unshadowed");
}
