/*
 * Runs the global preference functions first against an in-memory store, then with no store
 * installed. The fixture registers its map-backed store before each of its tests and takes it out
 * afterwards. Values planted in the map come back through the getters, and values written through
 * the setters can be read straight from the map. The last test checks what ApplicationInfo reports
 * on a Linux player.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Runtime/Core/SystemInfo/ApplicationInfo.h"
#include "Runtime/Core/SystemInfo/GlobalPreferences.h"

namespace
{
class MemoryPreferenceStore : public GlobalPreferenceStore
{
public:
    bool Get(const char* key, core::string& value) override
    {
        // A find, not operator[], so that looking up an absent key does not insert it. On a miss
        // the caller's value is left as it was.
        const auto found = m_Values.find(key);
        if (found == m_Values.end())
            return false;
        value = found->second.c_str();
        return true;
    }
    bool Set(const char* key, const char* value) override
    {
        // Checked before the map is touched: a refused write of "other" over "value" leaves
        // "value" in place.
        if (m_FailSynchronise)
            return false;
        m_Values[key] = value;
        return true;
    }
    std::map<std::string, std::string> m_Values;
    bool m_FailSynchronise = false;
};

class GlobalPreferences : public testing::Test
{
protected:
    void SetUp() override { SetGlobalPreferenceStore(&m_Store); }
    // The store is registered by address and dies with the fixture, so the pointer has to go
    // first. The test without a store also relies on null being put back here.
    void TearDown() override { SetGlobalPreferenceStore(nullptr); }
    MemoryPreferenceStore m_Store;
};

TEST_F(GlobalPreferences, BooleansAreExactlyYesOrNoElseTheDefault)
{
    m_Store.m_Values = {{"yes", "yes"}, {"no", "no"}, {"upper", "YES"}, {"spaced", "yes "}, {"one", "1"}};
    const struct
    {
        // Where the two expected columns differ, the text was not recognised and the default came
        // through: "YES" gives true with default true and false with default false.
        const char* key;
        bool ifDefaultTrue, ifDefaultFalse;
    } rows[] = {
        {"yes", true, true},     {"no", false, false}, {"upper", true, false},
        {"spaced", true, false}, {"one", true, false}, {"absent", true, false},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(row.ifDefaultTrue, GetGlobalBoolPreference(row.key, true)) << row.key;
        EXPECT_EQ(row.ifDefaultFalse, GetGlobalBoolPreference(row.key, false)) << row.key;
    }
}

TEST_F(GlobalPreferences, WritesStoreTextAndReportTheSynchronisation)
{
    EXPECT_STREQ("", GetGlobalPreference("StandaloneStatsDone").c_str());
    EXPECT_FALSE(GetGlobalBoolPreference("StandaloneStatsDone", false));
    SetGlobalBoolPreference("StandaloneStatsDone", true);
    EXPECT_EQ("yes", m_Store.m_Values["StandaloneStatsDone"]);
    EXPECT_TRUE(GetGlobalBoolPreference("StandaloneStatsDone", false));
    SetGlobalBoolPreference("StandaloneStatsDone", false);
    EXPECT_EQ("no", m_Store.m_Values["StandaloneStatsDone"]);

    EXPECT_TRUE(SetGlobalPreference("key", "value"));
    EXPECT_STREQ("value", GetGlobalPreference("key").c_str());
    m_Store.m_FailSynchronise = true;
    EXPECT_FALSE(SetGlobalPreference("key", "other"));
}

TEST(GlobalPreferencesWithoutStore, EveryKeyIsAbsentAndWritesFail)
{
    ASSERT_EQ(nullptr, GetGlobalPreferenceStore());
    EXPECT_FALSE(SetGlobalPreference("key", "value"));
    SetGlobalBoolPreference("flag", false);
    EXPECT_STREQ("", GetGlobalPreference("key").c_str());
    // Reading with default true tells a dropped write from a kept one, since a stored "no" would
    // give false.
    EXPECT_TRUE(GetGlobalBoolPreference("flag", true));
}

TEST(ApplicationInfo, ALinuxPlayerHasNoBundle)
{
    ApplicationInfo info;
    EXPECT_TRUE(info.GetBundleIdentifier().empty());
    EXPECT_TRUE(info.GetVersion().empty());
    EXPECT_TRUE(info.GetInstallerName().empty());
    EXPECT_EQ(0, info.GetInstallMode());
    EXPECT_EQ(int(kSandboxTypeNotSandboxed), info.GetSandboxType());
    // Asked a second time because a repeated call must give the same answer as the first.
    EXPECT_EQ(int(kSandboxTypeNotSandboxed), info.GetSandboxType());
}
} // namespace
