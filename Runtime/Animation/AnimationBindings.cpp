// Internal calls of TavloEngine.AnimationClip, TavloEngine.Animation and TavloEngine.AnimationState:
// clips made and edited by scripts (timing, bounds, curves by property path, events), the legacy
// component's settings and play operations by name, its states by name and index, and each state's
// playback values. A destroyed clip or component raises NullReferenceException with an empty
// message; a state whose native state is gone raises it with "GetRef".
#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBlending.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptManager.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// The persistent class identifier AnimationClip_SetCurve compares with. Types with this identifier
// share one native class, so their curves also need a script instance identifier to tell them
// apart.
constexpr int kMonoBehaviourClassID = 114;
// The awake mode passed for a clip made by a script's constructor, as opposed to one read from
// serialized data.
constexpr int kInstantiateOrCreateFromCodeAwakeFromLoad = 4;
// Bounds cross as the managed struct: centre, then extents.
static_assert(sizeof(AABB) == 6 * sizeof(float), "the managed Bounds layout");

// Resolves a managed wrapper to its native object of type T. A null wrapper, a wrapper without a
// native object and a native object of another type all come back as null, because dynamic_cast
// yields null for the last two. Callers that accept a missing object use this directly; those that
// need one go through SelfOf.
template<class T>
T* NativeOf(MonoObject* wrapper)
{
    Object* native = wrapper != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(wrapper) : nullptr;
    return dynamic_cast<T*>(native);
}

// NativeOf for arguments that must be present: the three null cases of NativeOf all raise here, so
// callers get a reference and need no check of their own. It serves other arguments as well as
// self, such as the clip in Animation_AddClip.
template<class T>
T& SelfOf(MonoObject* self)
{
    T* native = NativeOf<T>(self);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    // Reached with null only if the raise returned, so this relies on raising to leave the
    // function.
    return *native;
}

AnimationClip& SelfClip(MonoObject* self)
{
    return SelfOf<AnimationClip>(self);
}

Animation& SelfAnimation(MonoObject* self)
{
    return SelfOf<Animation>(self);
}

// The native value a native-backed managed object (a state, a curve) holds in its first field.
template<class T>
T* NativeValueOf(MonoObject* self)
{
    // Starts as null so that a null managed object reads the same as one whose field is cleared.
    T* native = nullptr;
    // The first field lies directly behind the object header, so the pointer is copied from that
    // offset. Nothing verifies the managed class: the caller must pass an object that really keeps
    // a T address there, which is why this is used just for states and curves and not for wrappers
    // of Object types.
    if (self != nullptr)
        std::memcpy(&native, reinterpret_cast<const char*>(self) + kScriptingObjectHeaderSize, sizeof(native));
    return native;
}

// A state is the address in its managed object's first field; null or cleared raises "GetRef".
AnimationState& SelfState(MonoObject* self)
{
    AnimationState* state = NativeValueOf<AnimationState>(self);
    if (state == nullptr)
        Scripting::RaiseNullException("GetRef");
    // The null test is the only check before this dereference, so the managed field has to be null
    // once the native state is gone.
    return *state;
}

// Turns a null managed string into an empty name instead of raising. What an empty name means is
// left to the method that receives it, for example GetState or Play.
std::string NameOf(MonoString* name)
{
    return name != nullptr ? MonoStringToCpp(name) : std::string();
}

// The way back from a native state to its managed object, and so the counterpart of SelfState. The
// queueing calls and the state lookups by name and index return their results through it.
MonoObject* StateWrapper(AnimationState* state)
{
    return Scripting::TrackedReferenceBaseToScriptingObject(state, GetAnimationScriptingClasses().animationState);
}

// ---- AnimationClip

// The game object is resolved before the clip.
void AnimationClip_SampleAnimation(MonoObject* self, MonoObject* gameObject, float time)
{
    // Resolved in a statement of its own so the order of errors is fixed: with both the game
    // object and the clip missing, the exception is raised for the game object.
    GameObject* target = NativeOf<GameObject>(gameObject);
    if (target == nullptr)
        Scripting::RaiseNullExceptionObject(gameObject);
    AnimationClip& clip = SelfClip(self);
    // The time is passed on as the script gave it, together with the clip's own wrap mode; the
    // wrap mode of an Animation component plays no part in this call.
    SampleAnimation(*target, clip, time, clip.GetWrapMode());
}
void AnimationClip_Internal_CreateAnimationClip(MonoObject* self)
{
    // Here self is the managed half that is about to receive its native clip, so it can't be
    // resolved through SelfClip like in the other calls. The cast needs no check because the
    // produced type is the one asked for.
    auto* clip =
        static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The order matters: the clip gets its default values first, then its link to the managed
    // object, and is awakened last, so the awake step sees a clip that is initialised and already
    // has its wrapper.
    clip->Reset();
    Scripting::ConnectScriptingWrapperToObject(self, clip);
    clip->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}
