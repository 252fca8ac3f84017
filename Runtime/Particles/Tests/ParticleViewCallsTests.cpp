// The module views' calls against running particle jobs: which wait and which mark the system, the
// refusals that leave everything as it was, the effect of a multiplier on the next frame, and
// systems a script makes each other's sub-emitters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ScriptBindings/ParticleModuleBindings.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// Run with a job queue of one worker, two and more workers than a small machine's processors: the
// waits and the frames' effects must not depend on how many workers run the update jobs.
class ParticleModuleViewTest : public ManagedObjectsRuntimeTest, public testing::WithParamInterface<int>
{
protected:
    // A queue that already exists ends the setup, because its worker count would not be the
    // parameter's. The clock and the system are made once the queue runs.
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        m_OwnJobs = !JobQueueCreated();
        ASSERT_TRUE(m_OwnJobs) << "a job queue of another's count is running";
        CreateJobQueue("Tavlo Job System", "Worker Thread", GetParam());
        ASSERT_EQ(unsigned(GetParam()), GetJobQueueThreadCount());
        m_Clock = std::make_unique<ScopedParticleTime>();
        m_System = &MakeSystem("Particles");
        m_Wrapper = WrapperOf(*m_System);
        ASSERT_NE(nullptr, m_Wrapper);
    }
    // Runs even when SetUp stopped early, hence the test of m_OwnJobs. The order matters: jobs are
    // waited for before the objects they work on are destroyed, objects go in reverse order of
    // creation, and the queue goes after the objects and the clock.
    void TearDown() override
    {
        ParticleSystem::SyncJobs(true);
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectHighLevel(*it);
        m_Objects.clear();
        m_Clock.reset();
        if (m_OwnJobs)
            DestroyJobSystem();
        ManagedObjectsRuntimeTest::TearDown();
    }
    // The object is appended to m_Objects, which TearDown empties. The worker-count test relies on
    // new systems being at the back of that list. The reference is good until the object is
    // destroyed.
    ParticleSystem& MakeSystem(const char* name)
    {
        GameObject& go = CreateGameObject(name, "Transform", "ParticleSystem", nullptr);
        m_Objects.push_back(&go);
        return *go.QueryComponent<ParticleSystem>();
    }
    static MonoObject* WrapperOf(ParticleSystem& system) { return Scripting::ScriptingWrapperFor(&system); }
    // A view's call as its property makes it; owner null stands for a view a script made.
    StaticCallResult Call(const char* view, const char* method, MonoObject* owner, std::vector<void*> rest = {})
    {
        // Mono separates a nested class from its outer class with a slash, giving for example
        // "ParticleSystem/NoiseModule".
        const std::string klass = std::string("ParticleSystem/") + view;
        // The view's methods are called as static ones, with the owning system as first argument
        // and no instance. The list is taken by value, so inserting the owner leaves a table row's
        // arguments as they were and the row can be called again.
        rest.insert(rest.begin(), owner);
        return CallEngineMember(m_EngineImage, klass.c_str(), nullptr, method, std::move(rest));
    }
    // Starts a frame whose update jobs are still running when the test goes on.
    void BeginFrame(float dt)
    {
        // The step has to be set before the clock updates, and the clock before the update begins,
        // or the jobs would run with the previous frame's step. Each call needs an EndUpdateAll
        // after it.
        TimeManager::SetFrameStep(dt);
        m_Clock->Time().Update();
        ParticleSystem::BeginUpdateAll();
    }
    // Starts and finishes a frame in one go, for tests that look at results and not at running
    // jobs.
    void Frame(float dt)
    {
        BeginFrame(dt);
        ParticleSystem::EndUpdateAll();
    }

    // True when SetUp found no queue and so may create one; TearDown destroys the queue only then.
    bool m_OwnJobs = false;
    std::unique_ptr<ScopedParticleTime> m_Clock;
    // Objects to destroy at the end, in order of creation. Code that destroys one earlier must
    // also take it out of here, or TearDown would destroy it a second time.
    std::vector<GameObject*> m_Objects;
    ParticleSystem* m_System = nullptr;
    MonoObject* m_Wrapper = nullptr;
};

