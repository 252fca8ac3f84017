#pragma once
// The bridge game: a floor of unit cells kNavBridgeGameCellsX x kNavBridgeGameCellsZ baked as one
// tile: two banks (cells x < kNavBridgeGameWestBankX and x >= kNavBridgeGameEastBankX, the whole
// depth) joined by a lane of cells z kNavBridgeGameLaneMinZ ... kNavBridgeGameLaneMaxZ across a
// ravine. The lane's surface is NavBridgeGameSurface: a ramp up, a flat deck at
// kNavBridgeGameDeckHeight and a ramp down, its bends halfway across cells. The polygons are baked
// coarsely: their corners on the unit grid kNavBridgeGamePolygonLift over the surface. The height
// meshes hold the exact surface: the lane's at kNavBridgeGameHeightCell cells, the banks' flat at 0,
// and the ravine's floor at kNavBridgeGameRavineHeight under the whole bridge.
// One agent "Crosser" (speed 3, radius 0.3) starts at (kNavBridgeGameStartX, 0, kNavBridgeGameLaneZ)
// with the player scripts' "NavBridgeCrosser", bound kNavBridgeGameTravel east along the lane.
#include <string>

constexpr int kNavBridgeGameCellsX = 20;
constexpr int kNavBridgeGameCellsZ = 8;
constexpr int kNavBridgeGameWestBankX = 4;
constexpr int kNavBridgeGameEastBankX = 16;
constexpr int kNavBridgeGameLaneMinZ = 3;
constexpr int kNavBridgeGameLaneMaxZ = 6; // the first cell row past the lane
constexpr float kNavBridgeGameDeckHeight = 1.5F;
constexpr float kNavBridgeGameRavineHeight = -1.0F;
constexpr float kNavBridgeGamePolygonLift = 0.1F;
constexpr float kNavBridgeGameHeightCell = 0.25F;
// The surface's bends along x: foot and top of the ramp up, top and foot of the ramp down.
constexpr float kNavBridgeGameBends[4] = {4.5F, 8.5F, 11.5F, 15.5F};
constexpr float kNavBridgeGameLaneZ = 4.0F;
constexpr float kNavBridgeGameStartX = 1.5F;
constexpr float kNavBridgeGameTravel = 17.0F; // the script's own

// The lane's surface at x (the banks' too, where they meet it).
float NavBridgeGameSurface(float x);
// Cell (i, j) walkable.
bool NavBridgeGameWalkable(int i, int j);
bool WriteNavBridgeGame(const std::string& folder, std::string* error);
