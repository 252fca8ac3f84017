#include "Runtime/Animation/AnimatorBindingWriters.h"

#include "Runtime/Animation/GenericAnimationBindingCache.h"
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
    root.SendTransformChangedToModifiedTransforms();
}

void SetGenericFloatPropertyValues(const AnimatorGenericBindingConstant& constant, const velkran::ValueArray& values)
{
    BoundObjectAwakeRun run;
    const size_t count = std::min(constant.genericBindings.size(), values.m_FloatValues.size());
    for (size_t i = 0; i < count; ++i)
    {
        const BoundCurve& curve = constant.genericBindings[i];
        if (curve.kind != 0 && SetBoundCurveFloatValue(curve, values.m_FloatValues[i]))
            run.Changed(curve.targetObject);
    }
    run.Flush();
}

void SetGenericPPtrPropertyValues(const AnimatorGenericBindingConstant& constant, const velkran::ValueArray& values)
{
    BoundObjectAwakeRun run;
    const size_t count = std::min(constant.genericPPtrBindings.size(), values.m_IntValues.size());
    for (size_t i = 0; i < count; ++i)
    {
        const BoundCurve& curve = constant.genericPPtrBindings[i];
        if (curve.kind != 0 && SetBoundCurveInstanceIDValue(curve, values.m_IntValues[i]))
            run.Changed(curve.targetObject);
    }
    run.Flush();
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
