// The legacy emitter: timed and one-shot emission counts, the capacity rules, the emitter's motion
// in world and local space, the script-side copies, the stored form and the replay after a load.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/LegacyParticles/Tests/LegacyParticleTestSupport.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class ParticleEmitterTest : public LegacyParticleTest
{
protected:
    // An ellipsoid emitter of zero radius at position: its particles start at the emitter.
    EllipsoidParticleEmitter& Point(const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject& go = Legacy("Emitter", position, "EllipsoidParticleEmitter");
        EllipsoidParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(go);
        emitter.m_Ellipsoid = Vector3f(0, 0, 0);
        return emitter;
    }
};

struct TimedCase
{
    float rate;
    float life;
    float dt;
    int frames;
};

// The fraction carried from frame to frame makes the count follow rate x time to within one
// particle, also at less than one particle a frame; nothing dies without an animator.
TEST_F(ParticleEmitterTest, TimedEmissionFollowsRateTimesElapsedTime)
{
    const TimedCase cases[] = {
        {50.0F, 3.0F, 1.0F / 60.0F, 60}, {7.0F, 10.0F, 1.0F / 30.0F, 90}, {0.5F, 100.0F, 0.1F, 50},
        {100.0F, 2.0F, 0.02F, 50},       {1000.0F, 1.0F, 0.001F, 333},    {3.0F, 20.0F, 0.25F, 7},
    };
    for (const TimedCase& c : cases)
    {
        EllipsoidParticleEmitter& emitter = Point();
        emitter.m_MinEmission = emitter.m_MaxEmission = c.rate;
        emitter.m_MinEnergy = emitter.m_MaxEnergy = c.life;
        for (int f = 0; f < c.frames; ++f)
            Frame(c.dt);
        const float expected = c.rate * c.dt * float(c.frames);
        EXPECT_NEAR(expected, float(emitter.GetParticles().size()), 1.0F) << c.rate << " per second for " << c.frames;
        DestroyObjectHighLevel(emitter.GetGameObjectPtr());
        m_Objects.pop_back();
    }
}

// Defaults reserve 151 (150 + 0.99999994 in single precision), and timed emission never goes past
// the reservation; the first frame at 50 per second and 1/60 s emits nothing.
TEST_F(ParticleEmitterTest, DefaultsReserve151AndTheFirstFrameEmitsNothing)
{
    EllipsoidParticleEmitter& emitter = Point();
    Frame(1.0F / 60.0F);
    EXPECT_EQ(0u, emitter.GetParticles().size());
    EXPECT_EQ(151u, emitter.GetParticles().capacity());
    EXPECT_NEAR(50.0F / 60.0F, emitter.GetEmissionFrac(), 1e-6F);
    for (int f = 0; f < 600; ++f)
        Frame(1.0F / 60.0F);
    EXPECT_EQ(151u, emitter.GetParticles().size());
    EXPECT_EQ(151u, emitter.GetParticles().capacity());
}

// No update at all when the delta time is below 0.0001 or the world is not playing.
TEST_F(ParticleEmitterTest, NoFrameBelowTheSmallestDeltaOrWhileTheWorldIsNotPlaying)
{
    EllipsoidParticleEmitter& emitter = Point();
    emitter.m_MinEmission = emitter.m_MaxEmission = 1000.0F;
    Frame(0.00009F);
    EXPECT_EQ(0.0F, emitter.GetEmissionFrac());
    SetIsWorldPlaying(false);
    Frame(0.1F);
    EXPECT_EQ(0u, emitter.GetParticles().size());
    SetIsWorldPlaying(true);
    Frame(0.1F);
    EXPECT_EQ(100u, emitter.GetParticles().size());
}

