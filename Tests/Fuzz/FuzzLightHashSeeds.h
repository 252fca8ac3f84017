#pragma once
// Seeds of the lights and render settings that FuzzLightmapSettings hashes: 32 floats (the input's
// first 128 bytes) as a light's type, colour, range, cone, intensity, area size and world-to-local
// matrix, and an ambient mode, three colours and an intensity, with NaN and infinities among them.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzz
{
inline std::vector<uint8_t> LightHashFloats(const std::vector<float>& values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

inline void WriteLightHashSeeds(const std::string& folder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // type, r, g, b, a, range, spot, intensity, area x, area y, 16 matrix, mode, sky r g b, intensity, shadows
    std::vector<float> plain = {2, 1, 0.5F, 0.25F, 1, 10, 30, 1, 1, 1, 1, 0,    0,    0,    0, 1,
                                0, 0, 0,    0,     1, 0,  0,  0, 0, 1, 1, 0.5F, 0.5F, 0.5F, 1, 0};
    WriteSeed(folder, "lights-plain", LightHashFloats(plain));
    std::vector<float> broken = plain;
    broken[1] = nan;
    broken[2] = -inf;
    broken[5] = inf;
    broken[6] = nan;
    broken[8] = nan;
    broken[13] = inf;
    broken[27] = nan;
    broken[30] = -inf;
    WriteSeed(folder, "lights-nan-and-infinities", LightHashFloats(broken));
    std::vector<float> area = plain;
    area[0] = 3;
    area[8] = inf;
    area[9] = -1e30F;
    area[26] = 0;
    WriteSeed(folder, "lights-area-vast-skybox-mode", LightHashFloats(area));
}
} // namespace fuzz
