#pragma once
// The navigation surface game: WriteNavMeshGame's two rooms (kNavGameCellsX x kNavGameCellsZ unit
// cells, a wall at kNavGameWallX with a door) baked as one tile, a camera and one root "Probe" with
// the player scripts' "NavSurfaceProbe" behaviour. On its first frame the script logs
// "Surface <triangles> triangles <vertices> vertices <areas> areas area <area>", the same read the
// older way as "Surface again <triangles> triangles area <area>", a ray from (5, 0, 2.5) towards
// (15, 0, 2.5) as "Ray blocked <True|False> at <x> <y> <z> normal <x> <y> <z> distance <d>", and
// "Prediction time <t>" after setting it to 1.25. The runtime's files are linked.
#include <string>

#include "Tests/Support/NavMeshTileWriter.h"

// The game's floor, as baked.
NavMeshGridTile NavSurfaceGameGrid();
bool WriteNavSurfaceGame(const std::string& folder, std::string* error);
