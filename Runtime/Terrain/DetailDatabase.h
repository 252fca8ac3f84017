#pragma once
// The details (grass and small objects) of a TerrainData: m_PatchCount² patches of counts per
// prototype, the detail prototypes and the waving-grass settings, with the region operations that
// read and write count layers and the preparation of the prototypes (their source geometry and one
// texture atlas of their textures), and the meshes of one patch and render mode that the detail
// renderer draws. Its record also carries the tree database's fields. Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Textures/Texture.h"

struct DetailPatch
{
    AABB bounds;                          // stored and written back; nothing reads it
    bool dirty = false;                   // not stored
    std::vector<uint8_t> layerIndices;    // the prototype of each local layer
    std::vector<uint8_t> numberOfObjects; // m_PatchSamples² counts per local layer

    static const char* GetTypeString() { return "DetailPatch"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bounds, "bounds");
        transfer.Transfer(layerIndices, "layerIndices");
        transfer.Align();
        transfer.Transfer(numberOfObjects, "numberOfObjects");
        transfer.Align();
    }
};

enum DetailRenderMode
{
    kDetailModeBillboard = 0,
    kDetailModeVertexLit = 1,
    kDetailModeWavingGrass = 2
};

struct DetailPrototype
{
    PPtr<GameObject> prototype;
    PPtr<Texture2D> prototypeTexture;
    float minWidth = 1.0F;
    float maxWidth = 2.0F;
    float minHeight = 1.0F;
    float maxHeight = 2.0F;
    float noiseSpread = 10.0F;
    float bendFactor = 1.0F;
    ColorRGBAf healthyColor = ColorRGBAf(0.2627451F, 0.9764706F, 0.1647059F, 1.0F);
    ColorRGBAf dryColor = ColorRGBAf(0.8039216F, 0.7372549F, 0.1019608F, 1.0F);
    float lightmapFactor = 1.0F;
    int renderMode = kDetailModeWavingGrass;
    int usePrototypeMesh = 0;
    // Built by the refresh, not stored: the source geometry of one object.
    std::vector<Vector3f> vertices;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs; // inside the prototype's atlas rectangle after the refresh
    std::vector<ColorRGBA32> colors;
    std::vector<uint16_t> triangles;

    static const char* GetTypeString() { return "DetailPrototype"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(prototype, "prototype");
        transfer.Transfer(prototypeTexture, "prototypeTexture");
        transfer.Transfer(minWidth, "minWidth");
        transfer.Transfer(maxWidth, "maxWidth");
        transfer.Transfer(minHeight, "minHeight");
        transfer.Transfer(maxHeight, "maxHeight");
        transfer.Transfer(noiseSpread, "noiseSpread");
        transfer.Transfer(bendFactor, "bendFactor");
        transfer.Transfer(healthyColor, "healthyColor");
        transfer.Transfer(dryColor, "dryColor");
        transfer.Transfer(lightmapFactor, "lightmapFactor");
        transfer.Transfer(renderMode, "renderMode");
        transfer.Transfer(usePrototypeMesh, "usePrototypeMesh");
        // A first-version record has no such field: a prototype that can be had is meshed.
        if (transfer.IsReading() && transfer.IsOldVersion(1))
            usePrototypeMesh = prototype.GetInstanceID() != 0 && IsObjectAvailable(prototype.GetInstanceID()) ? 1 : 0;
    }
};

class TerrainData;

class DetailDatabase
{
public:
    DetailDatabase(TerrainData* owner, TreeDatabase* trees) : m_OwnerData(owner), m_TreeData(trees) {}
    DetailDatabase(const DetailDatabase&) = delete;
    DetailDatabase& operator=(const DetailDatabase&) = delete;
    static const char* GetTypeString() { return "DetailDatabase"; }

