/*
 * Stores, resets and hands out the project-wide graphics choices through one manager object, which
 * two free accessors fetch from a fixed context slot and downcast without a check. The Transfer
 * templates fix the stored names and order. Lookups by effect type or tier turn an unknown number
 * into a usable entry instead of failing. An effect's settings can also build the material for its
 * shader. Preloaded collections are passed to a function pointer shared by the whole process, so
 * that pointer must be installed before WarmupPreloadedShaders runs for any warming to happen.
 */
#include "Runtime/Cameras/GraphicsSettings.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderUtilities.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(GraphicsSettings, "GraphicsSettings", "", 30, kClassNone,
                                 &GraphicsSettings::InitializeClass, nullptr, &GraphicsSettings::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)

namespace
{
const int kGraphicsSettingsSlot = 6;
// Hide flags of the materials made for built-in effects.
const int kBuiltinEffectMaterialHideFlags = 61;

GraphicsSettings::CollectionWarmupFunction s_CollectionWarmup = nullptr;
} // namespace

GraphicsSettings& GetGraphicsSettings()
{
    return static_cast<GraphicsSettings&>(GetManagerFromContext(kGraphicsSettingsSlot));
}

GraphicsSettings* GetGraphicsSettingsPtr()
{
    return static_cast<GraphicsSettings*>(GetManagerPtrFromContext(kGraphicsSettingsSlot));
}

// ---- the parts

template<class TransferFunction>
void BuiltinShaderSettings::Transfer(TransferFunction& transfer)
{
    // The stored order is mode, then shader, the reverse of the member declarations; moving the
    // members must not move these two calls.
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Shader, "m_Shader");
}

template<class TransferFunction>
void TierGraphicsSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(renderingPath, "renderingPath");
    transfer.Transfer(useCascadedShadowMaps, "useCascadedShadowMaps");
    // Pads after the bool, so that whatever follows a tier in the stream starts at an aligned
    // position.
    transfer.Align();
}

template<class TransferFunction>
void ShaderVariantCollectionReference::Transfer(TransferFunction& transfer)
{
    // The ID goes through the object reference helper, in keeping with the PPtr type string, not
    // through a plain integer transfer.
    TransferInstanceIDReference(instanceID, transfer);
}

void BuiltinShaderSettings::CreateMaterialIfNeeded(Material** material, int passCount) const
{
    Shader* shader = m_Shader.IsNull() ? nullptr : m_Shader.GetPtr();
    if (shader == nullptr)
        return;
    const Lumivex::IntShader* runtime = shader->GetLumivexShader();
    // The order of the tests matters: the active sub-shader is looked up once a runtime form with
    // at least one sub-shader is known to exist. With passCount 2 and one valid pass this is
    // false, and the error below is logged.
    const bool enoughPasses =
        runtime != nullptr && runtime->GetSubShaderCount() > 0 &&
        runtime->GetSubShader(runtime->GetActiveSubShaderIndex()).GetValidPassCount() >= passCount;
    if (!enoughPasses)
    {
        char message[128];
        snprintf(message, sizeof(message), "This custom render path shader needs to have at least %i passes.",
                 passCount);
        ErrorStringObject(message, shader->GetInstanceID());
        return;
    }
    if (*material != nullptr)
    {
        // A repeated call with an unchanged shader leaves the existing material untouched.
        if ((*material)->GetShader() != shader)
            (*material)->SetShader(shader);
        return;
    }
    *material = Material::CreateMaterial(*shader, kBuiltinEffectMaterialHideFlags);
}

// ---- the manager

void GraphicsSettings::InitializeClass()
{
    RenderManager::InitializeClass();
}

void GraphicsSettings::CleanupClass()
{
    RenderManager::CleanupClass();
}

void GraphicsSettings::SmartReset()
{
    Super::SmartReset();
    // The list is written out by hand: an effect added to the class must be added here as well, or
    // a reset leaves its mode as it was.
    BuiltinShaderSettings* all[] = {&m_Deferred,      &m_DeferredReflections, &m_ScreenSpaceShadows, &m_LegacyDeferred,
                                    &m_MotionVectors, &m_DepthNormals,        &m_LightHalo,          &m_LensFlare};
    for (BuiltinShaderSettings* settings : all)
        settings->m_Mode = BuiltinShaderSettings::kBuiltinShaderBuiltin;
    for (TierGraphicsSettings& tier : m_TierSettings)
        tier = TierGraphicsSettings();
}

