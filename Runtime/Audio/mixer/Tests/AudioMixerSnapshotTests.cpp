// A mixer's values of the moment: moving towards a snapshot by each value's law, or to a weighted
// blend of snapshots, with overrides of exposed parameters on top; snapshots, exposed parameters and
// groups found by name, GUID and path.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Tests/Support/AudioMixerConstantWriter.h"

namespace audio
{
namespace mixer
{
namespace
{
class AudioMixerSnapshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Constant = MakeTestMixerConstant(m_Allocator);
        InitializeMixerValues(*m_Constant, m_Memory, 0);
        UpdateMixerValues(m_Memory, 0.02f);
    }
    void TearDown() override
    {
        DestroyAudioMixerConstant(m_Constant, m_Allocator);
        EXPECT_EQ(0, m_Allocator.live);
    }
    float Value(uint32_t index) const { return GetLiveValue(m_Memory, int(index)); }

    CountingMixerAllocator m_Allocator;
    AudioMixerConstant* m_Constant = nullptr;
    AudioMixerMemory m_Memory;
};

// Each law's share of the way over 2 s in steps of 0.5 s.
TEST(AudioMixerTransitions, EachLawGoesItsShareOfTheWay)
{
    const struct
    {
        int law;
        float shares[4];
    } laws[] = {{0, {0.25f, 0.5f, 0.75f, 1}},
                {1, {0.15625f, 0.5f, 0.84375f, 1}},
                {2, {0.0625f, 0.25f, 0.5625f, 1}},
                {3, {0.5f, 0.70710678f, 0.8660254f, 1}},
                {4, {1, 1, 1, 1}},
                {5, {0, 0, 0, 1}}};
    for (const auto& l : laws)
        for (int step = 0; step < 4; ++step)
        {
            SCOPED_TRACE(testing::Message() << "law " << l.law << " at " << 0.5 * (step + 1) << " s");
            EXPECT_NEAR(10 + 100 * l.shares[step], TransitionValue(l.law, 10, 110, (step + 1) * 0.25f), 1e-4f);
            EXPECT_EQ(7.0f, TransitionValue(l.law, 7, 7, (step + 1) * 0.25f)) << "start and target equal";
        }
    EXPECT_EQ(110.0f, TransitionValue(4, 10, 110, 1e-6f));
    EXPECT_EQ(10.0f, TransitionValue(4, 10, 110, 0));
}

// The mixer's fast decibels: exact at 0 dB and silent from -80 dB down, within the quadratic's
// error of the power law between.
TEST(AudioMixerTransitions, DecibelsBecomeGainsWithinTheApproximationsError)
{
    EXPECT_EQ(1.0f, DecibelsToGain(0));
    EXPECT_EQ(0.0f, DecibelsToGain(-80));
    EXPECT_EQ(0.0f, DecibelsToGain(-200));
    EXPECT_EQ(0.0f, DecibelsToGain(std::nanf("")));
    for (float decibels = -79.5f; decibels <= 20; decibels += 0.5f)
    {
        const float exact = std::pow(10.0f, decibels / 20);
        EXPECT_NEAR(exact, DecibelsToGain(decibels), exact * 0.01f) << decibels;
    }
    EXPECT_FLOAT_EQ(2.0f, DecibelsToGain(20 / 3.3229959f)) << "a whole power of two";
}

// The power of two built from its bits is ldexp's answer exactly, inside and past the normal range;
// a large mixer (an odd count of values) blends exactly as the formula value by value.
TEST(AudioMixerTransitions, FastPathsGiveThePlainFormulasAnswers)
{
    for (float y = -140; y <= 140; y += 0.37f)
    {
        const float n = std::floor(y), f = y - n;
        EXPECT_EQ(std::ldexp(1.0f + 0.6822701f * f + 0.31772992f * f * f, int(n)), FastPowerOfTwo(y)) << y;
    }
    EXPECT_TRUE(std::isinf(DecibelsToGain(1e6f)));
    CountingMixerAllocator allocator;
    AudioMixerConstant* constant = MakeSizedTestMixerConstant(allocator, 8, 16, 4099);
    ASSERT_NE(nullptr, constant);
    AudioMixerMemory memory;
    InitializeMixerValues(*constant, memory, 0);
    UpdateMixerValues(memory, 0);
    TransitionToSnapshot(memory, 1, 1);
    UpdateMixerValues(memory, 0.37f);
    const float *from = constant->snapshots[0].values.Get(), *to = constant->snapshots[1].values.Get();
    const SnapshotConstant& target = constant->snapshots[1];
    std::vector<bool> ownLaw(4099, false);
    for (uint32_t j = 0; j < target.numTransitions; ++j)
        ownLaw[target.transitionIndices[j]] = true;
    for (uint32_t i = 0; i < 4099; ++i)
    {
        if (ownLaw[i])
            continue;
        ASSERT_EQ(from[i] == to[i] ? to[i] : from[i] + (to[i] - from[i]) * 0.37f, memory.currentValues[i]) << i;
    }
    DestroyAudioMixerConstant(constant, allocator);
}

// The start snapshot is reached at the first update; towards "Quiet" over 2 s the Music volume
// follows its squared law, the cutoff switches at the end, the rest stays where it was equal.
TEST_F(AudioMixerSnapshotTest, ATransitionMovesEveryValueByItsLawAndHoldsTheTarget)
{
    EXPECT_EQ(-6.0f, Value(kTestMixerMusicVolume));
    EXPECT_EQ(5000.0f, Value(6));
    const int quiet = GetSnapshotIndex(*m_Constant, "Quiet");
    ASSERT_EQ(1, quiet);
    EXPECT_EQ(-1, GetSnapshotIndex(*m_Constant, "quiet")) << "names match exactly";
    EXPECT_FALSE(ValidateSnapshotIndex(*m_Constant, 2));
    TransitionToSnapshot(m_Memory, quiet, 2);
    const float squared[] = {0.0625f, 0.25f, 0.5625f, 1};
    for (float share : squared)
    {
        UpdateMixerValues(m_Memory, 0.5f);
        EXPECT_NEAR(-6 - 14 * share, Value(kTestMixerMusicVolume), 1e-4f);
        EXPECT_EQ(share < 1 ? 5000.0f : 500.0f, Value(6));
        EXPECT_EQ(0.0f, Value(0));
    }
    // Asked again with another time: no restart. A time of 0 lands at the next update.
    TransitionToSnapshot(m_Memory, quiet, 10);
    UpdateMixerValues(m_Memory, 0.5f);
    EXPECT_EQ(-20.0f, Value(kTestMixerMusicVolume));
    TransitionToSnapshot(m_Memory, 0, 0);
    UpdateMixerValues(m_Memory, 0.0f);
    EXPECT_EQ(-6.0f, Value(kTestMixerMusicVolume));
}

// Weights 1 and 3 give a quarter of the first and three quarters of the second; negative weights
// count as 0; none above 0 gives 0 for every value. A later transition to a snapshot restarts.
TEST_F(AudioMixerSnapshotTest, AWeightedMixBlendsTheSnapshotsByTheirWeights)
{
    const int both[] = {0, 1};
    const struct
    {
        float weights[2];
        float music, cutoff;
    } mixes[] = {{{1, 3}, -16.5f, 1625}, {{-1, 1}, -20, 500}, {{0, -2}, 0, 0}};
    for (const auto& mix : mixes)
    {
        SetWeightedMix(*m_Constant, m_Memory, both, mix.weights, 2, 0);
        UpdateMixerValues(m_Memory, 0.02f);
        EXPECT_NEAR(mix.music, Value(kTestMixerMusicVolume), 1e-4f);
        EXPECT_NEAR(mix.cutoff, Value(6), 1e-2f);
    }
    // Back to the first snapshot after the mix, though it is still the target: the way restarts.
    TransitionToSnapshot(m_Memory, 0, 1);
    UpdateMixerValues(m_Memory, 0.5f);
    EXPECT_NEAR(-3.0f, Value(kTestMixerMusicVolume), 1e-4f);
}

// An override holds through a transition and is what the property reads; cleared, the value follows
// the transition from the next update. Copies of the overrides need the exposed count.
TEST_F(AudioMixerSnapshotTest, AnOverrideHoldsThroughATransitionUntilCleared)
{
    const int music = GetExposedPropertyIndex(*m_Constant, "MusicVolume");
    ASSERT_EQ(0, music);
    EXPECT_EQ(-1, GetExposedPropertyIndex(*m_Constant, "Music"));
    TransitionToSnapshot(m_Memory, 1, 2);
    EXPECT_EQ(-6.0f, GetExposedPropertyValue(m_Memory, music)) << "the last update's value, not the target";
    SetExposedProperty(m_Memory, music, -40);
    EXPECT_EQ(-40.0f, GetExposedPropertyValue(m_Memory, music));
    UpdateMixerValues(m_Memory, 0.5f);
    EXPECT_EQ(-40.0f, Value(kTestMixerMusicVolume));
    float copied[2] = {9, 9};
    EXPECT_FALSE(CopyExposedParameterValues(*m_Constant, m_Memory, copied, 2));
    EXPECT_EQ(9.0f, copied[0]);
    EXPECT_TRUE(CopyExposedParameterValues(*m_Constant, m_Memory, copied, 1));
    EXPECT_EQ(-40.0f, copied[0]);
    ClearExposedProperty(m_Memory, music);
    UpdateMixerValues(m_Memory, 0.5f);
    EXPECT_NEAR(-6 - 14 * 0.25f, Value(kTestMixerMusicVolume), 1e-4f);
    const float none = UNINITIALIZED_SNAPSHOT;
    EXPECT_TRUE(SetExposedParameterValues(*m_Constant, &none, 1, m_Memory));
    EXPECT_FALSE(SetExposedParameterValues(*m_Constant, &none, 0, m_Memory));
    SetExposedProperty(m_Memory, music, 3);
    ClearExposedParameterValues(*m_Constant, m_Memory);
    EXPECT_EQ(UNINITIALIZED_SNAPSHOT, m_Memory.exposedValues[0]);
}

TEST_F(AudioMixerSnapshotTest, GroupsAreFoundByGUIDNameAndPath)
{
    const TavloGUID music = m_Constant->groupGUIDs[1];
    EXPECT_EQ(1, FindGroupIndex(*m_Constant, music));
    EXPECT_EQ(5, FindEffectIndex(*m_Constant, m_Constant->effectGUIDs[5]));
    EXPECT_STREQ("Music", GetGroupNameFromGUID(*m_Constant, music));
    EXPECT_EQ("/Master/Music", GetGroupPathFromGUID(*m_Constant, music));
    EXPECT_EQ("/Master", GetGroupPathFromGUID(*m_Constant, m_Constant->groupGUIDs[0]));
    TavloGUID unknown = music;
    unknown.data[3] ^= 1;
    EXPECT_EQ(-1, FindGroupIndex(*m_Constant, unknown));
    EXPECT_STREQ("", GetGroupNameFromGUID(*m_Constant, unknown));
    EXPECT_EQ("", GetGroupPathFromGUID(*m_Constant, unknown));
    const struct
    {
        const char* pattern;
        std::vector<int> groups;
    } searches[] = {{"/", {0, 1, 2}}, {"Master", {0, 1, 2}}, {"", {0, 1, 2}},
                    {"Voice", {2}},   {"c", {1, 2}},         {"Drums", {}}};
    for (const auto& search : searches)
    {
        std::vector<TavloGUID> found(1);
        GetGroupGUIDsContainingSubString(*m_Constant, search.pattern, found);
        std::vector<int> indices;
        for (const TavloGUID& guid : found)
            indices.push_back(FindGroupIndex(*m_Constant, guid));
        EXPECT_EQ(search.groups, indices) << search.pattern;
    }
}
} // namespace
} // namespace mixer
} // namespace audio
