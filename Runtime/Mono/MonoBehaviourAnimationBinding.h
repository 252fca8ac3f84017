#pragma once
// Lets animation curves switch a script behaviour on and off through "m_Enabled". Registered with
// the animation module for class 114, custom binding type 24, while the behaviour class is
// initialised.
#include "Runtime/Animation/AnimationBinding.h"

class MonoBehaviourPropertyBinding final : public IAnimationBinding
{
public:
    // 1 while the bound behaviour is enabled, else 0.
    float GetFloatValue(const BoundCurve& curve) const override;
    // Enabled for values farther than 0.001 from 0.
    void SetFloatValue(const BoundCurve& curve, float value) const override;
    void SetPPtrValue(const BoundCurve&, int) const override {}
    int GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const std::string& attribute, bool isPPtrCurve, GenericBinding& out) const override;
    // The value type bool (100001).
    int BindValue(Object& target, const GenericBinding& binding, BoundCurve& out) const override;
};

// Creates and registers the binding when an animation module is present; the cleanup frees it.
void InitializeMonoBehaviourAnimationBindingInterface();
void CleanupMonoBehaviourAnimationBindingInterface();
MonoBehaviourPropertyBinding* GetMonoBehaviourAnimationBinding();
