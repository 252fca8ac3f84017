#pragma once
// The details (grass and small objects) of a TerrainData: m_PatchCount² patches of counts per
// prototype, the detail prototypes and the waving-grass settings. Loaded and kept as stored; no
// detail is drawn yet. Its record also carries the tree database's fields. Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Textures/Texture.h"

struct DetailPatch
{
    AABB bounds; // stored and written back; nothing reads it
    bool dirty = false; // not stored
    std::vector<uint8_t> layerIndices; // the prototype of each local layer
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

class DetailDatabase
{
public:
    explicit DetailDatabase(TreeDatabase* trees) : m_TreeData(trees) {}
    static const char* GetTypeString() { return "DetailDatabase"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const std::vector<DetailPatch>& GetPatches() const { return m_Patches; }
    const std::vector<DetailPrototype>& GetDetailPrototypes() const { return m_DetailPrototypes; }
    // The stored prototypes, to replace as they are (nothing is told of the change).
    std::vector<DetailPrototype>& GetDetailPrototypes() { return m_DetailPrototypes; }
    int GetPatchCount() const { return m_PatchCount; }
    int GetPatchSamples() const { return m_PatchSamples; }
    const ColorRGBAf& GetWavingGrassTint() const { return m_WavingGrassTint; }
    float GetWavingGrassStrength() const { return m_WavingGrassStrength; }
    float GetWavingGrassAmount() const { return m_WavingGrassAmount; }
    float GetWavingGrassSpeed() const { return m_WavingGrassSpeed; }

private:
    std::vector<DetailPatch> m_Patches;
    std::vector<DetailPrototype> m_DetailPrototypes;
    TreeDatabase* m_TreeData;
    int m_PatchCount = 0;
    int m_PatchSamples = 8;
    std::vector<Vector3f> m_RandomRotations; // stored and written back unchanged
    ColorRGBAf m_WavingGrassTint = ColorRGBAf(0.7F, 0.6F, 0.5F, 0.0F);
    float m_WavingGrassStrength = 0.5F;
    float m_WavingGrassAmount = 0.5F;
    float m_WavingGrassSpeed = 0.5F;
    std::vector<PPtr<Texture2D>> m_PreloadTextureAtlasData;
};

template<class TransferFunction>
void DetailDatabase::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Patches, "m_Patches");
    transfer.Transfer(m_DetailPrototypes, "m_DetailPrototypes");
    transfer.Transfer(m_PatchCount, "m_PatchCount");
    transfer.Transfer(m_PatchSamples, "m_PatchSamples");
    transfer.Transfer(m_RandomRotations, "m_RandomRotations");
    transfer.Transfer(m_WavingGrassTint, "WavingGrassTint");
    transfer.Transfer(m_WavingGrassStrength, "m_WavingGrassStrength");
    transfer.Transfer(m_WavingGrassAmount, "m_WavingGrassAmount");
    transfer.Transfer(m_WavingGrassSpeed, "m_WavingGrassSpeed");
    m_TreeData->TransferStoredFields(transfer);
    transfer.Transfer(m_PreloadTextureAtlasData, "m_PreloadTextureAtlasData");
}
