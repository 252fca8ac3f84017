#pragma once
// The terrain grass game: one scene over the player scripts' fixture assembly (linked), with
//  - a camera over a magenta background, pitched 15 degrees down along +z, moved by the
//    "TerrainGrassWalker" script: at (50, 4, -2) before frame 20 and from frame 40 on, and backed
//    away to (50, 4, -45) in between, past the detail distance of every patch with the grass in view;
//  - "Ground", a flat terrain 100 × 10 × 100 (heightmap 33 × 33) drawn green by the unlit colour
//    shader, two splat layers on it, and one waving-grass detail prototype (a texture) over all of its
//    8 × 8 patches of 8 × 8 samples, one object a sample; the detail distance 40. The three detail
//    shaders draw every object kTerrainGrassColor.
// False, with the reason, when the data folder cannot be written.
#include <string>

#include "Runtime/Core/Math/Color.h"

inline const ColorRGBA32 kTerrainGrassColor(255, 0, 0, 255);

bool WriteTerrainGrassGame(const std::string& folder, std::string* error);
