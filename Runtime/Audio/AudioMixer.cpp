/*
 * Turns a stored mixer asset into running sound routing, in two stages: the constant, which is
 * read with the asset, and the runtime, which is built from it on first use. Work on the live mix
 * goes through EnsureValidRuntime(), which builds what is needed, resolves mute and solo and hangs
 * the mixer under its output. Mixers chain through their output groups, so routing, waking and
 * loop checks follow m_OutputGroup from mixer to mixer. The runtime is used together with the
 * constant it was built from, so the runtime has to be destroyed first.
 */
#include "Runtime/Audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/SerializeTavloGUID.h"

TAVLO_IMPLEMENT_MODULE_CLASS(AudioMixerGroup, "AudioMixerGroup", "", 273, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AudioMixerGroup)
TAVLO_IMPLEMENT_MODULE_CLASS(AudioMixerSnapshot, "AudioMixerSnapshot", "", 272, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AudioMixerSnapshot)
TAVLO_IMPLEMENT_MODULE_CLASS(AudioMixer, "AudioMixer", "", 240, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AudioMixer)

namespace
{
// Objects cloned or made by code are woken with this bit; loaded ones without it.
constexpr AwakeFromLoadMode kAwakeFromCodeBit = 4;

// The audio manager with a running system, or null (audio disabled, or no system).
AudioManager* MixerAudio()
{
    // Asked afresh at every call, because the system can close and reopen while mixers live on.
    // Callers take null as "do nothing", without an error.
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr || audio->IsAudioDisabled() || audio->GetFMODSystem() == nullptr)
        return nullptr;
    return audio;
}
} // namespace

AudioMixerGroup::AudioMixerGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
}

template<class TransferFunction>
void AudioMixerGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_GroupID, "m_GroupID");
    transfer.Transfer(m_Children, "m_Children");
}

void AudioMixerGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Runs after the base class has woken. A clone carries the GUID of its source, and lookups by
    // GUID could not tell the two apart. Mode 5 (binary 101) has the bit and gets a new GUID; mode
    // 3 (binary 011) keeps the stored one.
    if ((mode & kAwakeFromCodeBit) != 0)
        m_GroupID.Init();
}

void AudioMixerGroup::GetGroupInGUIDListRecursive(const std::vector<TavloGUID>& guids,
                                                  std::vector<PPtr<AudioMixerGroup>>& result) const
{
    // Stored children are not checked for loops or shared children: each group is visited once.
    std::vector<const AudioMixerGroup*> visited;
    // A lambda cannot name itself, so it is handed itself as the second argument in order to
    // recurse.
    const auto visit = [&](const AudioMixerGroup& group, const auto& self) -> void
    {
        if (std::find(visited.begin(), visited.end(), &group) != visited.end())
            return;
        visited.push_back(&group);
        // No break after a match: a GUID listed twice appends the group twice.
        for (const TavloGUID& guid : guids)
            if (guid == group.m_GroupID)
                result.push_back(&group);
        // A child reference that resolves to no object is skipped along with whatever lies below
        // it.
        for (const PPtr<AudioMixerGroup>& child : group.m_Children)
            if (const AudioMixerGroup* found = child)
                self(*found, self);
    };
    visit(*this, visit);
}

AudioMixerSnapshot::AudioMixerSnapshot(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
}

template<class TransferFunction>
void AudioMixerSnapshot::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_SnapshotID, "m_SnapshotID");
}

void AudioMixerSnapshot::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & kAwakeFromCodeBit) != 0)
        m_SnapshotID.Init();
}

AudioMixer* MixerOfGroup(const AudioMixerGroup* group)
{
    // Null at either step gives null, which is what ends the walks along the output chain.
    return group != nullptr ? static_cast<AudioMixer*>(group->m_AudioMixer) : nullptr;
}

AudioMixer::AudioMixer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_Allocator(label)
{
}

