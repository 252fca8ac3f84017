#pragma once
// Turns an indexed triangle list into one triangle strip that keeps every triangle's front face:
// strips grow greedily from the least connected triangles, three directions are tried from each
// start and the longest kept, a strip only walks into neighbours whose winding agrees, and all
// strips are joined into one with degenerate triangles. Not thread-safe.
#include <cstdint>
#include <memory>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Meshes/Adjacencies.h"
#include "Runtime/Meshes/CustomArray.h"

struct STRIPERCREATE
{
    uint32_t faceCount = 0;
    const uint32_t* indices32 = nullptr;
    const uint16_t* indices16 = nullptr; // used when not null
};

// The arrays belong to the Striper and stay valid until it is destroyed or initialised again.
struct STRIPERRESULT
{
    uint32_t stripCount = 0;
    const uint32_t* stripLengths = nullptr;
    const uint32_t* stripIndices = nullptr;
};

class Striper
{
public:
    Striper();
    ~Striper();
    Striper(const Striper&) = delete;
    Striper& operator=(const Striper&) = delete;

    // False for a mesh that is not manifold or has 2^30 triangles or more.
    bool Init(const STRIPERCREATE& create);
    // False unless Init succeeded.
    bool Compute(STRIPERRESULT& result);
    void FreeUsedRam();

private:
    struct BestStripCache;
    uint32_t ComputeBestStrip(uint32_t face, BestStripCache& cache);
    uint32_t TrackStrip(uint32_t face, uint32_t oldest, uint32_t middle, uint32_t* strip, uint32_t* faces,
                        uint8_t* tags, bool flag) const;
    void ConnectAllStrips(STRIPERRESULT& result);

    std::unique_ptr<Tavlo::Adjacencies> m_Adjacency;
    dynamic_array<uint8_t> m_FaceDone;
    uint32_t m_StripCount = 0;
    std::unique_ptr<CustomArray> m_LengthArray;
    std::unique_ptr<CustomArray> m_IndexArray;
    uint32_t m_TotalLength = 0;
    std::unique_ptr<CustomArray> m_JoinedArray;
};
