#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"

namespace
{
class LightsFixture : public ParticleFixture
{
protected:
    Light& MakeTemplate(int type)
    {
        GameObject& go = CreateGameObject("Template", "Transform", "Light", nullptr);
        m_GameObjects.insert(m_GameObjects.begin(), &go);
        Light& light = *go.QueryComponent<Light>();
        light.SetLightType(type);
        light.SetRange(2.0F);
        light.SetIntensity(2.0F);
        return light;
    }
    // A playing world-space system without gravity, its lights module on with the template.
    ParticleSystem& MakeLit(Light* templateLight, float ratio, bool random)
    {
        GetTimeManager().SetMaximumParticleDeltaTime(1.0F);
        ParticleSystem& system = MakeQuietSystem();
        system.GetReadOnlyStateForWrite().moveWithTransform = kSimWorld;
        system.GetInitialModule().gravityModifier.scalar = 0.0F;
        system.GetInitialModule().startSpeed.scalar = 0.0F;
        system.GetInitialModule().startLifetime.scalar = 10.0F;
        LightsModule& lights = system.GetLightsModule();
        lights.enabled = true;
        lights.light = templateLight;
        lights.ratio = ratio;
        lights.randomDistribution = random;
        system.Play();
        system.GetParticles().SetUsesLights();
        return system;
    }
    static std::vector<int> Lit(const ParticleSystem& system)
    {
        std::vector<int> lit;
        ParticleSystemParticles& p = const_cast<ParticleSystem&>(system).GetParticles();
        for (size_t i = 0; i < p.array_size(); ++i)
            if (p.HasLight().Get(i))
                lit.push_back(int(i));
        return lit;
    }
    // One update of the module alone over the system's particles, the template cached as the frame does.
    static void UpdateLights(ParticleSystem& system, bool cubeRoot = false)
    {
        ParticleSystemState& state = system.GetStateForWrite();
        system.GetLightsModule().Cache(state);
        system.GetLightsModule().Update(system.GetReadOnlyState(), state, system.GetParticles(), system, cubeRoot);
        LightsModule::FreeCache(state);
        EXPECT_EQ(nullptr, state.lightTemplate);
    }
};
} // namespace

// Evenly: the accumulator lights every second particle of a batch at ratio 0.5; at random a ratio
// of 1 lights all and 0 none.
TEST_F(LightsFixture, TheRatioDecidesWhichNewParticlesCarryALight)
{
    Light& light = MakeTemplate(kLightPoint);
    ParticleSystem& even = MakeLit(&light, 0.5F, false);
    even.Emit(10);
    EXPECT_EQ((std::vector<int>{1, 3, 5, 7, 9}), Lit(even));
    // A frame makes their copies and tells light culling of the particle lights.
    Frame(0.1F);
    EXPECT_EQ(5u, even.GetLightsModule().GetUsedLights().size());
    EXPECT_EQ(nullptr, even.GetState().lightTemplate);
    EXPECT_GT(GlobalCallbacks::Get().addCustomLights.GetNumRegistered(), 0);
    ParticleSystem& all = MakeLit(&light, 1.0F, true);
    all.Emit(6);
    EXPECT_EQ(6u, Lit(all).size());
    ParticleSystem& none = MakeLit(&light, 0.0F, true);
    none.Emit(6);
    EXPECT_TRUE(Lit(none).empty());
}

