#pragma once
// The spherical wind zones as the trees' winds read them: each listed zone of mode 1 taken once
// (position, radius, main strength) into a flat array in list order, with a grid over the ground
// plane (x, z) that lists in each cell the zones that may reach a box over it. A box's sum then
// tests only the zones of the cells under it, in list order, so it has the bits of a walk over
// every zone. Zones the grid cannot place (a position or reach that is not finite) are tested for
// every box; boxes that are not finite, or span many cells, test every zone. Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"

class WindManager;

class SphericalWindZoneGrid
{
public:
    // Takes the manager's listed zones as they stand now.
    void Read(const WindManager& manager);
    // The sum, in list order, of direction times main strength of every zone read that reaches
    // the box (WindZone::ComputeWindVector); zero when none does.
    Vector3f Sum(const AABB& bounds) const;
    size_t GetZoneCount() const { return m_Zones.size(); }

private:
    struct Zone
    {
        Vector3f position;
        float radius;
        float main;
    };
    enum
    {
        kMaxCellsPerAxis = 32,
        kMaxCellsPerBox = 16
    };
    void Add(Vector3f& sum, uint32_t zone, const AABB& bounds) const;
    Vector3f SumAll(const AABB& bounds) const;
    int CellX(float x) const;
    int CellZ(float z) const;

    std::vector<Zone> m_Zones;
    std::vector<uint32_t> m_Everywhere;
    // Cell c lists m_CellZones[m_CellStarts[c]] up to m_CellZones[m_CellStarts[c + 1]], ascending.
    std::vector<uint32_t> m_CellStarts;
    std::vector<uint32_t> m_CellZones;
    mutable std::vector<uint32_t> m_Candidates;
    float m_MinX = 0.0F, m_MinZ = 0.0F, m_MaxX = -1.0F, m_MaxZ = -1.0F;
    float m_CellSize = 1.0F;
    int m_CellsX = 0, m_CellsZ = 0;
};
