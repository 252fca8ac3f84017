#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralVisibility.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Procedural/ProceduralMaterialData.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Textures/Texture.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(ProceduralMaterial, "ProceduralMaterial", "", 185, kClassSealed, nullptr,
                                 &ProceduralMaterial::PostInitializeClass, &ProceduralMaterial::CleanupClass);

namespace
{
// Textures sit below this subsystem: it tells them what follows their reload.
RegisterRuntimeInitializeAndCleanup
    s_ProceduralMaterialReloadRegistration([](void*)
                                           { Texture::SetProceduralMaterialReloadAll(&ProceduralMaterial::ReloadAll); },
                                           [](void*) { Texture::SetProceduralMaterialReloadAll(nullptr); });

int s_ProcessorUsage = 0;
} // namespace

std::vector<std::string> SubstanceInput::GetEnumOptions() const
{
    std::vector<std::string> options;
    for (const SubstanceEnumItem& item : enumValues)
        options.push_back(item.text);
    return options;
}

ProceduralTexture* ProceduralTextureData::GetProceduralTexture() const
{
    return texture;
}

void ProceduralMaterial::PostInitializeClass()
{
    SubstanceSystem::Initialize();
}

void ProceduralMaterial::CleanupClass()
{
    SubstanceSystem::Shutdown();
}

ProceduralMaterial::~ProceduralMaterial()
{
    SetSubstanceData(nullptr);
}

void ProceduralMaterial::SetSubstanceData(SubstanceData* data)
{
    if (m_HoldsSubstanceData && m_SubstanceData)
        m_SubstanceData->Release();
    m_SubstanceData = data;
    m_HoldsSubstanceData = false;
}

void ProceduralMaterial::SetData(const ProceduralMaterialData& data)
{
    if (SubstanceData* substance = data.GetSubstanceData(); substance != m_SubstanceData)
    {
        if (substance)
            substance->Retain();
        SetSubstanceData(substance);
        m_HoldsSubstanceData = substance != nullptr;
    }
    // Values set since the copy was queued stay: the copy's inputs bring their kit indices and UIDs,
    // the material keeps what scripts set meanwhile (matched by position).
    std::vector<SubstanceInput> kept;
    kept.swap(m_Inputs);
    m_Inputs = data.m_Inputs;
    for (size_t i = 0; i < std::min(kept.size(), m_Inputs.size()); ++i)
    {
        m_Inputs[i].value = kept[i].value;
        m_Inputs[i].texture = kept[i].texture;
    }
    m_Textures = data.m_Textures;
    constexpr uint32_t kTaken = kProceduralFlagBroken | kProceduralFlagLoading;
    m_Flags = (m_Flags & ~kTaken) | (data.m_Flags & kTaken);
}

void ProceduralMaterial::RebuildTextures()
{
    // A broken material generates nothing, so a count taken for it would never be given back.
    if ((m_Flags & kProceduralFlagBroken) != 0 || (IsWorldPlaying() && m_LoadingBehavior == kProceduralBakeAndDiscard))
        return;
    ++m_PendingGenerations;
    if (SubstanceSystem* system = GetSubstanceSystemPtr())
        system->QueueSubstance(this, false);
}

void ProceduralMaterial::RebuildTexturesImmediately()
{
    RebuildTextures();
    if (SubstanceSystem* system = GetSubstanceSystemPtr())
        system->WaitFinished(this);
}

void ProceduralMaterial::UpdateAnimation(float time)
{
    if (m_AnimationUpdateRate <= 0)
        return;
    if (time >= m_LastAnimationTime && time <= m_LastAnimationTime + float(m_AnimationUpdateRate) / 1000.0f)
        return;
    m_LastAnimationTime = time;
    if (FindInput("$time") != nullptr)
        SetSubstanceVector("$time", Vector4f(time, 0.0f, 0.0f, 0.0f));
    RebuildTextures();
}

void ProceduralMaterial::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Material::AwakeFromLoad(mode);
    AwakeDependencies();
    SubstanceSystem* system = GetSubstanceSystemPtr();
    // Only the generating behaviours make their textures at load.
    const bool generates = m_LoadingBehavior == kProceduralGenerate || m_LoadingBehavior == kProceduralCache;
    if (generates && (m_Flags & kProceduralFlagBroken) == 0 && system != nullptr)
    {
        m_PendingGenerations = 1;
        system->QueueSubstance(this, false);
    }
    if (system)
        system->NotifySubstanceCreation(this);
}

