/*
 * Plays one clip: it advances a time, wraps it to the clip's range, fires the events passed on the
 * way and fades a weight. UpdateAnimationState drives this; it works out the new position, hands
 * the stretch covered to FireEvents and ends in UpdateFading, whose true result means the state
 * has stopped. m_Time runs on unwrapped, while m_WrappedTime is the position in the clip. Event
 * handlers may change the state in mid-update, and SetTime and SetSpeed tell FireEvents so through
 * the event cursor. A table from clips to states lets DidModifyAnimationClip find those a changed
 * clip concerns.
 */
#include "Runtime/Animation/AnimationState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TransformPath.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
constexpr uint32_t kFinalSampleWeightBits = 0x38D1ECC8u;

// Copies the bytes, as reading the integer through a float pointer would break the aliasing rules.
// The result has exactly the given bits.
float FloatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The states of each clip, told when the clip changes or goes away.
std::unordered_map<AnimationClip*, std::vector<AnimationState*>>& ClipStates()
{
    // Made on first use, so it does not depend on the start-up order of other static objects. It
    // holds bare pointers, so a state has to leave before it dies, which the destructor sees to.
    static std::unordered_map<AnimationClip*, std::vector<AnimationState*>> s_States;
    return s_States;
}

// Zero is a sign of its own, so pausing and resuming count as changes of direction in SetSpeed.
int SignOf(float value)
{
    return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
}

double CurrentTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}
} // namespace

const float AnimationState::kFinalSampleWeight = FloatFromBits(kFinalSampleWeightBits);

// A time inside the range, end excluded, comes back unchanged. So does any time in
// kWrapModeDefault, and in loop or ping-pong over a range without length, which could not be
// divided by.
float WrapTime(float t, const std::pair<float, float>& range, int wrapMode)
{
    const float start = range.first;
    const float end = range.second;
    const float length = end - start;
    // With a range of 1 to 3 and t = 4.5, looping gives 1 + 3.5 - 1 * 2 = 2.5. Ping-pong has a
    // period of 4, so x = 3.5 - 0 - 2 = 1.5 and the result is 3 - 1.5 = 1.5, on the way back.
    // floor rounds downwards, so times before the start land in the range too.
    const auto repeat = [&]
    {
        if (wrapMode == kWrapModeLoop)
            return start + (t - start) - std::floor((t - start) / length) * length;
        const float x = (t - start) - std::floor((t - start) / (2.0f * length)) * 2.0f * length - length;
        return start + length - std::fabs(x);
    };
    if (t >= end || t < start)
    {
        if (wrapMode == kWrapModeOnce || wrapMode == kWrapModeClampForever)
            return t >= end ? end : start;
        if ((wrapMode == kWrapModeLoop || wrapMode == kWrapModePingPong) && length > 0.0f)
            return repeat();
    }
    return t;
}

AnimationState::~AnimationState()
{
    UnlinkFromClip();
    CleanupCurves();
}

void AnimationState::LinkToClip(AnimationClip* clip)
{
    // Leaves the old clip first, so that a state is listed under one clip at most.
    UnlinkFromClip();
    m_Clip = clip;
    if (clip != nullptr)
        ClipStates()[clip].push_back(this);
}

void AnimationState::UnlinkFromClip()
{
    if (m_Clip == nullptr)
        return;
    auto found = ClipStates().find(m_Clip);
    if (found != ClipStates().end())
    {
        std::vector<AnimationState*>& states = found->second;
        states.erase(std::remove(states.begin(), states.end(), this), states.end());
        // The key is a mere address that a later clip could be given again, so an empty list does
        // not stay behind.
        if (states.empty())
            ClipStates().erase(found);
    }
    m_Clip = nullptr;
}

// Caches the range and whether there are events. The copies are out of date after a clip change
// until DidModifyAnimationClip calls this again. m_Clip must not be null.
void AnimationState::ReadClip()
{
    m_Range = m_Clip->GetRange();
    if (m_Clip->GetEvents().empty())
        m_Flags &= uint16_t(~kHasEvents);
    else
        m_Flags |= kHasEvents;
}

