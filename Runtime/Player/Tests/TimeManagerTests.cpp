// Game time on a fake clock: the frame clock's clamps, scale, capture rate and resume step, the
// fixed steps, the setters' limits, frame pacing, and the stored and state records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Modules/Interfaces/IClusterRenderer.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
double s_FakeTime = 100.0;
// Each read moves the clock by this much, as a real clock does between reads.
double s_ReadStep = 0;
bool s_SleepAdvances = true;
int s_Sleeps = 0;

double FakeNow()
{
    const double now = s_FakeTime;
    s_FakeTime += s_ReadStep;
    return now;
}

void FakeSleep(double seconds)
{
    ++s_Sleeps;
    if (s_SleepAdvances)
        s_FakeTime += seconds;
}

class TimeManagerTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        s_FakeTime = 100.0;
        s_ReadStep = 0;
        s_SleepAdvances = true;
        s_Sleeps = 0;
        TimeManager::SetRealTimeFunctions(FakeNow, FakeSleep);
        m_Time =
            static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Time);
        m_Time->Reset();
    }
    void TearDown() override
    {
        DestroySingleObject(m_Time);
        TimeManager::SetRealTimeFunctions(nullptr, nullptr);
        RuntimeStartupTest::TearDown();
    }
    // Advances real time by seconds, then runs one frame update; returns the frame delta.
    double Frame(double seconds)
    {
        const double before = m_Time->GetDynamicTime();
        s_FakeTime += seconds;
        m_Time->Update();
        return m_Time->GetDynamicTime() - before;
    }

    TimeManager* m_Time = nullptr;
};

TEST_F(TimeManagerTest, FrameClockClampsScalesAndResumes)
{
    m_Time->SetTimeScale(2.0f);
    // The first frame after a reset does not advance, the next takes the nominal step.
    EXPECT_EQ(0.0, Frame(0.5));
    EXPECT_EQ(double(2.0f * 0.02f), Frame(0.5));
    EXPECT_EQ(2, m_Time->GetFrameCount());
    // The smoothing restarted: the next smoothed delta is that frame's delta.
    const double stalled = Frame(5.0);
    EXPECT_DOUBLE_EQ(double(0.33333334f * 2.0f), stalled);
    EXPECT_EQ(float(stalled), m_Time->GetSmoothDeltaTime());
    // Real time lost to the clamp is not caught up: a short frame after it is its own length.
    EXPECT_NEAR(double(float(0.01) * 2.0f), Frame(0.01), 1e-7);
    // No real advance: the minimum step, the single-precision 1e-5 scaled.
    EXPECT_DOUBLE_EQ(double(2.0f * 9.9999997e-06f), Frame(0));
    // Capture rate: (1/25 × 2) as a float product, added in double.
    m_Time->SetCaptureFramerate(25);
    EXPECT_DOUBLE_EQ(double((1.0f / 25.0f) * 2.0f), Frame(3.0));
    EXPECT_EQ(0.08f, float(double((1.0f / 25.0f) * 2.0f)));
    m_Time->SetCaptureFramerate(0);
    // Scale 1 follows real time itself.
    m_Time->SetTimeScale(1.0f);
    const double start = m_Time->GetDynamicTime();
    Frame(0.0125);
    EXPECT_NEAR(start + 0.0125, m_Time->GetDynamicTime(), 1e-9);
    EXPECT_EQ(m_Time->GetDynamicTime(), m_Time->GetCurTime());
    EXPECT_NEAR(5.5 + 0.5 + 0.01 + 3.0 + 0.0125, m_Time->GetUnscaledTime(), 1e-9);

    // After ResetTime: no advance, then 0.02 × scale.
    m_Time->SetTimeScale(0.5f);
    m_Time->ResetTime(true);
    EXPECT_EQ(0.0, Frame(1.0));
    EXPECT_EQ(double(0.5f * 0.02f), Frame(1.0));
    EXPECT_EQ(2, m_Time->GetFrameCount());
}

