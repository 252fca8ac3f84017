/*
 * Computes the values of a mixer frame by frame and answers lookups into its constant. Starting a
 * transition or weighted mix copies currentValues into fromValues and sets the progress to 0;
 * UpdateMixerValues then advances the progress and rewrites currentValues from fromValues towards
 * the target. Setting a target or an override therefore only records it, and the next update
 * brings it into currentValues. InitializeMixerValues has to come first: it sizes the value arrays
 * and stores the constant that the update reads. Snapshots and exposed parameters are found by the
 * hash of their name, groups and effects by GUID, with -1 for no match.
 */
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audio
{
namespace mixer
{
float FastPowerOfTwo(float y)
{
    // floor without its call where an int holds the value (the gains' whole range).
    float n = y > -1e9f && y < 1e9f ? float(int32_t(y)) : std::floor(y);
    // The cast to int rounds towards zero, so a negative y with a fraction lands one too high;
    // without the step down f would be negative and outside the range the polynomial is meant for.
    if (n > y)
        n -= 1;
    const float f = y - n;
    const float mantissa = 1.0f + 0.6822701f * f + 0.31772992f * f * f;
    // A normal power of two is built from its bits; ldexp, a call, only for the ends of the range.
    if (n >= -126.0f && n <= 127.0f)
    {
        // The exponent field of a float is n + 127 above 23 zero mantissa bits: n = 0 gives
        // 0x3F800000, which is 1.0. Below -126 or above 127 the field would no longer describe a
        // normal number.
        const uint32_t bits = uint32_t(int32_t(n) + 127) << 23;
        float scale;
        std::memcpy(&scale, &bits, sizeof(scale));
        return mantissa * scale;
    }
    // A NaN fails both range tests above and must leave here, before the conversion to int, which
    // is undefined for it.
    if (y != y)
        return y;
    // Past ±200 the answer is already 0 or infinity; the int conversion stays defined.
    return std::ldexp(mantissa, n > 200 ? 200 : n < -200 ? -200 : int(n));
}

float DecibelsToGain(float decibels)
{
    // Written as a negated comparison so that a NaN also gives 0 instead of reaching the mixer as
    // a gain.
    if (!(decibels > -80.0f))
        return 0.0f;
    // At -20 dB y is -3.323, so n = -4, f = 0.677 and the gain is 1.6075 / 16 = 0.1005.
    return FastPowerOfTwo(std::max(0.05f * decibels * 3.3229959f, -127.0f));
}

float TransitionValue(int law, float a, float b, float t)
{
    // Equal ends skip the arithmetic: with two equal infinities b - a would be a NaN.
    if (a == b)
        return b;
    switch (law)
    {
    case 1:
    {
        // At t = 0.25 the smooth step is 0.1875 - 0.03125 = 0.15625, so a value going from -20 to
        // 0 stands at -16.875; the squared law would have it at -18.75 and the square root at -10.
        const float s = std::min(std::max(t, 0.0f), 1.0f);
        return a + (b - a) * (3 * s * s - 2 * s * s * s);
    }
    case 2:
        return a + (b - a) * t * t;
    case 3:
        return a + (b - a) * std::sqrt(t);
    case 4:
        // At progress 0 the value is still a; the first update that moves the progress past the
        // tiny threshold switches it to b.
        return t > 1e-9f ? b : a;
    case 5:
        // Relies on UpdateMixerValues bringing the progress to exactly 1 at the end; until then
        // the value stays at a.
        return t >= 1 ? b : a;
    default:
        return a + (b - a) * t;
    }
}

velkran::memory::Allocator& DefaultMixerAllocator()
{
    // Built at the first call and shared by each array that was given no allocator of its own.
    static velkran::memory::VelkranAllocator s_Allocator(kMemAudio);
    return s_Allocator;
}

// An array frees its block through the allocator it holds at that moment, so changing it after
// sizing would return the block to the wrong one. An array member added to the record needs its
// line here, or it falls back to DefaultMixerAllocator.
void AudioMixerMemory::SetAllocator(velkran::memory::Allocator& allocator)
{
    channelGroups.SetAllocator(allocator);
    faderDSPs.SetAllocator(allocator);
    embeddedFaderData.SetAllocator(allocator);
    faderData.SetAllocator(allocator);
    effects.SetAllocator(allocator);
    fromValues.SetAllocator(allocator);
    currentValues.SetAllocator(allocator);
    appliedValues.SetAllocator(allocator);
    changed.SetAllocator(allocator);
    groupMuted.SetAllocator(allocator);
    sideChainBuffers.SetAllocator(allocator);
    weightedTargetValues.SetAllocator(allocator);
    exposedValues.SetAllocator(allocator);
}

void InitializeMixerValues(const AudioMixerConstant& constant, AudioMixerMemory& memory, int startSnapshot)
{
    // The first snapshot's count stands for all of them, which holds because a constant whose
    // snapshots differ in their value counts is refused when it is read.
    const uint32_t values = constant.numSnapshots != 0 ? constant.snapshots[0].numValues : 0;
    memory.constant = &constant;
    // The chain stops at the first failure, so some arrays may be sized and others not when the
    // branch is entered.
    if (!memory.fromValues.Assign(values, 0.0f) || !memory.currentValues.Assign(values, 0.0f) ||
        !memory.weightedTargetValues.Assign(values, 0.0f) ||
        !memory.exposedValues.Assign(constant.numExposedParameters, UNINITIALIZED_SNAPSHOT))
    {
        // No values at all rather than arrays of different lengths.
        memory.fromValues.Release();
        // Releasing an array that was never sized does nothing, so the four can be released
        // whichever of them failed.
        memory.currentValues.Release();
        memory.weightedTargetValues.Release();
        memory.exposedValues.Release();
        ErrorString("The audio mixer's values could not be allocated.");
    }
    memory.targetSnapshot = startSnapshot;
    // Progress 1 and time 0 make the first update land on the start snapshot at once. Until that
    // update currentValues holds zeros, not the snapshot's values.
    memory.transitionProgress = 1;
    memory.transitionTime = 0;
    memory.weightedMixActive = false;
}

namespace
{
// One law over the whole array: the law is chosen once, the loop has no branch on it.
template<class Law>
void Blend(const float* from, const float* to, float* out, size_t count, float t, Law law)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = from[i] == to[i] ? to[i] : law(from[i], to[i], t);
}

// The linear law, the one nearly every value follows, four values at a time: the compiler leaves
// the loop above scalar, and it was most of a mixer's update. Same operations, same results.
void BlendLinear(const float* from, const float* to, float* out, size_t count, float t)
{
    // Vectors of four floats and four ints in the compiler's own extension. A cast between the two
    // types keeps the bits and converts no number.
    typedef float Float4 __attribute__((vector_size(16)));
    typedef int32_t Int4 __attribute__((vector_size(16)));
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        Float4 a, b;
        // Copied in and out with memcpy, since nothing promises that from + i lies on a 16-byte
        // boundary.
        std::memcpy(&a, from + i, sizeof(a));
        std::memcpy(&b, to + i, sizeof(b));
        // Each lane of the comparison is all ones where a equals b and zero elsewhere, so it
        // serves as a mask: equal lanes take b, the others the blended bits, which matches the
        // test in Blend.
        const Int4 same = a == b;
        const Int4 blended = Int4(a + (b - a) * t);
        const Float4 r = Float4((Int4(b) & same) | (blended & ~same));
        std::memcpy(out + i, &r, sizeof(r));
    }
    // The last zero to three values go through the scalar loop: with 10 values the vector loop
    // handles 8 and 2 are left.
    Blend(from + i, to + i, out + i, count - i, t, [](float a, float b, float s) { return a + (b - a) * s; });
}
} // namespace

