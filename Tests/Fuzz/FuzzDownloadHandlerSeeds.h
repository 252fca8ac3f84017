#pragma once
// Seeds of the download handlers' harness: a selector byte (the handler, then the piece size), then
// a body: small PNG and JPEG images, bundle archives streamed and in chunks (and some whose header's
// sizes lie), and Ogg Vorbis and WAV sounds, each whole and cut short.
#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Textures/ImageConversion.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/ArchiveTestWriter.h"
#include "Tests/Support/AudioTestWriter.h"

namespace downloadhandlerseeds
{
enum Handler : uint8_t
{
    kTexture = 0,
    kBundle = 1,
    kAudioClip = 2
};

inline void WriteWholeAndCut(const std::string& folder, const std::string& name, Handler handler,
                             const fuzz::Bytes& body)
{
    for (uint8_t piece : {uint8_t(0x00), uint8_t(0x70)})
    {
        fuzz::Bytes seed(2 + body.size());
        seed[0] = handler;
        seed[1] = piece;
        std::copy(body.begin(), body.end(), seed.begin() + 2);
        fuzz::WriteSeed(folder, name + "-" + std::to_string(piece), seed);
        seed.resize(2 + body.size() / 2);
        fuzz::WriteSeed(folder, name + "-cut-" + std::to_string(piece), seed);
    }
}

inline void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntime();
    std::vector<uint8_t> rgb(5 * 3 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 53 + 7);
    dynamic_array<uint8_t> png(kMemTempAlloc);
    if (ConvertBufferToPNGBuffer(rgb.data(), 5, 3, 5 * 3, kTexFormatRGB24, &png, &WriteToBufferFunc))
        WriteWholeAndCut(folder, "png", kTexture, fuzz::Bytes(png.begin(), png.end()));
    dynamic_array<uint8_t> jpg(kMemTempAlloc);
    if (ConvertBufferToJPGBuffer(rgb.data(), 5, 3, 5 * 3, 75, &jpg, &WriteToBufferFunc))
        WriteWholeAndCut(folder, "jpg", kTexture, fuzz::Bytes(jpg.begin(), jpg.end()));

    using namespace archivetest;
    const std::vector<NodeData> nodes = {{"CAB-net", MakeText(6000, 5)}, {"CAB-net.resS", MakeRandom(900, 6), 0}};
    for (BlockKind kind : {BlockKind::Lz4Chunk, BlockKind::LzmaStream})
    {
        CurrentOptions options;
        options.kind = kind;
        options.chunkSize = 2048;
        options.lzmaLevel = 1;
        WriteWholeAndCut(folder, kind == BlockKind::LzmaStream ? "bundle-stream" : "bundle-chunks", kBundle,
                         WriteCurrentArchive(nodes, options));
    }
    // Bundles whose header lies: the archive's total size (big-endian, found by its value) far past
    // the body, then each of the two block-table sizes after it far past what follows.
    CurrentOptions chunks;
    chunks.chunkSize = 2048;
    const Bytes archive = WriteCurrentArchive(nodes, chunks);
    Bytes total(8);
    for (size_t i = 0; i < 8; ++i)
        total[i] = uint8_t(uint64_t(archive.size()) >> (56 - 8 * i));
    const auto found = std::search(archive.begin(), archive.end(), total.begin(), total.end());
    if (found != archive.end())
    {
        const size_t at = size_t(found - archive.begin());
        const struct
        {
            const char* name;
            size_t offset;
            size_t width;
        } lies[] = {{"bundle-lying-total", at, 8},
                    {"bundle-lying-packed-table", at + 8, 4},
                    {"bundle-lying-table", at + 12, 4}};
        for (const auto& lie : lies)
        {
            if (lie.offset + lie.width > archive.size())
                continue;
            Bytes lying = archive;
            lying[lie.offset] = 0x00;
            for (size_t i = 1; i < lie.width; ++i)
                lying[lie.offset + i] = 0x7f;
            WriteWholeAndCut(folder, lie.name, kBundle, lying);
        }
    }

    const std::vector<float> tone = MakeSine(440.0f, 0.5f, 22050, 22050 / 4);
    WriteWholeAndCut(folder, "ogg", kAudioClip, EncodeTestSound(tone, 22050, TestSoundFormat::kOggVorbis));
    WriteWholeAndCut(folder, "wav", kAudioClip, EncodeTestSound(tone, 22050, TestSoundFormat::kWav16));
}
} // namespace downloadhandlerseeds
