/*
 * Keeps the game's clocks and paces the frame loop. PlayerUpdateTime waits out the rest of the
 * frame period, then Update reads real time and moves the dynamic clock by a clamped, scaled step.
 * StepFixedTime then lets the fixed clock catch up with the dynamic one in equal steps, and the
 * active clock is a copy of whichever of the two is current. The time source, sleep function,
 * target rate and pacing switches are file-level state shared by all managers. Four tunables are
 * stored as settings, while the running state goes through a separate fixed-layout byte record.
 */
#include "Runtime/Player/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/Interfaces/IClusterRenderer.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/TimeSinceStartup.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"

TAVLO_IMPLEMENT_CLASS(TimeManager, "TimeManager", "", 5, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TimeManager)

namespace
{
// The smallest advance a frame makes, as the single-precision value 9.9999997e-06.
constexpr float kMinimumDelta = 1e-5f;
// Game seconds, before scaling, that the first advance after a pause, reset or scene load makes in
// place of the measured time.
constexpr float kResumeStep = 0.02f;
constexpr float kMinimumFixedDelta = 0.0001f;
constexpr float kMaximumFixedDelta = 10.0f;
// Shown in the type tree of each stored tunable.
constexpr TransferMetaFlags kTunableMetaFlag = TransferMetaFlags(4);
// The pacing spin checks for a stopped clock once per this many reads.
constexpr int kFrozenClockReads = 1000;

// The pacing sleep: the thread's timer slack (50 us by default) would let the timer fire that much
// late on top of the wake-up itself, so it is taken down to the least for the sleep and put back.
void DefaultSleep(double seconds)
{
#if defined(__linux__)
    // The query gives -1 on failure, and then there is no earlier value to put back after the
    // sleep.
    const int previousSlack = prctl(PR_GET_TIMERSLACK);
    prctl(PR_SET_TIMERSLACK, 1UL);
    Thread::Sleep(seconds);
    if (previousSlack > 0)
        prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(previousSlack));
#else
    Thread::Sleep(seconds);
#endif
}

TimeManager::RealTimeFunction s_Now = &GetTimeSinceStartup;
TimeManager::SleepFunction s_Sleep = &DefaultSleep;
// Zero or less means no target: PaceFrame then falls back to its upper limit and
// GetActualTargetFrameRate reports -1.
int s_TargetFrameRate = -1;
// Above 0, this replaces measured time in Update and takes precedence over the capture frame rate.
double s_FrameStep = 0;
bool s_FramePacing = true;

// Copies raw bytes and moves the cursor on, so fields lie back to back without padding and need no
// alignment. Nothing checks the end of the buffer; the caller must size it for all its fields.
template<class T>
void Put(uint8_t*& at, const T& value)
{
    memcpy(at, &value, sizeof(T));
    at += sizeof(T);
}

template<class T>
void Take(const uint8_t*& at, T& value)
{
    memcpy(&value, at, sizeof(T));
    at += sizeof(T);
}

// The active clock, the one scripts read, goes without its inverse delta.
void PutClock(uint8_t*& at, const TimeManager::TimeHolder& clock, bool withInverse = true)
{
    Put(at, clock.m_CurrentTime);
    Put(at, clock.m_PreviousTime);
    Put(at, clock.m_Delta);
    Put(at, clock.m_SmoothDelta);
    Put(at, clock.m_SmoothWeight);
    if (withInverse)
        Put(at, clock.m_InvDelta);
}

void TakeClock(const uint8_t*& at, TimeManager::TimeHolder& clock, bool withInverse = true)
{
    Take(at, clock.m_CurrentTime);
    Take(at, clock.m_PreviousTime);
    Take(at, clock.m_Delta);
    Take(at, clock.m_SmoothDelta);
    Take(at, clock.m_SmoothWeight);
    if (withInverse)
        Take(at, clock.m_InvDelta);
}
} // namespace

