#pragma once
// MemoryCacheReader: lets the cached reader read a byte array (not owned, not modified), exposing the
// array itself in blocks of 256 bytes. One thread at a time.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Persistence/CacheReaderBase.h"

class MemoryCacheReader : public CacheReaderBase
{
public:
    enum : uint32_t
    {
        kCacheSize = 256
    };

    explicit MemoryCacheReader(const dynamic_array<uint8_t>& bytes) : m_Bytes(bytes) {}

    bool DirectRead(void* destination, size_t position, size_t size) override;
    bool LockCacheBlock(uint32_t block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(uint32_t) override { --m_LockCount; }
    size_t GetCacheSize() const override { return kCacheSize; }
    std::string GetPathName() const override { return "MemoryStream"; }
    size_t GetFileLength() const override { return m_Bytes.size(); }
    void* GetAddressOfMemory() override { return const_cast<uint8_t*>(m_Bytes.data()); }

private:
    const dynamic_array<uint8_t>& m_Bytes;
    int32_t m_LockCount = 0;
};
