#pragma once
// Lets animation clips drive a rect transform's local z ("m_LocalPosition.z"); its x and y belong to
// the layout. Registered with the animation module for class 224, custom binding type 28, while the
// rect transform class is initialised.
#include "Runtime/Animation/AnimationBinding.h"

extern const char* kRectTransformSerializedPropertyPath;

class RectTransformPropertyBinding final : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& curve) const override;
    // Writes z without notification and awakes the target with mode 16; nothing when z is unchanged.
    void SetFloatValue(const BoundCurve& curve, float value) const override;
    void SetPPtrValue(const BoundCurve&, int) const override {}
    int GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const std::string& attribute, bool isPPtrCurve, GenericBinding& out) const override;
    int BindValue(Object& target, const GenericBinding& binding, BoundCurve& out) const override;
    std::string SerializedPropertyPathToCurveAttribute(Object& target, const char* path) const override;
    std::string CurveAttributeToSerializedPath(const BoundCurve& curve) const override;
};

// Creates and registers the binding when an animation module is present; the cleanup frees it.
void InitializeRectTransformAnimationBindingInterface();
void CleanupRectTransformAnimationBindingInterface();
RectTransformPropertyBinding* GetRectTransformAnimationBinding();
