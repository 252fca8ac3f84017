/*
 * Sorts animation curves into streamed, dense and constant groups, then packs the groups into one
 * muscle clip with a matching list of bindings. The add functions classify a curve and store its
 * address beside its binding, so the curves must stay alive and unmoved until BuildMuscleClip
 * returns. PrepareClipBuilder then counts slots and keys and finds where the muscle curves land;
 * BuildMuscleClip relies on those results and must run after it. Slots are handed out by kind
 * (position, rotation, Euler, scale, generic, object reference) while bindings keep the order of
 * the add calls, so curves have to be added in that same order of kinds.
 */
#include "Runtime/Animation/VelkranClipBuilder.h"

#include <cmath>
#include <limits>

#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Velkran/ClipEncoders.h"
#include "Runtime/Animation/Velkran/ClipMuscleConstant.h"
#include "Runtime/Animation/Velkran/RootMotion.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"

namespace va = velkran::animation;

const uint64_t kMaxBuiltDenseSamples = va::kMaxDenseClipSamples;

// The time range starts inverted, and neither the add functions nor PrepareClipBuilder widen it,
// so the caller sets startTime and stopTime before BuildMuscleClip. The caller also sets
// sampleRate before adding curves, since classification depends on it.
VelkranClipBuilder::VelkranClipBuilder()
    : startTime(std::numeric_limits<float>::infinity()), stopTime(-std::numeric_limits<float>::infinity())
{
    // -1 marks a muscle without a curve; 0 could not, being a valid curve index.
    for (int32_t& index : muscleIndexArray)
        index = -1;
}

namespace
{
constexpr uint32_t kTransformClassID = 4;

// What classification compares for a kind of value: its slots, how near two values count as the
// same, and the bytes a dense frame and a streamed segment cost.
template<class T>
struct CurveKind;
template<>
struct CurveKind<float>
{
    static constexpr int kSlots = 1;
    static constexpr float kDenseBytes = 4.0f, kSegmentBytes = 28.0f;
    static bool Near(const float* a, const float* b) { return std::fabs(a[0] - b[0]) <= 1e-6f; }
    static bool Flat(const float* slope) { return std::fabs(slope[0]) <= 1e-6f; }
};
// With sign -1 this is the squared distance from a to b, with +1 the squared distance from a to
// -b. For a = (0, 0, 0, 1) and b = (0, 0, 0, -1) the results are 4 and 0. Against kZero it is the
// squared length of a.
template<int N>
float SquaredDistance(const float* a, const float* b, float sign)
{
    float sum = 0.0f;
    for (int i = 0; i < N; ++i)
    {
        const float d = a[i] + sign * b[i];
        sum += d * d;
    }
    return sum;
}
// Four wide so that the largest kind, the quaternion, can read it too.
constexpr float kZero[4] = {};
template<>
struct CurveKind<Vector3f>
{
    static constexpr int kSlots = 3;
    static constexpr float kDenseBytes = 12.0f, kSegmentBytes = 60.0f;
    // The limit is 1e-6 squared, which matches the float tolerance without taking a root.
    static bool Near(const float* a, const float* b) { return SquaredDistance<3>(a, b, -1.0f) <= 1e-12f; }
    static bool Flat(const float* slope) { return SquaredDistance<3>(slope, kZero, 1.0f) <= 1e-12f; }
};
template<>
struct CurveKind<Quaternionf>
{
    static constexpr int kSlots = 4;
    static constexpr float kDenseBytes = 16.0f, kSegmentBytes = 76.0f;
    // q and -q are one rotation.
    static bool Near(const float* a, const float* b)
    {
        return SquaredDistance<4>(a, b, -1.0f) <= 1e-12f || SquaredDistance<4>(a, b, 1.0f) <= 1e-12f;
    }
    static bool Flat(const float* slope) { return SquaredDistance<4>(slope, kZero, 1.0f) <= 1e-12f; }
};

// The buffers fit the widest kind, so only the slots that T really has are tested; the others may
// be unset.
template<class T>
bool SlopesFinite(const KeyframeTpl<T>& key)
{
    float in[4], out[4];
    va::CurveValueComponents(key.inSlope, in);
    va::CurveValueComponents(key.outSlope, out);
    for (int c = 0; c < CurveKind<T>::kSlots; ++c)
        if (!std::isfinite(in[c]) || !std::isfinite(out[c]))
            return false;
    return true;
}

// Picks the group for a curve, testing in a fixed order: invalid, constant, streamed, dense.
// Constant is tested before forceStreamed, so a curve that never changes is stored as a constant
// even when streaming is asked for.
template<class T>
int Classify(const AnimationCurveTpl<T>& curve, bool forceStreamed, float sampleRate)
{
    using Kind = CurveKind<T>;
    const int n = curve.GetKeyCount();
    if (n == 0)
        return kInvalidCurve;
    // Any key time, not only the range's ends: a NaN inside would break the streamed sort.
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(curve.GetKey(i).time))
            return kInvalidCurve;
    const std::pair<float, float> range = curve.GetRange();
    if (!std::isfinite(range.first) || !std::isfinite(range.second))
        return kInvalidCurve;

