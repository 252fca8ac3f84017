#pragma once
// Lets animation curves named "blendShape.<channel>" drive a skinned mesh renderer's blend-shape
// weights: the name after the prefix is hashed, bound to the index of the mesh's channel with that
// name hash, and the renderer's weight at that index is read and written. Registered with the
// animation module for class 137, custom binding type 20, while the renderer class is initialised.
// Main thread.
#include "Runtime/Animation/AnimationBinding.h"

extern const char* kBlendShapePrefix;
extern const char* kBlendShapeSerializedPropertyPath;

class BlendshapePropertyBinding final : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& curve) const override;
    void SetFloatValue(const BoundCurve& curve, float value) const override;
    // Blend-shape weights have no object-reference curves.
    void SetPPtrValue(const BoundCurve&, int) const override {}
    int GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const std::string& attribute, bool isPPtrCurve, GenericBinding& out) const override;
    // The channel index goes into the curve's value slot; -1 without a mesh, a matching channel, or
    // when the target is no skinned mesh renderer.
    int BindValue(Object& target, const GenericBinding& binding, BoundCurve& out) const override;
    // "m_BlendShapeWeights.Array.data[<i>" to "blendShape.<name of channel i>"; "" when it names none.
    std::string SerializedPropertyPathToCurveAttribute(Object& target, const char* path) const override;
    std::string CurveAttributeToSerializedPath(const BoundCurve& curve) const override;
};

// Creates and registers the binding when an animation module is present; the cleanup frees it (it
// runs at shutdown, after the animation module has stopped using it, so nothing is unregistered).
void InitializeBlendShapeAnimationBindingInterface();
void CleanupBlendShapeAnimationBindingInterface();
BlendshapePropertyBinding* GetBlendShapeAnimationBinding();