// Null restores the default for that function. The start stamps in a manager were read from the
// clock in force at the time, so after a switch to a clock with another origin they hold no
// meaning until ResetTime takes them again.
void TimeManager::SetRealTimeFunctions(RealTimeFunction now, SleepFunction sleep)
{
    s_Now = now != nullptr ? now : &GetTimeSinceStartup;
    s_Sleep = sleep != nullptr ? sleep : &DefaultSleep;
}

void TimeManager::SetFrameStep(double seconds)
{
    // NaN and negative steps are none.
    s_FrameStep = seconds > 0 ? seconds : 0;
}

double TimeManager::GetFrameStep()
{
    return s_FrameStep;
}

void TimeManager::SetFramePacing(bool pacing)
{
    s_FramePacing = pacing;
}

bool TimeManager::GetFramePacing()
{
    return s_FramePacing;
}

double TimeManager::GetRealTimeSinceStartup()
{
    return s_Now();
}

// Steps of 1e-5 or less give 1 instead of a huge or infinite value: 0.02 gives 50, while the 0 of
// a stopped time scale gives 1.
float TimeManager::CalcInvDeltaTime(float dt)
{
    return dt > kMinimumDelta ? 1.0f / dt : 1.0f;
}

TimeManager::TimeManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_FixedTime.m_Delta = 0.02f;
    m_FixedTime.m_InvDelta = 50.0f;
    if (IsWorldPlaying())
    {
        m_DynamicTime.m_Delta = 0.02f;
        m_DynamicTime.m_InvDelta = 50.0f;
    }
    m_ActiveTime = m_DynamicTime;
    m_ZeroTime = m_RealtimeStartTime = s_Now();
    SetDelayedCallClocks(this);
}

TimeManager::~TimeManager()
{
    // Another manager may have registered itself since this one was built, and its registration
    // must survive.
    if (&GetDelayedCallClocks() == this)
        SetDelayedCallClocks(nullptr);
}

// Restores the four stored tunables only. The fixed clock's inverse and smoothed deltas follow
// from its delta and are recomputed in AwakeFromLoad.
void TimeManager::Reset()
{
    GlobalGameManager::Reset();
    m_FixedTime.m_Delta = 0.02f;
    m_TimeScale = 1.0f;
    m_MaximumDeltaTime = 1.0f / 3.0f;
    m_MaximumParticleDeltaTime = 0.03f;
}

void TimeManager::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    // The fixed step is clamped first because both maxima are then raised to at least that step.
    // With a stored step of 20 it becomes 10, and a maximum of 0.33 becomes 10 as well.
    m_FixedTime.m_Delta = std::clamp(m_FixedTime.m_Delta, kMinimumFixedDelta, kMaximumFixedDelta);
    m_MaximumDeltaTime = std::max(m_MaximumDeltaTime, m_FixedTime.m_Delta);
    m_MaximumParticleDeltaTime = std::max(m_MaximumParticleDeltaTime, m_FixedTime.m_Delta);
}

void TimeManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    // The inverse and smoothed deltas are not among the transferred settings, so they are derived
    // here from the loaded step.
    m_FixedTime.m_InvDelta = CalcInvDeltaTime(m_FixedTime.m_Delta);
    m_FixedTime.m_SmoothDelta = m_FixedTime.m_Delta;
}

void TimeManager::ResetTime(bool playing)
{
    m_DynamicTime = TimeHolder();
    if (playing)
    {
        m_DynamicTime.m_Delta = 0.02f;
        m_DynamicTime.m_InvDelta = 50.0f;
    }
    m_FixedTime.m_CurrentTime = m_FixedTime.m_PreviousTime = 0;
    m_FixedTime.m_InvDelta = CalcInvDeltaTime(m_FixedTime.m_Delta);
    m_ActiveTime = m_DynamicTime;
    // With these flags the next Update on measured time leaves the clock where it is, the one
    // after moves it by the resume step, and the first StepFixedTime runs a step at time 0.
    m_ResetPending = m_ResumePending = m_FixedStepPending = true;
    m_FrameCount = m_RenderFrameCount = 0;
    m_ZeroTime = m_RealtimeStartTime = s_Now();
    m_CaptureFramerate = 0;
    m_UnscaledDeltaTime = m_UnscaledTime = m_LevelLoadOffset = 0;
}

