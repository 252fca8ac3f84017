#include "Runtime/GI/RealtimeGI.h"

namespace
{
GISettings s_GISettings;
EnlightenRuntimeManager* s_Runtime = nullptr;
OverlayManager* s_Overlay = nullptr;
} // namespace

GISettings& GetGISettings()
{
    return s_GISettings;
}

bool EnlightenRuntimeManager::IsAvailable()
{
    return s_Runtime != nullptr;
}

EnlightenRuntimeManager& EnlightenRuntimeManager::Get()
{
    return *s_Runtime;
}

void EnlightenRuntimeManager::Install(EnlightenRuntimeManager* manager)
{
    s_Runtime = manager;
}

bool OverlayManager::IsAvailable()
{
    return s_Overlay != nullptr;
}

OverlayManager& OverlayManager::Get()
{
    return *s_Overlay;
}

void OverlayManager::Install(OverlayManager* manager)
{
    s_Overlay = manager;
}