void ProceduralMaterial::AwakeDependencies()
{
    if (m_Textures.empty())
    {
        m_Flags |= kProceduralFlagBroken;
        return;
    }
    // A reference that resolves to nothing is cleared.
    if (static_cast<SubstanceArchive*>(m_SubstancePackage) == nullptr)
        m_SubstancePackage = nullptr;
    if (m_SubstancePackage.IsNull() && m_LoadingBehavior != kProceduralBakeAndDiscard)
    {
        m_Flags |= kProceduralFlagBroken;
        return;
    }
    for (SubstanceInput& input : m_Inputs)
        if (input.type == kSubstanceTexture && static_cast<Texture*>(input.texture) == nullptr)
            input.texture = nullptr;
    for (ProceduralTextureData& data : m_Textures)
    {
        ProceduralTexture* texture = data.texture;
        if (texture == nullptr)
        {
            data.texture = nullptr;
            m_Flags |= kProceduralFlagBroken;
            return;
        }
        if (texture->GetProceduralMaterial() == nullptr)
            texture->SetProceduralMaterial(this);
    }
}

void ProceduralMaterial::MainThreadCleanup()
{
    if (SubstanceSystem* system = GetSubstanceSystemPtr(); system && (m_Flags & kProceduralFlagAnimated) != 0)
        system->RemoveFromAnimatedSubstanceList(GetInstanceID());
    Material::MainThreadCleanup();
}

void ProceduralMaterial::ReloadAll(bool unload, bool load)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<ProceduralMaterial>(), found);
    SubstanceSystem* system = GetSubstanceSystemPtr();
    if (found.empty() || system == nullptr)
        return;
    system->WaitFinished();
    const bool playing = IsWorldPlaying();
    for (Object* object : found)
    {
        ProceduralMaterial* material = static_cast<ProceduralMaterial*>(object);
        bool regenerate = load;
        if (unload)
            for (const ProceduralTextureData& data : material->m_Textures)
                if (ProceduralTexture* texture = data.texture)
                {
                    if (texture->m_GenerationState == ProceduralTexture::kGenerated)
                        texture->UnloadFromGfxDevice(false);
                    else
                        regenerate = false;
                }
        material->m_Flags |= kProceduralFlagReloaded;
        if (regenerate && !(playing && material->m_LoadingBehavior == kProceduralBakeAndDiscard))
            material->RebuildTextures();
    }
    system->WaitFinished();
}

void ProceduralMaterial::ThrowOrWarnIfMaterialIsFrozen(const char* call) const
{
    if ((m_Flags & kFrozen) == 0)
        return;
    Scripting::RaiseInvalidOperationException(
        "ProceduralMaterial %s has been frozen with FreezeAndReleaseSourceData() and %s() cannot be used anymore.",
        GetName(), call);
}

const SubstanceInput* ProceduralMaterial::FindInput(const std::string& name) const
{
    for (const SubstanceInput& input : m_Inputs)
        if (input.name == name)
            return &input;
    return nullptr;
}

SubstanceInput* ProceduralMaterial::InputToSet(const std::string& name)
{
    if (m_LoadingBehavior == kProceduralBakeAndDiscard)
    {
        ErrorString(Format("ProceduralMaterial %s is in 'BakeAndDiscard' mode and its inputs cannot be set.", GetName())
                        .c_str());
        return nullptr;
    }
    return const_cast<SubstanceInput*>(FindInput(name));
}

bool ProceduralMaterial::GetSubstanceBoolean(const std::string& name) const
{
    const SubstanceInput* input = FindInput(name);
    return input != nullptr && input->value.x != 0.0f;
}

float ProceduralMaterial::GetSubstanceFloat(const std::string& name) const
{
    const SubstanceInput* input = FindInput(name);
    return input != nullptr ? input->value.x : 0.0f;
}

Vector4f ProceduralMaterial::GetSubstanceVector(const std::string& name) const
{
    const SubstanceInput* input = FindInput(name);
    return input != nullptr ? input->value : Vector4f(0, 0, 0, 0);
}

