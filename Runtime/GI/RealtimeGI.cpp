#include "Runtime/GI/RealtimeGI.h"

namespace
{
OverlayManager* s_Overlay = nullptr;
} // namespace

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
