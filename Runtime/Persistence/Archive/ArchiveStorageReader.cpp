#include "Runtime/Persistence/Archive/ArchiveStorageReader.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Persistence/FileSystem/MemoryFile.h"

namespace
{
using Header = ArchiveStorageHeader;

bool IsStream(const Header::StorageBlock& block)
{
    return block.IsStream();
}
} // namespace

ArchiveStorageReader::ByteBuffer::~ByteBuffer()
{
    if (m_Bytes != nullptr)
        TAVLO_FREE(kMemDynamicArray, m_Bytes);
}

bool ArchiveStorageReader::ByteBuffer::resize(size_t size)
{
    if (size > m_Capacity)
    {
        void* grown = realloc_internal(m_Bytes, size, kDefaultMemoryAlignment, kMemDynamicArray, kAllocateOptionMayFail,
                                       __FILE__, __LINE__);
        if (grown == nullptr)
            return false;
        m_Bytes = static_cast<uint8_t*>(grown);
        m_Capacity = size;
    }
    m_Size = size;
    return true;
}

ArchiveStorageReader::ArchiveStorageReader() : ThreadSharedObject(kMemFile) {}

ArchiveStorageReader::~ArchiveStorageReader()
{
    if (m_DirectoryAccumulator != nullptr)
        TAVLO_DELETE(m_DirectoryAccumulator, kMemFile);
    DestroyCachedBlocks();
    for (std::atomic<Decompressor*>& slot : m_Decompressors)
    {
        if (Decompressor* decompressor = slot.exchange(nullptr))
            TAVLO_DELETE(decompressor, kMemFile);
    }
    m_Accessor.Close();
}

// ---------------------------------------------------------------------------------------------
// Opening

int ArchiveStorageReader::Initialize(const char* path, uint64_t startOffset)
{
    return Initialize(FileSystemEntry(path), startOffset);
}

int ArchiveStorageReader::Initialize(const FileSystemEntry& entry, uint64_t startOffset)
{
    m_Entry = entry;
    if (!MakeStorageUsed())
        return -1;
    int result = ReadHeader(startOffset);
    if (result == 0)
        result = CheckBlocks();
    if (result != 0)
    {
        if (result == -1)
            ErrorString(Format("Unable to read header from archive file: %s", m_Entry.Path()).c_str());
        MakeStorageUnused();
        return result;
    }

    const size_t count = m_BlocksInfo.blocks.size();
    m_UncompressedBlockStarts.assign(count + 1, 0);
    m_CompressedBlockStarts.assign(count + 1, 0);
    for (size_t i = 0; i < count; ++i)
    {
        m_UncompressedBlockStarts[i + 1] = m_UncompressedBlockStarts[i] + m_BlocksInfo.blocks[i].uncompressedSize;
        m_CompressedBlockStarts[i + 1] = m_CompressedBlockStarts[i] + m_BlocksInfo.blocks[i].compressedSize;
    }

    // An estimate of the largest decoded block, for buffers sized ahead of the data. Empty blocks
    // say nothing about the ratio and are skipped; the result is clamped to 32 bits.
    float largest = 65536.0f;
    float ratio = FLT_MAX;
    for (const Header::StorageBlock& block : m_BlocksInfo.blocks)
    {
        if (!IsStream(block) && float(block.compressedSize) > largest)
            largest = float(block.compressedSize);
        if (block.uncompressedSize != 0)
            ratio = std::min(ratio, float(block.compressedSize) / float(block.uncompressedSize));
    }
    if (count == 0)
        m_MaxBlockSize = 0;
    else if (ratio == FLT_MAX)
        m_MaxBlockSize = uint32_t(largest);
    else if (ratio <= 0.0f || largest / ratio >= 4294967295.0f)
        m_MaxBlockSize = UINT32_MAX;
    else
        m_MaxBlockSize = uint32_t(largest / ratio);
    return 0;
}

int ArchiveStorageReader::ReadBlocksAndDirectory(ArchiveStream& stream)
{
    int result = Header::ReadBlocksInfo(stream, m_Header, m_BlocksInfo);
    if (result != 0)
        return result;
    if ((m_Header.flags & Header::kHeaderDirectoryInBlocksInfo) != 0)
        result = Header::ReadDirectoryInfo(stream, m_Header, m_DirectoryInfo);
    m_DirectoryComplete = result == 0;
    return result;
}

