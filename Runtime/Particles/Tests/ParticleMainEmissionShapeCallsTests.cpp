// The main, emission and shape views' calls as tables, a row a call: each emission and shape setter
// waits for the frame's running jobs, marks the system and reads back as set; and what the next
// updates do with what a script set (start values, the budget and the speed; rates, bursts, the
// switch, shapes).
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/Tests/ParticleBindingsTestFixtures.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// With one worker, two and more workers than a small machine's processors: the waits and the
// updates' effects must not depend on how many workers run the update jobs.
class ParticleEmissionShapeCallsTest : public ParticleComponentCallsTest, public testing::WithParamInterface<int>
{
protected:
    // GoogleTest runs TearDown even after a fatal failure in here, so each step leaves the members
    // in a state that TearDown can take apart.
    void SetUp() override
    {
        // A failed ASSERT in the base's SetUp only returns from that function, so the failure has
        // to be asked for before going on.
        ParticleComponentCallsTest::SetUp();
        if (HasFatalFailure())
            return;
        // Noted before the assertion: if a queue already exists, the flag stays false and TearDown
        // leaves that queue to its owner.
        m_OwnJobs = !JobQueueCreated();
        ASSERT_TRUE(m_OwnJobs) << "a job queue of another's count is running";
        CreateJobQueue("Tavlo Job System", "Worker Thread", GetParam());
        // Without this check a queue of some other size would let the runs for 1, 2 and 8 workers
        // all test the same thing.
        ASSERT_EQ(unsigned(GetParam()), GetJobQueueThreadCount());
        // Made last, so it is still null when an assertion above fails; resetting a null pointer
        // in TearDown does nothing.
        m_Clock = std::make_unique<ScopedParticleTime>();
    }
    void TearDown() override
    {
        // The jobs are waited for first, since a test may have left a frame open by a failed
        // assertion. Then the system is cleared, the clock given back and the workers ended,
        // before the base takes down what it made.
        ParticleSystem::SyncJobs(true);
        m_System->Stop(kStopEmittingAndClear);
        m_Clock.reset();
        if (m_OwnJobs)
            DestroyJobSystem();
        ParticleComponentCallsTest::TearDown();
    }
    // Calls a method of a module view on the test's own system wrapper. The entries of rest are
    // the remaining arguments: the address of a value, or the array object itself. A script
    // exception does not leave the call but comes back as text in the result, empty when there was
    // none.
    StaticCallResult View(const char* view, const char* method, std::vector<void*> rest = {})
    {
        return ParticleModuleBindingsTest::Call(view, method, m_Wrapper, std::move(rest));
    }
    // A frame whose update jobs are still running when the test goes on.
    void BeginFrame(float dt)
    {
        // The step has to be set before the clock's update, which is what makes the new frame dt
        // long.
        TimeManager::SetFrameStep(dt);
        m_Clock->Time().Update();
        // Starts the update without ending it. The caller owes an EndUpdateAll, also when a setter
        // has already waited for the jobs in between.
        ParticleSystem::BeginUpdateAll();
    }
    // A whole frame: when it returns, the update begun here has also been ended.
    void Frame(float dt)
    {
        BeginFrame(dt);
        ParticleSystem::EndUpdateAll();
    }

    // Stays false when SetUp returns early, so TearDown destroys only a job system that this test
    // created.
    bool m_OwnJobs = false;
    // Held by pointer because its life is shorter than the fixture's: it begins after the workers
    // start and ends before they are destroyed.
    std::unique_ptr<ScopedParticleTime> m_Clock;
};