void TimeManager::AdvanceDynamicClock(double time)
{
    TimeHolder& clock = m_DynamicTime;
    clock.m_PreviousTime = clock.m_CurrentTime;
    clock.m_CurrentTime = time;
    clock.m_Delta = float(time - clock.m_PreviousTime);
    clock.m_InvDelta = CalcInvDeltaTime(clock.m_Delta);
    // A running average whose weight climbs towards 1. From weight 0 the first call gives weight
    // 0.2 and factor 1, so the smoothed delta equals the new delta; the second gives 0.36 and
    // about 0.56; later the factor settles near 0.2.
    clock.m_SmoothWeight = clock.m_SmoothWeight * 0.8f + 0.2f;
    const float factor = 0.2f / clock.m_SmoothWeight;
    clock.m_SmoothDelta = (1.0f - factor) * clock.m_SmoothDelta + clock.m_Delta * factor;
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderFrameCount;
    // A frozen manager still counts frames, but its clocks and unscaled time stay put.
    if (m_Frozen)
        return;
    const double now = s_Now();
    const double sinceStart = now - m_RealtimeStartTime;
    // Unscaled time follows the real clock without clamp or scale, and is updated even on a frame
    // that the pending reset drops.
    m_UnscaledDeltaTime = sinceStart - m_UnscaledTime;
    m_UnscaledTime = sinceStart;

    const double current = m_DynamicTime.m_CurrentTime;
    const float scale = m_TimeScale;
    double time;
    // The order sets the precedence: a forced step, then capture, then a pending reset, then a
    // pending resume, then measured time. The first two leave a pending reset set, so it takes
    // effect once neither applies.
    if (s_FrameStep > 0)
        time = current + s_FrameStep * double(scale);
    else if (m_CaptureFramerate > 0)
        time = current + double((1.0f / float(m_CaptureFramerate)) * scale);
    else if (m_ResetPending)
    {
        // The clock does not move on this frame, so time spent on loading or start-up is not
        // counted as play. The resume flag stays set for the next frame.
        m_ResetPending = false;
        return;
    }
    else if (m_ResumePending)
        time = current + double(scale * kResumeStep);
    else
    {
        // Since the zero point is moved after each advance, raw minus current is the real time
        // since the last one. With a maximum of 0.333, scale 1 and current 10, a raw time of 12
        // yields 10.333. The scale is applied after the clamp, so at scale 2 the same frame yields
        // 10.667.
        const double raw = now - m_ZeroTime;
        const double delta = raw - current;
        if (delta > double(m_MaximumDeltaTime))
            time = current + double(m_MaximumDeltaTime * scale);
        else if (delta < double(kMinimumDelta))
            time = current + double(scale * kMinimumDelta);
        else if (std::fabs(scale - 1.0f) <= 1e-6f)
            time = raw;
        else
            time = current + double(float(delta) * scale);
    }
    AdvanceDynamicClock(time);
    m_ActiveTime = m_DynamicTime;
    // Real time lost to the clamps is not caught up later.
    m_ZeroTime = now - time;
    if (m_ResumePending)
    {
        m_ResumePending = false;
        // The resume step is artificial, so the average starts afresh: with weight 0 the next
        // delta replaces it entirely.
        m_DynamicTime.m_SmoothWeight = 0;
    }
}

// Jumps to the given time, with the whole jump as the delta. Moving the zero point makes the next
// Update measure from here.
void TimeManager::SetTime(double time)
{
    AdvanceDynamicClock(time);
    m_ActiveTime = m_DynamicTime;
    m_ZeroTime = s_Now() - time;
}

// Must agree with StepFixedTime: true exactly when that call would run a step.
bool TimeManager::HasFixedTimeStep() const
{
    return m_FixedTime.m_CurrentTime + double(m_FixedTime.m_Delta) <= m_DynamicTime.m_CurrentTime || m_FixedStepPending;
}

