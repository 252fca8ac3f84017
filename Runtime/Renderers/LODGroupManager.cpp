#include "Runtime/Renderers/LODGroupManager.h"

namespace
{
LODGroupManager* s_LODGroupManager = nullptr;
}

void InitializeLODGroupManager()
{
    if (s_LODGroupManager == nullptr)
        s_LODGroupManager = new LODGroupManager();
}

void CleanupLODGroupManager()
{
    delete s_LODGroupManager;
    s_LODGroupManager = nullptr;
}

LODGroupManager& GetLODGroupManager()
{
    return *s_LODGroupManager;
}

LODGroupManager* GetLODGroupManagerPtr()
{
    return s_LODGroupManager;
}
