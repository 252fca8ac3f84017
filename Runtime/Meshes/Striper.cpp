#include "Runtime/Meshes/Striper.h"

#include <algorithm>
#include <cstring>

using Tavlo::kBoundary;

// Working buffers of the three candidate strips, sized once per Compute.
struct Striper::BestStripCache
{
    explicit BestStripCache(uint32_t faceCount)
    {
        for (int j = 0; j < 3; ++j)
        {
            strips[j].resize_uninitialized(size_t(faceCount) + 5, kExactResize);
            faces[j].resize_uninitialized(size_t(faceCount) + 2, kExactResize);
        }
    }

    dynamic_array<uint32_t> strips[3];
    dynamic_array<uint32_t> faces[3];
};

Striper::Striper() = default;

Striper::~Striper()
{
    FreeUsedRam();
}

void Striper::FreeUsedRam()
{
    m_LengthArray.reset();
    m_IndexArray.reset();
    m_JoinedArray.reset();
    m_FaceDone.clear();
    m_Adjacency.reset();
    m_StripCount = 0;
    m_TotalLength = 0;
}

bool Striper::Init(const STRIPERCREATE& create)
{
    FreeUsedRam();
    m_Adjacency = std::make_unique<Tavlo::Adjacencies>();
    if (!m_Adjacency->Init(create.indices16, create.indices32, create.faceCount))
    {
        m_Adjacency.reset();
        return false;
    }
    return true;
}

bool Striper::Compute(STRIPERRESULT& result)
{
    if (!m_Adjacency)
        return false;
    const uint32_t faceCount = m_Adjacency->faceCount;
    m_LengthArray = std::make_unique<CustomArray>(4096);
    m_IndexArray = std::make_unique<CustomArray>(4096);
    m_StripCount = 0;
    m_FaceDone.resize_initialized(faceCount, 0, kExactResize);
    std::fill(m_FaceDone.begin(), m_FaceDone.end(), uint8_t(0));

    // Faces by their number of neighbours, fewest first, in face order among equals (a stable sort
    // of four key values, so counted).
    dynamic_array<uint8_t> degrees(kMemTempAlloc);
    dynamic_array<uint32_t> ordered(kMemTempAlloc);
    degrees.resize_uninitialized(faceCount);
    ordered.resize_uninitialized(faceCount);
    uint32_t starts[4] = {0, 0, 0, 0};
    for (uint32_t t = 0; t < faceCount; ++t)
    {
        const Tavlo::AdjTriangle& face = m_Adjacency->faces[t];
        const uint8_t degree = uint8_t(uint32_t(face.links[0] != kBoundary) + uint32_t(face.links[1] != kBoundary) +
                                       uint32_t(face.links[2] != kBoundary));
        degrees[t] = degree;
        if (degree < 3)
            ++starts[degree + 1];
    }
    starts[2] += starts[1];
    starts[3] += starts[2];
    for (uint32_t t = 0; t < faceCount; ++t)
        ordered[starts[degrees[t]]++] = t;
    const uint32_t* order = ordered.data();

    BestStripCache cache(faceCount);
    uint32_t covered = 0;
    for (uint32_t k = 0; k < faceCount && covered < faceCount; ++k)
    {
        if (m_FaceDone[order[k]] == 0)
        {
            covered += ComputeBestStrip(order[k], cache);
            ++m_StripCount;
        }
    }

    m_FaceDone.clear();
    ConnectAllStrips(result);
    return true;
}

uint32_t Striper::TrackStrip(uint32_t face, uint32_t oldest, uint32_t middle, uint32_t* strip, uint32_t* faces,
                             uint8_t* tags, bool flag) const
{
    uint32_t length = 2;
    strip[0] = oldest;
    strip[1] = middle;
    uint32_t faceIndex = 0;
    // Held in a local: the stores through the byte pointer below could otherwise change it, as far
    // as the compiler knows, and it would be fetched again for every face.
    const Tavlo::AdjTriangle* adjacent = m_Adjacency->faces.data();
    for (;;)
    {
        flag = !flag;
        const Tavlo::AdjTriangle& triangle = adjacent[face];
        const uint32_t newest = triangle.OppositeVertex(oldest, middle);
        strip[length++] = newest;
        faces[faceIndex++] = face;
        tags[face] = 1;

        const uint8_t edge = triangle.FindEdge(middle, newest);
        const uint32_t link = edge == 255 ? kBoundary : triangle.links[edge];
        if (link == kBoundary)
            break;
        const uint32_t next = link & (Tavlo::kMaxAdjacencyFaces - 1);
        if (tags[next] != 0 || adjacent[next].FindEdgeDirectional(middle, newest, flag) == 255)
            break;
        oldest = middle;
        middle = newest;
        face = next;
    }
    return length;
}