void UpdateMixerValues(AudioMixerMemory& memory, float deltaTime)
{
    const AudioMixerConstant& constant = *memory.constant;
    // The progress is a fraction of the transition: with a time of 2 s a frame of 0.5 s adds 0.25.
    // A time of 0 or less finishes at once and also avoids the division.
    memory.transitionProgress =
        memory.transitionTime <= 0 ? 1.0f : memory.transitionProgress + deltaTime / memory.transitionTime;
    memory.transitionProgress = std::min(memory.transitionProgress, 1.0f);
    const float t = memory.transitionProgress;
    const size_t count = memory.currentValues.size();
    const float* from = memory.fromValues.data();
    float* out = memory.currentValues.data();
    // A weighted mix moves linearly for every value; the snapshots' own transition laws play no
    // part in it.
    if (memory.weightedMixActive)
        BlendLinear(from, memory.weightedTargetValues.data(), out, count, t);
    else
    {
        const SnapshotConstant& target = constant.snapshots[memory.targetSnapshot];
        const float* to = target.values.Get();
        switch (target.defaultTransitionType)
        {
        case 0:
            BlendLinear(from, to, out, count, t);
            break;
        default:
            Blend(from, to, out, count, t,
                  [law = target.defaultTransitionType](float a, float b, float s)
                  { return TransitionValue(law, a, b, s); });
            break;
        }
        // The loop above gave every value the snapshot's default law. The listed values are now
        // computed again from fromValues with their own law, so this pass has to come second.
        for (uint32_t j = 0; j < target.numTransitions; ++j)
        {
            const uint32_t i = target.transitionIndices[j];
            out[i] = TransitionValue(int(target.transitionTypes[j]), from[i], to[i], t);
        }
    }
    // Overrides go last so that they win over the transition. They are stored in currentValues
    // itself, so a transition started later sets out from the overridden value.
    for (size_t e = 0; e < memory.exposedValues.size(); ++e)
        if (memory.exposedValues[e] != UNINITIALIZED_SNAPSHOT)
            out[constant.exposedParameterIndices[e]] = memory.exposedValues[e];
}

