#pragma once
// The unload of the assets that nothing references any more. Until the collection runs through the
// preload manager the operation is complete when it is made: it is never queued.
#include "Runtime/Player/PreloadManagerOperation.h"

class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    explicit UnloadUnusedAssetsOperation(bool includeMonoReferencesToAssets)
        : m_IncludeMonoReferencesToAssets(includeMonoReferencesToAssets)
    {
    }
    ~UnloadUnusedAssetsOperation() override = default;

    void Perform() override {}
    bool GetAllowParallelExecution() override { return false; }
    // Marks the operation done (progress 1).
    void SetDone();

private:
    bool m_IncludeMonoReferencesToAssets;
};

// The caller owns one reference.
UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(bool includeMonoReferencesToAssets);
