/*
 * Lets animation curves read and write a light's properties by name. Property paths are hashed
 * once into a table; a binding carries only the hash, and each read or write looks it up again to
 * find the property. Writes go through the light's setters or its writable record, so a record
 * held elsewhere is not altered, and they redo the derived values, halo or flare that depend on
 * the property. One shared binding object is registered with the animation module and withdrawn
 * before it is deleted.
 */
#include "Runtime/Lighting/LightAnimationBinding.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Lighting/Light.h"

namespace
{
enum
{
    // Must equal the class ID that Light is registered with in Light.cpp.
    kLightClassID = 108,
    kLightCustomBindingType = 25,
    kBoundBoolProperty = 100001,
    kBoundFloatProperty = 100002
};

// The position in this list is the property number used by the switches below, so the order must
// match the property constants.
const char* const kLightPropertyPaths[LightPropertyBinding::kPropertyCount] = {
    "m_Color.r",     "m_Color.g",  "m_Color.b",
    "m_Color.a",     "m_CookieSize", "m_DrawHalo",
    "m_Intensity",   "m_Range",    "m_Shadows.m_Strength",
    "m_Shadows.m_Bias", "m_Shadows.m_NormalBias", "m_Shadows.m_NearPlane",
    "m_SpotAngle"};

LightPropertyBinding* gLightBinding = nullptr;

uint32_t HashOfPath(const char* path, size_t length)
{
    return CRC32(path, length);
}

// The target is a general object, so its type is checked before the cast; null or another type
// gives null.
Light* AnimatedLightOf(Object* target)
{
    return target != nullptr && target->Is<Light>() ? static_cast<Light*>(target) : nullptr;
}
} // namespace

// Has to run before any lookup, since PropertyOf searches the table filled here.
void LightPropertyBinding::GenerateHashes()
{
    for (int i = 0; i < kPropertyCount; ++i)
        m_Hashes[i] = HashOfPath(kLightPropertyPaths[i], std::strlen(kLightPropertyPaths[i]));
}

// The index of the matching hash is the property number; -1 means that the hash belongs to no
// light property.
int LightPropertyBinding::PropertyOf(uint32_t hash) const
{
    const uint32_t* found = std::find(m_Hashes, m_Hashes + kPropertyCount, hash);
    return found != m_Hashes + kPropertyCount ? int(found - m_Hashes) : -1;
}

// The hash is written to the result even when the path is unknown, so callers must go by the
// return value.
bool LightPropertyBinding::GenerateBinding(const std::string& attribute, bool, GenericBinding& out) const
{
    out.attribute = HashOfPath(attribute.data(), attribute.size());
    return PropertyOf(out.attribute) >= 0;
}

int LightPropertyBinding::BindValue(Object&, const GenericBinding& binding, BoundCurve& out) const
{
    if (binding.isPPtrCurve)
        return kUnbound;
    // Stores the hash itself, not the property number, which is why reading and writing call
    // PropertyOf again.
    out.customValueIndex = binding.attribute;
    const int property = PropertyOf(binding.attribute);
    if (property < 0)
        return kUnbound;
    return property == kDrawHalo ? kBoundBoolProperty : kBoundFloatProperty;
}

float LightPropertyBinding::GetFloatValue(const BoundCurve& curve) const
{
    const Light* light = AnimatedLightOf(curve.targetObject);
    if (light == nullptr)
        return 0.0f;
    const SharedLightData& data = light->GetLightData();
    switch (PropertyOf(curve.customValueIndex))
    {
        case kColorR: return data.m_Color.r;
        case kColorG: return data.m_Color.g;
        case kColorB: return data.m_Color.b;
        case kColorA: return data.m_Color.a;
        case kCookieSize: return data.m_CookieSize;
        case kDrawHalo: return data.m_DrawHalo ? 1.0f : 0.0f;
        case kIntensity: return data.m_Intensity;
        // An area light reports the range computed from its intensity and size, not the stored
        // one.
        case kRange: return data.m_Type == kLightArea ? data.CalculateAreaRange() : data.m_Range;
        case kShadowStrength: return data.m_Shadows.m_Strength;
        case kShadowBias: return data.m_Shadows.m_Bias;
        case kShadowNormalBias: return data.m_Shadows.m_NormalBias;
        case kShadowNearPlane: return data.m_Shadows.m_NearPlane;
        case kSpotAngle: return data.m_SpotAngle;
        default: return 0.0f;
    }
}

