#include "Runtime/Meshes/CompressedMesh.h"

CompressedMeshQuality CompressedMesh::GetQuality(MeshCompression compression)
{
    static const CompressedMeshQuality kQuality[] = {
        {-1, -1, -1, -1},
        {20, 8, 16, 8},
        {16, 8, 10, 6},
        {10, 6, 8, 4},
    };
    return kQuality[compression];
}

bool CompressedMesh::Validate() const
{
    // Counts are compared in 64 bits so that a stored count near 2^32 cannot wrap into a match.
    const uint64_t vertices = m_Vertices.m_NumItems / 3;
    if (m_Vertices.m_NumItems % 3 != 0)
        return false;
    if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * vertices || m_NormalSigns.m_NumItems != vertices))
        return false;
    if (m_Tangents.m_NumItems != 0 &&
        (m_Tangents.m_NumItems != 2 * vertices || m_TangentSigns.m_NumItems != 2 * vertices))
        return false;
    return m_FloatColors.m_NumItems == 0 || m_FloatColors.m_NumItems == 4 * vertices;
}
