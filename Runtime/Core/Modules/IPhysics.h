#pragma once
// What the rest of the engine asks of the 3D physics module through its slot (GetIPhysics). The
// module sits above the meshes, so they reach it only through this interface; the slot is null when
// no physics module is present.
#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"

namespace Tavlo
{
class Component;
}
struct MonoObject;

class IPhysics
{
public:
    virtual ~IPhysics() = default;
    // A physics mesh made from bytes cooked by the physics kit (convex or triangle); null when the
    // bytes are not usable. The caller keeps ownership of the bytes.
    virtual void* CreateNxMeshFromNxStream(bool convex, const uint8_t* bytes, uint32_t size) = 0;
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
