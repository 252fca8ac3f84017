#pragma once
// Writers of a clip's dense part from animation curves: the part is sized for a time range at a
// sample rate, then each curve is sampled into its slots, frame by frame. Main thread or any one
// thread per clip.
#include <cstdint>

#include "Runtime/Animation/Velkran/Clip.h"
#include "Runtime/Core/Math/AnimationCurve.h"

namespace velkran
{
namespace animation
{
// The most samples (frames times curve slots) a dense part may hold.
constexpr uint64_t kMaxDenseClipSamples = uint64_t(1) << 26;

// Frames from begin to stop at the rate: at least 2; 2 when the range or rate is not finite. Counted
// in single precision as the player's clips were always counted; 0 when beyond what an int holds.
int64_t DenseClipFrameCount(float beginTime, float stopTime, float sampleRate);

// Sizes the part and zero-fills its samples; false, and the part left empty, when the samples would
// exceed kMaxDenseClipSamples.
bool CreateDenseClip(DenseClip& clip, uint32_t curveCount, float beginTime, float stopTime, float sampleRate);

// Samples the curve (clamped to its range) at f / rate + begin for every frame f into the slots
// from curveIndex on (1, 3 or 4 of them); false, and nothing written, when the slots lie outside.
bool AddCurveToDenseClip(DenseClip& clip, int curveIndex, const AnimationCurveTpl<float>& curve);
bool AddCurveToDenseClip(DenseClip& clip, int curveIndex, const AnimationCurveTpl<Vector3f>& curve);
bool AddCurveToDenseClip(DenseClip& clip, int curveIndex, const AnimationCurveTpl<Quaternionf>& curve);
} // namespace animation
} // namespace velkran
