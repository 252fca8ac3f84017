// Particles as scripts give them: set in bulk (the dead among them dying through their death
// sub-emitters, the new bounds reaching the renderer at once), emitted one by one or from
// parameters (which values the modules start, when the shape places them, how many fit), and the
// streams a script's values keep in use.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"

namespace
{
class ParticleScriptAccessTest : public ParticleFixture
{
protected:
    // A system that emits nothing by itself; a death gives it `burst` particles.
    ParticleSystem& MakeBurstChild(int burst)
    {
        ParticleSystem& child = MakeQuietSystem("Death");
        child.GetInitialModule().startLifetime.scalar = 5.0F;
        child.GetReadOnlyStateForWrite().looping = false;
        ParticleSystemEmissionData& emission = child.GetEmissionModule().data;
        emission.burstCount = 1;
        emission.burstTime[0] = 0.0F;
        emission.burstMinCount[0] = emission.burstMaxCount[0] = burst;
        return child;
    }
    static ParticleSystemParticle Record(const Vector3f& position, float lifetime)
    {
        ParticleSystemParticle r{};
        r.position = position;
        r.size = Vector3f(1, 1, 1);
        r.color = ColorRGBA32(255, 255, 255, 255);
        r.startLifetime = 2.0F;
        r.lifetime = lifetime;
        return r;
    }
};
} // namespace

TEST_F(ParticleScriptAccessTest, ParticlesSetDeadDieThroughTheirDeathSubEmittersAtOnce)
{
    // Particles set with a lifetime below 0 were removed without their death sub-emitters firing:
    // outside an update there was no command buffer to record them in.
    ParticleSystem& child = MakeBurstChild(2);
    ParticleSystem& parent = MakeQuietSystem("Parent");
    parent.GetSubModule().enabled = true;
    parent.GetSubModule().AddSubEmitter(&child, kParticleSystemSubTypeDeath, 0);
    parent.Play();
    std::vector<ParticleSystemParticle> records;
    for (int i = 0; i < 10; ++i)
        records.push_back(Record(Vector3f(float(i), 0, 0), i % 3 == 1 ? -1.0F : 1.0F));
    parent.SetParticlesExternal(records.data(), int(records.size()));
    EXPECT_EQ(7u, parent.GetParticleCount());
    EXPECT_EQ(6u, child.GetParticleCount());
    // Nothing is left over for the next update to emit again.
    Frame(0.02F);
    EXPECT_EQ(6u, child.GetParticleCount());
    EXPECT_EQ(7u, parent.GetParticleCount());
}

TEST_F(ParticleScriptAccessTest, SetParticlesReachTheRenderersBoundsInTheSameFrame)
{
    // The renderer kept the bounds of the last update, so culling dropped particles set far away.
    ParticleSystem& system = MakeQuietSystem();
    ParticleSystemRenderer& renderer = *system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
    system.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 10, 0));
    ParticleSystemParticle far = Record(Vector3f(50, 0, 0), 1.0F);
    system.SetParticlesExternal(&far, 1);
    EXPECT_TRUE(renderer.GetWorldBounds().IsInside(Vector3f(50, 10, 0)));
}

TEST_F(ParticleScriptAccessTest, AScriptsSizesPerAxisAndThreeAxisTurnsStayUntilPlay)
{
    // Sizes per axis given by a script were drawn with the x size after the next update, since no
    // module asked for three.
    ParticleSystem& system = MakeQuietSystem();
    system.Play();
    ParticleSystemParticle r = Record(Vector3f(0, 0, 0), 1.5F);
    r.size = Vector3f(1, 2, 3);
    r.rotation = Vector3f(0.5F, 0, 0);
    r.rotationalSpeed = Vector3f(0, 0, 5);
    system.SetParticlesExternal(&r, 1);
    Frame(0.02F);
    Frame(0.02F);
    ParticleSystemParticle back{};
    system.GetParticlesExternal(&back, 1);
    // The updates ran: the particle aged.
    EXPECT_LT(back.lifetime, 1.5F);
    system.GetParticlesExternal(&back, 1);
    EXPECT_EQ(Vector3f(1, 2, 3), back.size);
    // The quads are drawn with the y size only while the storage uses sizes per axis.
    EXPECT_TRUE(system.GetParticles().Uses3DSize());
    EXPECT_EQ(0.5F, back.rotation.x);
    // Setting particles never adds rotational speed.
    EXPECT_EQ(Vector3f(0, 0, 0), back.rotationalSpeed);
    system.Stop(kStopEmittingAndClear);
    system.Play();
    system.Emit(1);
    Frame(0.02F);
    EXPECT_FALSE(system.GetParticles().Uses3DSize());
}