    // Rectangles are in detail-map samples: x base, y base, width, height. Only samples inside both
    // the rectangle and the map are visited.
    // count prototypes used in the patches the rectangle touches; out (when given) takes their
    // indices, ascending.
    int GetSupportedLayers(int xBase, int yBase, int width, int height, int* out) const;
    // out: width × height, row by row; entries of patches without the layer are left as they are.
    void GetLayer(int xBase, int yBase, int width, int height, int prototype, int* out) const;
    // Writes the counts (clamped to 0 ... 255), drops layers left all zero, tells the owner's users
    // kDetailsDirty, then clears every patch's dirty flag.
    void SetLayer(int xBase, int yBase, int width, int height, int prototype, const int* values);
    // Discards every count: count² empty patches of samples² each. Nothing is told.
    void SetDetailResolution(int patchCount, int patchSamples);
    bool IsPatchEmpty(int x, int y) const;
    bool IsPatchDirty(int x, int y) const;
    void ResetDirtyDetails();
    // The local layer of prototype in patch, appended (zero counts) when absent.
    int AddLayerIndex(int prototype, DetailPatch& patch);
    void RemoveLocalLayerIndex(int layer, DetailPatch& patch);

    // Replaces the prototypes, refreshes them and tells the users kFlushAllRenderers.
    void SetDetailPrototypes(const std::vector<DetailPrototype>& prototypes);
    void RemoveDetailPrototype(int index);
    void SetDetailPrototypesDirty() { m_PrototypesDirty = true; }
    void UpdateDetailPrototypesIfDirty();
    // Every prototype's source geometry, then the atlas of their textures (made once, repacked in
    // place) and their UVs moved into their rectangles.
    void RefreshPrototypes();
    // Fills the geometry of every prototype; textures[i] is prototype i's texture or null.
    void RefreshPrototypesStep1(Texture2D** textures);
    // Moves the UVs of prototype i into rects[i] (u * width + x, v * height + y) for i below both
    // count and the prototype count; the UVs of prototypes past count stay as they are.
    void RelocateProtoUVFromRects(const Rectf* rects, int count);
    // The atlas, or null before the first refresh (or once an unload of every object took it).
    Texture2D* GetDetailAtlas() const;
    bool ArePrototypesDirty() const { return m_PrototypesDirty; }

    // The objects of one render mode in patch (px, py) at the density (0 ... 1) as one mesh in terrain
    // space (hidden, owned by the caller); none when the patch has no object of that mode.
    class Mesh* BuildMesh(int px, int py, const Vector3f& terrainSize, DetailRenderMode mode, float density);
    // The vertices and indices such a mesh needs: at most 65,000 vertices, with a warning per layer
    // that would need more.
    void ComputeVertexAndTriangleCount(const DetailPatch& patch, DetailRenderMode mode, float density, int* vertexCount,
                                       int* indexCount) const;
    // Places the objects and fills the mesh; never writes more than the counted sizes.
    void GenerateMesh(class Mesh& mesh, int px, int py, const Vector3f& terrainSize, DetailRenderMode mode,
                      float density, int vertexCount, int indexCount);

    // Removes layers naming a prototype that does not exist, one error per such index.
    void ValidateDetails();
    // Stored counts that cannot describe the map (a patch count whose square is not the stored
    // patches, samples outside 1 ... 256, a patch whose counts are not its layers' size) are
    // replaced by an empty map with an error naming the asset; then ValidateDetails.
    void CheckConsistency();
    // A patch count, samples a patch or patch counts that cannot describe the stored patches clear
    // the map (an empty one of no patches), with one error naming the asset.
    void ClearUnusableMap();
    // Loading thread: marks the prototypes dirty and packs the atlas from the stored texture list
    // when every texture in it can be had; the main thread's refresh adopts and uploads it.
    void AwakeFromLoadThreaded();
    void GenerateTextureAtlasThreaded();
    // An atlas was packed on the loading thread and not yet adopted.
    bool DidThreadedLoadCreateTextureAtlas() const { return m_ThreadedAtlas != nullptr; }
    void AwakeFromLoad() { RefreshPrototypes(); }
    // Destroys the atlas (and one the loading thread made that was never adopted).
    void MainThreadCleanup();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const std::vector<DetailPatch>& GetPatches() const { return m_Patches; }
    const std::vector<DetailPrototype>& GetDetailPrototypes() const { return m_DetailPrototypes; }
    // The stored prototypes, to replace as they are (nothing is told of the change).
    std::vector<DetailPrototype>& GetDetailPrototypes() { return m_DetailPrototypes; }
    // The stored textures of the prototypes, in prototype order, for packing the atlas while loading.
    std::vector<PPtr<Texture2D>>& GetPreloadTextureAtlasData() { return m_PreloadTextureAtlasData; }
    int GetPatchCount() const { return m_PatchCount; }
    int GetPatchSamples() const { return m_PatchSamples; }
    const ColorRGBAf& GetWavingGrassTint() const { return m_WavingGrassTint; }
    float GetWavingGrassStrength() const { return m_WavingGrassStrength; }
    float GetWavingGrassAmount() const { return m_WavingGrassAmount; }
    float GetWavingGrassSpeed() const { return m_WavingGrassSpeed; }
    // Read by the detail renderer at its next draw; nothing is told.
    void SetWavingGrassTint(const ColorRGBAf& tint) { m_WavingGrassTint = tint; }
    void SetWavingGrassStrength(float value) { m_WavingGrassStrength = value; }
    void SetWavingGrassAmount(float value) { m_WavingGrassAmount = value; }
    void SetWavingGrassSpeed(float value) { m_WavingGrassSpeed = value; }

private:
    int GetOwnerID() const;
    // Calls visit(patch, px, py, lx begin, lx end, ly begin, ly end) for every patch the rectangle
    // touches with a non-empty range, row by row; false (with the error) at zero resolution.
    template<class Visit>
    bool ForEachPatchInRect(int xBase, int yBase, int width, int height, Visit visit) const;
    static void CleanupPrototype(DetailPrototype& prototype);
    // A prototype's size, noise spread, bend factor, colours or lightmap factor that is not finite
    // is replaced by its default, with one error for the list: the patch meshes convert them to
    // integers and bytes. Runs where the prototypes come in (a read, a script's list).
    void KeepPrototypesFinite();
    // Gives the loading thread's atlas an identifier, moves the UVs into its rectangles and uploads
    // it; false (the atlas dropped) when its rectangles do not pair with the prototypes.
    bool AdoptThreadedAtlas();
    static bool ExtractPrototypeMesh(DetailPrototype& prototype, Texture2D*& texture);

