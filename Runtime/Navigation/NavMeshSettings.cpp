/*
 * Connects a scene's navigation data to the scene's lifetime. Class initialization sets up the
 * manager and registers three global callbacks; these hand a scene's data to the manager before
 * its objects awake, unload it with the scene, and keep the data assets in use through garbage
 * collection. The settings object holds only a reference to the data asset, while the scene handle
 * ties each load to its unload.
 */
#include "Runtime/Navigation/NavMeshSettings.h"

#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GarbageCollectSharedAssets.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(NavMeshSettings, "NavMeshSettings", "", 196, kClassNone,
                                 &NavMeshSettings::InitializeClass, nullptr, &NavMeshSettings::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(NavMeshSettings)

namespace
{
// The additive loading modes, whose level managers are not in the manager context.
bool IsAdditiveLoad(int mode)
{
    return mode == 1 || mode == 5;
}

// The first navigation settings among the loaded objects, in queue order; null when none is.
NavMeshSettings* FindQueuedSettings(const AwakeFromLoadQueue& queue)
{
    const Tavlo::Type* settingsType = TypeOf<NavMeshSettings>();
    for (int group = 0; group < AwakeFromLoadQueue::kMaxQueues; ++group)
    {
        const AwakeFromLoadQueue::Item* items = queue.GetItems(group);
        for (size_t i = 0; i < queue.GetItemCount(group); ++i)
        {
            // The type test comes first, so unrelated items are passed over without resolving
            // their object.
            if (items[i].type == nullptr || !items[i].type->IsDerivedFrom(settingsType))
                continue;
            // An item may carry no direct object pointer; its object is then resolved from the
            // persistent reference.
            Object* object = items[i].registerObjectPtr;
            if (object == nullptr)
                object = PPtr<Object>(items[i].objectPPtr);
            if (auto* settings = dynamic_pptr_cast<NavMeshSettings>(object))
                return settings;
        }
    }
    return nullptr;
}

// A surface whose data instance ID is 0 has no asset to keep, so it is skipped.
void NavMeshGarbageCollect(GarbageCollectorThreadState& state)
{
    if (NavMeshManager* manager = GetNavMeshManagerPtr())
    {
        // The mesh reads every surface's blocks in place: their assets stay.
        for (int i = 0; i < manager->GetSurfaceCount(); ++i)
            if (manager->GetNavMeshDataInstanceID(i) != 0)
                MarkInstanceIDAsRoot(manager->GetNavMeshDataInstanceID(i), state);
    }
}
} // namespace

NavMeshSettings* GetNavMeshSettings()
{
    return dynamic_pptr_cast<NavMeshSettings>(GetManagerPtrFromContext(ManagerContext::kNavMeshSettings));
}

// Modes 1 and 5 search the queue; mode 0, for example, uses the manager context. Settings without
// data still reach the manager, with a null data pointer.
void NavMeshLoadScene(int sceneHandle, AwakeFromLoadQueue& queue, int loadingMode)
{
    NavMeshManager* manager = GetNavMeshManagerPtr();
    if (manager == nullptr)
        return;
    // An additive scene's level managers are not in the manager context: its settings are among
    // the objects it loaded.
    NavMeshSettings* settings = IsAdditiveLoad(loadingMode) ? FindQueuedSettings(queue) : GetNavMeshSettings();
    if (settings == nullptr)
        return;
    manager->LoadNavMeshData(sceneHandle, settings->GetNavMeshData());
}

void NavMeshUnloadScene(int sceneHandle)
{
    if (NavMeshManager* manager = GetNavMeshManagerPtr())
        manager->UnloadNavMeshData(sceneHandle);
}

// The manager is set up before the callbacks are registered, so a callback that fires can find it.
void NavMeshSettings::InitializeClass()
{
    InitializeNavMeshManager();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.sceneUnloaded.Register(&NavMeshUnloadScene);
    callbacks.sceneLoadedBeforeAwake.Register(&NavMeshLoadScene);
    callbacks.collectSharedAssetDependencies.Register(&NavMeshGarbageCollect);
}

// Reverses the order of InitializeClass: the callbacks go first, so none can run while the manager
// is being cleaned up.
void NavMeshSettings::CleanupClass()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.sceneUnloaded.Unregister(&NavMeshUnloadScene);
    callbacks.sceneLoadedBeforeAwake.Unregister(&NavMeshLoadScene);
    callbacks.collectSharedAssetDependencies.Unregister(&NavMeshGarbageCollect);
    CleanupNavMeshManager();
}

template<class TransferFunction>
void NavMeshSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_NavMeshData, "m_NavMeshData");
}

NavMeshData* NavMeshSettings::GetNavMeshData() const
{
    return m_NavMeshData.IsNull() ? nullptr : static_cast<NavMeshData*>(m_NavMeshData);
}

// Stores an instance ID, 0 for null, and does not notify the manager: the new data is picked up
// when NavMeshLoadScene next reads these settings.
void NavMeshSettings::SetNavMeshData(NavMeshData* data)
{
    m_NavMeshData = PPtr<NavMeshData>(data != nullptr ? data->GetInstanceID() : 0);
}
