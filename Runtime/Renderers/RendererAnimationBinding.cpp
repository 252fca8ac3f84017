#include "Runtime/Renderers/RendererAnimationBinding.h"

#include <cstring>

#include "Runtime/Animation/GenericPropertyBinding.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
enum
{
    kRendererClassID = 25,
    kMaterialSlotBindingType = 21,
    kGenericRendererBindingType = 26,
    kMaterialClassID = 21,
    kBoolValueType = 100001
};

const char kMaterialSlotPrefix[] = "m_Materials.Array.data[";
const char kMaterialPropertyPrefix[] = "material.";

RendererAnimationBinding* gRendererBinding = nullptr;
GenericPropertyBinding* gGenericRendererBinding = nullptr;

Renderer* AsRenderer(Object* target)
{
    return target != nullptr && target->Is<Renderer>() ? static_cast<Renderer*>(target) : nullptr;
}

float GetReceiveShadows(Object& target)
{
    return static_cast<Renderer&>(target).GetReceiveShadows() ? 1.0f : 0.0f;
}

void SetReceiveShadows(Object& target, float value)
{
    static_cast<Renderer&>(target).SetReceiveShadows(value > 0.001f || value < -0.001f);
}
} // namespace

bool RendererAnimationBinding::GenerateBinding(const std::string& attribute, bool isPPtrCurve,
                                               GenericBinding& out) const
{
    if (attribute.empty())
        return false;
    const size_t open = attribute.find('[');
    if (open == std::string::npos || attribute.find(']') == std::string::npos ||
        attribute.compare(0, sizeof(kMaterialSlotPrefix) - 1, kMaterialSlotPrefix) != 0)
        return false;
    const int slot = StringToInt(attribute.c_str() + open + 1);
    if (slot == -1 || !isPPtrCurve)
        return false;
    out.attribute = uint32_t(slot);
    return true;
}

int RendererAnimationBinding::BindValue(Object&, const GenericBinding& binding, BoundCurve& out) const
{
    out.customValueIndex = binding.attribute;
    return kMaterialClassID;
}

void RendererAnimationBinding::SetPPtrValue(const BoundCurve& curve, int instanceID) const
{
    Renderer* renderer = AsRenderer(curve.targetObject);
    const int slot = int(curve.customValueIndex);
    if (renderer != nullptr && slot >= 0 && slot < renderer->GetMaterialCount())
        renderer->SetMaterial(PPtr<Material>(instanceID), slot);
}

int RendererAnimationBinding::GetPPtrValue(const BoundCurve& curve) const
{
    const Renderer* renderer = AsRenderer(curve.targetObject);
    const int slot = int(curve.customValueIndex);
    if (renderer != nullptr && slot >= 0 && slot < renderer->GetMaterialCount())
        return renderer->GetMaterial(slot);
    return 0;
}

bool GenerateMaterialPropertyAttribute(const std::string& attribute, bool isPPtrCurve, uint32_t& out)
{
    const size_t prefix = sizeof(kMaterialPropertyPrefix) - 1;
    if (isPPtrCurve || attribute.compare(0, prefix, kMaterialPropertyPrefix) != 0)
        return false;
    const std::string rest = attribute.substr(prefix);
    const size_t dot = rest.find('.');
    if (dot == std::string::npos)
    {
        const Lumivex::FastPropertyName registered(rest.c_str());
        (void)registered;
        out = (Lumivex::GenerateFastPropertyName28BitHash(rest.c_str()) & 0x0FFFFFFFu) | 0x80000000u;
        return true;
    }
    if (rest.size() != dot + 2)
        return false;
    const std::string name = rest.substr(0, dot);
    static const char kLetters[] = "rxgybzaw";
    const char* found = strchr(kLetters, rest[dot + 1]);
    if (found == nullptr || rest[dot + 1] == '\0')
        return false;
    const uint32_t component = uint32_t(found - kLetters) / 2;
    const bool colorLetter = ((found - kLetters) % 2) == 0;
    const Lumivex::FastPropertyName registered(name.c_str());
    (void)registered;
    out = (Lumivex::GenerateFastPropertyName28BitHash(name.c_str()) & 0x0FFFFFFFu) | (component << 28) |
          (colorLetter ? 0x40000000u : 0u);
    return true;
}

void InitializeRendererAnimationBindingInterface()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || gRendererBinding != nullptr)
        return;
    gRendererBinding = TAVLO_NEW(RendererAnimationBinding, kMemAnimation)();
    animation->RegisterIAnimationBinding(kRendererClassID, kMaterialSlotBindingType, gRendererBinding);
    gGenericRendererBinding = TAVLO_NEW(GenericPropertyBinding, kMemAnimation)();
    gGenericRendererBinding->Register("m_ReceiveShadows", kBoolValueType, &GetReceiveShadows, &SetReceiveShadows);
    animation->RegisterIAnimationBinding(kRendererClassID, kGenericRendererBindingType, gGenericRendererBinding);
}

void CleanupRendererAnimationBindingInterface()
{
    if (gRendererBinding != nullptr)
        TAVLO_DELETE(gRendererBinding, kMemAnimation);
    if (gGenericRendererBinding != nullptr)
        TAVLO_DELETE(gGenericRendererBinding, kMemAnimation);
    gRendererBinding = nullptr;
    gGenericRendererBinding = nullptr;
}

RendererAnimationBinding* GetRendererAnimationBinding()
{
    return gRendererBinding;
}

GenericPropertyBinding* GetGenericRendererAnimationBinding()
{
    return gGenericRendererBinding;
}