// Compared as a whole with the exception's type and message, so a change of a single character
// fails the rows that use it.
const char kNoOwner[] =
    "NullReferenceException: Do not create your own module instances, get them from a ParticleSystem instance";
} // namespace

// The worker count becomes the last part of the test's name, so a failure with eight workers ends
// in "/8".
INSTANTIATE_TEST_SUITE_P(Workers, ParticleModuleViewTest, testing::Values(1, 2, 8),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

// Every setter waits for the frame's jobs; all but the trigger colliders and the sub-emitter list
// mark the system for a new procedural check. Getters leave the jobs running.
TEST_P(ParticleModuleViewTest, SettersWaitForTheJobsAndMarkTheSystemUnlessTheyEditReferencesOfTriggersOrSubEmitters)
{
    GameObject& wall = CreateGameObject("Wall", "Transform", nullptr);
    m_Objects.push_back(&wall);
    MonoObject* transform = Scripting::ScriptingWrapperFor(wall.QueryComponent<Transform>());
    ParticleSystem& child = MakeSystem("Child");
    MonoObject* childWrapper = WrapperOf(child);
    // Gives the list an entry 0 before the table runs, since the sub-emitter rows below address
    // that index.
    m_System->GetSubModule().AddSubEmitter(&child, kParticleSystemSubTypeDeath, 0);
    m_System->Play();

    // Arguments are passed as Mono expects them: the address of a value type, but the object
    // pointer itself for a reference. These variables must therefore outlive the table that points
    // at them.
    float two = 2.0F;
    uint8_t yes = 1;
    int one = 1, nine = 9, zero = 0;
    MonoMinMaxCurve curve{kMMCScalar, 1.0F, nullptr, nullptr, 0.0F, 0.5F};
    MonoMinMaxGradient gradient{kMMGColor, nullptr, nullptr, {0, 0, 0, 1}, {1, 0, 0, 1}};
    Vector2f range(10.0F, 2.0F);
    // The rows run in this order on one system, and each setter is called twice. That matters at
    // the end: AddSubEmitter runs twice on a list that already has an entry, leaving at least
    // three, so both calls of RemoveSubEmitter with index 1 find something to remove. Moving the
    // removal up could make it fail with an index error.
    const struct
    {
        const char* view;
        const char* setter;
        std::vector<void*> arguments;
        // Whether the call is expected to leave settingsDirty set; false for the rows that edit a
        // trigger collider or the sub-emitter list.
        bool marks;
    } rows[] = {
        {"VelocityOverLifetimeModule", "SetXMultiplier", {&two}, true},
        {"VelocityOverLifetimeModule", "SetWorldSpace", {&yes}, true},
        {"LimitVelocityOverLifetimeModule", "SetMagnitude", {&curve}, true},
        {"LimitVelocityOverLifetimeModule", "SetDampen", {&two}, true},
        {"InheritVelocityModule", "SetMode", {&one}, true},
        {"ForceOverLifetimeModule", "SetRandomized", {&yes}, true},
        {"ExternalForcesModule", "SetMultiplier", {&two}, true},
        {"ColorOverLifetimeModule", "SetColor", {&gradient}, true},
        {"ColorBySpeedModule", "INTERNAL_CALL_SetRange", {&range}, true},
        {"SizeOverLifetimeModule", "SetZ", {&curve}, true},
        {"SizeBySpeedModule", "SetXMultiplier", {&two}, true},
        {"RotationOverLifetimeModule", "SetSeparateAxes", {&yes}, true},
        {"RotationBySpeedModule", "INTERNAL_CALL_SetRange", {&range}, true},
        {"NoiseModule", "SetOctaveCount", {&zero}, true},
        {"NoiseModule", "SetRemapYMultiplier", {&two}, true},
        {"CollisionModule", "SetPlane", {&nine, transform}, true},
        {"CollisionModule", "SetCollidesWith", {&one}, true},
        {"TriggerModule", "SetExit", {&one}, true},
        {"TriggerModule", "SetCollider", {&nine, transform}, false},
        {"TextureSheetAnimationModule", "SetCycleCount", {&one}, true},
        {"LightsModule", "SetLightPrefab", {nullptr}, true},
        {"TrailModule", "SetTextureMode", {&two}, true},
        {"TrailModule", "SetColorOverTrail", {&gradient}, true},
        {"SubEmittersModule", "SetEnabled", {&yes}, true},
        {"SubEmittersModule", "SetSubEmitterProperties", {&zero, &one}, false},
        {"SubEmittersModule", "SetSubEmitterType", {&zero, &one}, false},
        {"SubEmittersModule", "SetSubEmitterSystem", {&zero, childWrapper}, false},
        {"SubEmittersModule", "SetDeath", {&zero, childWrapper}, false},
        {"SubEmittersModule", "AddSubEmitter", {childWrapper, &zero, &zero}, false},
        {"SubEmittersModule", "RemoveSubEmitter", {&one}, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.view) + "::" + row.setter);
        BeginFrame(0.05F);
        // Without jobs in flight the check after the call would pass for a setter that never
        // waits, so the row stops here.
        ASSERT_TRUE(gParticleSystemManager->jobsInFlight);
        EXPECT_EQ("", Call(row.view, row.setter, m_Wrapper, row.arguments).exception);
        EXPECT_FALSE(gParticleSystemManager->jobsInFlight);
        // The setter has only waited for the jobs; the frame itself still has to be ended before
        // the next one begins.
        ParticleSystem::EndUpdateAll();
        // The mark once more between frames, where the update does not touch it.
        m_System->GetStateForWrite().settingsDirty = false;
        // The value is the one already stored by the first call, for instance world space switched
        // on twice, so the mark has to come from the call itself and not from a change of value.
        EXPECT_EQ("", Call(row.view, row.setter, m_Wrapper, row.arguments).exception);
        EXPECT_EQ(row.marks, m_System->GetState().settingsDirty);
    }
    // Index 9 ends up in slot 5: planes and trigger colliders bring an index that is too large
    // into range, whereas the sub-emitter list refuses it with an exception.
    EXPECT_EQ(wall.QueryComponent<Transform>(), m_System->GetCollisionModule().planes[5]);
    EXPECT_EQ(wall.QueryComponent<Transform>(), m_System->GetTriggerModule().collisionShapes[5]);

    // Index 9 is used again for the plane and the collider, so reading also has to cope with an
    // index beyond the slots and raise nothing.
    const struct
    {
        const char* view;
        const char* getter;
        std::vector<void*> arguments;
    } getters[] = {
        {"CollisionModule", "GetPlane", {&nine}},
        {"TriggerModule", "GetCollider", {&nine}},
        {"SubEmittersModule", "GetSubEmitterSystem", {&zero}},
        {"SubEmittersModule", "GetDeath", {&zero}},
        {"NoiseModule", "GetStrengthX", {&curve}},
        {"TrailModule", "GetTextureMode", {}},
    };
    for (const auto& row : getters)
    {
        SCOPED_TRACE(std::string(row.view) + "::" + row.getter);
        BeginFrame(0.05F);
        EXPECT_EQ("", Call(row.view, row.getter, m_Wrapper, row.arguments).exception);
        // The opposite of the setters' check: a getter that waited would clear this flag and stall
        // a script that merely reads.
        EXPECT_TRUE(gParticleSystemManager->jobsInFlight);
        ParticleSystem::EndUpdateAll();
    }
}