void LightPropertyBinding::SetFloatValue(const BoundCurve& curve, float value) const
{
    Light* light = AnimatedLightOf(curve.targetObject);
    if (light == nullptr)
        return;
    const int property = PropertyOf(curve.customValueIndex);
    switch (property)
    {
        case kColorR:
        case kColorG:
        case kColorB:
        case kColorA:
        {
            // Indexed by the distance from kColorR, so the four colour constants must be
            // consecutive: blue gives 2 and selects b.
            static float ColorRGBAf::* const kChannels[] = {&ColorRGBAf::r, &ColorRGBAf::g, &ColorRGBAf::b,
                                                            &ColorRGBAf::a};
            // Works on a copy so that the other three channels survive, and hands it to SetColor,
            // which unshares and recomputes.
            ColorRGBAf color = light->GetColor();
            color.*kChannels[property - kColorR] = value;
            light->SetColor(color);
            return;
        }
        case kCookieSize:
            light->GetWritableLightData().m_CookieSize = value;
            // Raises a negative size to 0 before the derived values are rebuilt.
            light->CheckConsistency();
            light->Precalc();
            return;
        case kDrawHalo:
            light->GetWritableLightData().m_DrawHalo = value != 0.0f;
            // Nothing computed by Precalc depends on this flag, so refreshing the halo entry is
            // enough.
            light->SetupHalo();
            return;
        case kIntensity:
            light->SetIntensity(value);
            return;
        case kRange:
            // Written as a comparison so that NaN ends up as 0 too.
            light->GetWritableLightData().m_Range = value > 0.0f ? value : 0.0f;
            light->Precalc();
            return;
        // Stored as they come: the next consistency check clamps them.
        case kShadowStrength: light->GetWritableLightData().m_Shadows.m_Strength = value; return;
        case kShadowBias: light->GetWritableLightData().m_Shadows.m_Bias = value; return;
        case kShadowNormalBias: light->GetWritableLightData().m_Shadows.m_NormalBias = value; return;
        case kShadowNearPlane: light->GetWritableLightData().m_Shadows.m_NearPlane = value; return;
        case kSpotAngle:
            light->GetWritableLightData().m_SpotAngle = value;
            // The angle must be limited to 1 to 179 before Precalc divides by its sine and cosine.
            light->CheckConsistency();
            light->Precalc();
            return;
        default: return;
    }
}

// Does nothing without an animation module or when already registered, so a later call can still
// succeed and a repeated one does not leak a binding.
void InitializeLightAnimationBindingInterface()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || gLightBinding != nullptr)
        return;
    gLightBinding = TAVLO_NEW(LightPropertyBinding, kMemAnimation)();
    animation->RegisterIAnimationBinding(kLightClassID, kLightCustomBindingType, gLightBinding);
}

void CleanupLightAnimationBindingInterface()
{
    if (gLightBinding == nullptr)
        return;
    // The module would otherwise keep calling a freed binding.
    if (IAnimation* animation = GetIAnimation())
        animation->RegisterIAnimationBinding(kLightClassID, kLightCustomBindingType, nullptr);
    TAVLO_DELETE(gLightBinding, kMemAnimation);
    gLightBinding = nullptr;
}

// Null before registration and after clean-up. The binding stays owned here, so callers must not
// delete it.
LightPropertyBinding* GetLightAnimationBinding()
{
    return gLightBinding;
}
