// Internal calls of the managed animation playables: scripts make clip playables and mixers and
// reach them only through versioned handles, each call checking its handle before it touches the
// node.
#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/Director/HPlayable.h"
#include "Runtime/Animation/Director/PlayableValidityChecks.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace
{
// A null or destroyed clip gives none.
AnimationClip* ClipArgument(MonoObject* clip)
{
    return clip != nullptr ? dynamic_cast<AnimationClip*>(Scripting::GetCachedPtrFromScriptingWrapper(clip)) : nullptr;
}

void WriteHandle(Playable& playable, HPlayable* out)
{
    const HPlayable handle = playable.Handle();
    std::memcpy(out, &handle, sizeof(handle));
}

// A handle of another kind of playable is refused before its memory is read as a clip node's.
AnimationClipPlayable& ClipPlayable(const HPlayable* handle)
{
    Playable& playable = PlayableValidityChecks(*handle);
    AnimationPlayable* animation = playable.GetAnimationNode();
    AnimationClipPlayable* clip = animation != nullptr ? animation->AsClipPlayable() : nullptr;
    if (clip == nullptr)
        Scripting::RaiseInvalidCastException("Invalid cast between unrelated Playable types");
    return *clip;
}

// ---- AnimationMixerPlayable

void AnimationMixerPlayable_CUSTOM_InternalCreate(HPlayable* out)
{
    WriteHandle(*TAVLO_NEW(AnimationMixerPlayable, kMemDirector)(), out);
}

// ---- AnimationClipPlayable

// The clip's record in a layout's clip table is not known until an animator binds the graph.
void AnimationClipPlayable_CUSTOM_InternalCreate(MonoObject* clip, HPlayable* out)
{
    WriteHandle(*TAVLO_NEW(AnimationClipPlayable, kMemDirector)(ClipArgument(clip), -1), out);
}
MonoObject* AnimationClipPlayable_CUSTOM_GetAnimationClip(const HPlayable* handle)
{
    return Scripting::ScriptingWrapperFor(ClipPlayable(handle).GetClip());
}
float AnimationClipPlayable_CUSTOM_GetSpeed(const HPlayable* handle)
{
    return ClipPlayable(handle).m_Speed;
}
void AnimationClipPlayable_CUSTOM_SetSpeed(const HPlayable* handle, float speed)
{
    ClipPlayable(handle).m_Speed = speed;
}
bool AnimationClipPlayable_CUSTOM_GetApplyFootIK(const HPlayable* handle)
{
    return ClipPlayable(handle).m_ApplyFootIK;
}
void AnimationClipPlayable_CUSTOM_SetApplyFootIK(const HPlayable* handle, bool value)
{
    ClipPlayable(handle).m_ApplyFootIK = value;
}
bool AnimationClipPlayable_CUSTOM_GetRemoveStartOffset(const HPlayable* handle)
{
    return ClipPlayable(handle).m_RemoveStartOffset;
}
void AnimationClipPlayable_CUSTOM_SetRemoveStartOffset(const HPlayable* handle, bool value)
{
    ClipPlayable(handle).m_RemoveStartOffset = value;
}

template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

} // namespace

void ExportAnimationPlayableBindings() {}

void ExportAnimationMixerPlayableBindings()
{
    scripting_add_internal_call("TavloEngine.Experimental.Director.AnimationMixerPlayable::InternalCreate",
                                F_(&AnimationMixerPlayable_CUSTOM_InternalCreate));
}

void ExportAnimationClipPlayableBindings()
{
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

void ExportCustomAnimationPlayableBindings() {}
