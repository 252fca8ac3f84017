#pragma once
// What the 3D physics asks of the vehicles module through its slot (GetIVehicles); the slot is null
// without one. A vehicle is the module's own object, named by an opaque pointer; a body's vehicle
// index is -1 when it carries none. The module sets a body's vehicle and index itself.
class Collider;

class IVehicles
{
public:
    // Whether any vehicle exists or is marked dirty; the fixed step then runs with no moving body.
    virtual bool VehiclesNeedsUpdate() = 0;
    // A collider is going away: wheel query results touching it are dropped.
    virtual void ResetWheelQueriesTouchingCollider(Collider* collider) = 0;
    // Before the scene's step.
    virtual void UpdateVehicles(float fixedDeltaTime) = 0;
    // After the body's mass or mass frame changed.
    virtual void UpdateVehicleSpringCMOffsetsAndMasses(void* vehicle, float mass) = 0;
    // The wheel collider of a wheel, null when the vehicle (or the wheel) has none there.
    virtual Collider* GetColliderForVehicle(void* vehicle, int wheel) = 0;
    // The vehicle's scene-query tags are rewritten at the next update (a shape joined its body).
    virtual void InvalidateVehicle(unsigned int index) = 0;
    // The vehicle manager's life: with the physics classes and with the physics scene.
    virtual void InitVehiclesManager() = 0;
    virtual void SetupVehiclesManager() = 0;
    virtual void CleanupVehiclesManager() = 0;
    virtual void ShutdownVehiclesManager() = 0;

protected:
    ~IVehicles() = default;
};