// Meant to be called until it returns false, since that last call is what makes the dynamic clock
// active again. With a step of 0.02, a dynamic time of 0.05 and a step pending after a reset, the
// calls run at 0, 0.02 and 0.04, and the fourth returns false because 0.06 lies ahead.
bool TimeManager::StepFixedTime()
{
    const double next = m_FixedTime.m_CurrentTime + double(m_FixedTime.m_Delta);
    if (next > m_DynamicTime.m_CurrentTime)
    {
        if (!m_FixedStepPending)
        {
            m_ActiveTime = m_DynamicTime;
            m_InsideFixedStep = false;
            return false;
        }
        m_FixedTime.m_PreviousTime = m_FixedTime.m_CurrentTime;
    }
    else
    {
        m_FixedTime.m_PreviousTime = m_FixedTime.m_CurrentTime;
        // The pending step runs at the time the fixed clock already shows, without advancing it.
        if (!m_FixedStepPending)
            m_FixedTime.m_CurrentTime = next;
    }
    m_ActiveTime = m_FixedTime;
    m_InsideFixedStep = true;
    m_FixedStepPending = false;
    return true;
}

// Waits until one period has passed since the last sync. A rate of 0 or less only restamps the
// sync time.
void TimeManager::Sync(float rate, bool)
{
    const double now = s_Now();
    if (rate <= 0)
    {
        m_LastSyncTime = s_Now();
        return;
    }
    if (std::fabs(float(now - m_LastSyncTime)) <= 1e-6f && IsHumanControllingUs())
    {
        m_LastSyncTime = s_Now();
        return;
    }
    // The period is cut by 0.1 ms: at rate 60 it is about 16.57 ms rather than 16.67.
    const double period = 1.0 / double(rate) - 0.0001;
    const double elapsed = now - m_LastSyncTime;
    // A frame that overran restarts the cadence from now, so later frames are not shortened to
    // make up for it.
    if (period <= elapsed)
    {
        m_LastSyncTime = s_Now();
        return;
    }
    // The sleep covers the bulk of the wait, and the loop below reads the clock until the period
    // is really over.
    s_Sleep(period - elapsed);
    double earlier = s_Now();
    for (int reads = 1;; ++reads)
    {
        const double t = s_Now();
        if (reads % kFrozenClockReads == 0)
        {
            // Two equal readings a thousand reads apart mean the clock has stopped, and without
            // this exit the loop would never end.
            if (t == earlier)
            {
                m_LastSyncTime = s_Now();
                return;
            }
            earlier = t;
        }
        if (t - m_LastSyncTime >= period)
        {
            // Exactly one period, so that the cadence holds however late this read came.
            m_LastSyncTime += period;
            return;
        }
    }
}

// Entering and leaving a pause both set the flag, so the real time that passed meanwhile is
// replaced by the resume step.
void TimeManager::SetPause(bool)
{
    m_ResumePending = true;
}

void TimeManager::SetTimeScale(float scale)
{
    // NaN fails both comparisons, so it is reported like other bad values and the old scale stays.
    if (scale >= 0.0f && scale <= 100.0f)
        m_TimeScale = scale;
    else
        ErrorString("Time.timeScale is out of range. Needs to be between 0 and 100.");
}

void TimeManager::SetFixedDeltaTime(float dt)
{
    // NaN becomes the smallest step.
    dt = !(dt >= kMinimumFixedDelta) ? kMinimumFixedDelta : std::min(dt, kMaximumFixedDelta);
    m_FixedTime.m_Delta = dt;
    m_FixedTime.m_SmoothDelta = dt;
    // The lower limit on dt keeps this division finite, and the maximum is raised below so that a
    // frame can hold at least one fixed step.
    m_FixedTime.m_InvDelta = 1.0f / dt;
    m_MaximumDeltaTime = std::max(m_MaximumDeltaTime, dt);
}

void TimeManager::SetMaximumDeltaTime(float dt)
{
    m_MaximumDeltaTime = std::max(dt, m_FixedTime.m_Delta);
}

void TimeManager::SetMaximumParticleDeltaTime(float dt)
{
    m_MaximumParticleDeltaTime = std::max(dt, m_FixedTime.m_Delta);
}

