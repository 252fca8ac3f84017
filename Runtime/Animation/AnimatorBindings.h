#pragma once
#include <cstdint>
#include <vector>

#include "Runtime/Mono/MonoTypes.h"

// The hash of a name as scripts' parameter and state calls take it (0 for a null name).
int ScriptingNameHash(MonoString* name);

struct AnimatorClipInfo;
struct AnimatorControllerParameter;
// Clip information as scripts receive it: a new array of the records, or the records written into
// a managed list (grown as needed).
MonoArray* ClipInfoArray(const std::vector<AnimatorClipInfo>& infos);
void FillClipInfoList(const std::vector<AnimatorClipInfo>& infos, MonoObject* list);
// The field block of a managed AnimatorControllerParameter, in its order.
struct MonoAnimatorControllerParameter
{
    MonoString* m_Name = nullptr;
    int32_t m_Type = 0;
    float m_DefaultFloat = 0.0f;
    int32_t m_DefaultInt = 0;
    bool m_DefaultBool = false;
};
// The name becomes a new managed string of the name's bytes; type and defaults are copied.
void AnimatorControllerParameterToMono(const AnimatorControllerParameter& parameter,
                                       MonoAnimatorControllerParameter& mono);
// The name from the managed string (empty for none); type and defaults copied as they are (no
// check, nobody told); the controller is left as it was.
void AnimatorControllerParameterToCpp(const MonoAnimatorControllerParameter& mono,
                                      AnimatorControllerParameter& parameter);
// A new array of managed parameter records (name, type, defaults).
MonoArray* ParameterArray(const std::vector<AnimatorControllerParameter>& parameters);
// Internal calls of the managed Animator, registered by the animation module's internal-call
// callback.
void ExportAnimatorBindings();
// Internal calls of the managed AnimatorUtility: optimising and restoring a transform hierarchy.
void ExportAnimatorUtilityBindings();
// Registers nothing: controller parameters are reached through the Animator's calls.
void ExportAnimatorControllerParameterBindings();
// Internal calls of the managed AnimatorOverrideController: made by scripts, its controller, its
// clips by name or by clip and its clip lists.
void ExportAnimatorOverrideControllerBindings();
// Internal calls of the managed AnimationClip, legacy Animation and AnimationState: one group of 79.
void ExportAnimationsBindings();
// Internal calls through which scripts make animation playables and drive them by handle: clip
// playables (their clip, speed and flags), mixers, layer mixers and offsets (their position and
// rotation). The plain and custom animation playable types register nothing.
void ExportAnimationPlayableBindings();
void ExportAnimationMixerPlayableBindings();
void ExportAnimationLayerMixerPlayableBindings();
void ExportAnimationClipPlayableBindings();
// Controller playables: layers, states, parameters and state changes by handle.
void ExportAnimatorControllerPlayableBindings();
void ExportCustomAnimationPlayableBindings();
void ExportAnimationOffsetPlayableBindings();
// Internal calls of the managed AvatarBuilder: human and generic avatars built from a hierarchy.
void ExportAvatarBuilderBindings();
// Internal calls of the managed Avatar and HumanTrait.
void ExportAvatarBindings();
// Internal calls of the managed HumanPoseHandler, which owns a native pose handler.
void ExportHumanPoseHandlerBindings();
// Internal calls of the managed RuntimeAnimatorController: its clips.
void ExportRuntimeAnimatorControllerBindings();
