#pragma once
// A game with one quad (2 units square, 5 units in front of the camera, on a black background,
// drawn unlit with its material's texture, which is none as stored) and a script on the quad
// (scriptClass, of the player tests' script assembly) that gives it a texture while it plays.
#include <string>

bool WriteDownloadedQuadGame(const std::string& folder, const char* scriptClass, std::string* error);
