// The particle array as scripts exchange it with the component's calls: what each field of a record
// reads back for each set of streams the storage keeps, and what a script's own array keeps.
#include <gtest/gtest.h>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedListTestSupport.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A fixture that owns one game object with a particle system and the managed wrapper through which
// scripts would reach it. Tests prepare the native storage directly through m_System, then act
// through Call or CallStatic, so both sides look at the same particles. Value arguments are handed
// to those calls as pointers to the values, while arrays and lists are handed over as the managed
// objects themselves.
class ParticleComponentRecordTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        // The managed runtime has to be up before MakeSystem, which asks for a wrapper object of
        // the new component.
        ManagedObjectsRuntimeTest::SetUp();
        MakeSystem();
    }
    // A fresh system, stopped and emitting nothing by itself.
    void MakeSystem()
    {
        // Null only on the first call, from SetUp. Tests that loop over layouts call MakeSystem
        // again, and the old system goes away here, so a storage reference or wrapper taken before
        // the call must be fetched anew afterwards.
        if (m_Object != nullptr)
            DestroyObjectHighLevel(m_Object);
        m_Object = &CreateGameObject("Records", "Transform", "ParticleSystem", nullptr);
        m_System = m_Object->QueryComponent<ParticleSystem>();
        m_Wrapper = Scripting::ScriptingWrapperFor(m_System);
        // A failed assertion returns from MakeSystem only, not from the test that called it.
        ASSERT_NE(nullptr, m_Wrapper);
        // Stopping with a clear and a zero emission rate leaves the particle count to the test:
        // whatever is counted later was written or emitted by the test's own calls.
        m_System->Stop(kStopEmittingAndClear);
        m_System->GetEmissionModule().data.rateOverTime.scalar = 0.0F;
    }
    void TearDown() override
    {
        // The object goes first, while the managed runtime that holds its wrapper is still
        // running.
        DestroyObjectHighLevel(m_Object);
        ManagedObjectsRuntimeTest::TearDown();
    }
    // Invokes an instance member: the wrapper is the call's target and the argument list holds the
    // method's own parameters alone.
    StaticCallResult Call(const char* method, std::vector<void*> rest = {})
    {
        return CallEngineMember(m_EngineImage, "ParticleSystem", m_Wrapper, method, std::move(rest));
    }
    // Invokes a static member that takes the system as its first parameter: the target is null and
    // the wrapper is put in front of the arguments, so callers list only what follows it.
    StaticCallResult CallStatic(const char* method, std::vector<void*> rest = {})
    {
        rest.insert(rest.begin(), m_Wrapper);
        return CallEngineMember(m_EngineImage, "ParticleSystem", nullptr, method, std::move(rest));
    }
    // Allocates a managed array of n records whose element size is that of the native struct, so
    // native code can treat its elements as ParticleSystemParticle without conversion.
    MonoArray* Records(size_t n)
    {
        return scripting_array_new(EngineClass("ParticleSystem/Particle"), sizeof(ParticleSystemParticle), n);
    }
    // Gives the address of element 0 as a native pointer, so that [i] steps through the managed
    // array in place. Writes through it are what the next scripting call sees, and the array's
    // length is not checked here.
    static ParticleSystemParticle* RecordsOf(MonoArray* array)
    {
        return static_cast<ParticleSystemParticle*>(
            scripting_array_element_ptr(array, 0, sizeof(ParticleSystemParticle)));
    }

    GameObject* m_Object = nullptr;
    ParticleSystem* m_System = nullptr;
    MonoObject* m_Wrapper = nullptr;
};

// A record whose every field differs from every other, so a field read from the wrong stream shows.
ParticleSystemParticle Distinct(float base)
{
    ParticleSystemParticle r;
    // The record is filled as 30 consecutive 32-bit words, which covers it up to byte 120, the end
    // of the second emit accumulator. With base 50 the position becomes (50, 50.25, 50.5). A
    // change to the struct's size or field order has to be matched here and in the offset table of
    // the storage test.
    float* words = reinterpret_cast<float*>(&r);
    for (int i = 0; i < 30; ++i)
        words[i] = base + float(i) * 0.25F;
    // The fields from here on replace the ramp, because a ramp value would not be a useful colour,
    // seed or lifetime. For base 50 the size is (51, 52, 53).
    r.size = Vector3f(base + 1.0F, base + 2.0F, base + 3.0F);
    r.color = ColorRGBA32(10, 20, 30, 40);
    r.randomSeed = 0xC0FFEEu + uint32_t(base);
    // Fixed whatever the base, so each record starts out alive with 1 of 4 seconds left: an age of
    // 75 percent and an inverse start lifetime of 0.25. That holds for a base that is not a number
    // as well.
    r.startLifetime = 4.0F;
    r.lifetime = 1.0F;
    return r;
}

// Compares the raw bytes instead of the float values, so -0 does not pass for 0 and a NaN matches
// only the same bit pattern. The message prints the actual vector first, then the expected one.
void ExpectSameBytes(const Vector3f& expected, const Vector3f& actual, const char* field)
{
    EXPECT_EQ(0, std::memcmp(&expected, &actual, sizeof(Vector3f)))
        << field << ": (" << actual.x << ", " << actual.y << ", " << actual.z << ") for (" << expected.x << ", "
        << expected.y << ", " << expected.z << ")";
}
} // namespace

