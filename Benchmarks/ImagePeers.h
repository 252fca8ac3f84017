#pragma once
// What the image benchmarks encode and the peers they encode it with: a square RGB picture like a
// photograph or a rendered frame, libpng's output gathered in memory, and libjpeg writing the
// picture's rows at a quality.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Textures/Tests/ImageCodecTestData.h"

// Smooth gradients, hard edges and a little noise (from the seed), as photographs and rendered
// frames have; side x side RGB pixels, top row first.
inline std::vector<uint8_t> MakePhotoLikeRGB(int side, uint32_t seed)
{
    const int panelWidth = side / 8, panelHeight = side * 3 / 32, band = side / 128;
    std::vector<uint8_t> rgb(size_t(side) * size_t(side) * 3);
    uint32_t noise = seed;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            noise = noise * 1103515245u + 12345u;
            uint8_t* p = &rgb[(size_t(y) * size_t(side) + size_t(x)) * 3];
            const bool panel = ((x / panelWidth) + (y / panelHeight)) % 3 == 0;
            p[0] = uint8_t(panel ? 40 : x * 255 / side);
            p[1] = uint8_t(panel ? 200 : y * 255 / side);
            p[2] = uint8_t(((x + y) / band) + ((noise >> 28) & 3));
        }
    return rgb;
}

// libjpeg over the side x side picture's rows at the quality; bottomUp reads the rows as a texture
// holds them.
inline std::string PeerJpeg(const std::vector<uint8_t>& rgb, int side, int quality, bool bottomUp)
{
    return MakeTestJpeg(side, side, rgb, quality, false, bottomUp);
}
