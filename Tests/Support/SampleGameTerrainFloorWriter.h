#pragma once
// A particle game whose falling particles land on a terrain collider of the 3D physics world.
#include <string>

// The mesh floor game's burst (see SampleGameMeshFloorWriter.h) falling instead onto "Ground", a
// flat terrain collider 10 x 10 wide whose surface lies at y = -1.5 (its corner at (-5, -1.5, -5),
// a 17 x 17 heightmap of height 0, 2 high), through the collision module's world type at high
// quality, without bounce.
bool WriteTerrainFloorCollisionGame(const std::string& folder, std::string* error);
