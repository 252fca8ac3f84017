/*
 * Lets animation curves read and write a renderer's material slots, its shader property values and
 * its receive-shadows switch. For slots and shader properties, GenerateBinding packs the attribute
 * path into a 32-bit word, BindValue turns that word into the bound curve's custom value, and the
 * value getters and setters decode it on each call without handling strings again. A slot curve
 * carries the slot number, a property curve the property index with component and kind bits above
 * it. Property writes go to the renderer's own sheet, which reads consult before the materials.
 * The binding objects live from the Initialize call to the Cleanup call, and their accessors
 * return null outside that span.
 */
#include "Runtime/Renderers/RendererAnimationBinding.h"

#include <cstring>

#include "Runtime/Animation/GenericPropertyBinding.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SharedShaderPropertySheet.h"

namespace
{
enum
{
    // 21 occurs with two meanings: as a binding type it is the key given to
    // RegisterIAnimationBinding, as a class it is what BindValue reports for the values of a slot
    // curve.
    kRendererClassID = 25,
    kMaterialSlotBindingType = 21,
    kMaterialPropertyBindingType = 22,
    kGenericRendererBindingType = 26,
    kMaterialClassID = 21,
    kBoolValueType = 100001,
    kFloatValueType = 100002
};

// The material-property word: bits 0-27 the property, 28-29 the component, 30 a colour letter, 31 a
// float property.
const uint32_t kPropertyMask = 0x0FFFFFFFu;
// These masks take apart the words that GenerateMaterialPropertyAttribute builds with literal
// constants, so a change of the bit layout has to be made in both places.
const uint32_t kFloatPropertyBit = 0x80000000u;
// Real-time lightmap indices end below the two "none" values.
const uint16_t kMaxRealtimeLightmapIndex = 0xFFFD;

Lumivex::FastPropertyName s_EmissionColor("_EmissionColor");

const char kMaterialSlotPrefix[] = "m_Materials.Array.data[";
const char kMaterialPropertyPrefix[] = "material.";

// The three objects are created and cleared together, which is why testing this pointer alone is
// enough to tell whether creation has already happened.
RendererAnimationBinding* gRendererBinding = nullptr;
RendererMaterialAnimationBinding* gMaterialBinding = nullptr;
GenericPropertyBinding* gGenericRendererBinding = nullptr;

// Gives null both for a missing target and for an object that is not a renderer, so callers cover
// the two cases with one test.
Renderer* AsRenderer(Object* target)
{
    return target != nullptr && target->Is<Renderer>() ? static_cast<Renderer*>(target) : nullptr;
}

// Expects a word that has been through BindValue, where the low 28 bits are a property index. A
// word straight from GenerateBinding still holds the name's hash there and would select a wrong
// property.
Lumivex::FastPropertyName BoundProperty(uint32_t word)
{
    Lumivex::FastPropertyName name;
    name.index = int(word & kPropertyMask);
    return name;
}

bool IsFloatProperty(uint32_t word)
{
    return (word & kFloatPropertyBit) != 0;
}

// The result is 0 to 3 and can index a four-component value directly: 0x50000000 gives 1. Words of
// float properties have zeros in these bits.
int BoundComponent(uint32_t word)
{
    return int((word >> 28) & 3u);
}

// The cast is unchecked, so the target must be a renderer; this pair of functions is registered
// under the renderer class.
float GetReceiveShadows(Object& target)
{
    return static_cast<Renderer&>(target).GetReceiveShadows() ? 1.0f : 0.0f;
}

void SetReceiveShadows(Object& target, float value)
{
    // A float curve drives a switch here. Values within 0.001 of zero count as off, so rounding
    // noise does not switch shadows on, while 0.5 and -1 both mean on.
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
    // In "m_Materials.Array.data[2]" the bracket is at index 22, so parsing starts at index 23 and
    // the slot is 2.
    const int slot = StringToInt(attribute.c_str() + open + 1);
    // Float curves are refused because a slot holds an object reference. There is no upper limit
    // at this point: the material count can change after binding, so SetPPtrValue and GetPPtrValue
    // compare against it on each call.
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
    // The slot was stored unsigned; converted back to int, a negative number becomes negative
    // again and fails the range test below.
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
        // Constructing the name registers it, and the object itself is not needed. The word keeps
        // just a hash, so BindValue can find the property later only if the name is known by then.
        const Lumivex::FastPropertyName registered(rest.c_str());
        (void)registered;
        out = (Lumivex::GenerateFastPropertyName28BitHash(rest.c_str()) & 0x0FFFFFFFu) | 0x80000000u;
        return true;
    }
    // Exactly one character may follow the first dot: "_Color.rg" is refused, and so is a property
    // name that itself contains a dot.
    if (rest.size() != dot + 2)
        return false;
    const std::string name = rest.substr(0, dot);
    static const char kLetters[] = "rxgybzaw";
    const char* found = strchr(kLetters, rest[dot + 1]);
    // strchr also matches the terminating zero of the letter string, so a zero character has to be
    // refused separately.
    if (found == nullptr || rest[dot + 1] == '\0')
        return false;
    // The letters stand in pairs, colour letter first, so half the position is the component and
    // an even position marks a colour. 'g' at 2 gives component 1 and colour, 'z' at 5 gives
    // component 2 and no colour.
    const uint32_t component = uint32_t(found - kLetters) / 2;
    const bool colorLetter = ((found - kLetters) % 2) == 0;
    const Lumivex::FastPropertyName registered(name.c_str());
    (void)registered;
    // For "material._Color.g" the upper bits are 0x10000000 for component 1 and 0x40000000 for the
    // colour letter, so the word is the hash with 0x50000000 added.
    out = (Lumivex::GenerateFastPropertyName28BitHash(name.c_str()) & 0x0FFFFFFFu) | (component << 28) |
          (colorLetter ? 0x40000000u : 0u);
    return true;
}