AudioMixer::~AudioMixer()
{
    // The order matters: tearing down the runtime reads the constant. Both calls are repeats, with
    // null pointers, when MainThreadCleanup() has already run.
    DestroyRuntime();
    DestroyConstant();
}

template<class TransferFunction>
void AudioMixer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_OutputGroup, "m_OutputGroup");
    transfer.Transfer(m_MasterGroup, "m_MasterGroup");
    transfer.Transfer(m_Snapshots, "m_Snapshots");
    transfer.Transfer(m_StartSnapshot, "m_StartSnapshot");
    transfer.Transfer(m_SuspendThreshold, "m_SuspendThreshold");
    transfer.Transfer(m_EnableSuspend, "m_EnableSuspend");
    // The bool before this takes one byte; aligning puts the int that follows back on a boundary.
    // Reading and writing share this code, so the two stay in step.
    transfer.Align();
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Align();
    // The constant holds no object references.
    if constexpr (!PPtrDetail::IsRemapTransfer<TransferFunction>)
    {
        // Lends the mixer's allocator to the transfer while the constant passes through. It is
        // taken back below, so that no later object's transfer sees a pointer into this mixer.
        transfer.SetUserData(&m_Allocator);
        if (transfer.IsReading())
        {
            // A constant read again replaces the one held (and the runtime built on it).
            DestroyRuntime();
            DestroyConstant();
            m_MixerConstant = audio::mixer::CreateAudioMixerConstant(m_Allocator);
            // Without a block for the record the mixer stays without a constant (the blob is the
            // last stored field: nothing after it is read out of place).
            if (m_MixerConstant != nullptr)
            {
                transfer.Transfer(*m_MixerConstant, "m_MixerConstant");
                // The member takes whatever the check returns, not the block that was read. Later
                // code relies on that check, for instance on the parent links forming a tree.
                m_MixerConstant = audio::mixer::AcceptReadAudioMixerConstant(m_MixerConstant, m_Allocator, GetName());
            }
        }
        else if (m_MixerConstant != nullptr)
            transfer.Transfer(*m_MixerConstant, "m_MixerConstant");
        else
        {
            // Only a real write reports this. A transfer that neither reads nor writes passes the
            // empty constant silently, so the field is visited in every case.
            if (transfer.IsWriting())
                ErrorString(
                    Format("Unable to generate valid runtime data for serialization of AudioMixer: %s.", GetName())
                        .c_str());
            audio::mixer::AudioMixerConstant empty;
            transfer.Transfer(empty, "m_MixerConstant");
        }
        transfer.SetUserData(nullptr);
        transfer.Align();
    }
}

void AudioMixer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Asks for the manager itself, not MixerAudio(): the mixer is registered even while audio is
    // disabled or has no system, and can start once there is one. The runtime is not built here.
    if (AudioManager* audio = GetAudioManagerPtr())
    {
        audio->AddAudioMixer(this);
        m_Registered = true;
    }
}

void AudioMixer::CheckConsistency()
{
    Super::CheckConsistency();
    // A start snapshot that does not resolve is replaced by the first in the list. With an empty
    // list it stays null, which GetSnapshotIndex() turns into index 0.
    if (static_cast<AudioMixerSnapshot*>(m_StartSnapshot) == nullptr)
        m_StartSnapshot = m_Snapshots.empty() ? PPtr<AudioMixerSnapshot>() : m_Snapshots.front();
}

void AudioMixer::Reset()
{
    Super::Reset();
    m_SuspendThreshold = -80;
    m_EnableSuspend = true;
}

// Takes the mixer out of service before it is destroyed: its own memory goes first, then the
// mixers that depend on it are cleaned up, then it leaves the manager's list. It is removed only
// if AwakeFromLoad() added it, and the flag is cleared even when there is no manager.
void AudioMixer::MainThreadCleanup()
{
    DestroyRuntime();
    DestroyConstant();
    if (AudioManager* audio = GetAudioManagerPtr())
    {
        audio->CleanupDependentMixers(this);
        if (m_Registered)
            audio->RemoveAudioMixer(this);
    }
    m_Registered = false;
    Super::MainThreadCleanup();
}

