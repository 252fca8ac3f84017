#include "Runtime/GI/Enlighten/RadiosityData.h"

#include <vector>

#include "Kits/Enlighten/InputWorkspace.h"
#include "Kits/Enlighten/RadSystem.h"
#include "Runtime/GI/HashFile.h"

namespace
{
// The solver of this player.
constexpr int kCurrentSolverType = -1;

// Reads one kind of the hash's files and stores it in member of the hash's record, freeing what
// the member held.
template<class T>
bool AddPiece(std::map<Hash128, SystemCoreData>& records, const std::string& folder, const Hash128& hash,
              T* SystemCoreData::*member, void (*release)(T*))
{
    T* piece = nullptr;
    if (!ReadHashedData(&piece, folder, hash, kCurrentSolverType, false) || piece == nullptr)
        return false;
    SystemCoreData& data = records[hash];
    release(data.*member);
    data.*member = piece;
    return true;
}
} // namespace

void SystemCoreData::ReleaseData()
{
    Enlighten::ReleaseInputWorkspace(m_InputWorkspace);
    m_InputWorkspace = nullptr;
    Enlighten::ReleaseRadSystemCore(m_RadSystemCore);
    m_RadSystemCore = nullptr;
    Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(m_ClusterAlbedoWorkspaceMaterialData);
    m_ClusterAlbedoWorkspaceMaterialData = nullptr;
}

RadiosityDataManager::~RadiosityDataManager()
{
    for (auto& [hash, data] : m_SystemCoreData)
        data.ReleaseData();
}

bool RadiosityDataManager::AddRadiosityData(const std::string& folder, const Hash128& hash)
{
    if (!AddPiece(m_SystemCoreData, folder, hash, &SystemCoreData::m_RadSystemCore, &Enlighten::ReleaseRadSystemCore))
        return false;
    m_PendingSystemHashes.insert(hash);
    return true;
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
    const auto it = m_SystemCoreData.find(hash);
    if (it != m_SystemCoreData.end())
    {
        it->second.ReleaseData();
        m_SystemCoreData.erase(it);
    }
    m_SystemHashes.erase(hash);
    m_PendingSystemHashes.erase(hash);
}

void RadiosityDataManager::AppendPending()
{
    m_SystemHashes.insert(m_PendingSystemHashes.begin(), m_PendingSystemHashes.end());
    m_PendingSystemHashes.clear();
}

void RadiosityDataManager::PurgeSystems(const std::set<Hash128>& wanted)
{
    std::vector<Hash128> unwanted;
    for (const Hash128& hash : m_SystemHashes)
        if (wanted.count(hash) == 0)
            unwanted.push_back(hash);
    for (const Hash128& hash : unwanted)
        RemoveSystemCoreData(hash);
}

const SystemCoreData* RadiosityDataManager::GetSystemData(const Hash128& hash) const
{
    const auto it = m_SystemCoreData.find(hash);
    return it != m_SystemCoreData.end() ? &it->second : nullptr;
}
