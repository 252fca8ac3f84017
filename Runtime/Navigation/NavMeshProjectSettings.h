#pragma once
// NavMeshProjectSettings (persistent class 126, manager slot 15): the project's 32 navigation areas,
// each a name and a traversal cost. Polygons carry an area index; an agent copies the costs into its
// filter when it joins the crowd, and a changed cost reaches every agent at once. Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Navigation/NavMeshTileData.h"
#include "Runtime/Objects/GameManager.h"

struct NavMeshAreaData
{
    core::string name;
    float cost = 1.0F;

    static const char* GetTypeString() { return "NavMeshAreaData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(cost, "cost");
    }
};

class NavMeshProjectSettings : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(NavMeshProjectSettings, GlobalGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kVersion = 2,
        kAreaCount = kNavMeshAreaCount
    };
    NavMeshProjectSettings(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    ~NavMeshProjectSettings() override { ThreadedCleanup(); }

    void Reset() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Index 32 or more: "Index out of bounds", nothing changes (0 read).
    void SetAreaCost(uint32_t index, float cost);
    float GetAreaCost(uint32_t index) const;
    // The lowest index named exactly so; the old name "Default" reads as 0 with a warning; -1 else.
    int GetAreaFromName(const core::string& name) const;
    // The names that are not empty, in index order.
    std::vector<core::string> GetAreaNames() const;

protected:
    void ThreadedCleanup() {}

private:
    NavMeshAreaData m_Areas[kAreaCount];
};

// Null while no settings are loaded or made.
NavMeshProjectSettings* GetNavMeshProjectSettingsPtr();
// The costs agents start from: the settings' costs, all 1 without settings.
void GetProjectAreaCosts(float* costs);