int ArchiveStorageReader::ReadCurrentBlocksInfo(ArchiveStream& stream)
{
    const int type = int(m_Header.flags & Header::kHeaderCompressionMask);
    if (type == 0)
        return ReadBlocksAndDirectory(stream);

    Decompressor* decompressor = CreateDecompressor(type, kMemTempAlloc);
    if (decompressor == nullptr)
        return -1;
    const uint64_t compressedSize = m_Header.compressedBlocksInfoSize;
    const uint64_t uncompressedSize = m_Header.uncompressedBlocksInfoSize;
    int result = 0;
    if (compressedSize > stream.Remaining())
        result = 1;
    else if (uncompressedSize > kMaxBlocksInfoSize)
        result = -1;
    std::vector<uint8_t> input, output;
    if (result == 0)
    {
        input.resize(size_t(compressedSize));
        output.resize(size_t(uncompressedSize));
        size_t consumed = input.size();
        size_t produced = output.size();
        if (!stream.Read(input.data(), compressedSize))
            result = 1;
        else if (!decompressor->DecompressMemory(input.data(), consumed, output.data(), produced) ||
                 produced != output.size())
            result = 1;
    }
    TAVLO_DELETE(decompressor, kMemTempAlloc);
    if (result != 0)
        return result;

    SingleBlockMemoryFileData* data = TAVLO_NEW(SingleBlockMemoryFileData, kMemTempAlloc)(
        kMemTempAlloc, output.empty() ? nullptr : output.data(), output.size(), false);
    MemoryFile blob(kMemTempAlloc, data, kReadPermission);
    data->Release();
    ArchiveStream blobStream(blob, 0, output.size());
    return ReadBlocksAndDirectory(blobStream);
}

int ArchiveStorageReader::ReadHeader(uint64_t startOffset)
{
    // Entries over an open file (a memory file) know their size only through the accessor.
    ArchiveStream stream(m_Accessor, startOffset, m_Accessor.Size());
    if (Header::ReadHeaderSignature(stream, m_Header) != 0)
        return -1;

    int result = 0;
    if (Header::CanReadAll(m_Header))
    {
        result = Header::ReadAll(stream, m_Header, m_BlocksInfo, m_DirectoryInfo);
        m_DirectoryComplete = result == 0;
    }
    else if (Header::CanReadHeaderAndBlocksInfo(m_Header))
    {
        result = Header::ReadHeaderAndBlocksInfo(stream, m_Header, m_BlocksInfo);
        m_DirectoryComplete = false;
    }
    else
    {
        result = Header::ReadHeader(stream, m_Header);
        if (result == 0 && !stream.Seek(Header::GetBlocksInfoOffset(m_Header)))
            result = 1;
        if (result == 0)
            result = ReadCurrentBlocksInfo(stream);
    }
    if (result != 0)
        return result;

    m_DataOffset = startOffset + Header::GetDataOffset(m_Header);
    if (m_Header.signature == Header::kSignatureWeb && !m_BlocksInfo.blocks.empty() &&
        m_BlocksInfo.blocks[0].compressedSize >= 9)
    {
        m_BlocksInfo.blocks[0].compressedSize -= 8;
        m_SkipLegacyStreamSize = true;
    }
    return 0;
}

