#pragma once
// Seeds of two navigation tiles meeting on a slope, in the tile harness's input form (a flag byte,
// length-prefixed blocks, then query and connection points): a seam the detail surfaces join, a
// seam raised out of reach, and a connection waiting over a tile that is not there.
#include <cstdint>
#include <string>
#include <vector>

#include "Tests/Fuzz/FuzzNavMeshForeignSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace fuzz
{
inline void AppendNavMeshBlock(Bytes& seed, const std::vector<uint8_t>& block)
{
    Append(seed, uint32_t(block.size()));
    seed.insert(seed.end(), block.begin(), block.end());
}

inline void WriteNavMeshSlopeSeeds(const std::string& folder)
{
    NavMeshGridTile lower;
    lower.cellsX = lower.cellsZ = 4;
    lower.height = [](float x, float) { return 0.1f * x; };
    lower.borderDetailPoints = 3;
    NavMeshGridTile upper = lower;
    upper.tileX = 1;
    upper.originX = 4.0f;
    NavMeshGridTile raised = upper;
    raised.height = [](float x, float) { return 0.1f * x + 0.6f; };
    raised.borderHeight = raised.height;
    // Query start, query end, connection start, connection end.
    const float points[12] = {0.5f, 0.05f, 0.5f, 7.5f, 0.75f, 3.5f, 3.5f, 0.35f, 2.5f, 6.0f, 0.6f, 1.0f};
    const auto withPoints = [&](Bytes seed)
    {
        for (float p : points)
            Append(seed, p);
        return seed;
    };
    Bytes seam{8};
    AppendNavMeshBlock(seam, WriteNavMeshGridTile(lower));
    AppendNavMeshBlock(seam, WriteNavMeshGridTile(upper));
    WriteSeed(folder, "slope-seam", withPoints(seam));
    Bytes high{0};
    AppendNavMeshBlock(high, WriteNavMeshGridTile(lower));
    AppendNavMeshBlock(high, WriteNavMeshGridTile(raised));
    WriteSeed(folder, "slope-raised-seam", withPoints(high));
    Bytes waiting{0};
    AppendNavMeshBlock(waiting, WriteNavMeshGridTile(lower));
    AppendNavMeshBlock(waiting, {});
    WriteSeed(folder, "slope-link-waiting", withPoints(waiting));
    Bytes foreign{4 | 8};
    AppendNavMeshBlock(foreign, ForeignNavMeshBlock(WriteNavMeshGridTile(lower)));
    AppendNavMeshBlock(foreign, ForeignNavMeshBlock(WriteNavMeshGridTile(upper)));
    WriteSeed(folder, "slope-seam-foreign", withPoints(foreign));
}
} // namespace fuzz
