#pragma once
// Seeds of cube maps and dynamic objects for the GI system harness: "OBJ", the 44 bytes of a
// GIKitObjects record (little-endian), then the system blob. The harness lights the system and
// places the cube map and the box the record asks for.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/EnlightenSystemWriter.h"

namespace fuzz
{
struct GIKitObjects
{
    uint32_t cubeResolution = 1;
    float cubePosition[3] = {0, 0, 0.5F};
    float boxCentre[3] = {0, 0, 0.5F};
    float boxHalfExtents[3] = {1, 1, 0.25F};
    uint8_t boxResolution[3] = {1, 1, 2};
    // Bit 0: both see a sky.
    uint8_t flags = 0;
};
static_assert(sizeof(GIKitObjects) == 44);

inline std::vector<uint8_t> GIKitObjectsInput(const GIKitObjects& objects, const std::vector<uint8_t>& blob)
{
    std::vector<uint8_t> input = {'O', 'B', 'J'};
    const auto* bytes = reinterpret_cast<const uint8_t*>(&objects);
    input.insert(input.end(), bytes, bytes + sizeof objects);
    input.insert(input.end(), blob.begin(), blob.end());
    return input;
}

inline void WriteGIKitObjectSeeds(const std::string& folder)
{
    const std::vector<uint8_t> blob =
        WriteEnlightenSystemData(MakeFacingPatchesSystem(Geo::GeoGuid::Create(1, 2), {1, 2, 3}, 0.8F, 0.5F));
    GIKitObjects between;
    WriteSeed(folder, "objects-between", GIKitObjectsInput(between, blob));
    GIKitObjects largest;
    largest.cubeResolution = 256;
    largest.boxResolution[0] = 64;
    largest.boxResolution[1] = 1;
    largest.boxResolution[2] = 64;
    largest.flags = 1;
    WriteSeed(folder, "objects-largest", GIKitObjectsInput(largest, blob));
    // Each refused for one reason, so that every limit is met alone.
    GIKitObjects tooLarge;
    tooLarge.cubeResolution = 257;
    tooLarge.boxResolution[1] = 65;
    WriteSeed(folder, "objects-too-large", GIKitObjectsInput(tooLarge, blob));
    GIKitObjects unsound;
    unsound.cubePosition[1] = std::numeric_limits<float>::quiet_NaN();
    unsound.boxHalfExtents[2] = 0.0F;
    WriteSeed(folder, "objects-unsound", GIKitObjectsInput(unsound, blob));
    GIKitObjects far;
    far.cubePosition[0] = 3e38F;
    far.boxCentre[2] = -3e38F;
    far.boxHalfExtents[0] = 3e38F;
    far.boxHalfExtents[1] = 1e-45F;
    far.flags = 1;
    WriteSeed(folder, "objects-far", GIKitObjectsInput(far, blob));
}
} // namespace fuzz
