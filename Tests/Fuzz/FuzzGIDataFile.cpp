// A GI system's radiosity core file as a scene's GI folder holds it: written under its hash name and
// read by the GI data manager through the file stream and the kit's reader. What it accepts must
// write back into a blob that reads the same. Input: the file's bytes.
#include "Kits/Enlighten/RadSystem.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/EnlightenSystemWriter.h"

namespace
{
const Hash128 kSeedHash(0x9E1, 0x77);

void WriteSeeds(const std::string& folder)
{
    fuzz::WriteSeed(
        folder, "patches",
        WriteEnlightenSystemData(MakeFacingPatchesSystem(Geo::GeoGuid::Create(3, 4), {1, 2, 3}, 0.8F, 0.5F)));
    // One past the stream's 4096-byte window.
    Enlighten::RadSystemCore wide;
    wide.m_Guid = Geo::GeoGuid::Create(5, 6);
    wide.m_OutputWidth = 64;
    wide.m_OutputHeight = 10;
    wide.m_Clusters.resize(2);
    wide.m_Clusters[0].m_Emission = {1, 1, 1};
    wide.m_Clusters[1].m_FormFactors = {{0, 0.5F}};
    for (uint32_t t = 0; t < 640; ++t)
        wide.m_TexelWeights.push_back({{t % 2, 1.0F}});
    fuzz::WriteSeed(folder, "wide", WriteEnlightenSystemData(wide));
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
    const std::string folder = fuzz::TemporaryFolder() + "/GI";
    if (!WriteEnlightenSystemFile(folder, kSeedHash, std::vector<uint8_t>(data, data + size)))
        abort();
    RadiosityDataManager manager;
    if (manager.AddRadiosityData(folder, kSeedHash))
    {
        const SystemCoreData* record = manager.GetSystemData(kSeedHash);
        if (record == nullptr || record->m_RadSystemCore == nullptr)
            __builtin_trap();
        const std::vector<uint8_t> again = WriteEnlightenSystemData(*record->m_RadSystemCore);
        Enlighten::RadSystemCore reread;
        if (!Enlighten::ReadRadSystemCore(again.data(), again.size(), reread) ||
            WriteEnlightenSystemData(reread) != again)
            __builtin_trap();
        manager.RemoveSystemCoreData(kSeedHash);
    }
    if (manager.GetRecordCount() != 0)
        __builtin_trap();
    return 0;
}