void TimeManager::DidFinishLoadingScene()
{
    // Adding this offset to the dynamic time gives the time since the load: at 12.5 it becomes
    // -12.5.
    m_LevelLoadOffset = -m_DynamicTime.m_CurrentTime;
    m_ResetPending = true;
    m_ResumePending = true;
}

double TimeManager::GetRealtime() const
{
    return s_Now() - m_RealtimeStartTime;
}

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The strings name the fields in the type tree, so they are part of the stored format and need
    // not match the member names.
    transfer.Transfer(m_FixedTime.m_Delta, "Fixed Timestep", kTunableMetaFlag);
    transfer.Transfer(m_MaximumDeltaTime, "Maximum Allowed Timestep", kTunableMetaFlag);
    transfer.Transfer(m_TimeScale, "m_TimeScale", kTunableMetaFlag);
    transfer.Transfer(m_MaximumParticleDeltaTime, "Maximum Particle Timestep", kTunableMetaFlag);
}

// ReadState takes the fields back in this same order and width. A field added, moved or resized
// here must change there too, and kStateRecordSize must cover the sum.
void TimeManager::WriteState(uint8_t (&bytes)[kStateRecordSize]) const
{
    uint8_t* at = bytes;
    Put(at, m_ResetPending);
    Put(at, m_ResumePending);
    Put(at, m_FixedStepPending);
    Put(at, m_FrameCount);
    Put(at, m_RenderFrameCount);
    Put(at, m_SpareCounter);
    Put(at, m_CaptureFramerate);
    Put(at, m_ZeroTime);
    Put(at, m_RealtimeStartTime);
    Put(at, m_LevelLoadOffset);
    Put(at, m_UnscaledTime);
    Put(at, m_UnscaledDeltaTime);
    Put(at, m_Frozen);
    Put(at, m_InsideFixedStep);
    Put(at, m_TimeScale);
    Put(at, m_MaximumDeltaTime);
    Put(at, m_MaximumParticleDeltaTime);
    Put(at, m_LastSyncTime);
    PutClock(at, m_DynamicTime);
    PutClock(at, m_FixedTime);
    PutClock(at, m_ActiveTime, false);
}

void TimeManager::VirtualTransferState(StreamedBinaryWrite<false>& transfer)
{
    uint8_t bytes[kStateRecordSize];
    WriteState(bytes);
    transfer.GetCachedWriter().Write(bytes, kStateRecordSize);
}

void TimeManager::VirtualTransferState(StreamedBinaryRead<false>& transfer)
{
    CachedReader& reader = transfer.GetCachedReader();
    // The length is checked before anything is read, so a short record leaves the manager's state
    // as it was.
    if (reader.GetBytesLeft() < kStateRecordSize)
    {
        reader.ReportCorruptedData("the time manager's state record is cut short");
        return;
    }
    uint8_t bytes[kStateRecordSize];
    reader.Read(bytes, kStateRecordSize);
    ReadState(bytes);
}

void TimeManager::ReadState(const uint8_t (&bytes)[kStateRecordSize])
{
    const uint8_t* at = bytes;
    // Flags are read as bytes: any non-zero byte is true, never an invalid bool.
    uint8_t flag = 0;
    Take(at, flag), m_ResetPending = flag != 0;
    Take(at, flag), m_ResumePending = flag != 0;
    Take(at, flag), m_FixedStepPending = flag != 0;
    Take(at, m_FrameCount);
    Take(at, m_RenderFrameCount);
    Take(at, m_SpareCounter);
    Take(at, m_CaptureFramerate);
    Take(at, m_ZeroTime);
    Take(at, m_RealtimeStartTime);
    Take(at, m_LevelLoadOffset);
    Take(at, m_UnscaledTime);
    Take(at, m_UnscaledDeltaTime);
    Take(at, flag), m_Frozen = flag != 0;
    Take(at, flag), m_InsideFixedStep = flag != 0;
    Take(at, m_TimeScale);
    Take(at, m_MaximumDeltaTime);
    Take(at, m_MaximumParticleDeltaTime);
    Take(at, m_LastSyncTime);
    TakeClock(at, m_DynamicTime);
    TakeClock(at, m_FixedTime);
    TakeClock(at, m_ActiveTime, false);
}