// Each set of optional streams, filled stream by stream, read back through the call field by field:
// absent streams give the record's fixed values (rotational speed: the script's own bytes).
TEST_F(ParticleComponentRecordTest, EachFieldReadsItsStreamOrItsFixedValueForEveryStorageLayout)
{
    const struct
    {
        const char* name;
        bool initialVelocity, rotationalSpeed, rotation3D, size3D;
    } layouts[] = {
        {"plain", false, false, false, false},
        {"initial velocity", true, false, false, false},
        {"rotational speed", false, true, false, false},
        {"3D rotation", false, false, true, false},
        {"3D rotation and speed", false, true, true, false},
        {"3D size", false, false, false, true},
        {"everything", true, true, true, true},
    };
    for (const auto& layout : layouts)
    {
        SCOPED_TRACE(layout.name);
        MakeSystem();
        ParticleSystemParticles& p = m_System->GetParticles();
        // Three particles exist before the optional streams are switched on and filled, and the
        // storage has to hold them for the call to return 3.
        ASSERT_TRUE(p.array_reserve(32) && p.array_resize(3));
        if (layout.initialVelocity)
        {
            ASSERT_TRUE(p.SetUsesInitialVelocity());
        }
        if (layout.rotationalSpeed)
        {
            ASSERT_TRUE(p.SetUsesRotationalSpeed());
        }
        if (layout.rotation3D)
        {
            ASSERT_TRUE(p.SetUses3DRotation());
        }
        if (layout.size3D)
        {
            ASSERT_TRUE(p.SetUses3DSize());
        }
        // Every float stream that is present gets 100 * (particle + 1) + stream number, so a value
        // names both its particle and its stream: stream 5 of the second particle holds 205. A
        // swapped axis or a shifted index therefore shows up as a wrong number.
        for (int s = 0; s < kParticleStreamCount; ++s)
        {
            // Colours and seeds are not floats and get their own values below. Absent streams are
            // skipped since there is nothing to fill.
            if (s == kParticleColor || s == kParticleRandomSeed || !p.IsStreamPresent(s))
                continue;
            for (size_t i = 0; i < 3; ++i)
                p.Float(s)[i] = 100.0F * float(i + 1) + float(s);
        }
        for (size_t i = 0; i < 3; ++i)
        {
            p.Colors()[i] = ColorRGBA32(uint8_t(i), 2, 3, 4);
            p.Seeds()[i] = 77u + uint32_t(i);
            // These two overwrite what the loop above put there, because the read turns them into
            // lifetimes: an inverse of 0.5 gives a start lifetime of 2, and 25 percent of it has
            // passed, so 1.5 is left.
            p.Float(kParticleAgePercent)[i] = 25.0F;
            p.Float(kParticleInvStartLifetime)[i] = 0.5F;
        }
        // Taken before the call on purpose: the read raises the number of accumulators to 2, as
        // checked at the end, and the expected values depend on how many were there to be filled.
        const int accumulators = p.GetNumEmitAccumulators();

        MonoArray* array = Records(3);
        const Vector3f marker(-7.0F, -8.0F, -9.0F);
        // The marker goes into the script's array before the read. When the storage keeps no
        // rotational speed it must still be there afterwards, and a zero in its place would mean
        // that the read wrote the field.
        for (size_t i = 0; i < 3; ++i)
            RecordsOf(array)[i].rotationalSpeed = marker;
        ASSERT_EQ(3, UnboxedResult<int>(CallStatic("GetParticles", {array})));
        for (size_t i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            const ParticleSystemParticle& r = RecordsOf(array)[i];
            // Rebuilds the value that the fill loop gave to stream s of particle i.
            const auto at = [&](int s) { return 100.0F * float(i + 1) + float(s); };
            const auto group = [&](int x, int y, int z) { return Vector3f(at(x), at(y), at(z)); };
            ExpectSameBytes(group(kParticlePositionX, kParticlePositionY, kParticlePositionZ), r.position, "position");
            ExpectSameBytes(group(kParticleVelocityX, kParticleVelocityY, kParticleVelocityZ), r.velocity, "velocity");
            ExpectSameBytes(group(kParticleModuleVelocityX, kParticleModuleVelocityY, kParticleModuleVelocityZ),
                            r.animatedVelocity, "animatedVelocity");
            ExpectSameBytes(layout.initialVelocity
                                ? group(kParticleInitialVelocityX, kParticleInitialVelocityY, kParticleInitialVelocityZ)
                                : Vector3f(0, 0, 0),
                            r.initialVelocity, "initialVelocity");
            // The read itself adds the axes, as (0, 1, 0).
            ExpectSameBytes(Vector3f(0, 1, 0), r.axisOfRotation, "axisOfRotation");
            // The z rotation is kept in every layout, while x and y have values only with 3D
            // rotation and otherwise read as 0.
            ExpectSameBytes(Vector3f(layout.rotation3D ? at(kParticleRotationX) : 0.0F,
                                     layout.rotation3D ? at(kParticleRotationY) : 0.0F, at(kParticleRotationZ)),
                            r.rotation, "rotation");
            // Three cases: with no rotational speed the marker survives, with speed alone only z
            // is filled and x and y read 0, and with speed and 3D rotation all three axes come
            // from their streams.
            ExpectSameBytes(layout.rotationalSpeed ? Vector3f(layout.rotation3D ? at(kParticleRotationalSpeedX) : 0.0F,
                                                              layout.rotation3D ? at(kParticleRotationalSpeedY) : 0.0F,
                                                              at(kParticleRotationalSpeedZ))
                                                   : marker,
                            r.rotationalSpeed, "rotationalSpeed");
            const float x = at(kParticleSizeX);
            // Without 3D size the x stream stands for all axes: the first particle reads back (x,
            // x, x) with x = 100 + kParticleSizeX.
            ExpectSameBytes(layout.size3D ? Vector3f(x, at(kParticleSizeY), at(kParticleSizeZ)) : Vector3f(x, x, x),
                            r.size, "startSize");
            EXPECT_EQ(ColorRGBA32(uint8_t(i), 2, 3, 4), r.color);
            EXPECT_EQ(77u + uint32_t(i), r.randomSeed);
            EXPECT_FLOAT_EQ(1.5F, r.lifetime); // (1 - 0.25) / 0.5
            EXPECT_FLOAT_EQ(2.0F, r.startLifetime);
            // An accumulator that was not there before the read comes back as 0, since the read
            // adds its stream without a value of its own.
            EXPECT_EQ(accumulators >= 1 ? at(kParticleEmitAccumulator0) : 0.0F, r.emitAccumulator[0]);
            EXPECT_EQ(accumulators >= 2 ? at(kParticleEmitAccumulator1) : 0.0F, r.emitAccumulator[1]);
        }
        // The read changes the storage too: afterwards it keeps an axis of rotation and two
        // accumulators in every layout.
        EXPECT_TRUE(p.UsesAxisOfRotation());
        EXPECT_EQ(2, p.GetNumEmitAccumulators());
    }
}

