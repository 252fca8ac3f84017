// The legacy component's sampling: binding every curve of its clips once, the states' curve slots,
// the layer order, the per-value weights, and the blended and additive writes.
#include "Runtime/Animation/AnimationBlending.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// One float step below the constant SampleAnimation uses, so folding the two into one would change
// the low bits of sampled Euler rotations.
constexpr float kLegacyDegreesToRadians = 0.017453292f;
// Compared strictly: a state whose weight equals the threshold counts as inactive.
constexpr float kLegacyWeightThreshold = AnimationState::kWeightThreshold;

// Curves that fail this test get no entry in a state's curve array, so the blends can read key 0
// without checking for an empty curve.
template<class T>
bool IsUsable(const AnimationCurveTpl<T>& curve)
{
    if (curve.GetKeyCount() == 0)
        return false;
    const std::pair<float, float> range = curve.GetRange();
    return std::isfinite(range.first) && std::isfinite(range.second);
}

// Zero stands for "not computed yet". The result is stored through the reference into the clip's
// own curve record, so later visits skip the hashing. A stored hash is not checked against the
// path or attribute, so code that changes either must also set the hash back to zero.
uint32_t CachedHash(uint32_t& cached, const char* path, int classID, const char* attribute, int script)
{
    if (cached == 0)
    {
        CurveID id(path, classID, attribute, script, 0);
        id.CalculateHash();
        cached = id.hash;
    }
    return cached;
}

// Visits every curve of a clip the legacy component uses, with its identifier, in the binding order:
// rotation, Euler, position and scale curves, then float curves.
template<class Visitor>
void ForEachClipCurve(AnimationClip& clip, Visitor&& visit)
{
    // The curve goes out as an untyped pointer, and the receiver casts it back by the kind of the
    // slot it bound to. SampleAnimation writes as it visits, so where one transform has both a
    // rotation and an Euler curve, the Euler value lands last.
    for (AnimationClip::QuaternionCurve& c : clip.GetRotationCurves())
        visit(CurveID(c.path.c_str(), 4, "m_LocalRotation", 0,
                      CachedHash(c.hash, c.path.c_str(), 4, "m_LocalRotation", 0)),
              IsUsable(c.curve), static_cast<void*>(&c.curve));
    for (AnimationClip::Vector3Curve& c : clip.GetEulerCurves())
        visit(CurveID(c.path.c_str(), 4, "m_LocalEuler", 0, CachedHash(c.hash, c.path.c_str(), 4, "m_LocalEuler", 0)),
              IsUsable(c.curve), static_cast<void*>(&c.curve));
    for (AnimationClip::Vector3Curve& c : clip.GetPositionCurves())
        visit(CurveID(c.path.c_str(), 4, "m_LocalPosition", 0,
                      CachedHash(c.hash, c.path.c_str(), 4, "m_LocalPosition", 0)),
              IsUsable(c.curve), static_cast<void*>(&c.curve));
    for (AnimationClip::Vector3Curve& c : clip.GetScaleCurves())
        visit(CurveID(c.path.c_str(), 4, "m_LocalScale", 0, CachedHash(c.hash, c.path.c_str(), 4, "m_LocalScale", 0)),
              IsUsable(c.curve), static_cast<void*>(&c.curve));
    for (AnimationClip::FloatCurve& c : clip.GetFloatCurves())
        visit(CurveID(c.path.c_str(), c.classID, c.attribute.c_str(), c.script,
                      CachedHash(c.hash, c.path.c_str(), c.classID, c.attribute.c_str(), c.script)),
              IsUsable(c.curve), static_cast<void*>(&c.curve));
}

// Weighted sums of rotations can nearly cancel. Below a length of 1e-5 the division would blow up
// rounding noise, so the identity is returned instead.
Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    const float length = std::sqrt(Dot(q, q));
    if (length < 1e-5f)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

Quaternionf EulerDegreesToQuaternion(const Vector3f& degrees)
{
    return EulerToQuaternion(degrees * kLegacyDegreesToRadians);
}

// The value of one bound slot's curve at a time, as a rotation.
Quaternionf EvaluateRotation(uint32_t kind, const void* curve, float time)
{
    // The kind is the only record of the curve's real type. Whatever is not kBindRotation is read
    // as a vector curve in degrees, so callers must pass rotation kinds only.
    if (kind == kBindRotation)
        return static_cast<const AnimationCurveQuat*>(curve)->EvaluateClamp(time);
    return EulerDegreesToQuaternion(static_cast<const AnimationCurveVec3*>(curve)->EvaluateClamp(time));
}

