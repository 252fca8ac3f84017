#include "Runtime/GI/RealtimeGI.h"

namespace
{
GISettings s_GISettings;
OverlayManager* s_Overlay = nullptr;
} // namespace

GISettings& GetGISettings()
{
    return s_GISettings;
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
