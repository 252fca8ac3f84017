#pragma once
// The unload of the assets that nothing references any more, through the preload manager: on the
// loading thread the streams of files no loaded object needs are closed; the collection itself
// runs on the main thread when the operation is integrated. The loading thread performs nothing
// else in between, so no load runs while the collection decides what is unused.
#include "Runtime/Player/PreloadManagerOperation.h"

class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    explicit UnloadUnusedAssetsOperation(bool includeMonoReferencesToAssets)
        : m_IncludeMonoReferencesToAssets(includeMonoReferencesToAssets)
    {
    }
    ~UnloadUnusedAssetsOperation() override = default;

    void Perform() override;
    void IntegrateMainThread() override;
    bool GetAllowParallelExecution() override { return false; }
    std::string GetDebugName() override { return "UnloadUnusedAssets"; }

private:
    bool m_IncludeMonoReferencesToAssets;
};

// Creates and queues the operation; the caller owns one reference.
UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(bool includeMonoReferencesToAssets);
// Queues the operation and waits until every queued operation is complete.
void UnloadUnusedAssetsImmediate(bool includeMonoReferencesToAssets);