// The reference pose for additive blending. It needs at least one key, which IsUsable ensures when
// the state's curve array is filled.
Quaternionf FirstKeyRotation(uint32_t kind, const void* curve)
{
    if (kind == kBindRotation)
        return static_cast<const AnimationCurveQuat*>(curve)->GetKey(0).value;
    return EulerDegreesToQuaternion(static_cast<const AnimationCurveVec3*>(curve)->GetKey(0).value);
}

// A vector curve's three coordinates evaluated together, four lanes wide: each lane takes the
// operations AnimationCurveVec3::EvaluateClamp applies to its coordinate, in the same order, so the
// results are the same bits. Lane 3 carries a neighbouring coefficient along and is never used.
typedef float VectorLanes __attribute__((vector_size(16)));

[[gnu::always_inline]] inline VectorLanes LoadLanes(const float* first)
{
    VectorLanes lanes;
    // The copy lets the source have any alignment; the coefficient loads start at float offsets
    // such as 3 and 6, which are not multiples of 16 bytes.
    __builtin_memcpy(&lanes, first, sizeof(lanes));
    return lanes;
}

// Whether EvaluateClamp takes the curve's cache at t.
[[gnu::always_inline]] inline bool ClampCacheHolds(const AnimationCurveVec3& curve, float t)
{
    const AnimationCurveVec3::Cache& c = curve.m_ClampCache;
    // The interval is half open: at exactly timeEnd the cached segment no longer applies. Curves
    // with a single key are left to EvaluateClamp.
    return curve.m_Curve.size() != 1 && t >= c.time && t < c.timeEnd;
}

// What EvaluateClamp gives at t when the cache holds it.
[[gnu::always_inline]] inline VectorLanes EvaluateClampCacheLanes(const AnimationCurveVec3& curve, float t)
{
    const AnimationCurveVec3::Cache& c = curve.m_ClampCache;
    static_assert(sizeof(c.coeff) == 12 * sizeof(float), "the coefficients lie packed");
    // The four coefficient vectors are read as one row of 12 floats: the cubic term at 0 to 2, the
    // square at 3 to 5, the linear at 6 to 8 and the constant at 9 to 11.
    const float* k = &c.coeff[0].x;
    const float u = t - c.time;
    const VectorLanes lu = {u, u, u, u};
    // The last coefficient is read from one float before it, so that no read leaves the cache.
    const VectorLanes loaded = LoadLanes(k + 8);
    // The load covers floats 8 to 11. Rotating by one lane puts 9, 10 and 11, the constant x, y
    // and z, into lanes 0 to 2 and leaves float 8 in the unused lane.
    const VectorLanes last = __builtin_shufflevector(loaded, loaded, 1, 2, 3, 0);
    // Horner's form of a cubic in u, the time since the segment began. Regrouping the terms would
    // change the rounding and break the bit-for-bit match with EvaluateClamp.
    return ((LoadLanes(k) * lu + LoadLanes(k + 3)) * lu + LoadLanes(k + 6)) * lu + last;
}

[[gnu::always_inline]] inline VectorLanes EvaluateClampLanes(const AnimationCurveVec3& curve, float t)
{
    if (ClampCacheHolds(curve, t)) [[likely]]
        return EvaluateClampCacheLanes(curve, t);
    const Vector3f v = curve.EvaluateClamp(t);
    return VectorLanes{v.x, v.y, v.z, 0.0f};
}

