#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"

namespace
{
class SubEmitterFixture : public ParticleFixture
{
protected:
    // A child that emits nothing by itself; a command or an event gives it `burst` particles of a
    // 5 s life that stand still where they start.
    ParticleSystem& MakeChild(const char* name, int burst, float startSize = 1.0F)
    {
        ParticleSystem& child = MakeQuietSystem(name);
        InitialModule& initial = child.GetInitialModule();
        initial.startLifetime.scalar = 5.0F;
        initial.startSpeed.scalar = 0.0F;
        initial.startSize.scalar = startSize;
        initial.gravityModifier.scalar = 0.0F;
        ParticleSystemReadOnlyState& ro = child.GetReadOnlyStateForWrite();
        ro.looping = false;
        ro.lengthInSec = 1.0F;
        ParticleSystemEmissionData& emission = child.GetEmissionModule().data;
        emission.burstCount = 1;
        emission.burstTime[0] = 0.0F;
        emission.burstMinCount[0] = emission.burstMaxCount[0] = burst;
        return child;
    }
    // A playing parent whose count particles stand at the given positions (local space) with the
    // given velocity, size and lifetime, the child its sub-emitter of the kind.
    ParticleSystem& MakeParent(ParticleSystem& child, int type, int properties, int count, float lifetime,
                               const Vector3f& velocity = Vector3f(0, 0, 0), float size = 0.5F)
    {
        GetTimeManager().SetMaximumParticleDeltaTime(0.1F);
        ParticleSystem& parent = MakeQuietSystem("Parent");
        InitialModule& initial = parent.GetInitialModule();
        initial.gravityModifier.scalar = 0.0F;
        initial.startLifetime.scalar = lifetime;
        initial.startSpeed.scalar = 0.0F;
        SubModule& sub = parent.GetSubModule();
        sub.enabled = true;
        sub.AddSubEmitter(&child, type, properties);
        parent.Play();
        parent.Emit(count);
        ParticleSystemParticles& p = parent.GetParticles();
        EXPECT_EQ(size_t(count), p.array_size());
        for (int i = 0; i < count; ++i)
        {
            for (int k = 0; k < 3; ++k)
            {
                p.Float(kParticlePositionX + k)[i] = float(i) * (k == 0 ? 1.0F : 0.0F);
                p.Float(kParticleVelocityX + k)[i] = velocity[k];
                p.Float(kParticleModuleVelocityX + k)[i] = 0.0F;
            }
            p.Float(kParticleSizeX)[i] = size;
        }
        return parent;
    }
    static Vector3f Position(const ParticleSystem& s, size_t i)
    {
        const ParticleSystemParticles& p = s.GetParticles();
        return {p.Float(kParticlePositionX)[i], p.Float(kParticlePositionY)[i], p.Float(kParticlePositionZ)[i]};
    }
    static Vector3f Velocity(const ParticleSystem& s, size_t i)
    {
        const ParticleSystemParticles& p = s.GetParticles();
        return {p.Float(kParticleVelocityX)[i], p.Float(kParticleVelocityY)[i], p.Float(kParticleVelocityZ)[i]};
    }
    static void ExpectCloseTo(const Vector3f& expected, const Vector3f& actual, const char* what)
    {
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(expected[k], actual[k], 1e-4F) << what << " axis " << k;
    }
};
} // namespace

