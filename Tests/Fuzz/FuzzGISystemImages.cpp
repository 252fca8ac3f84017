// A GI system's directionality image, chart mask and visibility files as a scene's GI folder holds
// them, beside a sound radiosity core and sound other pieces: the first byte picks the kind, the rest
// is the file, read by the GI data manager through the file stream. What it accepts must write back
// into the file's own leading bytes (the visibility's blob after its length). Input: a kind byte
// (modulo 3: 0 directionality image, 1 chart mask, 2 visibility), the file's bytes.
#include <cstring>

#include "Kits/Enlighten/GeoRGBXTexture.h"
#include "Kits/Enlighten/PrecomputedVisibility.h"
#include "Runtime/GI/Enlighten/ChartMask.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Tests/Fuzz/FuzzGIFileSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/EnlightenSystemWriter.h"

namespace
{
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
    fuzz::WriteSeed(folder, "wide-mask", Kind(1, WriteChartMaskData(40, 30, std::vector<int32_t>(1200, 3))));
    Enlighten::PrecomputedVisibilityData visibility;
    visibility.m_Guid = Geo::GeoGuid::Create(3, 4);
    visibility.m_Clusters = {{1, 0.5F, 0, 1, 0.25F, 1}, {0, 0, 0, 0, 0, 1}};
    fuzz::WriteSeed(folder, "visibility", Kind(2, WriteEnlightenVisibilityFile(visibility)));
    visibility.m_Clusters.assign(200, {0.5F, 0.5F, 0.5F, 0.5F, 0.5F, 0.5F});
    fuzz::WriteSeed(folder, "wide-visibility", Kind(2, WriteEnlightenVisibilityFile(visibility)));
    fuzz::WriteLyingChartMaskSeeds(folder, {1});
}

bool IsLeadingBytes(const std::vector<uint8_t>& rewritten, const uint8_t* data, size_t size)
{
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
    const int kind = data[0] % 3;
    const bool image = kind == 0;
    const std::string folder = fuzz::TemporaryFolder() + "/GI";
    const std::vector<uint8_t> file(data + 1, data + size);
    const std::vector<uint8_t> core =
        WriteEnlightenSystemData(MakeFacingPatchesSystem(Geo::GeoGuid::Create(3, 4), {1, 1, 1}, 1, 0.5F));
    if (!WriteEnlightenSystemFile(folder, kSeedHash, core) || !WriteEnlightenGIFile(folder, kSeedHash,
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
            if (record == nullptr || record->m_VisibilityData == nullptr || file.size() < 4)
                __builtin_trap();
            const std::vector<uint8_t> again = WriteEnlightenVisibilityFile(*record->m_VisibilityData);
            if (!IsLeadingBytes(std::vector<uint8_t>(again.begin() + 4, again.end()), file.data() + 4, file.size() - 4))
                __builtin_trap();
            manager.RemoveSystemCoreData(kSeedHash);
        }
    }
    else if (manager.AddRadiosityData(folder, kSeedHash))
    {
        const SystemCoreData* record = manager.GetSystemData(kSeedHash);
        if (record == nullptr || record->m_DirectionalityImage == nullptr || record->m_ChartMask == nullptr)
            __builtin_trap();
        if (image)
        {
            const Geo::GeoRGBXTexture& read = *record->m_DirectionalityImage;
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
            if ((count == 0) != (read.GetChartIds() == nullptr))
                __builtin_trap();
            const std::vector<int32_t> ids(read.GetChartIds(), read.GetChartIds() + count);
            if (!IsLeadingBytes(WriteChartMaskData(read.GetWidth(), read.GetHeight(), ids), file.data(), file.size()))
                __builtin_trap();
        }
        manager.RemoveSystemCoreData(kSeedHash);
    }
    if (manager.GetRecordCount() != 0 || manager.GetPendingSystemHashes().size() != 0)
        __builtin_trap();
    return 0;
}