float AnimationClip_get_length(MonoObject* self)
{
    return SelfClip(self).GetLength();
}
float AnimationClip_get_startTime(MonoObject* self)
{
    // Start and stop time are the two ends of one range: this takes the first, get_stopTime the
    // second. Both come from the same GetRange call, so they must keep agreeing on which end is
    // which.
    return SelfClip(self).GetRange().first;
}
float AnimationClip_get_stopTime(MonoObject* self)
{
    return SelfClip(self).GetRange().second;
}
float AnimationClip_get_frameRate(MonoObject* self)
{
    // What scripts call the frame rate is the clip's sample rate; getter and setter both map to
    // it.
    return SelfClip(self).GetSampleRate();
}
void AnimationClip_set_frameRate(MonoObject* self, float rate)
{
    SelfClip(self).SetSampleRate(rate);
}
// The type is checked, and a script class without its script refused, before the clip is resolved.
void AnimationClip_SetCurve(MonoObject* self, MonoString* path, MonoObject* type, MonoString* property,
                            MonoObject* curve)
{
    // Raises with the literal text "(null)" as its message, unlike the empty message used for a
    // missing clip.
    if (type == nullptr)
        Scripting::RaiseNullException("(null)");
    // The managed type is resolved in two steps, first to its class, then to the engine type
    // registered for it. If either step finds nothing, the class identifier becomes -1, and the
    // call still goes on to SetCurve with that value instead of stopping here.
    MonoClass* klass = scripting_class_from_systemtypeinstance(type);
    const Tavlo::Type* engineType = klass != nullptr ? Scripting::GetTypeFromScriptingClass(klass) : nullptr;
    const int classID = engineType != nullptr ? engineType->GetPersistentTypeID() : -1;
    int script = 0;
    // Only this class needs a script identity. For every other type the script stays 0, so a
    // Transform curve, for example, is identified by path, class and property alone.
    if (classID == kMonoBehaviourClassID)
    {
        MonoScript* found = GetScriptingManager().GetScriptManager().FindRuntimeScript(klass);
        if (found == nullptr)
        {
            // A missing script is logged and not raised. The return comes before the clip is
            // resolved, so the clip is left unchanged and a destroyed clip isn't reported on this
            // path.
            ErrorString("The script class couldn't be found");
            return;
        }
        script = found->GetInstanceID();
    }
    AnimationClip& clip = SelfClip(self);
    // A null managed curve and a managed curve whose native pointer is null both reach SetCurve as
    // a null pointer, so SetCurve sees no difference between them.
    const AnimationCurve* native = curve != nullptr ? NativeValueOf<AnimationCurve>(curve) : nullptr;
    clip.SetCurve(NameOf(path), classID, script, NameOf(property), native, true);
}
void AnimationClip_INTERNAL_CALL_EnsureQuaternionContinuity(MonoObject* self)
{
    SelfClip(self).EnsureQuaternionContinuity();
}
void AnimationClip_INTERNAL_CALL_ClearCurves(MonoObject* self)
{
    SelfClip(self).ClearCurves();
}
int AnimationClip_get_wrapMode(MonoObject* self)
{
    // Wrap modes cross the managed boundary as plain integers in both directions. This layer
    // passes them through unchanged, so any rule about their range belongs to the native setter.
    return SelfClip(self).GetWrapMode();
}
void AnimationClip_set_wrapMode(MonoObject* self, int mode)
{
    SelfClip(self).SetWrapMode(mode);
}
void AnimationClip_INTERNAL_get_localBounds(MonoObject* self, AABB* value)
{
    *value = SelfClip(self).GetBounds();
}
void AnimationClip_INTERNAL_set_localBounds(MonoObject* self, const AABB* value)
{
    // GetBounds hands out a reference, so the assignment writes into the clip itself. The whole
    // struct is copied at once, which is why the size assertion near the top of the file has to
    // hold.
    SelfClip(self).GetBounds() = *value;
}
bool AnimationClip_get_legacy(MonoObject* self)
{
    return SelfClip(self).IsLegacy();
}
void AnimationClip_set_legacy(MonoObject* self, bool legacy)
{
    SelfClip(self).SetLegacy(legacy);
}
bool AnimationClip_get_humanMotion(MonoObject* self)
{
    return SelfClip(self).IsHumanMotion();
}
// A null event raises before anything else.
void AnimationClip_AddEventInternal(MonoObject* self, MonoObject* record)
{
    if (record == nullptr)
        Scripting::RaiseNullExceptionObject(record);
    // The managed record is converted into a native event first; the clip then receives that
    // native copy and not the managed object.
    AnimationEvent event;
    AnimationEventFromMono(record, event);
    SelfClip(self).AddRuntimeEvent(event);
}
// A null array clears the events. A null element raises with its index before anything is held
// that the raise would leave behind, so the events stay as they were.
void AnimationClip_SetEventsInternal(MonoObject* self, MonoArray* array)
{
    // With a null array the count is 0, both loops are skipped and the clip is given an empty
    // list, which is how the events get cleared.
    const uint32_t count = array != nullptr ? scripting_array_length(array) : 0;
    // This pass only looks for null elements. For an array of three with a null at position 1, it
    // raises "Element 1 is null" before the clip is resolved, and none of the three events is
    // converted.
    for (uint32_t i = 0; i < count; ++i)
    {
        if (Scripting::GetScriptingArrayObjectElementNoRefImpl(array, int(i)) == nullptr)
            Scripting::RaiseNullException("Element %d is null", int(i));
    }
    // Resolved after the elements are checked but before the vector is allocated, because this too
    // can raise and would then leave the vector's memory behind. Keep calls that can raise above
    // the next line.
    AnimationClip& clip = SelfClip(self);
    // Sized up front so that each managed element is converted straight into the slot with the
    // same index, which keeps the script's order.
    std::vector<AnimationEvent> events(count);
    for (uint32_t i = 0; i < count; ++i)
        AnimationEventFromMono(Scripting::GetScriptingArrayObjectElementNoRefImpl(array, int(i)), events[i]);
    // The complete list is handed over in one call, so the clip's events are replaced as a set and
    // not one by one.
    clip.SetRuntimeEvents(events);
}
MonoArray* AnimationClip_GetEventsInternal(MonoObject* self)
{
    // A reference to the clip's own list, not a copy; it is read while the managed array is filled
    // below.
    const std::vector<AnimationEvent>& events = SelfClip(self).GetEvents();
    MonoClass* klass = GetAnimationScriptingClasses().animationEvent;
    // Without the managed event class no array can be typed, so the script gets null and not an
    // empty array.
    if (klass == nullptr)
        return nullptr;
    // The managed event is a reference type, so each element is one object pointer wide. A clip
    // without events gives an array of length 0.
    MonoArray* array = scripting_array_new(klass, int(sizeof(MonoObject*)), events.size());
    // The test for a null array sits in the loop condition: if the allocation gave nothing, no
    // element is written and the null is returned as it is.
    for (size_t i = 0; array != nullptr && i < events.size(); ++i)
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i), AnimationEventToMono(events[i]));
    return array;
}