    float first[4];
    va::CurveValueComponents(curve.GetKey(0).value, first);
    bool constant = true;
    // Each key is compared with the first one, not with its neighbour, so a slow drift is not
    // mistaken for a constant: floats rising by 0.0000008 per key fail at the third key. Infinite
    // or NaN slopes fail Flat, so such curves are not constant either.
    for (int i = 0; i < n && constant; ++i)
    {
        const KeyframeTpl<T>& key = curve.GetKey(i);
        float value[4], in[4], out[4];
        va::CurveValueComponents(key.value, value);
        va::CurveValueComponents(key.inSlope, in);
        va::CurveValueComponents(key.outSlope, out);
        constant = Kind::Flat(in) && Kind::Flat(out) && Kind::Near(value, first);
    }
    if (constant)
        return kConstantClip;
    // Key 0 is checked here because the loop further down starts at key 1.
    if (forceStreamed || !SlopesFinite(curve.GetKey(0)))
        return kStreamedClip;
    const float period = 1.0f / sampleRate;
    // Compares the estimated size of sampling every frame with that of one segment per key. A
    // float curve of one second at 60 samples costs about 240 bytes dense; 8 keys cost 224
    // streamed, so it is streamed, while 9 keys cost 252 and it stays a dense candidate.
    if ((range.second - range.first) / period * Kind::kDenseBytes > float(n) * Kind::kSegmentBytes)
        return kStreamedClip;
    if (n < 2)
        return kDenseClip;
    // Dense data holds one value per sample period, so keys closer together than that could fall
    // between samples and be lost. The slack of 0.0005 seconds absorbs rounding in key times. At
    // 60 samples a second the period is 0.01667: a gap of 0.0163 still passes, a gap of 0.016
    // makes the curve streamed.
    for (int j = 1; j < n; ++j)
    {
        if (!SlopesFinite(curve.GetKey(j)) ||
            std::fabs(curve.GetKey(j).time - curve.GetKey(j - 1).time) - period < -0.0005f)
            return kStreamedClip;
    }
    return kDenseClip;
}

GenericBinding TransformBinding(const std::string& path, uint32_t attribute)
{
    GenericBinding binding;
    binding.path = CRC32(path.data(), path.size());
    binding.attribute = attribute;
    binding.classID = uint16_t(kTransformClassID);
    return binding;
}

// The member pointer says which list of the chosen group takes the curve. Curve and binding are
// pushed together, or neither is for an invalid curve, which keeps lists and bindings in step.
// Invalid curves are dropped without a message.
template<class T>
void AddTransformCurve(const AnimationCurveTpl<T>& curve, const std::string& path, VelkranClipBuilder& builder,
                       bool forceStreamed, uint32_t attribute,
                       std::vector<const AnimationCurveTpl<T>*> ClipBuilderGroup::*list)
{
    const int type = Classify(curve, forceStreamed, builder.sampleRate);
    if (type == kInvalidCurve)
        return;
    ClipBuilderGroup& group = builder.groups[type];
    (group.*list).push_back(&curve);
    GenericBinding binding = TransformBinding(path, attribute);
    // The three angles mean nothing without their order of rotation, so it travels in the binding
    // as an offset from kBindEulerOrderBase.
    if (attribute == kBindEulerRotation)
        binding.customType = uint8_t(kBindEulerOrderBase + curve.GetRotationOrder());
    group.bindings.push_back(binding);
}
} // namespace

