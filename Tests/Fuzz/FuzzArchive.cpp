// The archive container (bundles and the data archive): the input is the archive file, opened from
// the memory file system as a downloaded bundle is; every node is then read through an open node
// file (whole, or its ends when large), and ranges of the uncompressed data picked from the input
// are read through the reader, crossing block edges and the end.
#include "Runtime/Persistence/Archive/ArchiveStorageReader.h"
#include "Runtime/Persistence/FileSystem/MemoryFileSystem.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/ArchiveTestWriter.h"

#include <random>

namespace
{
constexpr uint64_t kPiece = 65536;
constexpr uint64_t kWholeNodeLimit = 4u << 20;
const char kPath[] = "mem:/fuzz/archive";

MemoryFileSystem* s_Files = nullptr;

void ReadNode(ArchiveStorageReader* reader, const ArchiveStorageHeader::Node& node, std::vector<uint8_t>& buffer)
{
    ArchiveReadFile file(reader, &node);
    uint64_t got = 0;
    if (node.size <= kWholeNodeLimit)
    {
        for (uint64_t at = 0; at < node.size; at += kPiece)
            if (!file.Read(at, std::min(kPiece, node.size - at), buffer.data(), &got))
                break;
    }
    else
    {
        file.Read(0, kPiece, buffer.data(), &got);
        file.Read(node.size - kPiece, kPiece, buffer.data(), &got);
    }
    // Sequential reads after seeks, and the seeks the file refuses.
    if (file.Seek(0, kFileOriginBegin))
        file.Read(std::min<uint64_t>(node.size, 17), buffer.data(), &got);
    file.Seek(-1, kFileOriginEnd);
    file.Seek(int64_t(node.size), kFileOriginBegin);
    file.Read(1, buffer.data(), &got);
}

void WriteSeeds(const std::string& folder)
{
    using namespace archivetest;
    const std::vector<NodeData> nodes = {{"CAB-a/first", MakeText(3000, 1)},
                                         {"CAB-a/second.resS", MakeRandom(1500, 2), 0},
                                         {"CAB-a/empty", {}},
                                         {"CAB-a/third", MakeText(5001, 3)}};
    const BlockKind kinds[] = {BlockKind::Stored,    BlockKind::Lz4Chunk,   BlockKind::Lz4HcChunk,
                               BlockKind::LzmaChunk, BlockKind::LzmaStream, BlockKind::StoredStream};
    int n = 0;
    for (BlockKind kind : kinds)
        for (int blob : {0, 2})
            for (bool atEnd : {false, true})
            {
                CurrentOptions options;
                options.kind = kind;
                options.chunkSize = 4096;
                options.blobCompression = blob;
                options.blobAtEnd = atEnd;
                options.lzmaLevel = 1;
                fuzz::WriteSeed(folder, "current" + std::to_string(n++), WriteCurrentArchive(nodes, options));
            }
    fuzz::WriteSeed(folder, "raw", WriteLegacyWebOrRaw(nodes, false));
    fuzz::WriteSeed(folder, "web", WriteLegacyWebOrRaw(nodes, true));
    fuzz::WriteSeed(folder, "legacy", WriteLegacyArchive(nodes, 6, 4096));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    s_Files = new MemoryFileSystem("mem:/");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!s_Files->CreateFileFromData(kPath, const_cast<uint8_t*>(data), size, false))
        abort();
    ArchiveStorageReader* reader = TAVLO_NEW(ArchiveStorageReader, kMemFile);
    if (reader->Initialize(FileSystemEntry(kPath, *s_Files), 0) == 0)
    {
        std::vector<uint8_t> buffer(kPiece);
        const std::vector<ArchiveStorageHeader::Node> nodes = reader->GetDirectoryInfo().nodes;
        for (const ArchiveStorageHeader::Node& node : nodes)
        {
            reader->FindNode(node.path.c_str());
            ReadNode(reader, node, buffer);
        }
        std::vector<FileEntryInfo> entries;
        reader->Enumerate("", &entries, 0);
        if (!nodes.empty())
            reader->Enumerate(nodes[0].path.c_str(), &entries, 0);

        // Ranges picked from the input, so that a mutation moves them.
        std::minstd_rand pick(uint32_t(size) ^ (size != 0 ? data[size / 2] : 0));
        const uint64_t total = reader->GetUncompressedSize();
        uint64_t got = 0;
        for (int i = 0; i < 8 && total != 0; ++i)
        {
            const uint64_t position = pick() % (total + 1);
            reader->Read(position, std::min<uint64_t>(pick() % (2 * kPiece), kPiece), buffer.data(), &got);
        }
        reader->Read(total, 1, buffer.data(), &got);
        reader->Read(0, 0, buffer.data(), &got);
        // Idle storage drops its cache; the next use reopens the file and decodes again.
        reader->MakeStorageUnused();
        if (reader->MakeStorageUsed())
        {
            if (total != 0)
                reader->Read(total - 1, 1, buffer.data(), &got);
            reader->MakeStorageUnused();
        }
    }
    reader->Release();
    s_Files->Delete(kPath, false);
    return 0;
}
