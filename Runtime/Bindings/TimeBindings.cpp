// Internal calls of TavloEngine.Time: the time manager's frame clock as scripts read and set it.
// Times the manager keeps in 64 bits reach scripts as 32-bit floats, narrowed last.
#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// Fetched anew on each call and not kept, so no binding holds on to a manager between calls. It
// yields a reference and leaves no way to express a missing manager; the one getter that must work
// without a manager, realtimeSinceStartup, uses GetTimeManagerPtr instead.
TimeManager& Clock()
{
    return GetTimeManager();
}

// A float has 24 significant bits, so the step between neighbouring values grows with the time:
// from 16384 seconds on it is about 0.002 s, and from 131072 seconds on 0.0156 s, close to one
// frame at 60 per second. Scripts that need short spans should use the delta times, which stay
// small and so keep their precision.
float Time_Get_Custom_PropTime()
{
    return float(Clock().GetCurTime());
}

// The manager supplies the span itself and only the result is narrowed. That keeps more precision
// than a script gets by subtracting two narrowed times: ten seconds into a level the step is about
// a millionth of a second, even if the game has run for days.
float Time_Get_Custom_PropTimeSinceLevelLoad()
{
    return float(Clock().GetTimeSinceLevelLoad());
}

// Passed on without a cast, unlike the unscaled delta below, which is narrowed explicitly.
float Time_Get_Custom_PropDeltaTime()
{
    return Clock().GetDeltaTime();
}

float Time_Get_Custom_PropFixedTime()
{
    return float(Clock().GetFixedTime());
}

float Time_Get_Custom_PropUnscaledTime()
{
    return float(Clock().GetUnscaledTime());
}

// Narrowing costs little here, since the value is the length of one frame and not a running total.
float Time_Get_Custom_PropUnscaledDeltaTime()
{
    return float(Clock().GetUnscaledDeltaTime());
}

float Time_Get_Custom_PropFixedDeltaTime()
{
    return Clock().GetFixedDeltaTime();
}

// This setter, like the others here, forwards the script's number as it stands. Limits on it are
// the time manager's business, so a getter may answer with something other than what was set.
void Time_Set_Custom_PropFixedDeltaTime(float value)
{
    Clock().SetFixedDeltaTime(value);
}

float Time_Get_Custom_PropMaximumDeltaTime()
{
    return Clock().GetMaximumDeltaTime();
}

void Time_Set_Custom_PropMaximumDeltaTime(float value)
{
    Clock().SetMaximumDeltaTime(value);
}

float Time_Get_Custom_PropSmoothDeltaTime()
{
    return Clock().GetSmoothDeltaTime();
}

float Time_Get_Custom_PropMaximumParticleDeltaTime()
{
    return Clock().GetMaximumParticleDeltaTime();
}

void Time_Set_Custom_PropMaximumParticleDeltaTime(float value)
{
    Clock().SetMaximumParticleDeltaTime(value);
}

float Time_Get_Custom_PropTimeScale()
{
    return Clock().GetTimeScale();
}

void Time_Set_Custom_PropTimeScale(float value)
{
    Clock().SetTimeScale(value);
}

int Time_Get_Custom_PropFrameCount()
{
    return Clock().GetFrameCount();
}

int Time_Get_Custom_PropRenderedFrameCount()
{
    return Clock().GetRenderFrameCount();
}

// The one getter that does not go through Clock.
float Time_Get_Custom_PropRealtimeSinceStartup()
{
    // The GUI's text cursor reads it while it blinks, also where no time manager runs (a test's
    // GUI without a player): 0 there, as the GUI's own real time is.
    const TimeManager* time = GetTimeManagerPtr();
    // The test guards the dereference, and the conversion to float happens after the manager has
    // produced its full value, as for the other times.
    return time != nullptr ? float(time->GetRealtime()) : 0.0F;
}

int Time_Get_Custom_PropCaptureFramerate()
{
    return Clock().GetCaptureFramerate();
}

