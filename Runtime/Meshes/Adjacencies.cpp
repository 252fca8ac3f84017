#include "Runtime/Meshes/Adjacencies.h"

#include <algorithm>

#include "Runtime/Meshes/RadixSorter.h"

namespace Tavlo
{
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

namespace
{
template<class Index>
uint32_t HighestIndex(const Index* indices, size_t count)
{
    uint32_t highest = 0;
    for (size_t i = 0; i < count; ++i)
        highest = std::max(highest, uint32_t(indices[i]));
    return highest;
}
} // namespace

bool Adjacencies::Init(const uint16_t* indices16, const uint32_t* indices32, uint32_t count)
{
    edges.clear();
    faces.clear();
    edgeCount = addedFaceCount = faceCount = 0;
    if (count >= kMaxAdjacencyFaces || (count != 0 && indices16 == nullptr && indices32 == nullptr))
        return false;
    if (!faces.resize_uninitialized(count, kExactResize))
        return false;
    faceCount = count;

    // A bucket per vertex costs memory in the vertex numbers, so only while they stay near the
    // number of edges; far larger numbers (a few triangles of a huge mesh) go through the sort.
    const size_t indexCount = size_t(count) * 3;
    const uint64_t vertexCount =
        uint64_t(indices16 != nullptr ? HighestIndex(indices16, indexCount) : HighestIndex(indices32, indexCount)) + 1;
    bool ok;
    if (vertexCount <= std::min<uint64_t>(2 * uint64_t(indexCount) + 1024, 0xFFFFFFFFU))
    {
        for (uint32_t t = 0; t < count; ++t)
        {
            AdjTriangle& face = faces[t];
            for (int k = 0; k < 3; ++k)
                face.vertexRefs[k] = indices16 != nullptr ? indices16[t * 3 + k] : indices32[t * 3 + k];
            face.links[0] = face.links[1] = face.links[2] = kBoundary;
        }
        addedFaceCount = count;
        ok = LinkByVertexBuckets(uint32_t(vertexCount));
    }
    else
    {
        ok = edges.resize_uninitialized(indexCount, kExactResize);
        for (uint32_t t = 0; ok && t < count; ++t)
        {
            if (indices16 != nullptr)
                AddTriangle(indices16[t * 3], indices16[t * 3 + 1], indices16[t * 3 + 2]);
            else
                AddTriangle(indices32[t * 3], indices32[t * 3 + 1], indices32[t * 3 + 2]);
        }
        ok = ok && CreateDatabase();
    }
    edges.clear();
    edgeCount = 0;
    if (!ok)
    {
        faces.clear();
        faceCount = 0;
    }
    return ok;
}

bool Adjacencies::LinkPair(const Edge& first, const Edge& second)
{
    const uint32_t t0 = first.faceNb;
    const uint32_t t1 = second.faceNb;
    const uint8_t e0 = faces[t0].FindEdge(first.ref0, first.ref1);
    const uint8_t e1 = faces[t1].FindEdge(first.ref0, first.ref1);
    if (e0 == 255 || e1 == 255)
        return false;
    faces[t0].links[e0] = t1 | (uint32_t(e1) << 30);
    faces[t1].links[e1] = t0 | (uint32_t(e0) << 30);
    return true;
}

bool Adjacencies::CreateDatabase()
{
    const bool ok = LinkBySorting();
    edges.clear();
    edgeCount = 0;
    return ok;
}

bool Adjacencies::LinkByVertexBuckets(uint32_t vertexCount)
{
    // The edges of the faces, the same records AddTriangle makes (vertices a-b, a-c, b-c of each
    // face, in face order), each put in the bucket of its smaller vertex as its larger vertex and
    // the link that names it from its neighbour: its face in the low 30 bits and, in the top two,
    // the edge FindEdge finds for it in that face (the record's own edge unless two of the face's
    // vertices are the same).
    struct Entry
    {
        uint32_t ref1;
        uint32_t link;
    };
    const uint32_t edgeRecords = addedFaceCount * 3;
    // firstOf[larger vertex] holds the position of the first entry seen with it. Positions only
    // grow from bucket to bucket, so one before the bucket's start is from an earlier bucket (and
    // kUnseen, above every position, is replaced first). Once a second entry joined the first, the
    // first's link becomes kPaired, a value no link has (edge numbers stop at 2).
    const uint32_t kUnseen = 0xFFFFFFFFU, kPaired = 0xFFFFFFFFU;
    dynamic_array<uint32_t> ends(kMemTempAlloc), firstOf(kMemTempAlloc);
    dynamic_array<Entry> entries(kMemTempAlloc);
    if (!ends.resize_initialized(size_t(vertexCount) + 1, 0, kExactResize) ||
        !entries.resize_uninitialized(edgeRecords, kExactResize) ||
        !firstOf.resize_initialized(vertexCount, kUnseen, kExactResize))
        return false;
    const uint8_t kEdgeEnds[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    // ends[v + 1] counts bucket v, then becomes where it starts; filling moves it on to the bucket's
    // end, so bucket v ends up as [ends[v], ends[v + 1]).
    for (uint32_t t = 0; t < addedFaceCount; ++t)
    {
        const uint32_t* v = faces[t].vertexRefs;
        for (const uint8_t* e : kEdgeEnds)
            ++ends[std::min(v[e[0]], v[e[1]]) + 1];
    }
    uint32_t start = 0;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const uint32_t count = ends[v + 1];
        ends[v + 1] = start;
        start += count;
    }
    for (uint32_t t = 0; t < addedFaceCount; ++t)
    {
        const AdjTriangle& face = faces[t];
        const uint32_t* v = face.vertexRefs;
        const bool distinct = v[0] != v[1] && v[0] != v[2] && v[1] != v[2];
        for (uint32_t k = 0; k < 3; ++k)
        {
            const uint32_t a = v[kEdgeEnds[k][0]], b = v[kEdgeEnds[k][1]];
            const uint32_t ref0 = std::min(a, b), ref1 = std::max(a, b);
            const uint32_t edge = distinct ? k : face.FindEdge(ref0, ref1);
            entries[ends[ref0 + 1]++] = Entry{ref1, t | (edge << 30)};
        }
    }

    bool ok = true;
    for (uint32_t v = 0; v < vertexCount && ok; ++v)
    {
        const uint32_t begin = ends[v], end = ends[v + 1];
        for (uint32_t k = begin; k < end && ok; ++k)
        {
            uint32_t& first = firstOf[entries[k].ref1];
            if (first == kUnseen || first < begin)
                first = k;
            else if (entries[first].link == kPaired)
                ok = false;
            else
            {
                const uint32_t link0 = entries[first].link, link1 = entries[k].link;
                faces[link0 & (kMaxAdjacencyFaces - 1)].links[link0 >> 30] = link1;
                faces[link1 & (kMaxAdjacencyFaces - 1)].links[link1 >> 30] = link0;
                entries[first].link = kPaired;
            }
        }
    }
    return ok;
}

bool Adjacencies::LinkBySorting()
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
            ok = LinkPair(first, edges[order[k + 1]]);
        k = end;
    }
    return ok;
}
} // namespace Tavlo
