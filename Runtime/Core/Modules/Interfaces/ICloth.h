#pragma once
// What skinned mesh renderers ask of the cloth module through its slot (GetICloth); the slot is null
// without one. A cloth is the module's own simulation object, named by an opaque handle.
#include <cstddef>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"

class ICloth
{
public:
    virtual ~ICloth() = default;
    // Hands the cloth its renderer's skinned vertices: positions, and normals and tangents (null when
    // the stream has none), stride bytes apart. meshChanged says the renderer's mesh was replaced.
    virtual void SetUpSkinnedBuffersOnSkinnedCloth(void* cloth, void* vertices, void* normals, void* tangents,
                                                   size_t stride, bool meshChanged) = 0;
    // The simulated cloth's bounds in world space.
    virtual AABB GetClothWorldBounds(void* cloth) = 0;
    // What the 3D physics tells the module: its cloth manager's life (with the physics classes and
    // the physics scene) and the scene's gravity.
    virtual void InitClothManager() = 0;
    virtual void SetupClothManager() = 0;
    virtual void CleanupClothManager() = 0;
    virtual void SetClothingSceneGravity(const Vector3f& gravity) = 0;
};
