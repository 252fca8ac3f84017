#include "Runtime/Animation/AnimatorBindingWriters.h"

#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Velkran/Skeleton.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TransformSpatial.h"

namespace TavloEngine
{
namespace Animation
{
namespace
{
template<class Visit>
void ForEachCurveArray(AnimatorGenericBindingConstant& constant, Visit visit)
{
    visit(constant.transformBindings, true);
    visit(constant.genericBindings, false);
    visit(constant.genericPPtrBindings, false);
}
} // namespace

void SetGenericTransformPropertyValues(const AnimatorGenericBindingConstant& constant,
                                       const velkran::ValueArray& values, const Transform* skip)
{
    size_t positions = 0, rotations = 0, scales = 0;
    for (const BoundCurve& curve : constant.transformBindings)
    {
        Transform* transform = static_cast<Transform*>(curve.targetObject);
        if (transform == skip)
            transform = nullptr;
        switch (curve.kind)
        {
        case kBindPosition:
            if (transform != nullptr && positions < values.m_PositionValues.size())
                transform->SetLocalPositionWithoutNotification(values.m_PositionValues[positions]);
            ++positions;
            break;
        case kBindScale:
            if (transform != nullptr && scales < values.m_ScaleValues.size())
                transform->SetLocalScaleWithoutNotification(values.m_ScaleValues[scales]);
            ++scales;
            break;
        case kBindRotation:
        case kBindEulerRotation:
            if (transform != nullptr && rotations < values.m_QuaternionValues.size())
                transform->SetLocalRotationWithoutNotification(
                    TransformMath::NormalizeSafe(values.m_QuaternionValues[rotations]));
            ++rotations;
            break;
        default:
            break;
        }
    }
}

bool HasGenericRootTransformPropertyValues(const AnimatorGenericBindingConstant& constant, bool scaleOnly)
{
    if (scaleOnly)
        return constant.rootScaleValueIndex != -1;
    return constant.rootPositionValueIndex != -1 || constant.rootRotationValueIndex != -1 ||
           constant.rootScaleValueIndex != -1;
}

void SetGenericRootTransformPropertyValues(const AnimatorGenericBindingConstant& constant,
                                           const velkran::ValueArray& values, Transform& root, bool rootMotionHandled)
{
    const auto fits = [](int32_t index, size_t size) { return index >= 0 && size_t(index) < size; };
    if (!rootMotionHandled)
    {
        if (fits(constant.rootPositionValueIndex, values.m_PositionValues.size()))
            root.SetLocalPositionWithoutNotification(values.m_PositionValues[size_t(constant.rootPositionValueIndex)]);
        if (fits(constant.rootRotationValueIndex, values.m_QuaternionValues.size()))
            root.SetLocalRotationWithoutNotification(
                TransformMath::NormalizeSafe(values.m_QuaternionValues[size_t(constant.rootRotationValueIndex)]));
    }
    if (fits(constant.rootScaleValueIndex, values.m_ScaleValues.size()))
        root.SetLocalScaleWithoutNotification(values.m_ScaleValues[size_t(constant.rootScaleValueIndex)]);
}

// Slots ahead of the write whose target is fetched; a null address fetches nothing.
constexpr size_t kPrefetchDistance = 16;

void SetGenericFloatPropertyValues(const AnimatorGenericBindingConstant& constant, const velkran::ValueArray& values)
{
    const size_t count = std::min(constant.genericBindings.size(), values.m_FloatValues.size());
    const BoundCurve* curves = constant.genericBindings.data();
    const float* next = values.m_FloatValues.data();
    // The owner of the changed slots being written, woken when a changed slot of another object
    // comes (or at the end).
    Object* current = nullptr;
    size_t i = 0;
    while (i < count)
    {
        // Each write reads the old value first (to know whether it changed): the slots ahead are
        // fetched so that read does not wait on memory.
        if (i + kPrefetchDistance < count)
            __builtin_prefetch(curves[i + kPrefetchDistance].valueAddress, 1);
        const float value = next[i];
        const BoundCurve& curve = curves[i++];
        bool changed;
        if (curve.kind == kBindFloatFieldKind)
        {
            float& stored = *static_cast<float*>(curve.valueAddress);
            // A not-a-number never equals, so it always counts as a change.
            changed = !(stored == value);
            stored = value;
        }
        else
            changed = curve.kind != 0 && SetBoundCurveOtherFloatValue(curve, value);
        if (!changed)
            continue;
        if (curve.targetObject != current)
        {
            if (current != nullptr)
                BoundCurveValueAwakeGeneric(*current);
            current = curve.targetObject;
        }
        // The plain fields of this object that follow wake no one whether they change or not: they
        // are only stored, with no read of the old value.
        while (i < count && curves[i].kind == kBindFloatFieldKind && curves[i].targetObject == current)
        {
            *static_cast<float*>(curves[i].valueAddress) = next[i];
            ++i;
        }
    }
    if (current != nullptr)
        BoundCurveValueAwakeGeneric(*current);
}

void SetGenericPPtrPropertyValues(const AnimatorGenericBindingConstant& constant, const velkran::ValueArray& values)
{
    BoundObjectAwakeRun run;
    const size_t count = std::min(constant.genericPPtrBindings.size(), values.m_IntValues.size());
    const BoundCurve* curves = constant.genericPPtrBindings.data();
    for (size_t i = 0; i < count; ++i)
    {
        if (i + kPrefetchDistance < count)
            __builtin_prefetch(curves[i + kPrefetchDistance].valueAddress, 1);
        const BoundCurve& curve = curves[i];
        if (curve.kind != 0 && SetBoundCurveInstanceIDValue(curve, values.m_IntValues[i]))
            run.Changed(curve.targetObject);
    }
    run.Flush();
}

namespace
{
float Dot3(math::float4v a, math::float4v b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
} // namespace

void SetExposedSkeletonTransforms(const AvatarBindingConstant& bindings, const velkran::skeleton::Skeleton& skeleton,
                                  const velkran::skeleton::SkeletonPoseX& local, const math::AffinePose& global)
{
    if (local.m_X.empty() || bindings.exposedTransforms.empty())
        return;
    const velkran::animation::xform& root = local.m_X[0];
    const Vector3f reciprocal = velkran::animation::ReciprocalSafe(root.s);
    const Quaternionf inverse = Conjugate(NormalizeSafe(root.q));
    // inverse(root) = S^-1 R^-1 T^-1: the rows of the turn and move scaled by the reciprocal.
    math::affineX toRoot = math::AffineInverseTR(root.t, root.q);
    const math::float4v rows{reciprocal.x, reciprocal.y, reciprocal.z, 1.0f};
    for (math::float4v& column : toRoot.c)
        column *= rows;
    for (size_t i = 0; i < bindings.exposedTransforms.size(); ++i)
    {
        const ExposedTransform& exposed = bindings.exposedTransforms[i];
        const int node = exposed.skeletonNodeIndex;
        if (exposed.transform == nullptr || node < 0 || size_t(node) >= global.size())
            continue;
        const math::affineX m = math::Mul(toRoot, global[size_t(node)]);
        // The root's negative scale components mirror the global rotation below the root's turn
        // (SkeletonGetGlobalRotation); mirrored back, it is the turn of M.
        const Quaternionf rotation = NormalizeSafe(velkran::skeleton::MirrorByScaleSigns(
            inverse * velkran::skeleton::SkeletonGetGlobalRotation(skeleton, local, node), root.s));
        exposed.transform->SetLocalPositionWithoutNotification(Vector3f(m.c[3][0], m.c[3][1], m.c[3][2]));
        exposed.transform->SetLocalRotationWithoutNotification(rotation);
        if (i < bindings.exposedTransformNeedsScale.size() && bindings.exposedTransformNeedsScale[i] != 0)
        {
            // Each axis' length along the turned axis: the scale in the rotation's frame.
            const math::affineX turn = math::AffineFromXform({Vector3f(0.0f, 0.0f, 0.0f), rotation, Vector3f(1, 1, 1)});
            exposed.transform->SetLocalScaleWithoutNotification(
                Vector3f(Dot3(turn.c[0], m.c[0]), Dot3(turn.c[1], m.c[1]), Dot3(turn.c[2], m.c[2])));
        }
    }
}

void SetTransformPropertyApplyMainThread(Transform& root, const AnimatorGenericBindingConstant*,
                                         const AvatarBindingConstant*)
{
    root.SendTransformChangedToModifiedTransforms();
}

void SetFlattenedSkeletonTransformsMainThread(Transform& root, const AvatarBindingConstant*)
{
    root.SendTransformChangedToModifiedTransforms();
}

namespace
{
template<class Visit>
void ForEachAvatarBindingTransform(const AvatarBindingConstant& bindings, Visit visit)
{
    for (Transform* transform : bindings.skeletonBindings)
        if (transform != nullptr)
            visit(*transform);
    for (const ExposedTransform& exposed : bindings.exposedTransforms)
        if (exposed.transform != nullptr)
            visit(*exposed.transform);
}
} // namespace

void RegisterAvatarBindingObjects(AvatarBindingConstant& bindings)
{
    ForEachAvatarBindingTransform(bindings,
                                  [&](Transform& transform)
                                  {
                                      if (!transform.HasEvent(&AvatarBindingCallback, &bindings))
                                          transform.AddEvent(&AvatarBindingCallback, &bindings);
                                  });
}

void UnregisterAvatarBindingObjects(AvatarBindingConstant& bindings)
{
    ForEachAvatarBindingTransform(bindings, [&](Transform& transform)
                                  { transform.RemoveEvent(&AvatarBindingCallback, &bindings); });
}

void AvatarBindingCallback(void* userData, void* sender, int eventCode)
{
    if (eventCode != kWillDestroyObject || userData == nullptr)
        return;
    InvalidateAvatarBindingObject(*static_cast<AvatarBindingConstant*>(userData), static_cast<const Object*>(sender));
}

void InvalidateAvatarBindingObject(AvatarBindingConstant& bindings, const Object* object)
{
    for (Transform*& transform : bindings.skeletonBindings)
        if (transform == object)
            transform = nullptr;
    for (ExposedTransform& exposed : bindings.exposedTransforms)
        if (exposed.transform == object)
            exposed.transform = nullptr;
}

void RegisterGenericBindingObjects(AnimatorGenericBindingConstant& constant)
{
    ForEachCurveArray(constant,
                      [&](std::vector<BoundCurve>& curves, bool)
                      {
                          for (const BoundCurve& curve : curves)
                              if (curve.targetObject != nullptr &&
                                  !curve.targetObject->HasEvent(&GenericBindingCallback, &constant))
                                  curve.targetObject->AddEvent(&GenericBindingCallback, &constant);
                      });
}

void UnregisterGenericBindingObjects(AnimatorGenericBindingConstant& constant)
{
    ForEachCurveArray(constant,
                      [&](std::vector<BoundCurve>& curves, bool)
                      {
                          for (const BoundCurve& curve : curves)
                              if (curve.targetObject != nullptr)
                                  curve.targetObject->RemoveEvent(&GenericBindingCallback, &constant);
                      });
}

void GenericBindingCallback(void* userData, void* sender, int eventCode)
{
    if (eventCode != kWillDestroyObject || userData == nullptr)
        return;
    auto& constant = *static_cast<AnimatorGenericBindingConstant*>(userData);
    const Object* destroyed = static_cast<const Object*>(sender);
    ForEachCurveArray(constant,
                      [&](std::vector<BoundCurve>& curves, bool transforms)
                      {
                          for (BoundCurve& curve : curves)
                          {
                              if (curve.targetObject != destroyed)
                                  continue;
                              const uint32_t kind = curve.kind;
                              curve = BoundCurve();
                              if (transforms)
                                  curve.kind = kind;
                          }
                      });
}
} // namespace Animation
} // namespace TavloEngine
