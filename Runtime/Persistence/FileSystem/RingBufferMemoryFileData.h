#pragma once
// A bounded byte stream in memory between one writing thread (Write, NotifyWriteDone) and one
// reading thread (Read, ConsumeReadBytes). Full blocks are queued for the reader; the reader
// recycles the blocks it has passed with ConsumeReadBytes, and only then can a non-growable buffer
// take more data. Both sides block while waiting unless SetBlocking(false) released them. Size
// counts only queued blocks: bytes of the unfinished block appear once it is full or the writer
// calls NotifyWriteDone. Write ignores its position; Read positions are absolute stream positions.
#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Threads/PlatformSemaphore.h"
#include "Runtime/Persistence/FileSystem/MemoryFileData.h"

class RingBufferMemoryFileData final : public MemoryFileData
{
public:
    explicit RingBufferMemoryFileData(MemLabelIdentifier label);
    ~RingBufferMemoryFileData() override;

    // Takes effect only before the first block is allocated.
    void SetBlockSize(uint64_t size);
    // Raises the maximum; never lowers it.
    void SetMaxAllocatedBlocksCount(uint64_t count);
    void SetGrowable(bool growable) { m_Growable.store(growable, std::memory_order_relaxed); }
    // false wakes a waiting writer and reader and makes both sides return what they have.
    void SetBlocking(bool blocking);
    // Queues the unfinished block; the stream then only has reads left.
    void NotifyWriteDone();
    // Recycles the blocks that lie wholly before the stream position.
    void ConsumeReadBytes(uint64_t position);

    bool Lock(void** data) override;
    void Unlock(void*) override {}
    uint64_t Read(uint64_t position, uint64_t count, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t count, const void* source) override;
    bool SetLength(uint64_t) override { return true; }
    uint64_t Size() override;
    MemoryFileData* Clone() override { return nullptr; }

    uint64_t GetAllocatedBlocksCount();

private:
    uint8_t* GetNewWriteBlock();
    void QueueWriteBlock(uint64_t filled);

    uint64_t m_AllocatedBlocks = 0;
    uint64_t m_BlockSize = 32768;
    uint64_t m_MaxAllocatedBlocks = 4;
    uint64_t m_WriteOffset = 0;            // writer only
    uint8_t* m_CurrentWriteBlock = nullptr; // writer only
    std::atomic<uint64_t> m_Consumed{0};   // changed by the reader only
    uint64_t m_QueuedBytes = 0;
    std::vector<uint8_t*> m_QueuedBlocks;
    Mutex m_QueueLock;
    std::vector<uint8_t*> m_FreeBlocks;
    Mutex m_FreeLock;
    std::atomic<bool> m_Growable{true};
    bool m_WriteDone = false; // writer only
    std::atomic<bool> m_WriterShutDown{false};
    std::atomic<bool> m_WriterNoWait{false};
    PlatformSemaphore m_FreeBlockSemaphore;
    std::atomic<bool> m_ReaderShutDown{false};
    std::atomic<bool> m_ReaderNoWait{false};
    PlatformSemaphore m_DataSemaphore;
};
