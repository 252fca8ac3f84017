/*
 * Culls and draws the active terrains for a camera, and gives other systems access to terrain
 * data, meshes and lightmap indices. CullAllTerrains works in passes over the terrains it accepts:
 * first levels of detail, then neighbours, then the two later heightmap steps with details and
 * trees. Tree renderers reach culling through CollectTreeRenderers, and the callback registered by
 * the constructor passes the visible ones back through shared flags. Replaced tree renderers are
 * parked in a retired list and freed at the next cull or with the manager.
 */
#include "Runtime/Terrain/TerrainManager.h"

#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TreeRenderer.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogUtility.h"
#include "Runtime/Core/Modules/Interfaces/ITerrainPhysics.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"

namespace
{
bool DrawsHeightmap(const Terrain& terrain)
{
    // Both the render flag and the terrain's own switch must be on; either one hides the
    // heightmap.
    return (terrain.m_EditorRenderFlags & Terrain::kRenderHeightmap) != 0 && terrain.m_DrawHeightmap;
}

bool DrawsTrees(const Terrain& terrain)
{
    // The comparison is made in double. The float nearest to 0.001 is slightly above the double
    // 0.001, so a distance of 0.001F still draws trees, while zero, negative values and NaN do
    // not.
    return (terrain.m_EditorRenderFlags & Terrain::kRenderTrees) != 0 && terrain.m_DrawTreesAndFoliage &&
           double(terrain.m_TreeDistance) > 0.001;
}

// Pairs a terrain accepted by the first pass of CullAllTerrains with its renderers for that
// camera. It owns neither and lives only for that call.
struct CulledTerrain
{
    Terrain* terrain;
    TerrainCameraRenderers* record;
};
} // namespace

physx::PxHeightField* TerrainManager::Heightmap_GetPxHeightField(Heightmap& heightmap)
{
    return heightmap.GetPxHeightField();
}

Vector3f TerrainManager::Heightmap_GetSize(Heightmap& heightmap)
{
    return heightmap.GetSize();
}

bool TerrainManager::GetInterpolatedHeight(const Object* terrainData, const Vector3f& terrainPosition,
                                           const Vector3f& worldPosition, float& out)
{
    const TerrainData* data = dynamic_pptr_cast<TerrainData>(const_cast<Object*>(terrainData));
    if (data == nullptr)
        return false;
    const Heightmap& heightmap = data->GetHeightmap();
    const Vector3f size = heightmap.GetSize();
    // Maps the world position to 0 to 1 across the terrain by offset and size alone; rotation and
    // scale play no part. With the terrain at x = 100 and a width of 200, world x = 150 gives u =
    // 0.25.
    const float u = (worldPosition.x - terrainPosition.x) / size.x;
    const float v = (worldPosition.z - terrainPosition.z) / size.z;
    // Written as a negated range test so that NaN, such as 0 / 0 from a zero size, is rejected
    // too. On failure out keeps its old value.
    if (!(u >= 0.0F && u <= 1.0F && v >= 0.0F && v <= 1.0F))
        return false;
    out = heightmap.GetInterpolatedHeight(u, v) + terrainPosition.y;
    return true;
}

bool TerrainManager::CreateMeshPatches(const Object* terrainData, const Vector3f& position, dynamic_array<Mesh*>& out)
{
    TerrainData* data = dynamic_pptr_cast<TerrainData>(const_cast<Object*>(terrainData));
    if (data == nullptr)
        return false;
    // A temporary renderer, bound to no terrain component, builds the patches and goes at the end
    // of the call. The meshes are appended to out, whose earlier contents stay.
    TerrainRenderer renderer(0, PPtr<TerrainData>(data), position);
    dynamic_array<Mesh*> meshes(kMemTempAlloc);
    renderer.CreateMeshPatches(meshes);
    for (Mesh* mesh : meshes)
        out.push_back(mesh);
    return true;
}