// An integer rate, passed on unchanged, 0 and negative numbers included.
void Time_Set_Custom_PropCaptureFramerate(int value)
{
    Clock().SetCaptureFramerate(value);
}

// Deduces the function's type, so one helper serves getters, setters and both float and int
// signatures. The signature is lost in the result: nothing compares it with the script's
// declaration, and a changed parameter or return type must be changed on the managed side too.
template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

// Paired by position with the function table: entry 7, counting from 0, is set_fixedDeltaTime in
// both. Twenty calls are followed by a closing null. A property that scripts can also set takes
// two entries, getter first.
const char* const s_Time_IcallNames[] = {"TavloEngine.Time::get_time",
                                         "TavloEngine.Time::get_timeSinceLevelLoad",
                                         "TavloEngine.Time::get_deltaTime",
                                         "TavloEngine.Time::get_fixedTime",
                                         "TavloEngine.Time::get_unscaledTime",
                                         "TavloEngine.Time::get_unscaledDeltaTime",
                                         "TavloEngine.Time::get_fixedDeltaTime",
                                         "TavloEngine.Time::set_fixedDeltaTime",
                                         "TavloEngine.Time::get_maximumDeltaTime",
                                         "TavloEngine.Time::set_maximumDeltaTime",
                                         "TavloEngine.Time::get_smoothDeltaTime",
                                         "TavloEngine.Time::get_maximumParticleDeltaTime",
                                         "TavloEngine.Time::set_maximumParticleDeltaTime",
                                         "TavloEngine.Time::get_timeScale",
                                         "TavloEngine.Time::set_timeScale",
                                         "TavloEngine.Time::get_frameCount",
                                         "TavloEngine.Time::get_renderedFrameCount",
                                         "TavloEngine.Time::get_realtimeSinceStartup",
                                         "TavloEngine.Time::get_captureFramerate",
                                         "TavloEngine.Time::set_captureFramerate",
                                         nullptr};

const void* const s_Time_IcallFuncs[] = {F_(&Time_Get_Custom_PropTime),
                                         F_(&Time_Get_Custom_PropTimeSinceLevelLoad),
                                         F_(&Time_Get_Custom_PropDeltaTime),
                                         F_(&Time_Get_Custom_PropFixedTime),
                                         F_(&Time_Get_Custom_PropUnscaledTime),
                                         F_(&Time_Get_Custom_PropUnscaledDeltaTime),
                                         F_(&Time_Get_Custom_PropFixedDeltaTime),
                                         F_(&Time_Set_Custom_PropFixedDeltaTime),
                                         F_(&Time_Get_Custom_PropMaximumDeltaTime),
                                         F_(&Time_Set_Custom_PropMaximumDeltaTime),
                                         F_(&Time_Get_Custom_PropSmoothDeltaTime),
                                         F_(&Time_Get_Custom_PropMaximumParticleDeltaTime),
                                         F_(&Time_Set_Custom_PropMaximumParticleDeltaTime),
                                         F_(&Time_Get_Custom_PropTimeScale),
                                         F_(&Time_Set_Custom_PropTimeScale),
                                         F_(&Time_Get_Custom_PropFrameCount),
                                         F_(&Time_Get_Custom_PropRenderedFrameCount),
                                         F_(&Time_Get_Custom_PropRealtimeSinceStartup),
                                         F_(&Time_Get_Custom_PropCaptureFramerate),
                                         F_(&Time_Set_Custom_PropCaptureFramerate),
                                         nullptr};
// Both arrays hold pointers of one size, so equal byte sizes mean equal numbers of entries. This
// catches an entry added to one table only; two entries swapped within a table still compile and
// would bind names to the wrong functions.
static_assert(sizeof(s_Time_IcallNames) == sizeof(s_Time_IcallFuncs), "one function per name");
} // namespace

// Makes the calls above reachable from scripts; without it their names would stay unknown to the
// runtime. The tables are static and outlive the call.
void RegisterTimeInternalCalls()
{
    RegisterInternalCallArrays(s_Time_IcallNames, s_Time_IcallFuncs);
}
