#pragma once
// The background load of what the Resources folders store under one path (every entry for the
// empty path): each entry with everything it depends on, read on the loading thread and integrated
// on the main thread like every list load.
#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Player/LoadOperation.h"

class LoadResourceOperation : public LoadOperation
{
public:
    LoadResourceOperation() = default;
    ~LoadResourceOperation() override = default;

    // The path has forward slashes. A path without entries (or no resource manager) gives an
    // operation done at once and never queued; otherwise the identifier list is filled here, on
    // the calling (main) thread, and the operation queued. The caller owns one reference.
    static LoadResourceOperation* LoadResource(const TavloStr& path);
};
