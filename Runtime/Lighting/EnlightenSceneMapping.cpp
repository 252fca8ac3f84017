/*
 * Keeps realtime GI tables that refer to each other by index: systems own runs of renderer records
 * and name an atlas, while atlases, terrain records and renderer records name systems. SetData
 * installs the tables of one scene and empties them if an index is out of range, so the lookups
 * subscript without further tests. SetSceneHandle then labels the systems as one scene range,
 * Append adds another mapping behind it with shifted indices, and Erase cuts a range out and
 * shifts the rest back. Changes to the renderer table end in BuildRemapTables, because lookups by
 * instance ID go through its sorted map.
 */
#include "Runtime/Lighting/EnlightenSceneMapping.h"

#include <algorithm>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Renderers/Renderer.h"

void InitializeMainSceneRange(int32_t sceneHandle, int32_t count, std::vector<SceneRange>& ranges)
{
    // A count of 0 leaves the list as it was; it is not cleared.
    if (count == 0)
        return;
    ranges.assign(1, SceneRange{sceneHandle, 0, count});
}

// Ranges must be added in ascending order of first, as Append does by passing the system count
// before the insert. Erase shifts the ranges behind the erased one and relies on that order.
void AppendSceneRange(int32_t sceneHandle, int32_t first, int32_t count, std::vector<SceneRange>& ranges)
{
    ranges.push_back(SceneRange{sceneHandle, first, count});
}

// The result is a position in ranges, not a system ID, and goes stale once an earlier range is
// erased. With duplicate handles the first one wins; -1 means none.
int FindSceneIndex(const std::vector<SceneRange>& ranges, int32_t sceneHandle)
{
    for (size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].sceneHandle == sceneHandle)
            return int(i);
    return -1;
}

// Takes over the tables and returns false when they were refused, in which case the mapping is
// left empty. The scene ranges are cleared too, so SetSceneHandle has to come after this call.
bool EnlightenSceneMapping::SetData(std::vector<EnlightenRendererInformation> renderers,
                                    std::vector<EnlightenSystemInformation> systems, std::vector<Hash128> probesets,
                                    std::vector<EnlightenSystemAtlasInformation> atlases,
                                    std::vector<EnlightenTerrainChunksInformation> terrainChunks)
{
    m_Renderers = std::move(renderers);
    m_Systems = std::move(systems);
    m_Probesets = std::move(probesets);
    m_SystemAtlases = std::move(atlases);
    m_TerrainChunks = std::move(terrainChunks);
    m_SceneRanges.clear();
    const bool valid = CrossIndicesAreValid();
    if (!valid)
        DropCorruptTables();
    // Runs for refused data as well: the map would otherwise still hold indices into the previous
    // renderer table.
    BuildRemapTables();
    return valid;
}

// The tests build on each other: the terrain loop subscripts m_Systems only after its own range
// test, and a renderer run may end exactly at the table's end.
bool EnlightenSceneMapping::CrossIndicesAreValid() const
{
    const int64_t rendererCount = int64_t(m_Renderers.size());
    const int64_t systemCount = int64_t(m_Systems.size());
    const int64_t atlasCount = int64_t(m_SystemAtlases.size());
    for (const EnlightenRendererInformation& r : m_Renderers)
        if (r.systemId < 0 || r.systemId >= systemCount)
            return false;
    // The sum is taken in 64 bits so that a huge index plus size cannot wrap to a small, seemingly
    // valid value. With 10 renderers, index 8 and size 2 pass, size 3 fails.
    for (const EnlightenSystemInformation& s : m_Systems)
        if (int64_t(s.rendererIndex) + int64_t(s.rendererSize) > rendererCount || s.atlasIndex < 0 ||
            s.atlasIndex >= atlasCount)
            return false;
    for (const EnlightenSystemAtlasInformation& a : m_SystemAtlases)
        if (a.firstSystemId < 0 || a.firstSystemId >= systemCount)
            return false;
    for (const EnlightenTerrainChunksInformation& t : m_TerrainChunks)
    {
        // The chunks of a terrain occupy consecutive system IDs from firstSystemId on, so the
        // whole run must fit. The product is 64-bit because, for example, 65536 by 65536 does not
        // fit in 32 bits.
        if (t.numChunksInX < 1 || t.numChunksInY < 1 || t.firstSystemId < 0 ||
            int64_t(t.firstSystemId) + int64_t(t.numChunksInX) * int64_t(t.numChunksInY) > systemCount)
            return false;
        // The first chunk system's renderer record names the terrain.
        if (int64_t(m_Systems[size_t(t.firstSystemId)].rendererIndex) >= rendererCount)
            return false;
    }
    return true;
}

