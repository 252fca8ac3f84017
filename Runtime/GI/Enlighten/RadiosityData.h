#pragma once
// The precomputed GI data of the loaded scenes, one record per system hash. A system's data is read
// from its hash-named files; it is pending from then until AppendPending takes it into the loaded
// set. The manager has no lock: the caller flushes the kit's commands before it removes data the
// kit may still read. Main thread.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/GI/Enlighten/SortedHashArray.h"

namespace Enlighten
{
struct RadSystemCore;
struct InputWorkspace;
struct ClusterAlbedoWorkspaceMaterialData;
struct RadProbeSetCore;
struct PrecomputedVisibilityData;
struct DynamicMaterialWorkspace;
struct EmissiveBuffer;
struct AlbedoBuffer;
} // namespace Enlighten
namespace Geo
{
class GeoRGBXTexture;
}
class ChartMask;
class ProbeSetPositions;
class EnlightenRuntimeManager;

// The record of one system; a plain value whose copy in the manager owns what it points to.
struct SystemCoreData
{
    Enlighten::InputWorkspace* m_InputWorkspace = nullptr;
    // Shadows the kit's lights on the system's clusters.
    Enlighten::PrecomputedVisibilityData* m_VisibilityData = nullptr;
    Enlighten::RadSystemCore* m_RadSystemCore = nullptr;
    Enlighten::ClusterAlbedoWorkspaceMaterialData* m_ClusterAlbedoWorkspaceMaterialData = nullptr;
    // The directionality image copied into the atlas's directionality texture.
    Geo::GeoRGBXTexture* m_DirectionalityImage = nullptr;
    // Which chart each texel of the albedo render belongs to.
    ChartMask* m_ChartMask = nullptr;
    // Made on first use from the pieces above: the albedo and emission images (the output's size,
    // four bytes a texel, zero until rendered), the dynamic material workspace and the albedo and
    // emissive buffers.
    std::vector<uint8_t> m_AlbedoTextureData;
    std::vector<uint8_t> m_EmissiveTextureData;
    Enlighten::DynamicMaterialWorkspace* m_DynamicMaterialWorkspace = nullptr;
    Enlighten::EmissiveBuffer* m_EmissiveBuffer = nullptr;
    Enlighten::AlbedoBuffer* m_AlbedoBuffer = nullptr;

    // The size of the albedo and emission images; false without a radiosity core.
    bool GetAlbedoSize(int& width, int& height) const;
    // Makes the images (zeroed), the workspace and the buffers; false, nothing made, without the
    // core, the cluster materials or the input workspace, or when one cannot be had.
    bool AllocateTextureData();
    // The pieces made on first use; null when they cannot be made.
    std::vector<uint8_t>* GetAlbedoTextureData();
    std::vector<uint8_t>* GetEmissiveTextureData();
    Enlighten::AlbedoBuffer* GetAlbedoBuffer();
    Enlighten::DynamicMaterialWorkspace* GetDynamicMaterialWorkspace();
    Enlighten::EmissiveBuffer* GetEmissiveBuffer();
    // Frees what AllocateTextureData made; it is made again on next use.
    void ReleaseTextureData();
    void ReleaseData();
};

// The record of one probe set, owning what it points to like a system's.
struct ProbeSetData
{
    Enlighten::RadProbeSetCore* m_RadProbeSetCore = nullptr;
    ProbeSetPositions* m_ProbeSetPositions = nullptr;

    void ReleaseData();
};

// The member of a record that holds a piece of each loaded kind.
template<class T>
struct RecordMember;
template<>
struct RecordMember<Enlighten::InputWorkspace>
{
    static constexpr auto kMember = &SystemCoreData::m_InputWorkspace;
};
template<>
struct RecordMember<Enlighten::PrecomputedVisibilityData>
{
    static constexpr auto kMember = &SystemCoreData::m_VisibilityData;
};
template<>
struct RecordMember<Enlighten::RadSystemCore>
{
    static constexpr auto kMember = &SystemCoreData::m_RadSystemCore;
};
template<>
struct RecordMember<Enlighten::ClusterAlbedoWorkspaceMaterialData>
{
    static constexpr auto kMember = &SystemCoreData::m_ClusterAlbedoWorkspaceMaterialData;
};
template<>
struct RecordMember<Geo::GeoRGBXTexture>
{
    static constexpr auto kMember = &SystemCoreData::m_DirectionalityImage;
};
template<>
struct RecordMember<ChartMask>
{
    static constexpr auto kMember = &SystemCoreData::m_ChartMask;
};
template<>
struct RecordMember<Enlighten::RadProbeSetCore>
{
    static constexpr auto kMember = &ProbeSetData::m_RadProbeSetCore;
};
template<>
struct RecordMember<ProbeSetPositions>
{
    static constexpr auto kMember = &ProbeSetData::m_ProbeSetPositions;
};

