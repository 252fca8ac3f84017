#pragma once
// The terrain-physics module as the terrain reaches it (GetITerrainPhysics; null without the
// module): a new terrain game object gets its collider through it. Main thread.
class GameObject;
class TerrainData;

class ITerrainPhysics
{
public:
    virtual ~ITerrainPhysics() = default;
    // Adds a TerrainCollider to the game object, on the data when it is not null.
    virtual void AttachTerrainCollider(GameObject& gameObject, TerrainData* data) = 0;
};
