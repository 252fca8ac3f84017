/*
 * Builds mixer constants block by block from the caller's allocator, one of fixed content and one
 * of given sizes. Groups, effects, snapshots and exposed parameters refer to one another and to
 * the snapshots' values by index, so the arrays have to be changed together. Each array's count is
 * stored apart from its data and must match what Fill was given. The result is released with
 * DestroyAudioMixerConstant and the same allocator.
 */
#include "Tests/Support/AudioMixerConstantWriter.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

using namespace audio::mixer;

void* CountingMixerAllocator::Allocate(size_t size, size_t alignment)
{
    // The limit counts blocks ever given, not those alive, so freeing one does not make room for
    // another. With refuseAfter 2 the first two calls succeed and the third returns null.
    if (refuseAfter >= 0 && given >= refuseAfter)
        return nullptr;
    // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 10
    // bytes at alignment 4 become 12.
    void* block = aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (block != nullptr)
    {
        ++live;
        ++given;
    }
    return block;
}

void CountingMixerAllocator::Deallocate(void* block)
{
    // A null block was never counted, so it must not lower live.
    if (block == nullptr)
        return;
    --live;
    free(block);
}

namespace
{
// Copies the values into a raw block by placement new. An empty list allocates nothing and leaves
// the pointer as it was. The alignment is at least 4, even for characters.
template<class T>
void Fill(velkran::memory::Allocator& allocator, OffsetPtr<T>& data, const std::vector<T>& values)
{
    if (values.empty())
        return;
    T* block = static_cast<T*>(allocator.Allocate(sizeof(T) * values.size(), alignof(T) < 4 ? 4 : alignof(T)));
    for (size_t i = 0; i < values.size(); ++i)
        new (&block[i]) T(values[i]);
    data.Set(block);
}

// Joins the names, each with its terminator, and counts the terminators in size: "Snapshot" and
// "Quiet" give 9 + 6 = 15 bytes.
void Names(velkran::memory::Allocator& allocator, OffsetPtr<char>& data, uint32_t& size,
           std::initializer_list<const char*> names)
{
    std::vector<char> bytes;
    for (const char* name : names)
        bytes.insert(bytes.end(), name, name + strlen(name) + 1);
    size = uint32_t(bytes.size());
    Fill(allocator, data, bytes);
}

// The same n gives the same identifier each time, which lets tests name an entry without looking
// into the constant. Different n differ in the first and last words.
TavloGUID Guid(uint32_t n)
{
    TavloGUID guid;
    guid.data[0] = n;
    guid.data[1] = 0x1234;
    guid.data[2] = 0;
    guid.data[3] = ~n;
    return guid;
}

EffectConstant Effect(int32_t type, uint32_t group, uint32_t previous, uint32_t wet = kNoIndex,
                      uint32_t target = kNoIndex)
{
    EffectConstant effect;
    effect.type = type;
    effect.groupConstantIndex = group;
    effect.prevEffectIndex = previous;
    effect.wetMixLevelIndex = wet;
    effect.sendTargetEffectIndex = target;
    return effect;
}
} // namespace

TavloGUID TestMixerGuid(uint32_t n)
{
    return Guid(n);
}