// The worker count becomes the suffix of the test's name, so a failure shows directly whether it
// came with 1, 2 or 8 workers.
INSTANTIATE_TEST_SUITE_P(Workers, ParticleEmissionShapeCallsTest, testing::Values(1, 2, 8),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

// Every setter waits for the jobs before it writes and marks the system; its getter reads back
// what it wrote.
TEST_P(ParticleEmissionShapeCallsTest, EverySetterWaitsForTheJobsMarksTheSystemAndReadsBackAsSet)
{
    m_System->Play();
    // The rows hold the addresses of these locals, so they must outlive the table, and changing
    // one changes every row that shares it: two serves the distance rate, the radius and the mesh
    // scale. Booleans are passed as one byte.
    uint8_t no = 0, yes = 1;
    int cone = kShapeCone, vertexPlacement = 1, three = 3;
    float quarter = 0.25F, two = 2.0F, half = 0.5F, fortyFive = 45.0F, arc = 270.0F;
    Vector3f box(1.0F, 2.0F, 3.0F);
    // A curve between two constants, 10 at the low end and 40 at the high end.
    MonoMinMaxCurve rate{kMMCTwoConstants, 0.0F, nullptr, nullptr, 10.0F, 40.0F};
    // An element is 8 bytes: a float time, then two 16-bit counts, least and most. Only the first
    // of the two elements is filled; the second keeps the zeros a new array starts with.
    MonoArray* bursts = scripting_array_new(EngineClass("ParticleSystem/Burst"), 8, 2);
    float* burst = static_cast<float*>(scripting_array_element_ptr(bursts, 0, 8));
    burst[0] = 0.5F;
    uint16_t* counts = reinterpret_cast<uint16_t*>(burst + 1);
    counts[0] = 3;
    counts[1] = 9;

    // References to the live modules, not copies: the lambdas below look at them when called,
    // after the setter has run.
    const EmissionModule& emission = m_System->GetEmissionModule();
    const ShapeModule& shape = m_System->GetShapeModule();
    const struct
    {
        const char* view;
        const char* setter;
        std::vector<void*> arguments;
        // Null where the row has no getter to call; read is then null too and the read-back part
        // of the loop is skipped.
        const char* getter;
        std::function<bool()> stored;                      // the module holds what the setter was given
        std::function<bool(const StaticCallResult&)> read; // the getter gives it back
    } rows[] = {
        {"EmissionModule",
         "SetEnabled",
         {&no},
         "GetEnabled",
         [&] { return !emission.enabled; },
         [](const StaticCallResult& r) { return !UnboxedResult<bool>(r); }},
        {"EmissionModule",
         "SetRateOverTime",
         {&rate},
         nullptr,
         [&]
         {
             // The second argument picks the place between the constants: 0 must give 10 and 1
             // must give 40, which also catches the two being swapped.
             const MinMaxCurve& c = emission.data.rateOverTime;
             return c.minMaxState == kMMCTwoConstants && c.Evaluate(0.5F, 0.0F) == 10.0F &&
                    c.Evaluate(0.5F, 1.0F) == 40.0F;
         },
         nullptr},
        {"EmissionModule",
         "SetRateOverDistanceMultiplier",
         {&two},
         "GetRateOverDistanceMultiplier",
         [&] { return emission.data.rateOverDistance.scalar == 2.0F; },
         [](const StaticCallResult& r) { return UnboxedResult<float>(r) == 2.0F; }},
        {"EmissionModule",
         "SetBursts",
         {bursts, &three},
         "GetBurstCount",
         [&]
         {
             // The call asks for 3 bursts from an array of 2, so the count must be held to the
             // array's length. The second burst's zero minimum shows that the empty element was
             // read as well.
             const ParticleSystemEmissionData& d = emission.data;
             return d.burstCount == 2 && d.burstTime[0] == 0.5F && d.burstMinCount[0] == 3 && d.burstMaxCount[0] == 9 &&
                    d.burstMinCount[1] == 0;
         },
         [](const StaticCallResult& r) { return UnboxedResult<int>(r) == 2; }},
        {"ShapeModule",
         "SetEnabled",
         {&yes},
         "GetEnabled",
         [&] { return shape.enabled; },
         [](const StaticCallResult& r) { return UnboxedResult<bool>(r); }},
        {"ShapeModule",
         "SetShapeType",
         {&cone},
         "GetShapeType",
         [&] { return shape.type == kShapeCone; },
         [](const StaticCallResult& r) { return UnboxedResult<int>(r) == kShapeCone; }},
        {"ShapeModule",
         "SetRadius",
         {&two},
         "GetRadius",
         [&] { return shape.radius == 2.0F; },
         [](const StaticCallResult& r) { return UnboxedResult<float>(r) == 2.0F; }},
        {"ShapeModule",
         "SetAngle",
         {&fortyFive},
         "GetAngle",
         [&] { return shape.angle == 45.0F; },
         [](const StaticCallResult& r) { return UnboxedResult<float>(r) == 45.0F; }},
        {"ShapeModule",
         "SetLength",
         {&half},
         "GetLength",
         [&] { return shape.length == 0.5F; },
         [](const StaticCallResult& r) { return UnboxedResult<float>(r) == 0.5F; }},
        {"ShapeModule",
         "SetArc",
         {&arc},
         "GetArc",
         [&] { return shape.arc == 270.0F; },
         [](const StaticCallResult& r) { return UnboxedResult<float>(r) == 270.0F; }},
        {"ShapeModule",
         "INTERNAL_CALL_SetBox",
         {&box},
         nullptr,
         [&] { return shape.boxX == 1.0F && shape.boxY == 2.0F && shape.boxZ == 3.0F; },
         nullptr},
        {"ShapeModule",
         "SetRandomDirectionAmount",
         {&quarter},
         "GetRandomDirectionAmount",
         [&] { return shape.randomDirectionAmount == 0.25F; },
         [](const StaticCallResult& r) { return UnboxedResult<float>(r) == 0.25F; }},
        {"ShapeModule",
         "SetSphericalDirectionAmount",
         {&half},
         "GetSphericalDirectionAmount",
         [&] { return shape.sphericalDirectionAmount == 0.5F; },
         [](const StaticCallResult& r) { return UnboxedResult<float>(r) == 0.5F; }},
        {"ShapeModule",
         "SetAlignToDirection",
         {&yes},
         "GetAlignToDirection",
         [&] { return shape.alignToDirection; },
         [](const StaticCallResult& r) { return UnboxedResult<bool>(r); }},
        {"ShapeModule",
         "SetMeshShapeType",
         {&vertexPlacement},
         "GetMeshShapeType",
         [&] { return shape.placementMode == 1; },
         [](const StaticCallResult& r) { return UnboxedResult<int>(r) == 1; }},
        {"ShapeModule",
         "SetNormalOffset",
         {&quarter},
         "GetNormalOffset",
         [&] { return shape.meshNormalOffset == 0.25F; },
         [](const StaticCallResult& r) { return UnboxedResult<float>(r) == 0.25F; }},
        {"ShapeModule",
         "SetMeshScale",
         {&two},
         "GetMeshScale",
         [&] { return shape.meshScale == 2.0F; },
         [](const StaticCallResult& r) { return UnboxedResult<float>(r) == 2.0F; }},
        {"ShapeModule",
         "SetUseMeshColors",
         {&no},
         "GetUseMeshColors",
         [&] { return !shape.useMeshColors; },
         [](const StaticCallResult& r) { return !UnboxedResult<bool>(r); }},
        {"ShapeModule",
         "SetMeshMaterialIndex",
         {&three},
         "GetMeshMaterialIndex",
         [&] { return shape.meshMaterialIndex == 3; },
         [](const StaticCallResult& r) { return UnboxedResult<int>(r) == 3; }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.view) + "::" + row.setter);
        BeginFrame(0.05F);
        // A precondition: with no jobs running, the check after the setter would pass without
        // showing any wait.
        ASSERT_TRUE(gParticleSystemManager->jobsInFlight);
        EXPECT_EQ("", View(row.view, row.setter, row.arguments).exception);
        // EndUpdateAll has not been called yet, so it can only be the setter that cleared the
        // flag.
        EXPECT_FALSE(gParticleSystemManager->jobsInFlight);
        ParticleSystem::EndUpdateAll();
        EXPECT_TRUE(row.stored());
        // Between frames, where the update leaves the mark alone.
        m_System->GetStateForWrite().settingsDirty = false;
        // The module already holds this value from the call above, so the mark must be set even
        // when nothing changes.
        EXPECT_EQ("", View(row.view, row.setter, row.arguments).exception);
        EXPECT_TRUE(m_System->GetState().settingsDirty);
        if (row.getter != nullptr)
        {
            // Getters leave the jobs running.
            BeginFrame(0.05F);
            // Called without arguments while a new frame's jobs run; had the getter waited for
            // them, the flag checked next would be false.
            const StaticCallResult got = View(row.view, row.getter);
            EXPECT_TRUE(gParticleSystemManager->jobsInFlight);
            // The frame is ended before the ASSERT, so a getter that threw does not leave it open.
            ParticleSystem::EndUpdateAll();
            ASSERT_EQ("", got.exception);
            EXPECT_TRUE(row.read(got));
        }
    }
}

