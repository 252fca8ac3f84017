/*
 * Reads a cluster's openness along six axis directions from a blob and blends it for a given
 * direction. Creation allocates the object, then fills it through the same reader that serves
 * plain memory; Release deletes it under the same label.
 */
#include "Kits/Enlighten/PrecomputedVisibility.h"

#include "Kits/Enlighten/BlobCursor.h"
#include "Kits/Enlighten/RadSystem.h"

namespace Enlighten
{
namespace
{
constexpr const char* kVisibilityLabel = "PrecomputedVisibilityData";

bool ReadVisibility(BlobCursor& cursor, PrecomputedVisibilityData& out)
{
    uint32_t count = 0;
    // A cluster takes 24 bytes, six floats, so the count is held to what remains before anything
    // is resized.
    if (!cursor.Header(kVisibilityDataMagic, kVisibilityDataVersion) || !cursor.Guid(out.m_Guid) ||
        !cursor.U32(count) || count == 0 || count > kMaxSystemClusters || count > cursor.Remaining() / 24)
        return false;
    out.m_Clusters.resize(count);
    for (std::array<float, 6>& cluster : out.m_Clusters)
        for (float& value : cluster)
            if (!cursor.Float(value) || value < 0.0F || value > 1.0F)
                return false;
    return true;
}
} // namespace

float VisibilityTowards(const std::array<float, 6>& open, const std::array<float, 3>& direction)
{
    float visibility = 0.0F;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float d = direction[size_t(axis)];
        // The sign picks the even (positive) or odd (negative) slot. Towards (0.6, -0.8, 0),
        // open[0] = 1 and open[3] = 0.5 give 0.36 + 0.32 = 0.68.
        visibility += d * d * open[size_t(axis * 2 + (d < 0.0F ? 1 : 0))];
    }
    return visibility;
}

bool ReadPrecomputedVisibilityData(const uint8_t* data, size_t size, PrecomputedVisibilityData& out)
{
    return ReadWholeBlob(data, size, out, &ReadVisibility);
}

PrecomputedVisibilityData* CreatePrecomputedVisibilityData(const uint8_t* data, size_t size)
{
    auto* visibility = Geo::GeoNew<PrecomputedVisibilityData>(kVisibilityLabel);
    if (visibility != nullptr && !ReadPrecomputedVisibilityData(data, size, *visibility))
    {
        // A refused blob must not leak the new object.
        Geo::GeoDelete(visibility, kVisibilityLabel);
        return nullptr;
    }
    return visibility;
}

void ReleasePrecomputedVisibilityData(PrecomputedVisibilityData* visibility)
{
    Geo::GeoDelete(visibility, kVisibilityLabel);
}
} // namespace Enlighten
