/*
 * Picks the events of a clip that a window of clip time has passed and calls the script methods
 * they name, and converts events to and from managed records. FireAnimationEvents walks the list
 * and hands a copy of each passed event to FireEvent, which tries every script on the game object
 * and has the argument chosen by the method's parameter class. The sender pointers are borrowed
 * from the caller and stay in the event for one script's turn, so a managed record must be built
 * within that turn. The walks stop early and therefore need the list sorted by time, which both
 * functions that edit it here maintain.
 */
#include "Runtime/Animation/AnimationEvents.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/AnimatorControllerParameter.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/LazyScriptCache.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TrackedReferenceBase.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
// Cap on the loop repetitions one call may walk. It is a double like the repetition counts it is
// added to, which may be too large for an integer.
constexpr double kMaxEventRepetitions = 1024.0;

// The event does not own these pointers. Left set, they would let a later AnimationEventToMono
// read state or clip info that the caller has already dropped.
void ClearEventSender(AnimationEvent& event)
{
    event.stateSender = nullptr;
    event.animatorStateInfo = nullptr;
    event.animatorClipInfo = nullptr;
}

// Adds the event's argument for a method of one parameter of class parameter; false when no
// argument kind fits it.
bool AddEventArgument(const AnimationEvent& event, MonoClass* parameter, ScriptingInvocation& invocation)
{
    const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    if (parameter == nullptr)
        return false;
    // Classes are compared by identity, so nothing is widened: a double parameter is not taken for
    // a float and ends up refused.
    if (parameter == common.floatSingle)
    {
        invocation.AddFloat(event.floatParameter);
        return true;
    }
    if (parameter == common.int32)
    {
        invocation.AddInt(event.intParameter);
        return true;
    }
    if (parameter == common.string)
    {
        invocation.AddString(event.stringParameter.c_str());
        return true;
    }
    MonoClass* eventClass = GetAnimationScriptingClasses().animationEvent;
    if (eventClass != nullptr && parameter == eventClass)
    {
        // This works because FireEvent has already set the sender fields, which the record takes
        // over. A record that cannot be made refuses the method instead of passing null.
        MonoObject* record = AnimationEventToMono(event);
        if (record == nullptr)
            return false;
        invocation.AddObject(record);
        return true;
    }
    MonoClass* object = GetCoreScriptingClasses().object;
    if (object != nullptr && (parameter == object || scripting_class_has_parent(parameter, object)))
    {
        // Identifier 0 means no object and passes null, which fits any Object parameter. A wrapper
        // that exists must be of the parameter's class or derive from it; one of a sibling class
        // is not passed.
        MonoObject* wrapper = event.objectReferenceParameter != 0
                                  ? Scripting::GetScriptingWrapperForInstanceID(event.objectReferenceParameter)
                                  : nullptr;
        MonoClass* actual = wrapper != nullptr ? scripting_object_get_class(wrapper) : nullptr;
        if (wrapper == nullptr || actual == parameter || scripting_class_has_parent(actual, parameter))
        {
            invocation.AddObject(wrapper);
            return true;
        }
        // An object of another type falls through to the remaining kinds.
    }
    // An enum parameter has no stored argument of its own and takes the event's integer.
    if (scripting_class_is_enum(parameter))
    {
        invocation.AddInt(event.intParameter);
        return true;
    }
    return false;
}
} // namespace

MonoObject* AnimationEventToMono(const AnimationEvent& event)
{
    MonoClass* klass = GetAnimationScriptingClasses().animationEvent;
    MonoObject* record = klass != nullptr ? scripting_object_new(klass) : nullptr;
    if (record == nullptr)
        return nullptr;
    // Fields are found by name, so these strings must stay equal to the managed class's field
    // names, here and in AnimationEventFromMono.
    SetManagedValueField(record, klass, "m_Time", event.time);
    SetManagedReferenceField(record, klass, "m_FunctionName",
                             reinterpret_cast<MonoObject*>(
                                 scripting_string_new(event.functionName.c_str(), int(event.functionName.size()))));
    SetManagedReferenceField(record, klass, "m_StringParameter",
                             reinterpret_cast<MonoObject*>(scripting_string_new(event.stringParameter.c_str(),
                                                                                int(event.stringParameter.size()))));
    SetManagedReferenceField(record, klass, "m_ObjectReferenceParameter",
                             event.objectReferenceParameter != 0
                                 ? Scripting::GetScriptingWrapperForInstanceID(event.objectReferenceParameter)
                                 : nullptr);
    SetManagedValueField(record, klass, "m_FloatParameter", event.floatParameter);
    SetManagedValueField(record, klass, "m_IntParameter", event.intParameter);
    SetManagedValueField(record, klass, "m_MessageOptions", event.messageOptions);
    // The legacy state wins if both senders are set. Clip info alone decides on 2; state info
    // without clip info still gives 0.
    const int32_t source = event.stateSender != nullptr ? 1 : event.animatorClipInfo != nullptr ? 2 : 0;
    SetManagedValueField(record, klass, "m_Source", source);
    if (event.stateSender != nullptr)
        SetManagedReferenceField(record, klass, "m_StateSender",
                                 Scripting::TrackedReferenceBaseToScriptingObject(
                                     event.stateSender, GetAnimationScriptingClasses().animationState));
    if (event.animatorStateInfo != nullptr)
        SetManagedValueField(record, klass, "m_AnimatorStateInfo", *event.animatorStateInfo);
    if (event.animatorClipInfo != nullptr)
    {
        // Clip info goes through a separate managed layout before it is stored, whereas the state
        // info is written as it stands.
        MonoAnimatorClipInfo clipInfo;
        AnimatorClipInfoToMono(*event.animatorClipInfo, clipInfo);
        SetManagedValueField(record, klass, "m_AnimatorClipInfo", clipInfo);
    }
    return record;
}

