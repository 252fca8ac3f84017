/*
 * Holds a baked mesh's tiles and parameters between serialization and the runtime mesh. Loading
 * fills the members through Transfer, where each tile converts its own block if the byte order is
 * foreign, while SetData fills the tiles and parameters from memory. Cleanup goes through the
 * manager before the blocks are freed.
 */
#include "Runtime/Navigation/NavMeshData.h"

#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshTileData.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"

TAVLO_IMPLEMENT_CLASS(NavMeshData, "NavMeshData", "", 238, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(NavMeshData)

bool ConvertNavMeshTileByteOrder(std::vector<uint8_t>& block)
{
    // The library calls take the size as an int, so a larger block would turn negative in the
    // casts below.
    if (block.size() > 0x7FFFFFFF)
        return false;
    if (!dtNavMeshHeaderSwapEndian(block.data(), int(block.size())))
    {
        ErrorString("!dtNavMeshHeaderSwapEndian (&data[0])");
        return false;
    }
    if (!dtNavMeshDataSwapEndian(block.data(), int(block.size())))
    {
        ErrorString("!dtNavMeshDataSwapEndian (&data[0], data.size ())");
        return false;
    }
    return true;
}

bool CompareNavMeshParams(const NavMeshParams& a, const NavMeshParams& b)
{
    // The tolerance is absolute: 2.0 and 2.00002 differ, and above 128, where adjacent floats lie
    // further apart than this, only equal values match. A NaN matches nothing.
    const float kTolerance = 0.00001F;
    return std::fabs(a.tileSize - b.tileSize) <= kTolerance &&
           std::fabs(a.walkableHeight - b.walkableHeight) <= kTolerance &&
           std::fabs(a.walkableRadius - b.walkableRadius) <= kTolerance &&
           std::fabs(a.walkableClimb - b.walkableClimb) <= kTolerance;
}

void NavMeshData::MainThreadCleanup()
{
    // This must precede the base cleanup, while the tile blocks still exist. The manager may
    // already be gone, hence the null test.
    if (NavMeshManager* manager = GetNavMeshManagerPtr())
        manager->PurgeData(this);
    Super::MainThreadCleanup();
}

void NavMeshData::Reset()
{
    Super::Reset();
    m_NavMeshTiles.clear();
    m_NavMeshParams = NavMeshParams();
    m_Heightmaps.clear();
    m_HeightMeshes.clear();
    m_OffMeshLinks.clear();
}

template<class TransferFunction>
void NavMeshData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_NavMeshTiles, "m_NavMeshTiles");
    transfer.Transfer(m_NavMeshParams, "m_NavMeshParams");
    transfer.Transfer(m_Heightmaps, "m_Heightmaps");
    transfer.Transfer(m_HeightMeshes, "m_HeightMeshes");
    transfer.Transfer(m_OffMeshLinks, "m_OffMeshLinks");
}

dtNavMeshParams NavMeshData::GetMeshParams() const
{
    dtNavMeshParams params;
    params.tileSize = m_NavMeshParams.tileSize;
    params.walkableHeight = m_NavMeshParams.walkableHeight;
    params.walkableRadius = m_NavMeshParams.walkableRadius;
    params.walkableClimb = m_NavMeshParams.walkableClimb;
    params.cellSize = m_NavMeshParams.cellSize;
    return params;
}

void NavMeshData::SetData(const std::vector<std::vector<uint8_t>>& tiles, const NavMeshParams& params)
{
    // Height sources and off-mesh links keep their contents. Surfaces reading the old blocks in
    // place must be gone by now, since this frees them.
    m_NavMeshTiles.clear();
    for (const std::vector<uint8_t>& block : tiles)
        m_NavMeshTiles.push_back(NavMeshTileData{block});
    m_NavMeshParams = params;
}
