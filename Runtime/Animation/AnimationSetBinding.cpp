/*
 * Merges the bindings of several clips into one list of distinct values and records which curve of
 * each clip feeds which value. The main CreateAnimationSetBindings works in passes whose order
 * matters: gather the distinct bindings, sort them, number them per value kind, fill the clip
 * tables with those numbers, then describe the values and link controller parameters. Both walks
 * over a clip's bindings count curves alike, so a curve number is a position in the clip's
 * streamed, dense and constant curves laid end to end. The controller overload adds a mask per
 * layer. After a refused allocation, what was made goes back through DestroyAnimationSetBindings.
 */
#include "Runtime/Animation/AnimationSetBinding.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <sparsehash/dense_hash_map>
#include <zlib.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Velkran/ControllerConstant.h"
#include "Runtime/Animation/Velkran/RootMotion.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/StringFormat.h"

namespace TavloEngine
{
namespace Animation
{
namespace
{
constexpr uint16_t kTransformClassID = 4;
constexpr uint16_t kAnimatorClassID = 95;
// Curve indices are stored in 16 bits.
constexpr uint32_t kMaxIndexableCurves = 32767;

// Within one build a state only rises. BindingSort puts the higher number first, so kAnimated has
// to stay above kConstant for the constant transforms to end up in the tail.
enum ConstantState
{
    kNotSeen = 0,
    kConstant = 2,
    kAnimated = 3
};

// The slot given to one distinct binding. A binding that gets no slot, such as a muscle, keeps
// kLastType and -1, and the table pass skips it by that type. values holds the constant met first,
// 3 or 4 floats, for comparison with later clips.
struct BoundIndex
{
    int32_t valueType = velkran::kLastType;
    int32_t valueIndex = -1;
    int32_t constantState = kNotSeen;
    float values[4] = {};
};

// Equality, hash and sort order must all go through this, or one transform's rotation could end up
// with two slots.
uint32_t FoldRotation(uint32_t attribute)
{
    return attribute == kBindEulerRotation ? uint32_t(kBindRotation) : attribute;
}

bool IsTransformBinding(const GenericBinding& binding)
{
    return binding.classID == kTransformClassID;
}

bool IsMuscleBinding(const GenericBinding& binding)
{
    return binding.classID == kAnimatorClassID && binding.customType == kBindMuscle;
}

// Euler and quaternion rotations of one transform are one rotation value, whatever the order.
struct GenericBindingValueArrayUnique
{
    // For rotations customType is left out of the comparison, because on Euler bindings it carries
    // the rotation order, which may differ from clip to clip while the value they feed is the
    // same.
    bool operator()(const GenericBinding& a, const GenericBinding& b) const
    {
        const uint32_t fa = FoldRotation(a.attribute), fb = FoldRotation(b.attribute);
        if (a.path != b.path || a.script != b.script || a.classID != b.classID || a.isPPtrCurve != b.isPPtrCurve ||
            fa != fb)
            return false;
        return (fa == kBindRotation && fb == kBindRotation) || a.customType == b.customType;
    }
};

struct GenericBindingHashFunctor
{
    // Uses only fields that equality compares too, with the rotation folded, so equal bindings
    // give equal hashes. Bindings that differ just in class, script or custom type collide and are
    // told apart by the equality test.
    size_t operator()(const GenericBinding& binding) const
    {
        return size_t(binding.path ^ (FoldRotation(binding.attribute) * 65537u));
    }
};

// One entry per distinct binding, as first met. Sorting moves the entries, so a position in the
// vector is good only until then.
struct Distinct
{
    GenericBinding binding;
    BoundIndex index;
};

// Animated before constant; transforms by kind then path; the rest by class, reference flag,
// custom type, path, script and attribute.
bool BindingSort(const Distinct& a, const Distinct& b)
{
    // This test comes before the kind, so that transformBindings gets its animated entries as one
    // unbroken head and constantValues can follow the order of the tail.
    if (a.index.constantState != b.index.constantState)
        return a.index.constantState > b.index.constantState;
    const GenericBinding& x = a.binding;
    const GenericBinding& y = b.binding;
    const bool tx = IsTransformBinding(x), ty = IsTransformBinding(y);
    if (tx && ty)
    {
        if (FoldRotation(x.attribute) == FoldRotation(y.attribute))
            return x.path < y.path;
        return FoldRotation(x.attribute) < FoldRotation(y.attribute);
    }
    // The -1 puts a transform ahead of a binding of another class.
    const int cx = tx ? -1 : int(x.classID), cy = ty ? -1 : int(y.classID);
    if (cx != cy)
        return cx < cy;
    if (x.isPPtrCurve != y.isPPtrCurve)
        return x.isPPtrCurve < y.isPPtrCurve;
    if (x.customType != y.customType)
        return x.customType < y.customType;
    if (x.path != y.path)
        return x.path < y.path;
    if (x.script != y.script)
        return x.script < y.script;
    return FoldRotation(x.attribute) < FoldRotation(y.attribute);
}

using DistinctMap =
    google::dense_hash_map<GenericBinding, size_t, GenericBindingHashFunctor, GenericBindingValueArrayUnique>;

// dense_hash_map marks its free buckets with this key, so it must be set before the first insert
// and must never equal a real binding. The fields are put at extreme values to keep it apart.
GenericBinding EmptyKey()
{
    GenericBinding key;
    key.path = 0xFFFFFFFFu;
    key.attribute = 0xFFFFFFFFu;
    key.script = INT_MIN;
    key.classID = 0xFFFF;
    key.customType = 0xFF;
    key.isPPtrCurve = 0xFF;
    return key;
}

// The clip's muscle data when an Animator can index its curves through its bindings; logged otherwise.
const velkran::animation::ClipMuscleConstant* IndexableMuscleData(const AnimationClip& clip)
{
    const velkran::animation::ClipMuscleConstant* muscle = clip.GetRuntimeAsset();
    if (muscle == nullptr)
        return nullptr;
    // Added in 64 bits, so that large 32-bit counts cannot wrap round to a small total.
    const uint64_t total =
        uint64_t(muscle->m_StreamedCurveCount) + muscle->m_DenseCurveCount + muscle->m_ConstantCurveCount;
    // The curves the bindings lay claim to: a position, a quaternion and a scale need 3 + 4 + 3 =
    // 10. A clip may hold more than that, but with fewer the later passes would run past its
    // curves.
    uint64_t covered = 0;
    for (const GenericBinding& binding : clip.GetBindingConstant().genericBindings)
        covered += uint64_t(IsTransformBinding(binding) ? GetCurveCountForBindingType(binding.attribute) : 1);
    // Later steps rely on these conditions without checking again: the first keeps a curve number
    // within int16_t, the second keeps the walk inside the clip, and the third keeps reads of
    // constant values inside their array.
    if (total <= kMaxIndexableCurves && covered <= total &&
        muscle->m_ConstantValues.size() >= muscle->m_ConstantCurveCount)
        return muscle;
    DebugStringToFile(Format("The animation clip '%s' cannot be played by an Animator: it has %llu curves and "
                             "bindings for %llu (an Animator indexes at most 32767, and no more than the clip holds)",
                             clip.GetName(), static_cast<unsigned long long>(total),
                             static_cast<unsigned long long>(covered))
                          .c_str(),
                      0, __FILE__, __LINE__, kLogModeError, clip.GetInstanceID());
    return nullptr;
}

// The step of the curve counter for one binding. The gather pass and the table pass both use it,
// and IndexableMuscleData counts the same way; a difference would shift every later curve number
// of the clip.
int CurveCount(const GenericBinding& binding)
{
    return IsTransformBinding(binding) ? GetCurveCountForBindingType(binding.attribute) : 1;
}
} // namespace

// An unknown attribute counts as one curve, so a walk over the bindings still moves past it.
int GetCurveCountForBindingType(uint32_t attribute)
{
    switch (attribute)
    {
    case kBindPosition:
    case kBindScale:
    case kBindEulerRotation:
        return 3;
    case kBindRotation:
        return 4;
    default:
        return 1;
    }
}

// Float and object bindings therefore count as animated even when their curves lie in the clip's
// constant part.
bool DoesBindingSupportConstantCurveOptimization(const GenericBinding& binding)
{
    return IsTransformBinding(binding);
}

AnimationSetBindings* CreateAnimationSetBindings(const std::vector<AnimationClip*>& clips,
                                                 velkran::memory::Allocator& allocator)
{
    return CreateAnimationSetBindings(clips, 1, nullptr, allocator);
}

AnimationSetBindings* CreateAnimationSetBindings(const std::vector<AnimationClip*>& clips, int layerCount,
                                                 const velkran::ValueArrayConstant* controllerValues,
                                                 velkran::memory::Allocator& allocator)
{
    AnimationSetBindings* result = velkran::memory::NewInBlock<AnimationSetBindings>(allocator);
    if (result == nullptr)
        return nullptr;
    // Frees the record with whatever part of the set exists and yields the null to return. Every
    // failure after the record is made has to leave through it.
    const auto refused = [&]
    {
        DestroyAnimationSetBindings(result, allocator);
        return nullptr;
    };
    // A negative layer count is taken as 0, and without controller values there are no parameters
    // to link.
    result->animationSet = velkran::animation::CreateAnimationSet(
        uint32_t(clips.size()), uint32_t(std::max(layerCount, 0)),
        controllerValues != nullptr ? controllerValues->m_ValueArray.m_Count : 0u, allocator);
    if (result->animationSet == nullptr)
        return refused();
    velkran::animation::AnimationSet& set = *result->animationSet;
    set.m_ObjectReferenceStride = int32_t(sizeof(int32_t));

    // Set up and gather.
    std::vector<const velkran::animation::ClipMuscleConstant*> muscles(clips.size(), nullptr);
    std::vector<Distinct> distinct;
    DistinctMap lookup;
    lookup.set_empty_key(EmptyKey());
    // Null clips keep their record, so clip i of the caller stays clip i of the set. muscles[i]
    // stays null for an entry that contributes nothing, and the table pass goes by that.
    for (size_t i = 0; i < clips.size(); ++i)
    {
        AnimationClip* clip = clips[i];
        set.m_ClipArray[i].m_Clip = clip;
        if (clip == nullptr)
            continue;
        const velkran::animation::ClipMuscleConstant* muscle = IndexableMuscleData(*clip);
        if (muscle == nullptr)
            continue;
        muscles[i] = muscle;
        set.m_HasMotion = set.m_HasMotion || velkran::animation::HasMotionCurves(*muscle);
        const std::vector<int>& objects = clip->GetBindingConstant().pptrCurveMapping;
        // No table is allocated for this one: the record is given the address and length of the
        // clip's own mapping.
        set.m_ClipArray[i].m_Bindings.m_IntTable = {objects.data(), uint32_t(objects.size())};
        // Curve numbers below this are streamed or dense; from here on they index the constant
        // values at c - animated. With 3 animated curves, a position at 0 is animated, a scale at
        // 3 reads constants 0 to 2, and a rotation at 6 reads from constant 3 on.
        const uint32_t animated = muscle->m_StreamedCurveCount + muscle->m_DenseCurveCount;
        uint32_t c = 0;
        for (const GenericBinding& binding : clip->GetBindingConstant().genericBindings)
        {
            auto found = lookup.find(binding);
            if (found == lookup.end())
            {
                // The map stores a position rather than a pointer, because distinct moves its
                // entries when it grows.
                found = lookup.insert(std::make_pair(binding, distinct.size())).first;
                distinct.push_back(Distinct{binding, BoundIndex()});
            }
            BoundIndex& index = distinct[found->second].index;
            const int count = CurveCount(binding);
            // One animated use in any clip makes the value animated for the whole set, and a
            // constant in a later clip does not bring it back.
            if (c < animated || !DoesBindingSupportConstantCurveOptimization(binding))
                index.constantState = kAnimated;
            else
            {
                const float* values = muscle->m_ConstantValues.data() + (c - animated);
                // The first constant is kept, and a later clip with other bytes turns the value
                // animated. A scale of 1, 1, 1 in two clips stays constant; 1, 1, 1 against 2, 2,
                // 2 does not. As bytes are compared, 0.0 and -0.0 count as different.
                if (index.constantState == kNotSeen)
                {
                    index.constantState = kConstant;
                    std::memcpy(index.values, values, sizeof(float) * size_t(count));
                }
                else if (index.constantState == kConstant &&
                         std::memcmp(index.values, values, sizeof(float) * size_t(count)) != 0)
                    index.constantState = kAnimated;
            }
            c += uint32_t(count);
        }
    }
    // Sort, assign slots and fill the lists.
    std::sort(distinct.begin(), distinct.end(), BindingSort);
    // Each kind is numbered from 0 on its own. Two animated positions, one animated rotation and
    // one constant scale get positions 0 and 1, quaternion 0 and scale 0.
    int positions = 0, rotations = 0, scales = 0, floats = 0, ints = 0;
    for (Distinct& d : distinct)
    {
        BoundIndex& index = d.index;
        const GenericBinding& binding = d.binding;
        if (IsTransformBinding(binding))
        {
            switch (binding.attribute)
            {
            case kBindPosition:
                index.valueType = velkran::kPositionType;
                index.valueIndex = positions++;
                break;
            // Both forms draw on one counter; the form a clip really holds decides later which of
            // its two rotation tables gets the curve.
            case kBindRotation:
            case kBindEulerRotation:
                index.valueType = velkran::kQuaternionType;
                index.valueIndex = rotations++;
                break;
            case kBindScale:
                index.valueType = velkran::kScaleType;
                index.valueIndex = scales++;
                break;
            default:
                continue; // no value, and no entry that would name one
            }
            result->transformBindings.push_back(TransformBindingEntry{binding.path, binding.attribute});
            // The list is sorted, so the last animated entry leaves the count at the length of the
            // head. Constant entries append their floats instead: a constant position followed by
            // a quaternion adds 3 + 4 = 7.
            if (index.constantState == kAnimated)
                result->transformBindingNonConstantCount = result->transformBindings.size();
            else
                result->constantValues.insert(result->constantValues.end(), index.values,
                                              index.values + GetCurveCountForBindingType(binding.attribute));
        }
        else if (binding.isPPtrCurve != 0)
        {
            index.valueType = velkran::kInt32Type;
            index.valueIndex = ints++;
            result->genericPPtrBindings.push_back(binding);
        }
        else if (!IsMuscleBinding(binding))
        {
            // Slot and list entry are made in the same step, which keeps genericBindings parallel
            // to the float values. Muscle bindings get neither.
            index.valueType = velkran::kFloatType;
            index.valueIndex = floats++;
            result->genericBindings.push_back(binding);
        }
    }
    // Slots by binding, for the clip tables.
    DistinctMap slots;
    slots.set_empty_key(EmptyKey());
    // lookup cannot serve here, as its positions date from before the sort. Every binding of a
    // clip with usable muscle data was gathered above, which is why the table pass uses the result
    // of find without a check.
    for (size_t i = 0; i < distinct.size(); ++i)
        slots.insert(std::make_pair(distinct[i].binding, i));

    // Per-clip tables.
    using velkran::animation::AllocateSetTable;
    for (size_t i = 0; i < clips.size(); ++i)
    {
        const velkran::animation::ClipMuscleConstant* muscle = muscles[i];
        if (muscle == nullptr)
            continue;
        velkran::animation::AnimationSet::Clip& record = set.m_ClipArray[i];
        velkran::animation::ClipBindings& tables = record.m_Bindings;
        // Each table has one entry per slot of its kind in the whole set, not per curve of this
        // clip. The -1 stands for a slot the clip has no curve for, since curve numbers start at
        // 0.
        if (!AllocateSetTable(tables.m_PositionIndex, uint32_t(positions), -1, allocator) ||
            !AllocateSetTable(tables.m_QuaternionIndex, uint32_t(rotations), -1, allocator) ||
            !AllocateSetTable(tables.m_EulerIndex, uint32_t(rotations), -1, allocator) ||
            !AllocateSetTable(tables.m_RotationOrder, uint32_t(rotations), 0, allocator) ||
            !AllocateSetTable(tables.m_ScaleIndex, uint32_t(scales), -1, allocator) ||
            !AllocateSetTable(tables.m_FloatIndex, uint32_t(floats), -1, allocator) ||
            !AllocateSetTable(tables.m_IntIndex, uint32_t(ints), -1, allocator))
            return refused();
        uint32_t c = 0, usedEnd = 0;
        for (const GenericBinding& binding : clips[i]->GetBindingConstant().genericBindings)
        {
            const BoundIndex& index = distinct[slots.find(binding)->second].index;
            const int16_t curve = int16_t(c);
            // For a binding without a slot this is a huge number, but the cases that index with it
            // are reached only when a slot was given.
            const size_t slot = size_t(index.valueIndex);
            switch (index.valueType)
            {
            case velkran::kFloatType:
                tables.m_FloatIndex[slot] = curve;
                break;
            case velkran::kInt32Type:
                tables.m_IntIndex[slot] = curve;
                break;
            case velkran::kPositionType:
                tables.m_PositionIndex[slot] = curve;
                break;
            case velkran::kScaleType:
                tables.m_ScaleIndex[slot] = curve;
                break;
            case velkran::kQuaternionType:
                if (binding.attribute == kBindEulerRotation)
                {
                    tables.m_EulerIndex[slot] = curve;
                    // An Euler binding's customType is its rotation order plus
                    // kBindEulerOrderBase; the table keeps the bare order.
                    tables.m_RotationOrder[slot] = int16_t(int(binding.customType) - kBindEulerOrderBase);
                }
                else if (binding.attribute == kBindRotation)
                    tables.m_QuaternionIndex[slot] = curve;
                break;
            default:
                break;
            }
            c += uint32_t(CurveCount(binding));
            // The state is that of the whole set, so a curve constant in this clip still counts
            // when another clip animates the value. With an animated position at curves 0 to 2 and
            // a set-wide constant scale at 3 to 5, usedEnd is 3.
            if (index.constantState == kAnimated)
                usedEnd = c;
        }
        // Muscle curves are named by m_IndexArray, so the used count must reach the largest of
        // them too. With none, -1 + 1 gives 0 and usedEnd decides.
        int32_t largestMuscleCurve = -1;
        for (int32_t curve : muscle->m_IndexArray)
            largestMuscleCurve = std::max(largestMuscleCurve, curve);
        const uint32_t used = std::max(usedEnd, uint32_t(largestMuscleCurve + 1));
        // A muscle index past the clip's curves counts no further than the clip goes.
        record.m_UsedCurveCount = std::min(used, muscle->GetTotalCurveCount());
        if (!velkran::animation::BuildCurveRuns(record, allocator))
            return refused();
    }

    // The value constant: floats, object references, then transforms by kind.
    std::vector<velkran::ValueConstant> values;
    // Floats and object references are identified by attribute, transforms by path. m_Index
    // repeats the slot numbers handed out above.
    for (size_t i = 0; i < result->genericBindings.size(); ++i)
        values.push_back({result->genericBindings[i].attribute, velkran::kFloatType, uint32_t(i)});
    for (size_t i = 0; i < result->genericPPtrBindings.size(); ++i)
        values.push_back({result->genericPPtrBindings[i].attribute, velkran::kInt32Type, uint32_t(i)});
    // transformBindings is in slot order, so counting again per kind gives the same numbers as the
    // slot pass. The final else can only be a rotation, because unknown attributes never entered
    // the list.
    uint32_t nextPosition = 0, nextRotation = 0, nextScale = 0;
    for (const TransformBindingEntry& entry : result->transformBindings)
    {
        if (entry.attribute == kBindPosition)
            values.push_back({entry.path, velkran::kPositionType, nextPosition++});
        else if (entry.attribute == kBindScale)
            values.push_back({entry.path, velkran::kScaleType, nextScale++});
        else
            values.push_back({entry.path, velkran::kQuaternionType, nextRotation++});
    }
    set.m_ValuesConstant =
        velkran::CreateValueArrayConstant(std::span<const velkran::ValueConstant>(values), allocator);
    if (set.m_ValuesConstant == nullptr)
        return refused();

    // Animator curves named like controller parameters drive them; a later one wins.
    if (controllerValues != nullptr)
    {
        for (size_t i = 0; i < result->genericBindings.size(); ++i)
        {
            const GenericBinding& binding = result->genericBindings[i];
            if (binding.classID != kAnimatorClassID)
                continue;
            // Matches the binding's attribute with the parameter's identifier. What is stored is
            // the float slot, as entry i feeds float i.
            const int parameter = velkran::FindValueIndex(controllerValues, binding.attribute);
            if (parameter >= 0 && uint32_t(parameter) < set.m_ParameterCount)
                set.m_ParameterBindingArray[parameter] = int32_t(i);
        }
    }

    static const char kGravityWeight[] = "GravityWeight";
    // The terminating zero is not hashed: the array has 14 bytes, of which 13 count.
    const uint32_t gravity =
        uint32_t(crc32(0, reinterpret_cast<const Bytef*>(kGravityWeight), uInt(sizeof(kGravityWeight) - 1)));
    const int gravityEntry = velkran::FindValueIndex(set.m_ValuesConstant, gravity);
    // FindValueIndex yields a position in the value list, not a slot, so the slot is read from
    // that entry.
    set.m_GravityWeightIndex = gravityEntry >= 0 ? int32_t(values[size_t(gravityEntry)].m_Index) : -1;
    return result;
}

AnimationSetBindings* CreateAnimationSetBindings(const velkran::animation::ControllerConstant* controller,
                                                 const std::vector<AnimationClip*>& clips,
                                                 velkran::memory::Allocator& allocator)
{
    if (controller == nullptr)
        return nullptr;
    const uint32_t layers = uint32_t(controller->m_LayerArray.size());
    AnimationSetBindings* result =
        CreateAnimationSetBindings(clips, int(layers), controller->m_Values.get(), allocator);
    if (result == nullptr)
        return nullptr;
    velkran::animation::AnimationSet& set = *result->animationSet;
    const auto entries = std::span<const velkran::ValueConstant>(set.m_ValuesConstant->m_ValueArray);
    for (uint32_t layer = 0; layer < layers && layer < set.m_LayerCount; ++layer)
    {
        velkran::ValueArrayMask* mask = velkran::CreateValueArrayMask(*set.m_ValuesConstant, allocator);
        if (mask == nullptr)
        {
            DestroyAnimationSetBindings(result, allocator);
            return nullptr;
        }
        // Stored in the set before it is filled, so that if a later layer's mask is refused the
        // earlier ones can be reached through the set.
        set.m_LayerMaskArray[layer] = mask;
        const velkran::skeleton::SkeletonMask* skeleton = controller->m_LayerArray[layer].m_SkeletonMask.Get();
        const bool masked = skeleton != nullptr && skeleton->m_Data.size() != 0;
        // Under a mask, a value other than a float needs at least one entry of weight above 0; if
        // all weights are 0, even identifier 0 is shut out.
        const auto enabled = [&](const velkran::ValueConstant& value)
        {
            if (!masked || value.m_Type == velkran::kFloatType)
                return true;
            for (const velkran::skeleton::SkeletonMaskElement& element : skeleton->m_Data)
                if (element.m_Weight > 0.0f && (value.m_ID == 0 || value.m_ID == element.m_PathHash))
                    return true;
            return false;
        };
        for (const velkran::ValueConstant& value : entries)
        {
            velkran::ValueSection<uint8_t>* section = nullptr;
            switch (value.m_Type)
            {
            case velkran::kFloatType:
                section = &mask->m_FloatValues;
                break;
            case velkran::kInt32Type:
                section = &mask->m_IntValues;
                break;
            case velkran::kPositionType:
                section = &mask->m_PositionValues;
                break;
            case velkran::kQuaternionType:
                section = &mask->m_QuaternionValues;
                break;
            case velkran::kScaleType:
                section = &mask->m_ScaleValues;
                break;
            default:
                break;
            }
            if (section != nullptr && value.m_Index < section->size() && enabled(value))
                (*section)[value.m_Index] = 1;
        }
    }
    return result;
}

AnimationSetBindings* CreateAnimationSetBindings(const velkran::animation::ControllerConstant* controller,
                                                 const std::vector<PPtr<AnimationClip>>& clips,
                                                 velkran::memory::Allocator& allocator)
{
    std::vector<AnimationClip*> resolved;
    resolved.reserve(clips.size());
    // Null results are kept in place, so clip numbers stay those of the caller's list.
    for (const PPtr<AnimationClip>& clip : clips)
        resolved.push_back(clip.GetPtr());
    return CreateAnimationSetBindings(controller, resolved, allocator);
}

void DestroyAnimationSetBindings(AnimationSetBindings* bindings, velkran::memory::Allocator& allocator)
{
    if (bindings == nullptr)
        return;
    // The set goes first, because the only pointer to it here is in the record.
    velkran::animation::DestroyAnimationSet(bindings->animationSet, allocator);
    velkran::memory::DeleteInBlock(allocator, bindings);
}
} // namespace Animation
} // namespace TavloEngine
