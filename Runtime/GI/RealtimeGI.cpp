/*
 * Keeps the process-wide GI settings and the pointer to the current overlay manager, which is null
 * until one is installed.
 */
#include "Runtime/GI/RealtimeGI.h"

namespace
{
GISettings s_GISettings;
OverlayManager* s_Overlay = nullptr;
} // namespace

void GISettings::Reset()
{
    // Carried across the assignment below, which resets it too.
    const int32_t usage = m_RuntimeCPUUsage;
    *this = GISettings();
    m_EnableRealtimeLightmaps = true;
    m_RuntimeCPUUsage = usage;
}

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
