/*
 * Builds an archive on disk from the caller's bytes, compressing them chunk by chunk or as a
 * stream and recording each stored block and node for the directory. Initialize opens the output,
 * BeginBlock sets up compression, the append calls feed StoreChunk or StoreStream, and Finalize
 * flushes the rest, writes the directory and puts the header in last. Data and directory go out
 * through WriteOut, which keeps the file position. Bytes that do not fill a chunk wait in
 * m_Pending, so one chunk may span several nodes. Node offsets count uncompressed bytes and are
 * tracked apart from the data, so the caller must append exactly what it declares.
 */
#include "Runtime/Persistence/Archive/ArchiveStorageCreator.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Persistence/FileSystem/MemoryFile.h"

namespace
{
using Header = ArchiveStorageHeader;
// Serves both as the compressor's output buffer for streams and as the piece size when a file is
// read into a streamed block.
constexpr uint64_t kStreamOutputSize = 131072;
constexpr uint64_t kCopyPieceSize = 32768;
// Block records hold their sizes in 32 bits, so a streamed block is finished and a new one begun
// before its uncompressed size would pass this value.
constexpr uint64_t kMaxStreamBlockSize = 4294967295u;

void LogError(const std::string& message)
{
    ErrorString(message.c_str());
}
} // namespace

ArchiveStorageCreator::~ArchiveStorageCreator()
{
    // Closing comes first so that the outputs are not held open while they are deleted.
    m_Accessor.Close();
    if (!m_Finished)
        DeleteOutputs();
    ReleaseCompressor();
}

void ArchiveStorageCreator::ReleaseCompressor()
{
    if (m_Compressor != nullptr)
    {
        // The stream state was made by this compressor and needs it for its own teardown, so it
        // goes first.
        if (m_CompressorStream != nullptr)
            m_Compressor->CompressStreamDeinit(m_CompressorStream);
        TAVLO_DELETE(m_Compressor, kMemFile);
    }
    m_Compressor = nullptr;
    m_CompressorStream = nullptr;
}

void ArchiveStorageCreator::DeleteOutputs()
{
    // Both paths derive from m_Path, which must still be the one the files were created under.
    if (m_CreatedArchive)
        FileSystemEntry(m_Path.c_str()).Delete(false);
    if (m_CreatedTemporary)
        FileSystemEntry(TemporaryPath().c_str()).Delete(false);
    m_CreatedArchive = m_CreatedTemporary = false;
}

// Returns false so that an error path can log and leave in one statement. The file is closed
// before it is deleted.
bool ArchiveStorageCreator::Fail()
{
    m_Accessor.Close();
    DeleteOutputs();
    return false;
}

// Moves the position by the bytes actually written, so it stays true to the file even after a
// short write, which counts as failure. An empty write succeeds without touching the file;
// StoreStream relies on this when the compressor yields no output yet.
bool ArchiveStorageCreator::WriteOut(const void* data, uint64_t size)
{
    uint64_t written = 0;
    const bool ok = size == 0 || m_Accessor.Write(m_WritePosition, size, data, &written);
    m_WritePosition += written;
    return ok && written == size;
}

// Goes by the node declared last, which need not be the one reaching furthest when AppendRawNode
// was given offsets out of order.
uint64_t ArchiveStorageCreator::LastNodeEnd() const
{
    if (m_DirectoryInfo.nodes.empty())
        return 0;
    const Header::Node& last = m_DirectoryInfo.nodes.back();
    return last.offset + last.size;
}