int ArchiveStorageReader::CheckBlocks()
{
    // Blocks must lie inside the archive size it records, and a compressed chunk (decoded whole)
    // may claim at most kMaxChunkBlockSize bytes.
    uint64_t stored = 0;
    for (const Header::StorageBlock& block : m_BlocksInfo.blocks)
    {
        stored += block.compressedSize;
        const bool compressedChunk = !IsStream(block) && block.CompressionType() != 0 &&
                                     block.compressedSize != block.uncompressedSize;
        if (compressedChunk && block.uncompressedSize > kMaxChunkBlockSize)
            return -1;
        if (!IsStream(block) && block.CompressionType() == 0 && block.compressedSize != block.uncompressedSize)
            return -1;
    }
    if (m_Header.signature == Header::kSignature && m_Header.size != 0)
    {
        const uint64_t dataOffset = Header::GetDataOffset(m_Header);
        if (dataOffset > m_Header.size || stored > m_Header.size - dataOffset)
            return -1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Storage use

bool ArchiveStorageReader::MakeStorageUsed()
{
    AutoLock lock(m_StorageMutex);
    if (m_StorageUsers++ == 0)
    {
        if (!m_Accessor.Open(m_Entry, kReadPermission, kNormalBehavior))
        {
            ErrorString(Format("Unable to open archive file: %s", m_Entry.Path()).c_str());
            return false;
        }
    }
    return m_Accessor.IsOpen();
}

void ArchiveStorageReader::MakeStorageUnused()
{
    // The cache goes while the storage lock is held: a reader that makes the storage used again
    // meanwhile would otherwise fill and read blocks that this thread then frees under it.
    AutoLock lock(m_StorageMutex);
    if (m_StorageUsers > 0 && --m_StorageUsers == 0)
    {
        m_Accessor.Close();
        DestroyCachedBlocks();
    }
}

uint64_t ArchiveStorageReader::StoredLength()
{
    AutoLock lock(m_StorageMutex);
    const uint64_t size = m_Accessor.Size();
    const uint64_t start = m_DataOffset + (m_SkipLegacyStreamSize ? 8 : 0);
    return size > start ? size - start : 0;
}

bool ArchiveStorageReader::ReadFromStorage(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    uint8_t* to = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    if (m_SkipLegacyStreamSize)
    {
        // The stored stream is read as if the 8-byte size field after its 5 property bytes were absent.
        if (position < 5)
        {
            const uint64_t n = std::min<uint64_t>(size, 5 - position);
            uint64_t got = 0;
            AutoLock lock(m_StorageMutex);
            if (!m_Accessor.Read(m_DataOffset + position, n, to, &got))
            {
                *bytesRead = got;
                return false;
            }
            total += got;
            position += got;
            to += got;
            size -= got;
        }
        position += 8;
    }
    uint64_t got = 0;
    bool ok = true;
    if (size != 0)
    {
        AutoLock lock(m_StorageMutex);
        ok = m_Accessor.Read(m_DataOffset + position, size, to, &got);
    }
    *bytesRead = total + got;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Reading

bool ArchiveStorageReader::Read(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (position >= m_UncompressedBlockStarts.back())
        return false;
    const size_t first =
        size_t(std::upper_bound(m_UncompressedBlockStarts.begin(), m_UncompressedBlockStarts.end(), position) -
               m_UncompressedBlockStarts.begin()) -
        1;
    if (size == 0)
        return true;

    uint8_t* to = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    for (size_t index = first; index < m_BlocksInfo.blocks.size() && done < size; ++index)
    {
        const uint64_t blockSize = m_BlocksInfo.blocks[index].uncompressedSize;
        const uint64_t offset = index == first ? position - m_UncompressedBlockStarts[index] : 0;
        const uint32_t count = uint32_t(std::min(size - done, blockSize - offset));
        uint32_t got = 0;
        if (!ReadBlock(uint32_t(index), uint32_t(offset), count, to + done, &got))
        {
            if (bytesRead)
                *bytesRead = done + got;
            return false;
        }
        done += got;
        if (got == 0)
            break;
    }
    if (done != 0 && !m_DirectoryComplete.load(std::memory_order_acquire))
        TryToReadDirectoryFromBlockData(position, buffer, done);
    if (bytesRead)
        *bytesRead = done;
    return true;
}

bool ArchiveStorageReader::ReadBlock(uint32_t index, uint32_t offsetInBlock, uint32_t size, uint8_t* buffer,
                                     uint32_t* bytesRead)
{
    const Header::StorageBlock& info = m_BlocksInfo.blocks[index];
    *bytesRead = 0;
    if (info.CompressionType() == 0)
    {
        uint64_t got = 0;
        const bool ok = ReadFromStorage(m_CompressedBlockStarts[index] + offsetInBlock, size, buffer, &got);
        *bytesRead = uint32_t(got);
        return ok;
    }

    int fill = kCacheFilled;
    CachedBlock* block = AcquireCachedBlock(index, offsetInBlock);
    if (block == nullptr)
        block = AcquireAndPrefillUnusedBlock(index, &fill);
    if (block == nullptr)
        return fill >= 0;

    uint32_t copied = 0;
    while (copied < size)
    {
        const uint32_t at = offsetInBlock + copied;
        const uint32_t windowEnd = block->windowStart + uint32_t(block->data.size());
        if (at >= block->windowStart && at < windowEnd)
        {
            const uint32_t n = std::min(size - copied, windowEnd - at);
            memcpy(buffer + copied, block->data.data() + (at - block->windowStart), n);
            copied += n;
            continue;
        }
        fill = FillStreamCachedBlock(*block);
        if (fill < 0 || block->data.empty())
            break;
    }
    ReleaseCachedBlock(*block);
    *bytesRead = copied;
    return fill >= 0;
}

ArchiveStorageReader::CachedBlock* ArchiveStorageReader::AcquireCachedBlock(uint32_t index, uint32_t offsetInBlock)
{
    const bool stream = IsStream(m_BlocksInfo.blocks[index]);
    AutoLock lock(m_CacheMutex);
    for (CachedBlock* block : m_CachedBlocks)
    {
        if (block->blockIndex != index)
            continue;
        if (stream)
        {
            int32_t idle = 0;
            if (!block->busy.compare_exchange_strong(idle, 1, std::memory_order_acquire))
                continue;
            const uint32_t windowEnd = block->windowStart + uint32_t(block->data.size());
            if (block->blockIndex == index && offsetInBlock >= block->windowStart && offsetInBlock <= windowEnd)
            {
                block->users.fetch_add(1, std::memory_order_relaxed);
                block->lastUse = m_UseCounter++;
                return block;
            }
            block->busy.store(0, std::memory_order_release);
            continue;
        }
        // Raised under the mutex, so the block cannot be chosen for refilling while this thread
        // waits for its fill to finish.
        block->users.fetch_add(1, std::memory_order_relaxed);
        m_CacheMutex.Unlock();
        while (block->busy.load(std::memory_order_acquire) != 0)
            Thread::Sleep(0.01);
        m_CacheMutex.Lock();
        if (block->blockIndex != index)
        {
            block->users.fetch_sub(1, std::memory_order_release);
            return nullptr; // its fill failed; the caller fills a block of its own
        }
        block->lastUse = m_UseCounter++;
        return block;
    }
    return nullptr;
}

ArchiveStorageReader::CachedBlock* ArchiveStorageReader::AcquireAndPrefillUnusedBlock(uint32_t index, int* fillResult)
{
    CachedBlock* block = nullptr;
    {
        AutoLock lock(m_CacheMutex);
        for (CachedBlock* candidate : m_CachedBlocks)
        {
            int32_t idle = 0;
            if (candidate->users.load(std::memory_order_acquire) != 0 ||
                !candidate->busy.compare_exchange_strong(idle, 1, std::memory_order_acquire))
                continue;
            if (candidate->users.load(std::memory_order_acquire) == 0 &&
                (block == nullptr || candidate->lastUse < block->lastUse))
            {
                if (block != nullptr)
                    block->busy.store(0, std::memory_order_release);
                block = candidate;
            }
            else
            {
                candidate->busy.store(0, std::memory_order_release);
            }
        }
        if (block == nullptr)
        {
            block = TAVLO_NEW(CachedBlock, kMemFile);
            m_CachedBlocks.push_back(block);
        }
        ReinitCachedBlock(*block, index);
        block->lastUse = m_UseCounter++;
        block->users.store(1, std::memory_order_relaxed);
    }

    const bool stream = IsStream(m_BlocksInfo.blocks[index]);
    const int result = stream ? FillStreamCachedBlock(*block) : FillChunkCachedBlock(*block);
    if (fillResult)
        *fillResult = result;
    if (result < 0 || (!stream && result == kCacheShort))
    {
        AutoLock lock(m_CacheMutex);
        ReinitCachedBlock(*block, UINT32_MAX);
        block->users.fetch_sub(1, std::memory_order_relaxed);
        block->busy.store(0, std::memory_order_release);
        return nullptr;
    }
    if (!stream)
        block->busy.store(0, std::memory_order_release);
    return block;
}

void ArchiveStorageReader::ReinitCachedBlock(CachedBlock& block, uint32_t index)
{
    const size_t count = m_BlocksInfo.blocks.size();
    const Header::StorageBlock* old = block.blockIndex < count ? &m_BlocksInfo.blocks[block.blockIndex] : nullptr;
    const Header::StorageBlock* next = index < count ? &m_BlocksInfo.blocks[index] : nullptr;
    const bool nextStream = next != nullptr && IsStream(*next) && next->CompressionType() != 0;
    if (block.streamContext != nullptr && old != nullptr &&
        !(nextStream && next->CompressionType() == old->CompressionType()))
    {
        if (Decompressor* decompressor = GetDecompressor(old->CompressionType()))
            decompressor->DecompressStreamDeinit(block.streamContext);
        block.streamContext = nullptr;
    }
    block.blockIndex = index;
    block.windowStart = 0;
    block.data.clear();
    if (nextStream)
    {
        if (Decompressor* decompressor = GetDecompressor(next->CompressionType()))
        {
            if (!decompressor->DecompressStreamInit(block.streamContext))
                block.streamContext = nullptr;
            else
                decompressor->LimitStreamOutput(block.streamContext, next->uncompressedSize);
        }
    }
    block.input.clear();
    block.inputPos = 0;
    block.inputConsumed = 0;
    block.lastUse = m_UseCounter;
}

int ArchiveStorageReader::FillChunkCachedBlock(CachedBlock& block)
{
    const Header::StorageBlock& info = m_BlocksInfo.blocks[block.blockIndex];
    const int type = info.CompressionType();
    Decompressor* decompressor = GetDecompressor(type);
    if (decompressor == nullptr && type != 0)
        return kCacheFailed;
    const uint64_t start = m_CompressedBlockStarts[block.blockIndex];
    // Nothing is sized from stored sizes the stream cannot hold (yet: a downloading archive grows).
    if (start + info.compressedSize > StoredLength())
        return kCacheShort;
    if (!block.data.resize(info.uncompressedSize))
        return kCacheFailed;
    uint64_t got = 0;
    if (type == 0 || info.compressedSize == info.uncompressedSize)
    {
        if (!ReadFromStorage(start, info.compressedSize, block.data.data(), &got))
            return kCacheReadFailed;
        if (got != info.compressedSize)
            return kCacheShort;
    }
    else
    {
        if (!block.input.resize(info.compressedSize))
            return kCacheFailed;
        if (!ReadFromStorage(start, info.compressedSize, block.input.data(), &got))
            return kCacheReadFailed;
        if (got != info.compressedSize)
            return kCacheShort;
        size_t consumed = block.input.size();
        size_t produced = block.data.size();
        if (!decompressor->DecompressMemory(block.input.data(), consumed, block.data.data(), produced) ||
            produced != info.uncompressedSize)
            return kCacheFailed;
        block.input.clear();
    }
    block.windowStart = 0;
    return kCacheFilled;
}

int ArchiveStorageReader::FillStreamCachedBlock(CachedBlock& block)
{
    const Header::StorageBlock& info = m_BlocksInfo.blocks[block.blockIndex];
    const int type = info.CompressionType();
    Decompressor* decompressor = GetDecompressor(type);
    if (decompressor == nullptr && type != 0)
        return kCacheFailed;
    if (decompressor != nullptr && block.streamContext == nullptr)
        return kCacheFailed;
    const bool copyMode = decompressor == nullptr;

    const uint32_t start = block.windowStart + uint32_t(block.data.size());
    const uint32_t wanted = std::min(info.uncompressedSize - std::min(start, info.uncompressedSize), kStreamWindowSize);
    block.windowStart = start;
    if (!block.data.resize(wanted))
        return kCacheFailed;

    uint32_t produced = 0;
    int result = kCacheFilled;
    while (produced < wanted)
    {
        if (block.inputPos >= block.input.size() && block.inputConsumed < info.compressedSize)
        {
            const uint32_t n = std::min(info.compressedSize - block.inputConsumed, kStreamWindowSize);
            if (!block.input.resize(n))
            {
                result = kCacheFailed;
                break;
            }
            uint64_t got = 0;
            if (!ReadFromStorage(m_CompressedBlockStarts[block.blockIndex] + block.inputConsumed, n, block.input.data(),
                                 &got))
            {
                result = kCacheReadFailed;
                break;
            }
            block.input.resize(size_t(got));
            block.inputPos = 0;
            block.inputConsumed += uint32_t(got);
        }
        const size_t available = block.input.size() - block.inputPos;
        const bool atEnd =
            block.inputConsumed >= info.compressedSize && start + wanted >= info.uncompressedSize;
        if (available == 0 && (!atEnd || copyMode))
        {
            result = kCacheShort;
            break;
        }
        size_t consumed = available;
        size_t output = wanted - produced;
        if (copyMode)
        {
            consumed = output = std::min(available, output);
            memcpy(block.data.data() + produced, block.input.data() + block.inputPos, output);
        }
        else
        {
            if (!decompressor->DecompressStream(block.streamContext,
                                                available != 0 ? block.input.data() + block.inputPos : nullptr,
                                                consumed, block.data.data() + produced, output, atEnd))
            {
                result = kCacheFailed;
                break;
            }
            if (consumed == 0 && output == 0)
            {
                result = kCacheShort;
                break;
            }
        }
        block.inputPos += uint32_t(consumed);
        produced += uint32_t(output);
    }
    block.data.resize(produced);
    return produced == wanted ? kCacheFilled : result;
}

void ArchiveStorageReader::ReleaseCachedBlock(CachedBlock& block)
{
    const bool stream = block.blockIndex < m_BlocksInfo.blocks.size() && IsStream(m_BlocksInfo.blocks[block.blockIndex]);
    block.users.fetch_sub(1, std::memory_order_release);
    if (stream)
        block.busy.store(0, std::memory_order_release);
}

void ArchiveStorageReader::DestroyCachedBlock(CachedBlock* block)
{
    if (block->streamContext != nullptr && block->blockIndex < m_BlocksInfo.blocks.size())
    {
        if (Decompressor* decompressor = GetDecompressor(m_BlocksInfo.blocks[block->blockIndex].CompressionType()))
            decompressor->DecompressStreamDeinit(block->streamContext);
    }
    TAVLO_DELETE(block, kMemFile);
}

void ArchiveStorageReader::DestroyCachedBlocks()
{
    AutoLock lock(m_CacheMutex);
    for (CachedBlock* block : m_CachedBlocks)
        DestroyCachedBlock(block);
    m_CachedBlocks.clear();
}

size_t ArchiveStorageReader::GetCachedBlockCount()
{
    AutoLock lock(m_CacheMutex);
    return m_CachedBlocks.size();
}

Decompressor* ArchiveStorageReader::GetDecompressor(int compressionType)
{
    if (compressionType <= 0 || compressionType >= 5)
        return nullptr;
    std::atomic<Decompressor*>& slot = m_Decompressors[compressionType];
    Decompressor* existing = slot.load(std::memory_order_acquire);
    if (existing != nullptr)
        return existing;
    Decompressor* created = CreateDecompressor(compressionType, kMemFile);
    if (created == nullptr)
        return nullptr;
    if (!slot.compare_exchange_strong(existing, created, std::memory_order_acq_rel))
    {
        TAVLO_DELETE(created, kMemFile);
        return existing;
    }
    return created;
}

// ---------------------------------------------------------------------------------------------
// Directory

bool ArchiveStorageReader::TryReadDirectoryInfoFromFile(IFile& file)
{
    ArchiveStream stream(file, 0, file.Size());
    ArchiveStorageHeader::DirectoryInfo directory;
    if (Header::ReadDirectoryInfo(stream, m_Header, directory) != 0)
        return false;
    m_DirectoryInfo = std::move(directory);
    return true;
}

void ArchiveStorageReader::TryToReadDirectoryFromBlockData(uint64_t position, const void* data, uint64_t size)
{
    AutoLock lock(m_DirectoryMutex);
    if (m_DirectoryComplete.load(std::memory_order_relaxed))
        return;
    bool complete = false;
    if (position == 0 && m_DirectoryAccumulator == nullptr)
    {
        SingleBlockMemoryFileData* block = TAVLO_NEW(SingleBlockMemoryFileData, kMemTempAlloc)(
            kMemTempAlloc, const_cast<void*>(data), size, false);
        MemoryFile file(kMemTempAlloc, block, kReadPermission);
        block->Release();
        complete = TryReadDirectoryInfoFromFile(file);
    }
    if (!complete)
    {
        if (m_DirectoryAccumulator == nullptr)
            m_DirectoryAccumulator = TAVLO_NEW(MemoryFile, kMemFile)(kMemFile, nullptr, kReadWritePermission);
        // Only bytes that continue the accumulated prefix are taken: a gap would parse as zeros.
        const uint64_t have = m_DirectoryAccumulator->Size();
        if (position <= have && position + size > have)
        {
            const uint64_t skip = have - position;
            m_DirectoryAccumulator->Write(have, size - skip, static_cast<const uint8_t*>(data) + skip, nullptr);
        }
        complete = TryReadDirectoryInfoFromFile(*m_DirectoryAccumulator);
        if (complete)
        {
            TAVLO_DELETE(m_DirectoryAccumulator, kMemFile);
            m_DirectoryAccumulator = nullptr;
        }
    }
    if (complete)
        m_DirectoryComplete.store(true, std::memory_order_release);
}

const ArchiveStorageHeader::Node* ArchiveStorageReader::FindNode(const char* path) const
{
    const size_t length = strlen(path);
    for (const Header::Node& node : m_DirectoryInfo.nodes)
    {
        if (node.path.size() == length && memcmp(node.path.data(), path, length) == 0)
            return &node;
    }
    return nullptr;
}

bool ArchiveStorageReader::Enumerate(const char* prefix, std::vector<FileEntryInfo>* entries, uint32_t flags) const
{
    if (entries == nullptr)
        return false;
    const size_t prefixLength = strlen(prefix);
    bool matched = false;
    for (const Header::Node& node : m_DirectoryInfo.nodes)
    {
        const bool match = prefixLength == 0 || node.path.compare(0, prefixLength, prefix) == 0;
        if (!match)
        {
            if (matched)
                break;
            continue;
        }
        matched = true;
        FileEntryInfo info;
        info.path = node.path.substr(0, kMaxFileSystemPathLength);
        info.size = node.size;
        if (flags != 0)
        {
            const size_t slash = info.path.rfind('/');
            const std::string name = slash == std::string::npos ? info.path : info.path.substr(slash + 1);
            if ((flags & kFileEnumerationSkipFiles) != 0)
                continue;
            if ((flags & kFileEnumerationSkipSystem) != 0 &&
                ((!name.empty() && name[0] == '.') || StrICmp(name.c_str(), "cvs") == 0 ||
                 (!name.empty() && name.back() == '~')))
                continue;
            if ((flags & kFileEnumerationSkipTemporary) != 0 && EndsWithCaseInsensitive(name.c_str(), name.size(), ".tmp", 4))
                continue;
        }
        entries->push_back(std::move(info));
    }
    return true;
}

bool ArchiveStorageReader::HasStreamBlocks() const
{
    for (const Header::StorageBlock& block : m_BlocksInfo.blocks)
    {
        if (IsStream(block) && block.CompressionType() != 0)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// ArchiveReadFile

ArchiveReadFile::ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveStorageHeader::Node* node)
    : m_Reader(reader), m_Node(node)
{
    m_Reader->Retain();
    m_Reader->MakeStorageUsed();
}

ArchiveReadFile::~ArchiveReadFile()
{
    ArchiveReadFile::Close();
}

bool ArchiveReadFile::Close()
{
    if (m_Reader != nullptr)
    {
        m_Reader->MakeStorageUnused();
        m_Reader->Release();
        m_Reader = nullptr;
    }
    return true;
}

bool ArchiveReadFile::Read(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (m_Reader == nullptr || position > m_Node->size)
        return false;
    uint64_t got = 0;
    const bool ok = m_Reader->Read(m_Node->offset + position, std::min(size, m_Node->size - position), buffer, &got);
    m_Position = position + (ok ? got : 0);
    if (bytesRead)
        *bytesRead = ok ? got : 0;
    return ok;
}

bool ArchiveReadFile::Read(uint64_t size, void* buffer, uint64_t* bytesRead)
{
    return Read(m_Position, size, buffer, bytesRead);
}

bool ArchiveReadFile::Seek(int64_t offset, FileOrigin origin)
{
    uint64_t target;
    if (origin == kFileOriginEnd)
        target = m_Node->size - uint64_t(offset);
    else if (origin == kFileOriginCurrent)
        target = m_Position + uint64_t(offset);
    else
        target = uint64_t(offset);
    if (target >= m_Node->size)
        return false;
    m_Position = target;
    return true;
}
