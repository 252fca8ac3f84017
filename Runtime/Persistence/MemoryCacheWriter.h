#pragma once
// MemoryCacheWriter: lets the cached writer write into a growable byte array (not owned), exposing
// the array itself in blocks of 256 bytes. Positions are 32-bit signed, so a memory stream stays
// below 2 GiB: a block past that is refused. One thread at a time.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Persistence/CacheReaderBase.h"

class MemoryCacheWriter : public CacheWriterBase
{
public:
    enum : uint32_t
    {
        kCacheSize = 256
    };

    explicit MemoryCacheWriter(dynamic_array<uint8_t>& bytes) : m_Bytes(bytes) {}

    // Sizes the array to exactly the bytes written and trims its capacity.
    bool CompleteWriting(size_t size) override;
    bool LockCacheBlock(uint32_t block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(uint32_t) override { --m_LockCount; }
    size_t GetCacheSize() const override { return kCacheSize; }
    std::string GetPathName() const override { return "MemoryStream"; }

private:
    dynamic_array<uint8_t>& m_Bytes;
    int32_t m_LockCount = 0;
};