bool TerrainManager::CreateSharedMeshDataPatches(const Object* terrainData, const Vector3f& position,
                                                 dynamic_array<SharedMeshData*>& out, const AABB& bounds)
{
    TerrainData* data = dynamic_pptr_cast<TerrainData>(const_cast<Object*>(terrainData));
    if (data == nullptr)
        return false;
    TerrainRenderer renderer(0, PPtr<TerrainData>(data), position);
    dynamic_array<SharedMeshData*> patches(kMemTempAlloc);
    // Patches are gathered in a local array first, so out is untouched when the renderer reports
    // failure.
    if (!renderer.CreateSharedMeshDataPatches(patches, bounds))
        return false;
    for (SharedMeshData* patch : patches)
        out.push_back(patch);
    return true;
}

void TerrainManager::AddTerrain(Terrain* terrain)
{
    // The list holds each terrain once, which is why RemoveTerrain can stop at the first match.
    // Its order is the order in which terrains are culled.
    if (std::find(m_ActiveTerrains.begin(), m_ActiveTerrains.end(), terrain) == m_ActiveTerrains.end())
        m_ActiveTerrains.push_back(terrain);
}

void TerrainManager::RemoveTerrain(Terrain* terrain)
{
    Terrain** at = std::find(m_ActiveTerrains.begin(), m_ActiveTerrains.end(), terrain);
    if (at != m_ActiveTerrains.end())
        m_ActiveTerrains.erase(at);
}

