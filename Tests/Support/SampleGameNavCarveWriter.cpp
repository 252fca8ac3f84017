/*
 * Builds three tiles from per-cell rules and writes them as a game with two agents and a carving
 * box. Heights come from the header's functions, so the tiles, the agents and the crate share one
 * floor.
 */
#include "Tests/Support/SampleGameNavCarveWriter.h"

#include "Tests/Support/SampleGameNavigationWriter.h"

std::vector<NavMeshGridTile> NavCarveGameTiles()
{
    const int cells = kNavCarveGameTileCells;
    std::vector<NavMeshGridTile> tiles;
    for (int x = 0; x < 3; ++x)
    {
        NavMeshGridTile tile;
        tile.tileX = x;
        tile.cellsX = cells;
        tile.cellsZ = cells;
        tile.originX = float(x * cells);
        // The rules get cells counted within the tile, so x * cells + i turns them into floor
        // columns: the wall's column 12 is cell 4 of tile 1.
        tile.walkable = [x, cells](int i, int j)
        { return x * cells + i != kNavCarveGameWallX || j == kNavCarveGameDoorAZ || j == kNavCarveGameDoorBZ; };
        tile.area = [x, cells](int i, int j)
        { return x * cells + i == kNavCarveGameWallX && j == kNavCarveGameDoorBZ ? kNavCarveGameDoorBArea : 0; };
        tile.height = NavCarveGameGridHeight;
        tiles.push_back(tile);
    }
    return tiles;
}

bool WriteNavCarveGame(const std::string& folder, std::string* error)
{
    // Agents need the bumpy ground, not the plane: at (2.5, 1.5) the ground is 0.355 and the plane
    // 0.155, while at (7.5, 3.5) both are 0.445.
    const auto onGround = [](float x, float z) { return Vector3f(x, NavCarveGameGround(x, z), z); };
    std::vector<NavGameAgent> agents(2);
    agents[0].name = "Rounder";
    agents[0].position = onGround(2.5F, 1.5F);
    agents[1].name = "Waiter";
    agents[1].position = onGround(7.5F, 3.5F);
    for (NavGameAgent& agent : agents)
    {
        agent.speed = 5.0F;
        agent.radius = 0.3F;
    }
    NavGameObstacle crate;
    crate.name = "Crate";
    crate.position = NavCarveGameCrateAside();
    crate.extents = Vector3f(kNavCarveGameCrateHalfSize, kNavCarveGameCrateHalfSize, kNavCarveGameCrateHalfSize);
    crate.carve = true;
    return WriteNavGameOnTiles(folder, NavCarveGameTiles(), float(kNavCarveGameTileCells), "Carved Doors",
                               "NavCarveGame", agents, error, {crate});
}
