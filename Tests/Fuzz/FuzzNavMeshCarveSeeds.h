#pragma once
// Seeds of the tile harness that cut tiles under obstacles: a box across a tile with a detail
// surface and a tree, a turned box and a capsule over a slope, obstacles over a twisted slope, one
// over the whole tile, a shape value that is neither, and a box that lies flat to nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "Tests/Fuzz/FuzzNavMeshSlopeSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace fuzz
{
struct CarveSeedObstacle
{
    int8_t shape;
    float position[3], extents[3]; // extents in tenths, as the harness reads them
    float yaw, pitch, radius;      // radius in hundredths
};

inline Bytes NavMeshCarveSeed(const std::vector<uint8_t>& block, const std::vector<CarveSeedObstacle>& obstacles)
{
    Bytes seed{0};
    AppendNavMeshBlock(seed, block);
    // The second block is absent; the query and connection points as the plain seeds leave them.
    Append(seed, uint32_t(0));
    const float points[12] = {0.5f, 0.0f, 0.5f, 3.5f, 0.0f, 2.5f, 0.5f, 0.0f, 0.5f, 3.5f, 0.0f, 2.5f};
    for (float p : points)
        Append(seed, p);
    seed.push_back(0); // no hull planes
    for (const CarveSeedObstacle& o : obstacles)
    {
        seed.push_back(uint8_t(o.shape));
        for (float f : o.position)
            Append(seed, f);
        for (float f : o.extents)
            Append(seed, f);
        Append(seed, o.yaw);
        Append(seed, o.pitch);
        Append(seed, o.radius);
    }
    return seed;
}

inline void WriteNavMeshCarveSeeds(const std::string& folder)
{
    NavMeshGridTile flat;
    flat.cellsX = flat.cellsZ = 4;
    flat.borderDetailPoints = 2;
    NavMeshGridTile slope = flat;
    slope.height = [](float x, float) { return 0.2f * x; };
    const std::vector<uint8_t> flatBlock = WriteNavMeshGridTile(flat);
    const std::vector<uint8_t> slopeBlock = WriteNavMeshGridTile(slope);
    WriteSeed(folder, "carve-box",
              NavMeshCarveSeed(flatBlock, {{1, {2.0f, 0.5f, 2.0f}, {5.0f, 5.0f, 5.0f}, 0, 0, 50}}));
    WriteSeed(folder, "carve-two-on-slope",
              NavMeshCarveSeed(slopeBlock, {{1, {1.0f, 0.4f, 1.0f}, {4.0f, 5.0f, 10.0f}, 0.6f, 0.78f, 30},
                                            {0, {3.0f, 0.6f, 3.0f}, {6.0f, 4.0f, 6.0f}, 0, 0.3f, 30}}));
    WriteSeed(folder, "carve-coincident",
              NavMeshCarveSeed(flatBlock, {{1, {2.0f, 0.5f, 2.0f}, {3.0f, 5.0f, 3.0f}, 0, 0, 50},
                                           {1, {2.0f, 0.5f, 2.0f}, {8.0f, 5.0f, 8.0f}, 0, 0, 50}}));
    WriteSeed(folder, "carve-other-shape",
              NavMeshCarveSeed(flatBlock, {{2, {2.0f, 0.5f, 2.0f}, {5.0f, 5.0f, 5.0f}, 0, 0, 50},
                                           {-1, {2.0f, 0.5f, 2.0f}, {5.0f, 5.0f, 5.0f}, 0, 0, 50}}));
    // No cell of a twisted slope lies in one plane: cut pieces take their ground from clipped detail
    // triangles; and a box over the whole tile leaves nothing.
    NavMeshGridTile twisted = flat;
    twisted.height = [](float x, float z) { return 0.3f * x + 0.2f * x * z; };
    const std::vector<uint8_t> twistedBlock = WriteNavMeshGridTile(twisted);
    WriteSeed(folder, "carve-twisted",
              NavMeshCarveSeed(twistedBlock, {{1, {2.3f, 2.0f, 1.7f}, {6.0f, 40.0f, 4.0f}, 0.5f, 0, 40},
                                              {0, {0.6f, 1.0f, 3.2f}, {5.0f, 40.0f, 5.0f}, 0, 0, 40}}));
    WriteSeed(folder, "carve-everything",
              NavMeshCarveSeed(flatBlock, {{1, {2.0f, 0.5f, 2.0f}, {40.0f, 5.0f, 40.0f}, 0, 0, 50}}));
    WriteSeed(folder, "carve-flat-box",
              NavMeshCarveSeed(flatBlock, {{1, {2.0f, 0.5f, 2.0f}, {0.0f, 5.0f, 0.0f}, 0, 0, 0}}));
}
} // namespace fuzz