// ---- Animation

MonoObject* Animation_get_clip(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(SelfAnimation(self).GetClip());
}
void Animation_set_clip(MonoObject* self, MonoObject* clip)
{
    // NativeOf and not SelfOf, so assigning null is allowed: a null, destroyed or wrongly typed
    // clip reaches SetClip as null. Only a missing component raises.
    SelfAnimation(self).SetClip(NativeOf<AnimationClip>(clip));
}
bool Animation_get_playAutomatically(MonoObject* self)
{
    return SelfAnimation(self).GetPlayAutomatically();
}
void Animation_set_playAutomatically(MonoObject* self, bool value)
{
    SelfAnimation(self).SetPlayAutomatically(value);
}
int Animation_get_wrapMode(MonoObject* self)
{
    return SelfAnimation(self).GetWrapMode();
}
void Animation_set_wrapMode(MonoObject* self, int mode)
{
    SelfAnimation(self).SetWrapMode(mode);
}
bool Animation_get_isPlaying(MonoObject* self)
{
    // The overload without a name, asking about the component as a whole. The call differing only
    // in its capital letter, Animation_IsPlaying, asks about one named state.
    return SelfAnimation(self).IsPlaying();
}
bool Animation_get_animatePhysics(MonoObject* self)
{
    return SelfAnimation(self).GetAnimatePhysics();
}
void Animation_set_animatePhysics(MonoObject* self, bool value)
{
    SelfAnimation(self).SetAnimatePhysics(value);
}
int Animation_get_cullingType(MonoObject* self)
{
    return SelfAnimation(self).GetCullingType();
}
void Animation_set_cullingType(MonoObject* self, int type)
{
    SelfAnimation(self).SetCullingType(type);
}
void Animation_INTERNAL_CALL_Stop(MonoObject* self)
{
    // Stop and Rewind each come as two internal calls, this form for the whole component and a
    // ByName form for one state. They have separate names here but end in overloads of the same
    // native method.
    SelfAnimation(self).Stop();
}
void Animation_Internal_StopByName(MonoObject* self, MonoString* name)
{
    SelfAnimation(self).Stop(NameOf(name));
}
void Animation_Internal_RewindByName(MonoObject* self, MonoString* name)
{
    SelfAnimation(self).Rewind(NameOf(name));
}
void Animation_INTERNAL_CALL_Rewind(MonoObject* self)
{
    SelfAnimation(self).Rewind();
}
void Animation_INTERNAL_CALL_Sample(MonoObject* self)
{
    SelfAnimation(self).Sample();
}
bool Animation_IsPlaying(MonoObject* self, MonoString* name)
{
    return SelfAnimation(self).IsPlaying(NameOf(name));
}
bool Animation_PlayDefaultAnimation(MonoObject* self, int mode)
{
    // Selects the Play overload that takes only a mode, leaving the choice of animation to the
    // component; Animation_Play supplies a name as well.
    return SelfAnimation(self).Play(mode);
}
bool Animation_Play(MonoObject* self, MonoString* name, int mode)
{
    return SelfAnimation(self).Play(NameOf(name), mode);
}
void Animation_CrossFade(MonoObject* self, MonoString* name, float fadeLength, int mode)
{
    SelfAnimation(self).CrossFade(NameOf(name), fadeLength, mode);
}
void Animation_Blend(MonoObject* self, MonoString* name, float targetWeight, float fadeLength)
{
    SelfAnimation(self).Blend(NameOf(name), targetWeight, fadeLength);
}
MonoObject* Animation_CrossFadeQueued(MonoObject* self, MonoString* name, float fadeLength, int queue, int mode)
{
    return StateWrapper(SelfAnimation(self).QueueCrossFade(NameOf(name), fadeLength, queue, mode));
}
MonoObject* Animation_PlayQueued(MonoObject* self, MonoString* name, int queue, int mode)
{
    // Queued playing is a queued cross-fade with a fade length of 0. PlayQueued with name "run",
    // queue 0 and mode 0 makes exactly the call that CrossFadeQueued makes for "run", 0.0, 0 and
    // 0, so a change to QueueCrossFade affects both.
    return StateWrapper(SelfAnimation(self).QueueCrossFade(NameOf(name), 0.0f, queue, mode));
}
void Animation_AddClip(MonoObject* self, MonoObject* clip, MonoString* name, int firstFrame, int lastFrame,
                       bool addLoopFrame)
{
    // The component and the clip are resolved in separate statements because C++ doesn't fix the
    // order in which call arguments are evaluated. This way a missing component is always reported
    // before a missing clip.
    Animation& animation = SelfAnimation(self);
    AnimationClip& native = SelfOf<AnimationClip>(clip);
    animation.AddClip(native, NameOf(name), firstFrame, lastFrame, addLoopFrame);
}
void Animation_RemoveClip(MonoObject* self, MonoObject* clip)
{
    Animation& animation = SelfAnimation(self);
    // Unlike set_clip, removing needs a real clip: a null or destroyed one raises through SelfOf.
    animation.RemoveClip(SelfOf<AnimationClip>(clip));
}
// Removal by name. It needs a name of its own because the table macro takes the address of each
// function by name, and that address would be ambiguous if two overloads were called
// Animation_RemoveClip.
void Animation_RemoveClip2(MonoObject* self, MonoString* name)
{
    SelfAnimation(self).RemoveClip(NameOf(name));
}
int Animation_GetClipCount(MonoObject* self)
{
    return SelfAnimation(self).GetClipCount();
}
void Animation_INTERNAL_CALL_SyncLayer(MonoObject* self, int layer)
{
    SelfAnimation(self).SyncLayer(layer);
}
MonoObject* Animation_GetState(MonoObject* self, MonoString* name)
{
    return StateWrapper(SelfAnimation(self).GetState(NameOf(name)));
}
MonoObject* Animation_GetStateAtIndex(MonoObject* self, int index)
{
    Animation& animation = SelfAnimation(self);
    // Negative indices are turned away before the states are built and before the cast to an
    // unsigned type below, which would turn -1 into a huge value.
    if (index < 0)
        Scripting::RaiseMonoException("Animation State out of bounds!");
    // The list has to be brought up to date before it is read; the bounds test below would
    // otherwise run against an old list.
    animation.BuildAnimationStates();
    const std::vector<AnimationState*>& states = animation.GetAnimationStates();
    // With three states, index 2 is the last one accepted and index 3 raises, since 3 >= 3.
    if (size_t(index) >= states.size())
        Scripting::RaiseMonoException("Animation State out of bounds!");
    return StateWrapper(states[size_t(index)]);
}
int Animation_GetStateCount(MonoObject* self)
{
    Animation& animation = SelfAnimation(self);
    // Builds the states just as GetStateAtIndex does, so the count and the indices refer to the
    // same list and a script can loop from 0 to the count minus 1.
    animation.BuildAnimationStates();
    return int(animation.GetAnimationStates().size());
}

