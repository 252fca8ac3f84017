// Internal calls of the managed animation playables: scripts make clip, mixer, layer mixer and offset
// playables and reach them only through versioned handles, each call checking its handle before it
// touches the node.
#include <cstring>

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/Director/HPlayable.h"
#include "Runtime/Animation/Director/PlayableValidityChecks.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationOffsetPlayable.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace
{
// A null or destroyed clip gives none.
AnimationClip* ClipArgument(MonoObject* clip)
{
    // The dynamic_cast also turns a live object of another type into null, so the caller sees one
    // "no clip" case for a missing, a destroyed and a wrong argument.
    return clip != nullptr ? dynamic_cast<AnimationClip*>(Scripting::GetCachedPtrFromScriptingWrapper(clip)) : nullptr;
}

// Hands a node to the script by copying the bytes of its handle into the caller's storage. The
// create calls use it as their last step, and the raw node pointer does not leave native code.
void WriteHandle(Playable& playable, HPlayable* out)
{
    const HPlayable handle = playable.Handle();
    std::memcpy(out, &handle, sizeof(handle));
}

// A handle of another kind of playable is refused before its memory is read as a clip node's.
AnimationClipPlayable& ClipPlayable(const HPlayable* handle)
{
    // The handle is resolved first; everything after this works on the node it gave.
    Playable& playable = PlayableValidityChecks(*handle);
    // Two steps can fail: the playable may have no animation node, or the node may be of another
    // kind than a clip. Both end as a null clip and so in the same exception.
    AnimationPlayable* animation = playable.GetAnimationNode();
    AnimationClipPlayable* clip = animation != nullptr ? animation->AsClipPlayable() : nullptr;
    // The raise must not come back, because the next statement dereferences the pointer that was
    // just found null.
    if (clip == nullptr)
        Scripting::RaiseInvalidCastException("Invalid cast between unrelated Playable types");
    return *clip;
}

// ---- AnimationMixerPlayable

void AnimationMixerPlayable_CUSTOM_InternalCreate(HPlayable* out)
{
    // The new node is not stored here, so the handle written out is what later calls have to find
    // it by.
    WriteHandle(*TAVLO_NEW(AnimationMixerPlayable, kMemDirector)(), out);
}

// ---- AnimationLayerMixerPlayable

void AnimationLayerMixerPlayable_CUSTOM_InternalCreate(HPlayable* out)
{
    // Made without arguments and without inputs, like the plain mixer; only the node type differs.
    WriteHandle(*TAVLO_NEW(AnimationLayerMixerPlayable, kMemDirector)(), out);
}

// ---- AnimationOffsetPlayable

AnimationOffsetPlayable& OffsetPlayable(const HPlayable* handle)
{
    // The offset node is found with dynamic_cast instead of a virtual As function. A null node
    // casts to null, so no separate test is needed before the cast.
    Playable& playable = PlayableValidityChecks(*handle);
    auto* offset = dynamic_cast<AnimationOffsetPlayable*>(playable.GetAnimationNode());
    if (offset == nullptr)
        Scripting::RaiseInvalidCastException("Invalid cast between unrelated Playable types");
    return *offset;
}
void AnimationOffsetPlayable_CUSTOM_InternalCreate(HPlayable* out)
{
    // Position and rotation are not passed in, so a new node keeps its constructor's values until
    // a script sets them.
    WriteHandle(*TAVLO_NEW(AnimationOffsetPlayable, kMemDirector)(), out);
}
void AnimationOffsetPlayable_CUSTOM_INTERNAL_CALL_GetPosition(const HPlayable* handle, Vector3f* out)
{
    *out = OffsetPlayable(handle).GetPosition();
}
void AnimationOffsetPlayable_CUSTOM_INTERNAL_CALL_SetPosition(const HPlayable* handle, const Vector3f* value)
{
    // The handle is resolved before the value is read, and the setter gets a local copy, not a
    // reference into the caller's memory.
    AnimationOffsetPlayable& offset = OffsetPlayable(handle);
    const Vector3f copy = *value;
    offset.SetPosition(copy);
}
void AnimationOffsetPlayable_CUSTOM_INTERNAL_CALL_GetRotation(const HPlayable* handle, Quaternionf* out)
{
    *out = OffsetPlayable(handle).GetRotation();
}
void AnimationOffsetPlayable_CUSTOM_INTERNAL_CALL_SetRotation(const HPlayable* handle, const Quaternionf* value)
{
    // Same order as for the position. The quaternion is passed on as it came; it is not normalised
    // here.
    AnimationOffsetPlayable& offset = OffsetPlayable(handle);
    const Quaternionf copy = *value;
    offset.SetRotation(copy);
}

// ---- AnimationClipPlayable

// The clip's record in a layout's clip table is not known until an animator binds the graph.
void AnimationClipPlayable_CUSTOM_InternalCreate(MonoObject* clip, HPlayable* out)
{
    // A null clip argument does not stop the creation: the node is still made, with a null clip,
    // and the script receives a handle to it. The -1 stands for the clip record that is not known
    // yet.
    WriteHandle(*TAVLO_NEW(AnimationClipPlayable, kMemDirector)(ClipArgument(clip), -1), out);
}
MonoObject* AnimationClipPlayable_CUSTOM_GetAnimationClip(const HPlayable* handle)
{
    // Maps the native clip back to its managed object, the reverse of what ClipArgument does on
    // creation.
    return Scripting::ScriptingWrapperFor(ClipPlayable(handle).GetClip());
}
float AnimationClipPlayable_CUSTOM_GetSpeed(const HPlayable* handle)
{
    // The clip settings below are read and written as plain fields of the node, so the handle and
    // kind check in ClipPlayable is the only work around them.
    return ClipPlayable(handle).m_Speed;
}
void AnimationClipPlayable_CUSTOM_SetSpeed(const HPlayable* handle, float speed)
{
    // Stored as given: zero, negative or non-finite speeds are not filtered at this point, so code
    // that reads the field has to cope with them.
    ClipPlayable(handle).m_Speed = speed;
}
bool AnimationClipPlayable_CUSTOM_GetApplyFootIK(const HPlayable* handle)
{
    return ClipPlayable(handle).m_ApplyFootIK;
}
void AnimationClipPlayable_CUSTOM_SetApplyFootIK(const HPlayable* handle, bool value)
{
    // Only the flag changes here; nothing is recomputed or notified, so the effect waits for
    // whoever next reads the field.
    ClipPlayable(handle).m_ApplyFootIK = value;
}
bool AnimationClipPlayable_CUSTOM_GetRemoveStartOffset(const HPlayable* handle)
{
    return ClipPlayable(handle).m_RemoveStartOffset;
}
void AnimationClipPlayable_CUSTOM_SetRemoveStartOffset(const HPlayable* handle, bool value)
{
    // As with the foot flag, a plain store with no further action at this point.
    ClipPlayable(handle).m_RemoveStartOffset = value;
}

// ---- AnimatorControllerPlayable

using Controller = AnimatorControllerPlayable;

// The gate for the controller calls that take a handle. It refuses playables without an animation
// node and animation nodes of another kind, so callers may use the returned reference without a
// test of their own.
Controller& ControllerPlayable(const HPlayable* handle)
{
    Playable& playable = PlayableValidityChecks(*handle);
    AnimationPlayable* animation = playable.GetAnimationNode();
    Controller* controller = animation != nullptr ? animation->AsControllerPlayable() : nullptr;
    // The raise has to leave the function, since the return below dereferences the pointer.
    if (controller == nullptr)
        Scripting::RaiseInvalidCastException("Invalid cast between unrelated Playable types");
    return *controller;
}

// A null managed string becomes an empty one, so callers can take c_str() or search by name
// without testing for null.
std::string NameOf(MonoString* name)
{
    return name != nullptr ? MonoStringToCpp(name) : std::string();
}

// Turns the result code of a by-name operation into a report. The managed name is converted only
// when the code is not the valid one, which spares the ordinary call a string copy. The temporary
// string lives until the call ends, so its c_str() stays good throughout.
void ValidateString(const Controller& node, int result, MonoString* name)
{
    if (result != Animator::kParameterIsValid)
        node.ValidateParameterString(result, NameOf(name).c_str());
}

// The counterpart for calls that pass an id: there is no name to show, so the id itself goes into
// the report.
void ValidateID(const Controller& node, int result, int id)
{
    if (result != Animator::kParameterIsValid)
        node.ValidateParameterID(result, id);
}

// Each call reaches the node's operation of its kind; a node that has not built its controller
// answers "not initialised" (8), and a refused read leaves 0.
template<class T>
T GetByName(const HPlayable* handle, MonoString* name, int (Controller::*get)(uint32_t, T&) const)
{
    // The name is hashed, the node's getter fills value and returns a code, and the code is
    // validated before value is returned. The braces start value at 0 or false, which is what the
    // script gets if the getter refuses without writing.
    const Controller& node = ControllerPlayable(handle);
    T value{};
    ValidateString(node, (node.*get)(uint32_t(ScriptingNameHash(name)), value), name);
    return value;
}

// Skips the hashing. The cast to uint32_t keeps the bit pattern, so a negative id is fine: -2 is
// looked up as 4294967294, the same number a name with that hash would give. The report receives
// the signed id as the script passed it.
template<class T>
T GetByID(const HPlayable* handle, int id, int (Controller::*get)(uint32_t, T&) const)
{
    const Controller& node = ControllerPlayable(handle);
    T value{};
    ValidateID(node, (node.*get)(uint32_t(id), value), id);
    return value;
}

// The setter takes a const T& while the value comes in by copy. Callers name T explicitly, which
// fixes both the value's type and the member function type that the setter must match. The node is
// taken non-const here, unlike in the getters.
template<class T>
void SetByName(const HPlayable* handle, MonoString* name, int (Controller::*set)(uint32_t, const T&), T value)
{
    Controller& node = ControllerPlayable(handle);
    ValidateString(node, (node.*set)(uint32_t(ScriptingNameHash(name)), value), name);
}

// The same write with a ready hash; a refused write is reported by id.
template<class T>
void SetByID(const HPlayable* handle, int id, int (Controller::*set)(uint32_t, const T&), T value)
{
    Controller& node = ControllerPlayable(handle);
    ValidateID(node, (node.*set)(uint32_t(id), value), id);
}

// Triggers carry no value, so setting and resetting share this path and differ only in the member
// function passed in.
void TriggerByName(const HPlayable* handle, MonoString* name, int (Controller::*trigger)(uint32_t))
{
    Controller& node = ControllerPlayable(handle);
    ValidateString(node, (node.*trigger)(uint32_t(ScriptingNameHash(name))), name);
}

// Takes the trigger's hash directly; a code other than the valid one is reported with the id.
void TriggerByID(const HPlayable* handle, int id, int (Controller::*trigger)(uint32_t))
{
    Controller& node = ControllerPlayable(handle);
    ValidateID(node, (node.*trigger)(uint32_t(id)), id);
}

// Creation and controller assignment are one step for the script. The controller is set before the
// handle is written, so the script cannot reach the node in between. A null argument or an object
// that is not a RuntimeAnimatorController sets a null controller, and the node is created all the
// same.
void AnimatorControllerPlayable_CUSTOM_InternalCreate(MonoObject* controller, HPlayable* out)
{
    auto* playable = TAVLO_NEW(Controller, kMemDirector)();
    playable->SetAnimatorController(controller != nullptr ? dynamic_cast<RuntimeAnimatorController*>(
                                                                Scripting::GetCachedPtrFromScriptingWrapper(controller))
                                                          : nullptr);
    WriteHandle(*playable, out);
}
MonoObject* AnimatorControllerPlayable_CUSTOM_GetAnimatorControllerInternal(const HPlayable* handle)
{
    // Gives the managed object of the controller the node reports, not of a controller remembered
    // on this side.
    return Scripting::ScriptingWrapperFor(ControllerPlayable(handle).GetAnimatorController());
}
int AnimatorControllerPlayable_CUSTOM_GetLayerCountInternal(const HPlayable* handle)
{
    return ControllerPlayable(handle).GetLayerCount();
}
MonoString* AnimatorControllerPlayable_CUSTOM_GetLayerNameInternal(const HPlayable* handle, int layer)
{
    // The name's temporary lives to the end of the full statement, so the pointer is still good
    // while the managed string is made from it.
    return scripting_string_new(ControllerPlayable(handle).GetLayerName(layer).c_str());
}
int AnimatorControllerPlayable_CUSTOM_GetLayerIndexInternal(const HPlayable* handle, MonoString* name)
{
    // A null name is searched for as an empty one.
    return ControllerPlayable(handle).GetLayerIndex(NameOf(name));
}
float AnimatorControllerPlayable_CUSTOM_GetLayerWeightInternal(const HPlayable* handle, int layer)
{
    // The layer index goes to the node as it came; no range test happens on this side, here or in
    // the other layer calls.
    return ControllerPlayable(handle).GetLayerWeight(layer);
}
void AnimatorControllerPlayable_CUSTOM_SetLayerWeightInternal(const HPlayable* handle, int layer, float weight)
{
    // The weight is not clamped here; the node receives the script's number unchanged.
    ControllerPlayable(handle).SetLayerWeight(layer, weight);
}
AnimatorStateInfo AnimatorControllerPlayable_CUSTOM_GetCurrentAnimatorStateInfoInternal(const HPlayable* handle,
                                                                                        int layer)
{
    // The struct is returned by value to the script, so it is cleared first: if the node declines
    // to fill it, the script sees zeros and not stack contents.
    AnimatorStateInfo info;
    std::memset(static_cast<void*>(&info), 0, sizeof(info)); // every field 0, padding too
    // The middle argument picks the state: 0 asks for the current one, 1 in the next function for
    // the upcoming one.
    ControllerPlayable(handle).GetAnimatorStateInfo(layer, 0, info);
    return info;
}
AnimatorStateInfo AnimatorControllerPlayable_CUSTOM_GetNextAnimatorStateInfoInternal(const HPlayable* handle, int layer)
{
    AnimatorStateInfo info;
    std::memset(static_cast<void*>(&info), 0, sizeof(info)); // every field 0, padding too
    // Differs from the current-state call only in this 1. What the node leaves unfilled stays
    // zero.
    ControllerPlayable(handle).GetAnimatorStateInfo(layer, 1, info);
    return info;
}
AnimatorTransitionInfo AnimatorControllerPlayable_CUSTOM_GetAnimatorTransitionInfoInternal(const HPlayable* handle,
                                                                                           int layer)
{
    AnimatorTransitionInfo info;
    std::memset(static_cast<void*>(&info), 0, sizeof(info)); // every field 0, padding too
    // Takes no state selector, since it asks about the layer's transition and not about one of its
    // two states.
    ControllerPlayable(handle).GetAnimatorTransitionInfo(layer, info);
    return info;
}
// Shared source for the array and list forms. It gathers into a fresh vector on each call, so
// nothing is carried over from an earlier layer or state; current chooses between the current
// state's clips (true) and the next state's (false).
std::vector<AnimatorClipInfo> ClipInfos(const HPlayable* handle, int layer, bool current)
{
    std::vector<AnimatorClipInfo> infos;
    ControllerPlayable(handle).GetAnimatorClipInfo(layer, current, infos);
    return infos;
}
MonoArray* AnimatorControllerPlayable_CUSTOM_GetCurrentAnimatorClipInfoInternal(const HPlayable* handle, int layer)
{
    // The array form makes a result for the script to keep, while the list form further down fills
    // a list that the script supplies.
    return ClipInfoArray(ClipInfos(handle, layer, true));
}
MonoArray* AnimatorControllerPlayable_CUSTOM_GetNextAnimatorClipInfoInternal(const HPlayable* handle, int layer)
{
    return ClipInfoArray(ClipInfos(handle, layer, false));
}
void AnimatorControllerPlayable_CUSTOM_GetAnimatorClipInfoInternal(HPlayable, const HPlayable* handle, int layer,
                                                                   bool current, MonoObject* list)
{
    // The clip infos are gathered before the list is tested, so a bad handle is reported ahead of
    // a null list. The unnamed first parameter has to stay in the signature, because the caller
    // passes it.
    const std::vector<AnimatorClipInfo> infos = ClipInfos(handle, layer, current);
    if (list == nullptr)
        Scripting::RaiseNullExceptionObject(nullptr);
    FillClipInfoList(infos, list);
}
// The copy of the managed value that comes first is not used: the handle decides.
int AnimatorControllerPlayable_CUSTOM_GetAnimatorClipInfoCountInternal(HPlayable, const HPlayable* handle, int layer,
                                                                       bool current)
{
    // Asks the node for the number directly with the same layer and state choice, without building
    // the vector.
    return ControllerPlayable(handle).GetAnimatorClipInfoCount(layer, current);
}
MonoArray* AnimatorControllerPlayable_CUSTOM_GetParametersArrayInternal(const HPlayable* handle)
{
    // The node's whole parameter list is converted on each call, so a script that polls it pays
    // for a new conversion each time.
    return ParameterArray(ControllerPlayable(handle).GetParameters());
}
MonoString* AnimatorControllerPlayable_CUSTOM_ResolveHashInternal(const HPlayable* handle, int hash)
{
    // Looks a hash up in the node the handle names, so the answer depends on that node, unlike
    // StringToHash, which needs none.
    return scripting_string_new(ControllerPlayable(handle).ResolveHash(hash).c_str());
}
bool AnimatorControllerPlayable_CUSTOM_IsInTransitionInternal(const HPlayable* handle, int layer)
{
    return ControllerPlayable(handle).IsInTransition(layer);
}
int AnimatorControllerPlayable_CUSTOM_GetParameterCountInternal(const HPlayable* handle)
{
    // Counted from the same list that GetParametersArrayInternal converts, so the two agree as
    // long as the parameters do not change in between.
    return int(ControllerPlayable(handle).GetParameters().size());
}
int AnimatorControllerPlayable_CUSTOM_StringToHash(MonoString* name)
{
    // Needs no playable. It is the same hash the by-name calls compute, so a script can store the
    // result for "Speed" once and use the ID calls to reach the parameter that the string calls
    // would find.
    return ScriptingNameHash(name);
}
void AnimatorControllerPlayable_CUSTOM_CrossFadeInFixedTimeInternal(const HPlayable* handle, int hash, float duration,
                                                                    int layer, float fixedTime)
{
    // The script's argument order differs from the node's, so they are rearranged here. A call
    // with duration 0.25, layer 1 and time 0.5 becomes GotoStateInFixedTime(1, hash, 0.5, 0.25,
    // 0). Three neighbouring floats make a swap easy to miss, because it would still compile.
    ControllerPlayable(handle).GotoStateInFixedTime(layer, hash, fixedTime, duration, 0.0f);
}
void AnimatorControllerPlayable_CUSTOM_CrossFadeInternal(const HPlayable* handle, int hash, float duration, int layer,
                                                         float normalizedTime)
{
    // The same rearrangement, but through GotoState, which takes the start time in normalised
    // form.
    ControllerPlayable(handle).GotoState(layer, hash, normalizedTime, duration, 0.0f);
}
void AnimatorControllerPlayable_CUSTOM_PlayInFixedTimeInternal(const HPlayable* handle, int hash, int layer,
                                                               float fixedTime)
{
    // Playing is a move to the state with a transition duration of 0; the two zeros are that
    // duration and the last argument, which the cross-fades also pass as 0.
    ControllerPlayable(handle).GotoStateInFixedTime(layer, hash, fixedTime, 0.0f, 0.0f);
}
void AnimatorControllerPlayable_CUSTOM_PlayInternal(HPlayable, const HPlayable* handle, int hash, int layer,
                                                    float normalizedTime)
{
    // The handle comes second, after the unused copy of the managed value. Dropping that first
    // parameter would shift the arguments behind it.
    ControllerPlayable(handle).GotoState(layer, hash, normalizedTime, 0.0f, 0.0f);
}
bool AnimatorControllerPlayable_CUSTOM_HasStateInternal(HPlayable, const HPlayable* handle, int layer, int hash)
{
    // Here the script already passes the layer before the hash, unlike the play and cross-fade
    // calls, so nothing is swapped.
    return ControllerPlayable(handle).HasState(layer, hash);
}

// From here on the parameter calls are thin: each one picks the value type and the node's member
// function, and the shared templates do the lookup and the validation.
void SetFloatString(const HPlayable* h, MonoString* name, float value)
{
    SetByName<float>(h, name, &Controller::SetFloat, value);
}
void SetFloatID(const HPlayable* h, int id, float value)
{
    SetByID<float>(h, id, &Controller::SetFloat, value);
}
// A missing parameter or one of another type is not told apart here; the node's code decides what
// is reported.
float GetFloatString(const HPlayable* h, MonoString* name)
{
    return GetByName<float>(h, name, &Controller::GetFloat);
}
float GetFloatID(const HPlayable* h, int id)
{
    return GetByID<float>(h, id, &Controller::GetFloat);
}
void SetBoolString(const HPlayable* h, MonoString* name, bool value)
{
    SetByName<bool>(h, name, &Controller::SetBool, value);
}
// With an id there is no string work at all on the successful path.
void SetBoolID(const HPlayable* h, int id, bool value)
{
    SetByID<bool>(h, id, &Controller::SetBool, value);
}
bool GetBoolString(const HPlayable* h, MonoString* name)
{
    return GetByName<bool>(h, name, &Controller::GetBool);
}
bool GetBoolID(const HPlayable* h, int id)
{
    return GetByID<bool>(h, id, &Controller::GetBool);
}
void SetIntegerString(const HPlayable* h, MonoString* name, int value)
{
    // T is int32_t because the setter is expected to take const int32_t&; the member pointer type
    // has to match exactly.
    SetByName<int32_t>(h, name, &Controller::SetInteger, value);
}
void SetIntegerID(const HPlayable* h, int id, int value)
{
    SetByID<int32_t>(h, id, &Controller::SetInteger, value);
}
int GetIntegerString(const HPlayable* h, MonoString* name)
{
    return GetByName<int32_t>(h, name, &Controller::GetInteger);
}
int GetIntegerID(const HPlayable* h, int id)
{
    return GetByID<int32_t>(h, id, &Controller::GetInteger);
}
void SetTriggerString(const HPlayable* h, MonoString* name)
{
    // The by-name pair differs from the by-id pair below only in how a parameter is found and
    // reported.
    TriggerByName(h, name, &Controller::SetTrigger);
}
void SetTriggerID(const HPlayable* h, int id)
{
    TriggerByID(h, id, &Controller::SetTrigger);
}
void ResetTriggerString(const HPlayable* h, MonoString* name)
{
    // Resetting takes the same route as setting, so an unknown trigger is reported in the same
    // way.
    TriggerByName(h, name, &Controller::ResetTrigger);
}
void ResetTriggerID(const HPlayable* h, int id)
{
    TriggerByID(h, id, &Controller::ResetTrigger);
}

// 16 (driven by a curve) answers true, 1 false; anything else is validated and answers false.
bool ControlledByCurve(const Controller& node, int id, int& result)
{
    // The code is handed back through result as well as being compared, so the caller can validate
    // it without asking the node a second time.
    result = node.ParameterControlledByCurve(uint32_t(id));
    return result == Animator::kParameterIsControlledByCurve;
}
bool IsParameterControlledByCurveString(const HPlayable* h, MonoString* name)
{
    const Controller& node = ControllerPlayable(h);
    int result = 0;
    // The curve answer must be tested before validation, because it is not the valid code and
    // would otherwise be reported. So 16 returns true at once, 1 passes the validation silently
    // and gives false, and 8 is reported with the name and gives false.
    if (ControlledByCurve(node, ScriptingNameHash(name), result))
        return true;
    ValidateString(node, result, name);
    return false;
}
bool IsParameterControlledByCurveID(const HPlayable* h, int id)
{
    const Controller& node = ControllerPlayable(h);
    int result = 0;
    // Same order as in the string form; only the report differs, carrying the id.
    if (ControlledByCurve(node, id, result))
        return true;
    ValidateID(node, result, id);
    return false;
}

// Accepts a function of any signature and erases its type for the tables. The compiler therefore
// no longer checks the parameters against the managed declaration; a changed signature has to be
// matched there by hand.
template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

// Adjacent string literals are joined at compile time, so each row is the class prefix plus a
// method name. The resulting text is what the call is registered under.
#define CONTROLLER "TavloEngine.Experimental.Director.AnimatorControllerPlayable::"
const char* const s_AnimatorControllerPlayable_IcallNames[] = {CONTROLLER "InternalCreate",
                                                               CONTROLLER "GetAnimatorControllerInternal",
                                                               CONTROLLER "GetLayerCountInternal",
                                                               CONTROLLER "GetLayerNameInternal",
                                                               CONTROLLER "GetLayerIndexInternal",
                                                               CONTROLLER "GetLayerWeightInternal",
                                                               CONTROLLER "SetLayerWeightInternal",
                                                               CONTROLLER "GetCurrentAnimatorStateInfoInternal",
                                                               CONTROLLER "GetNextAnimatorStateInfoInternal",
                                                               CONTROLLER "GetAnimatorTransitionInfoInternal",
                                                               CONTROLLER "GetCurrentAnimatorClipInfoInternal",
                                                               CONTROLLER "GetAnimatorClipInfoInternal",
                                                               CONTROLLER "GetAnimatorClipInfoCountInternal",
                                                               CONTROLLER "GetNextAnimatorClipInfoInternal",
                                                               CONTROLLER "ResolveHashInternal",
                                                               CONTROLLER "IsInTransitionInternal",
                                                               CONTROLLER "GetParameterCountInternal",
                                                               CONTROLLER "GetParametersArrayInternal",
                                                               CONTROLLER "StringToHash",
                                                               CONTROLLER "CrossFadeInFixedTimeInternal",
                                                               CONTROLLER "CrossFadeInternal",
                                                               CONTROLLER "PlayInFixedTimeInternal",
                                                               CONTROLLER "PlayInternal",
                                                               CONTROLLER "HasStateInternal",
                                                               CONTROLLER "SetFloatString",
                                                               CONTROLLER "SetFloatID",
                                                               CONTROLLER "GetFloatString",
                                                               CONTROLLER "GetFloatID",
                                                               CONTROLLER "SetBoolString",
                                                               CONTROLLER "SetBoolID",
                                                               CONTROLLER "GetBoolString",
                                                               CONTROLLER "GetBoolID",
                                                               CONTROLLER "SetIntegerString",
                                                               CONTROLLER "SetIntegerID",
                                                               CONTROLLER "GetIntegerString",
                                                               CONTROLLER "GetIntegerID",
                                                               CONTROLLER "SetTriggerString",
                                                               CONTROLLER "SetTriggerID",
                                                               CONTROLLER "ResetTriggerString",
                                                               CONTROLLER "ResetTriggerID",
                                                               CONTROLLER "IsParameterControlledByCurveString",
                                                               CONTROLLER "IsParameterControlledByCurveID",
                                                               nullptr};
#undef CONTROLLER
// Paired with the names purely by position: entry n here serves name n above. A new call has to go
// in at the same place in both tables, before the closing null.
const void* const s_AnimatorControllerPlayable_IcallFuncs[] = {
    F_(&AnimatorControllerPlayable_CUSTOM_InternalCreate),
    F_(&AnimatorControllerPlayable_CUSTOM_GetAnimatorControllerInternal),
    F_(&AnimatorControllerPlayable_CUSTOM_GetLayerCountInternal),
    F_(&AnimatorControllerPlayable_CUSTOM_GetLayerNameInternal),
    F_(&AnimatorControllerPlayable_CUSTOM_GetLayerIndexInternal),
    F_(&AnimatorControllerPlayable_CUSTOM_GetLayerWeightInternal),
    F_(&AnimatorControllerPlayable_CUSTOM_SetLayerWeightInternal),
    F_(&AnimatorControllerPlayable_CUSTOM_GetCurrentAnimatorStateInfoInternal),
    F_(&AnimatorControllerPlayable_CUSTOM_GetNextAnimatorStateInfoInternal),
    F_(&AnimatorControllerPlayable_CUSTOM_GetAnimatorTransitionInfoInternal),
    F_(&AnimatorControllerPlayable_CUSTOM_GetCurrentAnimatorClipInfoInternal),
    F_(&AnimatorControllerPlayable_CUSTOM_GetAnimatorClipInfoInternal),
    F_(&AnimatorControllerPlayable_CUSTOM_GetAnimatorClipInfoCountInternal),
    F_(&AnimatorControllerPlayable_CUSTOM_GetNextAnimatorClipInfoInternal),
    F_(&AnimatorControllerPlayable_CUSTOM_ResolveHashInternal),
    F_(&AnimatorControllerPlayable_CUSTOM_IsInTransitionInternal),
    F_(&AnimatorControllerPlayable_CUSTOM_GetParameterCountInternal),
    F_(&AnimatorControllerPlayable_CUSTOM_GetParametersArrayInternal),
    F_(&AnimatorControllerPlayable_CUSTOM_StringToHash),
    F_(&AnimatorControllerPlayable_CUSTOM_CrossFadeInFixedTimeInternal),
    F_(&AnimatorControllerPlayable_CUSTOM_CrossFadeInternal),
    F_(&AnimatorControllerPlayable_CUSTOM_PlayInFixedTimeInternal),
    F_(&AnimatorControllerPlayable_CUSTOM_PlayInternal),
    F_(&AnimatorControllerPlayable_CUSTOM_HasStateInternal),
    F_(&SetFloatString),
    F_(&SetFloatID),
    F_(&GetFloatString),
    F_(&GetFloatID),
    F_(&SetBoolString),
    F_(&SetBoolID),
    F_(&GetBoolString),
    F_(&GetBoolID),
    F_(&SetIntegerString),
    F_(&SetIntegerID),
    F_(&GetIntegerString),
    F_(&GetIntegerID),
    F_(&SetTriggerString),
    F_(&SetTriggerID),
    F_(&ResetTriggerString),
    F_(&ResetTriggerID),
    F_(&IsParameterControlledByCurveString),
    F_(&IsParameterControlledByCurveID),
    nullptr};
// Catches a row missing from one table. Two rows swapped in one table keep the sizes equal and
// pass, so the order still needs care.
static_assert(sizeof(s_AnimatorControllerPlayable_IcallNames) == sizeof(s_AnimatorControllerPlayable_IcallFuncs),
              "one function per name");
// Adding one call to both tables means changing this number as well, from 43 to 44.
static_assert(sizeof(s_AnimatorControllerPlayable_IcallNames) / sizeof(s_AnimatorControllerPlayable_IcallNames[0]) ==
                  43,
              "42 calls and the closing null");
} // namespace

