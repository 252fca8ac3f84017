#pragma once
// Conversions between the engine's values and the GI kit's (pure; any thread), and the textures
// the GI runtime writes its output into (main thread).
#include "Kits/Enlighten/GeoCore.h"
#include "Runtime/Core/Hashing/Hash128.h"

// The same 16 bytes: word 0 of the guid is bytes 0-7 of the hash, word 1 bytes 8-15.
Hash128 GuidToHash128(const Geo::GeoGuid& guid);
Geo::GeoGuid Hash128ToGuid(const Hash128& hash);

// Word 0 is 0; word 1 holds the identifier's magnitude in its low 32 bits and all ones in its high
// 32 bits for a negative identifier. The two round-trip for every identifier.
Geo::GeoGuid InstanceIdToGuid(int instanceID);
int GuidToInstanceId(const Geo::GeoGuid& guid);

class Texture2D;

// What a GI texture shows: 3 the kit's irradiance output (RGBM), 4 its directionality; the debug
// overlay's other kinds number 0-2 and 5-7.
using GITextureType = int;
const GITextureType kGITextureTypeIrradiance = 3;
const GITextureType kGITextureTypeDirectionality = 4;

// A new readable RGBA32 texture of one mip level, all texels zero, hidden from scripts and scenes;
// null when it cannot be made. Irradiance outputs are RGBM lightmaps in linear space.
Texture2D* BuildSystemTexture(int width, int height, GITextureType type, const char* name);
