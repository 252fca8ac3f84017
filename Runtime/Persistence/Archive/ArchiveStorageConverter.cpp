/*
 * Turns an archive that arrives in pieces into a target file, through a ring buffer addressed by
 * archive offset. ProcessData appends each piece, and DecompressAndStore then goes as far as the
 * bytes allow: header, listener calls, then a copy or a conversion loop that resumes at
 * m_ProcessedSize. That pass runs on the feeding thread, or on a worker woken through m_Wake. The
 * listener has to choose the target during its callback, as a pass that finds none fails.
 * FinalizeTargetArchive joins the worker first and runs the last pass itself, so the plain members
 * pass from one thread to the other without a lock.
 */
#include "Runtime/Persistence/Archive/ArchiveStorageConverter.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Persistence/Archive/ArchiveStorageCreator.h"
#include "Runtime/Persistence/Archive/ArchiveStorageReader.h"
#include "Runtime/Persistence/FileSystem/FileAccessor.h"
#include "Runtime/Persistence/FileSystem/IFileAdapter.h"
#include "Runtime/Persistence/FileSystem/RingBufferMemoryFileData.h"

namespace
{
constexpr uint64_t kRingBlockSize = 32768;
// No signature read is tried until this many bytes are readable.
constexpr uint64_t kSignatureBytes = 13;

bool IsCompressedStream(const ArchiveStorageHeader::StorageBlock& block)
{
    return block.IsStream() && block.CompressionType() != 0;
}

// The ring starts growable, so writes made before a target is chosen need not wait for room. It
// blocks only when threaded: otherwise one thread both writes and reads, and a wait would have
// nobody to end it.
RingBufferMemoryFileData* MakeRing(bool threaded)
{
    RingBufferMemoryFileData* ring = TAVLO_NEW(RingBufferMemoryFileData, kMemFile)(kMemFile);
    ring->SetBlockSize(kRingBlockSize);
    ring->SetGrowable(true);
    ring->SetBlocking(threaded);
    return ring;
}
} // namespace

ArchiveStorageConverter::ArchiveStorageConverter(IArchiveStorageConverterListener* listener, bool threaded)
    : m_Listener(listener), m_Buffer(MakeRing(threaded)), m_File(kMemFile, m_Buffer, kReadPermission), m_Threaded(threaded)
{
    m_Buffer->Release(); // the file holds the store's only reference now
    m_Wake.Create();
}

// The order matters: blocking goes off first so that a worker waiting inside the ring can return,
// then quit is set before the wake-up so that the worker sees it, and nothing is deleted until the
// thread has ended. The reader reads through m_File and is therefore released before the file
// closes.
ArchiveStorageConverter::~ArchiveStorageConverter()
{
    m_Buffer->SetBlocking(false);
    m_Thread.SignalQuit();
    m_Wake.Signal();
    m_Thread.WaitForExit(true);
    if (m_TargetFile != nullptr)
    {
        m_TargetFile->Close();
        TAVLO_DELETE(m_TargetFile, kMemFile);
    }
    if (m_Creator != nullptr)
        TAVLO_DELETE(m_Creator, kMemFile);
    if (m_Reader != nullptr)
    {
        m_Reader->MakeStorageUnused();
        m_Reader->Release();
    }
    m_File.Close();
    m_Wake.Destroy();
}

// Threaded, 0 means only that the piece was queued; a conversion error shows up as -1 from a later
// call. Unthreaded, the result is that of the pass itself, so 1 is the normal answer until the
// archive is complete.
int ArchiveStorageConverter::ProcessData(const void* data, uint64_t size)
{
    if (size != 0 && m_Buffer->Write(m_ReceivedSize.load(std::memory_order_relaxed), size, data) != size)
        return -1;
    // The total is also the next write offset: pieces of 100 and 50 bytes go to offsets 0 and 100.
    m_ReceivedSize.fetch_add(size, std::memory_order_acq_rel);
    if (!m_Threaded)
        return DecompressAndStore();
    if (m_Failed.load(std::memory_order_acquire))
        return -1;
    if (!m_Thread.IsRunning() && !m_Thread.Run(&ConversionThreadFunc, this))
        return -1;
    m_Wake.Signal();
    return 0;
}

