#include "Runtime/Meshes/Adjacencies.h"

#include <algorithm>

#include "Runtime/Meshes/RadixSorter.h"

namespace Tavlo
{
uint8_t AdjTriangle::FindEdge(uint32_t a, uint32_t b) const
{
    const uint32_t* v = vertexRefs;
    if ((v[0] == a && v[1] == b) || (v[0] == b && v[1] == a))
        return 0;
    if ((v[0] == a && v[2] == b) || (v[0] == b && v[2] == a))
        return 1;
    if ((v[1] == a && v[2] == b) || (v[1] == b && v[2] == a))
        return 2;
    return 255;
}

uint8_t AdjTriangle::FindEdgeDirectional(uint32_t a, uint32_t b, bool reversed) const
{
    if (reversed)
        std::swap(a, b);
    const uint32_t* v = vertexRefs;
    if (v[0] == a && v[1] == b)
        return 0;
    if (v[2] == a && v[0] == b)
        return 1;
    if (v[1] == a && v[2] == b)
        return 2;
    return 255;
}

uint32_t AdjTriangle::OppositeVertex(uint32_t a, uint32_t b) const
{
    switch (FindEdge(a, b))
    {
    case 0:
        return vertexRefs[2];
    case 1:
        return vertexRefs[1];
    case 2:
        return vertexRefs[0];
    default:
        return kBoundary;
    }
}

void Adjacencies::AddEdge(uint32_t a, uint32_t b, uint32_t triangle)
{
    edges[edgeCount++] = Edge{std::min(a, b), std::max(a, b), triangle};
}

void Adjacencies::AddTriangle(uint32_t a, uint32_t b, uint32_t c)
{
    AdjTriangle& face = faces[addedFaceCount];
    face.vertexRefs[0] = a;
    face.vertexRefs[1] = b;
    face.vertexRefs[2] = c;
    face.links[0] = face.links[1] = face.links[2] = kBoundary;
    AddEdge(a, b, addedFaceCount);
    AddEdge(a, c, addedFaceCount);
    AddEdge(b, c, addedFaceCount);
    ++addedFaceCount;
}

bool Adjacencies::Init(const uint16_t* indices16, const uint32_t* indices32, uint32_t count)
{
    edges.clear();
    faces.clear();
    edgeCount = addedFaceCount = faceCount = 0;
    if (count >= kMaxAdjacencyFaces || (count != 0 && indices16 == nullptr && indices32 == nullptr))
        return false;
    faceCount = count;
    faces.resize_uninitialized(count, kExactResize);
    edges.resize_uninitialized(size_t(count) * 3, kExactResize);
    for (uint32_t t = 0; t < count; ++t)
    {
        if (indices16 != nullptr)
            AddTriangle(indices16[t * 3], indices16[t * 3 + 1], indices16[t * 3 + 2]);
        else
            AddTriangle(indices32[t * 3], indices32[t * 3 + 1], indices32[t * 3 + 2]);
    }
    const bool ok = CreateDatabase();
    if (!ok)
    {
        faces.clear();
        faceCount = 0;
    }
    return ok;
}

bool Adjacencies::CreateDatabase()
{
    dynamic_array<uint32_t> faceKeys(kMemTempAlloc), ref0Keys(kMemTempAlloc), ref1Keys(kMemTempAlloc);
    faceKeys.resize_uninitialized(edgeCount);
    ref0Keys.resize_uninitialized(edgeCount);
    ref1Keys.resize_uninitialized(edgeCount);
    for (uint32_t i = 0; i < edgeCount; ++i)
    {
        faceKeys[i] = edges[i].faceNb;
        ref0Keys[i] = edges[i].ref0;
        ref1Keys[i] = edges[i].ref1;
    }
    RadixSorter sorter;
    const uint32_t* order = sorter.Sort(faceKeys.data(), edgeCount, true)
                                .Sort(ref0Keys.data(), edgeCount, true)
                                .Sort(ref1Keys.data(), edgeCount, true)
                                .GetIndices();

    bool ok = true;
    for (uint32_t k = 0; k < edgeCount && ok;)
    {
        const Edge& first = edges[order[k]];
        uint32_t end = k + 1;
        while (end < edgeCount && edges[order[end]].ref0 == first.ref0 && edges[order[end]].ref1 == first.ref1)
            ++end;
        if (end - k > 2)
            ok = false;
        else if (end - k == 2)
        {
            const uint32_t t0 = first.faceNb;
            const uint32_t t1 = edges[order[k + 1]].faceNb;
            const uint8_t e0 = faces[t0].FindEdge(first.ref0, first.ref1);
            const uint8_t e1 = faces[t1].FindEdge(first.ref0, first.ref1);
            if (e0 == 255 || e1 == 255)
                ok = false;
            else
            {
                faces[t0].links[e0] = t1 | (uint32_t(e1) << 30);
                faces[t1].links[e1] = t0 | (uint32_t(e0) << 30);
            }
        }
        k = end;
    }
    edges.clear();
    edgeCount = 0;
    return ok;
}
} // namespace Tavlo
