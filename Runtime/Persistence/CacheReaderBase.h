#pragma once
// Block-oriented sources and targets of the cached reader and writer. A cacher hands out its data
// in blocks of GetCacheSize bytes, one locked at a time. Lock and read operations return false when
// the data could not be produced; readers then treat the data as corrupted.
#include <cstddef>
#include <cstdint>
#include <string>

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() = default;
    // Copies [position, position + size) straight into destination.
    virtual bool DirectRead(void* destination, size_t position, size_t size) = 0;
    // A block past the end of the data is empty (begin == end) and succeeds.
    virtual bool LockCacheBlock(uint32_t block, uint8_t** begin, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(uint32_t block) = 0;
    virtual size_t GetCacheSize() const = 0;
    virtual std::string GetPathName() const = 0;
    virtual size_t GetFileLength() const = 0;
    // Contiguous backing memory; the base logs and returns null.
    virtual void* GetAddressOfMemory();
};

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() = default;
    virtual bool CompleteWriting(size_t size) = 0;
    virtual bool WriteHeaderAndCloseFile(void* data, size_t position, size_t size);
    // Makes a block writable, growing the target as needed.
    virtual bool LockCacheBlock(uint32_t block, uint8_t** begin, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(uint32_t block) = 0;
    virtual size_t GetCacheSize() const = 0;
    virtual std::string GetPathName() const = 0;
    virtual void* GetAddressOfMemory();
};

// Copies [position, position + size) through the cacher's blocks. The range must lie in the data.
bool ReadFileCache(CacheReaderBase& cacher, void* destination, size_t position, size_t size);