TEST_F(TimeManagerTest, SmoothedDeltaFollowsTheWeightRule)
{
    Frame(0.1);
    Frame(0.1); // resume step 0.02, weight back to 0
    float weight = 0, smooth = m_Time->GetSmoothDeltaTime();
    for (double seconds : {0.05, 0.01, 0.2})
    {
        const float delta = float(Frame(seconds));
        weight = weight * 0.8f + 0.2f;
        const float factor = 0.2f / weight;
        smooth = (1.0f - factor) * smooth + delta * factor;
        EXPECT_EQ(smooth, m_Time->GetSmoothDeltaTime()) << seconds;
        EXPECT_EQ(1.0f / delta, m_Time->GetDynamicClock().m_InvDelta);
    }
}

TEST_F(TimeManagerTest, SettersKeepTheirLimits)
{
    for (float scale : {101.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()})
    {
        LogCapture log;
        m_Time->SetTimeScale(scale);
        EXPECT_EQ(1.0f, m_Time->GetTimeScale());
        EXPECT_EQ("Time.timeScale is out of range. Needs to be between 0 and 100.",
                  log.Text().substr(0, log.Text().find('\n')));
    }
    m_Time->SetTimeScale(0.0f);
    EXPECT_EQ(0.0f, m_Time->GetTimeScale());
    m_Time->SetTimeScale(100.0f);
    EXPECT_EQ(100.0f, m_Time->GetTimeScale());

    const struct
    {
        float set, fixed;
    } fixed[] = {{0.0f, 0.0001f}, {20.0f, 10.0f}, {0.05f, 0.05f}, {std::numeric_limits<float>::quiet_NaN(), 0.0001f}};
    for (const auto& c : fixed)
    {
        m_Time->SetFixedDeltaTime(c.set);
        EXPECT_EQ(c.fixed, m_Time->GetFixedDeltaTime()) << c.set;
    }
    // The 10 s step raised the maximum delta, and maxima never go below the fixed step.
    EXPECT_EQ(10.0f, m_Time->GetMaximumDeltaTime());
    m_Time->SetFixedDeltaTime(0.02f);
    m_Time->SetMaximumDeltaTime(0.001f);
    EXPECT_EQ(0.02f, m_Time->GetMaximumDeltaTime());
    m_Time->SetMaximumParticleDeltaTime(0.001f);
    EXPECT_EQ(0.02f, m_Time->GetMaximumParticleDeltaTime());
}

TEST_F(TimeManagerTest, FixedStepsCatchUpWithTheFrameClock)
{
    m_Time->ResetTime(true);
    m_Time->SetTime(0.05);
    // The first step after a reset does not advance the fixed clock; then 0.02 and 0.04.
    const double step = double(0.02f);
    const double expected[] = {0.0, step, step + step};
    for (double fixedTime : expected)
    {
        ASSERT_TRUE(m_Time->StepFixedTime());
        EXPECT_EQ(fixedTime, m_Time->GetFixedTime());
        EXPECT_EQ(m_Time->GetFixedTime(), m_Time->GetCurTime()); // scripts read the fixed clock
        EXPECT_TRUE(m_Time->IsUsingFixedTimeStep());
    }
    EXPECT_FALSE(m_Time->HasFixedTimeStep());
    EXPECT_FALSE(m_Time->StepFixedTime());
    EXPECT_EQ(0.05, m_Time->GetCurTime());
    EXPECT_FALSE(m_Time->IsUsingFixedTimeStep());
    // The delayed-call manager reads this manager's clocks while it lives.
    EXPECT_EQ(0.05, GetDelayedCallClocks().GetDynamicTime());
    EXPECT_EQ(step + step, GetDelayedCallClocks().GetFixedTime());
}

