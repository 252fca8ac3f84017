#pragma once
// What the rest of the engine asks of the 3D physics module through its slot (GetIPhysics). The
// module sits above the meshes, so they reach it only through this interface; the slot is null when
// no physics module is present.
#include <cstdint>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

namespace Tavlo
{
class Component;
}
namespace physx
{
class PxHeightField;
struct PxHeightFieldDesc;
} // namespace physx
struct MonoObject;

class IPhysics
{
public:
    // Takes the colliders an overlap meets, one at a time.
    class IUserCollect
    {
    public:
        virtual ~IUserCollect() = default;
        virtual void Collect(Tavlo::Component& collider) = 0;
    };

    virtual ~IPhysics() = default;
    // Hands every collider a box (world centre, half extents, rotation) overlaps to the collector:
    // those on a layer of the mask, trigger shapes as the interaction says (0 the physics settings,
    // 1 never, 2 always). A module that does not answer meets nothing.
    virtual void OverlapBoxUserCollect(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation,
                                       uint32_t layerMask, int triggerInteraction, IUserCollect& collector)
    {
        (void)center, (void)halfExtents, (void)rotation, (void)layerMask, (void)triggerInteraction, (void)collector;
    }
    // A physics mesh made from bytes cooked by the physics kit (convex or triangle); null when the
    // bytes are not usable. The caller keeps ownership of the bytes.
    virtual void* CreateNxMeshFromNxStream(bool convex, const uint8_t* bytes, uint32_t size) = 0;
    // A kit height field from a description, for a terrain's collider; null when the kit makes none
    // (no SDK, an unsound description). ReleaseHeightField lets go of the caller's hold.
    virtual physx::PxHeightField* CreateNxHeightField(const physx::PxHeightFieldDesc&) { return nullptr; }
    virtual void ReleaseHeightField(physx::PxHeightField&) {}
    // The world's gravity; the default is that of a module without settings.
    virtual Vector3f GetGravity() { return Vector3f(0.0F, -9.81F, 0.0F); }
    // Queries on a rigid body component (the caller checks its type first); a module that does not
    // answer them reports a kinematic body at rest.
    virtual bool IsRigidBodyKinematic(Tavlo::Component&) { return true; }
    virtual Vector3f GetRigidBodyVelocity(Tavlo::Component&) { return Vector3f(0, 0, 0); }
    // The managed collision a script's collision message receives, made from the module's record of
    // one contact (the message's data), oriented for the side that receives it; null without one.
    virtual MonoObject* ConvertContactToMono(void*) { return nullptr; }
};
