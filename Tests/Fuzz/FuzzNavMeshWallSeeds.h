#pragma once
// Seeds of the tile harness that reach its wall queries and carving: a floor with holes and its
// neighbour tile, query points near the holes' walls, and a hull to cut from the polygons: a box
// across the tile border, a hull without planes, and one of 200 planes (more than a hull may have).
#include <cstdint>
#include <string>
#include <vector>

#include "Tests/Fuzz/FuzzNavMeshSlopeSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace fuzz
{
inline void WriteNavMeshWallSeeds(const std::string& folder)
{
    NavMeshGridTile floor;
    floor.cellsX = floor.cellsZ = 4;
    floor.walkable = [](int i, int j) { return !(i == 2 && j == 1); };
    NavMeshGridTile neighbour = floor;
    neighbour.tileX = 1;
    neighbour.originX = 4.0f;
    neighbour.cellSize = 2.0f;
    neighbour.cellsX = neighbour.cellsZ = 2;
    neighbour.walkable = nullptr;
    // Query start, query end, connection start, connection end.
    const float points[12] = {2.9f, 0.0f, 1.5f, 6.5f, 0.0f, 3.5f, 1.5f, 0.0f, 3.5f, 5.0f, 0.0f, 1.0f};
    const auto seed = [&](const std::vector<float>& planes)
    {
        Bytes bytes{1};
        AppendNavMeshBlock(bytes, WriteNavMeshGridTile(floor));
        AppendNavMeshBlock(bytes, WriteNavMeshGridTile(neighbour));
        for (float p : points)
            Append(bytes, p);
        bytes.push_back(uint8_t(planes.size() / 4));
        for (float p : planes)
            Append(bytes, p);
        return bytes;
    };
    // The box x 3 ... 5, z 1 ... 2 as outward planes.
    const std::vector<float> box = {1, 0, 0, -5, -1, 0, 0, 3, 0, 0, 1, -2, 0, 0, -1, 1};
    WriteSeed(folder, "walls-carved-box", seed(box));
    WriteSeed(folder, "walls-carved-everything", seed({}));
    std::vector<float> many = box;
    while (many.size() < 200 * 4)
        many.insert(many.end(), {0, 1, 0, -100});
    WriteSeed(folder, "walls-hull-too-many-planes", seed(many));
}
} // namespace fuzz