template<class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_Deferred, "m_Deferred");
    transfer.Transfer(m_DeferredReflections, "m_DeferredReflections");
    transfer.Transfer(m_ScreenSpaceShadows, "m_ScreenSpaceShadows");
    transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
    transfer.Transfer(m_DepthNormals, "m_DepthNormals");
    transfer.Transfer(m_MotionVectors, "m_MotionVectors");
    transfer.Transfer(m_LightHalo, "m_LightHalo");
    transfer.Transfer(m_LensFlare, "m_LensFlare");
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
    transfer.Transfer(m_SpritesDefaultMaterial, "m_SpritesDefaultMaterial");
    // Tiers are stored as separate named fields counted from 1, while the array counts from 0.
    // Raising kTierCount therefore needs another line here.
    transfer.Transfer(m_TierSettings[0], "m_TierSettings_Tier1");
    transfer.Transfer(m_TierSettings[1], "m_TierSettings_Tier2");
    transfer.Transfer(m_TierSettings[2], "m_TierSettings_Tier3");
}

const BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int type) const
{
    // kDeferredShading has no case of its own: type 0 reaches the default branch, just as an
    // unknown type such as 12 does.
    switch (type)
    {
    case kDeferredReflections:
        return m_DeferredReflections;
    case kLegacyDeferredLighting:
        return m_LegacyDeferred;
    case kScreenSpaceShadows:
        return m_ScreenSpaceShadows;
    case kDepthNormals:
        return m_DepthNormals;
    case kMotionVectors:
        return m_MotionVectors;
    case kLightHalo:
        return m_LightHalo;
    case kLensFlare:
        return m_LensFlare;
    default:
        return m_Deferred;
    }
}

BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int type)
{
    // Reuses the const lookup so that the mapping exists once. Dropping const again is valid
    // because this overload is called on a non-const object.
    return const_cast<BuiltinShaderSettings&>(
        static_cast<const GraphicsSettings*>(this)->GetBuiltinShaderSettings(type));
}

PPtr<Material> GraphicsSettings::GetBuiltinMaterial(int type) const
{
    return type == kSpritesDefaultMaterial ? m_SpritesDefaultMaterial : PPtr<Material>();
}

const TierGraphicsSettings& GraphicsSettings::GetTierSettings(int tier) const
{
    // Tier -1 gives entry 0 and tier 7 gives entry 2. The cast is needed because std::clamp takes
    // one type for all three arguments.
    return m_TierSettings[std::clamp(tier, 0, int(kTierCount) - 1)];
}

TierGraphicsSettings& GraphicsSettings::GetTierSettings(int tier)
{
    return m_TierSettings[std::clamp(tier, 0, int(kTierCount) - 1)];
}

const TierGraphicsSettings& GraphicsSettings::GetCurrentTierSettings() const
{
    return GetTierSettings(GetGraphicsCaps().activeTier);
}

void GraphicsSettings::SetCollectionWarmupFunction(CollectionWarmupFunction function)
{
    s_CollectionWarmup = function;
}

GraphicsSettings::CollectionWarmupFunction GraphicsSettings::GetCollectionWarmupFunction()
{
    return s_CollectionWarmup;
}

void GraphicsSettings::WarmupPreloadedShaders()
{
    // The count is read once, so entries appended by a warm-up call are not visited, and such a
    // call must not shrink the list.
    const size_t count = m_PreloadedShaders.size();
    for (size_t i = 0; i < count; ++i)
    {
        Object* collection = PPtrDetail::InstanceIDToObject(m_PreloadedShaders[i].instanceID);
        // Without an installed function the IDs are still resolved, but nothing is done with the
        // objects.
        if (collection != nullptr && s_CollectionWarmup != nullptr)
            s_CollectionWarmup(*collection);
    }
}
