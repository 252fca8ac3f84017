#include "Runtime/Lighting/HaloManager.h"

namespace
{
HaloManager* s_HaloManager = nullptr;
}

void InitializeHaloManager()
{
    if (s_HaloManager == nullptr)
        s_HaloManager = new HaloManager();
}

void CleanupHaloManager()
{
    delete s_HaloManager;
    s_HaloManager = nullptr;
}

HaloManager* GetHaloManagerPtr()
{
    return s_HaloManager;
}
