/*
 * Builds and sorts the 64-bit keys that decide the order in which shadow casters are drawn.
 * Material bits lie above mesh bits and depth lies lowest, so a plain ascending sort keeps state
 * changes few and orders what is left by depth. Short lists use a comparison sort, long ones a
 * radix sort with scratch memory.
 */
#include "Runtime/Cameras/ShadowCasterSort.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"

uint64_t CalculateShadowCasterSortKey(bool twoSided, uint32_t passValuesHash, uint32_t meshID, int subMeshIndex,
                                      bool staticBatched, uint16_t low16)
{
    // Fields are masked so that none spills into its neighbour; mesh 65537 sorts as mesh 1.
    // One-sided with hash 3, mesh 5, sub-mesh 2 and low16 100 gives 0x0000030005020064.
    const uint64_t subMesh = staticBatched ? 0 : uint64_t(uint32_t(subMeshIndex) & 0xFF);
    return uint64_t(twoSided ? 1 : 0) << 63 | uint64_t(passValuesHash & 0x7FFFFF) << 40 |
           uint64_t(meshID & 0xFFFF) << 24 | subMesh << 16 | uint64_t(low16);
}

uint16_t CalculateShadowCasterDepthBits(const Matrix4x4f& cullWorldToClip, const Vector3f& centre)
{
    // Depth needs just the z and w rows of the product. A ratio of 0.5 gives 8191, the fraction
    // being cut off.
    const Vector4f row2 = cullWorldToClip.GetRow(2);
    const Vector4f row3 = cullWorldToClip.GetRow(3);
    const float z = row2.x * centre.x + row2.y * centre.y + row2.z * centre.z + row2.w;
    const float w = row3.x * centre.x + row3.y * centre.y + row3.z * centre.z + row3.w;
    const float d = z / w;
    // Not-a-number (w of 0 at the eye) counts as nearest.
    if (!(d >= 0.0F))
        return 0;
    // The upper clamp comes before the conversion because a float beyond the integer's range has
    // no defined result.
    return uint16_t(std::min(d, 1.0F) * 16383.0F);
}

namespace
{
// Below this many entries a comparison sort beats the radix passes' fixed cost.
const size_t kCasterRadixSortMinimum = 512;
const int kCasterRadixBits = 11;
// Rounds up: 74 / 11 gives 6 passes, the last one covering the 9 bits left over.
const int kCasterRadixPasses = (64 + kCasterRadixBits - 1) / kCasterRadixBits;
const uint32_t kCasterRadixBuckets = 1u << kCasterRadixBits;
} // namespace

void SortShadowCasterEntries(CompactCasterSortData* entries, size_t count)
{
    if (count < kCasterRadixSortMinimum)
    {
        std::sort(entries, entries + count,
                  [](const CompactCasterSortData& a, const CompactCasterSortData& b) { return a.key < b.key; });
        return;
    }
    // Least significant digit first, all histograms from one read; a digit every key shares is
    // skipped (keys of one light share most of their material and mesh bits).
    dynamic_array<uint32_t> histograms(kMemTempJobAlloc);
    histograms.resize_initialized(size_t(kCasterRadixPasses) * kCasterRadixBuckets, 0);
    for (size_t i = 0; i < count; ++i)
    {
        const uint64_t key = entries[i].key;
        // Counting once is enough for all passes, since moving entries about does not change how
        // often a digit occurs.
        for (int pass = 0; pass < kCasterRadixPasses; ++pass)
            ++histograms[size_t(pass) * kCasterRadixBuckets +
                         ((key >> (pass * kCasterRadixBits)) & (kCasterRadixBuckets - 1))];
    }
    dynamic_array<CompactCasterSortData> scratch(kMemTempJobAlloc);
    scratch.resize_uninitialized(count);
    CompactCasterSortData* from = entries;
    CompactCasterSortData* to = scratch.data();
    for (int pass = 0; pass < kCasterRadixPasses; ++pass)
    {
        uint32_t* histogram = histograms.data() + size_t(pass) * kCasterRadixBuckets;
        const uint32_t firstDigit = uint32_t((from[0].key >> (pass * kCasterRadixBits)) & (kCasterRadixBuckets - 1));
        // If the first entry's digit occurs count times, every entry has it and the pass would
        // move nothing.
        if (histogram[firstDigit] == count)
            continue;
        uint32_t offset = 0;
        for (uint32_t bucket = 0; bucket < kCasterRadixBuckets; ++bucket)
        {
            const uint32_t size = histogram[bucket];
            // Turns sizes into start positions: sizes 3, 0, 2 become 0, 3, 3.
            histogram[bucket] = offset;
            offset += size;
        }
        for (size_t i = 0; i < count; ++i)
        {
            const uint32_t digit = uint32_t((from[i].key >> (pass * kCasterRadixBits)) & (kCasterRadixBuckets - 1));
            // Entries are placed in reading order, so equal digits keep the order of the lower
            // digits sorted before; the method depends on this.
            to[histogram[digit]++] = from[i];
        }
        std::swap(from, to);
    }
    // After an odd number of passes that moved entries the result lies in the scratch array and is
    // copied back.
    if (from != entries)
        std::memcpy(entries, from, count * sizeof(CompactCasterSortData));
}

bool ShadowCasterSkipsNormalBias(uint32_t rendererFlags)
{
    // The type is the low six bits, so flags of 0x45 give type 5 and true.
    const uint32_t type = rendererFlags & 0x3F;
    return type >= 4 && type <= 7;
}