TEST_F(SubEmitterFixture, TheListHoldsEachActiveSystemOnceByKindThenIdentifier)
{
    ParticleSystem& a = MakeQuietSystem("A");
    ParticleSystem& b = MakeQuietSystem("B");
    ParticleSystem& hidden = MakeQuietSystem("Hidden");
    hidden.GetGameObject().Deactivate(kNormalDeactivate);
    SubModule module;
    EXPECT_EQ(0, module.GetSubEmittersCount()) << "the placeholder names no system";
    module.AddSubEmitter(&b, kParticleSystemSubTypeDeath, kSubEmitterInheritSize);
    EXPECT_EQ(1, module.GetSubEmittersCount()) << "the first entry replaces the placeholder";
    module.AddSubEmitter(&a, kParticleSystemSubTypeBirth, 0);
    module.AddSubEmitter(&a, kParticleSystemSubTypeBirth, 0);
    module.AddSubEmitter(&hidden, kParticleSystemSubTypeCollision, 0);
    module.AddSubEmitter(&a, kParticleSystemSubTypeDeath, kSubEmitterInheritColor);
    EXPECT_EQ(5, module.GetSubEmittersCount()) << "an inactive child still counts";

    ParticleSystem* systems[5] = {};
    int properties[5] = {};
    int birth = -1, collision = -1, death = -1;
    EXPECT_EQ(0, module.GetSubEmitterPtrs(systems, properties, birth, collision, death)) << "disabled";
    module.enabled = true;
    ASSERT_EQ(3, module.GetSubEmitterPtrs(systems, properties, birth, collision, death));
    EXPECT_EQ(1, birth);
    EXPECT_EQ(0, collision);
    EXPECT_EQ(2, death);
    EXPECT_EQ(&a, systems[0]);
    // Deaths by instance identifier: runtime objects count down, so the later one comes first.
    ParticleSystem* first = a.GetInstanceID() < b.GetInstanceID() ? &a : &b;
    EXPECT_EQ(first, systems[1]);
    EXPECT_EQ(first == &a ? &b : &a, systems[2]);
    EXPECT_EQ(first == &a ? kSubEmitterInheritColor : kSubEmitterInheritSize, properties[1]);
}

namespace
{
// The module as layouts 1 and older stored it: two systems of each kind in fields of their own.
struct OlderSubModule
{
    bool enabled = true;
    PPtr<ParticleSystem> slots[6];
    static const char* GetTypeString() { return "SubModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        static const char* const kNames[6] = {"subEmitterBirth",     "subEmitterBirth1", "subEmitterCollision",
                                              "subEmitterCollision1", "subEmitterDeath",  "subEmitterDeath1"};
        for (int i = 0; i < 6; ++i)
            transfer.Transfer(slots[i], kNames[i]);
    }
};
} // namespace

TEST_F(SubEmitterFixture, OlderLayoutsLoadTheirSlotsAsEntriesOrThePlaceholder)
{
    ParticleSystem& a = MakeQuietSystem("A");
    ParticleSystem& b = MakeQuietSystem("B");
    OlderSubModule stored;
    stored.slots[1] = &a; // the second birth slot
    stored.slots[5] = &b; // the second death slot
    SubModule module;
    ASSERT_TRUE(SafeReadAs(module, stored));
    ASSERT_EQ(2u, module.subEmitters.size());
    EXPECT_EQ(a.GetInstanceID(), module.subEmitters[0].emitter.GetInstanceID());
    EXPECT_EQ(kParticleSystemSubTypeBirth, module.subEmitters[0].type);
    EXPECT_EQ(b.GetInstanceID(), module.subEmitters[1].emitter.GetInstanceID());
    EXPECT_EQ(kParticleSystemSubTypeDeath, module.subEmitters[1].type);

    OlderSubModule empty;
    SubModule placeholder;
    ASSERT_TRUE(SafeReadAs(placeholder, empty));
    ASSERT_EQ(1u, placeholder.subEmitters.size());
    EXPECT_TRUE(placeholder.subEmitters[0].emitter.IsNull());
    EXPECT_EQ(0, placeholder.GetSubEmittersCount());
}

