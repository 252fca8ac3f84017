// Internal calls of TavloEngine.Animation and TavloEngine.AnimationState: the legacy component's
// settings and play operations by name, its states by name and index, and each state's playback
// values. A destroyed component, or a state that was deleted, raises NullReferenceException.
#include <climits>
#include <cstring>
#include <string>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/Transform.h"

namespace
{
Animation& SelfAnimation(MonoObject* self)
{
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    auto* animation = dynamic_cast<Animation*>(native);
    if (animation == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *animation;
}

AnimationState& SelfState(MonoObject* self)
{
    AnimationState* state = nullptr;
    if (self != nullptr)
        std::memcpy(&state, reinterpret_cast<char*>(self) + kScriptingObjectHeaderSize, sizeof(state));
    if (state == nullptr)
        Scripting::RaiseNullException("The animation state has been destroyed");
    return *state;
}

std::string NameOf(MonoString* name)
{
    return name != nullptr ? MonoStringToCpp(name) : std::string();
}

AnimationClip* ClipOf(MonoObject* clip)
{
    Object* native = clip != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(clip) : nullptr;
    return dynamic_cast<AnimationClip*>(native);
}

MonoObject* StateWrapper(AnimationState* state)
{
    return Scripting::TrackedReferenceBaseToScriptingObject(state, GetAnimationScriptingClasses().animationState);
}

// ---- Animation

MonoObject* Animation_get_clip(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(SelfAnimation(self).GetClip());
}
void Animation_set_clip(MonoObject* self, MonoObject* clip)
{
    SelfAnimation(self).SetClip(ClipOf(clip));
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
void Animation_Stop(MonoObject* self)
{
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
void Animation_Rewind(MonoObject* self)
{
    SelfAnimation(self).Rewind();
}
void Animation_Sample(MonoObject* self)
{
    SelfAnimation(self).Sample();
}
bool Animation_IsPlaying(MonoObject* self, MonoString* name)
{
    return SelfAnimation(self).IsPlaying(NameOf(name));
}
bool Animation_PlayDefaultAnimation(MonoObject* self, int mode)
{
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
    return StateWrapper(SelfAnimation(self).QueueCrossFade(NameOf(name), 0.0f, queue, mode));
}
void Animation_AddClip(MonoObject* self, MonoObject* clip, MonoString* name, int firstFrame, int lastFrame,
                       bool addLoopFrame)
{
    Animation& animation = SelfAnimation(self);
    AnimationClip* native = ClipOf(clip);
    if (native == nullptr)
        Scripting::RaiseNullException("The clip is null");
    animation.AddClip(*native, NameOf(name), firstFrame, lastFrame, addLoopFrame);
}
void Animation_RemoveClip(MonoObject* self, MonoObject* clip)
{
    Animation& animation = SelfAnimation(self);
    if (AnimationClip* native = ClipOf(clip))
        animation.RemoveClip(*native);
}
void Animation_RemoveClip2(MonoObject* self, MonoString* name)
{
    SelfAnimation(self).RemoveClip(NameOf(name));
}
int Animation_GetClipCount(MonoObject* self)
{
    return SelfAnimation(self).GetClipCount();
}
void Animation_SyncLayer(MonoObject* self, int layer)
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
    animation.BuildAnimationStates();
    const std::vector<AnimationState*>& states = animation.GetAnimationStates();
    if (index < 0 || size_t(index) >= states.size())
        Scripting::RaiseNullException("Animation state out of bounds!");
    return StateWrapper(states[size_t(index)]);
}
int Animation_GetStateCount(MonoObject* self)
{
    Animation& animation = SelfAnimation(self);
    animation.BuildAnimationStates();
    return int(animation.GetAnimationStates().size());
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
    return scripting_string_new(SelfState(self).GetName().c_str());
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
Transform& TransformOf(MonoObject* transform)
{
    Object* native = transform != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(transform) : nullptr;
    auto* result = dynamic_cast<Transform*>(native);
    if (result == nullptr)
        Scripting::RaiseNullExceptionObject(transform);
    return *result;
}
void AnimationState_AddMixingTransform(MonoObject* self, MonoObject* transform, bool recursive)
{
    AnimationState& state = SelfState(self);
    state.AddMixingTransform(TransformOf(transform), recursive);
}
void AnimationState_RemoveMixingTransform(MonoObject* self, MonoObject* transform)
{
    AnimationState& state = SelfState(self);
    state.RemoveMixingTransform(TransformOf(transform));
}

#define ANIMATION_CALL(klass, name)                                                                                    \
    {                                                                                                                  \
        "TavloEngine." #klass "::" #name, reinterpret_cast<const void*>(&klass##_##name)                               \
    }
const struct
{
    const char* name;
    const void* function;
} s_AnimationCalls[] = {
    ANIMATION_CALL(Animation, get_clip),
    ANIMATION_CALL(Animation, set_clip),
    ANIMATION_CALL(Animation, get_playAutomatically),
    ANIMATION_CALL(Animation, set_playAutomatically),
    ANIMATION_CALL(Animation, get_wrapMode),
    ANIMATION_CALL(Animation, set_wrapMode),
    ANIMATION_CALL(Animation, get_isPlaying),
    ANIMATION_CALL(Animation, get_animatePhysics),
    ANIMATION_CALL(Animation, set_animatePhysics),
    ANIMATION_CALL(Animation, get_cullingType),
    ANIMATION_CALL(Animation, set_cullingType),
    ANIMATION_CALL(Animation, Stop),
    ANIMATION_CALL(Animation, Internal_StopByName),
    ANIMATION_CALL(Animation, Internal_RewindByName),
    ANIMATION_CALL(Animation, Rewind),
    ANIMATION_CALL(Animation, Sample),
    ANIMATION_CALL(Animation, IsPlaying),
    ANIMATION_CALL(Animation, PlayDefaultAnimation),
    ANIMATION_CALL(Animation, Play),
    ANIMATION_CALL(Animation, CrossFade),
    ANIMATION_CALL(Animation, Blend),
    ANIMATION_CALL(Animation, CrossFadeQueued),
    ANIMATION_CALL(Animation, PlayQueued),
    ANIMATION_CALL(Animation, AddClip),
    ANIMATION_CALL(Animation, RemoveClip),
    ANIMATION_CALL(Animation, RemoveClip2),
    ANIMATION_CALL(Animation, GetClipCount),
    ANIMATION_CALL(Animation, SyncLayer),
    ANIMATION_CALL(Animation, GetState),
    ANIMATION_CALL(Animation, GetStateAtIndex),
    ANIMATION_CALL(Animation, GetStateCount),
    ANIMATION_CALL(AnimationState, get_enabled),
    ANIMATION_CALL(AnimationState, set_enabled),
    ANIMATION_CALL(AnimationState, get_weight),
    ANIMATION_CALL(AnimationState, set_weight),
    ANIMATION_CALL(AnimationState, get_wrapMode),
    ANIMATION_CALL(AnimationState, set_wrapMode),
    ANIMATION_CALL(AnimationState, get_time),
    ANIMATION_CALL(AnimationState, set_time),
    ANIMATION_CALL(AnimationState, get_normalizedTime),
    ANIMATION_CALL(AnimationState, set_normalizedTime),
    ANIMATION_CALL(AnimationState, get_speed),
    ANIMATION_CALL(AnimationState, set_speed),
    ANIMATION_CALL(AnimationState, get_normalizedSpeed),
    ANIMATION_CALL(AnimationState, set_normalizedSpeed),
    ANIMATION_CALL(AnimationState, get_length),
    ANIMATION_CALL(AnimationState, get_layer),
    ANIMATION_CALL(AnimationState, set_layer),
    ANIMATION_CALL(AnimationState, get_clip),
    ANIMATION_CALL(AnimationState, get_name),
    ANIMATION_CALL(AnimationState, set_name),
    ANIMATION_CALL(AnimationState, get_blendMode),
    ANIMATION_CALL(AnimationState, set_blendMode),
    ANIMATION_CALL(AnimationState, AddMixingTransform),
    ANIMATION_CALL(AnimationState, RemoveMixingTransform),
};
#undef ANIMATION_CALL
} // namespace

void ExportAnimationsBindings()
{
    // The clip's calls come first in the group, then the component's and the state's.
    ExportAnimationClipBindings();
    for (const auto& call : s_AnimationCalls)
        scripting_add_internal_call(call.name, call.function);
}