// Sums value × weight of the contributing states into one bound slot and writes it; false when
// no state contributed.
struct SlotAccumulator
{
    // Keeps a reference, so the slot must outlive the accumulator and the bound curve array must
    // not be resized in between.
    explicit SlotAccumulator(const BoundCurveDeprecated& slot) : bound(slot) {}
    void Add(const void* curve, float time, float weight)
    {
        ++contributions;
        switch (bound.kind)
        {
        case kBindPosition:
        case kBindScale:
            // Nothing divides by the total weight afterwards, so the weights passed in must
            // already sum to one for a plain blend. CalculateWeights sees to that.
            vector = vector + static_cast<const AnimationCurveVec3*>(curve)->EvaluateClamp(time) * weight;
            break;
        case kBindRotation:
        case kBindEulerRotation:
        {
            const Quaternionf r = EvaluateRotation(bound.kind, curve, time);
            // q and -q are the same rotation, so a contribution pointing away from the running sum
            // is negated first. Without this, half of q plus half of -q would cancel to zero. The
            // sum starts at zero, the first dot product is therefore 0, and the first contribution
            // keeps its sign.
            const float w = Dot(rotation, r) < 0.0f ? -weight : weight;
            rotation =
                Quaternionf(rotation.x + r.x * w, rotation.y + r.y * w, rotation.z + r.z * w, rotation.w + r.w * w);
            break;
        }
        default:
            scalar += static_cast<const AnimationCurve*>(curve)->EvaluateClamp(time) * weight;
            break;
        }
    }
    // Only the position, scale and rotation kinds target a transform; the others bind any object.
    Transform* TargetTransform() const { return static_cast<Transform*>(bound.targetObject); }
    // Transforms are set without notification. The caller must send the change messages once all
    // slots are written, as SampleInternal and SampleAnimation do at their end.
    void Write() const
    {
        switch (bound.kind)
        {
        case kBindPosition:
            TargetTransform()->SetLocalPositionWithoutNotification(vector);
            break;
        case kBindScale:
            TargetTransform()->SetLocalScaleWithoutNotification(vector);
            break;
        case kBindRotation:
        case kBindEulerRotation:
            TargetTransform()->SetLocalRotationWithoutNotification(NormalizedOrIdentity(rotation));
            break;
        default:
            AnimationBinder::SetFloatValue(bound, scalar);
            break;
        }
    }
    const BoundCurveDeprecated& bound;
    Vector3f vector = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
    float scalar = 0.0f;
    int contributions = 0;
};

// Float and bool targets are woken once per run of consecutive slots with the same target.
void WakeFieldTargets(TavloEngine::Animation::BoundObjectAwakeRun& run, const BoundCurveDeprecated& slot)
{
    if (slot.kind == kBindFloatField || slot.kind == kBindBoolField)
        run.Changed(slot.targetObject);
}

bool IsTransformKind(uint32_t kind)
{
    // An inclusive range test, so the scale and rotation kinds must stay between position and
    // Euler rotation in the enumeration, and no kind with another sort of target may be placed
    // there.
    return kind >= kBindPosition && kind <= kBindEulerRotation;
}
} // namespace

// Higher layers come first, which CalculateWeights relies on. Names break ties so that the order
// does not depend on how the list was arranged before; two states with equal layer and name have
// no defined order between them.
bool GreaterLayer(const AnimationState* a, const AnimationState* b)
{
    if (a->GetLayer() != b->GetLayer())
        return a->GetLayer() > b->GetLayer();
    return a->GetName() > b->GetName(); // byte-wise; on a shared prefix the longer is greater
}

