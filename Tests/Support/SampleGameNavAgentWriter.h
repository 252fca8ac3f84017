#pragma once
// The agent script game: two strips of unit cells, 24 long, on one mesh. On the southern one
// (z 0 ... 3) the agent "Runner" starts at (2.5, 0, 1.5), turned 90 degrees about y, and runs east
// to (20.5, 0, 1.5); the northern one (z 5 ... 8) is cut at x 10 ... 11, and the agent "Blocked" at
// (2.5, 0, 6.5) asks for (20.5, 0, 6.5) beyond the cut. Both carry the player scripts'
// "NavAgentDriver".
#include <string>

bool WriteNavAgentScriptGame(const std::string& folder, std::string* error);