void AudioMixer::DestroyRuntime()
{
    if (m_Runtime == nullptr)
        return;
    // The runtime's kit objects belong to the system it was made on; a closed system took them.
    AudioManager* audio = GetAudioManagerPtr();
    // The system comes from the manager directly rather than through MixerAudio(), so that one
    // still open while audio is disabled is passed on. Null is passed when no system is left.
    audio::mixer::DestroyAudioMixerMemory(m_Runtime, *m_MixerConstant,
                                          audio != nullptr ? audio->GetFMODSystem() : nullptr, m_Allocator);
    m_Runtime = nullptr;
}

// DestroyRuntime() has to come first: wherever m_Runtime is set, the methods here dereference
// m_MixerConstant without testing it.
void AudioMixer::DestroyConstant()
{
    audio::mixer::DestroyAudioMixerConstant(m_MixerConstant, m_Allocator);
    m_MixerConstant = nullptr;
}

bool AudioMixer::EnsureValidConstant()
{
    // The base BuildMixerConstant() gives null, so this succeeds only with a loaded constant
    // unless a subclass builds one.
    if (m_MixerConstant == nullptr)
        m_MixerConstant = BuildMixerConstant();
    return m_MixerConstant != nullptr;
}

// Gives true only with audio running and a runtime in place, building the runtime if needed. Audio
// is tested first, so a runtime that already exists does not count while audio is off. Logs
// nothing itself; RuntimeCheck() is the variant that does.
bool AudioMixer::EnsureValidRuntime()
{
    AudioManager* audio = MixerAudio();
    if (audio == nullptr)
        return false;
    if (m_Runtime != nullptr)
        return true;
    if (!EnsureValidConstant())
        return false;
    // The constant must exist by now: the start snapshot's index is looked up in it by name.
    m_Runtime = audio::mixer::CreateAudioMixerMemory(*m_MixerConstant, audio->GetFMODSystem(), m_Allocator,
                                                     GetInitialSnapshotIndex(), m_EnableSuspend);
    if (m_Runtime == nullptr)
        return false;
    OnRuntimeChanged();
    // Also does the first routing, through ReassignAllChannelGroups() and SetupGroups(). These
    // come back into EnsureValidRuntime(), which returns at once only because m_Runtime is already
    // set; calling this before the assignment would leave the new runtime unrouted.
    UpdateMuteSolo();
    audio::mixer::UpdateBypass(*m_MixerConstant, *m_Runtime);
    return true;
}

bool AudioMixer::RuntimeCheck()
{
    if (EnsureValidRuntime())
        return true;
    ErrorString("Mixer is not initialized");
    return false;
}

float AudioMixer::GetSuspendThresholdRatio() const
{
    if (!m_EnableSuspend)
        return 0;
    // 10^(dB/10) as 2^(0.1 dB log2 10), by the mixer's fast power of two.
    return audio::mixer::FastPowerOfTwo(std::max(0.1f * m_SuspendThreshold * 3.3229959f, -127.0f));
}

void AudioMixer::Update(float deltaTime)
{
    AudioManager* audio = MixerAudio();
    if (audio == nullptr)
        return;
    // A mixer that cannot run says so once, not every frame, until it runs again.
    if (!EnsureValidRuntime())
    {
        if (!m_ReportedNotInitialized)
            ErrorString("Mixer is not initialized");
        m_ReportedNotInitialized = true;
        return;
    }
    // Cleared on every successful frame, so a later failure is reported anew. While audio is off,
    // the return above leaves the flag as it was.
    m_ReportedNotInitialized = false;
    audio::mixer::UpdateAudioMixerMemory(*m_MixerConstant, *m_Runtime, deltaTime, audio->GetFMODSystem(),
                                         GetSuspendThresholdRatio());
}

