#pragma once
// What the particles ask of the wind zones through their slot (GetIWind): the listed zones as plain
// records, taken on the main thread so that update jobs never touch a zone. The slot is null when
// no wind zone class is present.
#include <cstddef>

#include "Runtime/Core/Math/Vector3.h"

// One zone at one time, in world space.
struct CachedWindZone
{
    Vector3f position;  // the translation of the zone's local-to-world matrix
    Vector3f direction; // its forward column, scale included, not normalised
    int mode;           // 0 directional, 1 spherical, any other value as stored
    float radius;
    float strength; // the main strength, pulsed at the time
};

class IWind
{
public:
    virtual ~IWind() = default;
    // The number of listed zones.
    virtual size_t GetWindZoneCount() const = 0;
    // Fills at most capacity records, in the list's order, their strengths pulsed at time (seconds
    // since the scene loaded); returns how many it wrote. Main thread.
    virtual size_t CacheWindZones(float time, CachedWindZone* zones, size_t capacity) const = 0;
};