// A refused call changes nothing: not the module, not the list, not the system's mark.
TEST_P(ParticleModuleViewTest, RefusedCallsSayWhyByteForByteAndChangeNothing)
{
    ParticleSystem& a = MakeSystem("A");
    ParticleSystem& b = MakeSystem("B");
    SubModule& list = m_System->GetSubModule();
    // The two entries differ in system, type and properties, so a swap, a shift or an overwrite by
    // a refused call shows in at least one field.
    list.AddSubEmitter(&a, kParticleSystemSubTypeBirth, 1);
    list.AddSubEmitter(&b, kParticleSystemSubTypeDeath, 2);
    // Noted while the list holds two entries, to be compared once both have been removed.
    const size_t capacity = list.subEmitters.capacity();
    // These values differ from what the refused setters pass, which is 3 in each case, so a write
    // that slipped through before the exception would be seen.
    m_System->GetClampVelocityModule().dampen = 0.25F;
    m_System->GetUVModule().cycles = 4.0F;
    m_System->GetVelocityModule().x.scalar = 0.5F;
    // Cleared after the module edits and just before the calls, so that a mark found later was
    // made by one of them.
    m_System->GetStateForWrite().settingsDirty = false;

    float value = 3.0F;
    int two = 2, three = 3, minus = -1, zero = 0;
    MonoMinMaxCurve curve{};
    MonoMinMaxGradient gradient{};
    Vector2f range(1.0F, 2.0F);
    // With two entries the valid indexes are 0 and 1, so 2, 3 and -1 cover the first index past
    // the end, one further out and a negative one; a getter is held to the same bounds.
    // AddSubEmitter without an owner still reports the null sub-emitter, which fixes the order of
    // its checks: the argument first, the owner second.
    const struct
    {
        const char* view;
        const char* call;
        // False passes null in place of the system, as for a view that a script created itself.
        bool owned;
        std::vector<void*> arguments;
        std::string exception;
    } rows[] = {
        {"SubEmittersModule",
         "RemoveSubEmitter",
         true,
         {&three},
         "IndexOutOfRangeException: index (3) is out of bounds (0-1)"},
        {"SubEmittersModule",
         "RemoveSubEmitter",
         true,
         {&minus},
         "IndexOutOfRangeException: index (-1) is out of bounds (0-1)"},
        {"SubEmittersModule",
         "SetSubEmitterType",
         true,
         {&two, &zero},
         "IndexOutOfRangeException: index (2) is out of bounds (0-1)"},
        {"SubEmittersModule",
         "SetSubEmitterProperties",
         true,
         {&two, &zero},
         "IndexOutOfRangeException: index (2) is out of bounds (0-1)"},
        {"SubEmittersModule",
         "SetSubEmitterSystem",
         true,
         {&two, nullptr},
         "IndexOutOfRangeException: index (2) is out of bounds (0-1)"},
        {"SubEmittersModule",
         "GetSubEmitterType",
         true,
         {&minus},
         "IndexOutOfRangeException: index (-1) is out of bounds (0-1)"},
        {"SubEmittersModule",
         "AddSubEmitter",
         true,
         {nullptr, &zero, &zero},
         "NullReferenceException: subEmitter is null"},
        {"SubEmittersModule",
         "AddSubEmitter",
         false,
         {nullptr, &zero, &zero},
         "NullReferenceException: subEmitter is null"},
        {"LimitVelocityOverLifetimeModule", "SetDampen", false, {&value}, kNoOwner},
        {"LimitVelocityOverLifetimeModule", "GetMagnitude", false, {&curve}, kNoOwner},
        {"VelocityOverLifetimeModule", "SetXMultiplier", false, {&value}, kNoOwner},
        {"TextureSheetAnimationModule", "SetCycleCount", false, {&three}, kNoOwner},
        {"ColorBySpeedModule", "GetColor", false, {&gradient}, kNoOwner},
        {"SizeBySpeedModule", "INTERNAL_CALL_SetRange", false, {&range}, kNoOwner},
        {"NoiseModule", "GetScrollSpeed", false, {&curve}, kNoOwner},
        {"TrailModule", "SetTextureMode", false, {&value}, kNoOwner},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.view) + "::" + row.call);
        EXPECT_EQ(row.exception, Call(row.view, row.call, row.owned ? m_Wrapper : nullptr, row.arguments).exception);
        // Fatal, because the lines below index entries 0 and 1.
        ASSERT_EQ(2, list.GetSubEmittersCount());
        EXPECT_EQ(&a, list.subEmitters[0].emitter);
        EXPECT_EQ(kParticleSystemSubTypeBirth, list.subEmitters[0].type);
        EXPECT_EQ(1, list.subEmitters[0].properties);
        EXPECT_EQ(&b, list.subEmitters[1].emitter);
        EXPECT_EQ(kParticleSystemSubTypeDeath, list.subEmitters[1].type);
        EXPECT_EQ(2, list.subEmitters[1].properties);
        EXPECT_EQ(0.25F, m_System->GetClampVelocityModule().dampen);
        EXPECT_EQ(4.0F, m_System->GetUVModule().cycles);
        EXPECT_EQ(0.5F, m_System->GetVelocityModule().x.scalar);
        // The range a new system starts with; the refused INTERNAL_CALL_SetRange passed (1, 2).
        EXPECT_EQ(Vector2f(0.0F, 1.0F), m_System->GetSizeBySpeedModule().range);
        EXPECT_FALSE(m_System->GetState().settingsDirty);
    }
    // Removal shifts the later entries down and keeps the storage; an empty list counts to -1.
    EXPECT_EQ("", Call("SubEmittersModule", "RemoveSubEmitter", m_Wrapper, {&zero}).exception);
    ASSERT_EQ(1, list.GetSubEmittersCount());
    // B was entry 1 and has moved down to 0 with its properties intact.
    EXPECT_EQ(&b, list.subEmitters[0].emitter);
    EXPECT_EQ(2, list.subEmitters[0].properties);
    EXPECT_EQ("", Call("SubEmittersModule", "RemoveSubEmitter", m_Wrapper, {&zero}).exception);
    // Both entries are gone but the storage is still the size noted at the start, so removal does
    // not reallocate.
    EXPECT_EQ(capacity, list.subEmitters.capacity());
    // The upper bound in the message is the count less one: 0 - 1 = -1, which after the dash reads
    // "0--1".
    EXPECT_EQ("IndexOutOfRangeException: index (0) is out of bounds (0--1)",
              Call("SubEmittersModule", "RemoveSubEmitter", m_Wrapper, {&zero}).exception);
    // Neither the two removals that succeeded nor the one refused has marked the system.
    EXPECT_FALSE(m_System->GetState().settingsDirty);
}

