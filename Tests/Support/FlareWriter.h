#pragma once
// Flare assets for tests: filled flares and their stored bytes, written field by field as a
// data folder holds them (independently of the engine's own writer).
#include <cstdint>
#include <vector>

#include "Runtime/Lighting/Flare.h"

// Gives the flare `elementCount` distinct elements (every flag pattern in turn), the layout, fog off.
void FillSampleFlare(Flare& flare, int32_t layout, int elementCount);

// The flare's stored form: its name, the texture reference (as stored in its own file, file 0 and
// the instance identifier as local identifier), the layout, the elements and the fog flag.
std::vector<uint8_t> StoredFlareBytes(const Flare& flare);
