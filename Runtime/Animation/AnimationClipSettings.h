#pragma once
// A clip's playback settings as its muscle clip holds them (times, orientation offset, level, cycle
// offset, loop and keep-original switches, mirror) and the clip whose pose at a time is the
// additive reference pose. Applied to a built muscle clip by PatchMuscleClipWithInfo and read back
// by CstToAnimationClipSettings. Main thread.
class AnimationClip;
namespace velkran
{
namespace animation
{
struct ClipMuscleConstant;
}
namespace memory
{
class Allocator;
}
} // namespace velkran
namespace TavloEngine
{
namespace Animation
{
struct AnimationSetBindings;
}
} // namespace TavloEngine

struct AnimationClipSettings
{
    int referenceClip = 0; // instance identifier of an AnimationClip
    float referenceTime = 0.0f;
    float startTime = 0.0f;
    float stopTime = 1.0f;
    float orientationOffsetY = 0.0f;
    float level = 0.0f;
    float cycleOffset = 0.0f;
    bool hasReferencePose = false;
    bool loopTime = false;
    bool loopBlend = false;
    bool loopBlendOrientation = false;
    bool loopBlendPositionY = false;
    bool loopBlendPositionXZ = false;
    bool keepOriginalOrientation = false;
    bool keepOriginalPositionY = true;
    bool keepOriginalPositionXZ = false;
    bool heightFromFeet = false;
    bool mirror = false;
};

// Copies the settings into the constant (its start-at-origin switch kept), samples its start and
// stop values and its average speeds, and, when the settings name a reference clip that loads and
// has a muscle clip, its additive reference pose. clip is the clip that owns constant: a reference
// pose needs both to lay out the two clips' values together.
void PatchMuscleClipWithInfo(AnimationClip* clip, const AnimationClipSettings& settings, bool isHumanClip,
                             velkran::animation::ClipMuscleConstant* constant);
// Each curve slot of clip the value the same property has in reference at time, 0 where reference
// does not animate it; bindings laid out over (clip's owner, reference's owner); the pose's block
// from the allocator that holds clip.
void InitClipMuscleAdditivePose(velkran::animation::ClipMuscleConstant& clip,
                                const velkran::animation::ClipMuscleConstant& reference,
                                const TavloEngine::Animation::AnimationSetBindings& bindings, float time,
                                velkran::memory::Allocator& allocator);
// The constant's settings; the reference fields are left as they are.
void CstToAnimationClipSettings(const velkran::animation::ClipMuscleConstant* constant,
                                AnimationClipSettings& settings);