// Records written and read back: what the storage keeps comes back bit for bit, what it has no
// stream for is dropped (the initial velocity) and a record without 3D rotation or size stays in
// the storage without them.
TEST_F(ParticleComponentRecordTest, WrittenRecordsComeBackAsTheStorageKeepsThem)
{
    for (const bool keepInitialVelocity : {false, true})
    {
        SCOPED_TRACE(keepInitialVelocity);
        MakeSystem();
        ParticleSystemParticles& p = m_System->GetParticles();
        if (keepInitialVelocity)
        {
            // The initial velocity is switched on while the storage holds a single particle.
            // SetParticles then replaces that particle, so the count below is 4, not 5, and the
            // stream has to survive the change of size.
            ASSERT_TRUE(p.array_reserve(32) && p.array_resize(1));
            ASSERT_TRUE(p.SetUsesInitialVelocity());
        }
        // Without this stream the speeds written below would have nowhere to go, and the
        // comparison of rotationalSpeed would fail.
        ASSERT_TRUE(p.SetUsesRotationalSpeed());
        MonoArray* in = Records(4);
        for (size_t i = 0; i < 4; ++i)
            RecordsOf(in)[i] = Distinct(float(i) * 50.0F);
        // The last one flat: x and y rotation and speed zero, one size.
        ParticleSystemParticle& flat = RecordsOf(in)[3];
        // Only x and y are cleared. The z values stay those of Distinct(150): 154.25 for the
        // rotation and 155 for the rotational speed.
        flat.rotation.x = flat.rotation.y = flat.rotationalSpeed.x = flat.rotationalSpeed.y = 0.0F;
        flat.size = Vector3f(5, 5, 5);
        // A size of -1 stands for the whole array.
        int all = -1;
        ASSERT_EQ("", CallStatic("SetParticles", {in, &all}).exception);
        ASSERT_EQ(4u, m_System->GetParticleCount());
        // Nothing in this test asked for 3D rotation or size: writing records 0 to 2, whose axes
        // differ, switched the storage over. The flat record must then come back unchanged from a
        // storage that has all the axes.
        EXPECT_TRUE(p.Uses3DRotation());
        EXPECT_TRUE(p.Uses3DSize());

        MonoArray* out = Records(4);
        ASSERT_EQ(4, UnboxedResult<int>(CallStatic("GetParticles", {out})));
        for (size_t i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(i);
            const ParticleSystemParticle& a = RecordsOf(in)[i];
            const ParticleSystemParticle& b = RecordsOf(out)[i];
            ExpectSameBytes(a.position, b.position, "position");
            ExpectSameBytes(a.velocity, b.velocity, "velocity");
            ExpectSameBytes(a.animatedVelocity, b.animatedVelocity, "animatedVelocity");
            ExpectSameBytes(keepInitialVelocity ? a.initialVelocity : Vector3f(0, 0, 0), b.initialVelocity,
                            "initialVelocity");
            ExpectSameBytes(a.axisOfRotation, b.axisOfRotation, "axisOfRotation");
            ExpectSameBytes(a.rotation, b.rotation, "rotation");
            ExpectSameBytes(a.rotationalSpeed, b.rotationalSpeed, "rotationalSpeed");
            ExpectSameBytes(a.size, b.size, "startSize");
            EXPECT_EQ(a.color, b.color);
            EXPECT_EQ(a.randomSeed, b.randomSeed);
            // The lifetimes are not stored as such but pass through an age in percent and an
            // inverse: 1 of 4 seconds becomes 75 and 0.25, and (1 - 0.75) / 0.25 gives 1 again.
            // Hence a comparison that allows for rounding, unlike the bytewise ones above.
            EXPECT_FLOAT_EQ(a.lifetime, b.lifetime);
            EXPECT_FLOAT_EQ(a.startLifetime, b.startLifetime);
            EXPECT_EQ(a.emitAccumulator[0], b.emitAccumulator[0]);
            EXPECT_EQ(a.emitAccumulator[1], b.emitAccumulator[1]);
        }
    }
}