// Everything goes, not only the bad entry, since removing single entries would shift the indices
// held by the others.
void EnlightenSceneMapping::DropCorruptTables()
{
    ErrorString("A realtime GI scene mapping names systems, renderers or atlases that are not there; the scene has "
                "no realtime GI");
    m_Renderers.clear();
    m_Systems.clear();
    m_Probesets.clear();
    m_SystemAtlases.clear();
    m_TerrainChunks.clear();
    m_SceneRanges.clear();
}

// Start of the system's run in m_Renderers; GetRenderersSize gives its length. The pointer holds
// only until the tables next change. An unknown system yields null here and 0 there.
const EnlightenRendererInformation* EnlightenSceneMapping::GetRenderersBegin(int systemId) const
{
    if (systemId < 0 || size_t(systemId) >= m_Systems.size())
        return nullptr;
    return m_Renderers.data() + m_Systems[size_t(systemId)].rendererIndex;
}

uint32_t EnlightenSceneMapping::GetRenderersSize(int systemId) const
{
    if (systemId < 0 || size_t(systemId) >= m_Systems.size())
        return 0;
    return m_Systems[size_t(systemId)].rendererSize;
}

// Null when the ID has no record. The result points into m_Renderers, so SetData, Append and Erase
// invalidate it.
const EnlightenRendererInformation* EnlightenSceneMapping::GetRendererInformation(int32_t rendererInstanceID) const
{
    const auto it = m_RendererIDToIndex.find(rendererInstanceID);
    return it != m_RendererIDToIndex.end() ? &m_Renderers[it->second] : nullptr;
}

Hash128 EnlightenSceneMapping::GetInstanceHash(int32_t rendererInstanceID) const
{
    const EnlightenRendererInformation* info = GetRendererInformation(rendererInstanceID);
    return info != nullptr ? info->instanceHash : Hash128();
}

Hash128 EnlightenSceneMapping::GetInputSystemHash(int32_t rendererInstanceID) const
{
    const EnlightenRendererInformation* info = GetRendererInformation(rendererInstanceID);
    return info != nullptr ? m_Systems[size_t(info->systemId)].inputSystemHash : Hash128();
}

// A null renderer is looked up as instance ID 0. An ID without a record gives a default Hash128.
Hash128 EnlightenSceneMapping::GetRadiosityHashForRenderer(const Object* renderer) const
{
    const EnlightenRendererInformation* info = GetRendererInformation(renderer != nullptr ? renderer->GetInstanceID() : 0);
    return info != nullptr ? m_Systems[size_t(info->systemId)].radiositySystemHash : Hash128();
}

// Replaces the contents of out; entry i belongs to system ID i, so equal hashes are kept rather
// than merged.
void EnlightenSceneMapping::GetRadiositySystemHashes(std::vector<Hash128>& out) const
{
    out.resize(m_Systems.size());
    for (size_t i = 0; i < m_Systems.size(); ++i)
        out[i] = m_Systems[i].radiositySystemHash;
}

