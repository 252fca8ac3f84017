// The clip encoders on curves decoded from the bytes: any times (not finite, out of order, equal),
// values and slopes, of every kind (float, vector, rotation, stepped integer, object), written into
// a stream and a dense part of a range and rate from the bytes, then both sampled. Curves the
// encoders refuse are left out; nothing may read or write outside the parts. The same curves then
// go through the clip builder (any bindings, muscle slots too), its settings patch and the built
// clip's sampling.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "Runtime/Animation/AnimationClipSettings.h"
#include "Runtime/Animation/Velkran/ClipEncoders.h"
#include "Runtime/Animation/Velkran/ClipMuscleConstant.h"
#include "Runtime/Animation/VelkranClipBuilder.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace va = velkran::animation;

namespace
{
// Builds the float from four bytes, lowest first, so any bit pattern can appear, NaN and infinity
// included. Bytes 00 00 80 3F give 1.0.
float TakeFloat(fuzz::Input& input)
{
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
        word |= uint32_t(input.Byte()) << (8 * i);
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

// Declared without a general body, so a value type with no specialization fails at link time.
template<class T>
T TakeValue(fuzz::Input& input);
template<>
float TakeValue<float>(fuzz::Input& input)
{
    return TakeFloat(input);
}
template<>
Vector3f TakeValue<Vector3f>(fuzz::Input& input)
{
    // The named locals fix the reading order. Arguments of one call may be evaluated in any order,
    // which would let the same bytes decode differently between builds.
    const float x = TakeFloat(input), y = TakeFloat(input);
    return Vector3f(x, y, TakeFloat(input));
}
template<>
Quaternionf TakeValue<Quaternionf>(fuzz::Input& input)
{
    const float x = TakeFloat(input), y = TakeFloat(input), z = TakeFloat(input);
    return Quaternionf(x, y, z, TakeFloat(input));
}

// Keys appended in the bytes' order, not sorted, as a stored curve may come.
template<class T>
AnimationCurveTpl<T> TakeCurve(fuzz::Input& input)
{
    // Zero to eight keys; a byte of 9 gives none, and the curve then stays as constructed.
    std::vector<KeyframeTpl<T>> keys(input.Byte() % 9);
    for (KeyframeTpl<T>& key : keys)
    {
        key.time = TakeFloat(input);
        key.value = TakeValue<T>(input);
        key.inSlope = TakeValue<T>(input);
        key.outSlope = TakeValue<T>(input);
    }
    AnimationCurveTpl<T> curve;
    if (!keys.empty())
        curve.Assign(keys.data(), keys.data() + keys.size());
    return curve;
}

// Every curve taken, kept for the clip builder (which refers to them).
struct TakenCurves
{
    // Deques, because growing one at the end leaves references to its elements valid. Keep returns
    // such references and the clip builder holds them, so a vector's reallocation would leave them
    // dangling.
    std::deque<AnimationCurveTpl<float>> floats;
    std::deque<AnimationCurveTpl<Vector3f>> vectors;
    std::deque<AnimationCurveTpl<Quaternionf>> rotations;
    std::deque<std::vector<AnimationClip::PPtrKeyframe>> objects;
};
template<class T>
const AnimationCurveTpl<T>& Keep(TakenCurves& curves, AnimationCurveTpl<T> curve)
{
    // The branches must be chosen at compile time, as each deque accepts only its own curve type.
    if constexpr (std::is_same_v<T, float>)
        return curves.floats.emplace_back(std::move(curve));
    else if constexpr (std::is_same_v<T, Vector3f>)
        return curves.vectors.emplace_back(std::move(curve));
    else
        return curves.rotations.emplace_back(std::move(curve));
}

// Decodes one curve and offers it to both encoders under the same slot. It is kept whatever they
// make of it, so BuildClip sees refused curves too.
template<class T>
void AddBoth(fuzz::Input& input, va::StreamedClipBuilder& builder, va::DenseClipDraft& dense, int slot,
             TakenCurves& taken)
{
    const AnimationCurveTpl<T>& curve = Keep(taken, TakeCurve<T>(input));
    va::AddCurveToStreamedClip(builder, slot, curve);
    va::AddCurveToDenseClip(dense, slot, curve);
}

// The taken curves through the builder, its patch and the built clip's sampling.
void BuildClip(fuzz::Input& input, const TakenCurves& taken, float begin, float stop, float rate)
{
    VelkranClipBuilder builder;
    builder.startTime = begin;
    builder.stopTime = stop;
    // False for zero, negative and NaN rates, which leave the builder's own sample rate in place.
    // Infinity gets through.
    if (rate > 0.0f)
        builder.sampleRate = rate;
    const bool forceStreamed = input.Byte() % 2 == 1;
    int i = 0;
    // Vector curves are dealt out by position: 0, 3 and 6 become positions, 1 and 4 Euler angles,
    // 2 and 5 scales. Curves of one kind share a path, so repeated bindings occur.
    for (const auto& curve : taken.vectors)
        if (i++ % 3 == 0)
            AddPositionCurveToClipBuilder(curve, "a", builder, forceStreamed);
    for (const auto& curve : taken.rotations)
        AddRotationCurveToClipBuilder(curve, "b", builder, forceStreamed);
    i = 0;
    for (const auto& curve : taken.vectors)
        if (i++ % 3 == 1)
            AddEulerCurveToClipBuilder(curve, "c", builder, forceStreamed);
    i = 0;
    for (const auto& curve : taken.vectors)
        if (i++ % 3 == 2)
            AddScaleCurveToClipBuilder(curve, "d", builder, forceStreamed);
    for (const auto& curve : taken.floats)
    {
        GenericBinding binding;
        // Class, custom type and attribute come from separate bytes, so muscle bindings meet both
        // class IDs and attributes run from 0 to 154.
        binding.classID = uint16_t(input.Byte() % 3 == 0 ? 4 : 95);
        binding.customType = uint8_t(input.Byte() % 2 == 0 ? kBindMuscle : 0);
        binding.attribute = input.Byte() % 155;
        AddGenericCurveToClipBuilder(curve, binding, builder, forceStreamed);
    }
    for (const auto& curve : taken.objects)
    {
        // No bytes are read for this binding, so all object curves of an input share the same one.
        GenericBinding binding;
        binding.classID = 212;
        binding.isPPtrCurve = 1;
        AddPPtrCurveToClipBuilder(curve, binding, builder);
    }
    if (!PrepareClipBuilder(builder))
        return;
    AnimationClip::ClipBindingConstant bindings;
    // Built with default settings first; the settings from the input arrive only through the patch
    // below.
    va::MuscleClipBlob clip = BuildMuscleClip(builder, AnimationClipSettings(), false, bindings);
    if (clip == nullptr)
        return;
    AnimationClipSettings settings;
    // The times are not checked, so the patch may get a stop before the start, or NaN.
    settings.startTime = TakeFloat(input);
    settings.stopTime = TakeFloat(input);
    settings.orientationOffsetY = TakeFloat(input);
    settings.mirror = input.Byte() % 2 == 1;
    settings.loopBlendOrientation = input.Byte() % 2 == 1;
    PatchMuscleClipWithInfo(nullptr, settings, input.Byte() % 2 == 1, clip.get());
    // Made from the patched clip and reused for all the samples, so state from one time carries
    // into the next, which may be earlier. Both are destroyed before the clip goes out of scope.
    va::ClipMemory* memory = va::CreateClipMemory(*clip->m_Clip);
    va::ClipOutput* output = va::CreateClipOutput(*clip->m_Clip);
    for (float t : {0.0f, 0.5f, TakeFloat(input)})
    {
        if (!std::isfinite(t))
            continue;
        va::ClipInput at;
        at.m_Time = t;
        va::EvaluateClip(*clip->m_Clip, at, *memory, *output);
    }
    va::DestroyClipOutput(output);
    va::DestroyClipMemory(memory);
}

void WriteSeeds(const std::string& folder)
{
    fuzz::Bytes seed;
    // The header TakeFloat and the curve loop expect: three curves, then begin 0, stop 1 and rate
    // 30.
    fuzz::Append(seed, uint8_t(3));
    for (float v : {0.0f, 1.0f, 30.0f})
        fuzz::Append(seed, v);
    fuzz::Append(seed, uint8_t(0)); // a float curve of two keys
    fuzz::Append(seed, uint8_t(2));
    // Each key is time, value, in slope and out slope, so the infinity is the second key's in
    // slope.
    for (float v : {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 2.0f, std::numeric_limits<float>::infinity(), 0.0f})
        fuzz::Append(seed, v);
    fuzz::Append(seed, uint8_t(1)); // a vector curve with a NaN time
    fuzz::Append(seed, uint8_t(2));
    // A vector key takes ten floats, one time and three vectors, so index 10 is the second key's
    // time.
    for (int i = 0; i < 20; ++i)
        fuzz::Append(seed, i == 10 ? std::numeric_limits<float>::quiet_NaN() : float(i) * 0.1f);
    fuzz::Append(seed, uint8_t(4)); // an object curve
    fuzz::Append(seed, uint8_t(2));
    for (float v : {0.0f, 5.0f, 0.5f, 6.0f})
        fuzz::Append(seed, v);
    fuzz::WriteSeed(folder, "mixed", seed);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const int curves = input.Byte() % 8;
    const float begin = TakeFloat(input), stop = TakeFloat(input), rate = TakeFloat(input);
    // Four slots for each curve, enough for a rotation, the widest kind. Curve 2 owns slots 8 to
    // 11, and narrower curves leave the rest of theirs unwritten.
    const uint32_t slots = uint32_t(curves) * 4;
    va::StreamedClipBuilder builder(slots, 0);
    va::DenseClipDraft denseDraft;
    va::CreateDenseClip(denseDraft, slots, begin, stop, rate);
    // One mapping is shared by all object curves of the input.
    std::vector<int> mapping;
    TakenCurves taken;
    for (int c = 0; c < curves; ++c)
    {
        const int slot = c * 4;
        switch (input.Byte() % 5)
        {
        case 0:
            AddBoth<float>(input, builder, denseDraft, slot, taken);
            break;
        case 1:
            AddBoth<Vector3f>(input, builder, denseDraft, slot, taken);
            break;
        case 2:
            AddBoth<Quaternionf>(input, builder, denseDraft, slot, taken);
            break;
        // Takes kinds 3 and 4 alike; a byte of its own picks object or integer keys. These go to
        // the streamed encoder only, not to the dense one.
        default:
        {
            const bool objects = input.Byte() % 2 == 1;
            std::vector<float> times(input.Byte() % 9);
            std::vector<int> values(times.size());
            for (size_t i = 0; i < times.size(); ++i)
            {
                times[i] = TakeFloat(input);
                const float value = TakeFloat(input);
                // Converting a float outside int's range is undefined, so values are clamped first
                // and non-finite ones become 0: 1e20 turns into 2000000000. Times stay unfiltered.
                values[i] = std::isfinite(value) ? int(std::clamp(value, -2.0e9f, 2.0e9f)) : 0;
            }
            if (objects)
            {
                // Only object curves are kept for BuildClip; integer curves end with the streamed
                // encoder.
                std::vector<AnimationClip::PPtrKeyframe>& keys = taken.objects.emplace_back();
                for (size_t i = 0; i < times.size(); ++i)
                    keys.push_back(AnimationClip::PPtrKeyframe{times[i], values[i]});
            }
            if (objects)
                va::AddMappedPPtrCurveToStreamedClip(builder, slot, mapping, times.data(), values.data(),
                                                     int(times.size()));
            else
                va::AddIntegerCurveToStreamedClip(builder, slot, times.data(), values.data(), int(times.size()));
        }
        }
    }
    va::StreamedClipDraft streamDraft;
    va::CreateStreamClipConstant(builder, streamDraft);
    velkran::memory::ChainedAllocator blob;
    va::StreamedClip stream;
    va::DenseClip dense;
    // If either part is refused the input ends here, so the clip builder is not run on it.
    if (!va::FillClipPart(stream, streamDraft, blob) || !va::FillClipPart(dense, denseDraft, blob))
        return 0;
    va::StreamedClipMemory memory;
    va::CreateStreamedClipMemory(stream, memory);
    // The spare element keeps the buffer from being empty when the input has no curves.
    std::vector<float> out(slots + 1);
    // The last two times come from the input and may step back, so the stream memory is also used
    // after a jump to an earlier time.
    for (float t : {-1.0f, 0.0f, 0.5f, 2.0f, TakeFloat(input), TakeFloat(input)})
    {
        if (std::isfinite(t))
            va::SampleClip(stream, memory, t, out.data());
        // A dense part without frames has nothing to sample.
        if (dense.m_FrameCount > 0 && std::isfinite(t))
            va::SampleClip(dense, t, out.data());
    }
    // Runs last, on the bytes that remain, while taken still holds the curves its builder refers
    // to.
    BuildClip(input, taken, begin, stop, rate);
    return 0;
}
