#pragma once
// The terrain module as core code reaches it (GetITerrainManager; null without the module): the
// active terrains, their heights and boxes, and the per-camera cull that queues their patches.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"

class Camera;
class GameObject;
class Heightmap;
class Object;
class Terrain;
class TerrainData;
struct CullingParameters;
namespace physx
{
class PxHeightField;
}

class ITerrainManager
{
public:
    virtual ~ITerrainManager() {}
    virtual physx::PxHeightField* Heightmap_GetPxHeightField(Heightmap& heightmap) = 0;
    virtual Vector3f Heightmap_GetSize(Heightmap& heightmap) = 0;
    // The terrain's height at a world position (x, z) inside it, plus the terrain's y; false outside
    // it or for an object that is no TerrainData, out then untouched.
    virtual bool GetInterpolatedHeight(const Object* terrainData, const Vector3f& terrainPosition,
                                       const Vector3f& worldPosition, float& out) = 0;
    // Brings every active terrain in the camera's culling mask up to date for the camera and queues
    // its drawn patches in the camera's intermediate renderers.
    virtual void CullAllTerrains(Camera* camera, const CullingParameters& parameters) = 0;
    // Once each, in the order added.
    virtual void AddTerrain(Terrain* terrain) = 0;
    virtual void RemoveTerrain(Terrain* terrain) = 0;
    virtual Terrain* GetActiveTerrain() = 0;
    virtual const dynamic_array<Terrain*>& GetActiveTerrains() = 0;
    // Device loss: every patch buffer goes, and is rebuilt at the next draw.
    virtual void UnloadTerrainsFromGfxDevice() = 0;
    virtual void ReloadTerrainsToGfxDevice() = 0;
    virtual AABB GetWorldAABB(Terrain* terrain) = 0;
    virtual TerrainData* GetTerrainData(Terrain* terrain) = 0;
    virtual Vector3f GetTerrainPosition(Terrain* terrain) = 0;
    // A game object "Terrain" with a Transform and a Terrain drawing the data (none for null).
    virtual GameObject* CreateTerrainGameObject(TerrainData* data) = 0;
};
