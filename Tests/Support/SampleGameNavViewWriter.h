#pragma once
// The windowed navigation game: a floor of kNavViewGameCellsX x kNavViewGameCellsZ unit cells baked
// as one tile, a wall across it (the cells x kNavViewGameWallX ... + 1) with a door of one cell at
// z kNavViewGameDoorZ ... + 1, seen from straight above by an orthographic camera (half height
// kNavViewGameOrthoSize, centred on kNavViewGameCamera) on black; the wall drawn low in
// kNavViewGameWallColor. Two agents, drawn as unlit cubes
// of kNavViewGameCubeSize (speed 3, no avoidance), run the player scripts' "NavViewWalker":
// "Seeker" (red) from kNavViewGameSeekerStart, "Sampler" (green) from kNavViewGameSamplerStart.
#include <string>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Tests/Support/NavMeshTileWriter.h"

constexpr int kNavViewGameCellsX = 20;
constexpr int kNavViewGameCellsZ = 10;
constexpr int kNavViewGameWallX = 10;
constexpr int kNavViewGameDoorZ = 8;
constexpr float kNavViewGameOrthoSize = 8.5F;
constexpr float kNavViewGameCubeSize = 0.6F;
inline const Vector3f kNavViewGameCamera(10.0F, 20.0F, 5.0F);
inline const Vector3f kNavViewGameSeekerStart(2.5F, 0.0F, 2.5F);
inline const Vector3f kNavViewGameSamplerStart(2.5F, 0.0F, 6.5F);
inline const ColorRGBAf kNavViewGameSeekerColor(1.0F, 0.0F, 0.0F, 1.0F);
inline const ColorRGBAf kNavViewGameSamplerColor(0.0F, 1.0F, 0.0F, 1.0F);
inline const ColorRGBAf kNavViewGameWallColor(0.3F, 0.3F, 0.3F, 1.0F);

// The game's floor, as baked.
NavMeshGridTile NavViewGameGrid();
bool WriteNavViewGame(const std::string& folder, std::string* error);
