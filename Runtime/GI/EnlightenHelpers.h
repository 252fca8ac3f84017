#pragma once
// Conversions between the engine's values and the GI kit's. Pure; any thread.
#include "Kits/Enlighten/GeoCore.h"
#include "Runtime/Core/Hashing/Hash128.h"

// The same 16 bytes: word 0 of the guid is bytes 0-7 of the hash, word 1 bytes 8-15.
Hash128 GuidToHash128(const Geo::GeoGuid& guid);
Geo::GeoGuid Hash128ToGuid(const Hash128& hash);

// Word 0 is 0; word 1 holds the identifier's magnitude in its low 32 bits and all ones in its high
// 32 bits for a negative identifier. The two round-trip for every identifier.
Geo::GeoGuid InstanceIdToGuid(int instanceID);
int GuidToInstanceId(const Geo::GeoGuid& guid);