// Each lit particle gets a copy at its place, a spot one turned along its motion (+x at rest), its
// intensity scaled by its alpha and its range by its size; the copies are pooled between updates.
TEST_F(LightsFixture, EachLitParticleGetsACopyOfTheTemplateAtItsPlace)
{
    Light& light = MakeTemplate(kLightSpot);
    ParticleSystem& system = MakeLit(&light, 1.0F, true);
    system.Emit(2);
    ParticleSystemParticles& p = system.GetParticles();
    const Vector3f places[2] = {Vector3f(1, 2, 3), Vector3f(-4, 0, 6)};
    for (int i = 0; i < 2; ++i)
        for (int c = 0; c < 3; ++c)
        {
            p.Float(kParticlePositionX + c)[i] = places[i][c];
            p.Float(kParticleVelocityX + c)[i] = 0.0F;
            p.Float(kParticleModuleVelocityX + c)[i] = 0.0F;
        }
    p.Float(kParticleVelocityY)[1] = 5.0F;
    p.Colors()[0] = ColorRGBA32(255, 0, 0, 128);
    p.Colors()[1] = ColorRGBA32(0, 255, 0, 255);
    p.Float(kParticleSizeX)[0] = 4.0F;
    p.Float(kParticleSizeX)[1] = 1.0F;
    UpdateLights(system);
    const std::vector<SharedLightData*> first = system.GetLightsModule().GetUsedLights();
    ASSERT_EQ(2u, first.size());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(places[i], first[size_t(i)]->GetWorldPosition());
    const Vector3f rest = first[0]->GetForward(), moving = first[1]->GetForward();
    EXPECT_NEAR(1.0F, rest.x, 1e-5F);
    EXPECT_NEAR(1.0F, moving.y, 1e-5F);
    EXPECT_FLOAT_EQ(2.0F * 128.0F / 255.0F, first[0]->m_Intensity);
    EXPECT_FLOAT_EQ(2.0F, first[1]->m_Intensity);
    EXPECT_FLOAT_EQ(1.0F, first[0]->m_Color.r);
    EXPECT_FLOAT_EQ(8.0F, first[0]->m_Range) << "size 4 times the template's 2";
    EXPECT_EQ(kLightSpot, first[0]->m_Type);

    // Three-axis sizes: square root of x y, or cube root of x y z for mesh particles.
    ASSERT_TRUE(p.SetUses3DSize());
    p.Float(kParticleSizeX)[0] = 2.0F;
    p.Float(kParticleSizeY)[0] = 8.0F;
    p.Float(kParticleSizeZ)[0] = 1.0F;
    UpdateLights(system);
    // The pool's last copy first: the same two copies, the other way round.
    EXPECT_EQ((std::vector<SharedLightData*>{first[1], first[0]}), system.GetLightsModule().GetUsedLights());
    EXPECT_FLOAT_EQ(8.0F, system.GetLightsModule().GetUsedLights()[0]->m_Range);
    UpdateLights(system, true);
    EXPECT_NEAR(2.0F * std::cbrt(16.0F), system.GetLightsModule().GetUsedLights()[0]->m_Range, 1e-5F);

    // Without the template there are no lights.
    system.GetLightsModule().light = nullptr;
    UpdateLights(system);
    EXPECT_TRUE(system.GetLightsModule().GetUsedLights().empty());
}

