/*
 * Reorders a mesh's triangles for or against the vertex cache, and renumbers its vertices in the
 * order the triangles first use them. The triangle passes hand each sub-mesh to a scheduler and
 * leave the vertices alone. The vertex pass builds maps in both directions while rewriting the
 * indices, then applies them to vertex channels, skin and blend shapes, dropping vertices that no
 * triangle uses. Since the numbering follows triangle order, a triangle pass is useful only before
 * the vertex pass.
 */
#include "Runtime/Meshes/MeshOptimizer.h"

#include <algorithm>

#include "Runtime/Meshes/Mesh.h"

namespace
{
// Marks a vertex without a new number. As the largest uint32_t it also sorts behind every real
// index, which RemapBlendShapes relies on.
const uint32_t kUnassigned = 0xFFFFFFFFu;

// run must fill the whole output, which starts uninitialized. A new scheduler is made per
// sub-mesh, so no state carries over, and the result is stored as a triangle list.
template<class Scheduler, class Run>
void ReorderIndexBuffers(Mesh& mesh, Run run)
{
    for (uint32_t subMesh = 0; subMesh < mesh.GetSubMeshCount(); ++subMesh)
    {
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        mesh.GetTriangles(triangles, subMesh);
        dynamic_array<uint32_t> ordered(kMemTempAlloc);
        ordered.resize_uninitialized(triangles.size());
        Scheduler scheduler;
        run(scheduler, ordered.data(), mesh.GetVertexCount(), triangles.data(), uint32_t(triangles.size() / 3));
        mesh.SetIndices(ordered.data(), uint32_t(ordered.size()), subMesh, kPrimitiveTriangles, true);
    }
}

// Points blend-shape entries at the new vertex numbers; entries of dropped vertices are cut out and
// the later frames' runs moved down.
void RemapBlendShapes(BlendShapeData& data, const dynamic_array<uint32_t>& oldToNew)
{
    for (BlendShapeVertex& v : data.vertices)
        v.index = v.index < oldToNew.size() ? oldToNew[v.index] : kUnassigned;
    for (size_t s = 0; s < data.shapes.size(); ++s)
    {
        BlendShape& shape = data.shapes[s];
        BlendShapeVertex* begin = data.vertices.data() + shape.firstVertex;
        BlendShapeVertex* end = begin + shape.vertexCount;
        // Sorting restores ascending order under the new numbers and gathers the dropped entries
        // at the end of the run, where one erase removes them.
        std::sort(begin, end, CompareBlendShapeVertexIndex);
        uint32_t kept = shape.vertexCount;
        while (kept > 0 && begin[kept - 1].index == kUnassigned)
            --kept;
        const uint32_t cut = shape.vertexCount - kept;
        if (cut == 0)
            continue;
        data.vertices.erase(begin + kept, end);
        shape.vertexCount = kept;
        for (BlendShape& other : data.shapes)
        {
            // Runs behind the cut moved down with the erase: if a shape at 0 loses 2 of its 5
            // entries, the one starting at 5 now starts at 3.
            if (other.firstVertex > shape.firstVertex)
                other.firstVertex -= cut;
        }
    }
}
} // namespace

bool CompareBlendShapeVertexIndex(const BlendShapeVertex& a, const BlendShapeVertex& b)
{
    return a.index < b.index;
}

void OptimizeIndexBuffers(Mesh& mesh)
{
    using Scheduler = VertexCacheOptimizer<unsigned int, 16>;
    ReorderIndexBuffers<Scheduler>(
        mesh, [](Scheduler& s, unsigned* dst, unsigned vertexCount, const unsigned* src, unsigned triangleCount)
        { s.OptimizeTriangles(dst, vertexCount, src, triangleCount); });
}

void DeOptimizeIndexBuffers(Mesh& mesh)
{
    using Scheduler = VertexCacheDeOptimizer<unsigned int, 16>;
    ReorderIndexBuffers<Scheduler>(
        mesh, [](Scheduler& s, unsigned* dst, unsigned vertexCount, const unsigned* src, unsigned triangleCount)
        { s.DeOptimizeTriangles(dst, vertexCount, src, triangleCount); });
}

void OptimizeReorderVertexBuffer(Mesh& mesh)
{
    const uint32_t n = mesh.GetVertexCount();
    dynamic_array<uint32_t> oldToNew(n, kUnassigned, kMemTempAlloc);
    dynamic_array<uint32_t> newToOld(n, kUnassigned, kMemTempAlloc);
    uint32_t next = 0;
    for (uint32_t subMesh = 0; subMesh < mesh.GetSubMeshCount(); ++subMesh)
    {
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        mesh.GetTriangles(triangles, subMesh);
        for (uint32_t& v : triangles)
        {
            if (v >= n)
                continue; // the mesh's own checks refuse such indices below
            // First use assigns the next number, so a first triangle 5 2 7 becomes 0 1 2. The maps
            // span all sub-meshes, so a vertex they share keeps one number.
            if (oldToNew[v] == kUnassigned)
            {
                oldToNew[v] = next;
                newToOld[next] = v;
                ++next;
            }
            v = oldToNew[v];
        }
        mesh.SetIndices(triangles.data(), uint32_t(triangles.size()), subMesh, kPrimitiveTriangles, true);
    }

    SharedMeshData& shared = mesh.GetSharedMeshDataForWriting();
    // next is the count of vertices in use; the rest are left out of the new data.
    RemapVertexDataChannels(newToOld.data(), next, shared.m_VertexData);
    dynamic_array<BoneInfluence>& skin = shared.m_Skinning.m_Skin;
    // Remapped only when there is one influence per old vertex, since newToOld indexes it
    // directly.
    if (skin.size() == n && n != 0)
    {
        dynamic_array<BoneInfluence> remapped(skin.get_memory_label());
        remapped.resize_uninitialized(next);
        for (uint32_t j = 0; j < next; ++j)
            remapped[j] = skin[newToOld[j]];
        skin.swap(remapped);
        mesh.ClearSkinCache();
    }
    if (!mesh.GetBlendShapeData().vertices.empty())
    {
        // Works on a copy, which is then swapped in whole.
        BlendShapeData shapes = mesh.GetBlendShapeData();
        RemapBlendShapes(shapes, oldToNew);
        mesh.SwapBlendShapeData(shapes);
    }
    // The boxes computed while the indices were set read the vertices in their old order.
    for (uint32_t subMesh = 0; subMesh < mesh.GetSubMeshCount(); ++subMesh)
        mesh.RecalculateSubmeshBoundsInternal(subMesh);
    mesh.SetChannelsDirty(mesh.GetAvailableChannels(), true);
}
