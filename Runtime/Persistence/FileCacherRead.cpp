#include "Runtime/Persistence/FileCacherRead.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Persistence/FileSystem/FileSystemEntry.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"

#include <algorithm>

FileCacherRead::FileCacherRead(const std::string& path, size_t cacheSize, size_t)
    : m_CacheSize(cacheSize), m_Path(PathToAbsolutePath(path))
{
    m_FileSize = size_t(FileSystemEntry(m_Path.c_str()).Size());
    for (CacheBlock& block : m_Blocks)
        block.data = static_cast<uint8_t*>(TAVLO_MALLOC(kMemFile, m_CacheSize));
}

FileCacherRead::~FileCacherRead()
{
    AsyncReadWaitDone(&m_Commands[0]);
    AsyncReadWaitDone(&m_Commands[1]);
    for (CacheBlock& block : m_Blocks)
        TAVLO_FREE(kMemFile, block.data);
    AsyncReadForceCloseFile(m_Path);
}

void FileCacherRead::SetFileName(AsyncReadCommand& command) const
{
    // Written once: a rewrite of the same text would move the name's memory to this processor's
    // cache on every read, and the read thread compares it with its open files' names each time.
    if (command.fileName != m_Path)
        command.fileName = m_Path;
}

void FileCacherRead::Issue(int slot, uint32_t block, bool wait)
{
    CacheBlock& cache = m_Blocks[slot];
    cache.block = block;
    const size_t start = size_t(block) * m_CacheSize;
    cache.empty = start >= m_FileSize;
    if (cache.empty)
        return;
    AsyncReadCommand& command = m_Commands[slot];
    SetFileName(command);
    command.buffer = cache.data;
    command.size = std::min(m_CacheSize, m_FileSize - start);
    command.offset = start;
    if (wait)
        AsyncReadRequestAndWaitInPlace(&command);
    else
        AsyncReadRequest(&command);
}

int FileCacherRead::RequestBlock(uint32_t block)
{
    for (int slot = 0; slot < 2; ++slot)
    {
        if (m_Blocks[slot].block == int64_t(block))
        {
            // A failed read is retried rather than kept.
            if (!m_Blocks[slot].empty && m_Commands[slot].GetStatus() == AsyncReadCommand::kFailed)
                Issue(slot, block, true);
            return slot;
        }
    }
    int slot;
    if (m_Commands[1].GetStatus() != AsyncReadCommand::kQueued)
        slot = 1;
    else if (m_Commands[0].GetStatus() != AsyncReadCommand::kQueued)
        slot = 0;
    else
    {
        AsyncReadWaitDoneInPlace(&m_Commands[0]);
        slot = 0;
    }
    // The block is waited for before anything else is asked: read at once, on this thread when
    // the read thread is idle, rather than handed over ahead of the read-ahead.
    Issue(slot, block, true);
    return slot;
}

bool FileCacherRead::LockCacheBlock(uint32_t block, uint8_t** begin, uint8_t** end)
{
    const int slot = RequestBlock(block);
    const int other = 1 - slot;
    const size_t nextStart = (size_t(block) + 1) * m_CacheSize;
    // The block that a direct read ended at holds the tail of a large read: the reader is in a run
    // of them, whose next one takes its whole blocks directly again, so a read-ahead of the block
    // after would read it twice (and wake the read thread for nothing).
    const bool afterDirect = m_DirectEnd == size_t(block) * m_CacheSize;
    m_DirectEnd = SIZE_MAX;
    if (!afterDirect && m_Commands[other].GetStatus() != AsyncReadCommand::kQueued &&
        m_Blocks[other].block != int64_t(block) + 1 && !m_Blocks[other].locked && nextStart < m_FileSize)
        Issue(other, block + 1, false);

    CacheBlock& cache = m_Blocks[slot];
    cache.locked = true;
    *begin = *end = cache.data;
    if (cache.empty)
        return true;
    AsyncReadCommand& command = m_Commands[slot];
    AsyncReadWaitDoneInPlace(&command);
    if (command.GetStatus() != AsyncReadCommand::kCompleted)
        return false;
    *end = cache.data + command.size;
    return true;
}

void FileCacherRead::UnlockCacheBlock(uint32_t block)
{
    for (CacheBlock& cache : m_Blocks)
    {
        if (cache.block == int64_t(block))
            cache.locked = false;
    }
}

bool FileCacherRead::DirectRead(void* destination, size_t position, size_t size)
{
    if (position > m_FileSize || m_FileSize - position < size)
        ErrorString("m_FileSize - position < size");
    AsyncReadCommand& command = m_Commands[2];
    SetFileName(command);
    command.buffer = destination;
    command.size = size;
    command.offset = position;
    m_DirectEnd = position + size;
    AsyncReadRequestAndWaitInPlace(&command);
    return command.GetStatus() == AsyncReadCommand::kCompleted;
}