bool RendererMaterialAnimationBinding::GenerateBinding(const std::string& attribute, bool isPPtrCurve,
                                                       GenericBinding& out) const
{
    return GenerateMaterialPropertyAttribute(attribute, isPPtrCurve, out.attribute);
}

int RendererMaterialAnimationBinding::BindValue(Object&, const GenericBinding& binding, BoundCurve& out) const
{
    Lumivex::FastPropertyName name;
    // The hash is resolved to an index once, here, so that sampling needs no lookup by hash. An
    // index of -1 masks to 0x0FFFFFFF, the pattern GetFloatValue and SetFloatValue test for before
    // they use the word.
    name.InitBy28BitHash(binding.attribute & kPropertyMask);
    out.customValueIndex = (binding.attribute & ~kPropertyMask) | (uint32_t(name.index) & kPropertyMask);
    return kFloatValueType;
}

float RendererMaterialAnimationBinding::GetFloatValue(const BoundCurve& curve) const
{
    Renderer* renderer = AsRenderer(curve.targetObject);
    if (renderer == nullptr)
        return 0;
    const uint32_t word = curve.customValueIndex;
    if ((word & kPropertyMask) == kPropertyMask)
        return 0; // the name was never registered
    const Lumivex::FastPropertyName name = BoundProperty(word);
    // The sheet decides for the property as a whole: once it holds the vector, all four components
    // come from it, including those no curve has written.
    if (const ShaderPropertySheet* sheet = renderer->GetCustomProperties())
    {
        if (IsFloatProperty(word))
        {
            const int at = sheet->FindProperty(name, ShaderPropertySheet::kFloat);
            if (at >= 0)
                return sheet->GetFloatValueInsRGBSpace(at);
        }
        else
        {
            const int at = sheet->FindProperty(name, ShaderPropertySheet::kVector);
            if (at >= 0)
                return sheet->GetVectorValueInsRGBSpace(at)[BoundComponent(word)];
        }
    }
    for (int i = 0; i < renderer->GetMaterialCount(); ++i)
    {
        const PPtr<Material> slot(renderer->GetMaterial(i));
        Material* material = slot.IsNull() ? nullptr : static_cast<Material*>(slot);
        if (material == nullptr || !material->HasProperty(name))
            continue;
        if (IsFloatProperty(word))
            return material->GetFloat(name);
        // Curves with x, y, z or w take this path too; the component number picks r, g, b or a in
        // the same order.
        const ColorRGBAf color = material->GetColor(name);
        const float components[4] = {color.r, color.g, color.b, color.a};
        return components[BoundComponent(word)];
    }
    return 0;
}