// Three parent particles of a 0.05 s life die in one step: the death sub-emitter's burst of 5 starts
// at each one's place in world space, with the parent's size only when the entry inherits it.
TEST_F(SubEmitterFixture, DyingParticlesStartTheDeathBurstWhereTheyDied)
{
    for (bool inheritSize : {true, false})
    {
        SCOPED_TRACE(inheritSize ? "inherits size" : "own size");
        ParticleSystem& child = MakeChild("Death", 5, 2.0F);
        ParticleSystem& parent = MakeParent(child, kParticleSystemSubTypeDeath,
                                            inheritSize ? kSubEmitterInheritSize : 0, 3, 0.05F, Vector3f(0, 0, 0));
        parent.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 2, 0));
        Frame(0.1F);
        EXPECT_EQ(0u, parent.GetParticleCount());
        ASSERT_EQ(15u, child.GetParticleCount());
        int atPlace[3] = {};
        for (size_t i = 0; i < 15; ++i)
        {
            const Vector3f at = Position(child, i);
            EXPECT_NEAR(2.0F, at.y, 1e-4F) << i;
            const int x = int(std::lround(at.x));
            ASSERT_TRUE(x >= 0 && x < 3 && std::fabs(at.x - float(x)) < 1e-4F) << at.x;
            ++atPlace[x];
            EXPECT_FLOAT_EQ(inheritSize ? 1.0F : 2.0F, child.GetParticles().Float(kParticleSizeX)[i]);
        }
        EXPECT_EQ(5, atPlace[0]);
        EXPECT_EQ(5, atPlace[1]);
        EXPECT_EQ(5, atPlace[2]);
        // It plays from its parent's commands only: listed, and it emits nothing of its own.
        EXPECT_TRUE(child.IsInManager());
        EXPECT_TRUE(child.GetState().isSubEmitter);
        Frame(0.1F);
        EXPECT_EQ(15u, child.GetParticleCount());
        parent.Stop(kStopEmittingAndClear);
        child.Stop(kStopEmittingAndClear);
    }
}

// A particle that bounces off the floor sets the collision sub-emitter off where it stands after the
// bounce, the child's particles leaving along the parent's new direction.
TEST_F(SubEmitterFixture, ACollisionStartsTheCollisionBurstAlongTheBounce)
{
    GameObject& plane = CreateGameObject("Floor", "Transform", nullptr);
    m_GameObjects.push_back(&plane);
    ParticleSystem& child = MakeChild("Collision", 2);
    child.GetInitialModule().startSpeed.scalar = 1.0F;
    ParticleSystem& parent =
        MakeParent(child, kParticleSystemSubTypeCollision, 0, 1, 5.0F, Vector3f(2, -5, 0), 0.2F);
    ParticleSystemParticles& p = parent.GetParticles();
    p.Float(kParticlePositionY)[0] = 0.1F;
    CollisionModule& collision = parent.GetCollisionModule();
    collision.enabled = true;
    collision.planes[0] = plane.QueryComponent<Transform>();
    Frame(0.04F);
    // The mirrored case: (0.08, -0.1) after the move, (0.08, 0.3) moving at (2, 5) after the bounce.
    ASSERT_EQ(1u, parent.GetParticleCount());
    ASSERT_EQ(2u, child.GetParticleCount());
    const Vector3f away = Vector3f(2, 5, 0) / Magnitude(Vector3f(2, 5, 0));
    for (size_t i = 0; i < 2; ++i)
    {
        ExpectCloseTo(Vector3f(0.08F, 0.3F, 0), Position(child, i), "start");
        ExpectCloseTo(away, Velocity(child, i), "direction");
    }
    parent.Stop(kStopEmittingAndClear);
    child.Stop(kStopEmittingAndClear);
}