uint32_t Striper::ComputeBestStrip(uint32_t face, BestStripCache& cache)
{
    const uint32_t* refs = m_Adjacency->faces[face].vertexRefs;
    const uint32_t starts[3][2] = {{refs[0], refs[1]}, {refs[2], refs[0]}, {refs[1], refs[2]}};
    uint32_t lengths[3];
    uint32_t firstLengths[3];
    for (int j = 0; j < 3; ++j)
    {
        uint32_t* strip = cache.strips[j].data();
        uint32_t* faces = cache.faces[j].data();
        // The candidates walk over the faces already in strips, tagging their own faces as they go
        // and untagging them after, so no candidate needs a copy of the whole mesh's tags.
        uint8_t* done = m_FaceDone.data();

        const uint32_t first = TrackStrip(face, starts[j][0], starts[j][1], strip, faces, done, false);
        firstLengths[j] = first;
        std::reverse(strip, strip + first);
        std::reverse(faces, faces + first - 2);
        // The second walk starts again on the start face, which ends the reversed list of the first.
        const uint32_t second =
            TrackStrip(face, strip[first - 3], strip[first - 2], strip + first - 3, faces + first - 3, done, true);
        lengths[j] = first + second - 3;
        // Every face either walk tagged is in the list, and none was in a strip before.
        for (uint32_t i = 0; i + 2 < lengths[j]; ++i)
            done[faces[i]] = 0;
    }

    int best = 0;
    for (int j = 1; j < 3; ++j)
    {
        if (lengths[j] > lengths[best])
            best = j;
    }
    uint32_t length = lengths[best];
    const uint32_t triangles = length - 2;
    uint32_t* strip = cache.strips[best].data();
    const uint32_t* faces = cache.faces[best].data();
    for (uint32_t i = 0; i < triangles; ++i)
        m_FaceDone[faces[i]] = 1;

    // An odd first length would read the start triangle, and with it the whole strip, back-facing.
    if ((firstLengths[best] & 1U) != 0)
    {
        if (length == 3 || length == 4)
            std::swap(strip[1], strip[2]);
        else
        {
            std::reverse(strip, strip + length);
            if (((length - firstLengths[best]) & 1U) != 0)
            {
                std::memmove(strip + 1, strip, length * sizeof(uint32_t));
                ++length;
            }
        }
    }

    m_IndexArray->Store(strip, size_t(length) * sizeof(uint32_t));
    m_LengthArray->StoreU32(length);
    return triangles;
}

void Striper::ConnectAllStrips(STRIPERRESULT& result)
{
    const uint32_t* lengths = static_cast<const uint32_t*>(m_LengthArray->Collapse());
    const uint32_t* indices = static_cast<const uint32_t*>(m_IndexArray->Collapse());
    m_JoinedArray = std::make_unique<CustomArray>(4096);
    m_TotalLength = 0;
    size_t read = 0;
    for (uint32_t k = 0; k < m_StripCount; ++k)
    {
        uint32_t length = lengths[k];
        if (k > 0)
        {
            m_JoinedArray->StoreU32(indices[read - 1]).StoreU32(indices[read]);
            m_TotalLength += 2;
            if ((m_TotalLength & 1U) != 0)
            {
                if (indices[read] != indices[read + 1])
                {
                    m_JoinedArray->StoreU32(indices[read]);
                    ++m_TotalLength;
                }
                else
                {
                    --length;
                    ++read;
                }
            }
        }
        m_JoinedArray->Store(indices + read, size_t(length) * sizeof(uint32_t));
        read += length;
        m_TotalLength += length;
    }
    result.stripCount = 1;
    result.stripLengths = &m_TotalLength;
    result.stripIndices = static_cast<const uint32_t*>(m_JoinedArray->Collapse());
}