bool AnimationEventFromMono(MonoObject* record, AnimationEvent& event)
{
    // The class must match exactly, so a record of a derived class is refused too. The test comes
    // before the first write, which is what keeps a refused event unchanged.
    MonoClass* klass = GetAnimationScriptingClasses().animationEvent;
    if (record == nullptr || klass == nullptr || scripting_object_get_class(record) != klass)
        return false;
    GetManagedValueField(record, klass, "m_Time", event.time);
    event.functionName =
        MonoStringToCpp(reinterpret_cast<MonoString*>(GetManagedReferenceField(record, klass, "m_FunctionName")));
    event.stringParameter =
        MonoStringToCpp(reinterpret_cast<MonoString*>(GetManagedReferenceField(record, klass, "m_StringParameter")));
    MonoObject* object = GetManagedReferenceField(record, klass, "m_ObjectReferenceParameter");
    // A wrapper with no native object behind it gives 0, the same as a null reference, and
    // AnimationEventToMono turns 0 back into null.
    Object* native = object != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(object) : nullptr;
    event.objectReferenceParameter = native != nullptr ? native->GetInstanceID() : 0;
    GetManagedValueField(record, klass, "m_FloatParameter", event.floatParameter);
    GetManagedValueField(record, klass, "m_IntParameter", event.intParameter);
    GetManagedValueField(record, klass, "m_MessageOptions", event.messageOptions);
    return true;
}

// True means only that the game object was active: it is also returned when no script has the
// method, when the parameter was refused or when a handler threw. The event's sender fields are
// overwritten on the way.
bool FireEvent(AnimationEvent& event, Tavlo::Component& component, AnimationState* state,
               const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    // Re-read the count after each call: a handler may add or remove components.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(gameObject->GetComponentPtrAtIndex(i));
        // Components that are not scripts, and scripts without a managed instance or class, are
        // passed over, since the lookup and the call need both.
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr || behaviour->GetClass() == nullptr)
            continue;
        const ScriptingMethodMono method =
            Scripting::FindMethodCached(behaviour->GetClass(), event.functionName.c_str());
        // A script without the method is skipped silently; only a method with unsuitable
        // parameters is reported.
        if (method.method == nullptr)
            continue;
        // Set before the argument is built, because a managed AnimationEvent parameter copies the
        // sender from here, and set again for each script because the previous turn cleared it.
        event.stateSender = state;
        event.animatorStateInfo = stateInfo;
        event.animatorClipInfo = clipInfo;
        ScriptingInvocation invocation(behaviour->GetInstance(), method);
        invocation.SetContextInstanceID(behaviour->GetInstanceID());
        const int parameters = scripting_method_get_argument_count(method);
        // The argument is added only for exactly one parameter. With none the call goes out bare,
        // and with two or more the test fails without touching the invocation.
        const bool fits =
            parameters == 0 ||
            (parameters == 1 &&
             AddEventArgument(event, scripting_class_from_type(scripting_method_get_nth_argumenttype(method, 0)),
                              invocation));
        if (!fits)
        {
            ErrorStringObject(
                Format("Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or "
                       "1 parameters and the parameter can only be: string, float, int, enum, Object "
                       "and AnimationEvent.",
                       event.functionName.c_str(), behaviour->GetScriptClassName().c_str())
                    .c_str(),
                behaviour->GetInstanceID());
            // The continue below skips the clearing that follows the call, so this path does its
            // own.
            ClearEventSender(event);
            continue;
        }
        // No object may be destroyed at once while the script runs.
        const ExecutionRestrictions previous = SetExecutionRestrictions(GetExecutionRestrictions() | 1u);
        MonoObject* exception = nullptr;
        MonoObject* returned = invocation.Invoke(&exception);
        SetExecutionRestrictions(previous);
        ClearEventSender(event);
        // The handler may have ended its own instance, so the result is passed on only if no
        // exception came back and the instance is still valid.
        if (returned != nullptr && exception == nullptr && IsInstanceValid(behaviour->GetInstance()))
            behaviour->HandleCoroutineReturnValue(method, returned);
    }
    return true;
}