// The value indices used throughout are 0 to 2 for volumes, 3 to 5 for pitches, 6 for the cutoff,
// 7 for the send level, 8 for the duck threshold and 9 for the plug-in gain.
AudioMixerConstant* MakeTestMixerConstant(velkran::memory::Allocator& allocator)
{
    AudioMixerConstant* c = CreateAudioMixerConstant(allocator);
    GroupConstant master, music, voice;
    master.volumeIndex = 0, master.pitchIndex = 3;
    music.parentConstantIndex = 0, music.volumeIndex = 1, music.pitchIndex = 4;
    voice.parentConstantIndex = 0, voice.volumeIndex = 2, voice.pitchIndex = 5, voice.bypassEffects = false;
    c->numGroups = 3;
    Fill(allocator, c->groups, {master, music, voice});
    Fill(allocator, c->groupGUIDs, {Guid(1), Guid(2), Guid(3)});
    // 0 master fader; 1 music fader, 2 low-pass, 3 duck; 4 voice fader, 5 send to 3, 6 plug-in.
    std::vector<EffectConstant> effects = {Effect(kEffectEmbeddedFader, 0, kNoIndex),
                                           Effect(kEffectEmbeddedFader, 1, kNoIndex),
                                           Effect(3, 1, 1),
                                           Effect(kEffectDuckVolume, 1, 2),
                                           Effect(kEffectEmbeddedFader, 2, kNoIndex),
                                           Effect(kEffectSend, 2, 4, 7, 3),
                                           Effect(kEffectPluginBase, 2, 5)};
    c->numEffects = uint32_t(effects.size());
    Fill(allocator, c->effects, effects);
    // The parameter arrays are attached to the effects in their final block; the local vector is
    // not read again.
    EffectConstant* placed = c->effects.Get();
    // Pairs of effect index and value indices. The send, effect 5, is absent because it names its
    // value 7 as its wet mix level instead.
    const std::pair<int, std::vector<uint32_t>> parameters[] = {{2, {6}}, {3, {8}}, {6, {9}}};
    for (const auto& [effect, indices] : parameters)
    {
        placed[effect].numParameters = uint32_t(indices.size());
        Fill(allocator, placed[effect].parameterIndices, indices);
    }
    // Effect i has the identifier 10 + i, so this list must keep one entry for each effect.
    Fill(allocator, c->effectGUIDs, {Guid(10), Guid(11), Guid(12), Guid(13), Guid(14), Guid(15), Guid(16)});
    c->numSideChainBuffers = 1;
    c->numSnapshots = 2;
    Fill(allocator, c->snapshots, {SnapshotConstant(), SnapshotConstant()});
    // The rows differ only at index 1 (-6 and -20) and index 6 (5000 and 500), the two values that
    // the second snapshot's transitions name. Each row must hold kTestMixerValueCount entries.
    const std::vector<float> values[2] = {{0, -6, 0, 1, 1, 1, 5000, 0, -20, 1}, {0, -20, 0, 1, 1, 1, 500, 0, -20, 1}};
    const char* names[2] = {"Snapshot", "Quiet"};
    for (int i = 0; i < 2; ++i)
    {
        SnapshotConstant& snapshot = c->snapshots[i];
        snapshot.nameHash = MixerNameHash(names[i]);
        snapshot.numValues = kTestMixerValueCount;
        Fill(allocator, snapshot.values, values[i]);
    }
    c->snapshots[1].numTransitions = 2;
    // Types and indices are parallel arrays: type 2 goes with value 1 and type 5 with value 6.
    Fill(allocator, c->snapshots[1].transitionTypes, {2u, 5u});
    Fill(allocator, c->snapshots[1].transitionIndices, {kTestMixerMusicVolume, 6u});
    Fill(allocator, c->snapshotGUIDs, {Guid(20), Guid(21)});
    Names(allocator, c->groupNameBuffer, c->groupNameBufferSize, {"Master", "Music", "Voice"});
    Names(allocator, c->snapshotNameBuffer, c->snapshotNameBufferSize, {"Snapshot", "Quiet"});
    Names(allocator, c->pluginEffectNameBuffer, c->pluginEffectNameBufferSize, {"TestGain"});
    c->numExposedParameters = 1;
    Fill(allocator, c->exposedParameterNames, {MixerNameHash("MusicVolume")});
    Fill(allocator, c->exposedParameterIndices, {kTestMixerMusicVolume});
    return c;
}

