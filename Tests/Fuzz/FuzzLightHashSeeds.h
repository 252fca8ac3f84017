#pragma once
// Seeds of the lights and render settings that FuzzLightmapSettings hashes: 32 floats (the input's
// first 128 bytes) as a light's type, colour, range, cone, intensity, area size and world-to-local
// matrix, and an ambient mode, three colours and an intensity, with NaN and infinities among them.
// The type (slot 0), the ambient mode (slot 26) and the shadow type (slot 31) are taken from the
// slot's bits modulo their count, so the seeds store them as integers.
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

// The float whose bits are the integer.
inline float LightHashSlot(uint32_t value)
{
    float f = 0;
    std::memcpy(&f, &value, sizeof f);
    return f;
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
    area[0] = LightHashSlot(3);
    area[8] = inf;
    area[9] = -1e30F;
    area[26] = LightHashSlot(0);
    WriteSeed(folder, "lights-area-vast-skybox-mode", LightHashFloats(area));
    // Every type with shadows, at cone angles from none to past a turn, in every ambient mode.
    const float angles[] = {0.0F, 1e-30F, 179.9F, 720.0F, -45.0F, nan};
    for (uint32_t type = 0; type < 4; ++type)
        for (size_t a = 0; a < sizeof angles / sizeof angles[0]; ++a)
        {
            std::vector<float> light = plain;
            light[0] = LightHashSlot(type);
            light[6] = angles[a];
            light[26] = LightHashSlot(uint32_t(a % 5));
            light[31] = LightHashSlot(uint32_t(1 + a % 2));
            WriteSeed(folder, "lights-type" + std::to_string(type) + "-angle" + std::to_string(a),
                      LightHashFloats(light));
        }
}
} // namespace fuzz
