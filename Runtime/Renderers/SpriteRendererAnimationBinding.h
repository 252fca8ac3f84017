#pragma once
// Lets object-reference curves named "m_Sprite" swap the sprite of a sprite renderer. Registered
// with the animation module for class 212, custom binding type 23, while the renderer class is
// initialised. Main thread.
#include "Runtime/Animation/AnimationBinding.h"

class SpriteRendererAnimationBinding final : public IAnimationBinding
{
public:
    // m_Sprite is the only property: there are no float values.
    float GetFloatValue(const BoundCurve&) const override { return 0; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    void SetPPtrValue(const BoundCurve& curve, int instanceID) const override;
    int GetPPtrValue(const BoundCurve& curve) const override;
    bool GenerateBinding(const std::string& attribute, bool isPPtrCurve, GenericBinding& out) const override;
    // The referenced objects are sprites (213).
    int BindValue(Object& target, const GenericBinding& binding, BoundCurve& out) const override;
};

// Creates and registers the binding when an animation module is present; the cleanup frees it.
void InitializeSpriteRendererAnimationBindingInterface();
void CleanupSpriteRendererAnimationBindingInterface();
SpriteRendererAnimationBinding* GetSpriteRendererAnimationBinding();
