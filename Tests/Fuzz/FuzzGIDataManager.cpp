// The GI data manager driven through a run of scene loads and unloads over a GI folder of two whole
// systems, one system without files and one probe set, while the input also cuts the files short:
// whatever the order, every loaded or pending hash has a whole record, a purge keeps only what is
// wanted, reading a file to its end gives its bytes, and emptying the manager frees every record.
// Input: one byte an operation (the low nibble picks it, the high one its target and argument).
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "Kits/Enlighten/ProbeSet.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/HashFile.h"
#include "Runtime/GI/TavloGeoStream.h"
#include "Runtime/Persistence/FileSystem/File.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/EnlightenSystemWriter.h"

namespace
{
const Hash128 kSystems[3] = {Hash128(0x5A1, 1), Hash128(0x5A2, 2), Hash128(0x5A3, 3)};
const Hash128 kProbeSet(0x9C1, 7);
const char* const kExtensions[4] = {"rsc.sse", "ecm", "iws.sse", "caw"};

void WriteSeeds(const std::string& folder)
{
    // Load both, take them in, drop one, load it again, purge to none.
    fuzz::WriteSeed(folder, "load-take-purge", std::vector<uint8_t>{0x00, 0x10, 0x04, 0x07, 0x16, 0x10, 0x05});
    // Pieces before the core, the lazily made buffers, a release of them and the probe set.
    fuzz::WriteSeed(folder, "pieces-then-core",
                    std::vector<uint8_t>{0x01, 0x03, 0x02, 0x00, 0x04, 0x08, 0x07, 0x08, 0x0A, 0x04, 0x0A});
    // A core cut short, read to its end, then loaded; a chart mask cut short.
    fuzz::WriteSeed(folder, "cut-files", std::vector<uint8_t>{0x09, 0x0B, 0x00, 0x19, 0x10, 0x04, 0x0B, 0x00});
    // The system without files, and a purge wanting everything.
    fuzz::WriteSeed(folder, "missing-system", std::vector<uint8_t>{0x20, 0x21, 0x00, 0x04, 0xF5, 0x06});
}

std::string FilePath(const std::string& folder, const Hash128& hash, const char* extension)
{
    return folder + "/" + GetRelativeHashFilePath(hash, extension);
}

bool Whole(const SystemCoreData* record)
{
    return record != nullptr && record->m_RadSystemCore != nullptr && record->m_DirectionalityImage != nullptr &&
           record->m_ChartMask != nullptr;
}

void CheckSets(const RadiosityDataManager& manager)
{
    for (const SortedHashArray<Hash128>* set : {&manager.GetSystemHashes(), &manager.GetPendingSystemHashes()})
        for (const Hash128& hash : *set)
            if (!Whole(manager.GetSystemData(hash)))
                __builtin_trap();
    for (const Hash128& hash : manager.GetProbeSetHashes())
    {
        const ProbeSetData* record = manager.GetProbeSetData(hash);
        if (record == nullptr || record->m_RadProbeSetCore == nullptr || record->m_ProbeSetPositions == nullptr)
            __builtin_trap();
    }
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
    const std::string folder = fuzz::TemporaryFolder() + "/GIManager";
    std::filesystem::remove_all(folder);
    for (int i = 0; i < 2; ++i)
    {
        const Geo::GeoGuid guid = Geo::GeoGuid::Create(uint64_t(i + 1), 9);
        if (!WriteEnlightenSystemFiles(folder, kSystems[i], MakeFacingPatchesSystem(guid, {1, 1, 1}, 0.5F, 0.5F)) ||
            !WriteEnlightenGIFile(folder, kSystems[i], "ecm", WriteChartMaskData(2, 1, {0, 1})))
            abort();
    }
    Enlighten::RadProbeSetCore probes;
    probes.m_Guid = Geo::GeoGuid::Create(5, 5);
    probes.m_NumProbes = 2;
    if (!WriteEnlightenGIFile(folder, kProbeSet, "rpc.sse", WriteEnlightenProbeSetData(probes)) ||
        !WriteEnlightenGIFile(folder, kProbeSet, "pos", WriteProbeSetPositionsData({{0, 0, 0, 0}, {1, 0, 0, 0}})))
        abort();

    RadiosityDataManager manager;
    for (size_t at = 0; at < size && at < 256; ++at)
    {
        const uint8_t op = data[at] & 0x0F;
        const uint8_t argument = data[at] >> 4;
        const Hash128& target = kSystems[argument % 3];
        switch (op)
        {
        case 0:
            if (manager.GetSystemData(target) == nullptr && manager.AddRadiosityData(folder, target) &&
                !Whole(manager.GetSystemData(target)))
                __builtin_trap();
            break;
        case 1:
            manager.AddInputWorkspace(folder, target);
            break;
        case 2:
            manager.AddVisibilityData(folder, target);
            break;
        case 3:
            manager.AddAlbedoData(folder, target);
            break;
        case 4:
            manager.AppendPending();
            if (!manager.GetPendingSystemHashes().empty())
                __builtin_trap();
            break;
        case 5:
        {
            // The wanted systems are the argument's bits.
            SortedHashArray<Hash128> wanted(kMemTempAlloc);
            for (int i = 0; i < 3; ++i)
                if (argument & (1 << i))
                    wanted.push_back(kSystems[i]);
            manager.PurgeSystems(wanted);
            for (const Hash128& hash : manager.GetSystemHashes())
                if (wanted.find(hash) == wanted.end())
                    __builtin_trap();
            break;
        }
        case 6:
            manager.RemoveSystemCoreData(target);
            if (manager.GetSystemData(target) != nullptr)
                __builtin_trap();
            break;
        case 7:
            manager.ReleaseTextureData();
            break;
        case 8:
            if (SystemCoreData* record = manager.GetSystemData(target))
            {
                const bool inputs = record->m_RadSystemCore != nullptr && record->m_InputWorkspace != nullptr &&
                                    record->m_ClusterAlbedoWorkspaceMaterialData != nullptr;
                if ((record->GetAlbedoBuffer() != nullptr) != inputs ||
                    (record->GetEmissiveTextureData() != nullptr) != inputs)
                    __builtin_trap();
            }
            break;
        case 9:
        {
            // Cuts one of the target's files to the next byte's length.
            const std::string path = FilePath(folder, target, kExtensions[argument % 4]);
            const uint8_t length = at + 1 < size ? data[++at] : 0;
            std::error_code error;
            if (std::filesystem::exists(path, error) && std::filesystem::file_size(path, error) > length)
                std::filesystem::resize_file(path, length, error);
            break;
        }
        case 10:
            if (manager.GetProbeSetData(kProbeSet) == nullptr)
                manager.AddProbeSetData(folder, kProbeSet);
            else
                manager.RemoveProbeSetData(kProbeSet);
            break;
        case 11:
        {
            const std::string path = FilePath(folder, target, kExtensions[argument % 4]);
            File file;
            if (!file.Open(path, kReadPermission))
                break;
            const uint64_t length = file.GetFileLength();
            std::vector<uint8_t> bytes(static_cast<size_t>(length));
            if (length != 0 && file.Read(0, bytes.data(), bytes.size()) != bytes.size())
                __builtin_trap();
            TavloGeoStream stream(file);
            std::vector<uint8_t> out;
            if (!stream.ReadToEnd(out, 1 << 20) || out != bytes || !stream.IsEof())
                __builtin_trap();
            break;
        }
        default:
        {
            SortedHashArray<Hash128> none(kMemTempAlloc);
            manager.PurgeProbeSets(none);
            if (!manager.GetProbeSetHashes().empty())
                __builtin_trap();
            break;
        }
        }
        CheckSets(manager);
    }
    for (const Hash128& hash : kSystems)
        manager.RemoveSystemCoreData(hash);
    manager.RemoveProbeSetData(kProbeSet);
    if (manager.GetRecordCount() != 0 || manager.GetProbeSetRecordCount() != 0 || !manager.GetSystemHashes().empty() ||
        !manager.GetPendingSystemHashes().empty() || !manager.GetProbeSetHashes().empty())
        __builtin_trap();
    return 0;
}