// Shares one unit of weight out from the top layer down, then scales the result to sum to one.
// States must be sorted by layer, because a group is a run of neighbours with the same layer. With
// byMask, bit i picks states[i] and curveIndex is not read; otherwise each state is tested for a
// usable curve in that slot.
void CalculateWeights(AnimationState* const* states, int count, int curveIndex, float* weights, uint32_t mask,
                      bool byMask)
{
    // Per state its group (-1 excluded); per group its raw sum, then its factor. On the stack for
    // the usual counts.
    constexpr int kStackStates = 64;
    int groupOnStack[kStackStates];
    float sumOnStack[kStackStates];
    std::vector<int> groupOnHeap;
    std::vector<float> sumOnHeap;
    int* group = groupOnStack;
    float* sum = sumOnStack;
    if (count > kStackStates)
    {
        groupOnHeap.resize(size_t(count));
        sumOnHeap.resize(size_t(count));
        group = groupOnHeap.data();
        sum = sumOnHeap.data();
    }
    int groups = 0;
    int lastLayer = 0;
    for (int i = 0; i < count; ++i)
    {
        const AnimationState& state = *states[i];
        const bool included = byMask ? (mask & (1u << i)) != 0
                                     : state.GetClip() != nullptr && state.GetEnabled() &&
                                           state.GetWeight() > kLegacyWeightThreshold && state.GetCurves() != nullptr &&
                                           state.GetCurves()[curveIndex] != nullptr && state.GetBlendMode() == 0;
        weights[i] = included ? state.GetWeight() : 0.0f;
        group[i] = -1;
        if (!included)
            continue;
        // The count is tested first because lastLayer has no meaning until a group exists; a first
        // state on layer 0 would otherwise open no group.
        if (groups == 0 || state.GetLayer() != lastLayer)
        {
            sum[groups++] = 0.0f;
            lastLayer = state.GetLayer();
        }
        group[i] = groups - 1;
        sum[groups - 1] += weights[i];
    }
    float remaining = 1.0f;
    for (int g = 0; g < groups; ++g)
    {
        const float raw = sum[g];
        // A layer whose weights sum to less than one takes just that share, and a fuller layer is
        // scaled down to fit. Say layer 1 has one state at 0.25 and layer 0 two at 1. The first
        // factor is 1 and leaves 0.75; the second is 0.75 / 2 = 0.375. The weights become 0.25,
        // 0.375 and 0.375.
        sum[g] = remaining / std::max(raw, 1.0f); // now the group's factor
        remaining = remaining - raw * remaining;
        // A layer summing to more than one would drive the rest negative, so lower layers get
        // nothing. Written as a negation, the test catches NaN as well.
        if (!(remaining > 0.0f))
            remaining = 0.0f;
    }
    float total = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        if (group[i] >= 0)
            weights[i] *= sum[group[i]];
        total += weights[i];
    }
    // Rescaling makes a lone state at 0.3 count fully, since no other state fills the remaining
    // 0.7. A total at or below the threshold gives zero weights rather than a division by almost
    // nothing.
    for (int i = 0; i < count; ++i)
        weights[i] = total > kLegacyWeightThreshold ? weights[i] / total : 0.0f;
}

// ---- the component's sampling

void Animation::Sample()
{
    bool any = false;
    // The loop does not stop at the first active state: dirty bits must be gathered from each one.
    // If none is active, the bits stay in m_DirtyMask until a later sample acts on them.
    for (AnimationState* state : m_AnimationStates)
    {
        m_DirtyMask |= state->GetDirtyMask();
        state->ClearDirtyMask();
        any =
            any || (state->GetClip() != nullptr && state->GetEnabled() && state->GetWeight() > kLegacyWeightThreshold);
    }
    if (any)
        SampleInternal();
}

void Animation::SampleInternal()
{
    // Runs first because it may release the slots and request a rebind, which the next test then
    // picks up. Sorting and rebinding both empty the active list, so they must come before
    // RebuildBoundStateMask.
    ValidateBoundCurves();
    if ((m_DirtyMask & kRebindDirtyMask) != 0)
        RebuildStateForEverything();
    if ((m_DirtyMask & kLayersDirtyMask) != 0)
        SortAnimationStates();
    if (m_BoundCurves.empty())
        return;
    if (RebuildBoundStateMask())
    {
        if (m_ActiveAnimationStatesSize > 0)
            BlendOptimized();
    }
    else
        BlendGeneric();
    // Must follow the normal blend, since additive states build on the local values the transforms
    // hold at that point. The notifications come last, so listeners see the final pose.
    BlendAdditive();
    SendTransformChangedToCachedTransform();
}

void Animation::SendTransformChangedToCachedTransform()
{
    const uint32_t mask = uint32_t(m_TransformChangedMask) | (m_AnimatePhysics ? 32u : 0u);
    // Goes to every transform in the bound set, whether or not this sample wrote to it.
    for (Transform* transform : m_AffectedTransforms)
        transform->SendTransformChanged(mask);
}

void Animation::ValidateBoundCurves()
{
    // Bound slots hold raw pointers. Walking them is needed only when some object has been
    // unmapped since the last check, and an unchanged count shows that none has.
    const uint32_t unmapped = Object::GetUnmappedObjectCount();
    if (m_TargetsChecked && unmapped == m_TargetsCheckedAt)
        return;
    m_TargetsChecked = true;
    m_TargetsCheckedAt = unmapped;
    for (const BoundCurveDeprecated& slot : m_BoundCurves)
    {
        if (slot.kind == kBindNone)
            continue;
        // Looking up the stored ID detects a target that is gone without dereferencing the old
        // pointer. One stale slot is enough to discard the whole set and bind again.
        if (Object::IDToPointer(slot.targetInstanceID) != slot.targetObject)
        {
            // Forces a full walk on the next call, when the newly bound slots will be in place.
            m_TargetsChecked = false;
            ReleaseBoundCurves();
            m_DirtyMask |= kRebindDirtyMask;
            return;
        }
    }
}