void AudioMixer::SetupGroups()
{
    AudioManager* audio = MixerAudio();
    if (audio == nullptr || !RuntimeCheck())
        return;
    // The route used when there is no output group, and the fallback when the stored one leads
    // nowhere.
    FMOD::ChannelGroup* parent = audio->GetChannelGroup_FX_UseVolume();
    if (AudioMixerGroup* output = m_OutputGroup)
    {
        FMOD::ChannelGroup* found = nullptr;
        AudioMixer* outputMixer = MixerOfGroup(output);
        // A group of this same mixer is no valid output: hanging the mixer under one of its own
        // groups would close a loop. It then counts as not found.
        if (outputMixer != nullptr && outputMixer != this)
        {
            // May build the other mixer's runtime here, since its channel groups exist only once
            // it has one.
            if (outputMixer->EnsureValidRuntime())
                found = audio::mixer::FindChannelGroup(*outputMixer->m_MixerConstant, *outputMixer->m_Runtime,
                                                       output->m_GroupID);
            else
                ErrorString("Mixer is not initialized");
        }
        if (found != nullptr)
            parent = found;
        else
            ErrorString(
                Format("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.", GetName())
                    .c_str());
    }
    audio::mixer::AssignOutputGroup(*m_MixerConstant, *m_Runtime, parent);
    // Comes after the new parent is set, so the sources are bound to a mixer that is already
    // routed.
    audio->RebindAudioSourcesToMixer(this);
}

// Routes the mixer this one outputs into first, then this one. Only that direct neighbour is
// handled here; one further down is routed when its own runtime is built.
void AudioMixer::ReassignAllChannelGroups()
{
    if (MixerAudio() == nullptr)
        return;
    AudioMixer* downstream = MixerOfGroup(m_OutputGroup);
    if (downstream != nullptr && downstream != this)
        downstream->SetupGroups();
    SetupGroups();
}

FMOD::ChannelGroup* AudioMixer::GetFMODChannelGroup(const TavloGUID& groupGUID)
{
    // Testing audio before RuntimeCheck() keeps calls quiet while audio is off; RuntimeCheck()
    // alone would log an error each time. The other public calls follow the same pattern.
    if (MixerAudio() == nullptr || !RuntimeCheck())
        return nullptr;
    return audio::mixer::FindChannelGroup(*m_MixerConstant, *m_Runtime, groupGUID);
}

void AudioMixer::ResumeProcessing()
{
    std::vector<const AudioMixer*> seen;
    for (AudioMixer* mixer = this; mixer != nullptr && MixerAudio() != nullptr;
         mixer = MixerOfGroup(mixer->m_OutputGroup))
    {
        // Stored routing may loop: a mixer met twice ends the walk.
        if (std::find(seen.begin(), seen.end(), mixer) != seen.end())
            break;
        seen.push_back(mixer);
        // A mixer that cannot run ends the walk. Those before it are already awake, those after it
        // are left as they were.
        if (!mixer->RuntimeCheck())
            break;
        audio::mixer::SetSuspended(*mixer->m_Runtime, false);
    }
}

bool AudioMixer::IsSuspended()
{
    // A mixer without a runtime processes nothing and so counts as suspended. Asking does not
    // build one.
    if (MixerAudio() == nullptr || m_Runtime == nullptr)
        return true;
    return audio::mixer::IsSuspended(*m_Runtime);
}

int AudioMixer::ExposedIndex(const char* name) const
{
    // Needs a constant, which callers ensure through RuntimeCheck().
    const int index = audio::mixer::GetExposedPropertyIndex(*m_MixerConstant, name);
    if (index == -1)
        WarningStringObject(Format("Exposed name does not exist: %s", name).c_str(), GetInstanceID());
    return index;
}