void RendererMaterialAnimationBinding::SetFloatValue(const BoundCurve& curve, float value) const
{
    Renderer* renderer = AsRenderer(curve.targetObject);
    if (renderer == nullptr)
        return;
    const uint32_t word = curve.customValueIndex;
    if ((word & kPropertyMask) == kPropertyMask)
        return; // the name was never registered: no property to write
    const Lumivex::FastPropertyName name = BoundProperty(word);
    ShaderPropertySheet& sheet = renderer->GetCustomPropertiesRememberToUpdateHash();
    const int component = BoundComponent(word);
    if (IsFloatProperty(word))
        sheet.SetFloat(name, value);
    else
        sheet.SetVectorIndexed(name, component, value, Vector4f(0, 0, 0, 0));
    // Has to follow the write. CopyCustomPropertiesFrom skips its copy when the hashes are equal,
    // so a stale hash would make it compare against values the sheet no longer holds.
    sheet.ComputeHash();

    // Curves are applied red, green, blue: after blue the whole colour is there.
    if (IsFloatProperty(word) || component != 2 || name != s_EmissionColor ||
        renderer->GetLightmapIndex(kDynamicLightmap) > kMaxRealtimeLightmapIndex)
        return;
    IEnlighten* gi = GetIEnlighten();
    // The colour is read back from the sheet because this curve supplies one component; red and
    // green were stored there by earlier calls.
    const int at = sheet.FindProperty(s_EmissionColor, ShaderPropertySheet::kVector);
    if (gi == nullptr || at < 0)
        return;
    const Vector4f emission = sheet.GetVectorValueInsRGBSpace(at);
    gi->FastUpdateEmissive(renderer, ColorRGBAf(emission.x, emission.y, emission.z, emission.w));
}

void InitializeRendererAnimationBindingInterface()
{
    IAnimation* animation = GetIAnimation();
    // Without the animation module nothing is created, and a repeated call changes nothing, so
    // each binding is registered once.
    if (animation == nullptr || gRendererBinding != nullptr)
        return;
    gRendererBinding = TAVLO_NEW(RendererAnimationBinding, kMemAnimation)();
    animation->RegisterIAnimationBinding(kRendererClassID, kMaterialSlotBindingType, gRendererBinding);
    gMaterialBinding = TAVLO_NEW(RendererMaterialAnimationBinding, kMemAnimation)();
    animation->RegisterIAnimationBinding(kRendererClassID, kMaterialPropertyBindingType, gMaterialBinding);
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
    if (gMaterialBinding != nullptr)
        TAVLO_DELETE(gMaterialBinding, kMemAnimation);
    // Clearing the pointers makes the accessors return null and lets a later Initialize call
    // create the bindings again.
    gRendererBinding = nullptr;
    gGenericRendererBinding = nullptr;
    gMaterialBinding = nullptr;
}

RendererMaterialAnimationBinding* GetRendererMaterialAnimationBinding()
{
    return gMaterialBinding;
}

RendererAnimationBinding* GetRendererAnimationBinding()
{
    return gRendererBinding;
}

GenericPropertyBinding* GetGenericRendererAnimationBinding()
{
    return gGenericRendererBinding;
}