void Animation::RebuildStateForEverything()
{
    CurveIDLookup lookup;
    AnimationBinder::InitCurveIDLookup(lookup);
    GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    if (root != nullptr)
    {
        // First pass: collect the identifiers of all clips, so that states animating the same
        // property can share one slot. Unusable curves are included here and dropped in the second
        // pass, so a slot may end up with no curve from any state.
        for (AnimationState* state : m_AnimationStates)
            if (AnimationClip* clip = state->GetClip())
                ForEachClipCurve(*clip, [&lookup](const CurveID& id, bool, void*)
                                 { AnimationBinder::InsertCurveIDIntoLookup(lookup, id); });
        GetAnimationBinder().BindCurves(lookup, *root, m_BoundCurves, m_AffectedTransforms, m_TransformChangedMask);
        AnimationBinder::RemoveUnboundCurves(lookup, m_BoundCurves);
        for (AnimationState* state : m_AnimationStates)
        {
            // A clone shares the curves of the state it was cloned from.
            if (state->IsClone() && (state->GetFlags() & AnimationState::kOwnsCurves) == 0 &&
                state->GetCurves() != nullptr)
                continue;
            // One pointer per slot left after the unbound ones were removed, so this must follow
            // RemoveUnboundCurves. The index found in the lookup addresses both m_BoundCurves and
            // this array.
            state->AllocateCurves(lookup.size());
            AnimationClip* clip = state->GetClip();
            if (clip == nullptr)
                continue;
            ForEachClipCurve(*clip,
                             [&](const CurveID& id, bool usable, void* curve)
                             {
                                 if (!usable)
                                     return;
                                 auto found = lookup.find(id);
                                 if (found == lookup.end())
                                     return;
                                 const BoundCurveDeprecated& slot = m_BoundCurves[found->second];
                                 // The mixing filter applies to transform targets alone. The cast
                                 // is valid only behind the kind test, as other kinds may target
                                 // any object.
                                 if (IsTransformKind(slot.kind) &&
                                     !state->ShouldMixTransform(*static_cast<Transform*>(slot.targetObject)))
                                     return;
                                 state->GetCurves()[found->second] = curve;
                             });
        }
        // Clones take their originals' rebuilt arrays.
        for (AnimationState* state : m_AnimationStates)
            if (state->IsClone() && (state->GetFlags() & AnimationState::kOwnsCurves) == 0)
                for (AnimationState* original : m_AnimationStates)
                    if (!original->IsClone() && original->GetName() == state->GetParentName())
                    {
                        state->SetClonedCurves(*original);
                        break;
                    }
    }
    else
        ReleaseBoundCurves();
    // A size of zero matches no list with active states in it, so the next RebuildBoundStateMask
    // recomputes the masks and curve rows against the new slots.
    m_ActiveAnimationStatesSize = 0;
    // Cleared even when there is no root transform, so the binding is not retried on each sample
    // until something sets the bits again.
    m_DirtyMask &= ~kRebindDirtyMask;
}

void Animation::SortAnimationStates()
{
    std::sort(m_AnimationStates.begin(), m_AnimationStates.end(), &GreaterLayer);
    m_DirtyMask &= ~kLayersDirtyMask;
    m_ActiveAnimationStatesSize = 0;
}