bool AudioMixer::SetFloat(const char* name, float value)
{
    if (MixerAudio() == nullptr || !RuntimeCheck() || !AllowSnapshotTransitionsFromAPI())
        return false;
    const int index = ExposedIndex(name);
    if (index == -1)
        return false;
    // The override lives in the runtime, not in the constant: it is gone once the runtime is
    // destroyed, and entering or leaving play mode clears it.
    audio::mixer::SetExposedProperty(*m_Runtime, index, value);
    return true;
}

bool AudioMixer::ClearFloat(const char* name)
{
    // Unlike SetFloat(), does not ask AllowSnapshotTransitionsFromAPI(): an override can be
    // dropped even where setting one is refused.
    if (MixerAudio() == nullptr || !RuntimeCheck())
        return false;
    const int index = ExposedIndex(name);
    if (index == -1)
        return false;
    audio::mixer::ClearExposedProperty(*m_Runtime, index);
    return true;
}

bool AudioMixer::GetFloat(const char* name, float* value)
{
    if (value == nullptr || MixerAudio() == nullptr || !RuntimeCheck())
        return false;
    const int index = ExposedIndex(name);
    if (index == -1)
        return false;
    const float current = audio::mixer::GetExposedPropertyValue(*m_Runtime, index);
    // This marker stands for a property that has no value yet. It is reported as failure, and
    // *value is left untouched, as on every other failing path.
    if (current == audio::mixer::UNINITIALIZED_SNAPSHOT)
        return false;
    *value = current;
    return true;
}

int AudioMixer::GetSnapshotIndex(const AudioMixerSnapshot* snapshot)
{
    // Index 0 is both a real snapshot and the fallback, so callers cannot tell them apart. A null
    // snapshot gives it silently, an unknown name with an error. Since the match is by name, two
    // snapshots of the same name share one index.
    if (!EnsureValidConstant() || snapshot == nullptr)
        return 0;
    const int index = audio::mixer::GetSnapshotIndex(*m_MixerConstant, snapshot->GetName());
    if (index == -1)
    {
        ErrorString(Format("Snapshot name does not exist: %s", snapshot->GetName()).c_str());
        return 0;
    }
    return index;
}

int AudioMixer::GetInitialSnapshotIndex()
{
    return GetSnapshotIndex(m_StartSnapshot);
}

void AudioMixer::TransitionToSnapshot(PPtr<AudioMixerSnapshot> snapshot, float timeToReach)
{
    if (MixerAudio() == nullptr || !RuntimeCheck() || !AllowSnapshotTransitionsFromAPI())
        return;
    audio::mixer::TransitionToSnapshot(*m_Runtime, GetSnapshotIndex(snapshot), timeToReach);
    UpdateCurrentSnapshot(snapshot);
}

void AudioMixer::SetCurrentSnapshot(PPtr<AudioMixerSnapshot> snapshot)
{
    if (MixerAudio() == nullptr || !RuntimeCheck())
        return;
    // Time 0 makes this a jump rather than a fade. AllowSnapshotTransitionsFromAPI() is not asked,
    // so play mode can start from its snapshot even where scripts may not change it.
    audio::mixer::TransitionToSnapshot(*m_Runtime, GetSnapshotIndex(snapshot), 0);
    UpdateCurrentSnapshot(snapshot);
}

// The weights run parallel to the snapshots, so at least snapshots.size() floats are needed.
void AudioMixer::SetWeightedMix(const std::vector<PPtr<AudioMixerSnapshot>>& snapshots, const float* weights,
                                float timeToReach)
{
    if (MixerAudio() == nullptr || !RuntimeCheck() || !AllowSnapshotTransitionsFromAPI())
        return;
    std::vector<int> indices;
    indices.reserve(snapshots.size());
    for (const PPtr<AudioMixerSnapshot>& reference : snapshots)
    {
        const AudioMixerSnapshot* snapshot = reference;
        const char* name = snapshot != nullptr ? snapshot->GetName() : "";
        // Looks the name up directly instead of through the member GetSnapshotIndex(), whose
        // fallback to 0 would blend in the wrong snapshot. All names are resolved before the mix
        // is touched, so one bad name leaves it unchanged.
        const int index = audio::mixer::GetSnapshotIndex(*m_MixerConstant, name);
        if (index == -1)
        {
            ErrorString(Format("Snapshot name does not exist: %s", name).c_str());
            return;
        }
        indices.push_back(index);
    }
    audio::mixer::SetWeightedMix(*m_MixerConstant, *m_Runtime, indices.data(), weights, int(indices.size()),
                                 timeToReach);
}

