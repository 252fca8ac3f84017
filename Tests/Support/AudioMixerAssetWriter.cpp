/*
 * Makes mixer objects for tests by writing a stored form to bytes and having the mixer read those
 * bytes back through its own transfer. MakeTestMixerAsset produces the objects and hands them to
 * FillTestMixerAsset, which names and links them, gets the bytes from WriteStoredTestMixer and
 * reads them into the mixer. The groups and snapshots must exist before the write, since the
 * stored form refers to them. The constant lives only while the bytes are written; the mixer gets
 * its own from the read.
 */
#include "Tests/Support/AudioMixerAssetWriter.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/Transfer/SerializeTavloGUID.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Tests/Support/AudioMixerConstantWriter.h"

namespace
{
// The mixer's stored fields in their order, the constant from the writer.
struct StoredTestMixer
{
    core::string name;
    PPtr<AudioMixerGroup> output, master;
    std::vector<PPtr<AudioMixerSnapshot>> snapshots;
    PPtr<AudioMixerSnapshot> start;
    float threshold = -80;
    bool enable = true;
    int mode = 0;
    audio::mixer::AudioMixerConstant* constant = nullptr;

    // The order of these calls and the Align calls is the byte layout, so a field moved here
    // shifts everything after it for the reader. The constant is dereferenced, so it must be set
    // before the transfer.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(output, "m_OutputGroup");
        transfer.Transfer(master, "m_MasterGroup");
        transfer.Transfer(snapshots, "m_Snapshots");
        transfer.Transfer(start, "m_StartSnapshot");
        transfer.Transfer(threshold, "m_SuspendThreshold");
        transfer.Transfer(enable, "m_EnableSuspend");
        transfer.Align();
        transfer.Transfer(mode, "m_UpdateMode");
        transfer.Align();
        transfer.Transfer(*constant, "m_MixerConstant");
        transfer.Align();
    }
};

template<class T>
T* Make(const char* name)
{
    auto* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    object->SetName(name);
    return object;
}

// The cached writer is completed before the bytes are taken, so that the result also holds what
// was still in its cache.
template<bool kSwap>
std::vector<uint8_t> Write(StoredTestMixer& stored)
{
    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    stored.Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return cacher.Bytes();
}
} // namespace

// The mixer may be null and is then left out, but the group and snapshot pointers must not be.
std::vector<int> TestMixerAsset::InstanceIDs() const
{
    std::vector<int> ids;
    for (const AudioMixerGroup* group : groups)
        ids.push_back(group->GetInstanceID());
    for (const AudioMixerSnapshot* snapshot : snapshots)
        ids.push_back(snapshot->GetInstanceID());
    if (mixer != nullptr)
        ids.push_back(mixer->GetInstanceID());
    return ids;
}

std::vector<uint8_t> WriteStoredTestMixer(const TestMixerSettings& settings, const TestMixerAsset& made, bool swapped)
{
    CountingMixerAllocator allocator;
    StoredTestMixer stored;
    stored.name = settings.name.c_str();
    stored.output = settings.output;
    // Without groups or snapshots the references are stored as null, so an empty TestMixerAsset
    // can be written too.
    stored.master = made.groups.empty() ? nullptr : made.groups[0];
    for (AudioMixerSnapshot* snapshot : made.snapshots)
        stored.snapshots.push_back(snapshot);
    stored.start = made.snapshots.empty() ? nullptr : made.snapshots[0];
    stored.threshold = settings.suspendThreshold;
    stored.enable = settings.enableSuspend;
    stored.mode = settings.updateMode;
    stored.constant = MakeTestMixerConstant(allocator);
    std::vector<uint8_t> bytes;
    // Only snapshot 0, the start snapshot, takes the gain; "Quiet" keeps the constant's 1.
    if (stored.constant != nullptr)
        stored.constant->snapshots[0].values[kTestMixerPluginGain] = settings.pluginGain;
    if (stored.constant != nullptr)
        bytes = swapped ? Write<true>(stored) : Write<false>(stored);
    audio::mixer::DestroyAudioMixerConstant(stored.constant, allocator);
    return bytes;
}

bool FillTestMixerAsset(const TestMixerSettings& settings, TestMixerAsset& made)
{
    // The loops below index exactly three groups and three snapshots, so other counts are turned
    // away before any object is changed.
    if (made.mixer == nullptr || made.groups.size() != 3 || made.snapshots.size() != 3)
        return false;
    made.mixer->SetName(settings.name.c_str());
    const char* const groupNames[] = {"Master", "Music", "Voice"};
    for (uint32_t g = 0; g < 3; ++g)
    {
        made.groups[g]->SetName(groupNames[g]);
        made.groups[g]->m_AudioMixer = made.mixer;
        // Gives the identifiers 1 to 3 that the constant lists for its groups, which ties each
        // object to its entry.
        made.groups[g]->m_GroupID = TestMixerGuid(1 + g);
    }
    made.groups[0]->m_Children = {made.groups[1], made.groups[2]};
    const char* const snapshotNames[] = {"Snapshot", "Quiet", "Missing"};
    for (uint32_t s = 0; s < 3; ++s)
    {
        made.snapshots[s]->SetName(snapshotNames[s]);
        made.snapshots[s]->m_AudioMixer = made.mixer;
        // The identifiers are 20, 21 and 22; the constant lists only 20 and 21, so the third
        // snapshot has no entry.
        made.snapshots[s]->m_SnapshotID = TestMixerGuid(20 + s);
    }
    const std::vector<uint8_t> bytes = WriteStoredTestMixer(settings, made);
    if (bytes.empty())
        return false;
    BlockedBytes blocks(bytes);
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
    made.mixer->VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
    return made.mixer->GetConstant() != nullptr;
}

// The lists are appended to, so made must come in empty: a second call on the same struct would
// give six groups and fail the count check. On false the objects stay in made for the caller to
// destroy. Only the mixer is awoken, and only once it holds its constant.
bool MakeTestMixerAsset(const TestMixerSettings& settings, TestMixerAsset& made)
{
    made.mixer = Make<AudioMixer>(settings.name.c_str());
    for (int g = 0; g < 3; ++g)
        made.groups.push_back(Make<AudioMixerGroup>(""));
    for (int s = 0; s < 3; ++s)
        made.snapshots.push_back(Make<AudioMixerSnapshot>(""));
    if (!FillTestMixerAsset(settings, made))
        return false;
    made.mixer->AwakeFromLoad(kDefaultAwakeFromLoad);
    return true;
}
