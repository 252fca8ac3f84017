#pragma once
// Animation of state every renderer has: the material in a slot (object-reference curves on
// "m_Materials.Array.data[<slot>]", class 25, custom binding type 21), shader properties of its
// materials ("material.<name>[.<letter>]", type 22), written into the renderer's own property values
// and never into the shared materials, and the receive-shadows switch ("m_ReceiveShadows", a generic
// float property, type 26). Created and registered while the renderer class is initialised. Main
// thread; calls for one renderer must not overlap each other or other changes of that renderer.
#include <cstdint>
#include <string>

#include "Runtime/Animation/AnimationBinding.h"

class GenericPropertyBinding;

class RendererAnimationBinding final : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve&) const override { return 0; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    // Slots outside the renderer's material count are ignored and read as 0.
    void SetPPtrValue(const BoundCurve& curve, int instanceID) const override;
    int GetPPtrValue(const BoundCurve& curve) const override;
    bool GenerateBinding(const std::string& attribute, bool isPPtrCurve, GenericBinding& out) const override;
    // The curve yields materials (21).
    int BindValue(Object& target, const GenericBinding& binding, BoundCurve& out) const override;
};

class RendererMaterialAnimationBinding final : public IAnimationBinding
{
public:
    // The renderer's own value when it holds the property, else the first material in slot order
    // that has it, else 0.
    float GetFloatValue(const BoundCurve& curve) const override;
    // Into the renderer's own values (a vector that did not exist starts from zeros). The blue
    // component of "_EmissionColor" on a renderer with a real-time lightmap also hands the colour
    // to the real-time GI module, so that it updates once after red, green and blue.
    void SetFloatValue(const BoundCurve& curve, float value) const override;
    void SetPPtrValue(const BoundCurve&, int) const override {}
    int GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const std::string& attribute, bool isPPtrCurve, GenericBinding& out) const override;
    // The curve's word keeps the component bits and carries the property's identifier; the value
    // is a float (100002).
    int BindValue(Object& target, const GenericBinding& binding, BoundCurve& out) const override;
};

// The attribute word of a material-property curve ("material.<name>" for a float,
// "material.<name>.<letter>" for one component): bits 0-27 the name's 28-bit hash, 28-29 the
// component, 30 set for a colour letter, 31 set for a float. False for anything else.
bool GenerateMaterialPropertyAttribute(const std::string& attribute, bool isPPtrCurve, uint32_t& out);

void InitializeRendererAnimationBindingInterface();
void CleanupRendererAnimationBindingInterface();
RendererAnimationBinding* GetRendererAnimationBinding();
RendererMaterialAnimationBinding* GetRendererMaterialAnimationBinding();
GenericPropertyBinding* GetGenericRendererAnimationBinding();