PPtr<AudioMixerSnapshot> AudioMixer::FindSnapshotFromName(const char* name) const
{
    // Works on the stored objects alone, needing neither constant nor runtime. The comparison is
    // exact and case-sensitive, and the first match wins.
    for (const PPtr<AudioMixerSnapshot>& reference : m_Snapshots)
        if (const AudioMixerSnapshot* snapshot = reference;
            snapshot != nullptr && strcmp(snapshot->GetName(), name) == 0)
            return reference;
    return PPtr<AudioMixerSnapshot>();
}

void AudioMixer::FindGroupsWithPartialPath(const char* subPath, std::vector<PPtr<AudioMixerGroup>>& result)
{
    // Swapping with a temporary also frees the old storage, which clear() would keep. Done before
    // the early return, so a failed search leaves an empty list.
    std::vector<PPtr<AudioMixerGroup>>().swap(result);
    if (!EnsureValidRuntime())
        return;
    std::vector<TavloGUID> guids;
    // The search has two halves: the constant matches paths and yields GUIDs, then the object tree
    // turns these into groups. A GUID with no group object under the master group is dropped.
    audio::mixer::GetGroupGUIDsContainingSubString(*m_MixerConstant, subPath, guids);
    if (const AudioMixerGroup* master = m_MasterGroup)
        master->GetGroupInGUIDListRecursive(guids, result);
}

std::string AudioMixer::GetGroupNameFromGUID(const TavloGUID& guid)
{
    // Needs only the constant, so names and paths are available with audio off.
    return EnsureValidConstant() ? std::string(audio::mixer::GetGroupNameFromGUID(*m_MixerConstant, guid))
                                 : std::string();
}

std::string AudioMixer::GetGroupPathFromGUID(const TavloGUID& guid)
{
    return EnsureValidConstant() ? audio::mixer::GetGroupPathFromGUID(*m_MixerConstant, guid) : std::string();
}

int AudioMixer::GetGroupVUInfo(const TavloGUID& guid, bool fader, audio::mixer::VUInfo* info)
{
    if (MixerAudio() == nullptr || !RuntimeCheck())
        return 0;
    return audio::mixer::GetGroupVUInfo(*m_MixerConstant, *m_Runtime, guid, fader, info);
}

// Works out each group's mute state from the flags on the way up to the root, then routes again.
// With any solo set, mute flags are ignored. Take group 0 as root, 1 under 0 and 2 under 1. Solo
// on 1 gives 0 true, 1 false, 2 false, since 2 meets the solo at its parent. With mute on 1 and no
// solo, 0 is false, 1 and 2 are true.
void AudioMixer::UpdateMuteSolo()
{
    if (MixerAudio() == nullptr || m_MixerConstant == nullptr || m_Runtime == nullptr)
        return;
    const audio::mixer::AudioMixerConstant& constant = *m_MixerConstant;
    bool anySolo = false;
    for (uint32_t i = 0; i < constant.numGroups; ++i)
        anySolo = anySolo || constant.groups[i].solo;
    for (uint32_t i = 0; i < constant.numGroups; ++i)
    {
        // The check at read made the parents a tree under group 0: every walk ends.
        bool soloed = false, muted = false;
        // Starts at the group itself, so its own flags count. The root's negative parent index
        // ends the walk, hence the signed type.
        for (int32_t g = int32_t(i); g >= 0; g = constant.groups[g].parentConstantIndex)
        {
            soloed = soloed || constant.groups[g].solo;
            muted = muted || constant.groups[g].mute;
        }
        audio::mixer::SetResultingMuteState(constant, *m_Runtime, int(i), anySolo ? !soloed : muted);
    }
    ReassignAllChannelGroups();
}