bool ArchiveStorageCreator::Initialize(const std::string& archivePath, bool blocksInfoAtStart)
{
    m_Accessor.Close();
    // The leftovers of an unfinished archive are deleted while m_Path still names them.
    if (!m_Finished)
        DeleteOutputs();
    m_Path = archivePath;
    m_NodeIndices.clear();
    m_Header = Header::Header();
    m_BlocksInfo = Header::BlocksInfo();
    m_DirectoryInfo = Header::DirectoryInfo();
    m_TotalStoredSize = 0;
    m_Finished = false;
    m_BlockOpen = false;
    m_Pending.clear();
    if (!blocksInfoAtStart)
        m_Header.flags |= Header::kHeaderBlocksInfoAtEnd;
    m_Crc = blocksInfoAtStart ? CRCBegin() : 0;

    // The size of the blocks info is unknown until the last block is stored, so data that must
    // follow it cannot be written in its final place yet.
    const std::string target = blocksInfoAtStart ? TemporaryPath() : m_Path;
    if (!m_Accessor.Open(FileSystemEntry(target.c_str()), kWritePermission, kNormalBehavior))
    {
        LogError(Format("Unable to open archive file for writing: '%s'", target.c_str()));
        return Fail();
    }
    (blocksInfoAtStart ? m_CreatedTemporary : m_CreatedArchive) = true;
    m_WritePosition = 0;
    if (!blocksInfoAtStart)
    {
        // The header can be reserved now because its length depends on the signature and version
        // texts, not on the sizes still to come.
        const uint64_t headerSize = Header::GetHeaderSize(m_Header);
        if (!m_Accessor.SetLength(headerSize))
        {
            LogError(Format("Unable to reserve header in the archive file: '%s'", m_Path.c_str()));
            return Fail();
        }
        m_WritePosition = headerSize;
    }
    return true;
}

// Sets the state that the following appends work with. A compressor is kept between blocks of the
// same type and replaced when the type changes. If setting one up fails, no block is open and
// later appends are refused.
bool ArchiveStorageCreator::BeginBlock(bool stream, CompressionType type, CompressionLevel level, uint32_t chunkSize)
{
    // The previous block is flushed while its flags and compressor are still in place, since
    // StoreCurrentBlock depends on them.
    if (m_BlockOpen && !StoreCurrentBlock(true))
        return false;
    m_BlockOpen = false;

    if (m_Compressor != nullptr)
    {
        const bool sameType = m_Compressor->GetType() == type;
        if (sameType && stream)
        {
            // A reused compressor has its stream set up again, as the level may differ. If that
            // fails the stream is dropped, and the null pointer makes the check further down try
            // once more.
            if (!m_Compressor->CompressStreamInit(m_CompressorStream, level))
            {
                m_Compressor->CompressStreamDeinit(m_CompressorStream);
                m_CompressorStream = nullptr;
            }
        }
        else if (!sameType)
        {
            ReleaseCompressor();
        }
    }
    // A chunk size of 0 becomes 1, because with 0 AppendData would take no bytes per round and
    // never end.
    m_ChunkSize = chunkSize != 0 ? chunkSize : 1;
    m_CompressionLevel = level;
    if (type != kCompressionNone && m_Compressor == nullptr)
    {
        m_Compressor = CreateCompressor(type, kMemFile);
        if (m_Compressor == nullptr)
            return false;
    }
    if (stream && m_Compressor != nullptr && m_CompressorStream == nullptr &&
        !m_Compressor->CompressStreamInit(m_CompressorStream, level))
        return false;

    m_CurrentBlockUncompressedSize = 0;
    m_CurrentBlockStoredSize = 0;
    // StoreChunk and StoreStream copy these flags into the block records, with the compression
    // type in the masked bits.
    m_CurrentBlockFlags = uint16_t((stream ? int(Header::kBlockStreamed) : 0) | (int(type) & Header::kBlockCompressionMask));
    m_BlockOpen = true;
    return true;
}

bool ArchiveStorageCreator::CheckBlockIsInitialized()
{
    if (m_BlockOpen)
        return true;
    LogError(Format("BeginBlock must be called before adding any data to the archive '%s'!", m_Path.c_str()));
    return false;
}

bool ArchiveStorageCreator::AppendNode(const std::string& path, uint32_t flags, uint64_t size)
{
    return AppendRawNode(path, flags, LastNodeEnd(), size);
}