void TerrainManager::CullAllTerrains(Camera* camera, const CullingParameters& parameters)
{
    if (camera == nullptr)
        return;
    // Renderers retired since the previous cull are freed before this one starts to use any. A
    // call without a camera returns earlier and leaves them waiting.
    FreeRetiredTreeRenderers();
    dynamic_array<CulledTerrain> culled(kMemTempAlloc);
    culled.reserve(m_ActiveTerrains.size());
    // A script reacting to a change may take a terrain out of the list: walk a copy.
    dynamic_array<Terrain*> active(m_ActiveTerrains);
    for (Terrain* terrain : active)
    {
        GameObject* go = terrain->GetGameObjectPtr();
        // The terrain is skipped when its layer's bit is missing from the camera's culling mask; &
        // 31 keeps the shift within the 32 bits of the mask.
        if (go == nullptr || (parameters.cullingMask & (1u << (go->GetLayer() & 31u))) == 0)
            continue;
        const Vector3f position = terrain->GetPosition();
        const Vector3f& cached = terrain->m_CachedPosition;
        // Exact comparison; NaN counts as a move.
        if (!(position.x == cached.x && position.y == cached.y && position.z == cached.z))
        {
            // The new position is stored with the flush, so a terrain that stays put is flushed
            // once per move, not on every cull.
            terrain->m_CachedPosition = position;
            terrain->Flush();
        }
        // Stale renderers and pending changes are dealt with before the record is fetched, so the
        // pointer kept in culled is taken after those steps.
        terrain->GarbageCollectRenderers();
        terrain->FlushDirty();
        TerrainCameraRenderers* record = terrain->GetRenderer(camera, true);
        if (record == nullptr)
            continue;
        TerrainData* data = terrain->GetTerrainData();
        const Vector3f size = data != nullptr ? data->GetHeightmap().GetSize() : Vector3f(0, 0, 0);
        // Only terrains past this test enter culled, so the later passes start from a consistent
        // heightmap with a positive width and non-zero x and z sizes.
        if (data == nullptr || data->GetHeightmap().GetWidth() <= 0 || !data->GetHeightmap().IsConsistent() ||
            size.x == 0.0F || size.z == 0.0F)
            continue;
        culled.push_back(CulledTerrain{terrain, record});
        // Done even if the heightmap is hidden, and ahead of RenderStep3, which takes the splat
        // base material.
        data->GetSplatDatabase().RecalculateBasemapIfDirty();
        if (DrawsHeightmap(*terrain))
        {
            // When the heightmap is the only render flag set, the largest finite float replaces
            // the terrain's own distance, so no realistic view distance reaches it.
            const float baseMapDistance =
                terrain->m_EditorRenderFlags == Terrain::kRenderHeightmap ? 3.4028235e38F : terrain->m_SplatMapDistance;
            record->terrainRenderer->RenderStep1(camera, terrain->m_HeightmapMaximumLOD, terrain->m_HeightmapPixelError,
                                                 baseMapDistance);
        }
    }

    // Indexed by side as passed to GetNeighbor: 0 left, 1 top, 2 right, 3 bottom.
    // SetNeighboringRenderers takes its arguments in the same order, so the three must change
    // together.
    static const char* const kNeighborWarnings[4] = {
        "Left neighbor of the terrain has a different heightmap resolution. Stop neighboring.",
        "Top neighbor of the terrain has a different heightmap resolution. Stop neighboring.",
        "Right neighbor of the terrain has a different heightmap resolution. Stop neighboring.",
        "Bottom neighbor of the terrain has a different heightmap resolution. Stop neighboring."};
    // Neighbours are joined in a pass of their own because RenderStep1 must first have run for all
    // culled terrains; within a single loop, a terrain early in the list would meet neighbours not
    // yet processed for this camera.
    for (CulledTerrain& entry : culled)
    {
        if (!DrawsHeightmap(*entry.terrain))
            continue;
        TerrainRenderer* own = entry.record->terrainRenderer;
        TerrainRenderer* neighbors[4] = {};
        for (int side = 0; side < 4; ++side)
        {
            Terrain* neighbor = entry.terrain->GetNeighbor(side);
            // A hidden neighbour leaves its slot null, as does one with no renderers for this
            // camera.
            if (neighbor == nullptr || !DrawsHeightmap(*neighbor))
                continue;
            TerrainCameraRenderers* record = neighbor->GetRenderer(camera, false);
            if (record == nullptr)
                continue;
            // Patches of two terrains correspond only when both have the same number of levels.
            // Otherwise the side stays unjoined and the warning is logged against this terrain's
            // instance identifier.
            if (record->terrainRenderer->GetLevels() != own->GetLevels())
            {
                LogRepeatingStringWithFlags(kNeighborWarnings[side], kLogModeWarning, entry.terrain->GetInstanceID());
                continue;
            }
            neighbors[side] = record->terrainRenderer;
        }
        // Called even when all four slots are null, so neighbours set during an earlier cull do
        // not linger.
        own->SetNeighboringRenderers(neighbors[0], neighbors[1], neighbors[2], neighbors[3]);
    }

    // A separate loop again: each drawn terrain finishes RenderStep2 before the first one enters
    // RenderStep3.
    for (CulledTerrain& entry : culled)
        if (DrawsHeightmap(*entry.terrain))
            entry.record->terrainRenderer->RenderStep2();

    dynamic_array<Material*> materials(kMemTempAlloc);
    for (CulledTerrain& entry : culled)
    {
        Terrain& terrain = *entry.terrain;
        GameObject* go = terrain.GetGameObjectPtr();
        const int layer = go != nullptr ? int(go->GetLayer()) : 0;
        if (DrawsHeightmap(terrain))
        {
            // The array is shared by all terrains to save allocations; without the clear, one
            // terrain would inherit the materials of the one before.
            materials.clear();
            terrain.GetMaterials(materials);
            // The anchor transform is looked up only when reflection probes are in use; otherwise
            // RenderStep3 gets null.
            Transform* anchor =
                terrain.m_ReflectionProbeUsage > 0 && go != nullptr ? go->QueryComponentTransform() : nullptr;
            entry.record->terrainRenderer->RenderStep3(camera, layer, terrain.m_CastShadows,
                                                       terrain.m_ReflectionProbeUsage, anchor, materials,
                                                       terrain.TryGetSplatBaseMaterial());
        }
        const bool drawsDetails = (terrain.m_EditorRenderFlags & Terrain::kRenderDetails) != 0 &&
                                  terrain.m_DrawTreesAndFoliage && double(terrain.m_DetailObjectDistance) > 0.001;
        // The detail renderer is requested only when details are to be drawn, and may still be
        // null.
        if (DetailRenderer* details = drawsDetails ? terrain.GetDetailRenderer(*entry.record) : nullptr)
            details->Render(camera, terrain.m_DetailObjectDistance, layer, terrain.m_DetailObjectDensity,
                            terrain.m_CollectDetailPatches);
        TreeRenderer* trees = DrawsTrees(terrain) ? terrain.GetTreeRenderer(*entry.record) : nullptr;
        if (trees == nullptr)
            continue;
        // An offset of -1 with a count of 0 stands for no probe set; it stays so when baking for
        // trees is off or no light probes exist.
        int probeOffset = -1, probeCount = 0;
        LightmapSettings* lightmaps = GetLightmapSettingsPtr();
        LightProbes* probes = lightmaps != nullptr ? lightmaps->GetLightProbes() : nullptr;
        if (terrain.m_BakeLightProbesForTrees && probes != nullptr)
        {
            const Hash128 hash = lightmaps->GetEnlightenSceneMapping().GetTerrainInstanceHash(terrain.GetInstanceID());
            const std::pair<int32_t, int32_t> set = probes->GetNonTetrahedralizedProbeSetIndexOffsetAndSize(hash);
            probeOffset = set.first;
            probeCount = set.second;
        }
        // Updated on every cull, not just when a set was found, so switching the baked probes off
        // also takes effect.
        trees->UpdateProbeIndex(probeOffset, probeCount);
        LightManager* lights = GetLightManagerPtr();
        // Restricted to directional lights that apply to the terrain's layer; without a light
        // manager the trees are rendered with an empty list.
        const std::vector<Light*> directional =
            lights != nullptr ? lights->GetLights(kLightDirectional, layer) : std::vector<Light*>();
        trees->Render(*camera, directional, terrain.m_TreeDistance, terrain.m_TreeBillboardDistance,
                      terrain.m_TreeCrossFadeLength, terrain.m_TreeMaximumFullLODCount, layer);
    }
}

