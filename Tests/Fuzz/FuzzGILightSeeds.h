#pragma once
// Seeds of FuzzLightmapSettings for the lights the GI kit takes: the 32 floats of
// FuzzLightHashSeeds.h and a 33rd slot holding the light's lightmapping bits as an integer (1 and 2
// baked, 4 realtime). Every type in realtime mode at cone angles from none to vast, with a bounce of
// 0, 1 and NaN, and colours whose products overflow.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Tests/Fuzz/FuzzLightHashSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzz
{
inline void WriteGILightSeeds(const std::string& folder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // type, r, g, b, a, range, spot, intensity, area x, area y, 16 matrix, mode, sky r g b, bounce, shadows,
    // lightmapping
    const std::vector<float> realtime = {0, 1, 0.5F, 0.02F, 1, 10, 30, 1, 1, 1, 1,    0,    0,    0, 0, 1, 0,
                                         0, 0, 0,    1,     0, 0,  0,  0, 1, 1, 0.5F, 0.5F, 0.5F, 1, 0, 0};
    const float angles[] = {0.0F, 1e-30F, 89.999F, 179.9F, 180.0F, 360.0F, -720.0F, 1e30F, nan, inf};
    for (uint32_t type = 0; type < 4; ++type)
    {
        for (size_t a = 0; a < sizeof angles / sizeof angles[0]; ++a)
        {
            std::vector<float> light = realtime;
            light[0] = LightHashSlot(type);
            light[6] = angles[a];
            light[31] = LightHashSlot(uint32_t(a % 3));
            light[32] = LightHashSlot(4);
            WriteSeed(folder, "gi-light-type" + std::to_string(type) + "-angle" + std::to_string(a),
                      LightHashFloats(light));
        }
        struct Variant
        {
            const char* name;
            float bounce;
            uint32_t lightmapping;
            float scale; // of the colour and the intensity
        };
        const Variant variants[] = {
            {"no-bounce", 0.0F, 4, 1.0F},  {"nan-bounce", nan, 4, 1.0F},     {"baked-only", 1.0F, 2, 1.0F},
            {"every-mode", 1.0F, 7, 1.0F}, {"overflowing", 1e30F, 4, 1e30F}, {"negative", -3.0F, 5, -2.0F},
        };
        for (const Variant& v : variants)
        {
            std::vector<float> light = realtime;
            light[0] = LightHashSlot(type);
            light[30] = v.bounce;
            light[32] = LightHashSlot(v.lightmapping);
            for (int c = 1; c <= 4; ++c)
                light[size_t(c)] *= v.scale;
            light[7] = v.scale;
            WriteSeed(folder, "gi-light-type" + std::to_string(type) + "-" + v.name, LightHashFloats(light));
        }
    }
}
} // namespace fuzz