// The rotational speed a script left in its array was overwritten with zero by a read from a system
// that keeps no rotational speed.
TEST_F(ParticleComponentRecordTest, AReadWithoutRotationalSpeedLeavesTheScriptsValues)
{
    int count = 5;
    m_System->GetInitialModule().startLifetime.scalar = 5.0F;
    ASSERT_EQ("", CallStatic("INTERNAL_CALL_Emit", {&count}).exception);
    ASSERT_EQ(5u, m_System->GetParticleCount());
    // The case depends on this: with a rotational speed stream the first five records would
    // rightly be overwritten.
    ASSERT_FALSE(m_System->GetParticles().UsesRotationalSpeed());
    MonoArray* array = Records(300); // more than one block of the copy
    for (size_t i = 0; i < 300; ++i)
        RecordsOf(array)[i].rotationalSpeed = Vector3f(float(i), 2.0F, 3.0F);
    ASSERT_EQ(5, UnboxedResult<int>(CallStatic("GetParticles", {array})));
    // All 300 records are checked, not just the five that were filled, so a copy that clears or
    // writes back more than the particle count is caught as well.
    for (size_t i = 0; i < 300; ++i)
        ExpectSameBytes(Vector3f(float(i), 2.0F, 3.0F), RecordsOf(array)[i].rotationalSpeed, "rotationalSpeed");
}

// Dead records are dropped when a whole array is written, and only those: lifetime -1 and a lifetime
// below zero by a hair die, 0 and a tiny positive one stay.
TEST_F(ParticleComponentRecordTest, SetParticlesDropsOnlyRecordsWithANegativeLifetime)
{
    // Entries 1, 2 and 4 have to survive. The zero marks the border, since only a value below it
    // counts as dead, and the two tiny values show that no tolerance is applied around it.
    const float lifetimes[] = {-1.0F, 0.0F, 1e-6F, -1e-6F, 0.5F};
    MonoArray* array = Records(5);
    for (size_t i = 0; i < 5; ++i)
    {
        RecordsOf(array)[i] = Distinct(float(i));
        RecordsOf(array)[i].lifetime = lifetimes[i];
    }
    int all = -1;
    ASSERT_EQ("", CallStatic("SetParticles", {array, &all}).exception);
    ASSERT_EQ(3u, m_System->GetParticleCount());
    MonoArray* back = Records(3);
    ASSERT_EQ(3, UnboxedResult<int>(CallStatic("GetParticles", {back})));
    // Records are recognised by their seeds, which differ by one from record to record. Sorting
    // them leaves open in which order the survivors are stored.
    std::vector<uint32_t> seeds;
    for (size_t i = 0; i < 3; ++i)
        seeds.push_back(RecordsOf(back)[i].randomSeed);
    std::sort(seeds.begin(), seeds.end());
    EXPECT_EQ((std::vector<uint32_t>{RecordsOf(array)[1].randomSeed, RecordsOf(array)[2].randomSeed,
                                     RecordsOf(array)[4].randomSeed}),
              seeds);
}

namespace
{
// Reads the private change counter of a managed list straight from the object's memory. Without
// such a field the result is -1 both before and after a call, which the check for an increase by
// one does not accept.
int VersionOfList(MonoObject* list)
{
    MonoClassField* version = scripting_class_get_field_from_name(scripting_object_get_class(list), "_version");
    return version != nullptr
               ? *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) + scripting_field_get_offset(version))
               : -1;
}
} // namespace