// One-shot 10 and 30: one draw r gives 10r + 30(1 - r), its integer part after adding 0.5, in one
// frame; nothing more while any particle lives; a cleared emitter fires again.
TEST_F(ParticleEmitterTest, OneShotFiresOneBurstFromOneDraw)
{
    EllipsoidParticleEmitter& emitter = Point();
    emitter.m_OneShot = true;
    emitter.m_MinEmission = 10.0F;
    emitter.m_MaxEmission = 30.0F;
    for (int burst = 0; burst < 3; ++burst)
    {
        Rand next = ParticleEmitter::GetEmitterRand();
        const float r = float(next.Get() & 0x7FFFFFu) * 1.192093e-7F;
        const int expected = int(std::min(30.0F, r * 10.0F + (1.0F - r) * 30.0F) + 0.5F);
        Frame(0.02F);
        ASSERT_EQ(size_t(expected), emitter.GetParticles().size()) << "burst " << burst;
        Frame(0.02F);
        Frame(0.02F);
        EXPECT_EQ(size_t(expected), emitter.GetParticles().size());
        emitter.ClearParticles();
    }
}

// Stored settings are not range-checked on load: a negative maxEmission x maxEnergy (or a negative
// one-shot maxEmission) gave a negative reservation and count, which filled whatever room the
// particle array had.
TEST_F(ParticleEmitterTest, NegativeStoredEmissionReservesAndEmitsNothing)
{
    LogCapture log;
    for (const bool oneShot : {false, true})
    {
        EllipsoidParticleEmitter& emitter = Point();
        SimpleParticle kept[3] = {};
        for (SimpleParticle& p : kept)
            p.energy = 100.0F;
        emitter.WriteParticles(kept, 3);
        // Growing by one leaves room behind the particles.
        emitter.Emit(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0F, 100.0F, ColorRGBA32(), 0.0F, 0.0F);
        const size_t capacity = emitter.GetParticles().capacity();
        ASSERT_GT(capacity, 4u);
        emitter.m_OneShot = oneShot;
        emitter.m_MinEmission = 20.0F;
        emitter.m_MaxEmission = -50.0F;
        for (int f = 0; f < 5; ++f)
            Frame(0.1F);
        EXPECT_EQ(4u, emitter.GetParticles().size()) << oneShot;
        EXPECT_EQ(capacity, emitter.GetParticles().capacity()) << oneShot;
    }
    EXPECT_EQ("", log.Text());
}

// The first emission snaps both positions: no spread, no inherited speed. After that the particles
// spread along the emitter's path and take emitterVelocityScale of its speed; in local space
// neither happens and worldVelocity turns into the emitter's axes.
TEST_F(ParticleEmitterTest, WorldSpaceInheritsTheEmittersMotionLocalSpaceNever)
{
    EllipsoidParticleEmitter& world = Point(Vector3f(0, 0, 0));
    world.m_MinEmission = world.m_MaxEmission = 100.0F;
    world.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(10, 0, 0));
    Frame(0.1F);
    ASSERT_EQ(10u, world.GetParticles().size());
    for (const Particle& p : world.GetParticles())
    {
        EXPECT_EQ(Vector3f(10, 0, 0), p.position);
        EXPECT_EQ(Vector3f(0, 0, 0), p.velocity);
    }
    world.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(20, 0, 0));
    Frame(0.1F);
    ASSERT_EQ(20u, world.GetParticles().size());
    float lowest = 1e9F, highest = -1e9F;
    for (size_t i = 10; i < 20; ++i)
    {
        const Particle& p = world.GetParticles()[i];
        // 100 units a second times 0.05.
        EXPECT_NEAR(5.0F, p.velocity.x, 1e-4F);
        lowest = std::min(lowest, p.position.x);
        highest = std::max(highest, p.position.x);
    }
    EXPECT_GE(lowest, 10.0F);
    EXPECT_LE(highest, 20.0F + 5.0F * 0.1F);
    EXPECT_GT(highest - lowest, 3.0F) << "spread along the path";

    EllipsoidParticleEmitter& local = Point(Vector3f(0, 0, 0));
    local.m_UseWorldSpace = false;
    local.m_MinEmission = local.m_MaxEmission = 100.0F;
    local.m_WorldVelocity = Vector3f(1, 0, 0);
    Transform& transform = *local.GetGameObject().QueryComponentTransform();
    transform.SetRotation(EulerToQuaternion(Vector3f(0, 3.14159265F / 2.0F, 0)));
    for (int f = 0; f < 3; ++f)
    {
        transform.SetPosition(Vector3f(5.0F * float(f), 0, 0));
        Frame(0.1F);
    }
    const Vector3f expected = transform.InverseTransformDirection(Vector3f(1, 0, 0));
    ASSERT_EQ(30u, local.GetParticles().size());
    for (const Particle& p : local.GetParticles())
    {
        EXPECT_NEAR(expected.x, p.velocity.x, 1e-5F);
        EXPECT_NEAR(expected.z, p.velocity.z, 1e-5F);
        EXPECT_LE(Magnitude(p.position), 0.1F + 1e-5F) << "no path in local space";
    }
}