bool ArchiveStorageCreator::AppendRawNode(const std::string& path, uint32_t flags, uint64_t offset, uint64_t size)
{
    if (m_NodeIndices.count(path) != 0)
    {
        LogError(Format("Node '%s' already exists in the archive", path.c_str()));
        return false;
    }
    for (const Header::Node& node : m_DirectoryInfo.nodes)
    {
        // Ranges are half open, so touching nodes pass. Next to a node at 0 of size 100, a new one
        // at 100 is accepted because 100 < 100 is false, while one at 90 of size 20 is refused
        // because 90 < 100 and 0 < 110.
        if (offset < node.offset + node.size && node.offset < offset + size)
        {
            LogError(Format("Node '%s' overlaps with existing node '%s' in the archive", path.c_str(), node.path.c_str()));
            return false; // not registered: the path stays free for a correct declaration
        }
    }
    m_NodeIndices[path] = m_DirectoryInfo.nodes.size();
    Header::Node node;
    node.offset = offset;
    node.size = size;
    node.flags = flags;
    node.path = path;
    m_DirectoryInfo.nodes.push_back(std::move(node));
    return true;
}

bool ArchiveStorageCreator::AppendData(const std::string& path, uint32_t flags, const void* data, uint64_t size)
{
    // The node is declared first, so a duplicate or overlapping one stops the call before any byte
    // is stored.
    return AppendNode(path, flags, size) && AppendData(data, size);
}

bool ArchiveStorageCreator::AppendData(const void* data, uint64_t size)
{
    if (!CheckBlockIsInitialized())
        return false;
    const uint8_t* from = static_cast<const uint8_t*>(data);
    if ((m_CurrentBlockFlags & Header::kBlockStreamed) != 0)
    {
        // Bytes still waiting here would go out after the new ones and break the data order, so
        // the call is refused.
        if (!m_Pending.empty())
        {
            LogError("Compression buffer must not be used for the streamed block!");
            return false;
        }
        // Stream data from memory goes out without a copy, split where a block would overflow.
        while (size > 0)
        {
            // When the block is exactly full, room is 0 and this pass stores nothing but finishes
            // the block, which resets the count and gives the next pass full room.
            const uint64_t room = kMaxStreamBlockSize - m_CurrentBlockUncompressedSize;
            const uint64_t n = std::min(size, room);
            if (!StoreStream(from, size_t(n), n < size))
                return false;
            from += n;
            size -= n;
        }
        return true;
    }
    while (size > 0)
    {
        // With a chunk size of 100 and 30 bytes waiting, an append of 250 first takes 70 to
        // complete that chunk, then stores 100 directly and leaves 80 waiting.
        const uint64_t n = std::min<uint64_t>(size, m_ChunkSize - m_Pending.size());
        if (m_Pending.empty() && n == m_ChunkSize)
        {
            // Whole chunks are compressed straight from the caller's bytes.
            if (!StoreChunk(from, size_t(n)))
                return false;
        }
        else
        {
            m_Pending.insert(m_Pending.end(), from, from + n);
            if (m_Pending.size() == m_ChunkSize)
            {
                if (!StoreChunk(m_Pending.data(), m_Pending.size()))
                    return false;
                m_Pending.clear();
            }
        }
        from += n;
        size -= n;
    }
    return true;
}

bool ArchiveStorageCreator::AppendDataFromFile(const std::string& sourcePath, const std::string& nodePath,
                                               uint32_t flags)
{
    if (!CheckBlockIsInitialized())
        return false;
    const FileSystemEntry source(sourcePath.c_str());
    // A directory becomes a node of size 0 without data. For a file the size is measured once, and
    // exactly that many bytes are read below.
    const bool folder = source.IsDir();
    const uint64_t size = folder ? 0 : source.Size();
    const bool declared = AppendRawNode(nodePath, folder ? flags | Header::kNodeDirectory : flags, LastNodeEnd(), size);
    if (!declared || folder)
        return declared;

    FileAccessor file;
    if (!file.Open(source, kReadPermission, kNormalBehavior))
        return false;
    const bool stream = (m_CurrentBlockFlags & Header::kBlockStreamed) != 0;
    const uint64_t piece = stream ? kStreamOutputSize : m_ChunkSize;
    for (uint64_t done = 0; done < size;)
    {
        // In a chunked block the read only tops up the waiting chunk, for example by 70 bytes when
        // 30 of 100 are there. A streamed block passes each piece on at once.
        const uint64_t n = std::min(piece - (stream ? 0 : m_Pending.size()), size - done);
        const size_t at = m_Pending.size();
        m_Pending.resize(at + size_t(n));
        uint64_t got = 0;
        // A short read is a failure because the node is already declared with the full size. The
        // buffer is cut back to the bytes that were valid before.
        if (!file.Read(done, n, m_Pending.data() + at, &got) || got != n)
        {
            m_Pending.resize(at);
            LogError(Format("Failed to read data from file '%s' when adding to the archive '%s'!", sourcePath.c_str(),
                            m_Path.c_str()));
            return false;
        }
        done += n;
        // A partly filled chunk stays in m_Pending for the next append or for the flush in
        // BeginBlock or Finalize.
        if ((stream || m_Pending.size() == m_ChunkSize) && !StoreCurrentBlock(false))
            return false;
    }
    return true;
}