// Every call of the component completes the frame's running particle jobs before it acts (the
// playback speed alone is read without waiting), the custom-data calls' argument errors included.
TEST_F(ParticleComponentRecordTest, EveryCallCompletesTheRunningJobsFirst)
{
    // Holds what a frame needs for as long as the test body runs, and its destructor also runs
    // when an assertion leaves the test early. A job system that was there already is used and
    // left alone; one is created, and later destroyed, only if none existed.
    struct Frames
    {
        Frames() : ownJobs(!JobQueueCreated())
        {
            if (ownJobs)
                CreateJobSystem();
            clock = std::make_unique<ScopedParticleTime>();
        }
        ~Frames()
        {
            // Reverse of the setup: the scoped time is released before the job system goes.
            clock.reset();
            if (ownJobs)
                DestroyJobSystem();
        }
        bool ownJobs;
        std::unique_ptr<ScopedParticleTime> clock;
    } frames;
    m_System->GetInitialModule().startLifetime.scalar = 5.0F;
    float f = 0.5F;
    uint8_t yes = 1;
    int one = 1, two = 2;
    uint32_t seed = 3;
    ColorRGBAf colour(1, 1, 1, 1);
    Vector3f v(0, 0, 0);
    ParticleSystemParticle record = Distinct(1.0F);
    ParticleSystemEmitParams params{};
    MonoArray* array = Records(4);
    MonoObject* list = NewManagedList("TavloEngine.Vector4, TavloEngine", 16, nullptr, 0);
    ASSERT_NE(nullptr, list);
    const struct
    {
        const char* method;
        bool isStatic;
        std::vector<void*> arguments;
        const char* exception;
    } rows[] = {
        {"get_particleCount", false, {}, ""},
        {"get_isPlaying", false, {}, ""},
        {"get_isEmitting", false, {}, ""},
        {"get_isStopped", false, {}, ""},
        {"get_isPaused", false, {}, ""},
        {"get_startDelay", false, {}, ""},
        {"set_startDelay", false, {&f}, ""},
        {"get_loop", false, {}, ""},
        {"set_loop", false, {&yes}, ""},
        {"get_playOnAwake", false, {}, ""},
        {"set_playOnAwake", false, {&yes}, ""},
        {"get_time", false, {}, ""},
        {"set_time", false, {&f}, ""},
        {"get_duration", false, {}, ""},
        {"set_playbackSpeed", false, {&f}, ""},
        {"get_startSpeed", false, {}, ""},
        {"set_startSpeed", false, {&f}, ""},
        {"get_startSize", false, {}, ""},
        {"set_startSize", false, {&f}, ""},
        {"get_startRotation", false, {}, ""},
        {"set_startRotation", false, {&f}, ""},
        {"get_startLifetime", false, {}, ""},
        {"set_startLifetime", false, {&f}, ""},
        {"get_gravityModifier", false, {}, ""},
        {"set_gravityModifier", false, {&f}, ""},
        {"get_maxParticles", false, {}, ""},
        {"set_maxParticles", false, {&two}, ""},
        {"get_simulationSpace", false, {}, ""},
        {"set_simulationSpace", false, {&one}, ""},
        {"get_scalingMode", false, {}, ""},
        {"set_scalingMode", false, {&one}, ""},
        {"get_randomSeed", false, {}, ""},
        {"set_randomSeed", false, {&seed}, ""},
        {"get_useAutoRandomSeed", false, {}, ""},
        {"set_useAutoRandomSeed", false, {&yes}, ""},
        {"INTERNAL_get_startColor", false, {&colour}, ""},
        {"INTERNAL_set_startColor", false, {&colour}, ""},
        {"INTERNAL_get_startRotation3D", false, {&v}, ""},
        {"INTERNAL_set_startRotation3D", false, {&v}, ""},
        {"Internal_Stop", false, {&one}, ""},
        {"Internal_Play", true, {}, ""},
        {"Internal_Pause", true, {}, ""},
        {"Internal_Clear", true, {}, ""},
        {"Internal_IsAlive", true, {}, ""},
        {"Internal_Simulate", true, {&f, &yes, &yes}, ""},
        {"INTERNAL_CALL_Emit", true, {&two}, ""},
        {"Internal_EmitOld", true, {&record}, ""},
        {"Internal_Emit", true, {&params, &one}, ""},
        {"GetParticles", true, {array}, ""},
        {"SetParticles", true, {array, &two}, ""},
        {"GetCustomParticleDataInternal", true, {nullptr, &one}, "NullReferenceException: customData is null"},
        {"SetCustomParticleDataInternal",
         true,
         {list, &two},
         "IndexOutOfRangeException: streamIndex (2) is out of range (0-1)"},
        {"GetCustomParticleDataInternal", true, {list, &one}, ""},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.method);
        // Needed in each row, because a row may have stopped, paused or cleared the system.
        m_System->Play();
        TimeManager::SetFrameStep(0.1F);
        // The step of 0.1 takes effect with this update and gives the particle update a stretch of
        // time to work on before it is started.
        frames.clock->Time().Update();
        ParticleSystem::BeginUpdateAll();
        ASSERT_NE(nullptr, gParticleSystemManager);
        // Proves that jobs are pending just before the call, without which the check for false
        // below would say nothing.
        ASSERT_TRUE(gParticleSystemManager->jobsInFlight);
        const StaticCallResult result =
            row.isStatic ? CallStatic(row.method, row.arguments) : Call(row.method, row.arguments);
        EXPECT_EQ(row.exception, result.exception);
        // Also holds for the two rows that end in an exception: waiting for the jobs comes before
        // the arguments are looked at.
        EXPECT_FALSE(gParticleSystemManager->jobsInFlight);
        // Closes the frame opened by BeginUpdateAll, so the next row starts a new one.
        ParticleSystem::EndUpdateAll();
    }
    // The playback speed is read while the jobs still run.
    m_System->Play();
    TimeManager::SetFrameStep(0.1F);
    frames.clock->Time().Update();
    ParticleSystem::BeginUpdateAll();
    ASSERT_TRUE(gParticleSystemManager->jobsInFlight);
    // The one getter that must not wait. The flag is therefore checked again after the call, and
    // it has to be still set.
    EXPECT_EQ(0.5F, UnboxedResult<float>(Call("get_playbackSpeed")));
    EXPECT_TRUE(gParticleSystemManager->jobsInFlight);
    ParticleSystem::EndUpdateAll();
    m_System->Stop(kStopEmittingAndClear);
}