// A multiplier scales the curve it belongs to, not only a constant: doubling it from a script doubles
// how far the next frame moves a particle, and the curve's keys stay.
TEST_P(ParticleModuleViewTest, AMultiplierSetFromAScriptScalesTheCurveInTheNextFrame)
{
    // Equal to the step of the frames below, so a frame of 0.1 does not exceed the limit.
    GetTimeManager().SetMaximumParticleDeltaTime(0.1F);
    ParticleSystem& system = *m_System;
    // Shape, emission over time, gravity and start speed are all taken out, which leaves the
    // velocity curve as the one thing that moves the particle. Any of them left on would add a
    // distance that doubling the multiplier does not double.
    system.Stop(kStopEmittingAndClear);
    system.GetShapeModule().enabled = false;
    system.GetEmissionModule().data.rateOverTime.scalar = 0.0F;
    InitialModule& initial = system.GetInitialModule();
    initial.gravityModifier.scalar = 0.0F;
    initial.startSpeed.scalar = 0.0F;
    // A life so long that the curve barely rises over the frames measured.
    initial.startLifetime.scalar = 1000.0F;
    uint8_t yes = 1;
    ASSERT_EQ("", Call("VelocityOverLifetimeModule", "SetEnabled", m_Wrapper, {&yes}).exception);
    // A rising curve: 1 at birth, 3 at the end of the life.
    AnimationCurve ramp;
    AnimationCurve::Keyframe keys[2] = {{0.0F, 1.0F}, {1.0F, 3.0F}};
    // The slope (3 - 1) / (1 - 0) = 2 at both ends makes the segment a straight line, so the value
    // at age t is 1 + 2t.
    keys[0].outSlope = keys[1].inSlope = 2.0F;
    ramp.Assign(keys, keys + 2);
    MonoMinMaxCurve curve{kMMCCurve, 1.0F, nullptr, NewNativeValueWrapper("AnimationCurve", ramp), 0.0F, 0.0F};
    ASSERT_EQ("", Call("VelocityOverLifetimeModule", "SetX", m_Wrapper, {&curve}).exception);
    // The native curve made for the wrapper is freed by hand, and the wrapper's pointer is cleared
    // so that nothing reaches the freed curve through it. The frames below run after this, so the
    // module must hold keys of its own.
    delete GetNativeValue<AnimationCurve>(curve.curveMax);
    SetNativeValue<AnimationCurve>(curve.curveMax, nullptr);
    system.Play();
    system.Emit(1);
    // Index 0 is the particle just emitted; with emission over time at zero there is no other to
    // take its place.
    const auto x = [&] { return system.GetParticles().Float(kParticlePositionX)[0]; };

    Frame(0.1F);
    Frame(0.1F);
    // Measured after two frames, so whatever is particular to a particle's first step stays out of
    // the comparison.
    const float before = x();
    Frame(0.1F);
    const float once = x() - before;
    // A speed of about 1 for 0.1 seconds gives about 0.1. Without this bound a particle that never
    // moved would pass the doubling check, as twice zero is zero.
    ASSERT_GT(once, 0.09F);
    float two = 2.0F;
    ASSERT_EQ("", Call("VelocityOverLifetimeModule", "SetXMultiplier", m_Wrapper, {&two}).exception);
    const float after = x();
    Frame(0.1F);
    // Between the two measured frames the age grows by 0.1 / 1000 = 0.0001 and the curve by
    // 0.0002. Against an expected 0.2 that adds about 0.00004, well inside the tolerance of about
    // 0.0002.
    EXPECT_NEAR(2.0F * once, x() - after, 0.002F * once);
    // The mode is still a curve and the last key is still 3, not 6: the multiplier is kept beside
    // the keys and not worked into them, so setting it again does not compound.
    EXPECT_EQ(kMMCCurve, system.GetVelocityModule().x.minMaxState);
    EXPECT_EQ(2, system.GetVelocityModule().x.maxCurve.GetKeyCount());
    EXPECT_EQ(3.0F, system.GetVelocityModule().x.maxCurve.GetKey(1).value);
}

