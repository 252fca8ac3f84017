#pragma once
// The GI kit's update manager as the engine instantiates it: allocated through the kit's aligned
// allocator and owning the thread group of its properties. Main thread, like the kit's manager.
#include "Kits/Enlighten/UpdateManager.h"

class HLRTManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    // Null when the memory cannot be had (the properties' thread group is then released).
    static HLRTManager* Create(const Enlighten::UpdateManagerProperties& properties);
    // Destroys and frees the manager; its threads are joined first.
    void Release() override;

protected:
    // The engine's systems are AtlasedSystems, whose output raises their atlas's upload flags.
    Enlighten::CpuSystem* AllocateSystemInternal(const Enlighten::RadSystemCore& core) override;

private:
    explicit HLRTManager(const Enlighten::UpdateManagerProperties& properties)
        : Enlighten::MultithreadCpuUpdateManager(properties, nullptr)
    {
    }
    template<class T, class... Args>
    friend T* Geo::GeoNew(const char*, Args&&...);
};
