/*
 * Copies the spherical zones out of the wind manager's list and sorts them into ground cells, so
 * that summing the wind at a box tests few of them. Read rebuilds everything and has to run again
 * before a moved or changed zone is noticed; Sum then picks the cells under a box and passes their
 * zones to Add. Float addition depends on its order, so the paths through Sum all add by ascending
 * zone index, which is list order. Whenever the grid cannot help, SumAll walks the whole array
 * instead.
 */
#include "Runtime/Wind/SphericalWindZoneGrid.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Wind/WindZone.h"

namespace
{
// How far past its radius a zone is listed, and a box looked for, on each axis: far more than the
// rounding of the distance test, so a zone that reaches a box always shares a cell with it.
float ZoneSlack(float radius, const Vector3f& position)
{
    // For radius 10 at x 0, z -4 this gives 0.01 + 0.001 + 0.0004 = 0.0114. The position counts
    // because float rounding grows with the size of the coordinates; height does not, as the grid
    // is flat.
    return radius * 1e-3F + 1e-3F + 1e-4F * (std::fabs(position.x) + std::fabs(position.z));
}

float BoxSlack(float centre, float extent)
{
    return 1e-3F + 1e-4F * (std::fabs(centre) + std::fabs(extent));
}
} // namespace

void SphericalWindZoneGrid::Read(const WindManager& manager)
{
    m_Zones.clear();
    m_Everywhere.clear();
    const WindZoneNode& head = manager.GetList();
    // The list is a ring closed by its head, which carries no zone of its own here; coming back to
    // the head ends the walk.
    for (const WindZoneNode* node = head.m_Next; node != nullptr && node != &head; node = node->m_Next)
    {
        const WindZone* zone = node->m_Zone;
        Vector3f position;
        // A radius of 0 or less (or NaN) reaches nothing: such a zone is not kept.
        if (zone == nullptr || zone->GetMode() != kWindZoneSpherical || !(zone->GetRadius() > 0.0F) ||
            !zone->GetWorldPosition(position))
            continue;
        m_Zones.push_back(Zone{position, zone->GetRadius(), zone->GetWindMain()});
    }

    // The ground covered by the zones the grid can place, and the widest reach among them.
    m_MinX = m_MinZ = 0.0F;
    // A maximum below the minimum and zero cells mark an empty grid, which Sum sees as a box that
    // misses it.
    m_MaxX = m_MaxZ = -1.0F;
    m_CellsX = m_CellsZ = 0;
    bool any = false;
    float widest = 0.0F;
    std::vector<float> reach(m_Zones.size(), 0.0F);
    for (size_t i = 0; i < m_Zones.size(); ++i)
    {
        const Zone& zone = m_Zones[i];
        const float r = zone.radius;
        // The square can overflow while the radius is finite: 3e19 squared is 9e38, past the float
        // range. Such a zone keeps reach 0, which later holds it out of the cells.
        if (!IsFinite(zone.position) || !std::isfinite(r * r))
        {
            m_Everywhere.push_back(uint32_t(i));
            continue;
        }
        reach[i] = r + ZoneSlack(r, zone.position);
        const float x0 = zone.position.x - reach[i], x1 = zone.position.x + reach[i];
        const float z0 = zone.position.z - reach[i], z1 = zone.position.z + reach[i];
        // The first placed zone sets the bounds outright; otherwise the starting 0 would stretch
        // the grid to the origin.
        m_MinX = any ? std::min(m_MinX, x0) : x0;
        m_MaxX = any ? std::max(m_MaxX, x1) : x1;
        m_MinZ = any ? std::min(m_MinZ, z0) : z0;
        m_MaxZ = any ? std::max(m_MaxZ, z1) : z1;
        widest = std::max(widest, 2.0F * reach[i]);
        any = true;
    }
    m_CellStarts.clear();
    m_CellZones.clear();
    if (!any)
        return;

    // Cells about as wide as the widest reach, so a zone covers two of them along each axis at
    // most; one cell when the ground's size is not a finite number.
    const float width = m_MaxX - m_MinX, depth = m_MaxZ - m_MinZ;
    m_CellsX = m_CellsZ = 1;
    m_CellSize = 1.0F;
    if (std::isfinite(width) && std::isfinite(depth))
    {
        // With ground 600 wide and a widest reach of 52, cells are 52 wide and 12 lie along the
        // axis. With a widest reach of 4 they are 600 / 32 = 18.75 wide, and the cap below trims
        // the computed 33 to 32.
        m_CellSize = std::max(std::max(widest, 1e-3F), std::max(width, depth) / float(kMaxCellsPerAxis));
        m_CellsX = std::min(int(kMaxCellsPerAxis), int(width / m_CellSize) + 1);
        m_CellsZ = std::min(int(kMaxCellsPerAxis), int(depth / m_CellSize) + 1);
    }

    // Counted, then filled in list order, so each cell's list ascends.
    const size_t cells = size_t(m_CellsX) * size_t(m_CellsZ);
    m_CellStarts.assign(cells + 1, 0);
    for (int pass = 0; pass < 2; ++pass)
    {
        std::vector<uint32_t> at;
        if (pass == 1)
        {
            // Counts were put one slot late, so running sums turn them into starts: cells with 2,
            // 0 and 1 zones hold 0, 2, 0, 1 and become 0, 2, 2, 3. The write positions are a copy,
            // as the starts must survive the filling.
            for (size_t c = 0; c < cells; ++c)
                m_CellStarts[c + 1] += m_CellStarts[c];
            m_CellZones.resize(m_CellStarts[cells]);
            at.assign(m_CellStarts.begin(), m_CellStarts.end() - 1);
        }
        for (size_t i = 0; i < m_Zones.size(); ++i)
        {
            if (!(reach[i] > 0.0F))
                continue;
            const Vector3f& p = m_Zones[i].position;
            for (int z = CellZ(p.z - reach[i]); z <= CellZ(p.z + reach[i]); ++z)
                for (int x = CellX(p.x - reach[i]); x <= CellX(p.x + reach[i]); ++x)
                {
                    const size_t c = size_t(z) * size_t(m_CellsX) + size_t(x);
                    if (pass == 0)
                        ++m_CellStarts[c + 1];
                    else
                        m_CellZones[at[c]++] = uint32_t(i);
                }
        }
    }
}

