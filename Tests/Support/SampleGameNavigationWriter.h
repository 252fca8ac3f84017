#pragma once
// The navigation games' common writer, for games of their own beside those of MakeSampleGameScene.h.
#include <string>
#include <vector>

#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/NavMeshTileWriter.h"

// A navigation game over baked tiles of tileSize units (GridTileParams) with the given height
// meshes: the camera, then each agent, obstacle and link as MakeSampleGameScene.h describes them,
// every one of them with the named player script.
bool WriteNavGameOnTiles(const std::string& folder, const std::vector<NavMeshGridTile>& tiles, float tileSize,
                         const char* meshName, const char* scriptClass, const std::vector<NavGameAgent>& agents,
                         std::string* error, const std::vector<NavGameObstacle>& obstacles = {},
                         const std::vector<NavGameLink>& links = {},
                         const std::vector<HeightMeshData>& heightMeshes = {});