// Tests generate the layout directly.
template void TimeManager::Transfer(GenerateTypeTreeTransfer&);

TimeManager& GetTimeManager()
{
    return static_cast<TimeManager&>(GetManagerFromContext(ManagerContext::kTimeManager));
}

TimeManager* GetTimeManagerPtr()
{
    return static_cast<TimeManager*>(GetManagerPtrFromContext(ManagerContext::kTimeManager));
}

void SetTargetFrameRate(int rate)
{
    SetTargetFrameRateDirect(rate);
}

void SetTargetFrameRateDirect(int rate)
{
    s_TargetFrameRate = rate;
}

int GetTargetFrameRate()
{
    return s_TargetFrameRate;
}

namespace
{
constexpr float kMaximumFrameRate = 1000.0f;
// A screen that reports no refresh rate counts as 60 Hz.
constexpr float kDefaultRefreshRate = 60.0f;

// The current quality level's vertical-sync count; 0 without quality settings.
int CurrentVSyncCount()
{
    const QualitySetting* level = GetQualityLevelPtr(-1);
    return level != nullptr ? level->vSyncCount : 0;
}

// Gives 0 without a screen manager, which VSyncFrameRate turns into its default rate.
float CurrentRefreshRate()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? float(screen->GetCurrentResolution().refreshRate) : 0.0f;
}

// The rate vertical sync would give: every count-th refresh.
float VSyncFrameRate(int count)
{
    // A 144 Hz screen with count 2 gives 72, and an unknown refresh rate with count 2 gives 30.
    // Both callers pass a count of at least 1, so the division is by a positive number.
    const float refresh = CurrentRefreshRate();
    return (refresh >= 1.0f ? refresh : kDefaultRefreshRate) / float(count);
}

// A cluster client takes its time from the master's state each frame.
bool IsClusterClient()
{
    IClusterRenderer* cluster = GetIClusterRenderer();
    return cluster != nullptr && !cluster->IsMasterOfCluster() && !cluster->IsDisconnected();
}

// Sleeps to the frame rate unless something else paces the frame: the VR device, or the swap
// interval when the device honours the level's vertical-sync count. A count the device cannot
// honour (a driver without swap control honours none) is paced here at the rate it asks for.
// Without frame pacing (the player's switch for timing runs) frames run back to back.
void PaceFrame(TimeManager& time)
{
    if (IVRDevice* device = GetIVRDevice(); device != nullptr && device->GetDisableVSync())
        return;
    if (!TimeManager::GetFramePacing())
        return;
    const int vsync = CurrentVSyncCount();
    if (vsync > 0 && vsync <= GetGraphicsCaps().maxVSyncInterval)
        return;
    float rate = vsync > 0 ? VSyncFrameRate(vsync) : float(GetTargetFrameRate());
    // Without a target the frame is still held to 1000 per second, so the rate given to Sync is
    // above zero.
    rate = rate > 0 ? std::min(rate, kMaximumFrameRate) : kMaximumFrameRate;
    time.Sync(rate, vsync > 0);
}
} // namespace

// Reports the rate asked for, capped at 1000, or -1 when there is none. A vertical-sync count
// overrides the target, and neither the VR device nor the pacing switch is considered.
float GetActualTargetFrameRate()
{
    const int vsync = CurrentVSyncCount();
    const float rate = vsync >= 1 ? VSyncFrameRate(vsync) : float(s_TargetFrameRate);
    return rate > 0 ? std::min(rate, kMaximumFrameRate) : -1.0f;
}

void PlayerUpdateTime()
{
    if (IsClusterClient())
        return;
    TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    // Pacing comes before Update so that the time Update reads already includes the wait.
    PaceFrame(*time);
    // Motion vectors compare with the matrices of the frame before, so they are kept first.
    if (GetRenderManager().AreCamerasUsingMotionVectors())
    {
        RendererScene::UpdatePreviousFrameMatrices();
        GetRenderManager().UpdatePreviousFrameMatrices();
    }
    time->Update();
}
