#pragma once
// Navigation tile blocks for tests: a grid of square cells, each walkable cell one quadrilateral
// polygon wound as the mesh expects, neighbours joined inside the tile, border edges marked
// external, two detail triangles per polygon, and (optionally) a pre-order bounding-volume tree.
#include <cstdint>
#include <functional>
#include <vector>

#include "Runtime/Navigation/NavMeshData.h"

struct NavMeshGridTile
{
    int tileX = 0;
    int tileY = 0;
    int cellsX = 1;
    int cellsZ = 1;
    float cellSize = 1.0f;
    float originX = 0.0f; // world x of cell column 0's left edge
    float originZ = 0.0f;
    bool withTree = true;
    // Cell (i, j) walkable, and its area (0-31): all walkable, area 0, by default.
    std::function<bool(int i, int j)> walkable;
    std::function<int(int i, int j)> area;
    // Height of grid point (x, z) in world units: flat by default.
    std::function<float(float x, float z)> height;
    // Detail vertices evenly inside each border edge of a polygon, at borderHeight(x, z) (the
    // height's, when null); none by default.
    int borderDetailPoints = 0;
    std::function<float(float x, float z)> borderHeight;
};

std::vector<uint8_t> WriteNavMeshGridTile(const NavMeshGridTile& grid);
// The polygon index of cell (i, j) in the written tile, -1 when it is not walkable.
int NavMeshGridPolygon(const NavMeshGridTile& grid, int i, int j);

// The bake parameters the tests' tiles go with: tiles of tileSize world units, an agent 2 high
// with radius 0.5 and climb 0.4, cells of 0.1.
NavMeshParams GridTileParams(float tileSize);

// A height mesh over the grid's cells (walkable or not): two triangles a cell at the heights of
// height(x, z) (the grid's own heights when it is null), with its tree of up to 4 triangles a leaf.
HeightMeshData WriteNavMeshGridHeightMesh(const NavMeshGridTile& grid, std::function<float(float x, float z)> height);
