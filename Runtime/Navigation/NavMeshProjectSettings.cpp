/*
 * Keeps the area table and answers lookups by index and by name. A cost set here is stored first
 * and then passed to the navigation manager for the agents that already exist, while
 * GetProjectAreaCosts copies the whole table for new ones. Both work without their counterpart: no
 * manager means the cost is just stored, no settings means costs of 1.
 */
#include "Runtime/Navigation/NavMeshProjectSettings.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"

TAVLO_IMPLEMENT_CLASS(NavMeshProjectSettings, "NavMeshProjectSettings", "", 126, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(NavMeshProjectSettings)

void NavMeshProjectSettings::Reset()
{
    Super::Reset();
    // All areas go back to cost 1, after which Jump alone is raised to 2.
    for (NavMeshAreaData& area : m_Areas)
        area.cost = 1.0F;
    m_Areas[0].name = "Walkable";
    m_Areas[1].name = "Not Walkable";
    m_Areas[2].name = "Jump";
    m_Areas[2].cost = 2.0F;
}

template<class TransferFunction>
void NavMeshProjectSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    // Written whole; a shorter stored list leaves the later areas as they are, a longer one is cut.
    std::vector<NavMeshAreaData> areas(m_Areas, m_Areas + kAreaCount);
    transfer.Transfer(areas, "areas");
    const size_t count = std::min(areas.size(), size_t(kAreaCount));
    for (size_t i = 0; i < count; ++i)
        m_Areas[i] = areas[i];
    // Renames the first area of older data, so that a lookup of "Walkable" finds it without the
    // fallback in GetAreaFromName.
    if (m_Areas[0].name == "Default")
        m_Areas[0].name = "Walkable";
}

void NavMeshProjectSettings::SetAreaCost(uint32_t index, float cost)
{
    // The index is unsigned, so a negative number converted by a caller turns into a huge one and
    // is refused here as well.
    if (index >= kAreaCount)
    {
        ErrorString("Index out of bounds");
        return;
    }
    m_Areas[index].cost = cost;
    if (NavMeshManager* manager = GetNavMeshManagerPtr())
        manager->UpdateAllNavMeshAgentCosts(int(index), cost);
}

float NavMeshProjectSettings::GetAreaCost(uint32_t index) const
{
    if (index >= kAreaCount)
    {
        ErrorString("Index out of bounds");
        return 0.0F;
    }
    return m_Areas[index].cost;
}

int NavMeshProjectSettings::GetAreaFromName(const core::string& name) const
{
    for (int i = 0; i < kAreaCount; ++i)
        if (m_Areas[i].name == name)
            return i;
    // Reached only when no area carries the name, so an area really called "Default" is returned
    // by the loop without a warning.
    if (name == "Default")
    {
        WarningString("The area name 'Default' is obsolete, please use 'Walkable' instead.");
        return 0;
    }
    return -1;
}

std::vector<core::string> NavMeshProjectSettings::GetAreaNames() const
{
    std::vector<core::string> names;
    // Positions in the result are not area indices once a name is empty: with names at 0, 1, 2 and
    // 5, the entry at position 3 is area 5. Use GetAreaFromName to get back to the index.
    for (const NavMeshAreaData& area : m_Areas)
        if (!area.name.empty())
            names.push_back(area.name);
    return names;
}

NavMeshProjectSettings* GetNavMeshProjectSettingsPtr()
{
    return dynamic_pptr_cast<NavMeshProjectSettings>(GetManagerPtrFromContext(ManagerContext::kNavMeshProjectSettings));
}

void GetProjectAreaCosts(float* costs)
{
    const NavMeshProjectSettings* settings = GetNavMeshProjectSettingsPtr();
    // The caller's array must have room for kNavMeshAreaCount floats, as every entry is written.
    for (int i = 0; i < kNavMeshAreaCount; ++i)
        costs[i] = settings != nullptr ? settings->GetAreaCost(uint32_t(i)) : 1.0F;
}
