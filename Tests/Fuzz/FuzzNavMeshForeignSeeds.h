#pragma once
// Seeds of navigation tile blocks as a machine of the other byte order stores them: the blocks the
// tile writer makes, converted sections first and header last, as a writer for that machine does.
#include <cstdint>
#include <vector>

#include "Runtime/Navigation/NavMeshTileData.h"

namespace fuzz
{
inline std::vector<uint8_t> ForeignNavMeshBlock(std::vector<uint8_t> block)
{
    if (block.size() > 0x7FFFFFFF || !dtNavMeshDataSwapEndian(block.data(), int(block.size())) ||
        !dtNavMeshHeaderSwapEndian(block.data(), int(block.size())))
        block.clear();
    return block;
}
} // namespace fuzz