// Sends out what waits in m_Pending. Chunked blocks ignore finish, since each stored chunk is a
// complete record; for a stream it decides whether the record is closed.
bool ArchiveStorageCreator::StoreCurrentBlock(bool finish)
{
    if (!CheckBlockIsInitialized())
        return false;
    if ((m_CurrentBlockFlags & Header::kBlockStreamed) == 0)
    {
        const bool ok = StoreChunk(m_Pending.data(), m_Pending.size());
        m_Pending.clear();
        return ok;
    }
    size_t at = 0;
    // With 100 bytes of room and 131072 waiting, the first 100 finish the current block and the
    // other 130972 go to the next. An exact fit does not enter the loop and leaves the block open
    // unless finish is set.
    while (m_Pending.size() - at > kMaxStreamBlockSize - m_CurrentBlockUncompressedSize)
    {
        const size_t n = size_t(kMaxStreamBlockSize - m_CurrentBlockUncompressedSize);
        if (!StoreStream(m_Pending.data() + at, n, true))
            return false;
        at += n;
    }
    const bool ok = StoreStream(m_Pending.data() + at, m_Pending.size() - at, finish);
    m_Pending.clear();
    return ok;
}

bool ArchiveStorageCreator::StoreChunk(const uint8_t* data, size_t size)
{
    if (size == 0)
        return true;
    // The checksum covers the bytes before compression, so it is fed from the input and not from
    // what is written.
    if (!BlocksInfoAtEnd())
        m_Crc = CRCFeed(m_Crc, data, size);

    const uint8_t* stored = data;
    size_t storedSize = size;
    int type = m_CurrentBlockFlags & Header::kBlockCompressionMask;
    if (m_Compressor != nullptr)
    {
        m_Output.resize(size);
        size_t compressed = m_Output.size();
        // Equal size is no gain: a chunk of 1000 bytes that compresses to 1000 is stored as it is.
        if (m_Compressor->CompressMemory(data, size, m_Output.data(), compressed, m_CompressionLevel) &&
            compressed < size)
        {
            stored = m_Output.data();
            storedSize = compressed;
        }
        else
        {
            // The record must tell how this one chunk was stored. The block's own flags stay
            // unchanged, so the next chunk is tried with compression again.
            type = kCompressionNone;
        }
    }
    else
    {
        type = kCompressionNone;
    }
    if (!WriteOut(stored, storedSize))
    {
        LogError(Format("Failed to write compressed chunk to the archive '%s'!", m_Path.c_str()));
        return false;
    }
    m_TotalStoredSize += storedSize;
    Header::StorageBlock block;
    // The casts lose nothing, as a chunk is at most m_ChunkSize long and that comes from a 32-bit
    // value.
    block.uncompressedSize = uint32_t(size);
    block.compressedSize = uint32_t(storedSize);
    block.flags = uint16_t((m_CurrentBlockFlags & ~Header::kBlockCompressionMask) | type);
    m_BlocksInfo.blocks.push_back(block);
    m_CurrentBlockUncompressedSize = 0;
    m_CurrentBlockStoredSize = 0;
    return true;
}