// A refused stream index leaves the list as it was; a list longer than the particles keeps its
// array and the elements past the count, and a shorter one gets an array of exactly the count.
TEST_F(ParticleComponentRecordTest, CustomDataListsAreRefusedUntouchedAndLongerOnesKept)
{
    int emitted = 12;
    m_System->GetInitialModule().startLifetime.scalar = 5.0F;
    ASSERT_EQ("", CallStatic("INTERNAL_CALL_Emit", {&emitted}).exception);
    float values[20 * 4];
    // No value is 0, so a zero read back later must have been written by the call and cannot be
    // left over from this fill.
    for (int i = 0; i < 80; ++i)
        values[i] = float(i) + 0.5F;
    MonoObject* list = NewManagedList("TavloEngine.Vector4, TavloEngine", 16, values, 20);
    ASSERT_NE(nullptr, list);
    MonoArray* itemsBefore = nullptr;
    int countBefore = 0;
    ASSERT_TRUE(Scripting::GetListItems(list, itemsBefore, countBefore));
    const int versionBefore = VersionOfList(list);
    // The valid streams are 0 and 1, so these are the nearest values outside on both sides and the
    // largest int. The items array, count and version must all stay the same, which means the
    // index is refused before the list is touched.
    for (int bad : {-1, 2, INT_MAX})
    {
        SCOPED_TRACE(bad);
        EXPECT_NE("", CallStatic("GetCustomParticleDataInternal", {list, &bad}).exception);
        MonoArray* items = nullptr;
        int count = 0;
        ASSERT_TRUE(Scripting::GetListItems(list, items, count));
        EXPECT_EQ(itemsBefore, items);
        EXPECT_EQ(20, count);
        EXPECT_EQ(versionBefore, VersionOfList(list));
    }
    int stream = 0;
    EXPECT_EQ(12, UnboxedResult<int>(CallStatic("GetCustomParticleDataInternal", {list, &stream})));
    MonoArray* items = nullptr;
    int count = 0;
    ASSERT_TRUE(Scripting::GetListItems(list, items, count));
    // Going from 20 to 12 elements reuses the array the list already had: only the count shrinks,
    // and the version goes up by one so that the list counts as changed.
    EXPECT_EQ(itemsBefore, items);
    EXPECT_EQ(12, count);
    EXPECT_EQ(versionBefore + 1, VersionOfList(list));
    const float* read = static_cast<const float*>(scripting_array_element_ptr(items, 0, 16));
    // The first 12 vectors, floats 0 to 47, read as zero because no custom data was set on these
    // particles.
    for (int i = 0; i < 12 * 4; ++i)
        EXPECT_EQ(0.0F, read[i]) << i;
    // Looks behind the list's count into its array: vectors 12 to 19 are still there, starting
    // with 48.5 at float 48.
    for (int i = 12 * 4; i < 80; ++i)
        EXPECT_EQ(float(i) + 0.5F, read[i]) << i;

    MonoObject* shorter = NewManagedList("TavloEngine.Vector4, TavloEngine", 16, values, 3);
    EXPECT_EQ(12, UnboxedResult<int>(CallStatic("GetCustomParticleDataInternal", {shorter, &stream})));
    ASSERT_TRUE(Scripting::GetListItems(shorter, items, count));
    EXPECT_EQ(12, count);
    // Three elements cannot hold twelve, so the list gets a new array, and its length is the count
    // itself without spare capacity.
    EXPECT_EQ(12u, scripting_array_length(items));
}

// Hostile arguments from a script: null and empty arrays, sizes past the array and negative,
// counts of 2^31 - 1, records not a number. Nothing is read or written past an array, and nothing
// is emitted past the system's budget.
TEST_F(ParticleComponentRecordTest, HostileArgumentsStayWithinTheArrayAndTheBudget)
{
    // The budget the emitting calls below run into.
    m_System->GetInitialModule().maxNumParticles = 10;
    m_System->GetInitialModule().startLifetime.scalar = 5.0F;
    MonoArray* empty = Records(0);
    // With no array or an empty one the size does not matter: each value must give no exception
    // and no particles.
    for (int size : {-1, 0, 5, INT_MAX, INT_MIN})
    {
        SCOPED_TRACE(size);
        EXPECT_EQ("", CallStatic("SetParticles", {nullptr, &size}).exception);
        EXPECT_EQ(0u, m_System->GetParticleCount());
        EXPECT_EQ("", CallStatic("SetParticles", {empty, &size}).exception);
        EXPECT_EQ(0u, m_System->GetParticleCount());
    }
    MonoArray* three = Records(3);
    for (size_t i = 0; i < 3; ++i)
        RecordsOf(three)[i] = Distinct(float(i));
    // A size beyond the array is cut down to its length, so three records are written, not 2^31 -
    // 1.
    int most = INT_MAX;
    ASSERT_EQ("", CallStatic("SetParticles", {three, &most}).exception);
    EXPECT_EQ(3u, m_System->GetParticleCount());
    EXPECT_EQ(0, UnboxedResult<int>(CallStatic("GetParticles", {empty})));

    // Three particles are there already, so only seven of those asked for fit under the limit of
    // 10.
    ASSERT_EQ("", CallStatic("INTERNAL_CALL_Emit", {&most}).exception);
    EXPECT_EQ(10u, m_System->GetParticleCount());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ParticleSystemEmitParams params{};
    params.particle = Distinct(nan);
    // Sets the ten bytes that follow the record inside the parameters to 1. The position is
    // computed from the record's size, so this line depends on the layout of
    // ParticleSystemEmitParams.
    std::memset(reinterpret_cast<uint8_t*>(&params) + sizeof(ParticleSystemParticle), 1, 10);
    ASSERT_EQ("", CallStatic("Internal_Emit", {&params, &most}).exception);
    ParticleSystemParticle record = Distinct(nan);
    ASSERT_EQ("", CallStatic("Internal_EmitOld", {&record}).exception);
    // The system was full before both calls, so neither may add a particle, whatever the records
    // hold.
    EXPECT_EQ(10u, m_System->GetParticleCount());

    MonoArray* back = Records(12);
    // Marks the two records past the ten live particles. They must keep their seed, as the array
    // is longer than what there is to read.
    for (size_t i = 10; i < 12; ++i)
        RecordsOf(back)[i].randomSeed = 0xDEADu;
    EXPECT_EQ(10, UnboxedResult<int>(CallStatic("GetParticles", {back})));
    EXPECT_EQ(0xDEADu, RecordsOf(back)[10].randomSeed);
    EXPECT_EQ(0xDEADu, RecordsOf(back)[11].randomSeed);
}