// Fault: the walk for a sub-emitter chain's longest life skipped only a system naming itself, so two
// systems a script made each other's sub-emitters sent it round without end (a stack overflow).
TEST_P(ParticleModuleViewTest, SystemsMadeEachOthersSubEmittersFromAScriptPlayAndPrewarmWithFiniteBounds)
{
    GetTimeManager().SetMaximumParticleDeltaTime(0.1F);
    ParticleSystem& a = MakeSystem("A");
    ParticleSystem& b = MakeSystem("B");
    // Each death starts one particle of the other system.
    for (ParticleSystem* child : {&a, &b})
    {
        ParticleSystemEmissionData& emission = child->GetEmissionModule().data;
        // One burst at time zero with equal minimum and maximum, so the number of particles per
        // birth is exactly one and involves no chance.
        emission.burstCount = 1;
        emission.burstTime[0] = 0.0F;
        emission.burstMinCount[0] = emission.burstMaxCount[0] = 1;
    }
    MonoObject* aWrapper = WrapperOf(a);
    MonoObject* bWrapper = WrapperOf(b);
    int death = kParticleSystemSubTypeDeath, none = 0;
    uint8_t yes = 1;
    // The pairs link the fixture's system to A, A to B and B back to A. The walk therefore enters
    // the loop from outside, and the system it started from never comes up again.
    for (auto [self, sub] :
         {std::pair{m_Wrapper, aWrapper}, std::pair{aWrapper, bWrapper}, std::pair{bWrapper, aWrapper}})
    {
        ASSERT_EQ("", Call("SubEmittersModule", "AddSubEmitter", self, {sub, &death, &none}).exception);
        ASSERT_EQ("", Call("SubEmittersModule", "SetEnabled", self, {&yes}).exception);
        // A short life so that deaths, and the children's births, happen all through the run.
        MonoMinMaxCurve life{kMMCScalar, 1.0F, nullptr, nullptr, 0.0F, 0.3F};
        ASSERT_EQ("", Call("MainModule", "SetStartLifetime", self, {&life}).exception);
        ASSERT_EQ("", Call("MainModule", "SetPrewarm", self, {&yes}).exception);
        ASSERT_EQ("", Call("MainModule", "SetLoop", self, {&yes}).exception);
    }
    // Reads the links back before anything is simulated: the loop is closed only if A names B and
    // B names A.
    EXPECT_EQ(bWrapper, Call("SubEmittersModule", "GetDeath", aWrapper, {&none}).value);
    EXPECT_EQ(aWrapper, Call("SubEmittersModule", "GetDeath", bWrapper, {&none}).value);

    // Simulating ahead and playing a prewarming system both look for the chain's longest life.
    float ahead = 2.0F;
    uint8_t restart = 1;
    // Two seconds ahead is more than six lives of 0.3 seconds, so deaths and the births they cause
    // happen within this one call.
    EXPECT_EQ("", CallEngineMember(m_EngineImage, "ParticleSystem", m_Wrapper, "Internal_Simulate",
                                   {m_Wrapper, &ahead, &restart, &yes})
                      .exception);
    m_System->Play();
    // The highest count over all frames is kept, because the children are short-lived and the last
    // frame alone might happen to have none.
    size_t children = 0;
    for (int frame = 0; frame < 100; ++frame)
    {
        Frame(0.1F);
        children = std::max(children, a.GetParticleCount() + b.GetParticleCount());
    }
    // Shows that deaths did start particles in A or B; otherwise the run would say nothing about
    // the loop.
    EXPECT_GT(children, 0u);
    for (ParticleSystem* system : {m_System, &a, &b})
    {
        // Each of the three systems is part of the chain, so each one's bounds are checked, axis
        // by axis; an infinite or NaN life or position could show up here.
        const AABB bounds = system->CalculateWorldBounds();
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_TRUE(std::isfinite(bounds.m_Center[c]));
            EXPECT_TRUE(std::isfinite(bounds.m_Extent[c]));
        }
    }
}

