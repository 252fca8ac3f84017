#pragma once
// What the rest of the engine asks of the 3D physics module through its slot (GetIPhysics). The
// module sits above the meshes, so they reach it only through this interface; the slot is null when
// no physics module is present.
#include <cstdint>

class IPhysics
{
public:
    virtual ~IPhysics() = default;
    // A physics mesh made from bytes cooked by the physics kit (convex or triangle); null when the
    // bytes are not usable. The caller keeps ownership of the bytes.
    virtual void* CreateNxMeshFromNxStream(bool convex, const uint8_t* bytes, uint32_t size) = 0;
};
