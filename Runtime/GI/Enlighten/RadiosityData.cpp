/*
 * Loads, owns and frees the precomputed data of systems and probe sets, in one map of records for
 * each, keyed by hash. The Add methods read a piece through AddPiece, which stores it in the
 * member RecordMember names for its type. Systems and probe sets that load completely enter a
 * pending set, AppendPending moves them to the loaded set, and the purges compare that set with
 * the wanted one. Records do not free themselves, so removal and the manager's destructor call
 * ReleaseData. A system's images, workspace and buffers are built on demand from its loaded pieces
 * and can be dropped separately.
 */
#include "Runtime/GI/Enlighten/RadiosityData.h"

#include "Kits/Enlighten/DynamicMaterials.h"
#include "Kits/Enlighten/GeoRGBXTexture.h"
#include "Kits/Enlighten/InputWorkspace.h"
#include "Kits/Enlighten/PrecomputedVisibility.h"
#include "Kits/Enlighten/ProbeSet.h"
#include "Kits/Enlighten/RadSystem.h"
#include "Runtime/GI/Enlighten/ChartMask.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/HashFile.h"

namespace
{
// The solver of this player.
constexpr int kCurrentSolverType = -1;

// Reads one kind of the hash's files and stores it in member of the hash's record, freeing what
// the member held.
template<class Record, class T>
bool AddPiece(std::map<Hash128, Record>& records, const std::string& folder, const Hash128& hash, T* Record::*,
              void (*release)(T*))
{
    // The unnamed member pointer only helps to fix T; the member written is the one RecordMember
    // gives for T.
    T* piece = nullptr;
    if (!ReadHashedData(&piece, folder, hash, kCurrentSolverType, false) || piece == nullptr)
        return false;
    // Reached only after a successful read, so a failed one neither creates a record nor disturbs
    // an existing one.
    Record& data = records[hash];
    // AddDataToStruct overwrites the pointer, so a piece from an earlier read of the same hash has
    // to be freed here.
    if (HasDataInStruct<T>(data))
        release(data.*RecordMember<T>::kMember);
    AddDataToStruct(data, piece);
    return true;
}

// Frees and erases the hash's record; the hash leaves both sets.
template<class Record>
void RemoveRecord(std::map<Hash128, Record>& records, const Hash128& hash, SortedHashArray<Hash128>& loaded,
                  SortedHashArray<Hash128>& pending)
{
    const auto it = records.find(hash);
    if (it != records.end())
    {
        // The record has no destructor that frees its pieces; erasing it without this call would
        // leak them.
        it->second.ReleaseData();
        records.erase(it);
    }
    // The hash is still read after the erase, so callers must not pass a reference to the record's
    // own key or to an element of these sets.
    loaded.remove(hash);
    pending.remove(hash);
}

// The loaded hashes not wanted.
dynamic_array<Hash128> Unwanted(const SortedHashArray<Hash128>& loaded, const SortedHashArray<Hash128>& wanted)
{
    // With A, B, C loaded and B, D wanted, m_Remove gets A and C; D lands in m_Add, which is
    // dropped. Equal sets give an empty result.
    JobArray<Hash128, Hash128> changes;
    CompareHashes(loaded, wanted, changes);
    return std::move(changes.m_Remove);
}

void Append(SortedHashArray<Hash128>& to, SortedHashArray<Hash128>& from)
{
    // A hash already in the target is appended again, and the set drops the duplicate at its next
    // read.
    for (const Hash128& hash : from)
        to.push_back(hash);
    from.clear();
}

// The engine's and the kit's objects that free themselves; null is ignored.
template<class T>
void ReleaseObject(T* object)
{
    if (object != nullptr)
        object->Release();
}
} // namespace

void ProbeSetData::ReleaseData()
{
    // Pointers are cleared after each release, so a second call does not free the same piece
    // twice.
    Enlighten::ReleaseRadProbeSetCore(m_RadProbeSetCore);
    m_RadProbeSetCore = nullptr;
    ReleaseObject(m_ProbeSetPositions);
    m_ProbeSetPositions = nullptr;
}

bool SystemCoreData::GetAlbedoSize(int& width, int& height) const
{
    if (m_RadSystemCore == nullptr)
        return false;
    width = int(m_RadSystemCore->m_OutputWidth);
    height = int(m_RadSystemCore->m_OutputHeight);
    return true;
}