// groups must be above zero, as effects are dealt out modulo groups. effects should be at least
// groups, or some groups get no fader. values must be at least 2 * groups to cover every volume
// and pitch, and greater than that when effects exceeds groups, since the remainder is a divisor
// below.
AudioMixerConstant* MakeSizedTestMixerConstant(velkran::memory::Allocator& allocator, uint32_t groups, uint32_t effects,
                                               uint32_t values)
{
    AudioMixerConstant* c = CreateAudioMixerConstant(allocator);
    std::vector<GroupConstant> tree(groups);
    std::vector<TavloGUID> groupGUIDs;
    std::string groupNames;
    for (uint32_t i = 0; i < groups; ++i)
    {
        // Groups 1 and 2 go under 0, 3 and 4 under 1, and group 5 under (5 - 1) / 2 = 2, so a
        // parent always comes before its children.
        tree[i].parentConstantIndex = i == 0 ? -1 : int32_t((i - 1) / 2);
        tree[i].volumeIndex = i;
        tree[i].pitchIndex = groups + i;
        groupGUIDs.push_back(Guid(i));
        // The terminator is appended as a character of its own, so it counts in the string's size
        // and reaches the name buffer.
        groupNames += "Group" + std::to_string(i) + '\0';
    }
    c->numGroups = groups;
    Fill(allocator, c->groups, tree);
    Fill(allocator, c->groupGUIDs, groupGUIDs);
    std::vector<EffectConstant> chain;
    std::vector<TavloGUID> effectGUIDs;
    for (uint32_t i = 0; i < effects; ++i)
    {
        const uint32_t group = i % groups;
        // Each later effect follows the one a whole round earlier, which is in the same group.
        // With 4 groups, effect 9 follows 5, which follows fader 1, all in group 1.
        chain.push_back(Effect(i < groups ? kEffectEmbeddedFader : 3, group, i < groups ? kNoIndex : i - groups));
        effectGUIDs.push_back(Guid(1000 + i));
    }
    c->numEffects = effects;
    Fill(allocator, c->effects, chain);
    for (uint32_t i = groups; i < effects; ++i)
    {
        c->effects[i].numParameters = 1;
        // Picks a value past the volumes and pitches. With 4 groups and 10 values only 8 and 9 are
        // left, and effect 5 gets 8 + 5 % 2 = 9.
        Fill(allocator, c->effects[i].parameterIndices, {2 * groups + (i % (values - 2 * groups))});
    }
    Fill(allocator, c->effectGUIDs, effectGUIDs);
    c->numSnapshots = 2;
    Fill(allocator, c->snapshots, {SnapshotConstant(), SnapshotConstant()});
    for (uint32_t s = 0; s < 2; ++s)
    {
        std::vector<float> stored(values);
        // Volumes run from 0 down to -39, and 10 lower in the second snapshot; pitches are 1 and
        // 1.25; the rest are v and 2v. As v is above zero there, no value is equal in both
        // snapshots.
        for (uint32_t v = 0; v < values; ++v)
            stored[v] = v < groups       ? -float(v % 40) - 10.0f * float(s)
                        : v < 2 * groups ? 1.0f + 0.25f * float(s)
                                         : float(v) * (1.0f + float(s));
        c->snapshots[s].nameHash = MixerNameHash(s == 0 ? "Snapshot" : "Other");
        c->snapshots[s].numValues = values;
        Fill(allocator, c->snapshots[s].values, stored);
    }
    c->snapshots[1].numTransitions = 1;
    Fill(allocator, c->snapshots[1].transitionTypes, {2u});
    Fill(allocator, c->snapshots[1].transitionIndices, {0u});
    Fill(allocator, c->snapshotGUIDs, {Guid(20), Guid(21)});
    std::vector<char> names(groupNames.begin(), groupNames.end());
    c->groupNameBufferSize = uint32_t(names.size());
    Fill(allocator, c->groupNameBuffer, names);
    Names(allocator, c->snapshotNameBuffer, c->snapshotNameBufferSize, {"Snapshot", "Other"});
    return c;
}