// Systems whose noise, velocity and collision plane a script turns on, and whose multiplier it
// changes while their jobs run, step to the same particles whatever the number of workers: the
// run on this queue against the same run on a queue of one worker (of eight for the one-worker
// queue).
TEST_P(ParticleModuleViewTest, ScriptSetSystemsStepTheSameOnAnyNumberOfWorkers)
{
    GetTimeManager().SetMaximumParticleDeltaTime(0.1F);
    // Made outside the run, so both runs collide with the same transform and the wall lies below
    // the systems in m_Objects.
    GameObject& wall = CreateGameObject("Wall", "Transform", nullptr);
    m_Objects.push_back(&wall);
    wall.QueryComponent<Transform>()->SetPosition(Vector3f(0.0F, 0.0F, 1.5F));
    MonoObject* plane = Scripting::ScriptingWrapperFor(wall.QueryComponent<Transform>());
    // Builds eight systems, steps them for 40 frames and returns their particles as one flat list.
    // It destroys its systems again before returning, because the queue is replaced between the
    // two runs.
    const auto run = [&]
    {
        std::vector<ParticleSystem*> systems;
        for (int k = 0; k < 8; ++k)
        {
            ParticleSystem& s = MakeSystem("Stepped");
            s.Stop(kStopEmittingAndClear);
            // An automatic seed could differ from run to run. With fixed seeds, 100 to 107, the
            // two runs draw the same numbers and the eight systems still differ from each other.
            s.GetReadOnlyStateForWrite().autoRandomSeed = false;
            s.GetReadOnlyStateForWrite().randomSeed = uint32_t(100 + k);
            s.GetReadOnlyStateForWrite().looping = true;
            s.GetEmissionModule().data.rateOverTime.scalar = 50.0F;
            // Start speeds go from 2.0 to 3.75 in steps of 0.25, which gives the jobs of one frame
            // different work.
            s.GetInitialModule().startSpeed.scalar = 2.0F + 0.25F * float(k);
            systems.push_back(&s);
            MonoObject* w = WrapperOf(s);
            uint8_t yes = 1;
            int slot = 0;
            float two = 2.0F;
            MonoMinMaxCurve strength{kMMCScalar, 1.0F, nullptr, nullptr, 0.0F, 1.5F};
            EXPECT_EQ("", Call("NoiseModule", "SetEnabled", w, {&yes}).exception);
            EXPECT_EQ("", Call("NoiseModule", "SetStrengthX", w, {&strength}).exception);
            EXPECT_EQ("", Call("VelocityOverLifetimeModule", "SetEnabled", w, {&yes}).exception);
            EXPECT_EQ("", Call("VelocityOverLifetimeModule", "SetYMultiplier", w, {&two}).exception);
            EXPECT_EQ("", Call("CollisionModule", "SetEnabled", w, {&yes}).exception);
            EXPECT_EQ("", Call("CollisionModule", "SetPlane", w, {&slot, plane}).exception);
            s.Play();
        }
        for (int frame = 0; frame < 40; ++frame)
        {
            BeginFrame(0.05F);
            // True in frames 5, 15, 25 and 35, where the multiplier becomes 0.5, 1.5, 2.5 and 3.5.
            // The setter waits for the jobs, so the running step ends with the old value and the
            // new one holds from the next frame, however far the workers had got.
            if (frame % 10 == 5)
                for (ParticleSystem* s : systems)
                {
                    float multiplier = float(frame) * 0.1F;
                    EXPECT_EQ(
                        "",
                        Call("VelocityOverLifetimeModule", "SetYMultiplier", WrapperOf(*s), {&multiplier}).exception);
                }
            ParticleSystem::EndUpdateAll();
        }
        std::vector<float> stepped;
        for (ParticleSystem* s : systems)
        {
            const ParticleSystemParticles& p = s->GetParticles();
            // The count goes in front of the positions, so systems whose counts differ cannot line
            // up by accident.
            stepped.push_back(float(p.array_size()));
            // Copied out here because the systems, and their particle streams with them, are
            // destroyed a few lines on.
            for (int stream : {kParticlePositionX, kParticlePositionY, kParticlePositionZ})
                stepped.insert(stepped.end(), p.Float(stream), p.Float(stream) + p.array_size());
        }
        // No job may still be using a system when it is destroyed.
        ParticleSystem::SyncJobs(true);
        // Takes as many objects off the back as the run added, which is right as long as nothing
        // but MakeSystem adds to m_Objects during the run; the wall stays.
        for (size_t k = 0; k < systems.size(); ++k)
        {
            DestroyObjectHighLevel(m_Objects.back());
            m_Objects.pop_back();
        }
        return stepped;
    };
    const std::vector<float> here = run();
    // A system adds one count and three floats per particle, so more than 320 floats means over 13
    // particles each on average. Two runs without particles would agree and prove nothing.
    ASSERT_GT(here.size(), 8u * 40u);
    // The same order as in TearDown: the clock goes before the queue, and the new clock is made
    // after the new queue. TearDown later destroys the new queue, as m_OwnJobs is still true.
    m_Clock.reset();
    DestroyJobSystem();
    // Chooses a count other than the parameter's: 1 is compared with 8, while 2 and 8 are compared
    // with 1.
    CreateJobQueue("Tavlo Job System", "Worker Thread", GetParam() == 1 ? 8 : 1);
    ASSERT_EQ(GetParam() == 1 ? 8u : 1u, GetJobQueueThreadCount());
    m_Clock = std::make_unique<ScopedParticleTime>();
    // Set once more for the new clock, so that both runs step under the same limit.
    GetTimeManager().SetMaximumParticleDeltaTime(0.1F);
    const std::vector<float> there = run();
    // Fatal, since memcmp below reads this many floats from both lists.
    ASSERT_EQ(here.size(), there.size());
    // Compares bytes, so a difference in the last bit or in the sign of a zero counts as a
    // difference.
    EXPECT_EQ(0, memcmp(here.data(), there.data(), here.size() * sizeof(float)));
}