// The overloads expose the file-local template to other code for the three value types that have a
// CurveKind.
int ClassifyCurve(const AnimationCurveTpl<Vector3f>& curve, bool forceStreamed, float sampleRate)
{
    return Classify(curve, forceStreamed, sampleRate);
}
int ClassifyCurve(const AnimationCurveTpl<Quaternionf>& curve, bool forceStreamed, float sampleRate)
{
    return Classify(curve, forceStreamed, sampleRate);
}
int ClassifyCurve(const AnimationCurveTpl<float>& curve, bool forceStreamed, float sampleRate)
{
    return Classify(curve, forceStreamed, sampleRate);
}

void AddPositionCurveToClipBuilder(const AnimationCurveTpl<Vector3f>& curve, const std::string& path,
                                   VelkranClipBuilder& builder, bool forceStreamed)
{
    AddTransformCurve(curve, path, builder, forceStreamed, kBindPosition, &ClipBuilderGroup::positionCurves);
}
void AddRotationCurveToClipBuilder(const AnimationCurveTpl<Quaternionf>& curve, const std::string& path,
                                   VelkranClipBuilder& builder, bool forceStreamed)
{
    AddTransformCurve(curve, path, builder, forceStreamed, kBindRotation, &ClipBuilderGroup::rotationCurves);
}
void AddEulerCurveToClipBuilder(const AnimationCurveTpl<Vector3f>& curve, const std::string& path,
                                VelkranClipBuilder& builder, bool forceStreamed)
{
    AddTransformCurve(curve, path, builder, forceStreamed, kBindEulerRotation, &ClipBuilderGroup::eulerCurves);
}
void AddScaleCurveToClipBuilder(const AnimationCurveTpl<Vector3f>& curve, const std::string& path,
                                VelkranClipBuilder& builder, bool forceStreamed)
{
    AddTransformCurve(curve, path, builder, forceStreamed, kBindScale, &ClipBuilderGroup::scaleCurves);
}

void AddGenericCurveToClipBuilder(const AnimationCurveTpl<float>& curve, const GenericBinding& binding,
                                  VelkranClipBuilder& builder, bool forceStreamed)
{
    const int type = Classify(curve, forceStreamed, builder.sampleRate);
    // Told for every such curve, keys or not.
    if (binding.classID == kTransformClassID)
    {
        WarningString("Cannot bind generic curve on Transform component, only position, rotation and scale curve are "
                      "supported.");
        return;
    }
    // Must come before type is used as an index into groups.
    if (type == kInvalidCurve)
        return;
    builder.groups[type].genericCurves.push_back(&curve);
    builder.groups[type].bindings.push_back(binding);
}

// Object references bypass Classify and go to the streamed group, even with a single key. An empty
// curve, a Transform binding or one key time that is not finite drops the whole curve silently.
void AddPPtrCurveToClipBuilder(const std::vector<AnimationClip::PPtrKeyframe>& curve, const GenericBinding& binding,
                               VelkranClipBuilder& builder)
{
    if (curve.empty() || binding.classID == kTransformClassID)
        return;
    for (const AnimationClip::PPtrKeyframe& key : curve)
        if (!std::isfinite(key.time))
            return;
    builder.groups[kStreamedClip].pptrCurves.push_back(&curve);
    builder.groups[kStreamedClip].bindings.push_back(binding);
}