// Two runs whose real frame lengths differ wildly (stalls past the clamp, frames shorter than the
// minimum step) see the same game time, deltas and fixed steps on every frame under a frame step,
// also across a scene load's reset.
TEST_F(TimeManagerTest, AFrameStepMakesEveryFrameIndependentOfTheRealClock)
{
    struct Seen
    {
        double time;
        float delta;
        int fixedSteps;
    };
    const double kStep = 0.0166666667;
    const auto run = [&](const std::vector<double>& realSeconds)
    {
        std::vector<Seen> seen;
        TimeManager::SetFrameStep(kStep);
        m_Time->ResetTime(true);
        for (size_t frame = 0; frame < realSeconds.size(); ++frame)
        {
            if (frame == realSeconds.size() / 2)
                m_Time->DidFinishLoadingScene();
            s_FakeTime += realSeconds[frame];
            m_Time->Update();
            int fixedSteps = 0;
            while (m_Time->StepFixedTime())
                ++fixedSteps;
            seen.push_back({m_Time->GetDynamicTime(), m_Time->GetDeltaTime(), fixedSteps});
        }
        TimeManager::SetFrameStep(0);
        return seen;
    };
    std::vector<double> steady(60, kStep), erratic;
    for (int frame = 0; frame < 60; ++frame)
        erratic.push_back(frame % 3 == 0 ? 2.5 : (frame % 3 == 1 ? 0.0 : 0.001));
    const std::vector<Seen> a = run(steady);
    const std::vector<Seen> b = run(erratic);
    ASSERT_EQ(a.size(), b.size());
    int fixedSteps = 0;
    for (size_t frame = 0; frame < a.size(); ++frame)
    {
        // The first frame advances too: frame N is at N steps.
        EXPECT_NEAR(double(frame + 1) * kStep, a[frame].time, 1e-9) << frame;
        EXPECT_EQ(a[frame].time, b[frame].time) << frame;
        EXPECT_EQ(float(kStep), a[frame].delta) << frame;
        EXPECT_EQ(a[frame].delta, b[frame].delta) << frame;
        EXPECT_EQ(a[frame].fixedSteps, b[frame].fixedSteps) << frame;
        fixedSteps += a[frame].fixedSteps;
    }
    // One second of game time in 0.02 s fixed steps, plus the step a reset always runs first.
    EXPECT_EQ(50 + 1, fixedSteps);

    // The time scale applies as it does to the capture rate, which the frame step overrides.
    TimeManager::SetFrameStep(0.01);
    m_Time->SetCaptureFramerate(25);
    m_Time->SetTimeScale(0.5f);
    EXPECT_NEAR(0.005, Frame(3.0), 1e-12);
    m_Time->SetTimeScale(1.0f);
    m_Time->SetCaptureFramerate(0);
    // No step, a negative one or NaN: the real clock again (after a reset's still frame and its
    // resume step).
    for (double none : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
    {
        TimeManager::SetFrameStep(0.5);
        TimeManager::SetFrameStep(none);
        EXPECT_EQ(0.0, TimeManager::GetFrameStep()) << none;
        m_Time->ResetTime(true);
        Frame(1.0);
        Frame(1.0);
        EXPECT_NEAR(0.0125, Frame(0.0125), 1e-9) << none;
    }
}
TEST_F(TimeManagerTest, PacingKeepsTheCadence)
{
    const double period = 1.0 / 100.0 - 0.0001;
    s_ReadStep = 1e-9;
    m_Time->Sync(100, false); // first tick: late by definition
    double reference = m_Time->GetLastSyncTime();
    const double start = reference;
    for (int frame = 0; frame < 50; ++frame)
    {
        s_FakeTime += 0.003; // the frame's work
        m_Time->Sync(100, false);
        reference += period;
        ASSERT_EQ(reference, m_Time->GetLastSyncTime()) << frame;
    }
    EXPECT_EQ(50, s_Sleeps);
    EXPECT_NEAR(50 * 0.0099, m_Time->GetLastSyncTime() - start, 1e-9);

    // A late frame restarts the cadence from now, without sleeping.
    s_FakeTime += 0.02;
    m_Time->Sync(100, false);
    EXPECT_NEAR(s_FakeTime, m_Time->GetLastSyncTime(), 1e-6);
    EXPECT_EQ(50, s_Sleeps);

    // A clock that stops mid-spin ends the wait and takes the stopped time.
    s_ReadStep = 0;
    s_SleepAdvances = false;
    s_FakeTime += 0.001;
    m_Time->Sync(100, false);
    EXPECT_EQ(s_FakeTime, m_Time->GetLastSyncTime());

    // No rate: only the reference moves.
    s_FakeTime += 0.001;
    m_Time->Sync(0, false);
    EXPECT_EQ(s_FakeTime, m_Time->GetLastSyncTime());
    EXPECT_EQ(51, s_Sleeps);
}

TEST_F(TimeManagerTest, StoredRecordIsFourFlaggedFloats)
{
    m_Time->SetFixedDeltaTime(0.025f);
    m_Time->SetTimeScale(1.5f);
    TypeTree tree;
    GenerateTypeTree(*m_Time, tree, kNoTransferInstructionFlags);
    std::string names;
    for (size_t i = 1; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeIterator it(&tree, i);
        names += std::string(it.Type()) + " " + it.Name() + " " + std::to_string(it.GetNode()->m_MetaFlag) + "\n";
    }
    EXPECT_EQ("float Fixed Timestep 4\nfloat Maximum Allowed Timestep 4\nfloat m_TimeScale 4\n"
              "float Maximum Particle Timestep 4\n",
              names);

    MemoryBlockWriter cacher(64);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    m_Time->VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    const float expected[4] = {0.025f, 1.0f / 3.0f, 1.5f, 0.03f};
    ASSERT_EQ(sizeof(expected), cacher.Bytes().size());
    EXPECT_EQ(0, memcmp(expected, cacher.Bytes().data(), sizeof(expected)));
}

TEST_F(TimeManagerTest, StateRecordRoundTrips)
{
    m_Time->SetTimeScale(0.75f);
    Frame(0.1);
    Frame(0.1);
    Frame(0.2);
    m_Time->StepFixedTime();
    uint8_t state[TimeManager::kStateRecordSize];
    m_Time->WriteState(state);
    // Flags first, then the counters: the frame count sits after the three flag bytes.
    int32_t frameCount = 0;
    memcpy(&frameCount, state + 3, 4);
    EXPECT_EQ(3, frameCount);
    float scale = 0;
    memcpy(&scale, state + 3 + 16 + 40 + 2, 4);
    EXPECT_EQ(0.75f, scale);

    TimeManager* other =
        static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    other->ReadState(state);
    uint8_t again[TimeManager::kStateRecordSize];
    other->WriteState(again);
    EXPECT_EQ(0, memcmp(state, again, sizeof(state)));
    EXPECT_EQ(m_Time->GetCurTime(), other->GetCurTime());

    // The streamed writer carries the same image; the reader takes it back, or refuses a short one.
    MemoryBlockWriter cacher(64);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    m_Time->VirtualTransferState(writer);
    writer.GetCachedWriter().CompleteWriting();
    ASSERT_EQ(std::vector<uint8_t>(state, state + sizeof(state)), cacher.Bytes());
    // Three holders of six fields, the active one without its inverse delta.
    EXPECT_EQ(173u, cacher.Bytes().size());

    other->ResetTime(false);
    std::vector<uint8_t> bytes = cacher.Bytes();
    bytes.pop_back();
    {
        BlockedBytes blocks(bytes);
        StreamedBinaryRead<false> reader;
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        LogCapture log;
        other->VirtualTransferState(reader);
        EXPECT_NE(std::string::npos, log.Text().find("the time manager's state record is cut short"));
        EXPECT_TRUE(reader.GetCachedReader().HasOutOfBoundsError());
        EXPECT_EQ(0.0, other->GetCurTime());
    }
    bytes.push_back(cacher.Bytes().back());
    BlockedBytes blocks(bytes);
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
    other->VirtualTransferState(reader);
    EXPECT_EQ(TimeManager::kStateRecordSize, reader.GetCachedReader().End());
    other->WriteState(again);
    EXPECT_EQ(0, memcmp(state, again, sizeof(state)));
    DestroySingleObject(other);
}

TEST(FrameRate, TargetAndActualRates)
{
    const struct
    {
        int target;
        float actual;
    } cases[] = {{-1, -1.0f}, {0, -1.0f}, {30, 30.0f}, {5000, 1000.0f}};
    for (const auto& c : cases)
    {
        SetTargetFrameRate(c.target);
        EXPECT_EQ(c.target, GetTargetFrameRate());
        EXPECT_EQ(c.actual, GetActualTargetFrameRate()) << c.target;
    }
    SetTargetFrameRate(-1);
}

// A screen that reports a fixed refresh rate.
class RefreshScreenManager : public ScreenManager
{
public:
    int GetWidth() const override { return 1024; }
    int GetHeight() const override { return 768; }
    Resolution GetCurrentResolution() override { return {1024, 768, s_Refresh}; }
    static int s_Refresh;
};
int RefreshScreenManager::s_Refresh = 60;

ScreenManager* MakeRefreshScreenManager()
{
    return new RefreshScreenManager();
}

class VSyncDisablingDevice : public IVRDevice
{
public:
    bool GetDisableBackBufferMSAA() const override { return false; }
    void ApplyExpensiveQualitySettings() override {}
    bool GetDisableVSync() const override { return true; }
};

class ClusterNode : public IClusterRenderer
{
public:
    void InitCluster() override {}
    void SynchronizeCluster() override {}
    bool IsMasterOfCluster() override { return master; }
    bool IsDisconnected() override { return disconnected; }
    void ShutdownCluster() override {}
    int GetNodeIndex() override { return 0; }
    void SetNodeIndex(int) override {}
    bool master = false;
    bool disconnected = false;
};

// The frame step with the time manager, quality level and screen of the player in place.
class PlayerUpdateTimeTest : public TimeManagerTest
{
protected:
    void SetUp() override
    {
        TimeManagerTest::SetUp();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        m_Quality = static_cast<QualitySettings*>(
            Object::Produce(TypeOf<QualitySettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Quality);
        m_Quality->Reset();
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality);
        m_SavedFactory = GetScreenManagerFactory();
        SetScreenManagerFactory(&MakeRefreshScreenManager);
        InitScreenManager();
        m_SavedMaxVSync = GetGraphicsCaps().maxVSyncInterval;
    }
    void TearDown() override
    {
        GetGraphicsCaps().maxVSyncInterval = m_SavedMaxVSync;
        ReleaseScreenManager();
        SetScreenManagerFactory(m_SavedFactory);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        DestroySingleObject(m_Quality);
        SetTargetFrameRate(-1);
        TimeManagerTest::TearDown();
    }
    // The rate the frame step paced the second of two quick frames to; 0 when it did not pace.
    double PacedRate()
    {
        s_ReadStep = 1e-9;
        s_Sleeps = 0;
        const double before = m_Time->GetLastSyncTime();
        PlayerUpdateTime(); // the first tick is late by definition: it only takes the time
        const double first = m_Time->GetLastSyncTime();
        s_FakeTime += 0.0001; // the frame's work, shorter than any period
        PlayerUpdateTime();
        if (first == before && m_Time->GetLastSyncTime() == before && s_Sleeps == 0)
            return 0;
        return 1.0 / (m_Time->GetLastSyncTime() - first + 0.0001);
    }

    QualitySettings* m_Quality = nullptr;
    ScreenManagerFactory m_SavedFactory = nullptr;
    int m_SavedMaxVSync = 0;
};

// Pacing never read the vertical-sync count: on a driver without swap control the built-in levels
// (count 1) ran at up to 1000 frames a second, and the reported rate ignored the count too.
TEST_F(PlayerUpdateTimeTest, PacingFollowsTheVerticalSyncCountTheDeviceCannotHonour)
{
    struct Case
    {
        int target, vsync, deviceMaximum, refresh;
        double paced; // 0: the swap interval paces, nothing sleeps here
        float actual;
    } const cases[] = {
        {-1, 0, 4, 60, 1000, -1},     // neither target nor vertical sync
        {0, 0, 4, 60, 1000, -1},      //
        {30, 0, 4, 60, 30, 30},       // the target rate alone
        {5000, 0, 4, 60, 1000, 1000}, // capped
        {30, 1, 4, 60, 0, 60},        // the device honours the count: no pacing here
        {30, 2, 2, 120, 0, 60},       //
        {-1, 1, 0, 60, 60, 60},       // no swap control: paced at the refresh rate
        {30, 1, 0, 60, 60, 60},       // the count wins over the target
        {-1, 2, 1, 60, 30, 30},       // a count above what the device honours
        {-1, 2, 0, 0, 30, 30},        // no refresh rate reported: 60 Hz
        {-1, 1, 0, 144, 144, 144},    //
        {-1, 1, 0, 2000, 1000, 1000}, // capped
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "target " << c.target << ", count " << c.vsync << ", device maximum "
                                        << c.deviceMaximum << ", refresh " << c.refresh);
        SetTargetFrameRate(c.target);
        m_Quality->SetVSyncCount(c.vsync);
        ASSERT_EQ(c.vsync, GetQualityLevelPtr(-1)->vSyncCount);
        GetGraphicsCaps().maxVSyncInterval = c.deviceMaximum;
        RefreshScreenManager::s_Refresh = c.refresh;
        EXPECT_EQ(c.actual, GetActualTargetFrameRate());
        if (c.paced == 0)
            EXPECT_EQ(0, PacedRate());
        else
            EXPECT_NEAR(c.paced, PacedRate(), c.paced * 1e-6);
    }
    RefreshScreenManager::s_Refresh = 60;
}

