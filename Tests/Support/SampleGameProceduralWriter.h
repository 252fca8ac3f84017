#pragma once
// A game with one quad (2 units square, 5 units in front of the camera, drawn unlit with its
// texture) whose procedural material is an 8 x 8 checker of two cells a side between its "colour"
// input (white as stored) and black, generated at load; a script on the quad (scriptClass) drives it.
#include <string>

bool WriteProceduralCheckerGame(const std::string& folder, const char* scriptClass, std::string* error);

// The hash bytes of the cached game's material (1 to 16), which name its cache folder.
constexpr char kProceduralCacheGameFolderName[] = "12345678910111213141516";
// A game with the checker game's camera and quad whose procedural material "Picture" keeps its
// images in the download cache and generates nothing at load (loading behaviour 5): its 8 x 8 output
// "Picture Out" is the product of its image input "picture" (the readable 2 x 2 texture "Picture",
// stored white) and its colour "tint" (1, 1, 0.5, 1); a script on the quad (scriptClass) drives it.
bool WriteProceduralCacheGame(const std::string& folder, const char* scriptClass, std::string* error);
