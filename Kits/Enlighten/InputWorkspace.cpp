/*
 * Parses two kinds of binary blob, cluster positions with normals and cluster material coverage,
 * and hands out points of the first for a debug view. The stream readers pass the memory readers
 * to ReadBlobObject, and those pass the private parse functions to ReadWholeBlob, so the format
 * checks stand in one place. Parsing fills its target as it goes and stops at the first bad value.
 * Objects from the stream readers go back through the matching Release function, which uses the
 * same label.
 */
#include "Kits/Enlighten/InputWorkspace.h"

#include "Kits/Enlighten/BlobCursor.h"
#include "Kits/Enlighten/RadSystem.h"

namespace Enlighten
{
namespace
{
constexpr const char* kWorkspaceLabel = "InputWorkspace";
constexpr const char* kMaterialsLabel = "ClusterAlbedoWorkspaceMaterialData";

bool ReadVector(BlobCursor& cursor, std::array<float, 3>& value)
{
    return cursor.Float(value[0]) && cursor.Float(value[1]) && cursor.Float(value[2]);
}

bool ReadClusterCount(BlobCursor& cursor, size_t minimumBytesEach, uint32_t& count)
{
    // Bounding the count by the bytes left keeps a damaged count from forcing a huge resize before
    // a single cluster is read. With 48 bytes left and 24 each, 2 passes and 3 is refused.
    // Dividing the remainder, rather than multiplying the count, cannot overflow.
    return cursor.U32(count) && count != 0 && count <= kMaxSystemClusters &&
           count <= cursor.Remaining() / minimumBytesEach;
}

bool ReadWorkspace(BlobCursor& cursor, InputWorkspace& out)
{
    uint32_t clusterCount = 0;
    if (!cursor.Header(kInputWorkspaceMagic, kInputDataVersion) || !cursor.Guid(out.m_Guid) ||
        !ReadClusterCount(cursor, 24, clusterCount))
        return false;
    out.m_Clusters.resize(clusterCount);
    for (InputWorkspace::Cluster& cluster : out.m_Clusters)
    {
        if (!ReadVector(cursor, cluster.m_Position) || !ReadVector(cursor, cluster.m_Normal))
            return false;
        // The test is for exact zero, negative zero included; other lengths pass, so a stored
        // normal need not be a unit vector.
        if (cluster.m_Normal[0] == 0.0F && cluster.m_Normal[1] == 0.0F && cluster.m_Normal[2] == 0.0F)
            return false;
    }
    return true;
}

bool ReadMaterials(BlobCursor& cursor, ClusterAlbedoWorkspaceMaterialData& out)
{
    uint32_t clusterCount = 0;
    // The material count has to come before the clusters, since their material indices are checked
    // against it. Four bytes is the least a cluster can take: its own count, with no coverage
    // after it.
    if (!cursor.Header(kClusterMaterialsMagic, kInputDataVersion) || !cursor.Guid(out.m_Guid) ||
        !cursor.U32(out.m_MaterialCount) || out.m_MaterialCount > kMaxSystemMaterials ||
        !ReadClusterCount(cursor, 4, clusterCount))
        return false;
    out.m_Clusters.resize(clusterCount);
    for (std::vector<ClusterAlbedoWorkspaceMaterialData::Coverage>& cluster : out.m_Clusters)
    {
        if (!ReadIndexedWeights(cursor, out.m_MaterialCount, cluster,
                                &ClusterAlbedoWorkspaceMaterialData::Coverage::m_Material,
                                &ClusterAlbedoWorkspaceMaterialData::Coverage::m_Fraction))
            return false;
        for (const ClusterAlbedoWorkspaceMaterialData::Coverage& coverage : cluster)
            if (coverage.m_Fraction < 0.0F || coverage.m_Fraction > 1.0F)
                return false;
    }
    // A guid takes 16 bytes, and the table is sized only once enough of them remain. A material
    // count of 0 passes and leaves it empty.
    if (out.m_MaterialCount > cursor.Remaining() / 16)
        return false;
    out.m_MaterialGuids.resize(out.m_MaterialCount);
    for (Geo::GeoGuid& guid : out.m_MaterialGuids)
        if (!cursor.Guid(guid))
            return false;
    return true;
}

} // namespace

bool ReadInputWorkspace(const uint8_t* data, size_t size, InputWorkspace& out)
{
    return ReadWholeBlob(data, size, out, &ReadWorkspace);
}

bool ReadClusterAlbedoWorkspaceMaterialData(const uint8_t* data, size_t size, ClusterAlbedoWorkspaceMaterialData& out)
{
    return ReadWholeBlob(data, size, out, &ReadMaterials);
}

InputWorkspace* ReadInputWorkspace(Geo::IGeoStream& stream, uint32_t)
{
    return ReadBlobObject<InputWorkspace>(stream, kMaxInputDataBytes, kWorkspaceLabel, &ReadInputWorkspace);
}

ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream, uint32_t)
{
    return ReadBlobObject<ClusterAlbedoWorkspaceMaterialData>(stream, kMaxInputDataBytes, kMaterialsLabel,
                                                              &ReadClusterAlbedoWorkspaceMaterialData);
}

int GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace)
{
    return workspace != nullptr ? int(workspace->m_Clusters.size()) : 0;
}

bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint* point, int index)
{
    // The sign is tested before the cast, as -1 would turn into a huge size_t.
    if (workspace == nullptr || point == nullptr || index < 0 || size_t(index) >= workspace->m_Clusters.size())
        return false;
    const std::array<float, 3>& position = workspace->m_Clusters[size_t(index)].m_Position;
    *point = InputWorkspaceDebugPoint();
    point->m_Position[0] = position[0];
    point->m_Position[1] = position[1];
    point->m_Position[2] = position[2];
    point->m_Position[3] = 1.0F;
    point->m_ClusterIndex = uint32_t(index);
    point->m_PointIndex = uint32_t(index);
    return true;
}

bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, InputWorkspaceLitDebugPoint* point, int index,
                                    const InputLightingBuffer* lighting)
{
    // Equal cluster counts are what lets one index serve both the workspace and the lighting.
    if (workspace == nullptr || point == nullptr || lighting == nullptr || index < 0 ||
        size_t(index) >= workspace->m_Clusters.size() || lighting->m_NumClusters != workspace->m_Clusters.size())
        return false;
    // The values lie four floats to a cluster: index 3 starts at float 12, and floats 12 to 14 are
    // read.
    const float* values = lighting->GetValues() + size_t(index) * 4;
    point->m_Colour[0] = values[0];
    point->m_Colour[1] = values[1];
    point->m_Colour[2] = values[2];
    return true;
}

void ReleaseInputWorkspace(InputWorkspace* workspace)
{
    Geo::GeoDelete(workspace, kWorkspaceLabel);
}

void ReleaseClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* materials)
{
    Geo::GeoDelete(materials, kMaterialsLabel);
}
} // namespace Enlighten