// The copies carried the stored colour and size: colour over lifetime and by speed, and the size
// modules, never reached a particle's light.
TEST_F(LightsFixture, ACopyTakesTheColourAndSizeTheParticleIsDrawnWith)
{
    Light& light = MakeTemplate(kLightPoint);
    ParticleSystem& system = MakeLit(&light, 1.0F, true);
    system.Emit(1);
    ParticleSystemParticles& p = system.GetParticles();
    p.Colors()[0] = ColorRGBA32(255, 255, 255, 255);
    p.Float(kParticleSizeX)[0] = 1.0F;
    UpdateLights(system);
    ASSERT_EQ(1u, system.GetLightsModule().GetUsedLights().size());
    EXPECT_FLOAT_EQ(2.0F, system.GetLightsModule().GetUsedLights()[0]->m_Range) << "as stored";

    // Over lifetime first (blue and alpha halved), then by speed (blue taken away).
    ColorModule& overLifetime = system.GetColorModule();
    overLifetime.enabled = true;
    overLifetime.gradient.minMaxState = kMMGColor;
    overLifetime.gradient.maxColor = ColorRGBA32(255, 0, 128, 128);
    UpdateLights(system);
    const SharedLightData& tinted = *system.GetLightsModule().GetUsedLights()[0];
    EXPECT_FLOAT_EQ(1.0F, tinted.m_Color.r);
    EXPECT_FLOAT_EQ(0.0F, tinted.m_Color.g);
    EXPECT_FLOAT_EQ(128.0F / 255.0F, tinted.m_Color.b);
    EXPECT_FLOAT_EQ(2.0F * 128.0F / 255.0F, tinted.m_Intensity) << "the tinted alpha";
    ColorBySpeedModule& bySpeed = system.GetColorBySpeedModule();
    bySpeed.enabled = true;
    bySpeed.gradient.minMaxState = kMMGColor;
    bySpeed.gradient.maxColor = ColorRGBA32(255, 255, 0, 255);
    UpdateLights(system);
    EXPECT_FLOAT_EQ(0.0F, system.GetLightsModule().GetUsedLights()[0]->m_Color.b);
    EXPECT_FLOAT_EQ(128.0F / 255.0F, system.GetLightsModule().GetUsedLights()[0]->m_Color.a);

    // Size by speed doubling the particle doubles its light's range; over lifetime multiplies too.
    SizeBySpeedModule& sizeBySpeed = system.GetSizeBySpeedModule();
    sizeBySpeed.enabled = true;
    sizeBySpeed.curve = ConstantCurve(2.0F);
    UpdateLights(system);
    EXPECT_FLOAT_EQ(4.0F, system.GetLightsModule().GetUsedLights()[0]->m_Range);
    SizeModule& sizeOverLifetime = system.GetSizeModule();
    sizeOverLifetime.enabled = true;
    sizeOverLifetime.curve = ConstantCurve(3.0F);
    UpdateLights(system);
    EXPECT_FLOAT_EQ(12.0F, system.GetLightsModule().GetUsedLights()[0]->m_Range);
}

// Light culling takes the visible copies of a template of the asked type, at most maxLights.
TEST_F(LightsFixture, CullingTakesAtMostMaxLightsVisibleCopiesOfTheAskedType)
{
    Light& light = MakeTemplate(kLightPoint);
    light.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -50));
    ParticleSystem& system = MakeLit(&light, 1.0F, true);
    system.Emit(10);
    ParticleSystemParticles& p = system.GetParticles();
    for (int i = 0; i < 10; ++i)
    {
        p.Float(kParticlePositionX)[i] = float(i) - 5.0F;
        p.Float(kParticlePositionY)[i] = 0.0F;
        // Two of them behind the camera.
        p.Float(kParticlePositionZ)[i] = i < 2 ? -20.0F : 10.0F;
    }
    UpdateLights(system);
    CullResults results;
    ShadowCullData& camera = results.shadowCullData;
    camera.viewDir = Vector3f(0, 0, 1);
    camera.nearClip = 0.3F;
    camera.farClip = 100.0F;
    Matrix4x4f projection, flip;
    projection.SetPerspective(60.0F, 1.0F, 0.3F, 100.0F);
    flip.SetScale(Vector3f(1, 1, -1));
    camera.worldToClip = projection * flip;
    LocalLightCullingParameters parameters;
    parameters.cullingMask = 0xFFFFFFFFu;
    const LightsModule& lights = system.GetLightsModule();

    ActiveLights active;
    int counter = 0;
    lights.AddCustomLights(parameters, results, active, counter, kLightSpot);
    EXPECT_EQ(0, counter) << "not the template's type";
    lights.AddCustomLights(parameters, results, active, counter, kLightPoint);
    EXPECT_EQ(8, counter);
    ASSERT_EQ(8u, active.lights.size());
    EXPECT_EQ(lights.GetUsedLights()[2], active.lights[0].lightData) << "the first visible one";
    EXPECT_FLOAT_EQ(2.0F, active.lights[0].range);
    active.Clear();
    counter = 0;
    system.GetLightsModule().maxLights = 3;
    lights.AddCustomLights(parameters, results, active, counter, kLightPoint);
    ASSERT_EQ(3, counter);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lights.GetUsedLights()[size_t(i) + 2], active.lights[size_t(i)].lightData);
}

