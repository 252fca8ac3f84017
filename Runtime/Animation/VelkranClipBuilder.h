#pragma once
// Turns a clip's curves into its muscle clip: each curve goes to the streamed part (keys kept as
// cubic segments), the dense part (sampled at the builder's rate) or the constant part (one value),
// whichever is cheapest for it; muscle curves are tied to their muscle-clip slots, and the clip's
// bindings list one entry per curve in curve order (streamed, dense, constant).
//
// Order of use: the add calls, kinds in the order declared below (all curves of one kind
// together); PrepareClipBuilder; when it returns true, BuildMuscleClip; then
// PatchMuscleClipWithInfo (AnimationClipSettings.h). The builder refers to the caller's curves,
// which must live and stay unchanged until BuildMuscleClip returns. One thread per builder.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Math/AnimationCurve.h"

namespace velkran
{
namespace animation
{
struct ClipMuscleConstant;
}
} // namespace velkran
struct AnimationClipSettings;

enum ClipOptType
{
    kInvalidCurve = -1,
    kStreamedClip = 0,
    kDenseClip = 1,
    kConstantClip = 2
};

struct ClipBuilderGroup
{
    std::vector<const AnimationCurveTpl<Vector3f>*> positionCurves;
    std::vector<const AnimationCurveTpl<Quaternionf>*> rotationCurves;
    std::vector<const AnimationCurveTpl<Vector3f>*> eulerCurves;
    std::vector<const AnimationCurveTpl<Vector3f>*> scaleCurves;
    std::vector<const AnimationCurveTpl<float>*> genericCurves;
    std::vector<const std::vector<AnimationClip::PPtrKeyframe>*> pptrCurves; // streamed group only
    uint64_t curveCount = 0;
    uint64_t keyCount = 0;
    std::vector<GenericBinding> bindings; // one per curve: positions, rotations, Eulers, scales, generics, PPtrs
};

struct VelkranClipBuilder
{
    VelkranClipBuilder();

    int32_t muscleIndexArray[155];
    ClipBuilderGroup groups[3]; // by ClipOptType
    uint64_t totalBindingCount = 0;
    uint64_t totalCurveCount = 0;
    bool forceNonEmpty = false;
    float startTime;
    float stopTime;
    float sampleRate = 30.0f;
};

// The part a curve belongs in at the rate, or kInvalidCurve for one that has no keys or a key time
// that is not finite. forceStreamed keeps a curve out of the dense part, never out of the constant.
int ClassifyCurve(const AnimationCurveTpl<Vector3f>& curve, bool forceStreamed, float sampleRate);
int ClassifyCurve(const AnimationCurveTpl<Quaternionf>& curve, bool forceStreamed, float sampleRate);
int ClassifyCurve(const AnimationCurveTpl<float>& curve, bool forceStreamed, float sampleRate);

// Transform curves of the transform at path (below the animated root).
void AddPositionCurveToClipBuilder(const AnimationCurveTpl<Vector3f>& curve, const std::string& path,
                                   VelkranClipBuilder& builder, bool forceStreamed);
void AddRotationCurveToClipBuilder(const AnimationCurveTpl<Quaternionf>& curve, const std::string& path,
                                   VelkranClipBuilder& builder, bool forceStreamed);
// Degrees; the binding carries the curve's rotation order.
void AddEulerCurveToClipBuilder(const AnimationCurveTpl<Vector3f>& curve, const std::string& path,
                                VelkranClipBuilder& builder, bool forceStreamed);
void AddScaleCurveToClipBuilder(const AnimationCurveTpl<Vector3f>& curve, const std::string& path,
                                VelkranClipBuilder& builder, bool forceStreamed);
// Any other float property; a Transform binding is refused with a warning.
void AddGenericCurveToClipBuilder(const AnimationCurveTpl<float>& curve, const GenericBinding& binding,
                                  VelkranClipBuilder& builder, bool forceStreamed);
// Object references, always streamed; no keys or a Transform binding adds nothing.
void AddPPtrCurveToClipBuilder(const std::vector<AnimationClip::PPtrKeyframe>& curve, const GenericBinding& binding,
                               VelkranClipBuilder& builder);

// Counts every group's curve slots and streamed keys and ties muscle curves to their slots; whether
// there is anything to build (or forceNonEmpty).
bool PrepareClipBuilder(VelkranClipBuilder& builder);

// Most dense samples (frames times slots) a built clip may hold.
extern const uint64_t kMaxBuiltDenseSamples;

// The muscle clip of the prepared builder, its bindings written to bindings (one per curve, object
// curves' objects to its mapping). The settings are applied afterwards by PatchMuscleClipWithInfo.
// Empty, with an error, when the dense part would pass kMaxBuiltDenseSamples (or with no memory).
velkran::animation::MuscleClipBlob BuildMuscleClip(const VelkranClipBuilder& builder,
                                                   const AnimationClipSettings& settings, bool isHumanClip,
                                                   AnimationClip::ClipBindingConstant& bindings);
