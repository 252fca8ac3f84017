#pragma once
// Writes crunched texture streams of the engine's crunch layer for tests: the header, then every
// level's block data per face, in the layer's own format.
#include <cstdint>
#include <vector>

// levels[level][face] holds that level's blocks, block rows top to bottom.
std::vector<uint8_t> WriteCrunchedTexture(uint32_t width, uint32_t height, uint32_t formatCode,
                                          const std::vector<std::vector<std::vector<uint8_t>>>& levels);
// Block bytes of one level of that size: ceil(w / 4) x ceil(h / 4) blocks of blockBytes, each
// byte its offset plus seed, so that misplaced blocks show.
std::vector<uint8_t> MakeCrunchLevelBlocks(uint32_t width, uint32_t height, uint32_t blockBytes, uint8_t seed);