// Without frame pacing nothing sleeps, whatever the target rate or a vertical-sync count the device
// cannot honour ask; with it the same settings pace again. A frame step alone still paces.
TEST_F(PlayerUpdateTimeTest, WithoutFramePacingFramesRunBackToBack)
{
    GetGraphicsCaps().maxVSyncInterval = 0;
    for (const int vsync : {0, 1})
    {
        SCOPED_TRACE(testing::Message() << "count " << vsync);
        m_Quality->SetVSyncCount(vsync);
        SetTargetFrameRate(30);
        TimeManager::SetFramePacing(false);
        EXPECT_EQ(0, PacedRate());
        TimeManager::SetFramePacing(true);
        TimeManager::SetFrameStep(0.02);
        EXPECT_NEAR(vsync == 0 ? 30.0 : 60.0, PacedRate(), 1e-3);
        TimeManager::SetFrameStep(0);
    }
}

// Without quality settings the count is 0: the target rate paces, as before any settings load.
TEST_F(PlayerUpdateTimeTest, WithoutQualitySettingsTheTargetRatePaces)
{
    SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
    GetGraphicsCaps().maxVSyncInterval = 4;
    SetTargetFrameRate(50);
    EXPECT_EQ(50.0f, GetActualTargetFrameRate());
    EXPECT_NEAR(50.0, PacedRate(), 1e-4);
}

TEST_F(PlayerUpdateTimeTest, AVRDeviceThatPacesItselfAndAClusterClientSkipTheirParts)
{
    GetGraphicsCaps().maxVSyncInterval = 0;
    m_Quality->SetVSyncCount(1);
    VSyncDisablingDevice device;
    SetIVRDevice(&device);
    const int frames = m_Time->GetFrameCount();
    EXPECT_EQ(0, PacedRate());
    EXPECT_EQ(frames + 2, m_Time->GetFrameCount()); // time still advances
    SetIVRDevice(nullptr);

    // A client takes its time from the master: nothing is paced or advanced.
    ClusterNode node;
    SetIClusterRenderer(&node);
    EXPECT_EQ(0, PacedRate());
    EXPECT_EQ(frames + 2, m_Time->GetFrameCount());
    // The master, and a node that lost its master, run their own time.
    node.master = true;
    EXPECT_NEAR(60.0, PacedRate(), 1e-4);
    node.master = false;
    node.disconnected = true;
    EXPECT_NEAR(60.0, PacedRate(), 1e-4);
    EXPECT_EQ(frames + 6, m_Time->GetFrameCount());
    SetIClusterRenderer(nullptr);
}
} // namespace