    bool m_PrototypesDirty = true;
    std::vector<DetailPatch> m_Patches;
    std::vector<DetailPrototype> m_DetailPrototypes;
    TerrainData* m_OwnerData;
    TreeDatabase* m_TreeData;
    int m_PatchCount = 0;
    int m_PatchSamples = 8;
    std::vector<Vector3f> m_RandomRotations; // stored and written back unchanged
    ColorRGBAf m_WavingGrassTint = ColorRGBAf(0.7F, 0.6F, 0.5F, 0.0F);
    float m_WavingGrassStrength = 0.5F;
    float m_WavingGrassAmount = 0.5F;
    float m_WavingGrassSpeed = 0.5F;
    std::vector<PPtr<Texture2D>> m_PreloadTextureAtlasData;
    int m_DetailAtlasID = 0; // owned; hidden and not saved
    // Made on the loading thread without an identifier, with its rectangles, one per entry of
    // m_PreloadTextureAtlasData; the main thread's refresh gives it an identifier.
    Texture2D* m_ThreadedAtlas = nullptr;
    std::vector<Rectf> m_PreloadAtlasRects;
    Rand m_PlacementRandom; // reseeded for every sample the meshes place objects in
};

template<class TransferFunction>
void DetailDatabase::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Patches, "m_Patches");
    transfer.Transfer(m_DetailPrototypes, "m_DetailPrototypes");
    if (transfer.IsReading())
        KeepPrototypesFinite();
    transfer.Transfer(m_PatchCount, "m_PatchCount");
    transfer.Transfer(m_PatchSamples, "m_PatchSamples");
    // The loader checks a record only when its layout differed: the counts are checked here, where
    // they come in, before the renderer indexes the patches by them.
    if (transfer.IsReading())
        ClearUnusableMap();
    transfer.Transfer(m_RandomRotations, "m_RandomRotations");
    transfer.Transfer(m_WavingGrassTint, "WavingGrassTint");
    transfer.Transfer(m_WavingGrassStrength, "m_WavingGrassStrength");
    transfer.Transfer(m_WavingGrassAmount, "m_WavingGrassAmount");
    transfer.Transfer(m_WavingGrassSpeed, "m_WavingGrassSpeed");
    m_TreeData->TransferStoredFields(transfer);
    // Trees of a first-version record were placed without their prefab's scale.
    if (transfer.IsReading() && transfer.IsOldVersion(1))
        m_TreeData->SetIgnorePrefabScale(true);
    transfer.Transfer(m_PreloadTextureAtlasData, "m_PreloadTextureAtlasData");
}
