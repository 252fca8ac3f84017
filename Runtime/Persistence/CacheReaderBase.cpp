/*
 * Supplies the fallbacks for cachers without contiguous memory or a header step, and a copy loop
 * that works on any reader through its block locks.
 */
#include "Runtime/Persistence/CacheReaderBase.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

void* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

bool CacheWriterBase::WriteHeaderAndCloseFile(void*, size_t, size_t)
{
    return false;
}

void* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}

bool ReadFileCache(CacheReaderBase& cacher, void* destination, size_t position, size_t size)
{
    // Without this exit, an empty range at position 0 would make end - 1 wrap around.
    if (size == 0)
        return true;
    const size_t blockSize = cacher.GetCacheSize();
    const size_t end = position + size;
    uint8_t* out = static_cast<uint8_t*>(destination);
    // The last block is taken from end - 1: with 256-byte blocks, position 200 and size 312 end at
    // 512 and visit blocks 0 and 1, not 2.
    for (size_t block = position / blockSize; block <= (end - 1) / blockSize; ++block)
    {
        uint8_t* begin = nullptr;
        uint8_t* blockEnd = nullptr;
        if (!cacher.LockCacheBlock(uint32_t(block), &begin, &blockEnd))
            return false;
        const size_t blockStart = block * blockSize;
        const size_t from = std::max(position, blockStart);
        const size_t to = std::min(end, blockStart + size_t(blockEnd - begin));
        if (to > from)
            memcpy(out + (from - position), begin + (from - blockStart), to - from);
        // Unlocked before the length test, so a short block is not left locked.
        cacher.UnlockCacheBlock(uint32_t(block));
        if (to < std::min(end, blockStart + blockSize))
            return false; // the block held less than the range needs
    }
    return true;
}
