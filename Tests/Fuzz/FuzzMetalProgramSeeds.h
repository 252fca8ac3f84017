#pragma once
// Seeds of FuzzMetalProgram: a Metal program blob and the parameter table the shader asset stores
// for it. Layout: the constant buffer's size (u32) and bind index (i8), a count of parameters
// (u8) and per parameter its kind (bit 0: matrix, else vector; bit 1: in the second buffer, which
// has an eighth of the first's size and its bind index), scalar type, dimension and array size
// (u8 each) and byte offset (i32), then the blob: the source offset (u32), the NUL-terminated
// entry name and the source.
#include <cstdint>
#include <string>
#include <vector>

#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzz
{
struct MetalProgramParamSeed
{
    uint8_t kind, type, dimension, arraySize;
    int32_t offset;
};

inline Bytes MetalProgramSeed(uint32_t bufferSize, int8_t bindIndex, const std::vector<MetalProgramParamSeed>& params,
                              const std::string& entry, const std::string& source, int32_t offsetShift = 0)
{
    Bytes seed;
    Append(seed, bufferSize);
    Append(seed, bindIndex);
    Append(seed, uint8_t(params.size()));
    for (const MetalProgramParamSeed& param : params)
    {
        Append(seed, param.kind);
        Append(seed, param.type);
        Append(seed, param.dimension);
        Append(seed, param.arraySize);
        Append(seed, param.offset);
    }
    Append(seed, uint32_t(int32_t(4 + entry.size() + 1) + offsetShift));
    seed.insert(seed.end(), entry.begin(), entry.end());
    seed.push_back(0);
    seed.insert(seed.end(), source.begin(), source.end());
    return seed;
}

inline void WriteMetalProgramSeeds(const std::string& folder)
{
    const std::string source = "vertex float4 vs_main(uint v [[vertex_id]]) { return float4(0); }";
    // Each scalar type at odd offsets, a float2 array and a matrix array.
    const std::vector<MetalProgramParamSeed> everyType = {{0, 0, 4, 0, 0},  {0, 1, 1, 0, 17}, {0, 2, 1, 3, 21},
                                                          {0, 3, 1, 0, 25}, {0, 4, 1, 0, 27}, {0, 0, 2, 3, 33},
                                                          {1, 0, 4, 2, 64}, {0, 9, 1, 0, 195}};
    WriteSeed(folder, "every-type", MetalProgramSeed(256, 0, everyType, "vs_main", source));
    // Values whose offsets or sizes leave their buffer, and one before it.
    WriteSeed(folder, "outside",
              MetalProgramSeed(64, 1, {{0, 0, 4, 0, 60}, {1, 0, 4, 200, 0}, {0, 0, 4, 0, -16}}, "vs_main", source));
    // A buffer larger than a ring buffer, one of negative size and a bind index past the table.
    WriteSeed(folder, "huge-buffer", MetalProgramSeed(3u << 20, 0, everyType, "vs_main", source));
    WriteSeed(folder, "negative-buffer", MetalProgramSeed(0xFFFFFF00u, 30, everyType, "vs_main", source));
    WriteSeed(folder, "bind-past", MetalProgramSeed(128, 31, everyType, "vs_main", source));
    // Values of the larger of two buffers sharing a bind index, past the smaller's room, and the
    // smaller's own.
    WriteSeed(folder, "shared-bind",
              MetalProgramSeed(4096, 2, {{0, 0, 4, 0, 1024}, {1, 0, 4, 2, 2048}, {2, 0, 4, 0, 16}, {3, 0, 4, 0, 448}},
                               "vs_main", source));
    // Blobs: the entry missing from the source, an entry that runs into the source, a source offset
    // past the blob, a source that does not compile.
    WriteSeed(folder, "no-entry", MetalProgramSeed(128, 0, everyType, "vs_other", source));
    WriteSeed(folder, "unended-entry", MetalProgramSeed(128, 0, everyType, "vs_main", source, -1));
    WriteSeed(folder, "offset-past", MetalProgramSeed(128, 0, everyType, "vs_main", source, 4096));
    WriteSeed(folder, "no-compile", MetalProgramSeed(128, 0, everyType, "vs_main", "#error broken\n" + source));
}
} // namespace fuzz
