// A probe set's two files as a scene's GI folder holds them: its core ("rpc.sse") and its positions
// ("pos"), written under its hash name and read by the GI data manager; what it accepts is solved
// once by the kit beside a lit system. Input: the core's length as one byte, the core's bytes, then
// the positions file.
#include <array>
#include <vector>

#include "Kits/Enlighten/ProbeSet.h"
#include "Kits/Enlighten/UpdateManager.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Tests/Fuzz/FuzzGIFileSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/EnlightenSystemWriter.h"

namespace
{
// Each run cuts its input in two, writes the parts to disk under one fixed hash and lets a fresh
// RadiosityDataManager load them. An accepted set goes through SolveOnce before its record is
// removed, and the manager must end up empty whether the load succeeded or not. Join frames the
// seeds exactly as LLVMFuzzerTestOneInput splits them, so the two have to change together. A trap
// marks a broken expectation of the loader, an abort a file that could not be written.
const Hash128 kSeedHash(0x9B5, 0x3D);

std::vector<uint8_t> Join(const std::vector<uint8_t>& core, const std::vector<uint8_t>& positions)
{
    // The length has one byte, so a core may hold at most 255 bytes: 300 would be stored as 44 and
    // the split would fall inside the core.
    std::vector<uint8_t> input(1, uint8_t(core.size()));
    input.insert(input.end(), core.begin(), core.end());
    input.insert(input.end(), positions.begin(), positions.end());
    return input;
}

void WriteSeeds(const std::string& folder)
{
    Enlighten::RadProbeSetCore core;
    core.m_Guid = Geo::GeoGuid::Create(5, 6);
    core.m_NumProbes = 2;
    fuzz::WriteSeed(
        folder, "two-probes",
        Join(WriteEnlightenProbeSetData(core), WriteProbeSetPositionsData({{0, 0, 0.5F, 1}, {3, 0, 1, 1}})));
    // Past the stream's 4096-byte window and the positions' read chunk.
    core.m_NumProbes = 4100;
    std::vector<std::array<float, 4>> many;
    for (uint32_t i = 0; i < core.m_NumProbes; ++i)
        many.push_back({float(i % 7), float(i % 5), 0.5F, 1});
    fuzz::WriteSeed(folder, "many-probes", Join(WriteEnlightenProbeSetData(core), WriteProbeSetPositionsData(many)));
    core.m_NumProbes = 3;
    fuzz::WriteLyingProbePositionSeeds(folder, Join(WriteEnlightenProbeSetData(core), {}));
}

void SolveOnce(const Enlighten::RadProbeSetCore& core, const ProbeSetPositions& positions)
{
    // The two files come from independent bytes and can disagree on the count. The kit gets the
    // positions as a bare pointer without a length, so a mismatch must stop here.
    if (positions.m_ProbePositions.size() != core.m_NumProbes)
        return;
    const Geo::GeoGuid systemGuid = Geo::GeoGuid::Create(1, 1);
    const Enlighten::RadSystemCore system = MakeFacingPatchesSystem(systemGuid, {1, 1, 1}, 0.8F, 0.5F);
    const Enlighten::InputWorkspace workspace = MakeFacingPatchesInputWorkspace(systemGuid);
    // The kit is handed pointers to this buffer and to the workspace, so both must outlive it;
    // Release at the end runs while they are still in scope.
    std::vector<float> output(size_t(core.m_NumProbes) * Enlighten::kProbeShFloats, 0.0F);
    auto* kit = new Enlighten::MultithreadCpuUpdateManager(Enlighten::UpdateManagerProperties(), nullptr);
    Enlighten::CpuSystem* cpuSystem = kit->AllocateSystem(system);
    cpuSystem->SetInputWorkspace(&workspace);
    kit->EnqueueAddSystem(cpuSystem);
    Enlighten::CpuProbeSet* probeSet = kit->AllocateProbeSet(core, false, positions.m_ProbePositions.data(),
                                                             Enlighten::kProbeShCoefficients, output.data());
    // A probe set the kit did not take still belongs to this function and is released here; after
    // a successful enqueue it is not touched again.
    if (probeSet != nullptr && !kit->EnqueueAddProbeSet(probeSet))
        probeSet->Release();
    kit->Update();
    kit->FlushCommands();
    kit->Update();
    kit->Release();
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
    // The empty case is tested first because size - 1 would wrap. With four bytes of input, a
    // first byte of 3 passes and leaves empty positions, while 4 is refused.
    if (size == 0 || size_t(data[0]) > size - 1)
        return 0;
    const size_t coreSize = data[0];
    const std::string folder = fuzz::TemporaryFolder() + "/GI";
    if (!WriteEnlightenGIFile(folder, kSeedHash, "rpc.sse", std::vector<uint8_t>(data + 1, data + 1 + coreSize)) ||
        !WriteEnlightenGIFile(folder, kSeedHash, "pos", std::vector<uint8_t>(data + 1 + coreSize, data + size)))
        abort();
    RadiosityDataManager manager;
    if (manager.AddProbeSetData(folder, kSeedHash))
    {
        // Acceptance must mean that both parts are present, since SolveOnce dereferences them.
        const ProbeSetData* record = manager.GetProbeSetData(kSeedHash);
        if (record == nullptr || record->m_RadProbeSetCore == nullptr || record->m_ProbeSetPositions == nullptr)
            __builtin_trap();
        SolveOnce(*record->m_RadProbeSetCore, *record->m_ProbeSetPositions);
        manager.RemoveProbeSetData(kSeedHash);
    }
    // This also covers a refused load, which must leave neither a record nor a hash behind.
    if (manager.GetProbeSetRecordCount() != 0 || !manager.GetProbeSetHashes().empty())
        __builtin_trap();
    return 0;
}
