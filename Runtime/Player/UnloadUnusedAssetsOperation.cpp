/*
 * Unloads unused assets in two stages, closing streams in Perform and collecting in
 * IntegrateMainThread, with one helper that queues the operation and another that also waits for
 * it.
 */
#include "Runtime/Player/UnloadUnusedAssetsOperation.h"

#include "Runtime/Objects/GarbageCollectSharedAssets.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/PreloadManager.h"

void UnloadUnusedAssetsOperation::Perform()
{
    GetPersistentManager().UnloadNonDirtyStreams();
}

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    GarbageCollectSharedAssets(m_IncludeMonoReferencesToAssets);
    SetProgress(1.0f);
}

UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(bool includeMonoReferencesToAssets)
{
    UnloadUnusedAssetsOperation* operation = new UnloadUnusedAssetsOperation(includeMonoReferencesToAssets);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

void UnloadUnusedAssetsImmediate(bool includeMonoReferencesToAssets)
{
    // The caller's reference is dropped before the wait, as nothing here uses the operation
    // afterwards.
    CreateUnloadUnusedAssetsOperation(includeMonoReferencesToAssets)->Release();
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
}