void* ArchiveStorageConverter::ConversionThreadFunc(void* userData)
{
    ArchiveStorageConverter& self = *static_cast<ArchiveStorageConverter*>(userData);
    while (!self.m_Thread.IsQuitSignaled())
    {
        if (self.DecompressAndStore() == -1)
        {
            // Set before the ring is opened up below, so a feeder that was waiting in its write
            // finds the failure when it returns.
            self.m_Failed.store(true, std::memory_order_release);
            // Nothing will read again: let the feeding side write without waiting.
            self.m_Buffer->SetGrowable(true);
            self.m_Buffer->ConsumeReadBytes(UINT64_MAX / 2);
            break;
        }
        // Done, or short of bytes: wait for the next piece or for finalisation instead of polling.
        self.m_Wake.WaitForSignal();
    }
    return nullptr;
}

// The released position only moves forward. The reader may leave m_File at an earlier offset than
// before, and such a position is ignored.
void ArchiveStorageConverter::Release(uint64_t position)
{
    if (position > m_ReleasedSize)
    {
        m_ReleasedSize = position;
        m_Buffer->ConsumeReadBytes(position);
    }
}

// Does not wait, despite the name: false makes the caller return 1, and the check is repeated on
// the next pass.
bool ArchiveStorageConverter::WaitForBytes(uint64_t count)
{
    // Only whole queued blocks (or everything after the last piece) are readable.
    return m_Buffer->Size() >= count;
}

// Works in two stages: learn how many bytes the header and blocks info take, then open a reader
// over the stream once they are readable. Until m_RequiredSize is known each call parses again
// from offset 0; afterwards the first stage is skipped.
int ArchiveStorageConverter::ReadHeaderFromMemoryFile()
{
    if (m_RequiredSize == 0)
    {
        if (!WaitForBytes(kSignatureBytes))
            return 1;
        // The signature read leaves the stream where the rest of the header begins.
        ArchiveStream stream(m_File, 0, m_Buffer->Size());
        ArchiveStorageHeader::Header header;
        if (ArchiveStorageHeader::ReadHeaderSignature(stream, header) != 0)
            return -1;
        int result = 0;
        if (header.signature == ArchiveStorageHeader::kSignatureWeb ||
            header.signature == ArchiveStorageHeader::kSignatureRaw)
        {
            // Only the header is used afterwards; the blocks info parsed here is dropped, and the
            // reader parses its own.
            ArchiveStorageHeader::BlocksInfo scratch;
            result = ArchiveStorageHeader::ReadHeaderAndBlocksInfo(stream, header, scratch);
        }
        else
        {
            result = ArchiveStorageHeader::ReadHeader(stream, header);
        }
        if (result != 0)
            return result;
        m_RequiredSize = ArchiveStorageHeader::GetSizeRequiredToParseHeaderAndBlocksInfo(header);
    }
    if (m_RequiredSize == 0 || !WaitForBytes(m_RequiredSize))
        return 1;

    ArchiveStorageReader* reader = TAVLO_NEW(ArchiveStorageReader, kMemFile)();
    const int result = reader->Initialize(IFileAdapter::CreateEntry(&m_File, kMemFile, false, "archive stream"), 0);
    if (result != 0)
    {
        reader->Release();
        return result;
    }
    // Assigned only after a successful Initialize, so a failed attempt leaves m_Reader null.
    m_Reader = reader;
    m_ReleasedSize = 0;
    m_ProcessedSize.store(0, std::memory_order_release);
    m_TotalSize.store(reader->GetBlocksInfo().blocks.empty() ? 0 : reader->GetUncompressedSize(), std::memory_order_release);
    // Stored last, with release order: a thread that sees the flag true through IsHeaderProcessed
    // also sees the reader and the sizes set above.
    m_HeaderProcessed.store(true, std::memory_order_release);
    return 0;
}