int GetSnapshotIndex(const AudioMixerConstant& constant, const char* name)
{
    const uint32_t hash = MixerNameHash(name);
    for (uint32_t i = 0; i < constant.numSnapshots; ++i)
        if (constant.snapshots[i].nameHash == hash)
            return int(i);
    return -1;
}

bool ValidateSnapshotIndex(const AudioMixerConstant& constant, int index)
{
    // The sign is tested before the cast, which would otherwise turn -1 into a large unsigned
    // number.
    return index >= 0 && uint32_t(index) < constant.numSnapshots;
}

// Asking again for the snapshot already being approached keeps the progress and changes only the
// speed: halfway through, a new time of 4 s leaves 2 s to go. The index is not checked here, and
// the next update uses it to index the snapshots.
void TransitionToSnapshot(AudioMixerMemory& memory, int snapshotIndex, float seconds)
{
    if (snapshotIndex != memory.targetSnapshot || memory.weightedMixActive)
    {
        // Setting out from the values of the moment keeps an interrupted transition from jumping.
        std::copy(memory.currentValues.begin(), memory.currentValues.end(), memory.fromValues.begin());
        memory.transitionProgress = 0;
        memory.weightedMixActive = false;
        memory.targetSnapshot = snapshotIndex;
    }
    memory.transitionTime = seconds;
}

// Negative weights count as 0 and the rest are scaled to sum to 1: weights 3, 1 and -2 become
// 0.75, 0.25 and 0, so values of -20, 0 and anything finite mix to -15. Unlike
// TransitionToSnapshot it restarts the transition at each call, even for the same mix.
void SetWeightedMix(const AudioMixerConstant& constant, AudioMixerMemory& memory, const int* snapshotIndices,
                    const float* weights, int count, float seconds)
{
    std::fill(memory.weightedTargetValues.begin(), memory.weightedTargetValues.end(), 0.0f);
    float sum = 0;
    for (int k = 0; k < count; ++k)
        sum += std::max(weights[k], 0.0f);
    // Without a positive weight the scale is 0, which avoids the division and leaves the targets
    // at 0.
    const float scale = sum > 0 ? 1 / sum : 0.0f;
    for (int k = 0; k < count; ++k)
    {
        const SnapshotConstant& snapshot = constant.snapshots[snapshotIndices[k]];
        const float weight = std::max(weights[k], 0.0f) * scale;
        for (size_t i = 0; i < memory.weightedTargetValues.size(); ++i)
            memory.weightedTargetValues[i] += snapshot.values[i] * weight;
    }
    std::copy(memory.currentValues.begin(), memory.currentValues.end(), memory.fromValues.begin());
    memory.transitionProgress = 0;
    // targetSnapshot keeps its old index, so it is this flag that lets TransitionToSnapshot leave
    // the mix for that same snapshot.
    memory.weightedMixActive = true;
    memory.transitionTime = seconds;
}

int GetExposedPropertyIndex(const AudioMixerConstant& constant, const char* name)
{
    const uint32_t hash = MixerNameHash(name);
    for (uint32_t i = 0; i < constant.numExposedParameters; ++i)
        if (constant.exposedParameterNames[i] == hash)
            return int(i);
    return -1;
}

void SetExposedProperty(AudioMixerMemory& memory, int index, float value)
{
    memory.exposedValues[size_t(index)] = value;
}

// The overridden value stays in currentValues until the next update recomputes it from the
// transition.
void ClearExposedProperty(AudioMixerMemory& memory, int index)
{
    memory.exposedValues[size_t(index)] = UNINITIALIZED_SNAPSHOT;
}

