#pragma once
// The probe positions of one probe set ("pos" file): a count, then four floats a probe (x, y, z, w),
// handed to the kit when the probe set is allocated. Lives in kit memory.
#include <array>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Hashing/Hash128.h"

struct Vector3f;

namespace Geo
{
class IGeoStream;
}

class ProbeSetPositions
{
public:
    ProbeSetPositions() = default;
    // Each position becomes (x, y, z, 0); a count below 1 or null positions give an empty set.
    ProbeSetPositions(int count, const Vector3f* positions);

    static ProbeSetPositions* Create();
    // Null is ignored.
    void Release();

    // False when the count cannot be read or fewer positions follow than it says; the positions
    // grow as they arrive, so a lying count costs only what the stream holds.
    bool Load(Geo::IGeoStream& stream);
    bool Save(Geo::IGeoStream& stream) const;
    // Over the 16 bytes of every position, w included.
    Hash128 GetHash() const;

    std::vector<std::array<float, 4>> m_ProbePositions;
};