// Forward windows exclude their start and include their stop, so touching windows share no event:
// with one at 0.5, the window 0.2 to 0.5 fires it and 0.5 to 0.8 does not. Backward windows mirror
// this, including the lower edge and excluding the upper.
void AnimationClip::FireAnimationEvents(float startTime, float stopTime, Tavlo::Component& component,
                                        const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo,
                                        bool reverse)
{
    if (startTime == stopTime || std::isnan(startTime) || std::isnan(stopTime))
        return;
    // The count is taken once, so events added by a handler do not lengthen the walk; the loops
    // also test the current size in case the list shrank.
    const size_t count = m_Events.size();
    const float duration = GetAverageDuration();
    double repetitions = 1.0;
    // Times are not wrapped, so a stop of 2.5 in a looping clip of length 1 gives floor(2.5) + 1 =
    // 3 repetitions, with offsets 0, 1 and 2. In other cases a single pass at offset 0 is made.
    if (stopTime > duration && IsLooping())
    {
        // A clip of no length (stopTime / 0 is infinite) plays its events once.
        const double cycles = std::floor(double(stopTime) / double(duration));
        repetitions = std::isfinite(cycles) ? cycles + 1.0 : 1.0;
    }
    if (!(repetitions >= 1.0))
        return;
    // Repetitions whose every event lies at or before startTime fire nothing: begin after them,
    // and never run more than a bounded number (a tiny duration would ask for billions).
    double first = 0.0;
    // The list is sorted, so its last event tells when a repetition is over. For a window of 10.2
    // to 10.6, length 1 and a last event at 0.5, floor(9.7) starts the walk at 9, and repetition
    // 10 fires the event at 10.5.
    if (repetitions > 1.0 && count > 0)
        first = std::max(0.0, std::floor((double(startTime) - double(m_Events[count - 1].time)) / double(duration)));
    const double last = std::min(repetitions, first + kMaxEventRepetitions);
    // A window that runs forward with reverse set enters neither branch and fires nothing. One
    // that runs backward is played whatever the flag says.
    if (stopTime > startTime && !reverse)
    {
        for (double r = first; r < last; r += 1.0)
        {
            const float offset = float(r * double(duration));
            for (size_t i = 0; i < count && i < m_Events.size(); ++i)
            {
                const float t = m_Events[i].time + offset;
                if (startTime < t && t <= stopTime)
                {
                    // A copy: a handler may replace the list, and the sender is set on the copy.
                    AnimationEvent event = m_Events[i];
                    FireEvent(event, component, nullptr, stateInfo, clipInfo);
                }
                // Times ascend, so the later events of this repetition lie beyond the window as
                // well.
                if (t > stopTime)
                    break;
            }
        }
    }
    else if (startTime > stopTime)
    {
        // Counts down without the unsigned index wrapping: a count of 3 visits 2, 1, 0, and an
        // empty list visits nothing.
        for (size_t i = count; i-- > 0;)
        {
            if (i >= m_Events.size())
                continue;
            // Backward windows are compared with the stored times directly; no repetition offset
            // is applied here.
            const float t = m_Events[i].time;
            if (stopTime <= t && t < startTime)
            {
                AnimationEvent event = m_Events[i];
                FireEvent(event, component, nullptr, stateInfo, clipInfo);
            }
            if (t <= stopTime)
                break;
        }
    }
}

// The caller passes the range end it read before its edit. The cached range has to be dropped
// first, or the comparison would see the old end again; an edit that leaves the end in place sends
// no notice.
void AnimationClip::EventsChanged(float stopBefore)
{
    ClearCachedRange();
    if (std::fabs(GetRange().second - stopBefore) > 1e-5f)
        SendModificationNotice();
}

void AnimationClip::SetRuntimeEvents(const std::vector<AnimationEvent>& events)
{
    const float stopBefore = GetRange().second;
    m_Events = events;
    // Restores the order the firing loops rely on. std::sort promises no particular order among
    // events of equal time.
    std::sort(m_Events.begin(), m_Events.end(),
              [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    EventsChanged(stopBefore);
}

void AnimationClip::AddRuntimeEvent(const AnimationEvent& event)
{
    const float stopBefore = GetRange().second;
    // The new event goes before those of equal time: 0.5 added to 0.1, 0.5, 0.5 lands at index 1.
    // The binary search needs the list already sorted.
    const auto at = std::lower_bound(m_Events.begin(), m_Events.end(), event,
                                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    m_Events.insert(at, event);
    EventsChanged(stopBefore);
}
