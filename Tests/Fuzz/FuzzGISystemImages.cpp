// A GI system's directionality image, chart mask and visibility files as a scene's GI folder holds
// them, beside a sound radiosity core and sound other pieces: the first byte picks the kind, the rest
// is the file, read by the GI data manager through the file stream. What it accepts must write back
// into the file's own leading bytes (the visibility's blob after its length). Input: a kind byte
// (modulo 4: 0 directionality image, 1 chart mask, 2 visibility), the file's bytes. Kind 3 is the
// post-processing of an albedo or emission image (the layout of FuzzGIPostprocessSeeds.h): its size,
// pitch and counts up to 8 and its texels from the input, dilated inside the charts of a mask file
// read as the GI folder's; the result keeps to the output's size and its covered texels.
#include <cstring>

#include "Kits/Enlighten/GeoRGBXTexture.h"
#include "Kits/Enlighten/PrecomputedVisibility.h"
#include "Runtime/GI/Dilation.h"
#include "Runtime/GI/Enlighten/ChartMask.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Fuzz/FuzzGIFileSeeds.h"
#include "Tests/Fuzz/FuzzGIPostprocessSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/EnlightenSystemWriter.h"

namespace
{
// The first byte picks a path: kinds 0 to 2 write a sound core and the fuzzed file under one hash,
// load them, and compare a rewrite of the result with the input, while kind 3 hands the whole
// input to Postprocess. Both paths use a manager of their own and share the core that CoreFile
// caches. On the loading path, records are removed after their checks, and the manager must then
// hold no record and no pending hash. Traps report broken expectations, aborts report files that
// could not be written.
const Hash128 kSeedHash(0x1A6, 0x3D);

std::vector<uint8_t> Kind(uint8_t kind, std::vector<uint8_t> blob)
{
    blob.insert(blob.begin(), kind);
    return blob;
}

void WriteSeeds(const std::string& folder)
{
    fuzz::WriteSeed(folder, "image", Kind(0, WriteDirectionalityImage(2, 1, {1, 2, 3, 4, 5, 6, 7, 8})));
    fuzz::WriteSeed(folder, "empty-image", Kind(0, WriteDirectionalityImage(0, 0, {})));
    fuzz::WriteSeed(folder, "mask", Kind(1, WriteChartMaskData(2, 3, {0, 0, 1, 1, 2, 7})));
    fuzz::WriteSeed(folder, "empty-mask", Kind(1, WriteChartMaskData(0, 0, {})));
    // Past the stream's 4096-byte window.
    fuzz::WriteSeed(folder, "wide-image", Kind(0, WriteDirectionalityImage(40, 30, std::vector<uint8_t>(4800, 7))));
    // 1200 ids of four bytes make 4800 bytes, as many as the texels of the wide image.
    fuzz::WriteSeed(folder, "wide-mask", Kind(1, WriteChartMaskData(40, 30, std::vector<int32_t>(1200, 3))));
    Enlighten::PrecomputedVisibilityData visibility;
    // This is the same GUID as that of the system in CoreFile.
    visibility.m_Guid = Geo::GeoGuid::Create(3, 4);
    visibility.m_Clusters = {{1, 0.5F, 0, 1, 0.25F, 1}, {0, 0, 0, 0, 0, 1}};
    fuzz::WriteSeed(folder, "visibility", Kind(2, WriteEnlightenVisibilityFile(visibility)));
    visibility.m_Clusters.assign(200, {0.5F, 0.5F, 0.5F, 0.5F, 0.5F, 0.5F});
    fuzz::WriteSeed(folder, "wide-visibility", Kind(2, WriteEnlightenVisibilityFile(visibility)));
    fuzz::WriteLyingChartMaskSeeds(folder, {1});
    fuzz::WriteGIPostprocessSeeds(folder);
}

// The core is built on the first call and kept, so later runs write the same bytes without
// building the system again.
const std::vector<uint8_t>& CoreFile()
{
    static const std::vector<uint8_t> core =
        WriteEnlightenSystemData(MakeFacingPatchesSystem(Geo::GeoGuid::Create(3, 4), {1, 1, 1}, 1, 0.5F));
    return core;
}

// Kind 3: the image through PostprocessAlbedo and PostprocessEmissive, which must agree, write no
// more than the output's size and, without halving, keep every covered texel as it was.
void Postprocess(const uint8_t* data, size_t size, const std::string& folder)
{
    // The header is nine bytes counting the kind byte, which is why the offsets below start at
    // data[1].
    if (size < 9)
        return;
    // The modulo keeps both sides within 1 to 48 and the pitch at most 7 texels wider. A seed of
    // width 8 stores 7, which comes back as 1 + 7 % 48 = 8.
    const int w = 1 + data[1] % 48, h = 1 + data[2] % 48, pitch = w + data[3] % 8;
    const int dilate = data[4] % 9, downsample = data[5] % 9;
    const bool postprocess = (data[6] & fuzz::kGIPostprocess) != 0;
    const bool masked = (data[6] & fuzz::kGIPostprocessMasked) != 0;
    size_t maskBytes = size_t(data[7]) | size_t(data[8]) << 8;
    const uint8_t* rest = data + 9;
    size_t left = size - 9;
    // The announced mask length may exceed what the input holds. The mask then takes all the
    // remaining bytes and the texels stay zero.
    maskBytes = maskBytes < left ? maskBytes : left;
    const std::vector<uint8_t> maskFile(rest, rest + maskBytes);
    rest += maskBytes;
    left -= maskBytes;
    // Texels the input does not supply stay zero, and so have no coverage; surplus input is
    // ignored.
    std::vector<uint8_t> texels(size_t(pitch) * size_t(h) * 4, 0);
    std::memcpy(texels.data(), rest, left < texels.size() ? left : texels.size());

    RadiosityDataManager manager;
    const ChartMask* mask = nullptr;
    // The order matters: the core and the mask file must be on disk before the manager loads them.
    // If a step fails, the mask stays null and the image is processed without one. The mask
    // belongs to the manager's record, so that record may go only after both post-processing
    // calls.
    if (masked && WriteEnlightenSystemFile(folder, kSeedHash, CoreFile()) &&
        WriteEnlightenGIFile(folder, kSeedHash, "ecm", maskFile) && manager.AddRadiosityData(folder, kSeedHash))
        if (const SystemCoreData* record = manager.GetSystemData(kSeedHash))
            mask = record->m_ChartMask;

    // The row pitch is given in bytes here: 6 texels make 24.
    const ImageReference image(w, h, pitch * 4, kTexFormatRGBA32, texels.data());
    int outW = w, outH = h;
    // Integer halving can reach zero: 7 by 5 becomes 3 by 2, then 1 by 1, then 0 by 0. No output
    // texel is expected then, and the whole buffer must keep its canary.
    for (int i = 0; postprocess && i < downsample; ++i)
    {
        outW /= 2;
        outH /= 2;
    }
    const size_t outTexels = size_t(outW) * size_t(outH);
    const ColorRGBA32 canary(0xA5, 0x5A, 0xC3, 0x3C);
    // Four canary texels follow the expected output, so a write just past its end shows up below.
    std::vector<ColorRGBA32> albedo(outTexels + 4, canary), emission(outTexels + 4, canary);
    // Dilation needs at least two texels each way, so a 1 by 1 image with a dilate count of 1 must
    // be refused by both functions. Without dilation or without processing, the same image must
    // succeed.
    const bool expected = !(postprocess && dilate > 0 && (w < 2 || h < 2));
    if (PostprocessAlbedo(image, albedo.data(), downsample, dilate, postprocess, mask) != expected ||
        PostprocessEmissive(image, emission.data(), downsample, dilate, postprocess, mask) != expected)
        __builtin_trap();
    // Whole buffers are compared, so the two must also agree on texels they left alone, even after
    // a refusal.
    if (std::memcmp(albedo.data(), emission.data(), albedo.size() * sizeof(ColorRGBA32)) != 0)
        __builtin_trap();
    for (size_t i = outTexels; i < albedo.size(); ++i)
        if (albedo[i].GetPacked() != canary.GetPacked())
            __builtin_trap();
    // Only without halving do input and output texels match one to one. Input rows are pitch
    // texels apart, output rows w texels.
    if (expected && (!postprocess || downsample == 0))
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint8_t* in = texels.data() + (size_t(y) * size_t(pitch) + size_t(x)) * 4;
                const ColorRGBA32& got = albedo[size_t(y) * size_t(w) + size_t(x)];
                // A plain copy must keep every texel. Processing may fill those with zero alpha,
                // so they are exempt.
                const bool keep = !postprocess || in[3] != 0;
                if (keep && (got.r != in[0] || got.g != in[1] || got.b != in[2] || got.a != in[3]))
                    __builtin_trap();
            }
    if (manager.GetSystemData(kSeedHash) != nullptr)
        manager.RemoveSystemCoreData(kSeedHash);
}

