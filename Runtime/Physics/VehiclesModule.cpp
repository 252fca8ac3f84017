// The vehicles module: the wheel collider's class and script calls, and the vehicles manager
// behind IVehicles, through which the 3D physics sets it up, steps it and reports its bodies'
// changes.
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/Interfaces/IVehicles.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Physics/Vehicles/VehiclesManager.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"

// Declared here rather than through a header, so the signature must match the definition, or the
// link fails.
void ExportVehiclesBindings();

// Each override hands its call to a free function, a static of WheelCollider or the vehicle
// itself; the object has no state of its own. The leading :: matters: the members share the names
// of the free functions, so without it a method would call itself until the stack ran out.
class VehiclesModule : public IVehicles
{
public:
    bool VehiclesNeedsUpdate() override { return ::VehiclesNeedsUpdate(); }
    void ResetWheelQueriesTouchingCollider(Collider* collider) override
    {
        ::ResetWheelQueriesTouchingCollider(collider);
    }
    void UpdateVehicles(float fixedDeltaTime) override { ::UpdateVehicles(fixedDeltaTime); }
    void UpdateVehicleSpringCMOffsetsAndMasses(void* vehicle, float mass) override
    {
        // The cast from void* adjusts nothing, so the pointer must have been a PxVehicleWheels*
        // when it was turned into void*.
        WheelCollider::UpdateVehicleSpringCMOffsetsAndMasses(static_cast<physx::PxVehicleWheels*>(vehicle), mass);
    }
    Collider* GetColliderForVehicle(void* vehicle, int wheel) override
    {
        const physx::PxVehicleWheels* wheels = static_cast<const physx::PxVehicleWheels*>(vehicle);
        // The sign is tested before the conversion to unsigned. With 4 wheels, slots 0 to 3 pass,
        // while -1 and 4 give null.
        if (wheels == nullptr || wheel < 0 || uint32_t(wheel) >= wheels->getNbWheels())
            return nullptr;
        // The slot's user data must hold a WheelCollider* or null, since the cast checks nothing;
        // null stays null.
        return static_cast<WheelCollider*>(wheels->mWheelsDynData.getUserData(uint32_t(wheel)));
    }
    void InvalidateVehicle(unsigned int index) override { ::InvalidateVehicle(index); }
    void InitVehiclesManager() override { ::InitVehiclesManager(); }
    void SetupVehiclesManager() override { ::SetupVehiclesManager(); }
    void CleanupVehiclesManager() override { ::CleanupVehiclesManager(); }
    void ShutdownVehiclesManager() override { ::ShutdownVehiclesManager(); }
};

namespace
{
VehiclesModule* s_VehiclesModule = nullptr;
} // namespace

void RegisterModuleICalls_Vehicles()
{
    ExportVehiclesBindings();
}

void InitializeModule_Vehicles()
{
    // An interface already set is kept and nothing is allocated, so a second call does not leak
    // the first module.
    if (GetIVehicles() != nullptr)
        return;
    s_VehiclesModule = TAVLO_NEW(VehiclesModule, kMemPhysics)();
    SetIVehicles(s_VehiclesModule);
}

// Only the module's own interface goes; one set in its place stays.
void CleanupModule_Vehicles()
{
    // The interface is withdrawn before the object is deleted, so GetIVehicles never hands out a
    // freed module.
    if (GetIVehicles() == s_VehiclesModule)
        SetIVehicles(nullptr);
    if (s_VehiclesModule != nullptr)
        TAVLO_DELETE(s_VehiclesModule, kMemPhysics);
    // Cleared so that a repeated cleanup deletes nothing twice.
    s_VehiclesModule = nullptr;
}

void RegisterModule_Vehicles()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_Vehicles, &InitializeModule_Vehicles, &CleanupModule_Vehicles);
}