TerrainManager::TerrainManager()
{
    // The instance is registered as user data, which the static callback casts back. The
    // destructor must unregister the same pair, or the callback would be run with a dead manager.
    GlobalCallbacks::Get().afterCullingOutputReady.Register(&TerrainManager::AfterCullingOutputReady, this);
}

TerrainManager::~TerrainManager()
{
    FreeRetiredTreeRenderers();
    GlobalCallbacks::Get().afterCullingOutputReady.Unregister(&TerrainManager::AfterCullingOutputReady, this);
}

void TerrainManager::RetireTreeRenderer(TreeRenderer* renderer)
{
    if (renderer == nullptr)
        return;
    // The renderer is told to stop now but deleted later, by FreeRetiredTreeRenderers. The manager
    // owns it from here on, so the caller must neither delete it nor retire it a second time.
    renderer->Retire();
    m_RetiredTreeRenderers.push_back(renderer);
}

void TerrainManager::FreeRetiredTreeRenderers()
{
    // Freeing may retire no further renderer, but the list is taken first all the same.
    dynamic_array<TreeRenderer*> retired(kMemTerrain);
    // The swap leaves the member list empty before the first deletion, so no freed pointer can be
    // reached through it.
    retired.swap(m_RetiredTreeRenderers);
    for (TreeRenderer* renderer : retired)
        TAVLO_DELETE(renderer, kMemTerrain);
}

