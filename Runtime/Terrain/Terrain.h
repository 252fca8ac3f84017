#pragma once
// Terrain (persistent class 218): the component that places a TerrainData in a scene and draws it.
// While enabled on an active game object it is in the terrain manager's list, owns its splat
// materials and is a user of its asset. Each camera that culls it gets a record with its own patch
// renderer, made on demand, dropped after 100 frames unused and all dropped on a change of data or
// position (Flush). Asset changes are gathered and acted on at the next cull (FlushDirty). Main thread.
#include <cstdint>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Terrain/TerrainData.h"

class Camera;
class Material;
class Mesh;
class SplatMaterials;
class TerrainRenderer;

class DetailRenderer;
class TreeRenderer;

struct TerrainCameraRenderers
{
    const Camera* camera = nullptr;             // compared only, never read
    TerrainRenderer* terrainRenderer = nullptr; // owned
    DetailRenderer* detailRenderer = nullptr;   // owned; made when the terrain first draws details
    TreeRenderer* treeRenderer = nullptr;       // owned; made when the terrain first draws trees
    int32_t lastUsedFrame = 0;
};

class ShaderPropertySheet;
class SharedShaderPropertySheet;

class Terrain : public Behaviour
{
    TAVLO_DECLARE_OBJECT(Terrain, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum RenderFlags
    {
        kRenderHeightmap = 1,
        kRenderTrees = 2,
        kRenderDetails = 4,
        kRenderAll = 7
    };
    enum MaterialType
    {
        kMaterialStandard = 0,
        kMaterialDiffuse = 1,
        kMaterialSpecular = 2,
        kMaterialCustom = 3
    };

    Terrain(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Terrain() override;

    void Reset() override;
    void SmartReset() override;
    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The camera's record, made when asked and possible; null when the camera's culling mask
    // leaves out the terrain's layer or the asset does not resolve.
    TerrainCameraRenderers* GetRenderer(const Camera* camera, bool create);
    void GarbageCollectRenderers();
    void Flush();
    void FlushDirty();
    void OnTerrainChanged(TerrainData::ChangedFlags flags);
    void OnTreeUpdated(int index);
    // Recomputes the patches whose delayed height edits left their errors out of date; the
    // renderers then take the new errors and boxes.
    void ApplyDelayedHeightmapModification();
    // Adds the tree to the asset (TreeDatabase::AddTree: placed on the ground, refused for a bad
    // prototype index) and hands it to every camera's tree renderer at once: into its leaf when
    // the terrain had trees, else through tree renderers made anew.
    void AddTreeInstance(const TreeInstance& instance);

    void SetTerrainData(PPtr<TerrainData> data);
    PPtr<TerrainData> GetTerrainData() const { return m_TerrainData; }
    // Left, top, right, bottom: the terrains whose seams this one's patches match.
    void SetNeighbors(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom);
    Terrain* GetNeighbor(int side) const; // 0 left, 1 top, 2 right, 3 bottom

    Vector3f GetPosition() const;
    AABB GetWorldAABB() const;
    // Height relative to the terrain's transform at a world position.
    float SampleHeight(const Vector3f& worldPosition) const;

    // An index outside -1 ... 65535 is refused with an error and stored as none (65535); -1 is none.
    void SetLightmapIndex(int index, LightmapType type);
    // Static index in the low 16 bits, real-time index in the high 16 bits.
    void SetLightmapIndices(uint32_t indices);
    uint32_t GetLightmapIndices() const { return uint32_t(m_LightmapIndex) | (uint32_t(m_LightmapIndexDynamic) << 16); }
    // A value equal to the stored one changes nothing; any other (NaN included) reaches the renderers.
    void SetLightmapST(const Vector4f& scaleOffset, LightmapType type);
    // The real-time lightmap's rectangle for this terrain (and the one of its chunk, only stored);
    // the renderers' real-time scale-offset follows.
    void SetDynamicUVST(const Vector4f& uvRect, const Vector4f& chunkUVRect);
    const Vector4f& GetChunkDynamicUVST() const { return m_ChunkDynamicUVST; }
    // Static: the stored scale-offset; real-time: the stored one narrowed to the dynamic rectangle.
    Vector4f GetLightmapSTConsideringDynamicUVRect(LightmapType type) const;
    void UpdateTerrainRendererLightmapST(LightmapType type);

    // The record's detail renderer, made when first asked for; none while the asset has no detail
    // patches (a terrain without details looks for no detail shader).
    DetailRenderer* GetDetailRenderer(TerrainCameraRenderers& record);
    // The record's tree renderer, made when first asked for; none while the asset has no trees.
    TreeRenderer* GetTreeRenderer(TerrainCameraRenderers& record);
    // Held to 0 ... 1; a change rebuilds every detail patch.
    void SetDetailObjectDensity(float density);
    // Scales the tree renderers' level-of-detail distances (kept and given to every camera's).
    void SetTreeLODBiasMultiplier(float multiplier);
    float GetTreeLODBiasMultiplier() const { return m_TreeLODBiasMultiplier; }
    // A changed type or template picks the splat materials' template again.
    void SetMaterialType(int type);
    // The splat materials' shader set of a material type (first pass, add pass, base map).
    static const char* const* GetDefaultShaderNames(int materialType);
    void SetMaterialTemplate(PPtr<Material> material);
    // Kept for the legacy specular material; the splat materials draw without it.
    // Stored and given to the splat materials.
    void SetLegacySpecular(const ColorRGBA32& specular);
    void SetLegacyShininess(float shininess);

    // The splat materials' extra properties, given to every patch drawn: a copy of props (none for
    // null); Get copies them out (clears out when there are none).
    void CopySplatMaterialCustomProps(const ShaderPropertySheet* props);
    void GetSplatMaterialCustomProps(ShaderPropertySheet& out) const;

    void GetMaterials(dynamic_array<Material*>& out) const;
    Material* TryGetSplatBaseMaterial() const;
    // The unit quad (positions and first texture coordinates (0, 0) ... (1, 1) over x and z) handed
    // to global illumination; made on first use, hidden, destroyed at clean-up or a reset.
    Mesh* GetEnlightenProxyMesh();

    float m_HeightmapPixelError = 5.0F;
    int32_t m_HeightmapMaximumLOD = 0;
    float m_SplatMapDistance = 1000.0F;
    float m_TreeDistance = 5000.0F;
    float m_TreeBillboardDistance = 50.0F;
    float m_TreeCrossFadeLength = 5.0F;
    int32_t m_TreeMaximumFullLODCount = 50;
    float m_DetailObjectDistance = 80.0F;
    float m_DetailObjectDensity = 1.0F;
    float m_TreeLODBiasMultiplier = 1.0F; // not stored
    // Details drawn only near the camera, patches out of reach dropped at once (else all are kept).
    bool m_CollectDetailPatches = true;
    bool m_CastShadows = true;
    bool m_DrawHeightmap = true;
    bool m_DrawTreesAndFoliage = true;
    int32_t m_ReflectionProbeUsage = 1;
    int32_t m_MaterialType = kMaterialStandard;
    ColorRGBA32 m_LegacySpecular = ColorRGBA32(127, 127, 127, 255);
    float m_LegacyShininess = 0.078125F;
    PPtr<Material> m_MaterialTemplate;
    uint16_t m_LightmapIndex = 0xFFFF;
    uint16_t m_LightmapIndexDynamic = 0xFFFF;
    Vector4f m_LightmapTilingOffset = Vector4f(1, 1, 0, 0);
    Vector4f m_LightmapTilingOffsetDynamic = Vector4f(1, 1, 0, 0);
    bool m_BakeLightProbesForTrees = true;
    Vector4f m_DynamicUVST = Vector4f(1, 1, 0, 0);
    Vector4f m_ChunkDynamicUVST = Vector4f(1, 1, 0, 0);
    int32_t m_EditorRenderFlags = kRenderAll;

    bool IsRegistered() const { return m_Registered; }
    const dynamic_array<TerrainCameraRenderers>& GetRenderers() const { return m_Renderers; }
    int GetDirtyFlags() const { return m_DirtyFlags; }
    // The transform position seen at the last cull.
    Vector3f m_CachedPosition = Vector3f(0, 0, 0);

protected:
    void ThreadedCleanup() {}

private:
    void DestroyProxyMesh();
    // The splat materials' template: the stored one only for the custom type.
    PPtr<Material> CurrentTemplate() const;
    void SetDefaultValues();
    void DestroyRecord(TerrainCameraRenderers& record);
    void RetireTreeRenderer(TerrainCameraRenderers& record);
    void PushLightmapsToRenderers(TerrainCameraRenderers& record) const;

    bool m_Registered = false;
    PPtr<TerrainData> m_TerrainData;
    SplatMaterials* m_SplatMaterials = nullptr;
    Mesh* m_ProxyMesh = nullptr;
    SharedShaderPropertySheet* m_SplatCustomProperties = nullptr; // one reference held
    PPtr<Terrain> m_Neighbors[4];
    int m_DirtyFlags = 0;
    dynamic_array<TerrainCameraRenderers> m_Renderers{kMemTerrain};
};
