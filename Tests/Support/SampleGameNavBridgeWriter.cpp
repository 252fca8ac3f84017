/*
 * Bakes the bridge floor's polygons and its finer height meshes from one height function, then
 * hands both to WriteNavGameOnTiles with a single agent. The polygons sample NavBridgeGameSurface
 * on the unit grid plus a fixed lift, while the lane's height mesh samples it at quarter cells and
 * so meets its bends exactly.
 */
#include "Tests/Support/SampleGameNavBridgeWriter.h"

#include <algorithm>

#include "Tests/Support/SampleGameNavigationWriter.h"

float NavBridgeGameSurface(float x)
{
    const float footUp = kNavBridgeGameBends[0], topUp = kNavBridgeGameBends[1];
    const float topDown = kNavBridgeGameBends[2], footDown = kNavBridgeGameBends[3];
    // The bends must rise along x, or a divisor here turns zero or negative. At x 6.5, up is 2 / 4
    // = 0.5 and down clamps to 1, so the smaller one gives a height of 0.75.
    const float up = std::clamp((x - footUp) / (topUp - footUp), 0.0F, 1.0F);
    const float down = std::clamp((footDown - x) / (footDown - topDown), 0.0F, 1.0F);
    return kNavBridgeGameDeckHeight * std::min(up, down);
}

bool NavBridgeGameWalkable(int i, int j)
{
    const bool bank = i < kNavBridgeGameWestBankX || i >= kNavBridgeGameEastBankX;
    return bank || (j >= kNavBridgeGameLaneMinZ && j < kNavBridgeGameLaneMaxZ);
}

namespace
{
// A height mesh of cell x cell squares over [x0, x1] x [z0, z1] at height(x).
HeightMeshData NavBridgeHeightMesh(float x0, float x1, float z0, float z1, float cell, float (*height)(float))
{
    NavMeshGridTile area;
    area.cellSize = cell;
    area.originX = x0;
    area.originZ = z0;
    // Adding 0.5 rounds to the nearest count, so a quotient just under a whole number does not
    // lose a cell: the lane's 20 / 0.25 gives 80.
    area.cellsX = int((x1 - x0) / cell + 0.5F);
    area.cellsZ = int((z1 - z0) / cell + 0.5F);
    return WriteNavMeshGridHeightMesh(area, [height](float x, float) { return height(x); });
}
} // namespace

bool WriteNavBridgeGame(const std::string& folder, std::string* error)
{
    NavMeshGridTile tile;
    tile.cellsX = kNavBridgeGameCellsX;
    tile.cellsZ = kNavBridgeGameCellsZ;
    tile.walkable = NavBridgeGameWalkable;
    tile.height = [](float x, float) { return NavBridgeGameSurface(x) + kNavBridgeGamePolygonLift; };

    const float width = float(kNavBridgeGameCellsX), depth = float(kNavBridgeGameCellsZ);
    const float westBank = float(kNavBridgeGameWestBankX), eastBank = float(kNavBridgeGameEastBankX);
    const auto flat = [](float) { return 0.0F; };
    const auto ravine = [](float) { return kNavBridgeGameRavineHeight; };
    // The ravine's mesh runs on under the lane. At x 10 the deck is at 1.5, the ravine's floor at
    // -1 and the polygons at 1.6, so the deck is the nearer surface by far.
    const std::vector<HeightMeshData> heights = {
        NavBridgeHeightMesh(0.0F, width, float(kNavBridgeGameLaneMinZ), float(kNavBridgeGameLaneMaxZ),
                            kNavBridgeGameHeightCell, NavBridgeGameSurface),
        NavBridgeHeightMesh(0.0F, westBank, 0.0F, depth, 1.0F, flat),
        NavBridgeHeightMesh(eastBank, width, 0.0F, depth, 1.0F, flat),
        NavBridgeHeightMesh(westBank, eastBank, 0.0F, depth, 1.0F, ravine),
    };
    NavGameAgent crosser;
    crosser.name = "Crosser";
    crosser.position = Vector3f(kNavBridgeGameStartX, 0.0F, kNavBridgeGameLaneZ);
    crosser.speed = 3.0F;
    crosser.radius = 0.3F;
    return WriteNavGameOnTiles(folder, {tile}, std::max(width, depth), "Bridge Over A Ravine", "NavBridgeCrosser",
                               {crosser}, error, {}, {}, heights);
}