// A yes-or-no view of the culling type: only type 1 reads as true. With type 2 it reads false, and
// any assignment through the setter below stores 1 or 0, so the former type isn't kept.
bool Animation_get_animateOnlyIfVisible(MonoObject* self)
{
    return SelfAnimation(self).GetCullingType() == 1;
}
void Animation_set_animateOnlyIfVisible(MonoObject* self, bool value)
{
    SelfAnimation(self).SetCullingType(value ? 1 : 0);
}
// A legacy component has no bounds of its own: always the zero box, and setting changes nothing.
void Animation_INTERNAL_get_localBounds(MonoObject* self, AABB* value)
{
    // The result is dropped on purpose; the call is there because it raises when the component is
    // missing, so this getter fails in the same way as the others.
    SelfAnimation(self);
    *value = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}
void Animation_INTERNAL_set_localBounds(MonoObject* self, const AABB*)
{
    // Only the check for a missing component remains; the bounds argument has no name because it
    // is never read.
    SelfAnimation(self);
}

// ---- AnimationState

bool AnimationState_get_enabled(MonoObject* self)
{
    return SelfState(self).GetEnabled();
}
void AnimationState_set_enabled(MonoObject* self, bool value)
{
    SelfState(self).SetEnabled(value);
}
float AnimationState_get_weight(MonoObject* self)
{
    return SelfState(self).GetWeight();
}
void AnimationState_set_weight(MonoObject* self, float value)
{
    SelfState(self).SetWeight(value);
}
int AnimationState_get_wrapMode(MonoObject* self)
{
    return SelfState(self).GetWrapMode();
}
void AnimationState_set_wrapMode(MonoObject* self, int mode)
{
    SelfState(self).SetWrapMode(mode);
}
float AnimationState_get_time(MonoObject* self)
{
    // Time and speed each have a plain and a normalized pair of calls. No conversion happens at
    // this level: each call goes to its own method of the state, which relates the two forms.
    return SelfState(self).GetTime();
}
void AnimationState_set_time(MonoObject* self, float value)
{
    SelfState(self).SetTime(value);
}
float AnimationState_get_normalizedTime(MonoObject* self)
{
    return SelfState(self).GetNormalizedTime();
}
void AnimationState_set_normalizedTime(MonoObject* self, float value)
{
    SelfState(self).SetNormalizedTime(value);
}
float AnimationState_get_speed(MonoObject* self)
{
    return SelfState(self).GetSpeed();
}
void AnimationState_set_speed(MonoObject* self, float value)
{
    SelfState(self).SetSpeed(value);
}
float AnimationState_get_normalizedSpeed(MonoObject* self)
{
    return SelfState(self).GetNormalizedSpeed();
}
void AnimationState_set_normalizedSpeed(MonoObject* self, float value)
{
    SelfState(self).SetNormalizedSpeed(value);
}
float AnimationState_get_length(MonoObject* self)
{
    return SelfState(self).GetLength();
}
int AnimationState_get_layer(MonoObject* self)
{
    return SelfState(self).GetLayer();
}
void AnimationState_set_layer(MonoObject* self, int layer)
{
    SelfState(self).SetLayer(layer);
}
MonoObject* AnimationState_get_clip(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(SelfState(self).GetClip());
}
MonoString* AnimationState_get_name(MonoObject* self)
{
    // Refers to the state's own string, so no native copy is made; the managed string is created
    // from its characters and length on the next line.
    const std::string& name = SelfState(self).GetName();
    return scripting_string_new(name.c_str(), int(name.size()));
}
void AnimationState_set_name(MonoObject* self, MonoString* name)
{
    SelfState(self).SetName(NameOf(name));
}
int AnimationState_get_blendMode(MonoObject* self)
{
    return SelfState(self).GetBlendMode();
}
void AnimationState_set_blendMode(MonoObject* self, int mode)
{
    SelfState(self).SetBlendMode(mode);
}
// A helper for the two mixing calls and not an internal call itself, so it has no entry in the
// table below. A null or destroyed transform raises here, which means the native state is never
// given a missing one.
Transform& TransformOf(MonoObject* transform)
{
    return SelfOf<Transform>(transform);
}
void AnimationState_AddMixingTransform(MonoObject* self, MonoObject* transform, bool recursive)
{
    // The state is resolved first, in its own statement. If both are missing, the script sees the
    // "GetRef" exception of the state and not the one for the transform.
    AnimationState& state = SelfState(self);
    state.AddMixingTransform(TransformOf(transform), recursive);
}
void AnimationState_RemoveMixingTransform(MonoObject* self, MonoObject* transform)
{
    // Same order as in AddMixingTransform, so both calls report missing objects alike.
    AnimationState& state = SelfState(self);
    state.RemoveMixingTransform(TransformOf(transform));
}