// Playback through the managed class's own methods, as a script calls them: each overload reaches
// the system with its arguments (the simulating ones restart unless told not to) and the state
// queries follow.
TEST_F(ParticleComponentRecordTest, ScriptPlaybackMethodsDriveTheStateTheQueriesReport)
{
    // Looping over 10 seconds with a lifetime of 5 means that, in the 2 seconds simulated at most,
    // no particle dies and the cycle does not end. The count is then simply 10 per second of
    // simulated time.
    m_System->GetReadOnlyStateForWrite().looping = true;
    m_System->GetReadOnlyStateForWrite().lengthInSec = 10.0F;
    m_System->GetEmissionModule().data.rateOverTime.scalar = 10.0F;
    m_System->GetInitialModule().startLifetime.scalar = 5.0F;
    float one = 1.0F, half = 0.5F;
    uint8_t no = 0, yes = 1;
    int clear = 0;
    const auto flag = [&](const char* property) { return UnboxedResult<bool>(Call(property)); };
    const struct
    {
        const char* method;
        std::vector<void*> arguments;
        bool playing, emitting, paused, stopped, alive;
        float time; // playback time after, or below 0 when not looked at
        int count;  // about this many particles (within 1), or below 0 when not looked at
    } rows[] = {
        {"Simulate", {&one}, false, false, true, false, true, 1.0F, 10},
        {"Simulate", {&one, &no}, false, false, true, false, true, 2.0F, 20},
        {"Simulate", {&half, &yes}, false, false, true, false, true, 0.5F, 5},
        {"Simulate", {&half, &yes, &no}, false, false, true, false, true, 0.5F, 5},
        {"Play", {}, true, true, false, false, true, -1.0F, 5},
        {"Pause", {}, false, false, true, false, true, -1.0F, 5},
        {"Play", {}, true, true, false, false, true, -1.0F, 5},
        {"Stop", {}, true, false, false, false, true, -1.0F, 5},
        // Cleared after a stop: nothing is left to finish.
        {"Clear", {}, false, false, false, true, false, -1.0F, 0},
        {"Play", {}, true, true, false, false, true, -1.0F, -1},
        {"Stop", {&clear}, false, false, false, true, false, -1.0F, 0},
    };
    int step = 0;
    for (const auto& row : rows)
    {
        // Method names repeat, so the trace adds the row's index and its number of arguments to
        // tell the rows apart.
        SCOPED_TRACE(std::to_string(step++) + " " + row.method + "/" + std::to_string(row.arguments.size()));
        ASSERT_EQ("", Call(row.method, row.arguments).exception);
        // After a Stop without arguments the system still counts as playing, though no longer
        // emitting, as long as its five particles live. Only clearing them makes it stopped. Stop
        // with 0 does both at once.
        EXPECT_EQ(row.playing, flag("get_isPlaying"));
        EXPECT_EQ(row.emitting, flag("get_isEmitting"));
        EXPECT_EQ(row.paused, flag("get_isPaused"));
        EXPECT_EQ(row.stopped, flag("get_isStopped"));
        EXPECT_EQ(row.alive, UnboxedResult<bool>(Call("IsAlive")));
        // Fixed steps may end a step short of the time asked for.
        if (row.time >= 0.0F)
        {
            EXPECT_NEAR(row.time, UnboxedResult<float>(Call("get_time")), 0.021F);
        }
        if (row.count >= 0)
        {
            // No update runs between the calls, so Play, Pause and Stop keep the five particles of
            // the last simulation. One more or less is allowed because a step may fall short.
            EXPECT_NEAR(double(row.count), double(UnboxedResult<int>(Call("get_particleCount"))), 1.0);
        }
    }
}