bool ArchiveStorageCreator::StoreStream(const uint8_t* data, size_t size, bool finish)
{
    // Finishing without data must still go through, because the compressor may hold output back
    // and the record has to be closed.
    if (size == 0 && !finish)
        return true;
    if (!BlocksInfoAtEnd())
        m_Crc = CRCFeed(m_Crc, data, size);

    uint64_t written = 0;
    if (m_Compressor == nullptr)
    {
        if (!WriteOut(data, size))
        {
            LogError(Format("Failed to write compressed stream to the archive '%s'!", m_Path.c_str()));
            return false;
        }
        written = size;
    }
    else
    {
        size_t consumed = 0;
        m_Output.resize(kStreamOutputSize);
        for (;;)
        {
            const size_t left = size - consumed;
            size_t in = left;
            size_t out = m_Output.size();
            // The sizes available go in through in and out, and the amounts used come back in
            // them. The last argument asks for the end of the stream and turns true only when all
            // input is consumed.
            if (!m_Compressor->CompressStream(m_CompressorStream, left != 0 ? data + consumed : nullptr, in,
                                              m_Output.data(), out, left == 0))
            {
                LogError(Format("Failed to compress stream when creating archive '%s'!", m_Path.c_str()));
                return false;
            }
            if (!WriteOut(m_Output.data(), out))
            {
                LogError(Format("Failed to write compressed stream to the archive '%s'!", m_Path.c_str()));
                return false;
            }
            consumed += in;
            written += out;
            if (consumed < size)
                continue;
            // Without finish the loop stops once the input is consumed, and whatever the
            // compressor still holds comes out in a later call. With finish it goes on until a
            // round neither takes nor gives bytes.
            if (!finish || (in == 0 && out == 0))
                break;
        }
    }
    m_TotalStoredSize += written;
    m_CurrentBlockUncompressedSize += uint32_t(size);
    m_CurrentBlockStoredSize += uint32_t(written);
    // One record sums up all calls since the last finish. A block that received no data leaves no
    // record.
    if (finish && m_CurrentBlockUncompressedSize != 0)
    {
        Header::StorageBlock block;
        block.uncompressedSize = m_CurrentBlockUncompressedSize;
        block.compressedSize = m_CurrentBlockStoredSize;
        block.flags = m_CurrentBlockFlags;
        m_BlocksInfo.blocks.push_back(block);
        m_CurrentBlockUncompressedSize = 0;
        m_CurrentBlockStoredSize = 0;
    }
    return true;
}

bool ArchiveStorageCreator::StoreDirectory()
{
    // The size is computed ahead and compared with what the writers produce, because the header's
    // sizes and the offsets derived from them depend on it.
    const uint64_t blobSize = Header::GetBlocksInfoSize(m_BlocksInfo) + Header::GetDirectoryInfoSize(m_DirectoryInfo);
    MemoryFile blob(kMemTempAlloc, nullptr, kReadWritePermission);
    ArchiveStream stream(blob);
    if (!Header::WriteBlocksInfo(stream, m_BlocksInfo) || !Header::WriteDirectoryInfo(stream, m_DirectoryInfo) ||
        blob.Size() != blobSize)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(blobSize));
    uint64_t got = 0;
    if (!blob.Read(0, blobSize, bytes.data(), &got) || got != blobSize || !WriteOut(bytes.data(), blobSize))
        return false;

    // The blob is stored uncompressed, so both of its sizes are equal.
    m_Header.flags = (m_Header.flags & ~0x7Fu) | Header::kHeaderDirectoryInBlocksInfo;
    m_Header.compressedBlocksInfoSize = m_Header.uncompressedBlocksInfoSize = uint32_t(blobSize);
    m_Header.size = blobSize + Header::GetHeaderSize(m_Header) + m_TotalStoredSize;
    return true;
}