void TerrainManager::CollectTreeRenderers(const Camera* camera, dynamic_array<SceneNode>& nodes,
                                          dynamic_array<AABB>& bounds)
{
    for (Terrain* terrain : m_ActiveTerrains)
    {
        if (!DrawsTrees(*terrain))
            continue;
        TerrainCameraRenderers* record = terrain->GetRenderer(camera, false);
        if (record != nullptr && record->treeRenderer != nullptr)
            record->treeRenderer->CollectTreeRenderers(nodes, bounds);
    }
    // One flag for each node, at the same index, including any nodes the caller already had in the
    // array. The resize sets only the entries it adds, so the fill is needed to clear those left
    // from the previous collection.
    m_TreeVisibilityFlags.resize_initialized(nodes.size(), false);
    std::fill(m_TreeVisibilityFlags.begin(), m_TreeVisibilityFlags.end(), false);
}

void TerrainManager::CollectLODGroupManagers(const Camera* camera, LODGroupManager** managers, size_t count)
{
    for (Terrain* terrain : m_ActiveTerrains)
    {
        if (!DrawsTrees(*terrain))
            continue;
        TerrainCameraRenderers* record = terrain->GetRenderer(camera, false);
        if (record == nullptr || record->treeRenderer == nullptr)
            continue;
        LODGroupManager& manager = record->treeRenderer->GetLODGroupManager();
        // The caller sizes the array to every identifier; one beyond it is not written.
        const int identifier = manager.GetIdentifier();
        // Slots are addressed by identifier, not by terrain order: with a count of 4, identifiers
        // 0 to 3 are written and 4 is skipped. Slots without a drawn tree renderer are left as the
        // caller set them.
        if (identifier >= 0 && size_t(identifier) < count)
            managers[identifier] = &manager;
    }
}

void TerrainManager::AfterCullingOutputReady(const void* userData, const CullingOutput* output,
                                             const RendererCullData* cullData)
{
    auto* manager = const_cast<TerrainManager*>(static_cast<const TerrainManager*>(userData));
    if (manager == nullptr || output == nullptr || cullData == nullptr)
        return;
    // Hands the visible tree nodes to the tree renderers together with the flags sized by the last
    // CollectTreeRenderers call, which must therefore have been made for the same culling.
    TreeRenderer::WillRenderTrees(output->visible[kTreeRenderers], cullData->groups[kTreeRenderers].sceneNodes,
                                  manager->m_TreeVisibilityFlags);
}

void TerrainManager::UnloadTerrainsFromGfxDevice()
{
    for (Terrain* terrain : m_ActiveTerrains)
        for (const TerrainCameraRenderers& record : terrain->GetRenderers())
            record.terrainRenderer->UnloadFromGfxDevice();
}

void TerrainManager::ReloadTerrainsToGfxDevice()
{
    for (Terrain* terrain : m_ActiveTerrains)
        for (const TerrainCameraRenderers& record : terrain->GetRenderers())
            record.terrainRenderer->ReloadToGfxDevice();
}

AABB TerrainManager::GetWorldAABB(Terrain* terrain)
{
    return terrain->GetWorldAABB();
}

AABB TerrainManager::GetWorldAABB(Tavlo::Component* terrain)
{
    // The cast is unchecked, so the component passed in must be a Terrain.
    return static_cast<Terrain*>(terrain)->GetWorldAABB();
}

Material* TerrainManager::TryGetSplatBaseMaterial(Terrain* terrain)
{
    return terrain->TryGetSplatBaseMaterial();
}

Mesh* TerrainManager::GetEnlightenProxyMesh(Terrain* terrain)
{
    return terrain->GetEnlightenProxyMesh();
}

const Lumivex::FastPropertyName& TerrainManager::GetSplatBaseMaterialTextureName()
{
    // Created on the first call and kept, so the returned reference stays valid for later callers.
    static const Lumivex::FastPropertyName kMainTex("_MainTex");
    return kMainTex;
}