// Collects the active, non-additive states in layer order and, only when that list changes, works
// out which of them drive each slot. Returns false when they outnumber the slots of the fixed
// array; the caller then uses BlendGeneric.
bool Animation::RebuildBoundStateMask()
{
    int count = 0;
    bool changed = false;
    for (size_t i = 0; i < m_AnimationStates.size(); ++i)
    {
        AnimationState* state = m_AnimationStates[i];
        if (state->GetClip() == nullptr || !state->GetEnabled() || state->GetWeight() <= kLegacyWeightThreshold ||
            state->GetBlendMode() != 0)
            continue;
        if (count == kActiveStateSlots)
            return false;
        // Comparing in place finds added, removed or reordered states without a second list. A
        // shorter list with the same beginning shows up through the count instead.
        if (m_ActiveAnimationStates[count] != state)
        {
            m_ActiveAnimationStates[count] = state;
            changed = true;
        }
        ++count;
    }
    // The usual case: same states, same order. Weights and times are not cached here, so a change
    // in them needs no rebuild unless a weight crosses the threshold.
    if (!changed && count == m_ActiveAnimationStatesSize)
        return true;
    m_ActiveAnimationStatesSize = count;
    m_BlendSlots.clear();
    m_BlendCurves.clear();
    for (size_t c = 0; c < m_BoundCurves.size(); ++c)
    {
        uint32_t mask = 0;
        for (int k = 0; k < count; ++k)
            if (m_ActiveAnimationStates[k]->GetCurves() != nullptr &&
                m_ActiveAnimationStates[k]->GetCurves()[c] != nullptr)
                mask |= 1u << k;
        m_BoundCurves[c].stateMask = mask;
        const uint32_t kind = m_BoundCurves[c].kind;
        const uint32_t blended = kind == kBindNone ? 0u : mask;
        // A slot without a target still gets an entry, with mask 0, because BlendOptimized uses
        // one index for both m_BlendSlots and m_BoundCurves.
        m_BlendSlots.push_back({m_BoundCurves[c].targetObject, kind, blended});
        // Clearing the lowest set bit each time walks the states in ascending order.
        // BlendOptimized reads the row in that same order, so the two loops must change together.
        // Mask 0b101 stores the curves of states 0 and 2, side by side.
        for (uint32_t bits = blended; bits != 0; bits &= bits - 1)
            m_BlendCurves.push_back(m_ActiveAnimationStates[__builtin_ctz(bits)]->GetCurves()[c]);
    }
    return true;
}

void Animation::BlendOptimized()
{
    float weights[kActiveStateSlots];
    const int count = m_ActiveAnimationStatesSize;
    // The states' times are read once, not once per curve; each slot's curves lie in a row.
    float times[kActiveStateSlots];
    for (int k = 0; k < count; ++k)
        times[k] = m_ActiveAnimationStates[k]->GetWrappedTime();
    const void* const* curve = m_BlendCurves.data();
    // Worked out at the first blended slot (no slot the blend takes has mask 0).
    uint32_t weightsMask = 0;
    TavloEngine::Animation::BoundObjectAwakeRun awake;
    // Positions go to their transforms in runs; the run is written before any other kind of
    // value, so every value is written in slot order as before.
    constexpr int kPositionRun = 64;
    Transform* positionTargets[kPositionRun];
    alignas(16) float positions[kPositionRun][4];
    int pendingPositions = 0;
    const auto writePositions = [&]
    {
        Transform::SetLocalPositionsWithoutNotification(positionTargets, &positions[0][0], size_t(pendingPositions));
        pendingPositions = 0;
    };
    for (size_t c = 0; c < m_BlendSlots.size(); ++c)
    {
        const BlendSlot& slot = m_BlendSlots[c];
        // No curves were stored for such a slot, so the curve cursor stays where it is.
        if (slot.stateMask == 0)
            continue;
        // The weights depend on the mask alone.
        if (slot.stateMask != weightsMask)
        {
            weightsMask = slot.stateMask;
            // Neighbouring slots often share a mask, and the weights are reused until it changes.
            CalculateWeights(m_ActiveAnimationStates, count, int(c), weights, weightsMask, true);
        }
        const void* const* const slotCurves = curve;
        if (slot.kind == kBindPosition || slot.kind == kBindScale)
        {
            // The common case, without the accumulator's dispatch per contribution.
            VectorLanes sum = {0.0f, 0.0f, 0.0f, 0.0f};
            int j = 0;
            // j counts along the packed curves while k names the state. With mask 0b101, j = 1
            // goes with k = 2, so times and weights are indexed by k and the curves by j.
            for (uint32_t mask = slot.stateMask; mask != 0; mask &= mask - 1, ++j)
            {
                const int k = __builtin_ctz(mask);
                const float w = weights[k];
                sum += EvaluateClampLanes(*static_cast<const AnimationCurveVec3*>(slotCurves[j]), times[k]) *
                       VectorLanes{w, w, w, w};
            }
            curve = slotCurves + j;
            Transform* transform = static_cast<Transform*>(slot.target);
            if (slot.kind == kBindPosition)
            {
                // The whole row of four floats is handed on, so the leftover coefficient in the
                // last lane is cleared first.
                sum[3] = 0.0f;
                __builtin_memcpy(positions[pendingPositions], &sum, sizeof(sum));
                positionTargets[pendingPositions] = transform;
                // Writing out at 64 resets the count before the next position could land past the
                // end of the arrays.
                if (++pendingPositions == kPositionRun)
                    writePositions();
                continue;
            }
            if (pendingPositions != 0)
                writePositions();
            transform->SetLocalScaleWithoutNotification(Vector3f(sum[0], sum[1], sum[2]));
            continue;
        }
        if (pendingPositions != 0)
            writePositions();
        const BoundCurveDeprecated& bound = m_BoundCurves[c];
        SlotAccumulator sum(bound);
        int j = 0;
        for (uint32_t mask = slot.stateMask; mask != 0; mask &= mask - 1, ++j)
        {
            const int k = __builtin_ctz(mask);
            sum.Add(slotCurves[j], times[k], weights[k]);
        }
        curve = slotCurves + j;
        sum.Write();
        WakeFieldTargets(awake, bound);
    }
    // A run that neither filled up nor met another kind of slot is still waiting here; without
    // this, the last positions would be lost.
    if (pendingPositions != 0)
        writePositions();
}

