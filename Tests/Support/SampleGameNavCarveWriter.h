#pragma once
// The carving game: a floor of unit cells on the bumpy slope NavCarveGameGround, baked as three
// tiles of kNavCarveGameTileCells cells (x 0 ... 24, z 0 ... 8), split by a wall in cell column
// kNavCarveGameWallX with two doors: door A at z 2 ... 3 and door B at z 6 ... 7, whose cell has area
// kNavCarveGameDoorBArea. The box "Crate" (a carving obstacle of half size 0.5) stands at
// NavCarveGameCrateAside; its script moves it into door A at frame 20 and back at frame 80.
// Two agents with the same script walk east to x = kNavCarveGameTargetX: "Rounder" from (2.5, 1.5)
// and "Waiter" from (7.5, 3.5), whose area mask leaves out door B's area.
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Vector3.h"
#include "Tests/Support/NavMeshTileWriter.h"

constexpr int kNavCarveGameTileCells = 8;
constexpr int kNavCarveGameWallX = 12;
constexpr int kNavCarveGameDoorAZ = 2;
constexpr int kNavCarveGameDoorBZ = 6;
constexpr int kNavCarveGameDoorBArea = 3;
constexpr float kNavCarveGameTargetX = 21.5F;
constexpr float kNavCarveGameCrateHalfSize = 0.5F;

// The floor rises along the plane, and every other grid point (by the parity of x + z) stands 0.2
// higher, so that no polygon's corners span its ground: the ground is its detail triangles, two a
// cell split from (i, j) to (i + 1, j + 1).
inline float NavCarveGamePlane(float x, float z)
{
    return 0.05F * x + 0.02F * z;
}
inline float NavCarveGameGridHeight(float x, float z)
{
    const int parity = (int(std::lround(x)) + int(std::lround(z))) & 1;
    return NavCarveGamePlane(x, z) + (parity != 0 ? 0.2F : 0.0F);
}
inline float NavCarveGameGround(float x, float z)
{
    const float i = std::floor(x), j = std::floor(z), u = x - i, w = z - j;
    const float h00 = NavCarveGameGridHeight(i, j), h01 = NavCarveGameGridHeight(i, j + 1.0F);
    const float h10 = NavCarveGameGridHeight(i + 1.0F, j), h11 = NavCarveGameGridHeight(i + 1.0F, j + 1.0F);
    return w >= u ? h00 + w * (h01 - h00) + u * (h11 - h01) : h00 + u * (h10 - h00) + w * (h11 - h10);
}
// Where the crate's centre stands aside, just north of the rounder's way, and in door A.
inline Vector3f NavCarveGameCrateAside()
{
    return Vector3f(4.5F, NavCarveGamePlane(4.5F, 2.6F) + kNavCarveGameCrateHalfSize, 2.6F);
}
inline Vector3f NavCarveGameCrateInDoor()
{
    const float x = float(kNavCarveGameWallX) + 0.5F, z = float(kNavCarveGameDoorAZ) + 0.5F;
    return Vector3f(x, NavCarveGamePlane(x, z) + kNavCarveGameCrateHalfSize, z);
}
// The baked tiles, west to east.
std::vector<NavMeshGridTile> NavCarveGameTiles();
bool WriteNavCarveGame(const std::string& folder, std::string* error);
