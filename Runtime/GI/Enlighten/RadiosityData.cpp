#include "Runtime/GI/Enlighten/RadiosityData.h"

#include <vector>

#include "Kits/Enlighten/RadSystem.h"
#include "Runtime/GI/HashFile.h"

namespace
{
// The solver of this player.
constexpr int kCurrentSolverType = -1;
} // namespace

void SystemCoreData::ReleaseData()
{
    Enlighten::ReleaseRadSystemCore(m_RadSystemCore);
    m_RadSystemCore = nullptr;
}

RadiosityDataManager::~RadiosityDataManager()
{
    for (auto& [hash, data] : m_SystemCoreData)
        data.ReleaseData();
}

bool RadiosityDataManager::AddRadiosityData(const std::string& folder, const Hash128& hash)
{
    Enlighten::RadSystemCore* core = nullptr;
    if (!ReadHashedData(&core, folder, hash, kCurrentSolverType, false) || core == nullptr)
        return false;
    SystemCoreData& data = m_SystemCoreData[hash];
    Enlighten::ReleaseRadSystemCore(data.m_RadSystemCore);
    data.m_RadSystemCore = core;
    m_PendingSystemHashes.insert(hash);
    return true;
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