// Stores a piece in the member of its kind (the record then owns it; what the member held is the
// caller's to free first).
template<class Record, class T>
void AddDataToStruct(Record& record, T* piece)
{
    record.*RecordMember<T>::kMember = piece;
}
// Whether the record holds a piece of that kind.
template<class T, class Record>
bool HasDataInStruct(const Record& record)
{
    return record.*RecordMember<T>::kMember != nullptr;
}

class RadiosityDataManager
{
public:
    RadiosityDataManager() = default;
    // Frees the records left (the owner normally empties the manager first).
    ~RadiosityDataManager();
    RadiosityDataManager(const RadiosityDataManager&) = delete;
    RadiosityDataManager& operator=(const RadiosityDataManager&) = delete;

    // Reads the system's radiosity core, directionality image and chart mask and marks the system
    // pending; false when one cannot be read (nothing touched when the core cannot; the hash's record
    // freed when a later piece cannot).
    bool AddRadiosityData(const std::string& folder, const Hash128& hash);
    // Read one piece ("iws", "vis", "caw") into the hash's record, made when missing (not pending); false,
    // nothing touched, when the file cannot be read.
    bool AddInputWorkspace(const std::string& folder, const Hash128& hash);
    bool AddVisibilityData(const std::string& folder, const Hash128& hash);
    bool AddAlbedoData(const std::string& folder, const Hash128& hash);
    // Frees and erases one record; the hash leaves both sets. Nothing happens for an unknown hash.
    void RemoveSystemCoreData(const Hash128& hash);
    // Pending systems and probe sets join the loaded ones.
    void AppendPending();
    // Drops every loaded system not in wanted.
    void PurgeSystems(const SortedHashArray<Hash128>& wanted);
    // Drops every record whose system is not in the manager's kit (pieces of a system whose core
    // could not be read, or systems that left the kit with their data kept).
    void PurgeDanglingSystems(const EnlightenRuntimeManager& manager);

    // Reads the probe set's core and positions and marks it pending; false when either cannot be
    // read (a core read before a missing positions file is freed again).
    bool AddProbeSetData(const std::string& folder, const Hash128& hash);
    void RemoveProbeSetData(const Hash128& hash);
    void PurgeProbeSets(const SortedHashArray<Hash128>& wanted);
    const ProbeSetData* GetProbeSetData(const Hash128& hash) const;
    const SortedHashArray<Hash128>& GetProbeSetHashes() const { return m_ProbeSetHashes; }
    size_t GetProbeSetRecordCount() const { return m_ProbeSetData.size(); }

    const SystemCoreData* GetSystemData(const Hash128& hash) const;
    // Copies the record into out: its pieces and kit buffers as pointers the manager still owns;
    // false, out untouched, for a hash without a record.
    bool FindSystemCoreData(const Hash128& hash, SystemCoreData& out) const;
    SystemCoreData* GetSystemData(const Hash128& hash);
    // Every record's images, workspace and buffer go (made again on next use).
    void ReleaseTextureData();
    const SortedHashArray<Hash128>& GetSystemHashes() const { return m_SystemHashes; }
    const SortedHashArray<Hash128>& GetPendingSystemHashes() const { return m_PendingSystemHashes; }
    size_t GetRecordCount() const { return m_SystemCoreData.size(); }

private:
    SortedHashArray<Hash128> m_SystemHashes;
    SortedHashArray<Hash128> m_PendingSystemHashes;
    std::map<Hash128, SystemCoreData> m_SystemCoreData;
    SortedHashArray<Hash128> m_ProbeSetHashes;
    SortedHashArray<Hash128> m_PendingProbeSetHashes;
    std::map<Hash128, ProbeSetData> m_ProbeSetData;
};