int SphericalWindZoneGrid::CellX(float x) const
{
    const float t = (x - m_MinX) / m_CellSize;
    // Written negated so that NaN also lands in cell 0. The upper clamp comes before the cast,
    // since converting a float too large for int is undefined.
    if (!(t > 0.0F))
        return 0;
    return t >= float(m_CellsX - 1) ? m_CellsX - 1 : int(t);
}

int SphericalWindZoneGrid::CellZ(float z) const
{
    const float t = (z - m_MinZ) / m_CellSize;
    if (!(t > 0.0F))
        return 0;
    return t >= float(m_CellsZ - 1) ? m_CellsZ - 1 : int(t);
}

void SphericalWindZoneGrid::Add(Vector3f& sum, uint32_t zone, const AABB& bounds) const
{
    const Zone& z = m_Zones[zone];
    Vector4f v;
    // The vector's w is the strength that scales its direction; a zone that does not reach the box
    // leaves the sum untouched.
    if (WindZone::ComputeSphericalWindVector(z.position, z.radius, z.main, bounds, v))
        sum += Vector3f(v.x * v.w, v.y * v.w, v.z * v.w);
}

Vector3f SphericalWindZoneGrid::SumAll(const AABB& bounds) const
{
    Vector3f sum(0.0F, 0.0F, 0.0F);
    for (size_t i = 0; i < m_Zones.size(); ++i)
        Add(sum, uint32_t(i), bounds);
    return sum;
}

Vector3f SphericalWindZoneGrid::Sum(const AABB& bounds) const
{
    Vector3f sum(0.0F, 0.0F, 0.0F);
    if (m_Zones.empty())
        return sum;
    const Vector3f& c = bounds.m_Center;
    const Vector3f& e = bounds.m_Extent;
    // Comparisons with NaN are false, so such a box would otherwise pass for one beside the grid
    // and lose its zones.
    if (!IsFinite(c) || !IsFinite(e))
        return SumAll(bounds);
    const float ex = std::fabs(e.x) + BoxSlack(c.x, e.x), ez = std::fabs(e.z) + BoxSlack(c.z, e.z);
    const float x0 = c.x - ex, x1 = c.x + ex, z0 = c.z - ez, z1 = c.z + ez;
    const bool over = m_CellsX > 0 && x1 >= m_MinX && x0 <= m_MaxX && z1 >= m_MinZ && z0 <= m_MaxZ;
    if (!over)
    {
        for (const uint32_t i : m_Everywhere)
            Add(sum, i, bounds);
        return sum;
    }
    const int cx0 = CellX(x0), cx1 = CellX(x1), cz0 = CellZ(z0), cz1 = CellZ(z1);
    const int cells = (cx1 - cx0 + 1) * (cz1 - cz0 + 1);
    // A span of 4 x 4 cells still uses the grid; 5 x 4 walks the array, sparing the merge of so
    // many lists.
    if (cells > kMaxCellsPerBox)
        return SumAll(bounds);
    // One cell's list is already ascending and free of duplicates. Zones outside the grid would
    // have to be interleaved by index, so they force the merge.
    if (cells == 1 && m_Everywhere.empty())
    {
        const size_t cell = size_t(cz0) * size_t(m_CellsX) + size_t(cx0);
        for (uint32_t k = m_CellStarts[cell]; k < m_CellStarts[cell + 1]; ++k)
            Add(sum, m_CellZones[k], bounds);
        return sum;
    }
    // Several lists: merged into list order, each zone once.
    m_Candidates.assign(m_Everywhere.begin(), m_Everywhere.end());
    for (int z = cz0; z <= cz1; ++z)
        for (int x = cx0; x <= cx1; ++x)
        {
            const size_t cell = size_t(z) * size_t(m_CellsX) + size_t(x);
            m_Candidates.insert(m_Candidates.end(), m_CellZones.begin() + m_CellStarts[cell],
                                m_CellZones.begin() + m_CellStarts[cell + 1]);
        }
    // A zone can stand in several of the cells. Sorting restores list order and brings its copies
    // together, which std::unique needs because it drops only neighbouring duplicates.
    std::sort(m_Candidates.begin(), m_Candidates.end());
    m_Candidates.erase(std::unique(m_Candidates.begin(), m_Candidates.end()), m_Candidates.end());
    for (const uint32_t i : m_Candidates)
        Add(sum, i, bounds);
    return sum;
}
