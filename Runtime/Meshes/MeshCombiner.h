#pragma once
// Merges meshes, each with a transform, into one mesh with 16-bit indices: for scripts (CombineMeshes)
// and for static batching, which runs the vertex half and the index half as two calls. Transforms are
// baked into positions, normals and tangents and lightmap scale-offsets into the lightmap UVs; skin
// data is concatenated. A result that 16-bit indices cannot address (more than 65535 vertices) is
// refused with an error and the destination is left as it was. Main thread.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"

class Mesh;

struct CombineInstance
{
    Mesh* mesh = nullptr;
    // Same vertex count as mesh; its channels replace the mesh's own.
    Mesh* additionalStreamsMesh = nullptr;
    int32_t subMeshIndex = 0;
    Matrix4x4f transform = Matrix4x4f::identity;
    Vector4f lightmapScaleOffset = Vector4f(1, 1, 0, 0);         // into the second UV set
    Vector4f realtimeLightmapScaleOffset = Vector4f(1, 1, 0, 0); // into the third UV set
    int32_t vertexOffset = 0; // first vertex of the part, when the caller supplies offsets
};

using CombineInstances = dynamic_array<CombineInstance>;

// The most vertices a combined mesh may have: its indices are 16 bits.
const uint32_t kMaxCombinedVertexCount = 0xFFFF;

// Checks the parts with messages (skipping bad ones), then runs both halves on the rest and
// recomputes the destination's bounds and vertex format.
void CombineMeshes(const CombineInstances& parts, Mesh& destination, bool mergeSubMeshes, bool useTransforms);
// Replaces destination's geometry with the concatenated vertices and skin of the usable parts (others
// are skipped silently) and names it. False, with the destination unchanged, above 65535 vertices.
bool CombineMeshVerticesForStaticBatching(const CombineInstances& parts, const char* name, Mesh& destination,
                                          bool useTransforms);
// Sets destination's sub-meshes from the parts' indices: one merged sub-mesh or one per part.
void CombineMeshIndicesForStaticBatching(const CombineInstances& parts, Mesh& destination, bool mergeSubMeshes,
                                         bool useVertexOffsets);
// Writes one part's triangle indices, offset, into destination (room for the part's triangle list)
// in the transform's winding order; returns their count. scratch is reused between calls.
uint32_t ExtractMeshIndices(dynamic_array<uint32_t>& scratch, const CombineInstance& part, bool useVertexOffsets,
                            uint32_t& runningVertexOffset, uint16_t* destination);
