/*
 * Resolves a blend-shape curve in two steps, so that playback needs no names: GenerateBinding
 * hashes the channel name, and BindValue looks that hash up in the target's mesh and stores the
 * channel's index in the curve. GetFloatValue and SetFloatValue then use that index directly on
 * the renderer. The two path methods translate between curve names and serialized weight paths
 * through the same index. One shared instance serves these calls; it exists between the initialise
 * and the clean-up function.
 */
#include "Runtime/Renderers/BlendShapeAnimationBinding.h"

#include <cctype>
#include <climits>
#include <cstring>

#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

const char* kBlendShapePrefix = "blendShape.";
const char* kBlendShapeSerializedPropertyPath = "m_BlendShapeWeights.Array.data[";

namespace
{
// Also serves as the mark that registration has been done: while it is set, a second
// initialisation does nothing.
BlendshapePropertyBinding* gBinding = nullptr;

enum : int
{
    kSkinnedMeshRendererClassID = 137,
    kBlendShapeCustomBindingType = 20,
    kFloatValueType = 100002,
    kNotBound = -1
};

SkinnedMeshRenderer* AsRenderer(Object* target)
{
    // A null target and an object of another class both give null, so callers need one test.
    return target != nullptr ? dynamic_pptr_cast<SkinnedMeshRenderer>(target) : nullptr;
}

bool StartsWith(const char* text, const char* prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// Leading spaces, an optional sign, then digits up to the first other character; no digits give 0.
// Values beyond the int range saturate instead of overflowing.
int ParseIndex(const char* text)
{
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        // Digits stop counting once the value has passed INT_MAX. The largest value that still
        // takes a digit is 2147483647, which gives at most 21474836479 and fits a long long; the
        // return then clamps it.
        if (value <= INT_MAX)
            value = value * 10 + (*text - '0');
    }
    if (negative)
        value = -value;
    return int(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
}
} // namespace

float BlendshapePropertyBinding::GetFloatValue(const BoundCurve& curve) const
{
    SkinnedMeshRenderer* renderer = AsRenderer(curve.targetObject);
    return renderer != nullptr ? renderer->GetBlendShapeWeight(curve.customValueIndex) : 0.0F;
}

void BlendshapePropertyBinding::SetFloatValue(const BoundCurve& curve, float value) const
{
    if (SkinnedMeshRenderer* renderer = AsRenderer(curve.targetObject))
        renderer->SetBlendShapeWeight(curve.customValueIndex, value);
}

bool BlendshapePropertyBinding::GenerateBinding(const std::string& attribute, bool isPPtrCurve,
                                                GenericBinding& out) const
{
    if (isPPtrCurve || !StartsWith(attribute.c_str(), kBlendShapePrefix))
        return false;
    const size_t prefix = strlen(kBlendShapePrefix);
    // For "blendShape.smile" the hash covers "smile" alone, since BindValue compares it with the
    // hashes of bare channel names.
    out.attribute = CRC32(attribute.data() + prefix, attribute.size() - prefix);
    return true;
}

int BlendshapePropertyBinding::BindValue(Object& target, const GenericBinding& binding, BoundCurve& out) const
{
    const SkinnedMeshRenderer* renderer = AsRenderer(&target);
    const Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    if (mesh == nullptr)
        return kNotBound;
    // The index belongs to the mesh the renderer has now; a mesh with another channel order needs
    // a new binding.
    const int channel = GetChannelIndex(mesh->GetBlendShapeData(), binding.attribute);
    if (channel < 0)
        return kNotBound;
    out.customValueIndex = uint32_t(channel);
    return kFloatValueType;
}

std::string BlendshapePropertyBinding::SerializedPropertyPathToCurveAttribute(Object& target, const char* path) const
{
    if (path == nullptr || !StartsWith(path, kBlendShapeSerializedPropertyPath))
        return std::string();
    // Parsing starts behind the opening bracket and ends at the closing one, so "data[3]" gives 3.
    // Negative and too large indices are turned away below.
    const int index = ParseIndex(path + strlen(kBlendShapeSerializedPropertyPath));
    const SkinnedMeshRenderer* renderer = AsRenderer(&target);
    const Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    if (mesh == nullptr || index < 0 || size_t(index) >= mesh->GetBlendShapeData().channels.size())
        return std::string();
    return std::string(kBlendShapePrefix) + GetChannelName(mesh->GetBlendShapeData(), index);
}

std::string BlendshapePropertyBinding::CurveAttributeToSerializedPath(const BoundCurve& curve) const
{
    return std::string(kBlendShapeSerializedPropertyPath) + std::to_string(curve.customValueIndex) + "]";
}

void InitializeBlendShapeAnimationBindingInterface()
{
    IAnimation* animation = GetIAnimation();
    // Without an animation module gBinding stays null, so a later call can still register.
    if (animation == nullptr || gBinding != nullptr)
        return;
    gBinding = TAVLO_NEW(BlendshapePropertyBinding, kMemAnimation)();
    animation->RegisterIAnimationBinding(kSkinnedMeshRendererClassID, kBlendShapeCustomBindingType, gBinding);
}

void CleanupBlendShapeAnimationBindingInterface()
{
    if (gBinding != nullptr)
        TAVLO_DELETE(gBinding, kMemAnimation);
    // Cleared so that a repeated clean-up does nothing and a new initialisation can create the
    // binding again.
    gBinding = nullptr;
}

BlendshapePropertyBinding* GetBlendShapeAnimationBinding()
{
    return gBinding;
}