// A birth sub-emitter emits along each living parent particle at its own rate, only while the
// particle's age lies within the child's duration unless the child loops.
TEST_F(SubEmitterFixture, ABirthSubEmitterEmitsAtItsRateWithinItsDuration)
{
    for (bool looping : {false, true})
    {
        SCOPED_TRACE(looping ? "looping" : "once");
        ParticleSystem& child = MakeChild("Birth", 0);
        child.GetEmissionModule().data.burstCount = 0;
        child.GetEmissionModule().data.rateOverTime.scalar = 20.0F;
        child.GetReadOnlyStateForWrite().lengthInSec = 0.5F;
        child.GetReadOnlyStateForWrite().looping = looping;
        ParticleSystem& parent = MakeParent(child, kParticleSystemSubTypeBirth, 0, 2, 5.0F, Vector3f(1, 0, 0));
        for (int frame = 0; frame < 50; ++frame)
            Frame(0.02F);
        // Two parents for one second: 20 each while the child emits for 0.5 s, 40 when it loops.
        const int expected = looping ? 40 : 20;
        EXPECT_NEAR(double(expected), double(child.GetParticleCount()), 2.0);
        EXPECT_EQ(1, parent.GetParticles().GetNumEmitAccumulators()) << "one birth sub-emitter, one carried fraction";
        parent.Stop(kStopEmittingAndClear);
        child.Stop(kStopEmittingAndClear);
    }
}

TEST_F(SubEmitterFixture, TheCommandBufferIsBoundedByTheParticlesTheUpdateCanHold)
{
    ParticleSystem& child = MakeChild("Child", 1);
    ParticleSystem& parent = MakeParent(child, kParticleSystemSubTypeDeath, 0, 7, 5.0F);
    parent.GetEmissionModule().enabled = false;
    ParticleSystemState& state = parent.GetStateForWrite();
    EXPECT_EQ(24, ParticleSystem::CalculateMaximumSubEmitterEmitCount(parent, state, 0.02F, false, 2));
    EXPECT_EQ(1024, ParticleSystem::CalculateMaximumSubEmitterEmitCount(parent, state, 0.02F, false, 100));
    parent.GetReadOnlyStateForWrite().simulationSpeed = 0.0F;
    EXPECT_EQ(0, ParticleSystem::CalculateMaximumSubEmitterEmitCount(parent, state, 0.02F, false, 2))
        << "a step too short to simulate records nothing";
    // With emission, the estimate leaves the system's own emission where it was.
    parent.GetReadOnlyStateForWrite().simulationSpeed = 1.0F;
    parent.GetEmissionModule().enabled = true;
    parent.GetEmissionModule().data.rateOverTime.scalar = 1000.0F;
    const ParticleSystemEmissionState before = state.emissionState;
    EXPECT_GT(ParticleSystem::CalculateMaximumSubEmitterEmitCount(parent, state, 0.02F, false, 1), 24);
    EXPECT_EQ(before.toEmitAccumulator, state.emissionState.toEmitAccumulator);
    EXPECT_EQ(before.random.w, state.emissionState.random.w);
    parent.Stop(kStopEmittingAndClear);
}

// Silent command loss: commands recorded past a full buffer vanished without a trace. They are
// still left out, and counted in the parent's state.
TEST_F(SubEmitterFixture, CommandsPastAFullBufferAreLeftOutAndCounted)
{
    ParticleSystem& child = MakeChild("Death", 1);
    child.GetInitialModule().maxNumParticles = 4000;
    // 1,100 deaths in one step against a buffer of at most 1,024 commands.
    ParticleSystem& parent = MakeParent(child, kParticleSystemSubTypeDeath, 0, 4, 0.05F);
    parent.GetInitialModule().maxNumParticles = 2000;
    parent.Emit(1096);
    ASSERT_EQ(1100u, parent.GetParticleCount());
    EXPECT_EQ(0u, parent.GetState().subEmitterCommandsDropped);
    Frame(0.1F);
    EXPECT_EQ(0u, parent.GetParticleCount());
    EXPECT_EQ(1024u, child.GetParticleCount());
    EXPECT_EQ(76u, parent.GetState().subEmitterCommandsDropped);
    // A buffer with room drops nothing more.
    parent.Emit(10);
    Frame(0.1F);
    EXPECT_EQ(1034u, child.GetParticleCount());
    EXPECT_EQ(76u, parent.GetState().subEmitterCommandsDropped);
    parent.Stop(kStopEmittingAndClear);
    child.Stop(kStopEmittingAndClear);
}

