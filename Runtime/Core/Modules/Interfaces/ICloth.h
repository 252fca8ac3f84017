#pragma once
// What the 3D physics and the skinned mesh renderers ask of the cloth module through its slot
// (GetICloth); the slot is null without one. A cloth is named by an opaque handle (the module's
// cloth component). Main thread only.
#include <cstddef>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"

namespace physx
{
class PxScene;
}

class ICloth
{
public:
    virtual ~ICloth() = default;
    // The scene that holds the cloths, made on first use; null when physics is off.
    virtual physx::PxScene* GetClothingScene() = 0;
    virtual void SetClothingSceneGravity(const Vector3f& gravity) = 0;
    // Hands the cloth its renderer's skinned vertices: positions, and normals and tangents (null when
    // the stream has none), stride bytes apart. readBack writes the cloth's positions back at once
    // (the renderer's mesh was replaced and skinned out of the frame's pass).
    virtual void SetUpSkinnedBuffersOnSkinnedCloth(void* cloth, void* vertices, void* normals, void* tangents,
                                                   size_t stride, bool readBack) = 0;
    // The cloth manager's life: with the physics classes, and with the physics scene.
    virtual void InitClothManager() = 0;
    virtual void SetupClothManager() = 0;
    virtual void CleanupClothManager() = 0;
    // The simulated cloth's bounds in world space.
    virtual AABB GetClothWorldBounds(void* cloth) = 0;
};
