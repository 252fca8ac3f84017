#pragma once
// TimeManager: game time. The frame clock advances once per frame from real time (clamped and
// scaled), the fixed clock catches up with it in fixed steps, and the active clock is what scripts
// read (the fixed clock while a fixed step runs). Sync paces frames to a target rate. Main thread.
#include <cstdint>

#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"

class TimeManager : public GlobalGameManager, public DelayedCallClocks
{
    TAVLO_DECLARE_OBJECT(TimeManager, GlobalGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    struct TimeHolder
    {
        double m_CurrentTime = 0;
        double m_PreviousTime = 0;
        float m_Delta = 0;
        float m_SmoothDelta = 0;
        float m_SmoothWeight = 0;
        float m_InvDelta = 0;
    };

    // Real time and sleeping, replaceable so that tests can drive a fake clock. Null restores
    // GetTimeSinceStartup and Thread::Sleep.
    using RealTimeFunction = double (*)();
    using SleepFunction = void (*)(double seconds);
    static void SetRealTimeFunctions(RealTimeFunction now, SleepFunction sleep);
    static double GetRealTimeSinceStartup();

    TimeManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TimeManager() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    void ResetTime(bool playing);
    void Update();
    void Sync(float rate, bool vsync);
    bool StepFixedTime();
    bool HasFixedTimeStep() const;
    void SetTime(double time);
    void SetPause(bool paused);
    void SetTimeScale(float scale);
    void SetFixedDeltaTime(float dt);
    void SetMaximumDeltaTime(float dt);
    void SetMaximumParticleDeltaTime(float dt);
    void DidFinishLoadingScene();
    double GetRealtime() const;
    void SetCaptureFramerate(int rate) { m_CaptureFramerate = rate; }
    int GetCaptureFramerate() const { return m_CaptureFramerate; }
    // A fixed advance of every frame in seconds (scaled like the capture rate, which it overrides),
    // whatever the real clock does, so that frame N always sees the same game time; 0 is none.
    // Process-wide, not part of the game's state: the command line sets it once and a scene load's
    // ResetTime keeps it.
    static void SetFrameStep(double seconds);
    static double GetFrameStep();
    // Off: the player sleeps to no frame rate (a swap interval the device honours still waits).
    static void SetFramePacing(bool pacing);
    static bool GetFramePacing();

    static float CalcInvDeltaTime(float dt);

    double GetCurTime() const { return m_ActiveTime.m_CurrentTime; }
    double GetTimeSinceLevelLoad() const { return m_ActiveTime.m_CurrentTime + m_LevelLoadOffset; }
    float GetDeltaTime() const { return m_ActiveTime.m_Delta; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.m_SmoothDelta; }
    double GetFixedTime() const override { return m_FixedTime.m_CurrentTime; }
    float GetFixedDeltaTime() const { return m_FixedTime.m_Delta; }
    double GetDynamicTime() const override { return m_DynamicTime.m_CurrentTime; }
    double GetActiveTime() const override { return m_ActiveTime.m_CurrentTime; }
    int GetFrameCount() const override { return m_FrameCount; }
    int GetRenderFrameCount() const { return m_RenderFrameCount; }
    double GetUnscaledTime() const { return m_UnscaledTime; }
    double GetUnscaledDeltaTime() const { return m_UnscaledDeltaTime; }
    float GetTimeScale() const { return m_TimeScale; }
    float GetMaximumDeltaTime() const { return m_MaximumDeltaTime; }
    float GetMaximumParticleDeltaTime() const { return m_MaximumParticleDeltaTime; }
    bool IsUsingFixedTimeStep() const { return m_InsideFixedStep; }
    double GetLastSyncTime() const { return m_LastSyncTime; }
    const TimeHolder& GetDynamicClock() const { return m_DynamicTime; }

    // The stored record: four floats.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The transient state as a flat 173-byte image (no alignment).
    static constexpr size_t kStateRecordSize = 173;
    void WriteState(uint8_t (&bytes)[kStateRecordSize]) const;
    void ReadState(const uint8_t (&bytes)[kStateRecordSize]);
    // The same image through the streamed writer and reader. A reader with fewer than 173 bytes
    // left reports the data corrupted and leaves the state as it was.
    void VirtualTransferState(StreamedBinaryWrite<false>& transfer) override;
    void VirtualTransferState(StreamedBinaryRead<false>& transfer) override;

private:
    void AdvanceDynamicClock(double time);

    TimeHolder m_FixedTime;
    TimeHolder m_DynamicTime;
    TimeHolder m_ActiveTime;
    bool m_ResetPending = true;
    bool m_ResumePending = true;
    bool m_FixedStepPending = true;
    int32_t m_FrameCount = 0;
    int32_t m_RenderFrameCount = 0;
    int32_t m_SpareCounter = 0;
    int32_t m_CaptureFramerate = 0;
    double m_ZeroTime = 0;
    double m_RealtimeStartTime = 0;
    double m_LevelLoadOffset = 0;
    double m_UnscaledTime = 0;
    double m_UnscaledDeltaTime = 0;
    bool m_Frozen = false;
    bool m_InsideFixedStep = false;
    float m_TimeScale = 1.0f;
    float m_MaximumDeltaTime = 1.0f / 3.0f;
    float m_MaximumParticleDeltaTime = 0.03f;
    double m_LastSyncTime = 0;
};

// The manager of context slot 7, or null before the settings are loaded.
TimeManager& GetTimeManager();
TimeManager* GetTimeManagerPtr();

// The target frame rate scripts set; -1 is none.
void SetTargetFrameRate(int rate);
void SetTargetFrameRateDirect(int rate);
int GetTargetFrameRate();
// The rate frames are meant to run at: with a vertical-sync count n >= 1 in the current quality
// level, the screen's refresh rate (60 when it reports none) / n, whatever the device honours;
// otherwise the target rate. At most 1000; -1 when there is none.
float GetActualTargetFrameRate();
// The PlayerUpdateTime frame step: nothing on a cluster client; else pacing (skipped when the VR
// device or the swap interval paces the frame), the previous frame's matrices when cameras use
// motion vectors, then the time update.
void PlayerUpdateTime();
