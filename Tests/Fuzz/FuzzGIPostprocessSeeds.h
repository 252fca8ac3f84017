#pragma once
// Seeds of the post-processing of a GI system's albedo and emission images: the image's size,
// pitch, dilate and downsample counts, the chart mask file (as a GI folder holds it) and the
// texels, in the layout FuzzGISystemImages reads for its kind 3.
#include <cstdint>
#include <string>
#include <vector>

#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/EnlightenSystemWriter.h"

namespace fuzz
{
// Flags of the parameter byte.
constexpr uint8_t kGIPostprocess = 1, kGIPostprocessEmissive = 2, kGIPostprocessMasked = 4;

// kind 3, width - 1, height - 1, pitch - width, dilate count, downsample count, flags, the mask
// file's length (16 bits, little-endian), the mask file, the texels (RGBA, pitch × height).
inline std::vector<uint8_t> GIPostprocessInput(int width, int height, int pitchExtra, int dilate, int downsample,
                                               uint8_t flags, const std::vector<uint8_t>& maskFile,
                                               const std::vector<uint8_t>& texels)
{
    std::vector<uint8_t> input = {3,
                                  uint8_t(width - 1),
                                  uint8_t(height - 1),
                                  uint8_t(pitchExtra),
                                  uint8_t(dilate),
                                  uint8_t(downsample),
                                  flags,
                                  uint8_t(maskFile.size() & 0xFF),
                                  uint8_t(maskFile.size() >> 8)};
    input.insert(input.end(), maskFile.begin(), maskFile.end());
    input.insert(input.end(), texels.begin(), texels.end());
    return input;
}

// One covered texel at index `at` of a width × height image at the pitch, the rest empty.
inline std::vector<uint8_t> GIPostprocessTexels(int width, int height, int pitch, int at,
                                                std::vector<uint8_t> texel = {255, 0, 0, 255})
{
    std::vector<uint8_t> texels(size_t(pitch) * size_t(height) * 4, 0);
    const int x = at % width, y = at / width;
    for (size_t c = 0; c < 4; ++c)
        texels[(size_t(y) * size_t(pitch) + size_t(x)) * 4 + c] = texel[c];
    return texels;
}

inline void WriteGIPostprocessSeeds(const std::string& folder)
{
    const uint8_t all = kGIPostprocess | kGIPostprocessMasked;
    // Two charts side by side, red in the left one.
    std::vector<int32_t> halves(64);
    for (size_t i = 0; i < halves.size(); ++i)
        halves[i] = i % 8 < 4 ? 1 : 2;
    WriteSeed(
        folder, "post-8x8-two-charts",
        GIPostprocessInput(8, 8, 0, 3, 2, all, WriteChartMaskData(8, 8, halves), GIPostprocessTexels(8, 8, 8, 9)));
    WriteSeed(folder, "post-4x4-pitch-6-emissive",
              GIPostprocessInput(4, 4, 2, 1, 1, kGIPostprocess | kGIPostprocessEmissive, {},
                                 GIPostprocessTexels(4, 4, 6, 5, {0, 0, 255, 255})));
    WriteSeed(folder, "post-copy-unprocessed",
              GIPostprocessInput(5, 3, 1, 8, 8, 0, {}, GIPostprocessTexels(5, 3, 6, 7, {9, 8, 7, 128})));
    WriteSeed(folder, "post-odd-7x5-eight-passes",
              GIPostprocessInput(7, 5, 0, 8, 8, kGIPostprocess, {}, GIPostprocessTexels(7, 5, 7, 17)));
    WriteSeed(folder, "post-1x1-dilated", GIPostprocessInput(1, 1, 0, 1, 0, kGIPostprocess, {}, {1, 2, 3, 4}));
    // A mask of another size than the image, and one that announces more than it holds.
    WriteSeed(folder, "post-mask-other-size",
              GIPostprocessInput(4, 4, 0, 2, 0, all, WriteChartMaskData(2, 2, {1, 1, 2, 2}),
                                 GIPostprocessTexels(4, 4, 4, 0)));
    WriteSeed(
        folder, "post-mask-lying",
        GIPostprocessInput(4, 4, 0, 2, 1, all, WriteChartMaskData(4, 4, {1, 2, 3}), GIPostprocessTexels(4, 4, 4, 15)));
    WriteSeed(folder, "post-texels-missing", GIPostprocessInput(48, 48, 7, 2, 3, kGIPostprocess, {}, {255, 1, 1, 1}));
}
} // namespace fuzz
