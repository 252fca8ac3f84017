/*
 * Makes and frees the manager through the kit's allocator and supplies AtlasedSystem objects where
 * the kit allocates its systems.
 */
#include "Runtime/GI/Enlighten/HLRTManager.h"

#include "Kits/Enlighten/GeoCore.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"

HLRTManager* HLRTManager::Create(const Enlighten::UpdateManagerProperties& properties)
{
    HLRTManager* manager = Geo::GeoNew<HLRTManager>("HLRTManager (properties)", properties);
    // Without a manager nothing takes over the thread group, so it is released here.
    if (manager == nullptr && properties.m_ThreadGroup != nullptr)
        properties.m_ThreadGroup->Release();
    return manager;
}

void HLRTManager::Release()
{
    Geo::GeoDelete(this, "HLRTManager this");
}

Enlighten::CpuSystem* HLRTManager::AllocateSystemInternal(const Enlighten::RadSystemCore& core)
{
    return Geo::GeoNew<AtlasedSystem>("AtlasedSystem", core);
}
