#pragma once
#include "Runtime/Mono/MonoTypes.h"

// The hash of a name as scripts' parameter and state calls take it (0 for a null name).
int ScriptingNameHash(MonoString* name);
// Internal calls of the managed Animator, registered by the animation module's internal-call
// callback.
void ExportAnimatorBindings();
// Registers nothing: controller parameters are reached through the Animator's calls.
void ExportAnimatorControllerParameterBindings();
// Internal calls of the managed AnimatorOverrideController: made by scripts, its controller and
// its clips by name.
void ExportAnimatorOverrideControllerBindings();
// Internal calls of the managed AnimationClip: its events, read, replaced and added to.
void ExportAnimationClipBindings();
// Internal calls of the managed legacy Animation and AnimationState.
void ExportAnimationsBindings();
// Internal calls through which scripts make animation playables and drive them by handle: clip
// playables (their clip, speed and flags) and mixers. The plain and custom animation playable
// types register nothing.
void ExportAnimationPlayableBindings();
void ExportAnimationMixerPlayableBindings();
void ExportAnimationClipPlayableBindings();
// Controller playables: layers, states, parameters and state changes by handle.
void ExportAnimatorControllerPlayableBindings();
void ExportCustomAnimationPlayableBindings();
