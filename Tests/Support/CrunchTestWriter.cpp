/*
 * Builds the stream as a 32-byte header, then a payload in which each face's blocks follow their
 * own 32-bit length, level by level. The payload is gathered first because the header ends with
 * its size.
 */
#include "Tests/Support/CrunchTestWriter.h"

#include <cstddef>

namespace
{
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
} // namespace

std::vector<uint8_t> WriteCrunchedTexture(uint32_t width, uint32_t height, uint32_t formatCode,
                                          const std::vector<std::vector<std::vector<uint8_t>>>& levels)
{
    std::vector<uint8_t> payload;
    for (const auto& faces : levels)
        for (const auto& blocks : faces)
        {
            Put32(payload, uint32_t(blocks.size()));
            payload.insert(payload.end(), blocks.begin(), blocks.end());
        }
    std::vector<uint8_t> out = {'T', 'C', 'R', 'N'};
    Put32(out, 1);
    Put32(out, width);
    Put32(out, height);
    Put32(out, uint32_t(levels.size()));
    // The face count comes from level 0, so the other levels must have as many.
    Put32(out, levels.empty() ? 1 : uint32_t(levels[0].size()));
    Put32(out, formatCode);
    Put32(out, uint32_t(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<uint8_t> MakeCrunchLevelBlocks(uint32_t width, uint32_t height, uint32_t blockBytes, uint8_t seed)
{
    // A 5 x 3 level with 8-byte blocks gives 2 x 1 blocks, 16 bytes.
    std::vector<uint8_t> blocks(size_t((width + 3) / 4) * ((height + 3) / 4) * blockBytes);
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = uint8_t(i + seed);
    return blocks;
}
