#pragma once
// Lets animation curves drive thirteen float properties of a light (colour channels, cookie size,
// halo, intensity, range, the four shadow floats, spot angle) through the light's own setters, so
// the shared record, derived values, halo and flare stay consistent. Registered with the animation
// module for class 108, custom binding type 25, while the light class is initialised. Main thread.
#include <cstdint>

#include "Runtime/Animation/AnimationBinding.h"

class LightPropertyBinding final : public IAnimationBinding
{
public:
    LightPropertyBinding() { GenerateHashes(); }

    float GetFloatValue(const BoundCurve& curve) const override;
    void SetFloatValue(const BoundCurve& curve, float value) const override;
    void SetPPtrValue(const BoundCurve&, int) const override {}
    int GetPPtrValue(const BoundCurve&) const override { return 0; }
    // The attribute's hash; true for the thirteen properties (whatever the curve's kind).
    bool GenerateBinding(const std::string& attribute, bool isPPtrCurve, GenericBinding& out) const override;
    // 100001 for the halo, 100002 for the other properties, -1 for object-reference curves and
    // anything else. The curve keeps the attribute's hash.
    int BindValue(Object& target, const GenericBinding& binding, BoundCurve& out) const override;
    std::string SerializedPropertyPathToCurveAttribute(Object&, const char*) const override { return std::string(); }

    enum Property
    {
        kColorR,
        kColorG,
        kColorB,
        kColorA,
        kCookieSize,
        kDrawHalo,
        kIntensity,
        kRange,
        kShadowStrength,
        kShadowBias,
        kShadowNormalBias,
        kShadowNearPlane,
        kSpotAngle,
        kPropertyCount
    };

private:
    void GenerateHashes();
    int PropertyOf(uint32_t hash) const;

    uint32_t m_Hashes[kPropertyCount] = {};
};

void InitializeLightAnimationBindingInterface();
// Takes the binding out of the animation module (when one is there), then frees it.
void CleanupLightAnimationBindingInterface();
LightPropertyBinding* GetLightAnimationBinding();