// Builds the name under which the managed side looks up a call, by joining adjacent string
// literals: the entry (AnimationClip, get_length) becomes "TavloEngine.AnimationClip::get_length".
// The trailing comma belongs to the macro, so the list can be followed directly by the closing
// null.
#define ANIMATION_CALL(klass, name) "TavloEngine." #klass "::" #name,
// Builds the matching function address: the same entry becomes the address of
// AnimationClip_get_length. A function must therefore be named class, underscore, method, or the
// table doesn't compile. The cast drops the signature, so the compiler can't compare it with the
// managed declaration; parameters and return type have to be kept in step by hand.
#define ANIMATION_FUNC(klass, name) reinterpret_cast<const void*>(&klass##_##name),
// Clips 0-19, the component 20-54, its states 55-78, then the closing entry.
#define ANIMATIONS_ICALLS(X)                                                                                           \
    X(AnimationClip, SampleAnimation)                                                                                  \
    X(AnimationClip, Internal_CreateAnimationClip)                                                                     \
    X(AnimationClip, get_length)                                                                                       \
    X(AnimationClip, get_startTime)                                                                                    \
    X(AnimationClip, get_stopTime)                                                                                     \
    X(AnimationClip, get_frameRate)                                                                                    \
    X(AnimationClip, set_frameRate)                                                                                    \
    X(AnimationClip, SetCurve)                                                                                         \
    X(AnimationClip, INTERNAL_CALL_EnsureQuaternionContinuity)                                                         \
    X(AnimationClip, INTERNAL_CALL_ClearCurves)                                                                        \
    X(AnimationClip, get_wrapMode)                                                                                     \
    X(AnimationClip, set_wrapMode)                                                                                     \
    X(AnimationClip, INTERNAL_get_localBounds)                                                                         \
    X(AnimationClip, INTERNAL_set_localBounds)                                                                         \
    X(AnimationClip, get_legacy)                                                                                       \
    X(AnimationClip, set_legacy)                                                                                       \
    X(AnimationClip, get_humanMotion)                                                                                  \
    X(AnimationClip, AddEventInternal)                                                                                 \
    X(AnimationClip, SetEventsInternal)                                                                                \
    X(AnimationClip, GetEventsInternal)                                                                                \
    X(Animation, get_clip)                                                                                             \
    X(Animation, set_clip)                                                                                             \
    X(Animation, get_playAutomatically)                                                                                \
    X(Animation, set_playAutomatically)                                                                                \
    X(Animation, get_wrapMode)                                                                                         \
    X(Animation, set_wrapMode)                                                                                         \
    X(Animation, INTERNAL_CALL_Stop)                                                                                   \
    X(Animation, Internal_StopByName)                                                                                  \
    X(Animation, Internal_RewindByName)                                                                                \
    X(Animation, INTERNAL_CALL_Rewind)                                                                                 \
    X(Animation, INTERNAL_CALL_Sample)                                                                                 \
    X(Animation, get_isPlaying)                                                                                        \
    X(Animation, IsPlaying)                                                                                            \
    X(Animation, Play)                                                                                                 \
    X(Animation, CrossFade)                                                                                            \
    X(Animation, Blend)                                                                                                \
    X(Animation, CrossFadeQueued)                                                                                      \
    X(Animation, PlayQueued)                                                                                           \
    X(Animation, AddClip)                                                                                              \
    X(Animation, RemoveClip)                                                                                           \
    X(Animation, GetClipCount)                                                                                         \
    X(Animation, RemoveClip2)                                                                                          \
    X(Animation, PlayDefaultAnimation)                                                                                 \
    X(Animation, INTERNAL_CALL_SyncLayer)                                                                              \
    X(Animation, GetState)                                                                                             \
    X(Animation, GetStateAtIndex)                                                                                      \
    X(Animation, GetStateCount)                                                                                        \
    X(Animation, get_animatePhysics)                                                                                   \
    X(Animation, set_animatePhysics)                                                                                   \
    X(Animation, get_animateOnlyIfVisible)                                                                             \
    X(Animation, set_animateOnlyIfVisible)                                                                             \
    X(Animation, get_cullingType)                                                                                      \
    X(Animation, set_cullingType)                                                                                      \
    X(Animation, INTERNAL_get_localBounds)                                                                             \
    X(Animation, INTERNAL_set_localBounds)                                                                             \
    X(AnimationState, get_enabled)                                                                                     \
    X(AnimationState, set_enabled)                                                                                     \
    X(AnimationState, get_weight)                                                                                      \
    X(AnimationState, set_weight)                                                                                      \
    X(AnimationState, get_wrapMode)                                                                                    \
    X(AnimationState, set_wrapMode)                                                                                    \
    X(AnimationState, get_time)                                                                                        \
    X(AnimationState, set_time)                                                                                        \
    X(AnimationState, get_normalizedTime)                                                                              \
    X(AnimationState, set_normalizedTime)                                                                              \
    X(AnimationState, get_speed)                                                                                       \
    X(AnimationState, set_speed)                                                                                       \
    X(AnimationState, get_normalizedSpeed)                                                                             \
    X(AnimationState, set_normalizedSpeed)                                                                             \
    X(AnimationState, get_length)                                                                                      \
    X(AnimationState, get_layer)                                                                                       \
    X(AnimationState, set_layer)                                                                                       \
    X(AnimationState, get_clip)                                                                                        \
    X(AnimationState, AddMixingTransform)                                                                              \
    X(AnimationState, RemoveMixingTransform)                                                                           \
    X(AnimationState, get_name)                                                                                        \
    X(AnimationState, set_name)                                                                                        \
    X(AnimationState, get_blendMode)                                                                                   \
    X(AnimationState, set_blendMode)

