#include "Runtime/GI/Enlighten/HLRTManager.h"

#include "Kits/Enlighten/GeoCore.h"

HLRTManager* HLRTManager::Create(const Enlighten::UpdateManagerProperties& properties)
{
    HLRTManager* manager = Geo::GeoNew<HLRTManager>("HLRTManager (properties)", properties);
    if (manager == nullptr && properties.m_ThreadGroup != nullptr)
        properties.m_ThreadGroup->Release();
    return manager;
}

void HLRTManager::Release()
{
    Geo::GeoDelete(this, "HLRTManager this");
}
