#pragma once
// Writers of a clip's streamed and dense parts from animation curves. The streamed part collects
// every curve's segments as keys, then sorts them into groups of one time each, ending with the
// group at +infinity; the dense part is sized for a time range at a sample rate, then each curve is
// sampled into its slots, frame by frame. A curve fills 1, 3 or 4 consecutive slots (float,
// vector, rotation). One thread per clip.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/Velkran/Clip.h"
#include "Runtime/Core/Math/AnimationCurve.h"

namespace velkran
{
namespace animation
{
// One segment of one slot from its time on: ((a u + b) u + c) u + d with u = t - time.
struct BuildCurveKey
{
    float time = 0.0f;
    int32_t curveIndex = 0;
    float coefficients[4] = {};
};

struct StreamedClipBuilder
{
    StreamedClipBuilder(uint32_t slots, uint32_t keyCapacity) : curveCount(slots) { keys.reserve(keyCapacity); }

    std::vector<BuildCurveKey> keys;
    uint32_t curveCount = 0;
};

// Adds a held lead-in from the lowest float (unless the first key sits there), one key per segment
// and a held tail at the last key; false, and nothing added, for a curve without keys or with a key
// time that is not finite.
bool AddCurveToStreamedClip(StreamedClipBuilder& builder, int curveIndex, const AnimationCurveTpl<float>& curve);
bool AddCurveToStreamedClip(StreamedClipBuilder& builder, int curveIndex, const AnimationCurveTpl<Vector3f>& curve);
bool AddCurveToStreamedClip(StreamedClipBuilder& builder, int curveIndex, const AnimationCurveTpl<Quaternionf>& curve);
// A stepped curve: value i holds from time i (the first from the lowest float); false, and nothing
// added, when a time is not finite.
bool AddIntegerCurveToStreamedClip(StreamedClipBuilder& builder, int curveIndex, const float* times, const int* values,
                                   int count);
// A stepped curve of objects: the objects (instance identifiers) are appended to the mapping, and
// key i holds the object's index there; false, and nothing added, when a time is not finite.
bool AddMappedPPtrCurveToStreamedClip(StreamedClipBuilder& builder, int curveIndex, std::vector<int>& pptrCurveMapping,
                                      const float* times, const int* objects, int count);
// Sorts the keys (by time, then by signed slot) and writes them as the clip's stream.
void CreateStreamClipConstant(StreamedClipBuilder& builder, StreamedClipDraft& clip);

// The most samples (frames times curve slots) a dense part may hold.
constexpr uint64_t kMaxDenseClipSamples = uint64_t(1) << 26;

// One value per slot, zero-filled (the clip builder writes each constant curve's value).
void CreateConstantClip(ConstantClipDraft& clip, uint32_t curveCount);

// A curve value's slots, in slot order.
inline void CurveValueComponents(float value, float* out)
{
    out[0] = value;
}
inline void CurveValueComponents(const Vector3f& value, float* out)
{
    out[0] = value.x;
    out[1] = value.y;
    out[2] = value.z;
}
inline void CurveValueComponents(const Quaternionf& value, float* out)
{
    out[0] = value.x;
    out[1] = value.y;
    out[2] = value.z;
    out[3] = value.w;
}

// Frames from begin to stop at the rate: at least 2; 2 when the range or rate is not finite. Counted
// in single precision as the player's clips were always counted; 0 when beyond what an int holds.
int64_t DenseClipFrameCount(float beginTime, float stopTime, float sampleRate);

// Sizes the part and zero-fills its samples; false, and the part left empty, when the samples would
// exceed kMaxDenseClipSamples.
bool CreateDenseClip(DenseClipDraft& clip, uint32_t curveCount, float beginTime, float stopTime, float sampleRate);

// Samples the curve (clamped to its range) at f / rate + begin for every frame f into the slots
// from curveIndex on (1, 3 or 4 of them); false, and nothing written, when the slots lie outside.
bool AddCurveToDenseClip(DenseClipDraft& clip, int curveIndex, const AnimationCurveTpl<float>& curve);
bool AddCurveToDenseClip(DenseClipDraft& clip, int curveIndex, const AnimationCurveTpl<Vector3f>& curve);
bool AddCurveToDenseClip(DenseClipDraft& clip, int curveIndex, const AnimationCurveTpl<Quaternionf>& curve);
} // namespace animation
} // namespace velkran