void TerrainManager::ClearLightmapsOnAllTerrains()
{
    dynamic_array<Object*> terrains(kMemTempAlloc);
    // Searches all Terrain objects instead of m_ActiveTerrains, so terrains that were never added
    // to the list are reset as well. Persistent ones are left alone.
    Object::FindObjectsOfType(TypeOf<Terrain>(), terrains);
    for (Object* object : terrains)
    {
        if (object->IsPersistent())
            continue;
        Terrain& terrain = *static_cast<Terrain*>(object);
        terrain.SetLightmapIndex(-1, kStaticLightmap);
        terrain.SetLightmapIndex(-1, kDynamicLightmap);
        // A scale of 1 and an offset of 0 on both axes leave lightmap coordinates unchanged.
        terrain.SetLightmapST(Vector4f(1, 1, 0, 0), kStaticLightmap);
        terrain.SetLightmapST(Vector4f(1, 1, 0, 0), kDynamicLightmap);
    }
}

namespace
{
// 65534 and 65535 (none) are never moved.
uint32_t Shifted(uint32_t index, int offset, uint32_t firstIndex)
{
    // With offset 5 and firstIndex 2, index 3 becomes 8 and index 1 stays 1. The mask keeps the
    // result within 16 bits, so it cannot spill into the other half of the packed word.
    return index >= firstIndex && index < 65534 ? uint32_t(int(index) + offset) & 0xFFFFu : index;
}
} // namespace

void TerrainManager::OffsetLightmapIndices(AwakeFromLoadQueue& queue, int staticOffset, int realtimeOffset)
{
    const AwakeFromLoadQueue::Item* items = queue.GetItems(AwakeFromLoadQueue::kComponentQueue);
    for (size_t i = 0; i < queue.GetItemCount(AwakeFromLoadQueue::kComponentQueue); ++i)
    {
        // The queue holds components of many kinds; the cast picks out the terrains and gives null
        // for the rest.
        Terrain* terrain = dynamic_pptr_cast<Terrain>(Object::IDToPointer(items[i].objectPPtr));
        if (terrain == nullptr)
            continue;
        // The low 16 bits hold the static index, the high 16 the realtime one. With offsets 4 and
        // 1, 0x00020003 becomes 0x00030007.
        const uint32_t word = terrain->GetLightmapIndices();
        terrain->SetLightmapIndices(Shifted(word & 0xFFFFu, staticOffset, 0) |
                                    (Shifted(word >> 16, realtimeOffset, 0) << 16));
    }
}

void TerrainManager::OffsetLightmapIndices(const RemapLightmapIndex& staticRemap,
                                           const RemapLightmapIndex& realtimeRemap)
{
    for (Terrain* terrain : m_ActiveTerrains)
    {
        const uint32_t word = terrain->GetLightmapIndices();
        // A negative firstIndex is raised to 0 before the conversion; as an unsigned number it
        // would be huge and no index would be moved.
        terrain->SetLightmapIndices(
            Shifted(word & 0xFFFFu, staticRemap.offset, uint32_t(std::max(staticRemap.firstIndex, 0))) |
            (Shifted(word >> 16, realtimeRemap.offset, uint32_t(std::max(realtimeRemap.firstIndex, 0))) << 16));
    }
}

TerrainData* TerrainManager::GetTerrainData(Terrain* terrain)
{
    return terrain->GetTerrainData();
}

Vector3f TerrainManager::GetTerrainPosition(Terrain* terrain)
{
    return terrain->GetPosition();
}

GameObject* TerrainManager::CreateTerrainGameObject(TerrainData* data)
{
    // The null ends the list of component names. Transform and Terrain are thus created with the
    // object.
    GameObject& go = CreateGameObject("Terrain", "Transform", "Terrain", nullptr);
    if (Terrain* terrain = go.QueryComponent<Terrain>())
        terrain->SetTerrainData(PPtr<TerrainData>(data));
    // The collider comes from the physics module and shares the same data. Without that module the
    // terrain is still returned, just with no collider.
    if (ITerrainPhysics* physics = GetITerrainPhysics())
        physics->AttachTerrainCollider(go, data);
    return &go;
}