void AudioMixer::UpdateBypass()
{
    if (MixerAudio() != nullptr && m_Runtime != nullptr)
        audio::mixer::UpdateBypass(*m_MixerConstant, *m_Runtime);
}

bool AudioMixer::CheckForCyclicReferences(AudioMixer* mixer, AudioMixerGroup* group)
{
    if (mixer == nullptr || group == nullptr)
        return false;
    std::vector<const AudioMixer*> seen;
    // Follows the route the output would take. If A outputs into B and B is to output into a group
    // of A, the walk meets A, then B, the mixer asked about: a loop. A group of the mixer itself
    // is caught at the first step.
    for (AudioMixer* current = MixerOfGroup(group); current != nullptr; current = MixerOfGroup(current->m_OutputGroup))
    {
        if (current == mixer)
            return true;
        // A loop of stored routing that does not pass through the mixer: a mixer met twice.
        if (std::find(seen.begin(), seen.end(), current) != seen.end())
            return true;
        seen.push_back(current);
    }
    return false;
}

void AudioMixer::SetOutputAudioMixerGroup(PPtr<AudioMixerGroup> group)
{
    // Compares ids, so setting the same group again costs no rerouting. With audio off the call
    // changes nothing, not even the stored reference.
    if (MixerAudio() == nullptr || group.GetInstanceID() == m_OutputGroup.GetInstanceID())
        return;
    // Checked before the assignment, so a refused group leaves the old route in place. A null
    // group passes, and SetupGroups() then falls back to the manager's channel group.
    if (CheckForCyclicReferences(this, group))
    {
        ErrorString(Format("Cannot set Output Mixer for AudioMixer: %s, creates curcular routing.", GetName()).c_str());
        return;
    }
    m_OutputGroup = group;
    SetupGroups();
}

bool AudioMixer::PatchLiveLinkValue(uint32_t snapshotIndex, uint32_t valueIndex, float value)
{
    if (m_MixerConstant == nullptr || snapshotIndex >= m_MixerConstant->numSnapshots)
        return false;
    audio::mixer::SnapshotConstant& snapshot = m_MixerConstant->snapshots[snapshotIndex];
    if (valueIndex >= snapshot.numValues)
        return false;
    // Written into the constant itself, so no runtime is needed and the value outlasts
    // CleanupMemory(). It is lost when the constant is destroyed or read again.
    snapshot.values[valueIndex] = value;
    return true;
}

void AudioMixer::OnEnterPlayModePreStart()
{
    if (m_Runtime != nullptr)
        audio::mixer::ClearExposedParameterValues(*m_MixerConstant, *m_Runtime);
    // Builds the runtime if there is none yet; a new one has no overrides, which is why the
    // clearing above can be skipped.
    SetCurrentSnapshot(m_StartSnapshot);
}

void AudioMixer::OnExitPlayMode()
{
    // Drops the script overrides only; the snapshot in force is not changed.
    if (m_Runtime != nullptr)
        audio::mixer::ClearExposedParameterValues(*m_MixerConstant, *m_Runtime);
}

void AudioMixer::CleanupMemory()
{
    // With the constant kept, the next EnsureValidRuntime() can rebuild the runtime once a system
    // is open again.
    DestroyRuntime();
}

// Unlike MainThreadCleanup(), leaves the mixer registered. With its constant gone it cannot run
// until one is read again, or built by a subclass.
void AudioMixer::Cleanup()
{
    DestroyRuntime();
    DestroyConstant();
    if (AudioManager* audio = GetAudioManagerPtr())
        audio->CleanupDependentMixers(this);
}