// A limit of 0 was tested only after an append, so it never stopped and every visible copy went to
// light culling.
TEST_F(LightsFixture, AMaxLightsOfZeroGivesLightCullingNone)
{
    Light& light = MakeTemplate(kLightPoint);
    ParticleSystem& system = MakeLit(&light, 1.0F, true);
    system.Emit(4);
    ParticleSystemParticles& p = system.GetParticles();
    for (int i = 0; i < 4; ++i)
    {
        p.Float(kParticlePositionX)[i] = float(i) - 2.0F;
        p.Float(kParticlePositionY)[i] = 0.0F;
        p.Float(kParticlePositionZ)[i] = 10.0F;
    }
    UpdateLights(system);
    CullResults results;
    ShadowCullData& camera = results.shadowCullData;
    camera.viewDir = Vector3f(0, 0, 1);
    camera.nearClip = 0.3F;
    camera.farClip = 100.0F;
    Matrix4x4f projection, flip;
    projection.SetPerspective(60.0F, 1.0F, 0.3F, 100.0F);
    flip.SetScale(Vector3f(1, 1, -1));
    camera.worldToClip = projection * flip;
    LocalLightCullingParameters parameters;
    parameters.cullingMask = 0xFFFFFFFFu;
    for (int limit : {0, 4})
    {
        system.GetLightsModule().maxLights = limit;
        ActiveLights active;
        int counter = 0;
        system.GetLightsModule().AddCustomLights(parameters, results, active, counter, kLightPoint);
        EXPECT_EQ(limit, counter);
        EXPECT_EQ(size_t(limit), active.lights.size());
    }
}

// Loaded values are held in range; the stored form round-trips.
TEST(LightsModuleTest, LoadedValuesAreHeldInRangeAndRoundTrip)
{
    LightsModule module;
    module.ratio = 1.5F;
    module.maxLights = -4;
    module.rangeCurve.scalar = -1.0F;
    module.CheckConsistency();
    EXPECT_EQ(1.0F, module.ratio);
    EXPECT_EQ(0, module.maxLights);
    EXPECT_EQ(0.0F, module.rangeCurve.scalar);
    LightsModule written;
    written.enabled = true;
    written.ratio = 0.25F;
    written.randomDistribution = false;
    written.range = false;
    written.maxLights = 7;
    written.intensityCurve.scalar = 3.0F;
    LightsModule read;
    ASSERT_TRUE(TransferTest::Read(read, TransferTest::Write(written)));
    EXPECT_TRUE(read.enabled && !read.randomDistribution && !read.range && read.color && read.intensity);
    EXPECT_EQ(0.25F, read.ratio);
    EXPECT_EQ(7, read.maxLights);
    EXPECT_EQ(3.0F, read.intensityCurve.scalar);
}

// A closed-form catch-up rebuilt its particles without their light bits: a lit system caught up
// after being unseen carried no lights.
TEST_F(LightsFixture, AClosedFormCatchUpLightsItsParticlesByTheRatio)
{
    Light& light = MakeTemplate(kLightPoint);
    ParticleSystem& system = MakeLit(&light, 0.5F, false);
    system.GetReadOnlyStateForWrite().moveWithTransform = kSimLocal;
    system.GetEmissionModule().data.rateOverTime.scalar = 10.0F;
    system.GetReadOnlyStateForWrite().looping = true;
    system.Play();
    system.GetParticles().SetUsesLights();
    ASSERT_TRUE(ParticleSystem::CheckSupportsProcedural(system));
    system.Simulate(2.0F, ParticleSystem::kSimulateRestart | ParticleSystem::kSimulateFixedTimeStep);
    const size_t count = system.GetParticleCount();
    ASSERT_NEAR(20.0, double(count), 1.0);
    EXPECT_EQ(count / 2, Lit(system).size());
}
