#include <gtest/gtest.h>

#include "Platform/MacOS/Shell/MarrowynPlayer.h"
#include "Platform/MacOS/Shell/PlayerPrefsOSX.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Player/PlayerPrefs.h"

namespace
{
class MacPlayerPrefs : public testing::Test
{
protected:
    // The platforms are local to the test bodies and already destroyed here, so this empties the
    // defaults object itself, which the next test reaches through the same function.
    void TearDown() override { GetStandardUserDefaults().Clear(); }
};

MacPreferenceValue StringPreference(const std::string& value)
{
    MacPreferenceValue result;
    result.kind = MacPreferenceValue::kString;
    result.text = value;
    return result;
}

// The kind is left at its initial value; the tests that read these back through GetInt depend on
// that being kInteger.
MacPreferenceValue IntegerPreference(long long value)
{
    MacPreferenceValue result;
    result.integer = value;
    return result;
}

MacPreferenceValue Double(double value)
{
    MacPreferenceValue result;
    result.kind = MacPreferenceValue::kDouble;
    result.real = value;
    return result;
}

TEST_F(MacPlayerPrefs, KeysTradeAtSignsForUnderscoresAndValuesKeepTheirKind)
{
    StandInMacPlatform platform;
    EXPECT_TRUE(PlayerPrefs::SetInt("best@score", 5));
    EXPECT_EQ(5, PlayerPrefs::GetInt("best_score", -1));
    EXPECT_EQ("best_score", GetPreferencesKey("best@score"));

    PlayerPrefs::SetFloat("volume", 1.5f);
    // A stored float is not converted for GetInt: 1.5 does not come back as 1, the caller's -1
    // does.
    EXPECT_EQ(-1, PlayerPrefs::GetInt("volume", -1));
    EXPECT_FLOAT_EQ(1.5f, PlayerPrefs::GetFloat("volume", -1.0f));
    PlayerPrefs::SetInt("lives", 3);
    EXPECT_FLOAT_EQ(-1.0f, PlayerPrefs::GetFloat("lives", -1.0f));
    EXPECT_EQ("none", PlayerPrefs::GetString("lives", "none"));
    EXPECT_TRUE(PlayerPrefs::HasKey("lives"));
    // A later set of another kind replaces the value.
    PlayerPrefs::SetString("lives", "");
    EXPECT_EQ("", PlayerPrefs::GetString("lives", "none"));
    EXPECT_EQ(-1, PlayerPrefs::GetInt("lives", -1));
    PlayerPrefs::DeleteKey("lives");
    EXPECT_FALSE(PlayerPrefs::HasKey("lives"));
    EXPECT_FALSE(PlayerPrefs::HasKey("never set"));
}

TEST_F(MacPlayerPrefs, TheBundlesDefaultsReadThroughEveryCallAndOutliveDeletion)
{
    StandInMacPlatform platform;
    // The shift binds before the or, so "wide" holds 4294967296 + 7 = 4294967303, which does not
    // fit an int. The list has to be filled before PrepareApplication, which registers it.
    platform.defaultPreferences = {
        {"difficulty", IntegerPreference(2)}, {"gamma", Double(2.2)}, {"wide", IntegerPreference(1LL << 32 | 7)}};
    PlayerAppDelegate().PrepareApplication();
    EXPECT_EQ(2, PlayerPrefs::GetInt("difficulty", -1));
    EXPECT_TRUE(PlayerPrefs::HasKey("difficulty"));
    EXPECT_FLOAT_EQ(2.2f, PlayerPrefs::GetFloat("gamma", -1.0f));
    // A double default serves GetFloat but not GetInt, which does not round 2.2 to 2.
    EXPECT_EQ(-1, PlayerPrefs::GetInt("gamma", -1));
    EXPECT_EQ(7, PlayerPrefs::GetInt("wide", -1)); // a number's intValue: the low 32 bits

    // The application's own value stands over the default until it is deleted.
    PlayerPrefs::SetInt("difficulty", 5);
    PlayerPrefs::SetInt("score", 10);
    EXPECT_EQ(5, PlayerPrefs::GetInt("difficulty", -1));
    // Removes the 5 and the score but nothing that was registered, so "difficulty" reads 2 again
    // while "score" is gone.
    PlayerPrefs::DeleteAll();
    EXPECT_EQ(2, PlayerPrefs::GetInt("difficulty", -1));
    EXPECT_FALSE(PlayerPrefs::HasKey("score"));
    // Only the default is left by now, and deleting the key does not touch it.
    PlayerPrefs::DeleteKey("difficulty");
    EXPECT_TRUE(PlayerPrefs::HasKey("difficulty"));
}
TEST_F(MacPlayerPrefs, EachKindReachesTheUserDefaultsAsItsOwnCallUnderTheMangledKey)
{
    StandInMacPlatform platform;
    EXPECT_TRUE(PlayerPrefs::SetInt("a@b@c", -42));
    EXPECT_TRUE(PlayerPrefs::SetFloat("volume@master", 0.25f));
    EXPECT_TRUE(PlayerPrefs::SetString("name", "Ysolde \xC3\xA9"));
    ASSERT_EQ(3u, platform.userValues.size());
    EXPECT_EQ(MacPreferenceValue::kInteger, platform.userValues.at("a_b_c").kind);
    EXPECT_EQ(-42, platform.userValues.at("a_b_c").integer); // widened with its sign
    EXPECT_EQ(MacPreferenceValue::kFloat, platform.userValues.at("volume_master").kind);
    // 0.25 is exact in binary, so the float widens to the same double and an exact comparison
    // holds.
    EXPECT_EQ(0.25, platform.userValues.at("volume_master").real);
    EXPECT_EQ("Ysolde \xC3\xA9", platform.userValues.at("name").text);
    EXPECT_EQ(0u, platform.userValues.count("a@b@c"));

    // Spelled differently from the key that was set, but both become "a_b_c", so this removes the
    // same value. Keys that differ only in @ and _ share one slot.
    PlayerPrefs::DeleteKey("a@b_c");
    EXPECT_EQ(0u, platform.userValues.count("a_b_c"));
    EXPECT_FALSE(PlayerPrefs::HasKey("a_b_c"));

    // Values the platform holds of kinds the player never writes read as the caller's default.
    MacPreferenceValue date;
    date.kind = MacPreferenceValue::kOther;
    // Put straight into the platform, since no setter makes this kind. HasKey looks only for
    // presence, while the getters also need a kind they can read.
    platform.userValues["when"] = date;
    EXPECT_TRUE(PlayerPrefs::HasKey("when"));
    EXPECT_EQ(-1, PlayerPrefs::GetInt("when", -1));
    EXPECT_EQ(-1.0f, PlayerPrefs::GetFloat("when", -1.0f));
    EXPECT_EQ("none", PlayerPrefs::GetString("when", "none"));
}

TEST_F(MacPlayerPrefs, ANumbersTypeCodeGivesItsKind)
{
    // The whole string has to match a single type letter, so "ff" is not a float; a null pointer
    // is a valid argument and gives kOther.
    const struct
    {
        const char* type;
        MacPreferenceValue::Kind kind;
    } kCases[] = {
        {"c", MacPreferenceValue::kInteger},   {"C", MacPreferenceValue::kInteger}, {"i", MacPreferenceValue::kInteger},
        {"I", MacPreferenceValue::kInteger},   {"s", MacPreferenceValue::kInteger}, {"S", MacPreferenceValue::kInteger},
        {"l", MacPreferenceValue::kInteger},   {"L", MacPreferenceValue::kInteger}, {"q", MacPreferenceValue::kInteger},
        {"Q", MacPreferenceValue::kInteger},   {"f", MacPreferenceValue::kFloat},   {"d", MacPreferenceValue::kDouble},
        {"ff", MacPreferenceValue::kOther},    {"B", MacPreferenceValue::kOther},   {"", MacPreferenceValue::kOther},
        {nullptr, MacPreferenceValue::kOther},
    };
    // Streaming a null char pointer is undefined, so the null case prints a name of its own.
    for (const auto& c : kCases)
        EXPECT_EQ(c.kind, GetPreferenceKindOfNumber(c.type)) << (c.type != nullptr ? c.type : "(none)");
}

TEST_F(MacPlayerPrefs, DeleteAllRemovesTheGamesValuesAndLeavesTheRegisteredOnes)
{
    StandInMacPlatform platform;
    platform.defaultPreferences = {{"greeting", StringPreference("hello")}, {"level", IntegerPreference(4)}};
    RegisterDefaultPreferences();
    PlayerPrefs::SetString("greeting", "bye");
    PlayerPrefs::SetInt("coins", 12);
    // This override has another kind than the registered 4, so the GetInt below can give 4 only
    // once the float is gone.
    PlayerPrefs::SetFloat("level", 2.5f);
    EXPECT_EQ("bye", PlayerPrefs::GetString("greeting", ""));
    PlayerPrefs::DeleteAll();
    EXPECT_TRUE(platform.userValues.empty());
    EXPECT_EQ(2u, platform.registeredDefaults.size());
    EXPECT_EQ("hello", PlayerPrefs::GetString("greeting", ""));
    EXPECT_EQ(4, PlayerPrefs::GetInt("level", -1));
    EXPECT_FALSE(PlayerPrefs::HasKey("coins"));
}

TEST_F(MacPlayerPrefs, SyncWritesTheValuesThatANewProcessReadsBack)
{
    StandInMacPlatform platform;
    PlayerPrefs::SetInt("high score", 900);
    PlayerPrefs::Sync();
    // Set after the only Sync, so it is missing from what the relaunch reads back. The count of 1
    // also shows that the setters do not synchronize by themselves.
    PlayerPrefs::SetInt("unsaved", 1);
    EXPECT_EQ(1, platform.synchronizations);
    platform.RelaunchUserDefaults();
    EXPECT_EQ(900, PlayerPrefs::GetInt("high score", -1));
    EXPECT_FALSE(PlayerPrefs::HasKey("unsaved"));
}

TEST_F(MacPlayerPrefs, AKeyOrTextThatIsNotUTF8StoresNothingAndReadsTheDefault)
{
    StandInMacPlatform platform;
    const std::string bad = "score\xFF\xFE";
    PlayerPrefs::SetInt(bad, 1);
    PlayerPrefs::SetFloat(bad, 1.0f);
    PlayerPrefs::SetString(bad, "x");
    // 0xC3 opens a two-byte UTF-8 sequence that never continues, so here the key is good and the
    // text is what gets refused.
    PlayerPrefs::SetString("name", "\xC3");
    EXPECT_TRUE(platform.userValues.empty());
    // Stored directly under the bad key, so the reads below miss it because the key is refused and
    // not because nothing is there. DeleteKey refuses the key as well, which leaves the one entry.
    platform.userValues["score\xFF\xFE"] = IntegerPreference(3);
    EXPECT_EQ(-1, PlayerPrefs::GetInt(bad, -1));
    EXPECT_FALSE(PlayerPrefs::HasKey(bad));
    PlayerPrefs::DeleteKey(bad);
    EXPECT_EQ(1u, platform.userValues.size());
}

TEST_F(MacPlayerPrefs, WithoutAPlatformNothingIsStoredAndEveryReadIsTheDefault)
{
    // With no platform the setter still returns true, so its result does not show that a value was
    // kept.
    EXPECT_TRUE(PlayerPrefs::SetInt("k", 1));
    EXPECT_EQ(-1, PlayerPrefs::GetInt("k", -1));
    EXPECT_FALSE(PlayerPrefs::HasKey("k"));
    PlayerPrefs::DeleteAll();
    PlayerPrefs::Sync();
}
} // namespace
