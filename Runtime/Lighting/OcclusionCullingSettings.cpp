/*
 * Links a scene to its occlusion data and keeps the renderer scene in step with it. Loading,
 * cleaning up or invalidating the settings makes the same request to the renderer scene, which
 * drops its static part and rebuilds it later, so none of these calls rebuilds anything at once.
 * The free functions at the end find the settings, either the active scene's or those of all
 * loaded scenes.
 */
#include "Runtime/Lighting/OcclusionCullingSettings.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Player/TavloScene.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(OcclusionCullingSettings, "OcclusionCullingSettings", "", 29, kClassNone,
                                 &OcclusionCullingSettings::InitializeClass, nullptr,
                                 &OcclusionCullingSettings::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(OcclusionCullingSettings)

template<class TransferFunction>
void OcclusionCullingSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_SceneGUID, "m_SceneGUID");
    transfer.Transfer(m_OcclusionCullingData, "m_OcclusionCullingData");
    transfer.Transfer(m_StaticRenderers, "m_StaticRenderers");
    transfer.Transfer(m_Portals, "m_Portals");
    // Settings of the first layout held the occlusion bytes themselves, in a form nothing reads.
    if constexpr (requires { transfer.LastFieldWasRead(); })
    {
        // The old bytes are read only to find out whether there are any; the array is discarded
        // after the message.
        dynamic_array<uint8_t> old(kMemTempAlloc);
        transfer.Transfer(old, "m_PVSData");
        if (transfer.LastFieldWasRead() && !old.empty())
            ErrorStringObject("Occlusion culling data is out of date. Please rebake", GetInstanceID());
    }
}

void OcclusionCullingSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    GetRendererScene().CleanupPVSAndRequestRebuild();
}

void OcclusionCullingSettings::InvalidatePVSOnScene()
{
    GetRendererScene().CleanupPVSAndRequestRebuild();
}

void OcclusionCullingSettings::MainThreadCleanup()
{
    GetRendererScene().CleanupPVSAndRequestRebuild();
    Super::MainThreadCleanup();
}

bool OcclusionCullingSettings::ShouldWriteForBuild() const
{
    // An ID of 0 means no reference. Otherwise an object in memory is enough, and only when there
    // is none is it read through the persistent manager, so this query can load the asset.
    const int instanceID = m_OcclusionCullingData.GetInstanceID();
    if (instanceID == 0)
        return false;
    return Object::IDToPointer(instanceID) != nullptr || ReadObjectFromPersistentManager(instanceID) != nullptr;
}

OcclusionCullingSettings& GetOcclusionCullingSettings()
{
    return static_cast<OcclusionCullingSettings&>(GetManagerFromContext(ManagerContext::kOcclusionCullingSettings));
}

OcclusionCullingSettings* GetOcclusionCullingSettingsPtr()
{
    // Gives null for an empty slot or an object of another class, where the reference form above
    // casts unchecked.
    return dynamic_cast<OcclusionCullingSettings*>(GetManagerPtrFromContext(ManagerContext::kOcclusionCullingSettings));
}

void GetLoadedOcclusionCullingSettings(std::vector<const OcclusionCullingSettings*>& settings)
{
    settings.clear();
    RuntimeSceneManager& scenes = GetSceneManager();
    for (int i = 0; i < scenes.GetSceneCount(); ++i)
    {
        const TavloScene* scene = scenes.GetSceneAt(i);
        // Scenes still loading or unloading are passed over, as are loaded ones without this
        // manager, so the result can be shorter than the scene count.
        if (scene == nullptr || scene->GetLoadingState() != TavloScene::kLoaded)
            continue;
        if (auto* own = dynamic_cast<const OcclusionCullingSettings*>(
                scene->GetLevelGameManager(ManagerContext::kOcclusionCullingSettings)))
            settings.push_back(own);
    }
    const OcclusionCullingSettings* current = GetOcclusionCullingSettingsPtr();
    // The search avoids a duplicate: with scenes A and B loaded and A active, the result is A, B
    // and not A, B, A.
    if (current != nullptr && std::find(settings.begin(), settings.end(), current) == settings.end())
        settings.push_back(current);
}
