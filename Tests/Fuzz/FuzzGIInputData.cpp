// A GI system's input workspace and cluster materials files as a scene's GI folder holds them: the
// first byte picks the kind, the rest is the file, written under its hash name and read by the GI
// data manager through the file stream and the kit's reader. What it accepts must write back into a
// blob that reads the same. Input: a kind byte (even: workspace, odd: materials), the file's bytes.
#include "Kits/Enlighten/InputWorkspace.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/EnlightenSystemWriter.h"

namespace
{
const Hash128 kSeedHash(0x1A5, 0x3C);

std::vector<uint8_t> Kind(uint8_t kind, std::vector<uint8_t> blob)
{
    blob.insert(blob.begin(), kind);
    return blob;
}

void WriteSeeds(const std::string& folder)
{
    const Geo::GeoGuid guid = Geo::GeoGuid::Create(3, 4);
    fuzz::WriteSeed(folder, "workspace", Kind(0, WriteEnlightenInputWorkspace(MakeFacingPatchesInputWorkspace(guid))));
    fuzz::WriteSeed(folder, "materials", Kind(1, WriteEnlightenClusterMaterials(MakeFacingPatchesMaterials(guid))));
    // One past the stream's 4096-byte window.
    Enlighten::InputWorkspace wide;
    wide.m_Guid = guid;
    Enlighten::ClusterAlbedoWorkspaceMaterialData many;
    many.m_Guid = guid;
    many.m_MaterialCount = 3;
    for (uint32_t c = 0; c < 200; ++c)
    {
        wide.m_Clusters.push_back({{float(c), 0, 0}, {0, 1, 0}});
        many.m_Clusters.push_back({{c % 3, 0.25F}, {(c + 1) % 3, 0.75F}});
    }
    fuzz::WriteSeed(folder, "wide-workspace", Kind(0, WriteEnlightenInputWorkspace(wide)));
    fuzz::WriteSeed(folder, "many-materials", Kind(1, WriteEnlightenClusterMaterials(many)));
}

template<class T>
void CheckRewrite(const T& read, std::vector<uint8_t> (*write)(const T&), bool (*reread)(const uint8_t*, size_t, T&))
{
    const std::vector<uint8_t> again = write(read);
    T back;
    if (!reread(again.data(), again.size(), back) || write(back) != again)
        __builtin_trap();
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
    const bool workspace = data[0] % 2 == 0;
    const std::string folder = fuzz::TemporaryFolder() + "/GI";
    if (!WriteEnlightenGIFile(folder, kSeedHash, workspace ? "iws.sse" : "caw",
                              std::vector<uint8_t>(data + 1, data + size)))
        abort();
    RadiosityDataManager manager;
    const bool added =
        workspace ? manager.AddInputWorkspace(folder, kSeedHash) : manager.AddAlbedoData(folder, kSeedHash);
    if (added)
    {
        const SystemCoreData* record = manager.GetSystemData(kSeedHash);
        if (record == nullptr)
            __builtin_trap();
        if (workspace)
        {
            if (record->m_InputWorkspace == nullptr)
                __builtin_trap();
            CheckRewrite<Enlighten::InputWorkspace>(*record->m_InputWorkspace, &WriteEnlightenInputWorkspace,
                                                    &Enlighten::ReadInputWorkspace);
        }
        else
        {
            if (record->m_ClusterAlbedoWorkspaceMaterialData == nullptr)
                __builtin_trap();
            CheckRewrite<Enlighten::ClusterAlbedoWorkspaceMaterialData>(
                *record->m_ClusterAlbedoWorkspaceMaterialData, &WriteEnlightenClusterMaterials,
                &Enlighten::ReadClusterAlbedoWorkspaceMaterialData);
        }
        manager.RemoveSystemCoreData(kSeedHash);
    }
    if (manager.GetRecordCount() != 0 || manager.GetPendingSystemHashes().size() != 0)
        __builtin_trap();
    return 0;
}
