#include "Runtime/Player/UnloadUnusedAssetsOperation.h"

void UnloadUnusedAssetsOperation::SetDone()
{
    SetProgress(1.0f);
    SetStatus(kStatusPerformed);
    SetStatus(kStatusDone);
}

UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(bool includeMonoReferencesToAssets)
{
    UnloadUnusedAssetsOperation* operation = new UnloadUnusedAssetsOperation(includeMonoReferencesToAssets);
    operation->SetDone();
    return operation;
}