// Names and functions are two arrays matched by position. Both are expanded from the one list
// above, so entry 20 is the name of Animation get_clip here and its function in the next array;
// add or move calls only in that list.
const char* const s_Animations_IcallNames[] = {ANIMATIONS_ICALLS(ANIMATION_CALL) nullptr};
// Taking the addresses here is what makes the functions reachable although they are local to this
// file.
const void* const s_Animations_IcallFuncs[] = {ANIMATIONS_ICALLS(ANIMATION_FUNC) nullptr};
// Catches an entry added or dropped by accident: 20 clip calls, 35 component calls and 24 state
// calls make 79, plus the null. A deliberate change to the list has to update both numbers and the
// message.
static_assert(std::size(s_Animations_IcallNames) == 80 && std::size(s_Animations_IcallFuncs) == 80,
              "79 calls and the closing entry");
#undef ANIMATIONS_ICALLS
#undef ANIMATION_FUNC
#undef ANIMATION_CALL
} // namespace

// The only function visible outside this file. It must run before managed code makes the first of
// these calls, since they are found through this registration.
void ExportAnimationsBindings()
{
    // No count is passed, so the null that closes each array is what marks the end. The arrays
    // have static lifetime, so their addresses stay valid after this returns.
    RegisterInternalCallArrays(s_Animations_IcallNames, s_Animations_IcallFuncs);
}