// What a script sets reaches the next update: the rate, a burst, the emission switch, a shape.
TEST_P(ParticleEmissionShapeCallsTest, TheNextUpdateEmitsWhatTheScriptSet)
{
    uint8_t no = 0, yes = 1;
    int box = kShapeBox, sphere = kShapeSphere, one = 1;
    float three = 3.0F;
    // A box 0.5 wide in x and flat in y and z: around the origin it allows x from -0.25 to 0.25
    // and exactly 0 on the other axes.
    Vector3f slab(0.5F, 0.0F, 0.0F);
    // 50 particles a second over the single frame of 0.1 s gives the 5 that the rows expect.
    MonoMinMaxCurve fifty{kMMCScalar, 0.0F, nullptr, nullptr, 0.0F, 50.0F};
    MonoMinMaxCurve none{kMMCScalar, 0.0F, nullptr, nullptr, 0.0F, 0.0F};
    // One burst at time 0 whose least and most counts are both 7, so no random choice enters the
    // expected count.
    MonoArray* seven = scripting_array_new(EngineClass("ParticleSystem/Burst"), 8, 1);
    float* burst = static_cast<float*>(scripting_array_element_ptr(seven, 0, 8));
    burst[0] = 0.0F;
    reinterpret_cast<uint16_t*>(burst + 1)[0] = 7;
    reinterpret_cast<uint16_t*>(burst + 1)[1] = 7;
    // One setter call. A row makes several in order, as its outcome depends on them together: the
    // burst row first sets the rate to none, so that the 7 come from the burst alone.
    struct Call
    {
        const char* view;
        const char* setter;
        std::vector<void*> arguments;
    };
    const struct
    {
        const char* what;
        std::vector<Call> calls;
        size_t count; // after a frame of 0.1 s
        // What must hold for each particle's record; null where the count says enough.
        std::function<bool(const ParticleSystemParticle&)> each;
    } rows[] = {
        {"rate", {{"EmissionModule", "SetRateOverTime", {&fifty}}}, 5, nullptr},
        {"burst",
         {{"EmissionModule", "SetRateOverTime", {&none}}, {"EmissionModule", "SetBursts", {seven, &one}}},
         7,
         nullptr},
        {"switched off",
         {{"EmissionModule", "SetRateOverTime", {&fifty}}, {"EmissionModule", "SetEnabled", {&no}}},
         0,
         nullptr},
        {"box",
         {{"EmissionModule", "SetRateOverTime", {&fifty}},
          {"ShapeModule", "SetEnabled", {&yes}},
          {"ShapeModule", "SetShapeType", {&box}},
          {"ShapeModule", "INTERNAL_CALL_SetBox", {&slab}}},
         5,
         [](const ParticleSystemParticle& p)
         { return std::fabs(p.position.x) <= 0.25F && p.position.y == 0.0F && p.position.z == 0.0F; }},
        {"sphere",
         {{"EmissionModule", "SetRateOverTime", {&fifty}},
          {"ShapeModule", "SetEnabled", {&yes}},
          {"ShapeModule", "SetShapeType", {&sphere}},
          {"ShapeModule", "SetRadius", {&three}}},
         5,
         [](const ParticleSystemParticle& p) { return Magnitude(p.position) <= 3.0F + 1e-4F; }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The rows share one system, so everything an earlier row may have set is put back here:
        // particles, rate, bursts, the emission switch and the shape.
        m_System->Stop(kStopEmittingAndClear);
        InitialModule& initial = m_System->GetInitialModule();
        // With no speed and no gravity the particles stay where the shape placed them, and a
        // lifetime of 10 s keeps them all alive through the frame.
        initial.startSpeed.SetConstant(0.0F);
        initial.startLifetime.SetConstant(10.0F);
        initial.gravityModifier.SetConstant(0.0F);
        EmissionModule& emission = m_System->GetEmissionModule();
        // The "switched off" row leaves emission disabled; without this the box and sphere rows
        // after it would emit nothing.
        emission.enabled = true;
        emission.data.rateOverTime.SetConstant(0.0F);
        emission.data.burstCount = 0;
        m_System->GetShapeModule().enabled = false;
        for (const Call& call : row.calls)
            ASSERT_EQ("", View(call.view, call.setter, call.arguments).exception) << call.setter;
        m_System->Play();
        Frame(0.1F);
        ParticleSystem::SyncJobs(true);
        ASSERT_EQ(row.count, m_System->GetParticleCount());
        if (row.each == nullptr)
            continue;
        // GetParticles fills a script array made with room for exactly the expected number and
        // returns how many it wrote.
        MonoArray* records = Records(row.count);
        ASSERT_EQ(int(row.count), UnboxedResult<int>(CallStatic("GetParticles", {records})));
        // The row's own test also accepts a particle at the origin, so it alone would pass if the
        // shape were ignored. At least one particle must lie more than 0.01 away.
        bool spread = false;
        for (size_t i = 0; i < row.count; ++i)
        {
            const ParticleSystemParticle& p = RecordsOf(records)[i];
            EXPECT_TRUE(row.each(p)) << i << ": " << p.position.x << " " << p.position.y << " " << p.position.z;
            spread = spread || Magnitude(p.position) > 0.01F;
        }
        // The shape placed them, not all at the system's origin.
        EXPECT_TRUE(spread);
    }
}

// The main view's start values, budget and simulation speed reach the particles the next updates
// make and move: a burst of 10 at time 0, each flying along +z, read after one frame and after two.
TEST_P(ParticleEmissionShapeCallsTest, TheMainViewsValuesReachTheParticlesOfTheNextUpdates)
{
    int three = 3;
    float two = 2.0F;
    MonoMinMaxCurve four{kMMCScalar, 0.0F, nullptr, nullptr, 0.0F, 4.0F};
    // Holds 0.7, the start size that its row compares for exactly.
    MonoMinMaxCurve seven{kMMCScalar, 0.0F, nullptr, nullptr, 0.0F, 0.7F};
    MonoMinMaxCurve full{kMMCScalar, 0.0F, nullptr, nullptr, 0.0F, 1.0F};
    // A single colour given as floats from 0 to 1; on the particle it must arrive as the bytes 0,
    // 255, 0, 255.
    MonoMinMaxGradient green{kMMGColor, nullptr, nullptr, {0, 0, 0, 0}, {0.0F, 1.0F, 0.0F, 1.0F}};
    const float dt = 0.1F;
    using Read = std::vector<ParticleSystemParticle>;
    // The position tests compare the move between the two frames rather than a place, so where a
    // particle stood after the first does not matter. As made, speed 1 moves it 0.1 in 0.1 s;
    // start speed 4 gives 0.4, and simulation speed 2 gives 0.2. The budget row cuts the burst of
    // 10 to 3.
    const struct
    {
        const char* setter;
        void* value;
        size_t count;
        // Each particle after the first frame and after the second.
        std::function<bool(const ParticleSystemParticle&, const ParticleSystemParticle&)> each;
    } rows[] = {
        {nullptr, nullptr, 10,
         [&](const ParticleSystemParticle& a, const ParticleSystemParticle& b)
         { return std::fabs(b.position.z - a.position.z - 1.0F * dt) < 1e-4F; }},
        {"SetMaxParticles", &three, 3, nullptr},
        {"SetStartSpeed", &four, 10,
         [&](const ParticleSystemParticle& a, const ParticleSystemParticle& b)
         { return std::fabs(b.position.z - a.position.z - 4.0F * dt) < 1e-4F; }},
        {"SetSimulationSpeed", &two, 10,
         [&](const ParticleSystemParticle& a, const ParticleSystemParticle& b)
         { return std::fabs(b.position.z - a.position.z - 2.0F * dt) < 1e-4F; }},
        {"SetGravityModifier", &full, 10,
         [](const ParticleSystemParticle& a, const ParticleSystemParticle& b)
         { return b.velocity.y < a.velocity.y && a.velocity.y < 0.0F; }},
        {"SetStartSizeX", &seven, 10,
         [](const ParticleSystemParticle& a, const ParticleSystemParticle&) { return a.size.x == 0.7F; }},
        {"SetStartColor", &green, 10,
         [](const ParticleSystemParticle& a, const ParticleSystemParticle&)
         { return a.color == ColorRGBA32(0, 255, 0, 255); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.setter != nullptr ? row.setter : "as made");
        m_System->Stop(kStopEmittingAndClear);
        // Speed, budget and start values are all reset for each row; otherwise the budget of 3 or
        // the doubled speed would carry over into the rows that follow.
        ParticleSystemReadOnlyState& ro = m_System->GetReadOnlyStateForWrite();
        ro.simulationSpeed = 1.0F;
        InitialModule& initial = m_System->GetInitialModule();
        initial.maxNumParticles = 1000;
        initial.startSpeed.SetConstant(1.0F);
        initial.startSize.SetConstant(1.0F);
        initial.startLifetime.SetConstant(10.0F);
        initial.gravityModifier.SetConstant(0.0F);
        initial.startColor.minMaxState = kMMGColor;
        initial.startColor.maxColor = ColorRGBA32(255, 255, 255, 255);
        ParticleSystemEmissionData& emission = m_System->GetEmissionModule().data;
        emission.rateOverTime.SetConstant(0.0F);
        emission.burstCount = 1;
        emission.burstTime[0] = 0.0F;
        // Equal least and most counts make the burst exactly 10, and with the rate at 0 it is the
        // only source of particles.
        emission.burstMinCount[0] = emission.burstMaxCount[0] = 10;
        m_System->GetShapeModule().enabled = false;
        // The first row has no setter: it shows the values as made, against which the others
        // differ by one call.
        if (row.setter != nullptr)
        {
            ASSERT_EQ("", View("MainModule", row.setter, {row.value}).exception);
        }
        m_System->Play();
        Read frames[2];
        for (Read& records : frames)
        {
            Frame(dt);
            ParticleSystem::SyncJobs(true);
            // The same count is expected after both frames: the burst at time 0 must not fire
            // again, and no particle reaches its 10 s lifetime.
            ASSERT_EQ(row.count, m_System->GetParticleCount());
            MonoArray* array = Records(row.count);
            ASSERT_EQ(int(row.count), UnboxedResult<int>(CallStatic("GetParticles", {array})));
            // Copied out of the script array, so the first frame's records remain for comparison
            // after the second frame.
            records.assign(RecordsOf(array), RecordsOf(array) + row.count);
        }
        if (row.each == nullptr)
            continue;
        // Pairs the records by index, which relies on no particle being born or dying between the
        // two reads.
        for (size_t i = 0; i < row.count; ++i)
            EXPECT_TRUE(row.each(frames[0][i], frames[1][i]))
                << i << ": z " << frames[0][i].position.z << " then " << frames[1][i].position.z << ", vy "
                << frames[0][i].velocity.y << " then " << frames[1][i].velocity.y << ", size " << frames[0][i].size.x;
    }
}
} // namespace
