#pragma once
// EnlightenSceneMapping: the table baked with a scene that ties its renderers and terrains to the
// systems, atlases and probe sets of realtime GI, addressed by index and by hash. The current
// lightmap settings hold one mapping merged over every loaded scene; scene ranges say which run of
// systems came from which scene so that an unload can cut it out again. Main thread only.
//
// A stored mapping whose cross-indices point outside their tables is emptied at read (with one
// error): the scene then has no realtime GI, and every lookup below may trust the indices.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"

#include "Runtime/Core/Containers/vector_map.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Modules/Interfaces/ITerrainManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Persistence/Transfer/SerializeHash128.h"

class BaseRenderer;

struct EnlightenRendererInformation
{
    PPtr<Object> renderer;
    Vector4f dynamicLightmapSTInSystem = Vector4f(0, 0, 0, 0);
    int32_t systemId = 0;
    Hash128 instanceHash;

    static const char* GetTypeString() { return "EnlightenRendererInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
        transfer.Transfer(dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem");
        transfer.Transfer(systemId, "systemId");
        transfer.Transfer(instanceHash, "instanceHash");
    }
};

struct EnlightenSystemInformation
{
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;

    static const char* GetTypeString() { return "EnlightenSystemInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rendererIndex, "rendererIndex");
        transfer.Transfer(rendererSize, "rendererSize");
        transfer.Transfer(atlasIndex, "atlasIndex");
        transfer.Transfer(atlasOffsetX, "atlasOffsetX");
        transfer.Transfer(atlasOffsetY, "atlasOffsetY");
        transfer.Transfer(inputSystemHash, "inputSystemHash");
        transfer.Transfer(radiositySystemHash, "radiositySystemHash");
    }
};

struct EnlightenSystemAtlasInformation
{
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;

    static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(atlasSize, "atlasSize");
        transfer.Transfer(atlasHash, "atlasHash");
        transfer.Transfer(firstSystemId, "firstSystemId");
    }
};

// A terrain cut into numChunksInX x numChunksInY consecutive systems from firstSystemId.
struct EnlightenTerrainChunksInformation
{
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;

    static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstSystemId, "firstSystemId");
        transfer.Transfer(numChunksInX, "numChunksInX");
        transfer.Transfer(numChunksInY, "numChunksInY");
    }
};

// Which run of entries (systems, or lightmap slots) one loaded scene brought.
struct SceneRange
{
    int32_t sceneHandle = 0;
    int32_t first = 0;
    int32_t count = 0;
    bool operator==(const SceneRange& o) const
    {
        return sceneHandle == o.sceneHandle && first == o.first && count == o.count;
    }
};

// RemapLightmapIndex (the terrain interface's): every lightmap index at or above firstIndex (before
// a removal) moves by offset; NoLightmapRemap() moves none.
inline RemapLightmapIndex NoLightmapRemap()
{
    return RemapLightmapIndex{-1, 0};
}

// Does nothing for a count of 0; else the list becomes the one range (handle, 0, count).
void InitializeMainSceneRange(int32_t sceneHandle, int32_t count, std::vector<SceneRange>& ranges);
void AppendSceneRange(int32_t sceneHandle, int32_t first, int32_t count, std::vector<SceneRange>& ranges);
// Index of the first range with the handle, or -1.
int FindSceneIndex(const std::vector<SceneRange>& ranges, int32_t sceneHandle);

class Renderer;
class Object;
// Appends every live renderer (or terrain) of the loaded scenes, none of an asset file, in the order
// the object table lists them.
void ExtractAllRenderersInScene(dynamic_array<Renderer*>& out);
void ExtractAllTerrainsInScene(dynamic_array<Object*>& out);

class EnlightenSceneMapping
{
public:
    const std::vector<EnlightenRendererInformation>& GetRenderers() const { return m_Renderers; }
    const std::vector<EnlightenSystemInformation>& GetSystems() const { return m_Systems; }
    const std::vector<EnlightenSystemAtlasInformation>& GetSystemAtlases() const { return m_SystemAtlases; }
    const std::vector<EnlightenTerrainChunksInformation>& GetTerrainChunks() const { return m_TerrainChunks; }
    const std::vector<SceneRange>& GetSceneRanges() const { return m_SceneRanges; }

