#pragma once
// NavMeshData (persistent class 238): a baked navigation mesh as the data folder stores it: its
// tiles, each one block of the navigation library's tile format, the parameters they were baked
// with, the height sources that put agents onto the real ground (height meshes and terrains) and
// the off-mesh links made at bake time. Main thread; the blocks are checked by the mesh when a
// surface is made of them, the height meshes by the height query as it reads them.
//
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Objects/NamedObject.h"

template<bool kSwap>
class StreamedBinaryRead;
class SafeBinaryRead;

// Whether the reader hands over the stored bytes of a foreign byte order, so that a tile block,
// which it reads as plain bytes, must be converted.
template<class TransferFunction>
bool ReadsForeignByteOrder(const TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead<true>>)
        return true;
    else if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        return transfer.ConvertEndianess();
    else
        return false;
}

// Converts a block stored in the other byte order to this machine's, header first; logs and
// returns false when the header or the sections do not convert (the block is then refused when
// loaded).
bool ConvertNavMeshTileByteOrder(std::vector<uint8_t>& block);

struct NavMeshTileData
{
    std::vector<uint8_t> m_MeshData;

    static const char* GetTypeString() { return "NavMeshTileData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_MeshData, "m_MeshData");
        transfer.Align();
        if (ReadsForeignByteOrder(transfer) && !m_MeshData.empty())
            ConvertNavMeshTileByteOrder(m_MeshData);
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

// Two bakes fit into one runtime mesh when their tile size and agent dimensions agree within
// 0.00001; the cell size may differ.
bool CompareNavMeshParams(const NavMeshParams& a, const NavMeshParams& b);

// The settings an agent type is baked with. Kept with the project, read by no runtime operation.
struct NavMeshBuildSettings
{
    int agentTypeID = 0;
    float agentRadius = 0.5F;
    float agentHeight = 2.0F;
    float agentSlope = 45.0F;
    float agentClimb = 0.4F;
    float ledgeDropHeight = 0.0F;
    float maxJumpAcrossDistance = 0.0F;
    float minRegionArea = 2.0F;
    bool manualCellSize = false;
    float cellSize = 1.0F / 6.0F;
    bool accuratePlacement = false;

    static const char* GetTypeString() { return "NavMeshBuildSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(agentTypeID, "agentTypeID");
        transfer.Transfer(agentRadius, "agentRadius");
        transfer.Transfer(agentHeight, "agentHeight");
        transfer.Transfer(agentSlope, "agentSlope");
        transfer.Transfer(agentClimb, "agentClimb");
        transfer.Transfer(ledgeDropHeight, "ledgeDropHeight");
        transfer.Transfer(maxJumpAcrossDistance, "maxJumpAcrossDistance");
        transfer.Transfer(minRegionArea, "minRegionArea");
        transfer.Transfer(manualCellSize, "manualCellSize");
        transfer.Align();
        transfer.Transfer(cellSize, "cellSize");
        transfer.Transfer(accuratePlacement, "accuratePlacement");
        transfer.Align();
    }
};

// An off-mesh link the bake made.
struct AutoOffMeshLinkData
{
    Vector3f m_Start = Vector3f(0, 0, 0);
    Vector3f m_End = Vector3f(0, 0, 0);
    float m_Radius = 0.0F;
    uint16_t m_LinkType = 0;
    uint8_t m_Area = 0;
    uint8_t m_LinkDirection = 0;

    static const char* GetTypeString() { return "AutoOffMeshLinkData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_End, "m_End");
        transfer.Transfer(m_Radius, "m_Radius");
        transfer.Transfer(m_LinkType, "m_LinkType");
        transfer.Transfer(m_Area, "m_Area");
        transfer.Transfer(m_LinkDirection, "m_LinkDirection");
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
    const std::vector<HeightmapData>& GetHeightmaps() const { return m_Heightmaps; }
    const std::vector<HeightMeshData>& GetHeightMeshes() const { return m_HeightMeshes; }
    const std::vector<AutoOffMeshLinkData>& GetOffMeshLinks() const { return m_OffMeshLinks; }
    // The asset's content as a writer builds it.
    void SetData(const std::vector<std::vector<uint8_t>>& tiles, const NavMeshParams& params);
    void SetHeightMeshes(const std::vector<HeightMeshData>& meshes) { m_HeightMeshes = meshes; }
    void SetOffMeshLinks(const std::vector<AutoOffMeshLinkData>& links) { m_OffMeshLinks = links; }

    // Destroying the asset takes every surface made of it out of the runtime mesh first: the mesh
    // reads the asset's blocks in place.
    void MainThreadCleanup() override;

protected:
    void ThreadedCleanup() {}

private:
    std::vector<NavMeshTileData> m_NavMeshTiles;
    NavMeshParams m_NavMeshParams;
    std::vector<HeightmapData> m_Heightmaps;
    std::vector<HeightMeshData> m_HeightMeshes;
    std::vector<AutoOffMeshLinkData> m_OffMeshLinks;
};