// A command's particles start at a multiple of four and are moved down over the gap; a child at its
// maximum starts none.
TEST_F(SubEmitterFixture, ACommandFillsTheGapAfterTheLiveParticlesAndRespectsTheMaximum)
{
    ParticleSystem& child = MakeChild("Child", 0);
    child.GetInitialModule().maxNumParticles = 5;
    child.Play();
    child.Emit(3);
    ASSERT_EQ(3u, child.GetParticleCount());
    SubEmitterEmitCommand command;
    command.emissionState.Clear(7);
    command.rotation = command.axisOfRotation = Vector3f(0, 0, 0);
    command.subEmitterIndex = 0;
    command.numContinuous = 0;
    command.deltaTime = command.time = command.age = 0.0F;
    command.position = Vector3f(4, 5, 6);
    command.velocity = Vector3f(0, 0, 1);
    command.color = ColorRGBA32(255, 255, 255, 255);
    command.size = Vector3f(1, 1, 1);
    command.numToEmit = 4;
    ParticleSystem::Emit(child, command);
    ASSERT_EQ(5u, child.GetParticleCount()) << "cut to the maximum";
    for (size_t i = 3; i < 5; ++i)
        ExpectCloseTo(Vector3f(4, 5, 6), Position(child, i), "moved into the gap");
    ParticleSystem::Emit(child, command);
    EXPECT_EQ(5u, child.GetParticleCount()) << "at its maximum";
    child.GetInitialModule().maxNumParticles = 2;
    ParticleSystem::Emit(child, command);
    EXPECT_EQ(2u, child.GetParticleCount()) << "a lowered maximum cuts the live set";
    child.Stop(kStopEmittingAndClear);
}

// Playing a system restarts its sub-emitters' random sequences with it.
TEST_F(SubEmitterFixture, PlayingTheParentReseedsItsSubEmitters)
{
    ParticleSystem& child = MakeChild("Child", 1);
    ParticleSystem& parent = MakeParent(child, kParticleSystemSubTypeDeath, 0, 1, 5.0F);
    RandN& random = child.GetCollisionModule().random;
    float drawn[4];
    random.GetFloat(drawn);
    // The collision module starts every lane from the system's seed.
    const Rand fresh(child.GetRandomSeed());
    ASSERT_NE(fresh.w, random.w[0]);
    parent.Stop(kStopEmittingAndClear);
    parent.Play();
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(fresh.w, random.w[lane]) << lane;
    parent.Stop(kStopEmittingAndClear);
}

// Two systems naming each other as sub-emitters made the longest-life walk recurse without end.
TEST_F(SubEmitterFixture, SystemsNamingEachOtherBoundTheLongestLifeWalk)
{
    ParticleSystem& a = MakeQuietSystem("A");
    ParticleSystem& b = MakeQuietSystem("B");
    a.GetInitialModule().startLifetime = ConstantCurve(2.0F);
    b.GetInitialModule().startLifetime = ConstantCurve(3.0F);
    a.GetSubModule().enabled = b.GetSubModule().enabled = true;
    a.GetSubModule().AddSubEmitter(&b, kParticleSystemSubTypeDeath, 0);
    b.GetSubModule().AddSubEmitter(&a, kParticleSystemSubTypeDeath, 0);
    // A system naming itself is skipped outright.
    a.GetSubModule().AddSubEmitter(&a, kParticleSystemSubTypeBirth, 0);
    const float fromA = a.CalculateSubEmitterMaximumLifeTime(1.0F, 0);
    EXPECT_TRUE(std::isfinite(fromA));
    // The walk alternates b (3 s) and a (2 s) below a: every level adds to the chain, so the
    // result is longer than one step and bounded by the walk's depth.
    EXPECT_GT(fromA, 1.0F + 3.0F + 2.0F);
    EXPECT_LT(fromA, 1.0F + 5.0F * 100.0F);
    // The walk moves from sub-emitter to sub-emitter: it ends after whole a-b pairs or after one
    // more b, never part-way through a life.
    const float past = std::fmod(fromA - 1.0F, 5.0F);
    EXPECT_TRUE(std::fabs(past) < 1e-3F || std::fabs(past - 3.0F) < 1e-3F) << fromA;
}