// Registers nothing, but RegisterModuleICalls_Animation calls it, so the definition has to exist
// for the link.
void ExportAnimationPlayableBindings()
{
}

// Creation is the only call specific to the plain mixer, so it is registered directly without
// tables.
void ExportAnimationMixerPlayableBindings()
{
    scripting_add_internal_call("TavloEngine.Experimental.Director.AnimationMixerPlayable::InternalCreate",
                                F_(&AnimationMixerPlayable_CUSTOM_InternalCreate));
}

// As with the plain mixer, only creation is registered for this type.
void ExportAnimationLayerMixerPlayableBindings()
{
    scripting_add_internal_call("TavloEngine.Experimental.Director.AnimationLayerMixerPlayable::InternalCreate",
                                F_(&AnimationLayerMixerPlayable_CUSTOM_InternalCreate));
}

void ExportAnimationOffsetPlayableBindings()
{
// The registered text repeats the INTERNAL_CALL_ part of the method name. The functions behind
// these take the vector or quaternion by pointer, not by value.
#define OFFSET "TavloEngine.Experimental.Director.AnimationOffsetPlayable::"
    scripting_add_internal_call(OFFSET "InternalCreate", F_(&AnimationOffsetPlayable_CUSTOM_InternalCreate));
    scripting_add_internal_call(OFFSET "INTERNAL_CALL_GetPosition",
                                F_(&AnimationOffsetPlayable_CUSTOM_INTERNAL_CALL_GetPosition));
    scripting_add_internal_call(OFFSET "INTERNAL_CALL_SetPosition",
                                F_(&AnimationOffsetPlayable_CUSTOM_INTERNAL_CALL_SetPosition));
    scripting_add_internal_call(OFFSET "INTERNAL_CALL_GetRotation",
                                F_(&AnimationOffsetPlayable_CUSTOM_INTERNAL_CALL_GetRotation));
    scripting_add_internal_call(OFFSET "INTERNAL_CALL_SetRotation",
                                F_(&AnimationOffsetPlayable_CUSTOM_INTERNAL_CALL_SetRotation));
#undef OFFSET
}