bool IsLeadingBytes(const std::vector<uint8_t>& rewritten, const uint8_t* data, size_t size)
{
    // The size test comes first and keeps memcmp inside the input. Unread bytes after the parsed
    // part are allowed, but a rewrite longer than the file fails.
    return rewritten.size() <= size && std::memcmp(rewritten.data(), data, rewritten.size()) == 0;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    fuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int kind = data[0] % 4;
    const bool image = kind == 0;
    const std::string folder = fuzz::TemporaryFolder() + "/GI";
    if (kind == 3)
    {
        // The kind byte is passed along because Postprocess counts its header from it.
        Postprocess(data, size, folder);
        return 0;
    }
    const std::vector<uint8_t> file(data + 1, data + size);
    if (!WriteEnlightenSystemFile(folder, kSeedHash, CoreFile()) || !WriteEnlightenGIFile(folder, kSeedHash,
                                                                                          kind == 0   ? "rgb"
                                                                                          : kind == 1 ? "ecm"
                                                                                                      : "vis",
                                                                                          file))
        abort();
    RadiosityDataManager manager;
    if (kind == 2)
    {
        if (manager.AddVisibilityData(folder, kSeedHash))
        {
            const SystemCoreData* record = manager.GetSystemData(kSeedHash);
            // The size test also protects the subtraction below, which would wrap for a file under
            // four bytes.
            if (record == nullptr || record->m_VisibilityData == nullptr || file.size() < 4)
                __builtin_trap();
            const std::vector<uint8_t> again = WriteEnlightenVisibilityFile(*record->m_VisibilityData);
            // The first four bytes, the blob's length, are skipped on both sides, so only the blob
            // itself is compared.
            if (!IsLeadingBytes(std::vector<uint8_t>(again.begin() + 4, again.end()), file.data() + 4, file.size() - 4))
                __builtin_trap();
            manager.RemoveSystemCoreData(kSeedHash);
        }
    }
    else if (manager.AddRadiosityData(folder, kSeedHash))
    {
        const SystemCoreData* record = manager.GetSystemData(kSeedHash);
        // Both pieces must be present whichever kind was fuzzed, so a load that drops the
        // companion piece is caught too.
        if (record == nullptr || record->m_DirectionalityImage == nullptr || record->m_ChartMask == nullptr)
            __builtin_trap();
        if (image)
        {
            const Geo::GeoRGBXTexture& read = *record->m_DirectionalityImage;
            // The sides are widened before multiplying, so large dimensions do not overflow int.
            const size_t bytes = size_t(read.GetWidth()) * size_t(read.GetHeight()) * 4;
            if (read.m_Texels.size() != bytes ||
                !IsLeadingBytes(WriteDirectionalityImage(read.m_Width, read.m_Height, read.m_Texels), file.data(),
                                file.size()))
                __builtin_trap();
        }
        else
        {
            const ChartMask& read = *record->m_ChartMask;
            const size_t count = size_t(read.GetWidth()) * size_t(read.GetHeight());
            // An empty mask must have null ids and a non-empty one must have ids. The range copied
            // below relies on this: for an empty mask it is null to null.
            if ((count == 0) != (read.GetChartIds() == nullptr))
                __builtin_trap();
            const std::vector<int32_t> ids(read.GetChartIds(), read.GetChartIds() + count);
            if (!IsLeadingBytes(WriteChartMaskData(read.GetWidth(), read.GetHeight(), ids), file.data(), file.size()))
                __builtin_trap();
        }
        manager.RemoveSystemCoreData(kSeedHash);
    }
    // A refused load is checked here as well: it must leave neither a record nor a system waiting
    // for one.
    if (manager.GetRecordCount() != 0 || manager.GetPendingSystemHashes().size() != 0)
        __builtin_trap();
    return 0;
}
