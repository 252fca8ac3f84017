#pragma once
// The two-room navigation game: two scenes, each with a navigation mesh of its own baked with the
// same settings as one 10 x 4 room of unit cells. Room one (x 0 ... 10, z 0 ... 4, tile (0, 0)) is
// the first scene's; room two (x 10 ... 20, tile (1, 0)) is the scene "RoomTwo"
// ("Assets/Scenes/RoomTwo.scene", level1), which the first scene's script loads additively and
// later unloads. The agent "Walker" starts at (2.5, 0, 2.5), in the middle of its row of cells,
// with the player scripts' "NavRoomsDriver".
#include <string>

constexpr const char* kNavRoomTwoScenePath = "Assets/Scenes/RoomTwo.scene";

bool WriteNavRoomsGame(const std::string& folder, std::string* error);
