// The animator: colour over life, damping, growth, forces and the turn, removal of the dead (the
// record moved into a hole is aged in the same pass), the stored form and automatic destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Runtime/LegacyParticles/Tests/LegacyParticleTestSupport.h"
#include "Runtime/Objects/DelayedCallManager.h"

namespace
{
class ParticleAnimatorTest : public LegacyParticleTest
{
protected:
    ParticleAnimator& Animator()
    {
        GameObject& go = Legacy("Animated", Vector3f(0, 0, 0), "ParticleAnimator");
        return Get<ParticleAnimator>(go);
    }
    static Particle Make(float energy, float startEnergy, const Vector3f& velocity = Vector3f(0, 0, 0))
    {
        Particle p;
        p.position = Vector3f(0, 0, 0);
        p.velocity = velocity;
        p.size = 1.0F;
        p.rotation = 0.0F;
        p.angularVelocity = 0.0F;
        p.energy = energy;
        p.startEnergy = startEnergy;
        p.color = ColorRGBA32(255, 255, 255, 255);
        return p;
    }
    // One pass of dt over the given particles in world space.
    static ParticleArray Run(ParticleAnimator& animator, std::initializer_list<Particle> in, float dt,
                             PrivateParticleInfo* infoOut = nullptr)
    {
        ParticleArray particles;
        for (const Particle& p : in)
            particles.push_back(p);
        PrivateParticleInfo info;
        info.useWorldSpace = true;
        info.maxEmitterParticleSize = 0.5F;
        info.maxEnergy = 3.0F;
        animator.UpdateAnimator(particles, info, dt);
        if (infoOut != nullptr)
            *infoOut = info;
        return particles;
    }
};

struct AlphaCase
{
    float energy;
    uint8_t alpha;
};

// With the default keys (alpha 10, 180, 255, 180, 10 from birth to death): 87.5 % of life left
// gives t = 3.5, w = 128 and alpha 95; 10 % gives 77; a newborn 10; the end of life 10; a NaN
// energy takes the last key.
TEST_F(ParticleAnimatorTest, ColourFollowsTheFiveKeysOverLife)
{
    ParticleAnimator& animator = Animator();
    const AlphaCase cases[] = {{2.625F, 95}, {0.3F, 77}, {3.0F, 10}, {1.5F, 255}, {0.0001F, 10}, {0.75F, 180}};
    for (const AlphaCase& c : cases)
    {
        const ParticleArray out = Run(animator, {Make(c.energy, 3.0F)}, 0.0F);
        ASSERT_EQ(1u, out.size());
        EXPECT_EQ(c.alpha, out[0].color.a) << c.energy;
        EXPECT_EQ(255, out[0].color.r);
    }
    const ParticleArray nan = Run(animator, {Make(std::nanf(""), 3.0F)}, 0.0F);
    ASSERT_EQ(1u, nan.size()) << "a NaN energy is not 0 or below";
    EXPECT_EQ(10, nan[0].color.a);

    // The blend works on two channels at a time and must give exactly these bytes.
    EXPECT_EQ(ColorRGBA32(128, 64, 32, 200),
              BlendLegacyParticleColor(ColorRGBA32(128, 64, 32, 200), ColorRGBA32(0, 0, 0, 0), 0));
    EXPECT_EQ(ColorRGBA32(64, 159, 16, 100),
              BlendLegacyParticleColor(ColorRGBA32(128, 64, 32, 200), ColorRGBA32(0, 255, 0, 0), 128));
    animator.m_DoesAnimateColor = false;
    EXPECT_EQ(255, Run(animator, {Make(2.625F, 3.0F)}, 0.0F)[0].color.a);
}

struct MotionCase
{
    float damping;
    float sizeGrow;
    Vector3f force;
    float dt;
    Vector3f velocity;
    float size;
};

// Damping 0.5 halves the velocity in a second, 0 clears it (leaving the frame's force), 1 keeps
// it; growth 1 doubles the size in a second; the position moves by the new velocity.
TEST_F(ParticleAnimatorTest, DampingGrowthAndForcesPerSecond)
{
    const MotionCase cases[] = {
        {0.5F, 0.0F, Vector3f(0, 0, 0), 1.0F, Vector3f(2, 0, 0), 1.0F},
        {0.0F, 0.0F, Vector3f(0, -3, 0), 1.0F, Vector3f(0, -3, 0), 1.0F},
        {1.0F, 1.0F, Vector3f(0, 0, 0), 1.0F, Vector3f(4, 0, 0), 2.0F},
        {0.25F, 3.0F, Vector3f(1, 0, 0), 0.5F, Vector3f(2.5F, 0, 0), 2.0F},
    };
    for (const MotionCase& c : cases)
    {
        ParticleAnimator& animator = Animator();
        animator.m_Damping = c.damping;
        animator.m_SizeGrow = c.sizeGrow;
        animator.m_Force = c.force;
        const ParticleArray out = Run(animator, {Make(10.0F, 10.0F, Vector3f(4, 0, 0))}, c.dt);
        ASSERT_EQ(1u, out.size());
        EXPECT_EQ(c.velocity, out[0].velocity) << c.damping;
        EXPECT_EQ(c.velocity * c.dt, out[0].position);
        EXPECT_FLOAT_EQ(c.size, out[0].size);
        EXPECT_EQ(10.0F - c.dt, out[0].energy);
    }
}

// The largest size a particle reaches: maxSize x (1 + sizeGrow) ^ maxEnergy, maxSize itself when
// shrinking; the turn about (0, 2, 0) rotates about y by about 2 dt.
TEST_F(ParticleAnimatorTest, LargestSizeAndTheVelocityTurn)
{
    ParticleAnimator& animator = Animator();
    animator.m_SizeGrow = 1.0F;
    PrivateParticleInfo info;
    Run(animator, {Make(1.0F, 1.0F)}, 0.1F, &info);
    EXPECT_FLOAT_EQ(0.5F * 8.0F, info.maxParticleSize);
    animator.m_SizeGrow = -0.5F;
    const ParticleArray shrunk = Run(animator, {Make(1.0F, 1.0F)}, 1.0F, &info);
    EXPECT_EQ(0.5F, info.maxParticleSize);
    EXPECT_EQ(0.0F, shrunk.size()) << "energy 1 less a second";

    animator.m_SizeGrow = 0.0F;
    animator.m_WorldRotationAxis = Vector3f(0, 2, 0);
    const ParticleArray turned = Run(animator, {Make(5.0F, 5.0F, Vector3f(1, 0, 0))}, 0.01F);
    ASSERT_EQ(1u, turned.size());
    EXPECT_FLOAT_EQ(1.0F, turned[0].velocity.x);
    EXPECT_FLOAT_EQ(-0.02F, turned[0].velocity.z);
}

// A particle reaching energy 0 is removed in that frame and the last one moved into its slot is
// aged in the same pass (here it dies too, and the one after it survives, aged once).
TEST_F(ParticleAnimatorTest, TheRecordMovedIntoAHoleIsAgedInTheSamePass)
{
    ParticleAnimator& animator = Animator();
    const ParticleArray out =
        Run(animator, {Make(0.5F, 1.0F), Make(2.0F, 2.0F), Make(3.0F, 3.0F), Make(0.5F, 1.0F)}, 0.5F);
    ASSERT_EQ(2u, out.size());
    EXPECT_EQ(2.5F, out[0].energy) << "the third moved into the first slot";
    EXPECT_EQ(1.5F, out[1].energy);
    animator.m_StopSimulation = true;
    const ParticleArray frozen = Run(animator, {Make(0.5F, 1.0F)}, 0.5F);
    EXPECT_EQ(0.5F, frozen[0].energy);
}

// Damping is held to 0 ... 1 after every transfer: a stored 2 reads as 1; the automatic
// destruction is stored as a boolean and reading true arms it.
TEST_F(ParticleAnimatorTest, StoredFormHoldsTheDamping)
{
    ParticleAnimator& source = Animator();
    source.m_Damping = 2.0F;
    source.m_Force = Vector3f(1, 2, 3);
    source.m_ColorAnimation[2] = ColorRGBA32(1, 2, 3, 4);
    source.m_Autodestruct = ParticleAnimator::kAutodestructDue;
    source.m_StopSimulation = true;
    const std::vector<uint8_t> bytes = TransferTest::Write(source);
    ParticleAnimator& read = Animator();
    ASSERT_TRUE(TransferTest::Read(read, bytes));
    EXPECT_EQ(1.0F, read.m_Damping);
    EXPECT_EQ(Vector3f(1, 2, 3), read.m_Force);
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), read.m_ColorAnimation[2]);
    EXPECT_EQ(ParticleAnimator::kAutodestructArmed, read.m_Autodestruct);
    EXPECT_TRUE(read.m_StopSimulation);
}

