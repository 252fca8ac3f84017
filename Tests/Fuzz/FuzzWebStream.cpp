// Streamed web data: archive bytes arriving as a download delivers them, in block sizes drawn from
// the input, fed to a stream that converts them into a bundle on its own thread; then the early
// update, the scene queries and the bundle load. Input: a byte seeding the block sizes, a byte whose
// bit 0 cuts the transfer short (the stream is ended with an error instead of its final block) and
// whose upper bits bound the block size (1 to 64 KiB), then the archive.
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/AssetBundleUtility.h"
#include "Runtime/Player/UnloadAssetBundle.h"
#include "Runtime/Web/TavloWebStream.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/ArchiveTestWriter.h"

#include <random>

namespace
{
void WriteSeeds(const std::string& folder)
{
    using namespace archivetest;
    // A serialized file node (flag 4) beside a resource node, as bundles hold them.
    const std::vector<NodeData> nodes = {{"CAB-stream", MakeText(6000, 5)}, {"CAB-stream.resS", MakeRandom(900, 6), 0}};
    const BlockKind kinds[] = {BlockKind::Stored, BlockKind::Lz4Chunk, BlockKind::LzmaChunk, BlockKind::LzmaStream};
    int n = 0;
    for (BlockKind kind : kinds)
        for (uint8_t mode : {uint8_t(0x10), uint8_t(0xf0), uint8_t(0x11)})
        {
            CurrentOptions options;
            options.kind = kind;
            options.chunkSize = 2048;
            options.lzmaLevel = 1;
            Bytes seed = {uint8_t(n), mode};
            const Bytes archive = WriteCurrentArchive(nodes, options);
            seed.insert(seed.end(), archive.begin(), archive.end());
            fuzz::WriteSeed(folder, "current" + std::to_string(n++), seed);
        }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    std::minstd_rand random(data[0]);
    const bool cut = (data[1] & 1) != 0;
    const size_t maxBlock = size_t(1) << (data[1] >> 4); // 1 byte to 32 KiB
    const uint8_t* archive = data + 2;
    const size_t length = size - 2;

    TavloWebStream* stream = new TavloWebStream("http://fuzz/stream.bundle", Hash128(), 0, false);
    stream->Retain(); // the download's reference
    const size_t end = cut ? length / 2 : length;
    for (size_t at = 0; at < end || (at == 0 && end == 0);)
    {
        const size_t block = std::min<size_t>(1 + random() % maxBlock, end - at);
        stream->FeedDownloadData(archive + at, int32_t(block), !cut && at + block == end);
        at += block;
        stream->GetProgressForScene(0);
        stream->CanSceneBeLoaded(1);
        stream->GetEstimatedDownloadSize();
        if (end == 0)
            break;
    }
    if (cut || end == 0)
        stream->EndDownload("The transfer ended early.");
    stream->WaitForThreadDecompression();
    TavloWebStream::UpdateAllTavloWebStreams();
    stream->IsFinished();
    stream->GetProgressUntilLoadable();
    const int id = stream->GetAssetBundleInstanceId();
    if (AssetBundle* bundle = dynamic_pptr_cast<AssetBundle>(ResolveAssetBundleObject(id)))
        UnloadAssetBundle(*bundle, true);
    stream->Release();
    return 0;
}