TEST_F(ParticleScriptAccessTest, EmitParametersChooseWhatTheModulesAndTheShapeStart)
{
    struct Case
    {
        const char* what;
        bool positionSet, applyShape, velocitySet;
        // Expected: the position exactly the given one; the velocity exactly the given one; the
        // velocity along the emitter's z at the start speed; the shape placed the particles.
        bool atGiven, givenVelocity, alongZ, shaped;
    } const cases[] = {
        {"given position", true, false, false, true, false, true, false},
        {"given position and velocity", true, false, true, true, true, false, false},
        {"given position offset by the shape", true, true, false, false, false, false, true},
        {"placed by the shape", false, false, false, false, false, false, true},
    };
    const Vector3f given(20, 0, 0), givenVelocity(0, 7, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ParticleSystem& system = MakeQuietSystem();
        system.GetInitialModule().startSpeed.scalar = 3.0F;
        system.GetInitialModule().startLifetime.scalar = 4.0F;
        ShapeModule& shape = system.GetShapeModule();
        shape.enabled = true;
        shape.type = kShapeSphere;
        shape.radius = 5.0F;
        ParticleSystemEmitParams params{};
        params.particle.position = given;
        params.particle.velocity = givenVelocity;
        params.positionSet = c.positionSet;
        params.velocitySet = c.velocitySet;
        params.applyShapeToPosition = c.applyShape;
        system.EmitParticlesExternal(params, 8);
        ASSERT_EQ(8u, system.GetParticleCount());
        EXPECT_TRUE(system.IsPlaying());
        std::vector<ParticleSystemParticle> back(8);
        system.GetParticlesExternal(back.data(), 8);
        bool moved = false;
        for (const ParticleSystemParticle& r : back)
        {
            const Vector3f centre = c.positionSet ? given : Vector3f(0, 0, 0);
            EXPECT_LE(Magnitude(r.position - centre), 5.0001F);
            moved |= r.position != centre;
            if (c.atGiven)
            {
                EXPECT_EQ(given, r.position);
            }
            if (c.givenVelocity)
            {
                EXPECT_EQ(givenVelocity, r.velocity);
            }
            if (c.alongZ)
            {
                EXPECT_EQ(Vector3f(0, 0, 3), r.velocity);
            }
            if (c.shaped)
            {
                EXPECT_NEAR(3.0F, Magnitude(r.velocity), 1e-4F);
            }
            EXPECT_NEAR(4.0F, r.startLifetime, 1e-4F);
        }
        EXPECT_EQ(c.shaped, moved);
        DestroyObjectHighLevel(system.GetGameObjectPtr());
        m_GameObjects.pop_back();
    }
}

TEST_F(ParticleScriptAccessTest, EmissionFromScriptsAddsOnlyWhatFitsAndStillPlays)
{
    // One given particle into a full system: nothing is added, yet the system plays.
    ParticleSystem& full = MakeQuietSystem("Full");
    full.GetInitialModule().maxNumParticles = 2;
    std::vector<ParticleSystemParticle> two(2, Record(Vector3f(0, 0, 0), 1.0F));
    full.SetParticlesExternal(two.data(), 2);
    ASSERT_FALSE(full.IsPlaying());
    ParticleSystemParticle one = Record(Vector3f(1, 2, 3), 1.0F);
    full.EmitParticleExternal(one);
    EXPECT_EQ(2u, full.GetParticleCount());
    EXPECT_TRUE(full.IsPlaying());

    ParticleSystem& system = MakeQuietSystem();
    system.GetInitialModule().maxNumParticles = 10;
    std::vector<ParticleSystemParticle> five(5, Record(Vector3f(0, 0, 0), 1.0F));
    system.SetParticlesExternal(five.data(), 5);
    ParticleSystemEmitParams params{};
    // A count near the int limit: the room left is filled and nothing is sized by the count.
    for (int count : {-3, 0, INT_MAX, INT_MAX})
    {
        system.EmitParticlesExternal(params, count);
        EXPECT_EQ(count > 0 ? 10u : 5u, system.GetParticleCount()) << count;
        // A negative or empty count emits nothing and does not start the system.
        EXPECT_EQ(count > 0, system.IsPlaying()) << count;
    }
}

TEST_F(ParticleScriptAccessTest, MainSettingsAsScriptsSetThem)
{
    ParticleSystem& system = MakeQuietSystem();
    system.SetStartColor(ColorRGBAf(1.5F, -0.2F, 0.5F, 1.0F));
    EXPECT_EQ(ColorRGBA32(255, 0, 128, 255), system.GetInitialModule().startColor.maxColor);
    EXPECT_FLOAT_EQ(128.0F / 255.0F, system.GetStartColor().b);
    system.SetAutoRandomSeed(true);
    system.SetRandomSeed(77);
    EXPECT_FALSE(system.GetAutoRandomSeed());
    system.SetAutoRandomSeed(true);
    EXPECT_EQ(77u, system.GetRandomSeed());
    int x = 0, y = 0;
    UVModule& sheet = system.GetUVModule();
    sheet.tilesX = 3;
    sheet.tilesY = 2;
    sheet.enabled = false;
    system.GetNumTiles(x, y);
    EXPECT_EQ(1, x);
    EXPECT_EQ(1, y);
    sheet.enabled = true;
    system.GetNumTiles(x, y);
    EXPECT_EQ(3, x);
    EXPECT_EQ(2, y);
    // The setters of values the closed form depends on take the system out of it.
    const struct
    {
        void (ParticleSystem::*set)(float);
        float (ParticleSystem::*get)() const;
        bool invalidates;
    } scalars[] = {{&ParticleSystem::SetStartDelay, &ParticleSystem::GetStartDelay, false},
                   {&ParticleSystem::SetStartLifeTime, &ParticleSystem::GetStartLifeTime, true},
                   {&ParticleSystem::SetStartSpeed, &ParticleSystem::GetStartSpeed, true},
                   {&ParticleSystem::SetStartSize, &ParticleSystem::GetStartSize, false},
                   {&ParticleSystem::SetStartRotation, &ParticleSystem::GetStartRotation, false},
                   {&ParticleSystem::SetGravityModifier, &ParticleSystem::GetGravityModifier, true}};
    for (const auto& s : scalars)
    {
        system.GetStateForWrite().settingsDirty = false;
        (system.*s.set)(-2.5F);
        EXPECT_EQ(-2.5F, (system.*s.get)());
        EXPECT_EQ(s.invalidates, system.GetState().settingsDirty);
    }
}
