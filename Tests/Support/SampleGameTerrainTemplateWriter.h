#pragma once
// The terrain template game: one scene over the player scripts' fixture assembly (linked), with
//  - a camera over a magenta background at (200, 200, 200) looking straight down;
//  - "Ground", a terrain at the origin drawn with a custom material template of the unlit colour
//    shader tinted kTerrainTemplateTint, on a 33 × 33 heightmap 400 × 60 × 400 that is a plane:
//    the sample at column i, row j is 500 i + 200 j (see TerrainTemplateHeight);
//  - "Probe", running "TerrainTemplateProbe", which logs the active terrain's SampleHeight at a few
//    points, inside the terrain and beyond its edges.
// False, with the reason, when the data folder cannot be written.
#include <string>

#include "Runtime/Core/Math/Color.h"

inline const ColorRGBAf kTerrainTemplateTint(0.9F, 0.1F, 0.1F, 1.0F);

// The game's ground height at world (x, z): the plane of the samples, held to the terrain's edges.
double TerrainTemplateHeight(double x, double z);

bool WriteTerrainTemplateGame(const std::string& folder, std::string* error);