ColorRGBAf ProceduralMaterial::GetSubstanceColor(const std::string& name) const
{
    const Vector4f v = GetSubstanceVector(name);
    return ColorRGBAf(v.x, v.y, v.z, v.w);
}

int ProceduralMaterial::GetSubstanceEnum(const std::string& name) const
{
    const SubstanceInput* input = FindInput(name);
    return input != nullptr ? int(input->value.x) : 0;
}

Texture* ProceduralMaterial::GetSubstanceTexture(const std::string& name) const
{
    const SubstanceInput* input = FindInput(name);
    return input != nullptr && input->type == kSubstanceTexture ? static_cast<Texture*>(input->texture) : nullptr;
}

bool ProceduralMaterial::IsProceduralInputVisible(const std::string& name) const
{
    return ::IsProceduralInputVisible(this, name);
}

bool ProceduralMaterial::IsSubstancePropertyCached(const std::string& name) const
{
    const SubstanceInput* input = FindInput(name);
    return input != nullptr && input->cached;
}

void ProceduralMaterial::SetSubstanceBoolean(const std::string& name, bool value)
{
    if (SubstanceInput* input = InputToSet(name))
        input->value.x = value ? 1.0f : 0.0f;
}

void ProceduralMaterial::SetSubstanceFloat(const std::string& name, float value)
{
    if (SubstanceInput* input = InputToSet(name))
        input->value.x = value;
}

void ProceduralMaterial::SetSubstanceVector(const std::string& name, const Vector4f& value)
{
    if (SubstanceInput* input = InputToSet(name))
        input->value = value;
}

void ProceduralMaterial::SetSubstanceColor(const std::string& name, const ColorRGBAf& value)
{
    SetSubstanceVector(name, Vector4f(value.r, value.g, value.b, value.a));
}

void ProceduralMaterial::SetSubstanceEnum(const std::string& name, int value)
{
    if (SubstanceInput* input = InputToSet(name))
        input->value.x = float(value);
}

void ProceduralMaterial::SetSubstanceTexture(const std::string& name, Texture* texture)
{
    SubstanceInput* input = InputToSet(name);
    if (input != nullptr && input->type == kSubstanceTexture)
        input->texture = texture;
}

void ProceduralMaterial::CacheSubstanceProperty(const std::string& name, bool value)
{
    if (SubstanceInput* input = InputToSet(name))
        input->cached = value;
}

void ProceduralMaterial::FreezeAndReleaseSourceData()
{
    if ((m_Flags & kFrozen) != 0)
        return;
    if (SubstanceSystem* system = GetSubstanceSystemPtr())
        system->WaitFinished(this);
    m_PendingGenerations = 0;
    SetSubstanceData(nullptr);
    m_Flags |= kFrozen;
}

ProceduralTexture* ProceduralMaterial::GetGeneratedTexture(const std::string& name) const
{
    for (const ProceduralTextureData& data : m_Textures)
        if (ProceduralTexture* texture = data.GetProceduralTexture(); texture != nullptr && name == texture->GetName())
            return texture;
    return nullptr;
}

void ProceduralMaterial::StopProcessing(bool wait)
{
    SubstanceSystem* system = GetSubstanceSystemPtr();
    if (system == nullptr)
        return;
    system->ClearProcessingQueue();
    if (wait)
        system->WaitFinished();
}

int ProceduralMaterial::GetProceduralProcessorUsage()
{
    if (const SubstanceSystem* system = GetSubstanceSystemPtr())
        return system->GetProcessorUsage();
    return s_ProcessorUsage;
}

void ProceduralMaterial::SetProceduralProcessorUsage(int usage)
{
    s_ProcessorUsage = usage;
    if (SubstanceSystem* system = GetSubstanceSystemPtr())
        system->SetProcessorUsage(ProceduralProcessorUsage(usage));
}

void ProceduralMaterial::ClearCache()
{
    for (SubstanceInput& input : m_Inputs)
        input.cached = false;
    if (SubstanceSystem* system = GetSubstanceSystemPtr())
        system->QueueSubstance(this, true);
}

bool IsSubstanceSupported()
{
    return true;
}