TEST_F(SubEmitterFixture, ComponentIsFoundOnTheGameObjectOrItsNearestAncestor)
{
    ParticleSystem& root = MakeQuietSystem("Root");
    ParticleSystem& middle = MakeQuietSystem("Middle");
    GameObject& leaf = CreateGameObject("Leaf", "Transform", nullptr);
    m_GameObjects.push_back(&leaf);
    Transform& rootTransform = *root.GetGameObjectPtr()->QueryComponent<Transform>();
    Transform& middleTransform = *middle.GetGameObjectPtr()->QueryComponent<Transform>();
    middleTransform.SetParent(&rootTransform);
    leaf.QueryComponent<Transform>()->SetParent(&middleTransform);
    const int particleSystemID = TypeOf<ParticleSystem>()->GetPersistentTypeID();

    EXPECT_EQ(&middle, FindComponentInGameObjectOrAncestors(leaf, particleSystemID)) << "nearest ancestor";
    EXPECT_EQ(&middle, FindComponentInGameObjectOrAncestors(*middle.GetGameObjectPtr(), particleSystemID))
        << "its own before its parent's";
    EXPECT_EQ(&root, FindComponentInGameObjectOrAncestors(*root.GetGameObjectPtr(), particleSystemID));
    EXPECT_EQ(leaf.QueryComponent<Transform>(),
              FindComponentInGameObjectOrAncestors(leaf, TypeOf<Transform>()->GetPersistentTypeID()));
    GameObject& lone = CreateGameObject("Lone", "Transform", nullptr);
    m_GameObjects.push_back(&lone);
    EXPECT_EQ(nullptr, FindComponentInGameObjectOrAncestors(lone, particleSystemID)) << "neither it nor an ancestor";
    EXPECT_EQ(nullptr, FindComponentInGameObjectOrAncestors(leaf, -12345)) << "unknown type";
}

// A birth sub-emitter's view holds its active length (endless when it loops) and its start values;
// the other kinds hold none of them.
TEST_F(SubEmitterFixture, ABirthSubEmittersViewHoldsItsActiveLength)
{
    for (bool looping : {false, true})
    {
        SCOPED_TRACE(looping ? "looping" : "once");
        ParticleSystem& birth = MakeChild("Birth", 0);
        birth.GetReadOnlyStateForWrite().looping = looping;
        birth.GetReadOnlyStateForWrite().lengthInSec = 0.5F;
        ParticleSystem& death = MakeChild("Death", 0);
        death.GetReadOnlyStateForWrite().looping = looping;
        ParticleSystem& parent = MakeParent(birth, kParticleSystemSubTypeBirth, 0, 1, 5.0F);
        parent.GetSubModule().AddSubEmitter(&death, kParticleSystemSubTypeDeath, kSubEmitterInheritColor);
        ParticleSystemState& state = parent.GetStateForWrite();
        ASSERT_EQ(2, ParticleSystem::SetupSubEmitters(parent, state));
        ASSERT_EQ(1, state.birthSubEmitterCount);
        EXPECT_EQ(looping ? std::numeric_limits<float>::max() : 0.5F, state.subEmitters[0].lengthInSec);
        EXPECT_EQ(5.0F, state.subEmitters[0].startLifetime);
        EXPECT_EQ(0.0F, state.subEmitters[1].lengthInSec) << "a death sub-emitter has no active length";
        EXPECT_EQ(kSubEmitterInheritColor, state.subEmitters[1].inheritFlags);
        state.ClearSubEmitterCommandBuffer();
        parent.Stop(kStopEmittingAndClear);
    }
}