void AnimationState::Init(const std::string& name, AnimationClip* clip, double globalTime, int wrapMode, bool isClone)
{
    m_Flags = isClone ? kIsClone : 0;
    UnlinkFromClip();
    if (clip != nullptr)
    {
        LinkToClip(clip);
        ReadClip();
        m_Name = name;
    }
    m_BlendMode = 0;
    m_Weight = 0.0f;
    m_FadeOutLength = 0.0f;
    m_WrappedTime = 0.0f;
    m_Time = 0.0;
    m_Layer = 0;
    m_EventIndex = -1;
    m_LastGlobalTime = globalTime;
    m_Speed = m_SyncedSpeed = 1.0f;
    m_Flags &= uint16_t(kOwnsCurves | kHasEvents | kIsClone);
    SetEventCursor(kEventSearch);
    // Needs the range and the speed in place: the time is wrapped against the range, and the sign
    // of the speed picks the stop time.
    SetWrapMode(wrapMode);
    SetTime(0.0f);
    m_DirtyMask = kRebindDirtyMask | kLayersDirtyMask;
}

void AnimationState::AllocateCurves(size_t count)
{
    CleanupCurves();
    // The entries start as null. A count of 0 still gets one entry, so m_Curves is not null after
    // this call.
    m_Curves = new void*[count == 0 ? 1 : count]();
    m_Flags |= kOwnsCurves;
}

// Deletes the array alone, not what its entries point to, and only in the state that owns it; a
// borrowed array is just forgotten.
void AnimationState::CleanupCurves()
{
    if ((m_Flags & kOwnsCurves) != 0)
        delete[] m_Curves;
    m_Curves = nullptr;
    m_Flags &= uint16_t(~kOwnsCurves);
}

// Borrows the array: CleanupCurves has cleared kOwnsCurves and it is not set again. The other
// state must keep its array for as long as this one uses it.
void AnimationState::SetClonedCurves(AnimationState& other)
{
    CleanupCurves();
    m_Curves = other.m_Curves;
}

void AnimationState::SetEnabled(bool enabled)
{
    // Otherwise the first update would count the time spent disabled. A state last updated at 5,
    // enabled at 20 and updated at 20.1 then steps by 0.1 and not by 15.1.
    if (enabled && !GetEnabled())
        m_LastGlobalTime = CurrentTime();
    if (enabled)
        m_Flags |= kEnabled;
    else
        m_Flags &= uint16_t(~kEnabled);
}

void AnimationState::Stop()
{
    // Only a running state is marked, so the test has to come before kEnabled is cleared.
    if (GetEnabled() && (m_Flags & kDestroyWhenStopped) != 0)
        m_Flags |= kToBeDestroyed;
    m_Flags &= uint16_t(~kEnabled);
    SetTime(0.0f);
    m_Flags &= uint16_t(~(kFading | kStopWhenFaded));
}

void AnimationState::SetTime(float time)
{
    m_Time = time;
    m_WrappedTime = WrapTime(time, m_Range, m_WrapMode);
    // The event index belongs to the old time. kEventSearch makes the next FireEvents look it up
    // again and, when set by a handler, tells the FireEvents in progress that the state was
    // changed.
    SetEventCursor(kEventSearch);
}

void AnimationState::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    // Lets an unknown mode be reported once more after each call.
    m_UnknownWrapModeReported = false;
    m_WrappedTime = WrapTime(float(m_Time), m_Range, mode);
    SetupStopTime();
}

