#pragma once
// The audio mixer asset (persistent class 240) and the group (273) and snapshot (272) objects that
// name its parts. A mixer holds its stored routing (the group of another mixer it outputs into,
// its master group), its snapshots, its suspension settings and update mode, and the compiled
// constant, read through the mixer's own allocator. Its live runtime is built from the constant
// when first needed; the mixer's top channel group then hangs under the output group's channel
// group or the audio manager's "FX_UseVol". The mixer resolves mute and solo over its groups, takes
// snapshot transitions and weighted mixes, exposed-parameter overrides, and is advanced once a
// frame by the audio manager. Main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Core/Memory/VelkranAllocator.h"
#include "Runtime/Core/Utilities/TavloGUID.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

namespace FMOD
{
class ChannelGroup;
}
namespace audio
{
namespace mixer
{
struct AudioMixerMemory;
struct VUInfo;
} // namespace mixer
} // namespace audio

class AudioMixer;

class AudioMixerGroup : public NamedObject
{
    TAVLO_DECLARE_OBJECT(AudioMixerGroup, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    AudioMixerGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // A group made by code or cloned gets an identity of its own; a loaded one keeps the stored one.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Appends this group once for every entry of the list equal to its GUID, then its children's
    // in order, recursively (a group before its children).
    void GetGroupInGUIDListRecursive(const std::vector<TavloGUID>& guids,
                                     std::vector<PPtr<AudioMixerGroup>>& result) const;

    std::vector<PPtr<AudioMixerGroup>> m_Children;
    PPtr<AudioMixer> m_AudioMixer;
    TavloGUID m_GroupID;
};

class AudioMixerSnapshot : public NamedObject
{
    TAVLO_DECLARE_OBJECT(AudioMixerSnapshot, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    AudioMixerSnapshot(MemLabelIdentifier label, ObjectCreationMode mode);
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    PPtr<AudioMixer> m_AudioMixer;
    TavloGUID m_SnapshotID;
};

class AudioMixer : public NamedObject
{
    TAVLO_DECLARE_OBJECT(AudioMixer, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    AudioMixer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioMixer() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void MainThreadCleanup() override;

    virtual void UpdateCurrentSnapshot(PPtr<AudioMixerSnapshot>) {}
    // An override of the exposed parameter (false, with a warning, for a name the constant lacks).
    virtual bool SetFloat(const char* name, float value);
    // The parameter follows the snapshots again.
    virtual bool ClearFloat(const char* name);
    virtual bool AllowSnapshotTransitionsFromAPI() const { return true; }
    virtual void OnEditingInPlayModeChanged() {}
    virtual int GetInitialSnapshotIndex();
    virtual void OnRuntimeChanged() {}
    virtual void OnEnterPlayModePreStart();
    virtual void OnExitPlayMode();
    // This player never compiles a constant: it runs the loaded one.
    virtual audio::mixer::AudioMixerConstant* BuildMixerConstant() { return nullptr; }

    bool EnsureValidConstant();
    bool EnsureValidRuntime();
    void Update(float deltaTime);
    void SetupGroups();
    void ReassignAllChannelGroups();
    FMOD::ChannelGroup* GetFMODChannelGroup(const TavloGUID& groupGUID);
    // Wakes this mixer and every mixer downstream of it.
    void ResumeProcessing();
    bool IsSuspended();
    bool GetFloat(const char* name, float* value);
    void TransitionToSnapshot(PPtr<AudioMixerSnapshot> snapshot, float timeToReach);
    void SetCurrentSnapshot(PPtr<AudioMixerSnapshot> snapshot);
    void SetWeightedMix(const std::vector<PPtr<AudioMixerSnapshot>>& snapshots, const float* weights,
                        float timeToReach);
    // The snapshot's index in the constant by its name; 0, with an error, when the constant lacks it.
    int GetSnapshotIndex(const AudioMixerSnapshot* snapshot);
    PPtr<AudioMixerSnapshot> FindSnapshotFromName(const char* name) const;
    // The groups whose path holds the sub-path, in tree order from the master group.
    void FindGroupsWithPartialPath(const char* subPath, std::vector<PPtr<AudioMixerGroup>>& result);
    std::string GetGroupNameFromGUID(const TavloGUID& guid);
    std::string GetGroupPathFromGUID(const TavloGUID& guid);
    // The group's levels and peaks; the speaker count, 0 for an unknown group.
    int GetGroupVUInfo(const TavloGUID& guid, bool fader, audio::mixer::VUInfo* info);
    void UpdateMuteSolo();
    void UpdateBypass();
    // Refused, with an error, when the group's mixer outputs (directly or through others) into this one.
    void SetOutputAudioMixerGroup(PPtr<AudioMixerGroup> group);
    static bool CheckForCyclicReferences(AudioMixer* mixer, AudioMixerGroup* group);
    bool PatchLiveLinkValue(uint32_t snapshotIndex, uint32_t valueIndex, float value);
    // The threshold of suspension as a power ratio: 0 with suspension off, else 10^(dB/10) fast.
    float GetSuspendThresholdRatio() const;
    // Destroys the runtime and keeps the constant (the audio system closes).
    void CleanupMemory();
    // Destroys the runtime and the constant, then the mixers outputting into this one go the same way.
    void Cleanup();

    const audio::mixer::AudioMixerConstant* GetConstant() const { return m_MixerConstant; }
    audio::mixer::AudioMixerMemory* GetRuntime() const { return m_Runtime; }

    PPtr<AudioMixerGroup> m_OutputGroup;
    PPtr<AudioMixerGroup> m_MasterGroup;
    std::vector<PPtr<AudioMixerSnapshot>> m_Snapshots;
    PPtr<AudioMixerSnapshot> m_StartSnapshot;
    float m_SuspendThreshold = -80;
    bool m_EnableSuspend = true;
    int m_UpdateMode = 0;

private:
    bool RuntimeCheck();
    // The exposed parameter's index in the constant; -1, with a warning, for a name it lacks.
    int ExposedIndex(const char* name) const;
    void DestroyRuntime();
    void DestroyConstant();

    velkran::memory::VelkranAllocator m_Allocator;
    audio::mixer::AudioMixerConstant* m_MixerConstant = nullptr;
    audio::mixer::AudioMixerMemory* m_Runtime = nullptr;
    bool m_Registered = false;
    bool m_ReportedNotInitialized = false;
};

// The mixer a group belongs to, or null (the group or its mixer missing).
AudioMixer* MixerOfGroup(const AudioMixerGroup* group);