// A one-shot emitter with an armed animator: the burst is emitted, the state turns due, and the
// frame after the last particle dies the game object is destroyed.
TEST_F(ParticleAnimatorTest, AutodestructEndsTheGameObjectAfterTheBurst)
{
    GameObject& go = Legacy("Burst", Vector3f(0, 0, 0), "EllipsoidParticleEmitter", "ParticleAnimator");
    EllipsoidParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(go);
    emitter.m_OneShot = true;
    emitter.m_MinEnergy = emitter.m_MaxEnergy = 0.25F;
    emitter.m_MinEmission = emitter.m_MaxEmission = 5.0F;
    ParticleAnimator& animator = Get<ParticleAnimator>(go);
    animator.m_Autodestruct = ParticleAnimator::kAutodestructArmed;
    const int id = go.GetInstanceID();
    Frame(0.1F);
    EXPECT_EQ(5u, emitter.GetParticles().size());
    EXPECT_EQ(ParticleAnimator::kAutodestructDue, animator.m_Autodestruct);
    int frames = 0;
    while (::Object::IDToPointer(id) != nullptr && frames < 20)
    {
        Frame(0.1F);
        GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate);
        ++frames;
    }
    EXPECT_EQ(nullptr, ::Object::IDToPointer(id));
    // 0.25 s of life and one frame's extra: gone in the third frame, destroyed in the fourth.
    EXPECT_EQ(4, frames);
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &go));

    // Armed but never fed: it stays until emission is switched off after having been on.
    GameObject& idle = Legacy("Idle", Vector3f(0, 0, 0), "EllipsoidParticleEmitter", "ParticleAnimator");
    Get<EllipsoidParticleEmitter>(idle).m_MaxEmission = 0.0F;
    Get<EllipsoidParticleEmitter>(idle).m_MinEmission = 0.0F;
    Get<ParticleAnimator>(idle).m_Autodestruct = ParticleAnimator::kAutodestructArmed;
    const int idleID = idle.GetInstanceID();
    Frame(0.1F);
    GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_NE(nullptr, ::Object::IDToPointer(idleID));
    Get<EllipsoidParticleEmitter>(idle).SetEmit(false);
    Frame(0.1F);
    GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_EQ(nullptr, ::Object::IDToPointer(idleID));
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &idle));
}
} // namespace
