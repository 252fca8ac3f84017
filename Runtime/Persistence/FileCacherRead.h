#pragma once
// FileCacherRead reads one file in fixed-size blocks through the asynchronous read manager, with
// two cache blocks so the next block is read ahead while the current one is used. A block whose read
// failed is reported by LockCacheBlock returning false. One thread at a time.
#include "Runtime/Persistence/AsyncReadManager.h"
#include "Runtime/Persistence/CacheReaderBase.h"

class FileCacherRead : public CacheReaderBase
{
public:
    // cacheCount is accepted for the callers' sake; there are always two blocks.
    FileCacherRead(const std::string& path, size_t cacheSize, size_t cacheCount = 2);
    ~FileCacherRead() override;

    bool DirectRead(void* destination, size_t position, size_t size) override;
    bool LockCacheBlock(uint32_t block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(uint32_t block) override;
    size_t GetCacheSize() const override { return m_CacheSize; }
    std::string GetPathName() const override { return m_Path; }
    size_t GetFileLength() const override { return m_FileSize; }

private:
    struct CacheBlock
    {
        uint8_t* data = nullptr;
        int64_t block = -1;
        bool locked = false;
        bool empty = false; // the block lies past the end of the file
    };
    int RequestBlock(uint32_t block);
    // With wait, the read is done when this returns (see AsyncReadRequestAndWaitInPlace).
    void Issue(int slot, uint32_t block, bool wait);
    void SetFileName(AsyncReadCommand& command) const;

    size_t m_CacheSize;
    size_t m_FileSize;
    size_t m_DirectEnd = SIZE_MAX;
    std::string m_Path;
    CacheBlock m_Blocks[2];
    AsyncReadCommand m_Commands[3]; // one per cache block, one for direct reads
};