    // Replaces the tables (as a bake would) and rebuilds the lookup table; the ranges are emptied.
    // False, with the mapping left empty, when a cross-index points outside its table.
    bool SetData(std::vector<EnlightenRendererInformation> renderers, std::vector<EnlightenSystemInformation> systems,
                 std::vector<Hash128> probesets, std::vector<EnlightenSystemAtlasInformation> atlases,
                 std::vector<EnlightenTerrainChunksInformation> terrainChunks);

    // Null / 0 when systemId is outside the systems.
    const EnlightenRendererInformation* GetRenderersBegin(int systemId) const;
    uint32_t GetRenderersSize(int systemId) const;
    // The first record of the renderer, or null.
    const EnlightenRendererInformation* GetRendererInformation(int32_t rendererInstanceID) const;
    Hash128 GetInstanceHash(int32_t rendererInstanceID) const;
    Hash128 GetInputSystemHash(int32_t rendererInstanceID) const;
    Hash128 GetRadiosityHashForRenderer(const Object* renderer) const;
    void GetRadiositySystemHashes(std::vector<Hash128>& out) const;
    void GetProbesetHashes(std::vector<Hash128>& out) const { out = m_Probesets; }
    int GetSystemIdFromInputSystemHash(const Hash128& hash) const;
    const EnlightenSystemInformation* GetEnlightenSystemForInputSystemHash(const Hash128& hash) const;
    bool RadiositySystemExists(const Hash128& hash) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlasForInputSystemHash(const Hash128& hash) const;
    // The record's scale and offset, undone by a statically batched renderer's own.
    Vector4f GetDynamicLightmapSTInSystem(const BaseRenderer* renderer, const EnlightenRendererInformation& info) const;

    bool GetTerrainMainChunkSystemId(int& systemId, int32_t terrainInstanceID, int* chunksInX = nullptr,
                                     int* chunksInY = nullptr) const;
    Hash128 GetTerrainInstanceHash(int32_t terrainInstanceID) const;
    bool GetTerrainChunkUVST(Vector4f& uvST, int32_t terrainInstanceID, const Hash128& inputSystemHash) const;
    bool GetTerrainNumChunks(int& chunksInX, int& chunksInY, const Hash128& inputSystemHash) const;

    void BuildRemapTables();
    // The ranges become the one range over every system under the handle (none without systems).
    void SetSceneHandle(int32_t sceneHandle);
    int FindSceneIndex(int32_t sceneHandle) const { return ::FindSceneIndex(m_SceneRanges, sceneHandle); }
    // Appends another scene's tables behind these with every cross-index shifted; the probe sets
    // stay this mapping's.
    void Append(int32_t sceneHandle, const EnlightenSceneMapping& other);
    // Cuts out the entries of scene range i; returns how the later realtime lightmap indices move.
    RemapLightmapIndex Erase(int sceneIndex);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Renderers, "m_Renderers");
        transfer.Transfer(m_Systems, "m_Systems");
        transfer.Transfer(m_Probesets, "m_Probesets");
        transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
        transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
        if (transfer.IsReading())
        {
            m_SceneRanges.clear();
            if (!CrossIndicesAreValid())
                DropCorruptTables();
            BuildRemapTables();
        }
    }
    static const char* GetTypeString() { return "EnlightenSceneMapping"; }

private:
    bool CrossIndicesAreValid() const;
    void DropCorruptTables();
    // The renderer record of a terrain's first chunk system, which names the terrain.
    const EnlightenRendererInformation& TerrainRecord(const EnlightenTerrainChunksInformation& t) const;

    std::vector<EnlightenRendererInformation> m_Renderers;
    std::vector<EnlightenSystemInformation> m_Systems;
    std::vector<Hash128> m_Probesets;
    std::vector<SceneRange> m_SceneRanges;
    std::vector<EnlightenSystemAtlasInformation> m_SystemAtlases;
    std::vector<EnlightenTerrainChunksInformation> m_TerrainChunks;
    vector_map<int32_t, uint32_t> m_RendererIDToIndex;
};
