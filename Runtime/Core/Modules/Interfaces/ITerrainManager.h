#pragma once
// The terrain module as core code reaches it (GetITerrainManager; null without the module): the
// active terrains, their heights and boxes, and the per-camera cull that queues their patches.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"

class AwakeFromLoadQueue;
class LODGroupManager;
class Camera;
class GameObject;
class Material;
class Mesh;
class Heightmap;
class Object;
class SharedMeshData;
class Terrain;
class TerrainData;
struct CullingParameters;
struct SceneNode;
namespace Lumivex
{
struct FastPropertyName;
}
namespace physx
{
class PxHeightField;
}
namespace Tavlo
{
class Component;
}

// Lightmap indices from firstIndex up move by offset (when lightmaps before them are dropped).
struct RemapLightmapIndex
{
    int firstIndex = 0;
    int offset = 0;
};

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
    // Appends a hidden mesh of each finest patch of the data placed at position (the caller owns
    // them); false for an object that is no TerrainData.
    virtual bool CreateMeshPatches(const Object* terrainData, const Vector3f& position, dynamic_array<Mesh*>& out) = 0;
    // Appends the geometry records (one reference each, the caller's) of the finest patches of the
    // data placed at position whose world box meets bounds: positions only, one strip each; false
    // for an object that is no TerrainData or when the records cannot be had.
    virtual bool CreateSharedMeshDataPatches(const Object* terrainData, const Vector3f& position,
                                             dynamic_array<SharedMeshData*>& out, const AABB& bounds) = 0;
    // Brings every active terrain in the camera's culling mask up to date for the camera and queues
    // its drawn patches in the camera's intermediate renderers.
    virtual void CullAllTerrains(Camera* camera, const CullingParameters& parameters) = 0;
    // Every terrain of the scenes, active or not (not those stored in assets), loses its lightmaps.
    virtual void ClearLightmapsOnAllTerrains() = 0;
    // Once each, in the order added.
    virtual void AddTerrain(Terrain* terrain) = 0;
    virtual void RemoveTerrain(Terrain* terrain) = 0;
    virtual Terrain* GetActiveTerrain() = 0;
    virtual const dynamic_array<Terrain*>& GetActiveTerrains() = 0;
    // Device loss: every patch buffer goes, and is rebuilt at the next draw.
    virtual void UnloadTerrainsFromGfxDevice() = 0;
    virtual void ReloadTerrainsToGfxDevice() = 0;
    // The material far patches are drawn with; null without one.
    virtual Material* TryGetSplatBaseMaterial(Terrain* terrain) = 0;
    // The property of that material that holds the terrain's base map.
    virtual const Lumivex::FastPropertyName& GetSplatBaseMaterialTextureName() = 0;
    virtual AABB GetWorldAABB(Terrain* terrain) = 0;
    // The same for a component known to be a Terrain.
    virtual AABB GetWorldAABB(Tavlo::Component* terrain) = 0;
    virtual TerrainData* GetTerrainData(Terrain* terrain) = 0;
    virtual Vector3f GetTerrainPosition(Terrain* terrain) = 0;
    // The terrain's unit quad (x and z 0 ... 1) for global illumination, made once and kept.
    virtual Mesh* GetEnlightenProxyMesh(Terrain* terrain) = 0;
    // Appends the scene nodes and world boxes of the tree renderers the camera's last terrain cull
    // chose (the culling's tree list). A scene node opens with a pointer: its arrays align as one
    // (so that this header needs no more than its name).
    virtual void CollectTreeRenderers(const Camera* camera, dynamic_array<SceneNode, alignof(void*)>& nodes,
                                      dynamic_array<AABB>& bounds) = 0;
    // Stores the address of each terrain's tree LOD group manager at the index it carries.
    virtual void CollectLODGroupManagers(const Camera* camera, LODGroupManager** managers, size_t count) = 0;
    // Terrains among a loading scene's components: indices below 65534 move by the offsets.
    virtual void OffsetLightmapIndices(AwakeFromLoadQueue& queue, int staticOffset, int realtimeOffset) = 0;
    // Active terrains: indices from the remap's first index up and below 65534 move by its offset.
    virtual void OffsetLightmapIndices(const RemapLightmapIndex& staticRemap,
                                       const RemapLightmapIndex& realtimeRemap) = 0;
    // A game object "Terrain" with a Transform and a Terrain drawing the data (none for null).
    virtual GameObject* CreateTerrainGameObject(TerrainData* data) = 0;
};
