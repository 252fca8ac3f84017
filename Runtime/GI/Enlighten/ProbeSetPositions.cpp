/*
 * Holds the positions of a probe set as packed groups of four floats and moves them to and from a
 * kit stream. Save writes the count and then the positions in one block, and Load reads the same
 * layout back in chunks. Create and Release pair the kit's allocation and deletion under one
 * label.
 */
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"

#include <algorithm>

#include "Kits/Enlighten/GeoCore.h"
#include "Kits/Enlighten/GeoStream.h"
#include "Runtime/Core/Hashing/SpookyV2.h"
#include "Runtime/GI/EnlightenHelpers.h"

namespace
{
constexpr const char* kLabel = "ProbeSetPositions";
// Positions read at a time.
constexpr uint32_t kChunk = 4096;
} // namespace

ProbeSetPositions::ProbeSetPositions(int count, const Vector3f* positions)
{
    if (count < 1 || positions == nullptr)
        return;
    m_ProbePositions.resize(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        const Geo::v128 v = Vector3fToV128(positions[i], 0.0f);
        m_ProbePositions[size_t(i)] = {v.x, v.y, v.z, v.w};
    }
}

ProbeSetPositions* ProbeSetPositions::Create()
{
    return Geo::GeoNew<ProbeSetPositions>(kLabel);
}

void ProbeSetPositions::Release()
{
    // The object deletes itself, so it must have come from kit memory, as from Create, and must
    // not be touched afterwards.
    Geo::GeoDelete(this, kLabel);
}

bool ProbeSetPositions::Load(Geo::IGeoStream& stream)
{
    uint32_t count = 0;
    if (stream.Read(&count, sizeof count, 1) != 1)
        return false;
    // Cleared only once the count is read: a failure before this keeps the old positions, a later
    // one leaves the set empty.
    m_ProbePositions.clear();
    for (uint32_t done = 0; done < count;)
    {
        // A count of 10000 is read as 4096, 4096 and 1808.
        const uint32_t take = std::min(kChunk, count - done);
        m_ProbePositions.resize(size_t(done) + take);
        if (stream.Read(m_ProbePositions.data() + done, sizeof(std::array<float, 4>), take) != take)
        {
            m_ProbePositions.clear();
            return false;
        }
        done += take;
    }
    return true;
}

bool ProbeSetPositions::Save(Geo::IGeoStream& stream) const
{
    const uint32_t count = uint32_t(m_ProbePositions.size());
    return stream.Write(&count, sizeof count, 1) == 1 &&
           stream.Write(m_ProbePositions.data(), sizeof(std::array<float, 4>), count) == count;
}

Hash128 ProbeSetPositions::GetHash() const
{
    // SpookyHash takes its seeds from these words and writes the result back into them, so they
    // must start at fixed values.
    uint64_t words[2] = {0, 0};
    SpookyHash::Hash128(m_ProbePositions.data(), m_ProbePositions.size() * sizeof(std::array<float, 4>), &words[0],
                        &words[1]);
    return Hash128(words[0], words[1]);
}
