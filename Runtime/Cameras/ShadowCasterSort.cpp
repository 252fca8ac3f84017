#include "Runtime/Cameras/ShadowCasterSort.h"

#include <algorithm>

uint64_t CalculateShadowCasterSortKey(bool twoSided, uint32_t passValuesHash, uint32_t meshID, int subMeshIndex,
                                      bool staticBatched, uint16_t low16)
{
    const uint64_t subMesh = staticBatched ? 0 : uint64_t(uint32_t(subMeshIndex) & 0xFF);
    return uint64_t(twoSided ? 1 : 0) << 63 | uint64_t(passValuesHash & 0x7FFFFF) << 40 |
           uint64_t(meshID & 0xFFFF) << 24 | subMesh << 16 | uint64_t(low16);
}

uint16_t CalculateShadowCasterDepthBits(const Matrix4x4f& cullWorldToClip, const Vector3f& centre)
{
    const Vector4f row2 = cullWorldToClip.GetRow(2);
    const Vector4f row3 = cullWorldToClip.GetRow(3);
    const float z = row2.x * centre.x + row2.y * centre.y + row2.z * centre.z + row2.w;
    const float w = row3.x * centre.x + row3.y * centre.y + row3.z * centre.z + row3.w;
    const float d = z / w;
    // Not-a-number (w of 0 at the eye) counts as nearest.
    if (!(d >= 0.0F))
        return 0;
    return uint16_t(std::min(d, 1.0F) * 16383.0F);
}

void SortShadowCasterEntries(CompactCasterSortData* entries, size_t count)
{
    std::sort(entries, entries + count,
              [](const CompactCasterSortData& a, const CompactCasterSortData& b) { return a.key < b.key; });
}

bool ShadowCasterSkipsNormalBias(uint32_t rendererFlags)
{
    const uint32_t type = rendererFlags & 0x3F;
    return type >= 4 && type <= 7;
}