bool SystemCoreData::AllocateTextureData()
{
    // These pieces come from AddRadiosityData, AddAlbedoData and AddInputWorkspace, so all three
    // must have succeeded for this hash.
    if (m_RadSystemCore == nullptr || m_ClusterAlbedoWorkspaceMaterialData == nullptr || m_InputWorkspace == nullptr)
        return false;
    // Frees what an earlier call made, which the assignments below would otherwise leak.
    ReleaseTextureData();
    m_DynamicMaterialWorkspace =
        Enlighten::CreateDynamicMaterialWorkspace(*m_ClusterAlbedoWorkspaceMaterialData, *m_RadSystemCore);
    m_EmissiveBuffer = Enlighten::CreateEmissiveBuffer(*m_InputWorkspace);
    m_AlbedoBuffer = Enlighten::CreateAlbedoBuffer(*m_InputWorkspace);
    int width = 0, height = 0;
    GetAlbedoSize(width, height);
    // Four bytes a texel: an output of 64 by 32 takes 8192 bytes. Widening before the
    // multiplication keeps the product out of int range limits.
    m_AlbedoTextureData.assign(size_t(width) * size_t(height) * 4, 0);
    m_EmissiveTextureData.assign(size_t(width) * size_t(height) * 4, 0);
    // All or nothing: the getters test a single pointer and take it to mean that the rest exists
    // too.
    if (m_DynamicMaterialWorkspace == nullptr || m_EmissiveBuffer == nullptr || m_AlbedoBuffer == nullptr)
    {
        ReleaseTextureData();
        return false;
    }
    return true;
}

std::vector<uint8_t>* SystemCoreData::GetAlbedoTextureData()
{
    // The workspace pointer tells whether the image was made; the vector cannot, as it is also
    // empty for an output of size zero. After a failure the next call tries again.
    return m_DynamicMaterialWorkspace != nullptr || AllocateTextureData() ? &m_AlbedoTextureData : nullptr;
}

Enlighten::AlbedoBuffer* SystemCoreData::GetAlbedoBuffer()
{
    return m_AlbedoBuffer != nullptr || AllocateTextureData() ? m_AlbedoBuffer : nullptr;
}

std::vector<uint8_t>* SystemCoreData::GetEmissiveTextureData()
{
    return m_DynamicMaterialWorkspace != nullptr || AllocateTextureData() ? &m_EmissiveTextureData : nullptr;
}

Enlighten::DynamicMaterialWorkspace* SystemCoreData::GetDynamicMaterialWorkspace()
{
    return m_DynamicMaterialWorkspace != nullptr || AllocateTextureData() ? m_DynamicMaterialWorkspace : nullptr;
}

Enlighten::EmissiveBuffer* SystemCoreData::GetEmissiveBuffer()
{
    return m_EmissiveBuffer != nullptr || AllocateTextureData() ? m_EmissiveBuffer : nullptr;
}

void SystemCoreData::ReleaseTextureData()
{
    Enlighten::ReleaseDynamicMaterialWorkspace(m_DynamicMaterialWorkspace);
    m_DynamicMaterialWorkspace = nullptr;
    Enlighten::ReleaseEmissiveBuffer(m_EmissiveBuffer);
    m_EmissiveBuffer = nullptr;
    Enlighten::ReleaseAlbedoBuffer(m_AlbedoBuffer);
    m_AlbedoBuffer = nullptr;
    m_AlbedoTextureData = {};
    m_EmissiveTextureData = {};
}

void SystemCoreData::ReleaseData()
{
    // The workspace and buffers were made from the pieces freed below, so they go first.
    ReleaseTextureData();
    Enlighten::ReleaseInputWorkspace(m_InputWorkspace);
    m_InputWorkspace = nullptr;
    Enlighten::ReleasePrecomputedVisibilityData(m_VisibilityData);
    m_VisibilityData = nullptr;
    Enlighten::ReleaseRadSystemCore(m_RadSystemCore);
    m_RadSystemCore = nullptr;
    Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(m_ClusterAlbedoWorkspaceMaterialData);
    m_ClusterAlbedoWorkspaceMaterialData = nullptr;
    ReleaseObject(m_DirectionalityImage);
    m_DirectionalityImage = nullptr;
    ReleaseObject(m_ChartMask);
    m_ChartMask = nullptr;
}

RadiosityDataManager::~RadiosityDataManager()
{
    for (auto& [hash, data] : m_SystemCoreData)
        data.ReleaseData();
    for (auto& [hash, data] : m_ProbeSetData)
        data.ReleaseData();
}

bool RadiosityDataManager::AddProbeSetData(const std::string& folder, const Hash128& hash)
{
    if (!AddPiece(m_ProbeSetData, folder, hash, &ProbeSetData::m_RadProbeSetCore, &Enlighten::ReleaseRadProbeSetCore))
        return false;
    if (!AddPiece(m_ProbeSetData, folder, hash, &ProbeSetData::m_ProbeSetPositions, &ReleaseObject<ProbeSetPositions>))
    {
        // Frees the core just read. If the hash was loaded before, its old record and its place in
        // the loaded set go as well.
        RemoveProbeSetData(hash);
        return false;
    }
    // Only a probe set with both pieces gets here, so the pending set never takes in a half-read
    // one.
    m_PendingProbeSetHashes.push_back(hash);
    return true;
}

void RadiosityDataManager::RemoveProbeSetData(const Hash128& hash)
{
    RemoveRecord(m_ProbeSetData, hash, m_ProbeSetHashes, m_PendingProbeSetHashes);
}