// The path for more active states than the mask can track. Weights are worked out again for each
// slot over the full state list, with no limit on its length.
void Animation::BlendGeneric()
{
    const int count = int(m_AnimationStates.size());
    std::vector<float> weights(size_t(count), 0.0f);
    TavloEngine::Animation::BoundObjectAwakeRun awake;
    for (size_t c = 0; c < m_BoundCurves.size(); ++c)
    {
        const BoundCurveDeprecated& slot = m_BoundCurves[c];
        if (slot.kind == kBindNone)
            continue;
        CalculateWeights(m_AnimationStates.data(), count, int(c), weights.data(), 0, false);
        SlotAccumulator sum(slot);
        for (int i = 0; i < count; ++i)
        {
            const AnimationState& state = *m_AnimationStates[size_t(i)];
            if (state.GetCurves() != nullptr && state.GetCurves()[c] != nullptr &&
                weights[size_t(i)] > kLegacyWeightThreshold)
                sum.Add(state.GetCurves()[c], state.GetWrappedTime(), weights[size_t(i)]);
        }
        // A slot nobody drives keeps its present value. Writing the empty sum would set positions
        // and scales to zero and rotations to the identity.
        if (sum.contributions == 0)
            continue;
        sum.Write();
        WakeFieldTargets(awake, slot);
    }
}

// Adds each additive state's change since its first key on top of the current local values. Layers
// and normalising play no part here, and only transform slots are touched.
void Animation::BlendAdditive()
{
    std::vector<AnimationState*> additive;
    for (AnimationState* state : m_AnimationStates)
        if (state->GetBlendMode() == 1 && state->GetClip() != nullptr && state->GetEnabled() &&
            state->GetWeight() > kLegacyWeightThreshold && state->GetCurves() != nullptr)
            additive.push_back(state);
    if (additive.empty())
        return;
    for (size_t c = 0; c < m_BoundCurves.size(); ++c)
    {
        const BoundCurveDeprecated& slot = m_BoundCurves[c];
        if (!IsTransformKind(slot.kind))
            continue;
        Transform& transform = *static_cast<Transform*>(slot.targetObject);
        const bool rotation = slot.kind == kBindRotation || slot.kind == kBindEulerRotation;
        Vector3f vector = slot.kind == kBindPosition ? transform.GetLocalPosition() : transform.GetLocalScale();
        Quaternionf value = transform.GetLocalRotation();
        bool contributed = false;
        for (AnimationState* state : additive)
        {
            const void* curve = state->GetCurves()[c];
            if (curve == nullptr)
                continue;
            contributed = true;
            // Each state is clamped by itself, so several additive states may add up to more than
            // one.
            const float w = std::clamp(state->GetWeight(), 0.0f, 1.0f);
            const float time = state->GetWrappedTime();
            if (!rotation)
            {
                const auto& v3 = *static_cast<const AnimationCurveVec3*>(curve);
                // With a first key of 2, a current value of 5 and a weight of 0.5, this adds 1.5.
                vector = vector + (v3.EvaluateClamp(time) - v3.GetKey(0).value) * w;
                continue;
            }
            const Quaternionf v = EvaluateRotation(slot.kind, curve, time);
            const Quaternionf f = FirstKeyRotation(slot.kind, curve);
            Quaternionf d = Conjugate(f) * v;
            // Takes the sign with the smaller angle, so that scaling by the weight turns the short
            // way round.
            if (d.w < 0.0f)
                d = Quaternionf(-d.x, -d.y, -d.z, -d.w);
            // Blends from the identity to d and normalises: weight 0 gives (0, 0, 0, 1), weight 1
            // gives d itself.
            const Quaternionf l = NormalizedOrIdentity(Quaternionf(d.x * w, d.y * w, d.z * w, 1.0f + (d.w - 1.0f) * w));
            // Multiplied on the right, so the turn applies in the local frame reached so far, and
            // the order of additive states affects the result.
            value = value * l;
        }
        if (!contributed)
            continue;
        if (rotation)
            transform.SetLocalRotationWithoutNotification(NormalizedOrIdentity(value));
        else if (slot.kind == kBindPosition)
            transform.SetLocalPositionWithoutNotification(vector);
        else
            transform.SetLocalScaleWithoutNotification(vector);
    }
}

