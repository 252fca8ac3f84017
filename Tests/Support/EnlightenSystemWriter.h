#pragma once
// Writes the GI kit's system blob, the form its reader takes, from the data it reads back.
#include <cstdint>
#include <vector>

#include "Kits/Enlighten/RadSystem.h"

std::vector<uint8_t> WriteEnlightenSystemData(const Enlighten::RadSystemCore& core);

// Two patches facing each other, one texel each, side by side in a 2 × 1 output: patch 0 emits
// emission and patch 1 (of the given albedo) receives formFactor of it; patch 0 receives nothing.
Enlighten::RadSystemCore MakeFacingPatchesSystem(const Geo::GeoGuid& guid, const Enlighten::Rgb& emission,
                                                 float albedo, float formFactor);