// Linear search; the position in m_Systems is the system ID, and the first match wins.
int EnlightenSceneMapping::GetSystemIdFromInputSystemHash(const Hash128& hash) const
{
    for (size_t i = 0; i < m_Systems.size(); ++i)
        if (m_Systems[i].inputSystemHash == hash)
            return int(i);
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::GetEnlightenSystemForInputSystemHash(const Hash128& hash) const
{
    const int id = GetSystemIdFromInputSystemHash(hash);
    return id >= 0 ? &m_Systems[size_t(id)] : nullptr;
}

bool EnlightenSceneMapping::RadiositySystemExists(const Hash128& hash) const
{
    for (const EnlightenSystemInformation& s : m_Systems)
        if (s.radiositySystemHash == hash)
            return true;
    return false;
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetSystemAtlas(const EnlightenSystemInformation* system) const
{
    return system != nullptr ? &m_SystemAtlases[size_t(system->atlasIndex)] : nullptr;
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetSystemAtlasForInputSystemHash(const Hash128& hash) const
{
    return GetSystemAtlas(GetEnlightenSystemForInputSystemHash(hash));
}

// Gives the scale (x, y) and offset (z, w) that take the renderer's lightmap UVs into its system's
// space. A static batch index of 0 means the stored value applies unchanged.
Vector4f EnlightenSceneMapping::GetDynamicLightmapSTInSystem(const BaseRenderer* renderer,
                                                             const EnlightenRendererInformation& info) const
{
    const Vector4f& st = info.dynamicLightmapSTInSystem;
    if (renderer == nullptr || renderer->GetStaticBatchIndex() == 0)
        return st;
    const Vector4f& own = renderer->GetLightmapST(kDynamicLightmap);
    // Undoes the renderer's own scale and offset before applying st, for UVs that already contain
    // them. With own scale 0.25 and offset 0.5, st scale 0.5 and offset 0.25, the result is scale
    // 2 and offset 0.25 - 2 * 0.5 = -0.75: u = 1 is stored as 0.75 and gives 0.75, the same as 0.5
    // * 1 + 0.25.
    return Vector4f((1.0F / own.x) * st.x, (1.0F / own.y) * st.y, st.z - (own.z / own.x) * st.x,
                    st.w - (own.w / own.y) * st.y);
}

// A terrain entry holds no instance ID itself; the first renderer record of its first chunk's
// system identifies it. Relies on the checks in CrossIndicesAreValid.
const EnlightenRendererInformation& EnlightenSceneMapping::TerrainRecord(const EnlightenTerrainChunksInformation& t) const
{
    return m_Renderers[m_Systems[size_t(t.firstSystemId)].rendererIndex];
}

// Reports the system of the first chunk; the others follow it consecutively. Either chunk count
// pointer may be null, and on false no output is written.
bool EnlightenSceneMapping::GetTerrainMainChunkSystemId(int& systemId, int32_t terrainInstanceID, int* chunksInX,
                                                        int* chunksInY) const
{
    for (const EnlightenTerrainChunksInformation& t : m_TerrainChunks)
    {
        if (TerrainRecord(t).renderer.GetInstanceID() != terrainInstanceID)
            continue;
        systemId = t.firstSystemId;
        if (chunksInX != nullptr)
            *chunksInX = t.numChunksInX;
        if (chunksInY != nullptr)
            *chunksInY = t.numChunksInY;
        return true;
    }
    return false;
}

Hash128 EnlightenSceneMapping::GetTerrainInstanceHash(int32_t terrainInstanceID) const
{
    for (const EnlightenTerrainChunksInformation& t : m_TerrainChunks)
    {
        const EnlightenRendererInformation& first = TerrainRecord(t);
        if (first.renderer.GetInstanceID() == terrainInstanceID)
            return first.instanceHash;
    }
    // Not a chunked terrain here: fall back to the plain renderer lookup, which gives a default
    // hash for an unknown ID.
    return GetInstanceHash(terrainInstanceID);
}

// Finds the chunk by its system's hash and gives the part of the terrain's UV square it covers. On
// false uvST is untouched.
bool EnlightenSceneMapping::GetTerrainChunkUVST(Vector4f& uvST, int32_t terrainInstanceID,
                                                const Hash128& inputSystemHash) const
{
    for (const EnlightenTerrainChunksInformation& t : m_TerrainChunks)
    {
        if (TerrainRecord(t).renderer.GetInstanceID() != terrainInstanceID)
            continue;
        const int chunks = t.numChunksInX * t.numChunksInY;
        for (int j = 0; j < chunks; ++j)
        {
            if (!(m_Systems[size_t(t.firstSystemId + j)].inputSystemHash == inputSystemHash))
                continue;
            const float sx = 1.0F / float(t.numChunksInX);
            const float sy = 1.0F / float(t.numChunksInY);
            // Chunks run along X first. With 4 by 2 chunks, j = 6 is column 2, row 1, giving scale
            // (0.25, 0.5) and offset (0.5, 0.5).
            uvST = Vector4f(sx, sy, float(j % t.numChunksInX) * sx, float(j / t.numChunksInX) * sy);
            return true;
        }
    }
    return false;
}

// Only the hash of a terrain's first chunk matches; the hash of a later chunk returns false and
// leaves the outputs alone.
bool EnlightenSceneMapping::GetTerrainNumChunks(int& chunksInX, int& chunksInY, const Hash128& inputSystemHash) const
{
    for (const EnlightenTerrainChunksInformation& t : m_TerrainChunks)
    {
        if (!(m_Systems[size_t(t.firstSystemId)].inputSystemHash == inputSystemHash))
            continue;
        chunksInX = t.numChunksInX;
        chunksInY = t.numChunksInY;
        return true;
    }
    return false;
}

void EnlightenSceneMapping::BuildRemapTables()
{
    m_RendererIDToIndex.clear();
    m_RendererIDToIndex.reserve(m_Renderers.size());
    // Entries are pushed unsorted and sorted once at the end, which find depends on. The stored
    // value is a position in m_Renderers, so any insertion or removal there requires a rebuild.
    for (size_t k = 0; k < m_Renderers.size(); ++k)
        m_RendererIDToIndex.push_unsorted({m_Renderers[k].renderer.GetInstanceID(), uint32_t(k)});
    m_RendererIDToIndex.sort_and_unique();
}

// Drops all ranges and makes one of the whole system table, so it belongs before the first Append.
// An empty mapping gets no range.
void EnlightenSceneMapping::SetSceneHandle(int32_t sceneHandle)
{
    m_SceneRanges.clear();
    if (!m_Systems.empty())
        m_SceneRanges.push_back(SceneRange{sceneHandle, 0, int32_t(m_Systems.size())});
}

void EnlightenSceneMapping::Append(int32_t sceneHandle, const EnlightenSceneMapping& other)
{
    // The old sizes are the offsets for the new entries and must be read before the inserts. With
    // 10 renderers and 2 atlases present, an added system with renderer index 4 and atlas 0 ends
    // up with 14 and 2.
    const size_t r = m_Renderers.size();
    const size_t s = m_Systems.size();
    const size_t a = m_SystemAtlases.size();
    const size_t t = m_TerrainChunks.size();
    AppendSceneRange(sceneHandle, int32_t(s), int32_t(other.m_Systems.size()), m_SceneRanges);
    m_Renderers.insert(m_Renderers.end(), other.m_Renderers.begin(), other.m_Renderers.end());
    m_Systems.insert(m_Systems.end(), other.m_Systems.begin(), other.m_Systems.end());
    m_SystemAtlases.insert(m_SystemAtlases.end(), other.m_SystemAtlases.begin(), other.m_SystemAtlases.end());
    m_TerrainChunks.insert(m_TerrainChunks.end(), other.m_TerrainChunks.begin(), other.m_TerrainChunks.end());
    for (size_t i = r; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId += int32_t(s);
    for (size_t i = s; i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex += uint32_t(r);
        m_Systems[i].atlasIndex += int32_t(a);
    }
    for (size_t i = a; i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId += int32_t(s);
    for (size_t i = t; i < m_TerrainChunks.size(); ++i)
        m_TerrainChunks[i].firstSystemId += int32_t(s);
    BuildRemapTables();
}

// Removes the systems of one scene range with their renderers, atlases and terrains, and returns
// how atlas indices held elsewhere must move. It expects the scene's entries to be contiguous in
// each table, as Append lays them out.
RemapLightmapIndex EnlightenSceneMapping::Erase(int sceneIndex)
{
    if (sceneIndex < 0 || size_t(sceneIndex) >= m_SceneRanges.size())
        return NoLightmapRemap();
    // Copied, because the range's element is erased below while its values are still needed.
    const SceneRange range = m_SceneRanges[size_t(sceneIndex)];
    const bool last = size_t(sceneIndex) + 1 == m_SceneRanges.size();
    const int32_t s0 = range.first;
    const int32_t n = range.count;
    const uint32_t r0 = m_Systems[size_t(s0)].rendererIndex;
    const EnlightenSystemInformation& lastSystem = m_Systems[size_t(s0 + n - 1)];
    // The renderer run spans from the first system's start to the last system's end. The max keeps
    // m from wrapping below zero. All bounds are computed before the erases, since lastSystem
    // refers into m_Systems.
    const uint32_t rEnd = std::max(r0, lastSystem.rendererIndex + lastSystem.rendererSize);
    const uint32_t m = rEnd - r0;
    int32_t amin = int32_t(m_SystemAtlases.size());
    int32_t amax = 0;
    // Atlas order among the systems is not assumed, so the lowest and highest index are searched
    // for.
    for (int32_t i = s0; i < s0 + n; ++i)
    {
        amin = std::min(amin, m_Systems[size_t(i)].atlasIndex);
        amax = std::max(amax, m_Systems[size_t(i)].atlasIndex);
    }
    const int32_t k = amax + 1 - amin;

    m_Renderers.erase(m_Renderers.begin() + r0, m_Renderers.begin() + rEnd);
    m_Systems.erase(m_Systems.begin() + s0, m_Systems.begin() + s0 + n);
    m_SceneRanges.erase(m_SceneRanges.begin() + sceneIndex);
    m_SystemAtlases.erase(m_SystemAtlases.begin() + amin, m_SystemAtlases.begin() + amax + 1);

    // After the erase, the entries that followed the scene start at the old first position, so
    // each loop begins there and leaves earlier scenes alone.
    for (size_t i = r0; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId -= n;
    for (size_t i = size_t(s0); i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex -= m;
        m_Systems[i].atlasIndex -= k;
    }
    for (size_t i = size_t(sceneIndex); i < m_SceneRanges.size(); ++i)
        m_SceneRanges[i].first -= n;
    for (size_t i = size_t(amin); i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId -= n;
    // Compacts in place; kept never passes the element being read. With s0 = 4 and n = 3, a
    // terrain starting at system 5 is dropped, one at 9 moves to 6 and one at 2 stays.
    size_t kept = 0;
    for (const EnlightenTerrainChunksInformation& t : m_TerrainChunks)
    {
        if (t.firstSystemId >= s0 && t.firstSystemId < s0 + n)
            continue;
        EnlightenTerrainChunksInformation moved = t;
        if (moved.firstSystemId >= s0 + n)
            moved.firstSystemId -= n;
        m_TerrainChunks[kept++] = moved;
    }
    m_TerrainChunks.resize(kept);
    BuildRemapTables();
    // Behind the last scene no atlas moved, so there is nothing to remap. Otherwise, erasing
    // atlases 1 and 2 returns {3, -2}: atlas 3 becomes 1.
    return last ? NoLightmapRemap() : RemapLightmapIndex{amax + 1, -k};
}

namespace
{
// Adds to out without clearing it and leaves out objects that report themselves persistent. A null
// type adds nothing.
void ExtractSceneObjectsOfType(const Tavlo::Type* type, dynamic_array<Object*>& out)
{
    if (type == nullptr)
        return;
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(type, objects);
    for (Object* object : objects)
        if (!object->IsPersistent())
            out.push_back(object);
}
} // namespace

// Appends to out. The static_cast relies on the query returning only objects of the Renderer type.
void ExtractAllRenderersInScene(dynamic_array<Renderer*>& out)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    ExtractSceneObjectsOfType(TypeOf<Renderer>(), objects);
    for (Object* object : objects)
        out.push_back(static_cast<Renderer*>(object));
}

// Appends plain Object pointers, as the type is known here only by its name.
void ExtractAllTerrainsInScene(dynamic_array<Object*>& out)
{
    // Terrains are built above lighting: found by name, none where the terrain module is absent.
    ExtractSceneObjectsOfType(Tavlo::Type::FindTypeByName("Terrain"), out);
}
