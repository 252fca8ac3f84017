#pragma once
// A test game that instantiates over the network: the scene holds a camera and a root "Spawner"
// with the script "NetSpawnDriver"; the scene's assets hold the prefab "Ship" (a transform, a
// network view observing it, reliable delta-compressed, and the script "NetSpawnShip"), listed in
// the resources as "ship" and in the stored network settings under kNetSpawnShipGUID. The scripts
// are the player scripts' fixture (see NetSpawnFixture.cs).
#include <string>

#include "Runtime/Core/Utilities/TavloGUID.h"

namespace SampleGameNetSpawn
{
const TavloGUID kNetSpawnShipGUID(0x5a1f0e11u, 0x00c0ffeeu, 0x12345678u, 0x0badf00du);
bool WriteNetSpawnGame(const std::string& folder, std::string* error);
} // namespace SampleGameNetSpawn