void Animation::SampleDefaultClip(double time)
{
    AnimationClip* clip = m_Animation;
    GameObject* gameObject = GetGameObjectPtr();
    if (clip == nullptr || gameObject == nullptr)
        return;
    // A wrap mode of 0 on the clip defers to the component's own; any other value on the clip
    // wins.
    SampleAnimation(*gameObject, *clip, float(time), clip->GetWrapMode() != 0 ? clip->GetWrapMode() : m_WrapMode);
}

// Poses a hierarchy from one clip at full weight, without animation states. Each curve is bound
// again on each call and nothing is kept, so it does not disturb the component's slots.
void SampleAnimation(GameObject& gameObject, AnimationClip& clip, float time, int wrapMode)
{
    Transform* root = gameObject.QueryComponent<Transform>();
    if (root == nullptr)
        return;
    // Single-precision bits 0x3C8EFA36, one step above the nearest float to pi / 180.
    constexpr float kSampleDegreesToRadians = 0.0174532942f;
    // An Animator that takes the clip poses the hierarchy itself, from the clip's runtime form.
    Animator* animator = gameObject.QueryComponent<Animator>();
    // The animator gets the time as passed in, before wrapping. Only if it declines the clip are
    // the curves applied here.
    if (animator != nullptr && animator->Sample(clip, time))
        return;
    const float wrapped = WrapTime(time, clip.GetRange(), wrapMode);
    ForEachClipCurve(clip,
                     [&](const CurveID& id, bool usable, void* curve)
                     {
                         if (!usable)
                             return;
                         BoundCurveDeprecated slot;
                         if (!GetAnimationBinder().BindCurve(id, slot, *root))
                             return;
                         if (slot.kind == kBindEulerRotation)
                         {
                             const AnimationCurveVec3& euler = *static_cast<const AnimationCurveVec3*>(curve);
                             const int order = euler.GetRotationOrder();
                             // The order is a plain integer on the curve, so it is checked before
                             // being turned into the enumeration; values out of range fall back to
                             // the default order.
                             const math::RotationOrder checked = order >= 0 && order <= math::kRotationOrderLast
                                                                     ? math::RotationOrder(order)
                                                                     : math::kOrderDefault;
                             static_cast<Transform*>(slot.targetObject)
                                 ->SetLocalRotationWithoutNotification(EulerToQuaternion(
                                     euler.EvaluateClamp(wrapped) * kSampleDegreesToRadians, checked));
                             return;
                         }
                         SlotAccumulator value(slot);
                         // With weight 1 and a single contribution, the sum is the curve's own
                         // value, so this reuses the accumulator's choice by kind.
                         value.Add(curve, wrapped, 1.0f);
                         value.Write();
                         if (!IsTransformKind(slot.kind))
                             AnimationBinder::SetValueAwakeGeneric(slot);
                     });
    // One dispatch for every transform the curves set.
    root->SendTransformChangedToModifiedTransforms();
}

void SampleEulerHint(Transform&, AnimationClip&, float)
{
}
