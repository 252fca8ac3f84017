#pragma once
// NavMeshData (persistent class 238): a baked navigation mesh as the data folder stores it: its
// tiles, each one block of the navigation library's tile format, and the parameters they were
// baked with. Main thread; the blocks are checked by the mesh when a surface is made of them.
//
// This build stores the tiles and the parameters only: no height meshes, heightmaps or baked
// off-mesh links.
#include <cstdint>
#include <vector>

#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Objects/NamedObject.h"

struct NavMeshTileData
{
    std::vector<uint8_t> m_MeshData;

    static const char* GetTypeString() { return "NavMeshTileData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_MeshData, "m_MeshData");
        transfer.Align();
    }
};

struct NavMeshParams
{
    float tileSize = 0.0F;
    float walkableHeight = 0.0F;
    float walkableRadius = 0.0F;
    float walkableClimb = 0.0F;
    float cellSize = 0.0F;

    static const char* GetTypeString() { return "NavMeshParams"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(tileSize, "tileSize");
        transfer.Transfer(walkableHeight, "walkableHeight");
        transfer.Transfer(walkableRadius, "walkableRadius");
        transfer.Transfer(walkableClimb, "walkableClimb");
        transfer.Transfer(cellSize, "cellSize");
    }
};

class NavMeshData : public NamedObject
{
    TAVLO_DECLARE_OBJECT(NavMeshData, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    NavMeshData(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ~NavMeshData() override { ThreadedCleanup(); }

    void Reset() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const std::vector<NavMeshTileData>& GetNavMeshTiles() const { return m_NavMeshTiles; }
    const NavMeshParams& GetNavMeshParams() const { return m_NavMeshParams; }
    dtNavMeshParams GetMeshParams() const;
    // The asset's content as a writer builds it.
    void SetData(const std::vector<std::vector<uint8_t>>& tiles, const NavMeshParams& params);

protected:
    void ThreadedCleanup() {}

private:
    std::vector<NavMeshTileData> m_NavMeshTiles;
    NavMeshParams m_NavMeshParams;
};
