#pragma once
// A game with one quad (2 units square, 5 units in front of the camera, drawn unlit with its
// texture) whose procedural material is an 8 x 8 checker of two cells a side between its "colour"
// input (white as stored) and black, generated at load; a script on the quad (scriptClass) drives it.
#include <string>

bool WriteProceduralCheckerGame(const std::string& folder, const char* scriptClass, std::string* error);
