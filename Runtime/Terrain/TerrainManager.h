#pragma once
// The terrain module's ITerrainManager: the active terrains in the order they were added, and the
// per-camera cull that prepares each terrain for the camera, links neighbours, settles the level of
// detail across them and queues the drawn patches. Main thread.
#include "Runtime/Core/Modules/Interfaces/ITerrainManager.h"
#include "Runtime/Lighting/SceneNode.h"

class TreeRenderer;
struct CullingOutput;
struct RendererCullData;

class TerrainManager : public ITerrainManager
{
public:
    // Registers and unregisters the after-culling callback that feeds tree visibility back.
    TerrainManager();
    ~TerrainManager() override;

    physx::PxHeightField* Heightmap_GetPxHeightField(Heightmap& heightmap) override;
    Vector3f Heightmap_GetSize(Heightmap& heightmap) override;
    bool GetInterpolatedHeight(const Object* terrainData, const Vector3f& terrainPosition,
                               const Vector3f& worldPosition, float& out) override;
    bool CreateMeshPatches(const Object* terrainData, const Vector3f& position, dynamic_array<Mesh*>& out) override;
    bool CreateSharedMeshDataPatches(const Object* terrainData, const Vector3f& position,
                                     dynamic_array<SharedMeshData*>& out, const AABB& bounds) override;
    void CullAllTerrains(Camera* camera, const CullingParameters& parameters) override;
    void ClearLightmapsOnAllTerrains() override;
    void AddTerrain(Terrain* terrain) override;
    void RemoveTerrain(Terrain* terrain) override;
    Terrain* GetActiveTerrain() override { return m_ActiveTerrains.empty() ? nullptr : m_ActiveTerrains[0]; }
    const dynamic_array<Terrain*>& GetActiveTerrains() override { return m_ActiveTerrains; }
    void UnloadTerrainsFromGfxDevice() override;
    void ReloadTerrainsToGfxDevice() override;
    Material* TryGetSplatBaseMaterial(Terrain* terrain) override;
    Mesh* GetEnlightenProxyMesh(Terrain* terrain) override;
    const Lumivex::FastPropertyName& GetSplatBaseMaterialTextureName() override;
    AABB GetWorldAABB(Terrain* terrain) override;
    AABB GetWorldAABB(Tavlo::Component* terrain) override;
    TerrainData* GetTerrainData(Terrain* terrain) override;
    Vector3f GetTerrainPosition(Terrain* terrain) override;
    void CollectTreeRenderers(const Camera* camera, dynamic_array<SceneNode>& nodes,
                              dynamic_array<AABB>& bounds) override;
    void CollectLODGroupManagers(const Camera* camera, LODGroupManager** managers, size_t count) override;
    // A tree renderer whose terrain or record went: retired at once (its objects destroyed), freed
    // at the start of the next cull (the last camera's culling may hold its renderers' nodes until
    // it has rendered) or with the manager.
    void RetireTreeRenderer(TreeRenderer* renderer);
    size_t GetRetiredTreeRendererCount() const { return m_RetiredTreeRenderers.size(); }
    // The visible nodes of the culling's tree list, told once each to their tree renderers.
    static void AfterCullingOutputReady(const void* manager, const CullingOutput* output,
                                        const RendererCullData* cullData);
    void OffsetLightmapIndices(AwakeFromLoadQueue& queue, int staticOffset, int realtimeOffset) override;
    void OffsetLightmapIndices(const RemapLightmapIndex& staticRemap, const RemapLightmapIndex& realtimeRemap) override;
    GameObject* CreateTerrainGameObject(TerrainData* data) override;

private:
    dynamic_array<Terrain*> m_ActiveTerrains{kMemTerrain};
    // One per tree scene node collected for the camera being culled.
    dynamic_array<bool> m_TreeVisibilityFlags = dynamic_array<bool>(kMemTerrain);
    dynamic_array<TreeRenderer*> m_RetiredTreeRenderers{kMemTerrain};
    void FreeRetiredTreeRenderers();
};