// Counts are rebuilt from zero, so this can run again after more curves are added. It returns
// false when there is nothing to build, unless forceNonEmpty asks for an empty clip.
bool PrepareClipBuilder(VelkranClipBuilder& builder)
{
    uint64_t offset = 0;
    builder.totalBindingCount = 0;
    builder.totalCurveCount = 0;
    for (ClipBuilderGroup& group : builder.groups)
    {
        size_t b = 0;
        uint64_t slots = 0, keys = 0;
        // b counts bindings and slots counts floats: a rotation curve adds one to b and four to
        // slots. Keys are counted per slot as well, so a rotation curve with 10 keys adds 40.
        auto transforms = [&](const auto& curves, uint64_t width)
        {
            for (const auto* curve : curves)
            {
                ++b;
                slots += width;
                keys += uint64_t(curve->GetKeyCount()) * width;
            }
        };
        transforms(group.positionCurves, 3);
        transforms(group.rotationCurves, 4);
        transforms(group.eulerCurves, 3);
        transforms(group.scaleCurves, 3);
        for (size_t j = 0; j < group.genericCurves.size(); ++j)
        {
            // Transform bindings take the first b places, so generic curve j owns binding b + j.
            // This holds only if the transform curves were added first.
            const GenericBinding& binding = group.bindings[b + j];
            if (TavloEngine::Animation::IsMuscleBinding(binding))
            {
                // The binding cache gives muscle bindings a slot below 155.
                AssertMsg(binding.attribute < 155, "muscle binding past the muscle slots");
                // The index is that of the slot in the whole clip, across groups. If earlier
                // groups hold 10 slots and this one has a position and a rotation curve, its
                // second generic curve gets 10 + 7 + 1 = 18.
                if (binding.attribute < 155)
                    builder.muscleIndexArray[binding.attribute] = int32_t(offset + slots + j);
            }
            keys += uint64_t(group.genericCurves[j]->GetKeyCount());
        }
        for (const auto* curve : group.pptrCurves)
            keys += curve->size();
        // Despite its name this is a number of slots: one position, one rotation and two generic
        // curves give 3 + 4 + 2 = 9. It sizes the clips in BuildMuscleClip.
        group.curveCount = slots + group.genericCurves.size() + group.pptrCurves.size();
        group.keyCount = keys;
        offset += group.curveCount;
        builder.totalBindingCount += group.bindings.size();
        builder.totalCurveCount += group.curveCount;
    }
    return builder.totalCurveCount != 0 || builder.forceNonEmpty;
}

namespace
{
// Hands each curve of the group, kinds in curve order, to add with its first slot.
template<class Add, class AddPPtr>
void ForEachCurve(const ClipBuilderGroup& group, Add add, AddPPtr addPPtr)
{
    // Each callback returns the width of its curve, which moves the next one along: a position, a
    // rotation and a generic curve start at slots 0, 3 and 7. The order of kinds has to match
    // PrepareClipBuilder, or the muscle indices would point at other curves.
    int slot = 0;
    for (const auto* curve : group.positionCurves)
        slot += add(slot, *curve);
    for (const auto* curve : group.rotationCurves)
        slot += add(slot, *curve);
    for (const auto* curve : group.eulerCurves)
        slot += add(slot, *curve);
    for (const auto* curve : group.scaleCurves)
        slot += add(slot, *curve);
    for (const auto* curve : group.genericCurves)
        slot += add(slot, *curve);
    for (const auto* curve : group.pptrCurves)
        slot += addPPtr(slot, *curve);
}

// The argument serves only to deduce T, so that the generic lambdas below can ask for a curve's
// width.
template<class T>
int SlotsOf(const AnimationCurveTpl<T>&)
{
    return CurveKind<T>::kSlots;
}
} // namespace