// Returns 0 when everything is stored, 1 when more bytes are needed and -1 on failure.
int ArchiveStorageConverter::DecompressAndStore()
{
    if (!IsHeaderProcessed())
    {
        const int result = ReadHeaderFromMemoryFile();
        if (result != 0)
            return result;
        if (m_Listener != nullptr && !m_Listener->OnArchiveStorageBlocksInfoProcessed(this, m_Reader))
            return -1;
    }
    // Tested once per pass, before the loops, so a directory completed while they run is reported
    // by the next pass, if there is one.
    if (!m_DirectoryProcessed && m_Reader->IsDirectoryComplete())
    {
        m_DirectoryProcessed = true;
        if (m_Listener != nullptr && !m_Listener->OnArchiveStorageDirectoryInfoProcessed(this, m_Reader))
            return -1;
    }

    // Loaded after the callbacks because InitializeTargetArchive may have replaced the
    // uncompressed size with the archive's stored size.
    const uint64_t total = m_TotalSize.load(std::memory_order_acquire);
    if (m_TargetFile != nullptr)
    {
        for (;;)
        {
            const uint64_t processed = m_ProcessedSize.load(std::memory_order_relaxed);
            if (processed >= total)
                return 0;
            uint64_t got = 0;
            // With a total of 150000 and the 65536-byte buffer, full reads take 65536, 65536 and
            // 18928 bytes. A shorter read is fine, as the next one starts where it ended.
            const uint64_t want = std::min<uint64_t>(total - processed, m_CopyBuffer.size());
            if (!m_File.Read(processed, want, m_CopyBuffer.data(), &got))
                return -1;
            if (got == 0)
                return 1;
            uint64_t written = 0;
            if (!m_TargetFile->Write(got, m_CopyBuffer.data(), &written) || written != got)
                return -1;
            m_ProcessedSize.store(processed + got, std::memory_order_release);
            Release(processed + got);
        }
    }
    if (m_Creator != nullptr)
    {
        for (;;)
        {
            const uint64_t processed = m_ProcessedSize.load(std::memory_order_relaxed);
            if (processed >= total)
                return 0;
            uint64_t got = 0;
            const uint64_t want = std::min<uint64_t>(total - processed, m_BlockSize);
            if (!m_Reader->Read(processed, want, m_CopyBuffer.data(), &got))
            {
                // Without the stored bytes yet a read fails or comes up short; wait for them.
                if (m_File.Position() >= m_Buffer->Size() && !m_WriteDone)
                    return 1;
                // Stored bytes were still unread, or the input has ended, so waiting would not
                // help.
                return -1;
            }
            if (got == 0)
                return 1;
            if (!m_Creator->AppendData(m_CopyBuffer.data(), got))
                return -1;
            m_ProcessedSize.store(processed + got, std::memory_order_release);
            // Progress here counts uncompressed bytes, but the ring is addressed by stored offset,
            // so the file position is released instead of processed + got.
            Release(m_File.Position());
        }
    }
    // No target was chosen by the time the header was parsed.
    return -1;
}

// One unsuitable block is enough to need conversion. False is also the answer before the header is
// parsed and for an archive without blocks.
bool ArchiveStorageConverter::ArchiveRequiresConversion(CompressionType type) const
{
    if (m_Reader == nullptr)
        return false;
    for (const ArchiveStorageHeader::StorageBlock& block : m_Reader->GetBlocksInfo().blocks)
    {
        if (IsCompressedStream(block))
            return true;
        const int blockType = block.CompressionType();
        // The leniency runs one way: LZ4HC blocks pass for an LZ4 target, but LZ4 blocks do not
        // pass for an LZ4HC target.
        const bool passes = type == kCompressionLz4 ? (blockType == kCompressionLz4 || blockType == kCompressionLz4HC)
                                                    : blockType == type;
        if (!passes)
            return true;
    }
    return false;
}

// Needs a parsed header and accepts one target per converter.
bool ArchiveStorageConverter::InitializeTargetArchive(const std::string& path, CompressionType type, uint32_t blockSize)
{
    if (m_TargetFile != nullptr || m_Creator != nullptr || m_Reader == nullptr)
        return false;
    m_TargetPath = path;
    // A header recording no size gives a copy no length: convert such a source instead.
    if (!ArchiveRequiresConversion(type) && m_Reader->GetHeader().size != 0)
    {
        FileAccessor* target = TAVLO_NEW(FileAccessor, kMemFile)();
        if (!target->Open(path.c_str(), kWritePermission, kNormalBehavior))
        {
            TAVLO_DELETE(target, kMemFile);
            ErrorString(Format("Unable to open archive file for writing: '%s'", path.c_str()).c_str());
            return false;
        }
        m_TargetFile = target;
        m_CopyBuffer.resize(kCopyBufferSize);
        // A copy counts bytes of the archive file, header included, so the total changes to match
        // m_ProcessedSize.
        m_TotalSize.store(m_Reader->GetHeader().size, std::memory_order_release);
        return true;
    }

    // Needed even for the stored stream, since blockSize is also the size of each read from the
    // source.
    if (blockSize == 0)
        return false;
    m_BlockSize = blockSize;
    ArchiveStorageCreator* creator = TAVLO_NEW(ArchiveStorageCreator, kMemFile)();
    bool ok = creator->Initialize(path, false);
    if (ok)
        ok = type != kCompressionNone ? creator->BeginBlock(type, kCompressionLevelFastest, blockSize)
                                      : creator->BeginStreamBlock(kCompressionNone, kCompressionLevelFastest);
    if (!ok)
    {
        TAVLO_DELETE(creator, kMemFile);
        return false;
    }
    m_Creator = creator;
    m_CopyBuffer.resize(blockSize);
    if (m_Threaded)
    {
        // Bounded: the stored block-size estimate comes from the download itself.
        const uint64_t window = std::max<uint64_t>(3ull * m_Reader->GetMaxBlockSize(), blockSize);
        // Room for two windows plus two spare blocks: with source blocks and blockSize of 131072
        // the window is 393216, giving 24 + 2 = 26 ring blocks. The cap of 8192 blocks is 256 MiB.
        const uint64_t budget = std::min<uint64_t>(window * 2 / kRingBlockSize + 2, kMaxRingBlocks);
        m_Buffer->SetMaxAllocatedBlocksCount(budget);
        m_Buffer->SetGrowable(false);
    }
    return true;
}

