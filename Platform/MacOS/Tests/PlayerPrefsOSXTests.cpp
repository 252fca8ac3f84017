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
    void TearDown() override { GetStandardUserDefaults().Clear(); }
};

MacPreferenceValue Integer(long long value)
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
    EXPECT_TRUE(PlayerPrefs::SetInt("best@score", 5));
    EXPECT_EQ(5, PlayerPrefs::GetInt("best_score", -1));
    EXPECT_EQ("best_score", GetPreferencesKey("best@score"));

    PlayerPrefs::SetFloat("volume", 1.5f);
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
    platform.defaultPreferences = {
        {"difficulty", Integer(2)}, {"gamma", Double(2.2)}, {"wide", Integer(1LL << 32 | 7)}};
    PlayerAppDelegate().PrepareApplication();
    EXPECT_EQ(2, PlayerPrefs::GetInt("difficulty", -1));
    EXPECT_TRUE(PlayerPrefs::HasKey("difficulty"));
    EXPECT_FLOAT_EQ(2.2f, PlayerPrefs::GetFloat("gamma", -1.0f));
    EXPECT_EQ(-1, PlayerPrefs::GetInt("gamma", -1));
    EXPECT_EQ(7, PlayerPrefs::GetInt("wide", -1)); // a number's intValue: the low 32 bits

    // The application's own value stands over the default until it is deleted.
    PlayerPrefs::SetInt("difficulty", 5);
    PlayerPrefs::SetInt("score", 10);
    EXPECT_EQ(5, PlayerPrefs::GetInt("difficulty", -1));
    PlayerPrefs::DeleteAll();
    EXPECT_EQ(2, PlayerPrefs::GetInt("difficulty", -1));
    EXPECT_FALSE(PlayerPrefs::HasKey("score"));
    PlayerPrefs::DeleteKey("difficulty");
    EXPECT_TRUE(PlayerPrefs::HasKey("difficulty"));
}
} // namespace