// On failure the returned blob is null and genericBindings is left empty, so no bindings remain
// for a clip that does not exist.
va::MuscleClipBlob BuildMuscleClip(const VelkranClipBuilder& builder, const AnimationClipSettings&, bool,
                                   AnimationClip::ClipBindingConstant& bindings)
{
    const ClipBuilderGroup& streamed = builder.groups[kStreamedClip];
    const ClipBuilderGroup& dense = builder.groups[kDenseClip];
    const ClipBuilderGroup& constant = builder.groups[kConstantClip];
    bindings.genericBindings.clear();
    bindings.genericBindings.shrink_to_fit();
    bindings.genericBindings.reserve(builder.totalBindingCount);
    bindings.pptrCurveMapping.clear();
    bindings.pptrCurveMapping.shrink_to_fit();
    // Groups are appended in the order PrepareClipBuilder walked them, the same order its offsets
    // assume.
    for (const ClipBuilderGroup& group : builder.groups)
        bindings.genericBindings.insert(bindings.genericBindings.end(), group.bindings.begin(), group.bindings.end());

    va::ClipDraft clip;
    if (!va::CreateDenseClip(clip.m_DenseClip, uint32_t(dense.curveCount), builder.startTime, builder.stopTime,
                             builder.sampleRate))
    {
        ErrorString(Format("The clip's dense curves would hold more than %llu samples.",
                           (unsigned long long)kMaxBuiltDenseSamples)
                        .c_str());
        bindings.genericBindings.clear();
        return va::MuscleClipBlob(nullptr);
    }
    // Has to precede the constant pass, which writes straight into this clip's data by slot.
    va::CreateConstantClip(clip.m_ConstantClip, uint32_t(constant.curveCount));

    // The key count is capped at 16,777,216 before it is narrowed, so a huge 64-bit count cannot
    // wrap to a small one.
    va::StreamedClipBuilder keys(uint32_t(streamed.curveCount),
                                 uint32_t(std::min<uint64_t>(streamed.keyCount, 1u << 24)));
    ForEachCurve(
        streamed,
        [&](int slot, const auto& curve)
        {
            va::AddCurveToStreamedClip(keys, slot, curve);
            return SlotsOf(curve);
        },
        [&](int slot, const std::vector<AnimationClip::PPtrKeyframe>& curve)
        {
            // The streamed builder takes times and object values as separate arrays, so the
            // keyframes are split first. All object curves pass the same pptrCurveMapping.
            std::vector<float> times(curve.size());
            std::vector<int> objects(curve.size());
            for (size_t i = 0; i < curve.size(); ++i)
            {
                times[i] = curve[i].time;
                objects[i] = curve[i].value;
            }
            va::AddMappedPPtrCurveToStreamedClip(keys, slot, bindings.pptrCurveMapping, times.data(), objects.data(),
                                                 int(curve.size()));
            return 1;
        });
    ForEachCurve(
        dense,
        [&](int slot, const auto& curve)
        {
            va::AddCurveToDenseClip(clip.m_DenseClip, slot, curve);
            return SlotsOf(curve);
        },
        [](int, const std::vector<AnimationClip::PPtrKeyframe>&) { return 1; });
    // One value per slot is enough: classification found every key within tolerance of key 0 and
    // all slopes flat. Object curves never enter this group or the dense one, so their callback
    // only satisfies ForEachCurve.
    ForEachCurve(
        constant,
        [&](int slot, const auto& curve)
        {
            va::CurveValueComponents(curve.GetKey(0).value, clip.m_ConstantClip.data.data() + slot);
            return SlotsOf(curve);
        },
        [](int, const std::vector<AnimationClip::PPtrKeyframe>&) { return 1; });
    // Runs after the streamed pass, since it turns the keys gathered there into the clip's final
    // data.
    va::CreateStreamClipConstant(keys, clip.m_StreamedClip);

    va::MuscleClipBlob muscle = va::CreateClipMuscleConstant(clip);
    if (!muscle)
    {
        ErrorString("No memory for the clip's muscle clip.");
        bindings.genericBindings.clear();
        return muscle;
    }
    // The draft knows nothing of muscles, so their indices are copied into the finished blob;
    // muscles without a curve keep -1.
    for (int i = 0; i < va::ClipMuscleConstant::kIndexArrayCount; ++i)
        muscle->m_IndexArray[i] = builder.muscleIndexArray[i];
    return muscle;
}