// Writing 20,000 records keeps 16250 and logs once; records of energy 0 or below are dropped (in
// order) though the bounds still cover them; the explicit Emit at 16250 does nothing.
TEST_F(ParticleEmitterTest, WritingParticlesHoldsTheLimitAndDropsTheDead)
{
    EllipsoidParticleEmitter& emitter = Point();
    std::vector<SimpleParticle> many(20000);
    for (size_t i = 0; i < many.size(); ++i)
    {
        many[i] = SimpleParticle{};
        many[i].energy = 1.0F;
        many[i].position = Vector3f(float(i), 0, 0);
    }
    {
        LogCapture log;
        emitter.WriteParticles(many.data(), int(many.size()));
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("You are assigning more than 16250 particles", Message(log.Lines()[0].text));
    }
    EXPECT_EQ(16250u, emitter.GetParticles().size());
    EXPECT_EQ(16249.0F, emitter.GetParticles().back().position.x);
    emitter.Emit(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0F, 1.0F, ColorRGBA32(), 0.0F, 0.0F);
    EXPECT_EQ(16250u, emitter.GetParticles().size());

    SimpleParticle in[4] = {};
    const float energies[4] = {1.0F, 0.0F, -2.0F, 0.5F};
    for (int i = 0; i < 4; ++i)
    {
        in[i].position = Vector3f(float(i) - 10.0F, float(i), 0);
        in[i].energy = energies[i];
        in[i].startEnergy = 0.75F;
        in[i].rotation = 90.0F;
        in[i].color[0] = 2.0F;
        in[i].color[1] = std::nanf("");
        in[i].color[2] = 0.5F;
        in[i].color[3] = -1.0F;
    }
    emitter.WriteParticles(in, 4);
    ASSERT_EQ(2u, emitter.GetParticles().size());
    const Particle& first = emitter.GetParticles()[0];
    const Particle& last = emitter.GetParticles()[1];
    EXPECT_EQ(-10.0F, first.position.x);
    EXPECT_EQ(-7.0F, last.position.x);
    EXPECT_EQ(1.0F, first.startEnergy) << "at least the energy";
    EXPECT_EQ(0.75F, last.startEnergy);
    EXPECT_NEAR(3.14159265F / 2.0F, first.rotation, 1e-6F);
    EXPECT_EQ(ColorRGBA32(255, 0, 128, 0), first.color);
    EXPECT_EQ(3.0F, emitter.GetPrivateInfo().aabb.m_Max.y) << "dropped records still in the bounds";

    SimpleParticle out[2];
    emitter.ReadParticles(out, 0, 2);
    EXPECT_EQ(-7.0F, out[1].position.x);
    EXPECT_NEAR(90.0F, out[0].rotation, 1e-4F);
    EXPECT_EQ(1.0F, out[0].color[0]);
    EXPECT_EQ(128.0F / 255.0F, out[0].color[2]);
}