// Records written into the storage four at a time and then one by one (the counts and starts below
// leave every remainder): each field reaches its own stream at its own particle, the particles
// around the written ones keep their values, and the lifetimes become ages and inverse start
// lifetimes, for start lifetimes of 0 and infinity too.
TEST(ParticleComponentRecordStorage, WritesOfEveryCountAndStartPutEachFieldInItsStream)
{
    // The furthest write ends at particle 3 + 11 = 14, so there are untouched particles behind
    // each write, and in front of it when it starts at 3.
    constexpr size_t kParticles = 20;
    constexpr uint32_t kUntouched = 0xABABABABu;
    // Where each float stream finds its value in the record, in bytes. Bytes 104 to 111 are left
    // out, because the lifetimes are converted on writing and are checked on their own at the end.
    const struct
    {
        int stream;
        size_t offset;
    } fields[] = {
        {kParticlePositionX, 0},
        {kParticlePositionY, 4},
        {kParticlePositionZ, 8},
        {kParticleVelocityX, 12},
        {kParticleVelocityY, 16},
        {kParticleVelocityZ, 20},
        {kParticleModuleVelocityX, 24},
        {kParticleModuleVelocityY, 28},
        {kParticleModuleVelocityZ, 32},
        {kParticleInitialVelocityX, 36},
        {kParticleInitialVelocityY, 40},
        {kParticleInitialVelocityZ, 44},
        {kParticleAxisOfRotationX, 48},
        {kParticleAxisOfRotationY, 52},
        {kParticleAxisOfRotationZ, 56},
        {kParticleRotationX, 60},
        {kParticleRotationY, 64},
        {kParticleRotationZ, 68},
        {kParticleRotationalSpeedX, 72},
        {kParticleRotationalSpeedY, 76},
        {kParticleRotationalSpeedZ, 80},
        {kParticleSizeX, 84},
        {kParticleSizeY, 88},
        {kParticleSizeZ, 92},
        {kParticleColor, 96},
        {kParticleRandomSeed, 100},
        {kParticleEmitAccumulator0, 112},
        {kParticleEmitAccumulator1, 116},
    };
    // Reads any stream element or record field as a plain 32-bit word, so colours, seeds and
    // floats can be compared in the same way and no float comparison gets involved.
    const auto bits = [](const void* at)
    {
        uint32_t word;
        std::memcpy(&word, at, sizeof(word));
        return word;
    };
    // A count of 3 is written one by one, 4 and 8 in whole groups, and 11 as two groups and three
    // single records. With a start of 3 the groups do not begin at a multiple of four in the
    // streams.
    for (const bool optional : {false, true})
        for (const int count : {1, 3, 4, 5, 8, 11})
            for (const size_t start : {size_t(0), size_t(3)})
            {
                SCOPED_TRACE(std::to_string(optional) + " " + std::to_string(count) + " at " + std::to_string(start));
                ParticleSystemParticles p;
                ASSERT_TRUE(p.array_reserve(32) && p.array_resize(kParticles));
                ASSERT_TRUE(p.SetUsesEmitAccumulator(2));
                ASSERT_TRUE(p.SetUsesRotationalSpeed());
                if (optional)
                {
                    ASSERT_TRUE(p.SetUsesAxisOfRotation() && p.SetUses3DRotation() && p.SetUses3DSize() &&
                                p.SetUsesInitialVelocity());
                }
                for (int s = 0; s < kParticleStreamCount; ++s)
                    if (p.IsStreamPresent(s))
                        std::memset(p.Float(s), 0xAB, kParticles * sizeof(float));
                std::vector<ParticleSystemParticle> records;
                for (int k = 0; k < count; ++k)
                    records.push_back(Distinct(float(k) * 40.0F));
                if (count > 2)
                {
                    // Records 1 and 2 lie in the first group of four for the larger counts but are
                    // written singly for a count of 3, so both ways of writing meet the special
                    // lifetimes.
                    records[1].startLifetime = 0.0F;
                    records[2].startLifetime = std::numeric_limits<float>::infinity();
                }
                p.CopyFromArrayAOS(records.data(), count, start);

                for (size_t i = 0; i < kParticles; ++i)
                {
                    const bool written = i >= start && i < start + size_t(count);
                    const ParticleSystemParticle* r = written ? &records[i - start] : nullptr;
                    for (const auto& f : fields)
                    {
                        if (!p.IsStreamPresent(f.stream))
                            continue;
                        // Without 3D rotation its x and y rotational speeds are not the record's.
                        const bool kept = f.stream == kParticleRotationalSpeedX || f.stream == kParticleRotationalSpeedY
                                              ? p.Uses3DRotation()
                                              : true;
                        const uint32_t want =
                            written && kept ? bits(reinterpret_cast<const char*>(r) + f.offset) : kUntouched;
                        EXPECT_EQ(want, bits(p.Float(f.stream) + i)) << "stream " << f.stream << " particle " << i;
                    }
                    const float* age = p.Float(kParticleAgePercent) + i;
                    const float* inv = p.Float(kParticleInvStartLifetime) + i;
                    if (!written)
                    {
                        EXPECT_EQ(kUntouched, bits(age)) << i;
                        EXPECT_EQ(kUntouched, bits(inv)) << i;
                        continue;
                    }
                    const float life = r->startLifetime;
                    // The plain formula breaks down here: (0 - 1) / 0 is infinite and infinity
                    // over infinity is not a number. The age must be stored as 0 in both cases.
                    const bool ageless = life == 0.0F || life == std::numeric_limits<float>::infinity();
                    EXPECT_EQ(ageless ? 0.0F : (life - r->lifetime) / life * 100.0F, *age) << i;
                    // Exact also at the ends: a start lifetime of 0 gives infinity and an infinite
                    // one gives 0. An ordinary record has 1 / 4 = 0.25, next to an age of (4 - 1)
                    // / 4 * 100 = 75.
                    EXPECT_EQ(1.0F / life, *inv) << i;
                }
            }
}
