// A mixer constant through every read form (streamed in either byte order, or the safe reader with
// the constant's own layout), its check, and, when it passes, its values run through transitions
// (each law), weighted mixes, overrides and the group lookups. The input is one form byte, then the
// stored bytes.
#include <vector>

#include "Kits/FMOD/FMODSystem.h"
#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/AudioMixerConstantWriter.h"

using namespace audio::mixer;

namespace
{
// Feeds fuzzed bytes to one of three readers and drives the resulting constant through a live
// mixer if it is accepted. Each run allocates the constant from its own counting allocator, reads
// into it, has it checked, and hands it to Run only when the check returns it. Run builds the
// mixer's memory on an audio system that all runs share, so it takes that memory down again before
// returning. The seeds go through the same Transfer as the reads, so they follow the layout the
// readers expect.
constexpr uint8_t kFormCount = 3;

template<bool kSwap>
fuzz::Bytes Write(AudioMixerConstant& constant)
{
    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    constant.Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return cacher.Bytes();
}

// Form 1 alone gets swapped bytes. Forms 0 and 2 carry the same unswapped bytes and differ only in
// the leading form byte, because the safe reader's layout is generated by this same build.
void WriteSeeds(const std::string& folder)
{
    CountingMixerAllocator allocator;
    AudioMixerConstant* constant = MakeTestMixerConstant(allocator);
    for (uint8_t form = 0; form < kFormCount; ++form)
    {
        fuzz::Bytes seed{form};
        fuzz::Append(seed, form == 1 ? Write<true>(*constant) : Write<false>(*constant));
        fuzz::WriteSeed(folder, "mixer-form" + std::to_string(form), seed);
    }
    DestroyAudioMixerConstant(constant, allocator);
}

void Read(uint8_t form, AudioMixerConstant& constant, velkran::memory::Allocator& allocator, BlockedBytes& blocks)
{
    if (form == 0 || form == 1)
    {
        // Generic because the two streamed readers are distinct types. The allocator goes in as
        // user data before Transfer runs.
        const auto read = [&](auto& reader)
        {
            reader.SetUserData(&allocator);
            reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
            constant.Transfer(reader);
            reader.GetCachedReader().End();
        };
        if (form == 0)
        {
            StreamedBinaryRead<false> reader;
            read(reader);
        }
        else
        {
            StreamedBinaryRead<true> reader;
            read(reader);
        }
        return;
    }
    TypeTree tree(kMemTypeTree);
    // Default-made and used only for its shape: its Transfer fills the type tree, and the safe
    // reader then reads the fuzzed bytes against that tree.
    AudioMixerConstant layout;
    GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, &layout, int(sizeof(layout)));
    generate.BeginTransfer("Base", "AudioMixerConstant", nullptr, kNoTransferFlags);
    layout.Transfer(generate);
    generate.EndTransfer();
    SafeBinaryRead reader;
    reader.SetUserData(&allocator);
    reader.Init(tree.Root(), 0, int64_t(blocks.Length()), kNoTransferInstructionFlags)
        .InitRead(blocks.Cacher(), 0, blocks.Length());
    reader.BeginTransfer(kTransferNameIdentifierBase, "AudioMixerConstant", nullptr, true);
    constant.Transfer(reader);
    reader.EndTransfer();
    reader.GetCachedReader().End();
}

// The kit on the null output, made once; its own mixer thread mixes the graphs meanwhile.
FMOD::System& NullSystem()
{
    static FMOD::System* system = []
    {
        auto* made = new FMOD::System();
        made->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        made->init(8);
        return made;
    }();
    return *system;
}

void Run(const AudioMixerConstant& constant)
{
    FMOD::System& system = NullSystem();
    CountingMixerAllocator allocator;
    AudioMixerMemory* live = CreateAudioMixerMemory(constant, &system, allocator, 0, true);
    if (live == nullptr)
        return;
    AudioMixerMemory& memory = *live;
    FMOD::ChannelGroup* master = nullptr;
    system.getMasterChannelGroup(&master);
    AssignOutputGroup(constant, memory, master);
    std::vector<float> block(2 * 256);
    const auto step = [&](float seconds)
    {
        UpdateAudioMixerMemory(constant, memory, seconds, &system, 1e-4f);
        // The kit's mixer thread works on the same graph, so the lock keeps it out while this
        // thread mixes a block of 256 frames, two floats each.
        system.lockDSP();
        system.MixBlock(block.data(), 256);
        system.unlockDSP();
    };
    step(0.02f);
    for (uint32_t s = 0; s < constant.numSnapshots; ++s)
    {
        TransitionToSnapshot(memory, int(s), 0.5f);
        // Three steps of 0.2 make 0.6 seconds, past the 0.5 of the transition, so each one reaches
        // its end before the next snapshot starts.
        for (int k = 0; k < 3; ++k)
            step(0.2f);
    }
    std::vector<int> indices;
    std::vector<float> weights;
    for (uint32_t s = 0; s < constant.numSnapshots && s < 4; ++s)
    {
        indices.push_back(int(s));
        // Four snapshots get the weights -1, 0, 1 and 2; with three the sum is 0, and with one or
        // two it is -1, so negative and zero totals are reached too.
        weights.push_back(float(s) - 1.0f);
    }
    SetWeightedMix(constant, memory, indices.data(), weights.data(), int(indices.size()), 0.1f);
    step(0.05f);
    for (uint32_t e = 0; e < constant.numExposedParameters; ++e)
    {
        SetExposedProperty(memory, int(e), -3.0f);
        GetExposedPropertyValue(memory, int(e));
    }
    step(0.05f);
    ClearExposedParameterValues(constant, memory);
    for (uint32_t g = 0; g < constant.numGroups; ++g)
        SetResultingMuteState(constant, memory, int(g), true);
    UpdateBypass(constant, memory);
    std::vector<TavloGUID> guids;
    GetGroupGUIDsContainingSubString(constant, "/", guids);
    VUInfo levels;
    // The ids come from the constant's own groups, so the lookups below are asked for entries it
    // holds.
    for (const TavloGUID& guid : guids)
    {
        GetGroupPathFromGUID(constant, guid);
        GetGroupVUInfo(constant, memory, guid, true, &levels);
        FindChannelGroup(constant, memory, guid);
    }
    DestroyAudioMixerMemory(live, constant, &system, allocator);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Comes before the runtime starts, so WriteSeeds must not depend on anything StartRuntime sets
    // up.
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    fuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t form = input.Byte() % kFormCount;
    BlockedBytes blocks(input.Rest());
    CountingMixerAllocator allocator;
    AudioMixerConstant* constant = CreateAudioMixerConstant(allocator);
    Read(form, *constant, allocator, blocks);
    // A refused constant comes back as null and is out of reach here, so the count below reaches 0
    // only if the check has already released it.
    constant = AcceptReadAudioMixerConstant(constant, allocator, "Fuzzed");
    if (constant != nullptr)
        Run(*constant);
    DestroyAudioMixerConstant(constant, allocator);
    // Turns a block left allocated, after a refused read as much as after a full run, into a crash
    // the fuzzer reports.
    if (allocator.live != 0)
        __builtin_trap();
    return 0;
}