// Announcing the end of input makes a last, partly filled ring block readable. The worker is then
// unblocked, told to quit and joined before m_WriteDone is set and the final pass runs here.
bool ArchiveStorageConverter::FinalizeTargetArchive(uint32_t* crc)
{
    m_Buffer->NotifyWriteDone();
    m_Buffer->SetBlocking(false);
    m_Thread.SignalQuit();
    m_Wake.Signal();
    m_Thread.WaitForExit(true);
    m_WriteDone = true;

    // A result of 1 counts as failure too, because no more bytes will come.
    bool ok = !m_Failed.load(std::memory_order_acquire) && DecompressAndStore() == 0;
    if (m_TargetFile != nullptr)
    {
        const bool closed = m_TargetFile->Close();
        TAVLO_DELETE(m_TargetFile, kMemFile);
        m_TargetFile = nullptr;
        if (ok && !closed)
        {
            ErrorString("Failed to close archive file after conversion");
            ok = false;
        }
        if (!ok)
        {
            FileSystemEntry(m_TargetPath.c_str()).Delete(false);
            return false;
        }
        // The copy computes no checksum, so the caller gets 0.
        if (crc)
            *crc = 0;
        return true;
    }
    if (m_Creator == nullptr)
        return false;
    if (ok && !m_Reader->IsDirectoryComplete())
        ok = false;
    if (ok)
    {
        // A missing node would cache an archive with files missing: fail instead.
        for (const ArchiveStorageHeader::Node& node : m_Reader->GetDirectoryInfo().nodes)
        {
            // Offsets carry over unchanged: they refer to the uncompressed data, which was
            // appended in order from 0.
            if (!m_Creator->AppendRawNode(node.path, node.flags, node.offset, node.size))
            {
                ok = false;
                break;
            }
        }
    }
    if (ok)
        ok = m_Creator->Finalize(crc);
    // An unfinished creator deletes what it wrote.
    TAVLO_DELETE(m_Creator, kMemFile);
    m_Creator = nullptr;
    return ok;
}

// The pointer leads into the reader, so it is valid only while the converter lives.
const ArchiveStorageHeader::BlocksInfo* ArchiveStorageConverter::GetBlocksInfo() const
{
    return IsHeaderProcessed() ? &m_Reader->GetBlocksInfo() : nullptr;
}

const ArchiveStorageHeader::DirectoryInfo* ArchiveStorageConverter::GetDirectoryInfo() const
{
    return IsHeaderProcessed() && m_Reader->IsDirectoryComplete() ? &m_Reader->GetDirectoryInfo() : nullptr;
}

uint64_t ArchiveStorageConverter::GetOriginalArchiveSize() const
{
    return IsHeaderProcessed() ? m_Reader->GetHeader().size : 0;
}

uint64_t ArchiveStorageConverter::GetUncompressedArchiveSize() const
{
    if (!IsHeaderProcessed())
        return 0;
    return m_TotalSize.load(std::memory_order_acquire) + ArchiveStorageHeader::GetHeaderSize(m_Reader->GetHeader()) +
           ArchiveStorageHeader::GetBlocksInfoSize(m_Reader->GetBlocksInfo()) +
           ArchiveStorageHeader::GetDirectoryInfoSize(m_Reader->GetDirectoryInfo());
}

// Both counters use the same unit in either mode: 65536 of 131072 bytes gives 0.5.
float ArchiveStorageConverter::GetProgress() const
{
    const uint64_t total = m_TotalSize.load(std::memory_order_acquire);
    if (!IsHeaderProcessed() || total == 0)
        return 0.0f;
    return float(double(m_ProcessedSize.load(std::memory_order_acquire)) / double(total));
}

uint64_t ArchiveStorageConverter::GetBufferedBlockCount() const
{
    return m_Buffer->GetAllocatedBlocksCount();
}