float GetExposedPropertyValue(const AudioMixerMemory& memory, int index)
{
    // A new override is returned at once, before any update; without one the value is that of the
    // last update.
    const float value = memory.exposedValues[size_t(index)];
    return value != UNINITIALIZED_SNAPSHOT ? value
                                           : memory.currentValues[memory.constant->exposedParameterIndices[index]];
}

// Parameters without an override are copied as minus infinity, so passing the array to
// SetExposedParameterValues restores the unset ones as well. The count must match exactly, or
// nothing is copied.
bool CopyExposedParameterValues(const AudioMixerConstant& constant, const AudioMixerMemory& memory, float* destination,
                                int count)
{
    if (count < 0 || uint32_t(count) != constant.numExposedParameters)
        return false;
    std::copy(memory.exposedValues.begin(), memory.exposedValues.begin() + count, destination);
    return true;
}

bool SetExposedParameterValues(const AudioMixerConstant& constant, const float* source, int count,
                               AudioMixerMemory& memory)
{
    if (count < 0 || uint32_t(count) != constant.numExposedParameters)
        return false;
    std::copy(source, source + count, memory.exposedValues.begin());
    return true;
}

void ClearExposedParameterValues(const AudioMixerConstant&, AudioMixerMemory& memory)
{
    // The array has the constant's count since creation: refilled, never reallocated.
    std::fill(memory.exposedValues.begin(), memory.exposedValues.end(), UNINITIALIZED_SNAPSHOT);
}

float GetLiveValue(const AudioMixerMemory& memory, int valueIndex)
{
    return memory.currentValues[size_t(valueIndex)];
}

namespace
{
int FindGUID(const OffsetPtr<TavloGUID>& guids, uint32_t count, const TavloGUID& guid)
{
    for (uint32_t i = 0; i < count; ++i)
        if (guids[i] == guid)
            return int(i);
    return -1;
}

// The name of group i: its string in the name buffer (checked at read to hold one per group).
const char* GroupName(const AudioMixerConstant& constant, uint32_t group)
{
    const char* at = constant.groupNameBuffer.Get();
    // Names lie end to end, each with its terminator, so group i is reached by stepping over i
    // strings. A group index beyond the names would run off the buffer.
    for (uint32_t i = 0; i < group; ++i)
        at += strlen(at) + 1;
    return at;
}

// Depth-first walk from visited, with -1 for the level above the master. Each call scans all
// groups for children, and the recursion ends because the groups form a tree.
void CollectGroups(const AudioMixerConstant& constant, int visited, const std::string& path, const char* pattern,
                   std::vector<TavloGUID>& guids)
{
    // The whole path is searched, not just the last name, so a pattern that matches a group also
    // takes everything below it.
    if (visited >= 0 && path.find(pattern) != std::string::npos)
        guids.push_back(constant.groupGUIDs[uint32_t(visited)]);
    for (uint32_t i = 0; i < constant.numGroups; ++i)
        if (constant.groups[i].parentConstantIndex == visited)
            CollectGroups(constant, int(i), path + "/" + GroupName(constant, i), pattern, guids);
}
} // namespace

int FindGroupIndex(const AudioMixerConstant& constant, const TavloGUID& guid)
{
    return FindGUID(constant.groupGUIDs, constant.numGroups, guid);
}

int FindEffectIndex(const AudioMixerConstant& constant, const TavloGUID& guid)
{
    return FindGUID(constant.effectGUIDs, constant.numEffects, guid);
}

const char* GetGroupNameFromGUID(const AudioMixerConstant& constant, const TavloGUID& guid)
{
    const int group = FindGroupIndex(constant, guid);
    return group >= 0 ? GroupName(constant, uint32_t(group)) : "";
}

std::string GetGroupPathFromGUID(const AudioMixerConstant& constant, const TavloGUID& guid)
{
    std::string path;
    // Climbs from the group to the master, whose parent is -1, putting each name in front. An
    // unknown GUID starts at -1 and leaves the path empty.
    for (int group = FindGroupIndex(constant, guid); group >= 0;
         group = constant.groups[uint32_t(group)].parentConstantIndex)
        path = "/" + std::string(GroupName(constant, uint32_t(group))) + path;
    return path;
}

void GetGroupGUIDsContainingSubString(const AudioMixerConstant& constant, const char* pattern,
                                      std::vector<TavloGUID>& guids)
{
    guids.clear();
    CollectGroups(constant, -1, "", pattern, guids);
}
} // namespace mixer
} // namespace audio