void RadiosityDataManager::PurgeProbeSets(const SortedHashArray<Hash128>& wanted)
{
    // Works on the loaded set only, so a probe set still pending is not purged. The loop runs over
    // a separate array, which lets RemoveProbeSetData change the set meanwhile.
    for (const Hash128& hash : Unwanted(m_ProbeSetHashes, wanted))
        RemoveProbeSetData(hash);
}

const ProbeSetData* RadiosityDataManager::GetProbeSetData(const Hash128& hash) const
{
    const auto it = m_ProbeSetData.find(hash);
    // Points into the map: adding other records leaves it valid, removing this one does not.
    return it != m_ProbeSetData.end() ? &it->second : nullptr;
}

bool RadiosityDataManager::AddRadiosityData(const std::string& folder, const Hash128& hash)
{
    if (!AddPiece(m_SystemCoreData, folder, hash, &SystemCoreData::m_RadSystemCore, &Enlighten::ReleaseRadSystemCore))
        return false;
    // A system is usable only with all three.
    if (!AddPiece(m_SystemCoreData, folder, hash, &SystemCoreData::m_DirectionalityImage,
                  &ReleaseObject<Geo::GeoRGBXTexture>) ||
        !AddPiece(m_SystemCoreData, folder, hash, &SystemCoreData::m_ChartMask, &ReleaseObject<ChartMask>))
    {
        // Takes the whole record, including any visibility, input workspace or albedo piece read
        // earlier for this hash.
        RemoveSystemCoreData(hash);
        return false;
    }
    m_PendingSystemHashes.push_back(hash);
    return true;
}

bool RadiosityDataManager::AddVisibilityData(const std::string& folder, const Hash128& hash)
{
    // Marks nothing pending. A record holding only such pieces is in neither set, so PurgeSystems
    // does not see it, but PurgeDanglingSystems does, because it walks the map.
    return AddPiece(m_SystemCoreData, folder, hash, &SystemCoreData::m_VisibilityData,
                    &Enlighten::ReleasePrecomputedVisibilityData);
}

bool RadiosityDataManager::AddInputWorkspace(const std::string& folder, const Hash128& hash)
{
    return AddPiece(m_SystemCoreData, folder, hash, &SystemCoreData::m_InputWorkspace,
                    &Enlighten::ReleaseInputWorkspace);
}

bool RadiosityDataManager::AddAlbedoData(const std::string& folder, const Hash128& hash)
{
    return AddPiece(m_SystemCoreData, folder, hash, &SystemCoreData::m_ClusterAlbedoWorkspaceMaterialData,
                    &Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData);
}

void RadiosityDataManager::RemoveSystemCoreData(const Hash128& hash)
{
    RemoveRecord(m_SystemCoreData, hash, m_SystemHashes, m_PendingSystemHashes);
}

void RadiosityDataManager::AppendPending()
{
    // Until this runs, new systems and probe sets are out of reach of the purges by wanted set.
    Append(m_SystemHashes, m_PendingSystemHashes);
    Append(m_ProbeSetHashes, m_PendingProbeSetHashes);
}

void RadiosityDataManager::PurgeSystems(const SortedHashArray<Hash128>& wanted)
{
    for (const Hash128& hash : Unwanted(m_SystemHashes, wanted))
        RemoveSystemCoreData(hash);
}

void RadiosityDataManager::PurgeDanglingSystems(const EnlightenRuntimeManager& manager)
{
    // Hashes are collected first because removing a record inside the loop over the map would
    // invalidate its iterator. A system that was read but is not yet in the manager counts as
    // dangling too.
    SortedHashArray<Hash128> dangling(kMemTempAlloc);
    for (const auto& [hash, data] : m_SystemCoreData)
        if (!manager.HasSystem(hash))
            dangling.push_back(hash);
    for (const Hash128& hash : dangling)
        RemoveSystemCoreData(hash);
}

SystemCoreData* RadiosityDataManager::GetSystemData(const Hash128& hash)
{
    const auto it = m_SystemCoreData.find(hash);
    return it != m_SystemCoreData.end() ? &it->second : nullptr;
}

void RadiosityDataManager::ReleaseTextureData()
{
    // Pointers to buffers and workspaces obtained earlier from the records dangle after this and
    // must be fetched again.
    for (auto& [hash, data] : m_SystemCoreData)
        data.ReleaseTextureData();
}

const SystemCoreData* RadiosityDataManager::GetSystemData(const Hash128& hash) const
{
    const auto it = m_SystemCoreData.find(hash);
    return it != m_SystemCoreData.end() ? &it->second : nullptr;
}

bool RadiosityDataManager::FindSystemCoreData(const Hash128& hash, SystemCoreData& out) const
{
    const SystemCoreData* found = GetSystemData(hash);
    if (found == nullptr)
        return false;
    // The image vectors are copied in full, but the pointers are shared. Calling ReleaseData on
    // the copy would free the manager's pieces, and the pointers dangle once the record is
    // removed.
    out = *found;
    return true;
}