// Modes without an end get an infinite stop time in the direction of play. The result depends on
// speed, wrap mode and range.
void AnimationState::SetupStopTime()
{
    const bool forward = m_Speed >= 0.0f;
    if (m_WrapMode == kWrapModeDefault || m_WrapMode == kWrapModeOnce)
        m_StopTime = forward ? m_Range.second : m_Range.first;
    else
        m_StopTime = forward ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

void AnimationState::SetSpeed(float speed)
{
    // Parked means that a handler paused the state on an event that has already fired, with
    // m_EventIndex still on it. Playing on has to step off that event first, or it would fire
    // twice.
    if (GetEventCursor() == kEventParked)
    {
        if (speed != 0.0f)
        {
            bool forward = speed > 0.0f;
            const float length = m_Range.second - m_Range.first;
            if (m_WrapMode == kWrapModePingPong && length > 0.0f)
            {
                // In an odd cycle ping-pong runs through the clip the other way. With a range of 0
                // to 2 and m_Time at 3 the cycle is 1, so a positive speed heads for the earlier
                // event.
                const long long cycle = (long long)std::floor((m_Time - m_Range.first) / length);
                if ((cycle & 1) != 0)
                    forward = !forward;
            }
            SetEventCursor(0);
            m_EventIndex += forward ? 1 : -1;
        }
    }
    else if (SignOf(speed) != SignOf(m_Speed))
        SetEventCursor(kEventSearch);
    m_Speed = m_SyncedSpeed = speed;
    SetupStopTime();
}

void AnimationState::SetWeightTarget(float target, float length, bool stopWhenFaded)
{
    const float newDelta =
        length > kMinFadeLength ? (target - m_Weight) / length : (target - m_Weight) * kStandInFadeSpeed;
    // A fade already heading for the same target keeps its speed if that is higher, so repeating
    // the request does not stretch it.
    if (!(IsFading() && std::fabs(m_WeightTarget - target) <= kWeightThreshold &&
          std::fabs(m_WeightDelta) > std::fabs(newDelta)))
        m_WeightDelta = newDelta;
    // With the weight already at its target the delta would be 0, the weight could never pass the
    // target, and UpdateBlendingWeight would never end the fade.
    if (std::fabs(m_WeightDelta) <= kWeightThreshold)
        m_WeightDelta = kStandInFadeSpeed;
    m_WeightTarget = target;
    m_Flags |= kFading;
    m_Flags &= uint16_t(~kAutomaticFadeOut);
    if (stopWhenFaded)
        m_Flags |= kStopWhenFaded;
    else
        m_Flags &= uint16_t(~kStopWhenFaded);
}

void AnimationState::SetWeightTargetImmediate(float weight, bool stopWhenFaded)
{
    m_Weight = weight;
    m_Flags &= uint16_t(~(kFading | kAutomaticFadeOut));
    if (stopWhenFaded)
        m_Flags |= kStopWhenFaded;
    else
        m_Flags &= uint16_t(~kStopWhenFaded);
}

void AnimationState::StopInternal()
{
    // Must be kept before SetTime rewinds: SetupUnstoppedState returns to this position for a last
    // sample.
    m_StoppedTime = m_WrappedTime;
    if (GetEnabled() && (m_Flags & kDestroyWhenStopped) != 0)
        m_Flags |= kToBeDestroyed;
    m_Flags &= uint16_t(~kEnabled);
    SetTime(0.0f);
    m_Flags &= uint16_t(~(kFading | kStopWhenFaded));
}

// True only when the end of the fade stopped the state. A fade ends once the weight passes its
// target, on the side given by the sign of the delta, and the weight is then set to the target
// exactly: 0.9 with a delta of 2 over 0.1 seconds would be 1.1 and becomes 1 for a target of 1.
bool AnimationState::UpdateBlendingWeight(float deltaTime, bool snap)
{
    if (!IsFading())
        return false;
    m_Weight = snap ? m_WeightTarget : m_Weight + deltaTime * m_WeightDelta;
    if (snap || (m_WeightDelta > 0.0f && m_Weight > m_WeightTarget) ||
        (m_WeightDelta <= 0.0f && m_Weight < m_WeightTarget))
    {
        m_Weight = m_WeightTarget;
        const bool stop = (m_Flags & kStopWhenFaded) != 0;
        m_Flags &= uint16_t(~(kFading | kAutomaticFadeOut));
        if (stop)
        {
            StopInternal();
            return true;
        }
    }
    return false;
}

bool AnimationState::UpdateFading(float deltaTime)
{
    // Only the modes that come to an end fade out by themselves. kAutomaticFadeOut lets this begin
    // once; later updates just continue it in UpdateBlendingWeight.
    if ((m_Flags & kAutomaticFadeOut) == 0 && (m_WrapMode == kWrapModeDefault || m_WrapMode == kWrapModeOnce))
    {
        // How far the time is into the fade-out, mirrored for backward play. With a stop time of
        // 2, a fade of 0.5 and a time of 1.6, x is 0.1, and a weight of 1 gets a delta of -2.
        const float x = m_Speed >= 0.0f ? float(m_Time - double(m_StopTime - m_FadeOutLength))
                                        : float(double(m_StopTime + m_FadeOutLength) - m_Time);
        if (x > 0.0f)
        {
            const float newDelta =
                m_FadeOutLength > kMinFadeLength ? -m_Weight / m_FadeOutLength : -m_Weight * kStandInFadeSpeed;
            if (!(IsFading() && std::fabs(m_WeightTarget) <= kWeightThreshold &&
                  std::fabs(m_WeightDelta) > std::fabs(newDelta)))
                m_WeightDelta = newDelta;
            if (std::fabs(m_WeightDelta) <= kWeightThreshold)
                m_WeightDelta = kStandInFadeSpeed;
            m_WeightTarget = 0.0f;
            m_Flags |= kFading | kStopWhenFaded | kAutomaticFadeOut;
            m_Weight += x * m_WeightDelta;
            if (m_FadeOutLength == 0.0f || (m_WeightDelta > 0.0f && m_Weight > 0.0f) ||
                (m_WeightDelta <= 0.0f && m_Weight < 0.0f))
            {
                m_Weight = 0.0f;
                StopInternal();
                return true;
            }
        }
    }
    return UpdateBlendingWeight(deltaTime, false);
}

// Fires the events from the cursor up to now in one direction. wrapBase and timeBase relate an
// event's place in the clip to m_Time, and reverse is for the two running opposite ways. False
// means a handler changed the state, so the caller must drop the rest of its step; having nothing
// to fire gives true.
bool AnimationState::FireEvents(float now, bool forward, float wrapBase, float timeBase, bool reverse,
                                Tavlo::Component& owner)
{
    if (m_Clip == nullptr)
        return true;
    std::vector<AnimationEvent>& events = m_Clip->GetEvents();
    const int count = int(events.size());
    // m_WrappedTime is still the position before this step. With events at 0.5, 1.0 and 1.5, a
    // position of 0.8 and now at 1.2, the forward search picks 1.0, which fires, and 1.5 ends the
    // loop. This relies on events being sorted by time.
    if (GetEventCursor() == kEventSearch)
    {
        int found = -1;
        if (forward)
        {
            for (int i = 0; i < count && found < 0; ++i)
                if (events[size_t(i)].time >= m_WrappedTime)
                    found = i;
        }
        else
        {
            for (int i = count - 1; i >= 0 && found < 0; --i)
                if (events[size_t(i)].time <= m_WrappedTime)
                    found = i;
        }
        if (found >= 0)
        {
            m_EventIndex = found;
            SetEventCursor(0);
        }
        else
            SetEventCursor(kEventNone);
    }
    // kEventNone lasts until a seek, a change of direction or a wrap sets the cursor again.
    if (m_EventIndex < 0 || GetEventCursor() == kEventNone || GetEventCursor() == kEventParked)
        return true;
    const float speedAtStart = m_SyncedSpeed;
    const float wrappedAtStart = m_WrappedTime;
    const int step = forward ? 1 : -1;
    for (;;)
    {
        // The handler may have removed the clip's events (or the clip): read them afresh.
        if (m_Clip == nullptr || m_EventIndex >= int(m_Clip->GetEvents().size()))
            return true;
        AnimationEvent& event = m_Clip->GetEvents()[size_t(m_EventIndex)];
        const float t = event.time;
        if (forward ? t > now : now > t)
            return true;
        // The handler may change the clip's event list and leave the reference dangling, so it is
        // given a copy.
        AnimationEvent copy = event;
        FireEvent(copy, owner, this);
        if (GetEventCursor() == kEventSearch)
        {
            // The handler reset the cursor. If the speed kept its sign or the position differs, it
            // was a seek and the handler's time stands. Otherwise the speed was reversed, paused
            // or resumed, and the state is put exactly on the event.
            if (SignOf(m_SyncedSpeed) == SignOf(speedAtStart) || m_WrappedTime != wrappedAtStart)
                return false;
            // In the second lap of a loop over 0 to 2, timeBase is 2 and wrapBase 0, so an event
            // at 0.5 gives an m_Time of 2.5.
            const float offset = reverse ? -(t - wrapBase) : (t - wrapBase);
            m_Time = double(timeBase + offset);
            m_WrappedTime = t;
            // When paused, the index stays on the fired event and SetSpeed steps off it later.
            // When reversed, it moves one step against the old direction, so the same event does
            // not fire again at once.
            if (m_SyncedSpeed == 0.0f)
                SetEventCursor(kEventParked);
            else
            {
                m_EventIndex -= step;
                SetEventCursor(0);
            }
            return false;
        }
        m_EventIndex += step;
        if (m_EventIndex < 0)
            return true;
    }
}

bool AnimationState::UpdateAnimationState(double globalTime, Tavlo::Component& owner)
{
    const float dt = float(globalTime - m_LastGlobalTime);
    m_LastGlobalTime = globalTime;
    const float d = dt * m_SyncedSpeed;
    // A paused state moves nowhere and fires nothing, but its fade goes on, because UpdateFading
    // is given dt and not d.
    if (d != 0.0f)
    {
        const double oldTime = m_Time;
        const double newTime = m_Time + double(d);
        // Stored before the events fire, so that a time set by a handler overwrites it and not the
        // other way round. m_WrappedTime stays old meanwhile, as the event search starts from it.
        m_Time = newTime;
        const float oldWrapped = m_WrappedTime;
        const float candidate = oldWrapped + d;
        const bool forward = m_SyncedSpeed >= 0.0f;
        const float start = m_Range.first;
        const float end = m_Range.second;
        const float length = end - start;
        const bool events = (m_Flags & kHasEvents) != 0;
        float newWrapped = candidate;
        const int eventCount = m_Clip != nullptr ? int(m_Clip->GetEvents().size()) : 0;
        switch (m_WrapMode)
        {
        case kWrapModeDefault:
            if (events)
                FireEvents(candidate, forward, start, start, false, owner);
            break;
        case kWrapModeOnce:
        case kWrapModeClampForever:
            // Only the position is clamped. m_Time runs on past the end, which is how UpdateFading
            // sees that the stop time has gone by.
            newWrapped = float(std::clamp(newTime, double(start), double(end)));
            if (events)
                FireEvents(float(newTime), forward, start, start, false, owner);
            break;
        case kWrapModeLoop:
        {
            const auto wrapped = [&]
            {
                if (length <= 0.0f)
                    return float(newTime);
                return float(start + (newTime - start) - std::floor((newTime - start) / length) * length);
            };
            // The step is split at the wrap. From 1.8 to 2.3 in a range of 0 to 2, events up to 2
            // fire with a base of 0, then those from the first one up to 0.3 with a base of 2. The
            // second half is dropped if a handler changed the state in the first.
            if (candidate >= end)
            {
                newWrapped = wrapped();
                const float base = float(newTime - double(newWrapped - start) - double(length));
                if (events && FireEvents(end, forward, start, base, false, owner))
                {
                    m_EventIndex = 0;
                    SetEventCursor(0);
                    FireEvents(newWrapped, forward, start, base + length, false, owner);
                }
            }
            else if (candidate < start)
            {
                // The same backwards: from 2.2 to 1.8 the position goes from 0.2 down to 0 and on
                // from 2 to 1.8, with a base of 2 before the wrap and 0 after it.
                newWrapped = wrapped();
                const float base = float(newTime + double(end - newWrapped));
                if (events && FireEvents(start, forward, start, base, false, owner))
                {
                    m_EventIndex = eventCount - 1;
                    SetEventCursor(0);
                    FireEvents(newWrapped, forward, start, base - length, false, owner);
                }
            }
            else if (events)
                FireEvents(candidate, forward, start, float(newTime - double(candidate - start)), false, owner);
            break;
        }
        case kWrapModePingPong:
        {
            if (length > 0.0f)
            {
                const float rel = float(newTime) - start;
                const float x = rel - std::floor(rel / (2.0f * length)) * 2.0f * length - length;
                newWrapped = start + length - std::fabs(x);
            }
            if (events && length > 0.0f)
            {
                // A cycle is one pass through the clip in one direction. At positive speed the
                // position rises in even cycles and falls in odd ones; at negative speed it is the
                // reverse. dir tells whether it rises in the new cycle.
                const long long prevCycle = (long long)std::floor((oldTime - start) / length);
                const long long newCycle = (long long)std::floor((newTime - start) / length);
                bool dir = forward;
                if ((newCycle & 1) != 0)
                    dir = !dir;
                const bool positive = m_SyncedSpeed >= 0.0f;
                if (prevCycle == newCycle)
                    FireEvents(newWrapped, dir, start, float(newTime - double(newWrapped - start)), false, owner);
                else if (dir)
                {
                    // Bounced at the start.
                    const float base = positive ? float(newTime - double(newWrapped - start))
                                                : float(newTime + double(newWrapped - start));
                    // base is m_Time at the bounce. In a range of 0 to 2, going from 3.5 to 4.3
                    // takes the position from 0.5 down to 0 and up to 0.3, so base is 4.3 - 0.3 =
                    // 4.
                    if (FireEvents(start, false, start, base, positive, owner))
                    {
                        const std::vector<AnimationEvent>& list = m_Clip->GetEvents();
                        // An event exactly at the start has fired on the way down, so the way up
                        // begins with the next one.
                        m_EventIndex = (!list.empty() && list.front().time == start) ? 1 : 0;
                        SetEventCursor(0);
                        FireEvents(newWrapped, true, end, base, !positive, owner);
                    }
                }
                else
                {
                    // Bounced at the end.
                    const float base = positive ? float(newTime - double(end - newWrapped))
                                                : float(newTime + double(end - newWrapped));
                    if (FireEvents(end, true, end, base, !positive, owner))
                    {
                        const std::vector<AnimationEvent>& list = m_Clip->GetEvents();
                        const int n = int(list.size());
                        // An event exactly at the end has fired already, so the way back begins
                        // before it. With a single event that gives -1, and FireEvents returns at
                        // once.
                        m_EventIndex = (n > 0 && list.back().time == end) ? n - 2 : n - 1;
                        SetEventCursor(0);
                        FireEvents(newWrapped, false, start, base, positive, owner);
                    }
                }
            }
            break;
        }
        default:
            if (!m_UnknownWrapModeReported)
                ErrorString("Unknown wrapMode");
            m_UnknownWrapModeReported = true;
            break;
        }
        // A position set by a handler wins; the computed one is stored only if the old one is
        // still there.
        if (m_WrappedTime == oldWrapped)
            m_WrappedTime = newWrapped;
    }
    return UpdateFading(dt);
}

void AnimationState::AddMixingTransform(Transform& transform, bool recursive)
{
    // Kept by instance ID and not by pointer, so an entry whose transform is gone simply does not
    // resolve in ShouldMixTransform.
    m_MixingTransforms.insert(std::make_pair(transform.GetInstanceID(), recursive));
    m_DirtyMask |= kRebindDirtyMask;
}

void AnimationState::RemoveMixingTransform(Transform& transform)
{
    if (m_MixingTransforms.erase(transform.GetInstanceID()) == 0)
        ErrorString(Format("RemoveMixingTransform couldn't find transform '%s' in a list of mixing transforms. You can "
                           "only remove transforms that have been added through AddMixingTransform",
                           transform.GetName())
                        .c_str());
    m_DirtyMask |= kRebindDirtyMask;
}

// An empty list means no restriction. A recursive entry covers its transform and everything below
// it, any other just the transform itself.
bool AnimationState::ShouldMixTransform(Transform& transform) const
{
    if (m_MixingTransforms.empty())
        return true;
    for (const auto& entry : m_MixingTransforms)
    {
        if (entry.second)
        {
            Transform* mixing = PPtr<Transform>(entry.first);
            if (mixing != nullptr && IsChildOrSameTransform(transform, *mixing))
                return true;
        }
        else if (entry.first == transform.GetInstanceID())
            return true;
    }
    return false;
}

// Brings a stopped state back at the position StopInternal kept, with a fixed weight, so that it
// can be sampled once more. CleanupUnstoppedState has to follow, with no SetTime between, because
// its second swap undoes this one.
void AnimationState::SetupUnstoppedState()
{
    std::swap(m_WrappedTime, m_StoppedTime);
    m_SavedWeight = m_Weight;
    m_Weight = kFinalSampleWeight;
    m_Flags |= kEnabled;
}

void AnimationState::CleanupUnstoppedState()
{
    std::swap(m_WrappedTime, m_StoppedTime);
    m_Weight = m_SavedWeight;
    m_Flags &= uint16_t(~kEnabled);
}

void AnimationState::InitializeClass()
{
    AnimationClip::SetDidModifyClipCallback(&AnimationState::DidModifyAnimationClip);
}

void AnimationState::CleanupClass()
{
    AnimationClip::SetDidModifyClipCallback(nullptr);
}

void AnimationState::DidModifyAnimationClip(AnimationClip* clip, AnimationClip* goingAway)
{
    // A non-null clip has changed and still exists; otherwise goingAway serves only as a key and
    // is not read.
    auto found = ClipStates().find(clip != nullptr ? clip : goingAway);
    if (found == ClipStates().end())
        return;
    if (clip != nullptr)
    {
        for (AnimationState* state : found->second)
        {
            state->ReadClip();
            state->m_DirtyMask |= kRebindDirtyMask;
        }
        return;
    }
    // The clip goes away: its states keep playing nothing and fire nothing.
    const std::vector<AnimationState*> states = std::move(found->second);
    ClipStates().erase(found);
    for (AnimationState* state : states)
    {
        // Cleared directly and not through UnlinkFromClip, as the table entry is already gone. The
        // range stays as last read, so time can still advance.
        state->m_Clip = nullptr;
        state->m_Flags &= uint16_t(~kHasEvents);
        state->m_DirtyMask |= kRebindDirtyMask;
    }
}