// A read with a negative first index or past the end logged nothing and copied what lay outside
// the particles.
TEST_F(ParticleEmitterTest, ReadingOutsideTheParticlesLogsAndCopiesNothing)
{
    EllipsoidParticleEmitter& emitter = Point();
    SimpleParticle in[3] = {};
    for (SimpleParticle& p : in)
        p.energy = 1.0F;
    emitter.WriteParticles(in, 3);
    const int ranges[][2] = {{-1, 1}, {0, 4}, {3, 1}, {2, 2}, {1, 0x7FFFFFFF}, {-2, 0}};
    for (const auto& range : ranges)
    {
        SimpleParticle out[4];
        std::memset(static_cast<void*>(out), 0x5A, sizeof(out));
        SimpleParticle untouched[4];
        std::memset(static_cast<void*>(untouched), 0x5A, sizeof(untouched));
        LogCapture log;
        emitter.ReadParticles(out, range[0], range[1]);
        ASSERT_EQ(1u, log.Count()) << range[0] << ", " << range[1];
        EXPECT_EQ("Reading out of bounds particles", Message(log.Lines()[0].text));
        EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
        EXPECT_EQ(0, std::memcmp(out, untouched, sizeof(out)));
    }
}

// The generators are put back to their seeds after each scene load, so the same scene loaded twice
// replays the same particles bit for bit (emitter, shape and animator draws alike).
TEST_F(ParticleEmitterTest, TheSameSceneAfterEachLoadReplaysTheSameParticles)
{
    std::vector<uint8_t> runs[2];
    for (std::vector<uint8_t>& bytes : runs)
    {
        // Something else drew meanwhile.
        ParticleEmitter::GetEmitterRand().Get();
        EllipsoidParticleEmitter::GetEllipsoidEmitterRand().Get();
        ParticleAnimator::GetAnimatorRand().Get();
        GlobalCallbacks::Get().cleanupAfterLoad.Invoke();
        GameObject& go = Legacy("Emitter", Vector3f(1, 2, 3), "EllipsoidParticleEmitter", "ParticleAnimator");
        EllipsoidParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(go);
        emitter.m_MinEmission = 20.0F;
        emitter.m_MaxEmission = 80.0F;
        emitter.m_MinEnergy = 0.5F;
        emitter.m_RndVelocity = Vector3f(1, 2, 3);
        emitter.m_RndRotation = true;
        emitter.m_TangentVelocity = Vector3f(1, 1, 1);
        Get<ParticleAnimator>(go).m_RndForce = Vector3f(4, 4, 4);
        for (int f = 0; f < 40; ++f)
        {
            go.QueryComponentTransform()->SetPosition(Vector3f(float(f), 2, 3));
            Frame(1.0F / 30.0F);
        }
        bytes = Bytes(emitter.GetParticles());
        DestroyObjectHighLevel(&go);
        m_Objects.pop_back();
    }
    EXPECT_GT(runs[0].size(), 20 * sizeof(Particle));
    EXPECT_EQ(runs[0], runs[1]);
}

// An emitter with its own flag off keeps its particles frozen and stays listed; deactivating the
// game object takes it off the list.
TEST_F(ParticleEmitterTest, ADisabledEmitterIsFrozenAndADeactivatedOneUnlisted)
{
    GameObject& go = Legacy("Emitter", Vector3f(0, 0, 0), "EllipsoidParticleEmitter", "ParticleAnimator");
    EllipsoidParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(go);
    emitter.m_RndVelocity = Vector3f(1, 1, 1);
    Frame(0.1F);
    ASSERT_TRUE(emitter.IsListed());
    const std::vector<uint8_t> before = Bytes(emitter.GetParticles());
    emitter.SetEnabled(false);
    Frame(0.1F);
    EXPECT_EQ(before, Bytes(emitter.GetParticles()));
    EXPECT_TRUE(emitter.IsListed());
    emitter.SetEnabled(true);
    Frame(0.1F);
    EXPECT_NE(before, Bytes(emitter.GetParticles()));
    go.Deactivate(kNormalDeactivate);
    EXPECT_FALSE(emitter.IsListed());
}

