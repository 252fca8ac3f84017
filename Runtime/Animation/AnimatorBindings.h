#pragma once
// Internal calls of the managed Animator, registered by the animation module's internal-call
// callback.
void ExportAnimatorBindings();
// Registers nothing: controller parameters are reached through the Animator's calls.
void ExportAnimatorControllerParameterBindings();
// Internal calls of the managed AnimatorOverrideController: made by scripts, its controller, its
// clips by name or by clip and its clip lists.
void ExportAnimatorOverrideControllerBindings();
// Internal calls of the managed AnimationClip: its events, read, replaced and added to.
void ExportAnimationClipBindings();
// Internal calls of the managed legacy Animation and AnimationState.
void ExportAnimationsBindings();
// Internal calls of the managed AvatarBuilder: human and generic avatars built from a hierarchy.
void ExportAvatarBuilderBindings();
// Internal calls of the managed Avatar and HumanTrait.
void ExportAvatarBindings();
// Internal calls of the managed HumanPoseHandler, which owns a native pose handler.
void ExportHumanPoseHandlerBindings();
// Internal calls of the managed RuntimeAnimatorController: its clips.
void ExportRuntimeAnimatorControllerBindings();
