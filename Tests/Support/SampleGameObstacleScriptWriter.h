#pragma once
// The obstacle script game: an open field of unit cells kNavObstacleGameCellsX x
// kNavObstacleGameCellsZ, a non-carving obstacle "Wall" across its whole depth at x = 10.5 and an
// agent "Walker" at (3, 0, 5.5), both with the player scripts' "ObstacleScriptDriver".
#include <string>

bool WriteNavObstacleScriptGame(const std::string& folder, std::string* error);
