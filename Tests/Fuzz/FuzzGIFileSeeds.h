#pragma once
// Seeds of GI folder files that lie about their lengths, for the GI file harnesses: chart masks
// whose size announces more identifiers than follow (or a negative or vast size), probe-position
// files whose count announces more positions than follow, and files cut short inside a field.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/EnlightenSystemWriter.h"

namespace fuzz
{
inline std::vector<uint8_t> GISeedCutShort(std::vector<uint8_t> bytes, size_t missing)
{
    bytes.resize(bytes.size() > missing ? bytes.size() - missing : 0);
    return bytes;
}

// Chart masks, each behind the harness's own prefix bytes.
inline void WriteLyingChartMaskSeeds(const std::string& folder, const std::vector<uint8_t>& prefix)
{
    const auto seed = [&](const char* name, const std::vector<uint8_t>& mask)
    {
        std::vector<uint8_t> input = prefix;
        input.insert(input.end(), mask.begin(), mask.end());
        WriteSeed(folder, name, input);
    };
    seed("mask-4x4-holding-10", WriteChartMaskData(4, 4, std::vector<int32_t>(10, 1)));
    seed("mask-vast", WriteChartMaskData(0x7FFFFFFF, 0x7FFFFFFF, {1, 2}));
    seed("mask-negative", WriteChartMaskData(-1, -1, {5}));
    seed("mask-overflowing-product", WriteChartMaskData(65536, 65536, {1, 2, 3}));
    seed("mask-cut-in-height", GISeedCutShort(WriteChartMaskData(2, 2, {}), 2));
    seed("mask-cut-by-one", GISeedCutShort(WriteChartMaskData(2, 3, {0, 0, 1, 1, 2, 7}), 1));
}

// Probe-position files behind the harness's own prefix bytes (a core, for the probe-set harness).
inline void WriteLyingProbePositionSeeds(const std::string& folder, const std::vector<uint8_t>& prefix)
{
    const auto seed = [&](const char* name, const std::vector<uint8_t>& positions)
    {
        std::vector<uint8_t> input = prefix;
        input.insert(input.end(), positions.begin(), positions.end());
        WriteSeed(folder, name, input);
    };
    std::vector<uint8_t> threeHoldingForty = WriteProbeSetPositionsData({{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}});
    threeHoldingForty.resize(4 + 40);
    seed("positions-3-holding-40-bytes", threeHoldingForty);
    std::vector<uint8_t> vast = WriteProbeSetPositionsData({{1, 2, 3, 0}});
    vast[0] = vast[1] = vast[2] = vast[3] = 0xFF;
    seed("positions-vast-count", vast);
    seed("positions-cut-in-count", GISeedCutShort(WriteProbeSetPositionsData({}), 1));
    seed("positions-none", WriteProbeSetPositionsData({}));
}
} // namespace fuzz