// Version 1 kept the emitter speed's share 40 times larger: the safe reader divides it, the
// streamed readers do not; every setting survives the current form.
TEST_F(ParticleEmitterTest, StoredFormAndTheVersionOneVelocityScale)
{
    EllipsoidParticleEmitter& source = Point();
    source.m_EmitterVelocityScale = 2.0F;
    source.m_MaxEmission = 12.5F;
    source.m_TangentVelocity = Vector3f(1, 2, 3);
    source.m_OneShot = true;
    source.m_UseWorldSpace = false;
    source.m_MinEmitterRange = 0.25F;
    const std::vector<uint8_t> bytes = TransferTest::Write(source);

    EllipsoidParticleEmitter& streamed = Point();
    ASSERT_TRUE(TransferTest::Read(streamed, bytes));
    EXPECT_EQ(2.0F, streamed.m_EmitterVelocityScale);
    EXPECT_EQ(12.5F, streamed.m_MaxEmission);
    EXPECT_EQ(Vector3f(1, 2, 3), streamed.m_TangentVelocity);
    EXPECT_TRUE(streamed.m_OneShot);
    EXPECT_FALSE(streamed.m_UseWorldSpace);
    EXPECT_EQ(0.25F, streamed.m_MinEmitterRange);
    EXPECT_EQ(bytes, TransferTest::Write(streamed));

    TypeTree tree = StoredLayoutOf(source);
    EllipsoidParticleEmitter& current = Point();
    SafeReadObject(current, tree, bytes);
    EXPECT_EQ(2.0F, current.m_EmitterVelocityScale);
    // The emitter's record is the root's: its version says how the settings were stored.
    tree.GetNode(0).m_Version = 1;
    EllipsoidParticleEmitter& old = Point();
    SafeReadObject(old, tree, bytes);
    EXPECT_EQ(0.05F, old.m_EmitterVelocityScale);
    EXPECT_EQ(12.5F, old.m_MaxEmission);
}
} // namespace

namespace
{
// The stored layouts as files describe them: field types, names, sizes and meta flags in order.
TEST_F(ParticleEmitterTest, StoredLayoutsOfTheFourComponents)
{
    GameObject& go =
        Legacy("Stored", Vector3f(0, 0, 0), "MeshParticleEmitter", "ParticleAnimator", "WorldParticleCollider");
    GameObject& other = Legacy("Ellipsoid", Vector3f(0, 0, 0), "EllipsoidParticleEmitter");
    const std::string mesh = TransferTest::DescribeTree(StoredLayoutOf(Get<MeshParticleEmitter>(go)));
    const std::string ellipsoid = TransferTest::DescribeTree(StoredLayoutOf(Get<EllipsoidParticleEmitter>(other)));
    const std::string animator = TransferTest::DescribeTree(StoredLayoutOf(Get<ParticleAnimator>(go)));
    const std::string collider = TransferTest::DescribeTree(StoredLayoutOf(Get<WorldParticleCollider>(go)));
    for (const char* expected :
         {"bool m_Enabled 1 0x1\n", " bool m_Emit 1 0x4000\n", " float minSize 4 0x0\n",
          " Vector3f worldVelocity 12 0x200000\n", " float emitterVelocityScale 4 0x0\n",
          " bool Simulate in Worldspace? 1 0x0\n", " bool m_OneShot 1 0x0\n", " bool m_Systematic 1 0x4000\n",
          " float m_MinNormalVelocity 4 0x0\n", " PPtr<Mesh> m_Mesh 12 0x0\n"})
        EXPECT_NE(std::string::npos, mesh.find(expected)) << expected << mesh;
    EXPECT_NE(std::string::npos, ellipsoid.find(" bool m_OneShot 1 0x4000\n Vector3f m_Ellipsoid 12 0x200000\n"))
        << ellipsoid;
    for (const char* expected :
         {" bool Does Animate Color? 1 0x4000\n", " ColorRGBA colorAnimation[4] 4 0x0\n", "  unsigned int rgba 4 0x1\n",
          " float damping 4 0x0\n", " bool stopSimulation 1 0x1\n", " bool autodestruct 1 0x0\n"})
        EXPECT_NE(std::string::npos, animator.find(expected)) << expected << animator;
    for (const char* expected :
         {" float m_BounceFactor 4 0x0\n", " BitField m_CollidesWith 4 0x0\n", "  unsigned int m_Bits 4 0x400001\n",
          " bool m_SendCollisionMessage 1 0x4000\n", " float m_MinKillVelocity 4 0x0\n"})
        EXPECT_NE(std::string::npos, collider.find(expected)) << expected << collider;
}
} // namespace