bool ArchiveStorageCreator::Finalize(uint32_t* crc)
{
    // Needs an open block: without a successful BeginBlock the flush fails and the outputs are
    // deleted.
    if (!StoreCurrentBlock(true))
    {
        LogError(Format("Unable to process final block of to archive file: '%s'", m_Path.c_str()));
        return Fail();
    }
    m_BlockOpen = false;
    const uint64_t headerSize = Header::GetHeaderSize(m_Header);
    if (!BlocksInfoAtEnd())
    {
        // The temporary file is closed so that it can be read back, and the accessor moves on to
        // the final archive.
        if (!m_Accessor.Close())
        {
            LogError(Format("Failed to close temporary archive file: '%s'", m_Path.c_str()));
            return Fail();
        }
        if (!m_Accessor.Open(FileSystemEntry(m_Path.c_str()), kWritePermission, kNormalBehavior))
        {
            LogError(Format("Unable to open final archive file for writing: %s", m_Path.c_str()));
            return Fail();
        }
        m_CreatedArchive = true;
        if (!m_Accessor.SetLength(headerSize))
        {
            LogError(Format("Unable to reserve header in the archive file: '%s'", m_Path.c_str()));
            return Fail();
        }
        // StoreDirectory writes from here, so the blob lands behind the header and the copied data
        // follows it.
        m_WritePosition = headerSize;
        m_Crc = CRCDone(m_Crc);
    }
    if (!StoreDirectory())
    {
        LogError(Format("Unable to write directory to archive file: '%s'", m_Path.c_str()));
        return Fail();
    }
    if (!BlocksInfoAtEnd())
    {
        FileAccessor temporary;
        if (!temporary.Open(FileSystemEntry(TemporaryPath().c_str()), kReadPermission, kNormalBehavior))
        {
            LogError(Format("Unable to open temporary archive file for reading: '%s'", TemporaryPath().c_str()));
            return Fail();
        }
        std::vector<uint8_t> piece(kCopyPieceSize);
        uint64_t copied = 0;
        for (;;)
        {
            uint64_t got = 0;
            // End of file, a read error and a write error all leave the loop the same way;
            // comparing the copied count with the stored total tells success from failure.
            if (!temporary.Read(copied, piece.size(), piece.data(), &got) || got == 0 || !WriteOut(piece.data(), got))
                break;
            copied += got;
        }
        temporary.Close();
        if (copied != m_TotalStoredSize)
        {
            LogError(Format("Copying data failed when creating archive file: '%s'", m_Path.c_str()));
            return Fail();
        }
        FileSystemEntry(TemporaryPath().c_str()).Delete(false);
        m_CreatedTemporary = false;
    }
    // The header goes in last, over the reserved space, because StoreDirectory has only now set
    // its sizes.
    ArchiveStream start(m_Accessor);
    if (!start.Seek(0))
    {
        LogError(Format("Unable to seek archive file: '%s'", m_Path.c_str()));
        return Fail();
    }
    if (!Header::WriteHeader(start, m_Header))
    {
        LogError(Format("Unable to write header to archive file: '%s'", m_Path.c_str()));
        return Fail();
    }
    if (!m_Accessor.Close())
    {
        LogError(Format("Failed to close archive file: '%s'", m_Path.c_str()));
        return Fail();
    }
    // Measured after closing. A header of 47 bytes, 70 of directory blob and 1000 of data must
    // give 1117.
    const uint64_t expected = m_TotalStoredSize + headerSize + m_Header.compressedBlocksInfoSize;
    const uint64_t actual = FileSystemEntry(m_Path.c_str()).Size();
    if (actual != expected)
    {
        LogError(Format("Mismatching archive size: '%s'. Expected %llu, got %llu", m_Path.c_str(),
                        (unsigned long long)expected, (unsigned long long)actual));
        return Fail();
    }
    // From here on neither the destructor nor another Initialize deletes the archive.
    m_Finished = true;
    m_CreatedArchive = m_CreatedTemporary = false;
    if (crc)
        *crc = m_Crc;
    return true;
}

uint64_t ArchiveStorageCreator::GetEstimatedHeaderSize(uint32_t nodeCount, uint64_t totalSize, uint32_t blockSize)
{
    // Two nodes and 1000000 bytes in blocks of 131072 give 4160 + 7 * 12 + 1036 = 5280. The real
    // cost is 10 bytes per block and 21 plus the path length per node, so the estimate is ample
    // unless paths are very long. A block size of 0 drops the block term instead of dividing by
    // it.
    return uint64_t(nodeCount) * 2080 + (blockSize != 0 ? totalSize / blockSize : 0) * 12 + 1036;
}
