#pragma once
// A system's input data beside its radiosity core: the input workspace (where each cluster lies and
// faces, from which the direct light arriving at it is gathered) and the cluster materials (which of
// the system's materials cover each cluster, and how much, from which its albedo and emission are
// built). Both are read from the kit's blobs; the host owns what the readers return.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Kits/Enlighten/GeoCore.h"
#include "Kits/Enlighten/GeoStream.h"

namespace Enlighten
{
struct InputWorkspace
{
    struct Cluster
    {
        std::array<float, 3> m_Position{};
        // Not zero.
        std::array<float, 3> m_Normal{};
    };

    // The solver the data was made for. The kit has only its CPU solver, so this is not stored in the
    // file and is always kCpuSolverType.
    uint16_t m_SolverType = kCpuSolverType;
    Geo::GeoGuid m_Guid;
    std::vector<Cluster> m_Clusters;
};

struct ClusterAlbedoWorkspaceMaterialData
{
    struct Coverage
    {
        uint32_t m_Material = 0;
        // Of the cluster's area, 0 to 1.
        float m_Fraction = 0.0F;
    };

    Geo::GeoGuid m_Guid;
    uint32_t m_MaterialCount = 0;
    // Per cluster, the materials on it.
    std::vector<std::vector<Coverage>> m_Clusters;
    // Per material, the guid of the object it belongs to, by which the host changes it.
    std::vector<Geo::GeoGuid> m_MaterialGuids;
};

constexpr uint32_t kInputWorkspaceMagic = 0x57494745;   // "EGIW" little-endian
constexpr uint32_t kClusterMaterialsMagic = 0x4D434745; // "EGCM" little-endian
constexpr uint32_t kInputDataVersion = 1;
// Larger counts are taken as damage, not data.
constexpr uint32_t kMaxSystemMaterials = 1U << 16;
constexpr size_t kMaxInputDataBytes = size_t(256) << 20;

// Input workspace blob (little-endian): magic, version, guid A and B, cluster count (1 to the
// system's cluster limit), per cluster its position then its normal. Cluster materials blob: magic,
// version, guid A and B, material count, cluster count (1 to the limit), per cluster a count then
// {material index, fraction}, then per material its guid A and B. Counts are checked against what remains, indices
// against the material count, floats for being finite, fractions for lying in 0..1 and normals for not being zero.
// False, with out left empty, on anything else.
bool ReadInputWorkspace(const uint8_t* data, size_t size, InputWorkspace& out);
bool ReadClusterAlbedoWorkspaceMaterialData(const uint8_t* data, size_t size, ClusterAlbedoWorkspaceMaterialData& out);

// From the stream's position to its end (the blobs have no optional sections yet, so the section
// mask picks none): a new object in kit memory, or null when the stream holds no sound blob, more
// than kMaxInputDataBytes, or went bad.
InputWorkspace* ReadInputWorkspace(Geo::IGeoStream& stream, uint32_t sectionMask);
ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream,
                                                                           uint32_t sectionMask);
// The workspace's points, one per cluster, as a debug view shows them: where the point is (x, y, z,
// 1) and its cluster index; lit, with the direct light a copied lighting buffer gives it.
struct InputWorkspaceDebugPoint
{
    float m_Position[4] = {};
    uint32_t m_ClusterIndex = 0;
    uint32_t m_Reserved = 0;
    uint32_t m_PointIndex = 0;
};
struct InputWorkspaceLitDebugPoint
{
    float m_Colour[3] = {};
};
struct InputLightingBuffer;
int GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace);
// False for a null workspace or an index outside its points.
bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint* point, int index);
// False as above, or when the lighting is not the workspace's (another cluster count).
bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, InputWorkspaceLitDebugPoint* point, int index,
                                    const InputLightingBuffer* lighting);

// Null is ignored.
void ReleaseInputWorkspace(InputWorkspace* workspace);
void ReleaseClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* materials);
} // namespace Enlighten