void ExportAnimationClipPlayableBindings()
{
// The prefix macro lives only inside this function, so the names stay consistent and the short
// macro does not leak into later code.
#define CLIP "TavloEngine.Experimental.Director.AnimationClipPlayable::"
    scripting_add_internal_call(CLIP "InternalCreate", F_(&AnimationClipPlayable_CUSTOM_InternalCreate));
    scripting_add_internal_call(CLIP "GetAnimationClip", F_(&AnimationClipPlayable_CUSTOM_GetAnimationClip));
    scripting_add_internal_call(CLIP "GetSpeed", F_(&AnimationClipPlayable_CUSTOM_GetSpeed));
    scripting_add_internal_call(CLIP "SetSpeed", F_(&AnimationClipPlayable_CUSTOM_SetSpeed));
    scripting_add_internal_call(CLIP "GetApplyFootIK", F_(&AnimationClipPlayable_CUSTOM_GetApplyFootIK));
    scripting_add_internal_call(CLIP "SetApplyFootIK", F_(&AnimationClipPlayable_CUSTOM_SetApplyFootIK));
    scripting_add_internal_call(CLIP "GetRemoveStartOffset", F_(&AnimationClipPlayable_CUSTOM_GetRemoveStartOffset));
    scripting_add_internal_call(CLIP "SetRemoveStartOffset", F_(&AnimationClipPlayable_CUSTOM_SetRemoveStartOffset));
#undef CLIP
}

void ExportAnimatorControllerPlayableBindings()
{
    // No count is passed, so the closing null in the tables is the only end mark the registration
    // receives.
    RegisterInternalCallArrays(s_AnimatorControllerPlayable_IcallNames, s_AnimatorControllerPlayable_IcallFuncs);
}

// Empty like ExportAnimationPlayableBindings, and kept for the same caller.
void ExportCustomAnimationPlayableBindings()
{
}
