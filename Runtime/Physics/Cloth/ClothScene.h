#pragma once
// The clothing scene: a kit scene of its own that holds only cloth actors, made by the first cloth
// and released by the frame step once it holds none, stepped once per rendered frame from the
// player loop's PostLateUpdate PhysicsSkinnedClothUpdate slot by the smoothed frame time. Main
// thread; the scene's tasks run on the physics dispatcher while the main thread helps.
#include <cstddef>

#include "Runtime/Core/Math/Vector3.h"

namespace physx
{
class PxScene;
}
namespace Tavlo
{
class Cloth;
}

physx::PxScene* GetClothingScene();
void SetClothingSceneGravity(const Vector3f& gravity);
void SetUpSkinnedBuffersOnSkinnedCloth(Tavlo::Cloth& cloth, void* vertices, void* normals, void* tangents,
                                       size_t stride, bool readBack);
void InitClothManager();
void SetupClothManager();
void CleanupClothManager();
// The frame step's halves: skin the cloth renderers and simulate; then upload their buffers.
void UpdateCloths();
void FinishUpdatingCloths();
// The whole frame step (the player-loop callback).
void PhysicsSkinnedClothUpdate();
// The smoothed step, and whether a scene exists, for tests.
float GetSmoothedClothDeltaTime();
void ResetSmoothedClothDeltaTime();
// The scene when it exists, without making one.
physx::PxScene* GetClothingSceneForTests();
