/*
 * Checks what the Linux player reports about its platform, audio, language, user folders,
 * operating system and device. Fixed inputs are compared with exact results, while values taken
 * from the real machine are held to looser rules such as a prefix or a lower bound. The tests
 * share process-wide state: the registered audio interface, the environment variables and the user
 * folders kept after they are read. A listener added during static initialization drops those
 * folders before each test starts.
 */
#include <gtest/gtest.h>

#include "Platform/Linux/LinuxApplicationPaths.h"
#include "Platform/Linux/SystemInfo.h"
#include "Runtime/Core/Modules/Interfaces/IAudio.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

#include <cstdlib>

namespace
{
TEST(LinuxSystemInfo, PlatformFacts)
{
    // The bare number makes the test fail if the enumeration's values ever shift.
    EXPECT_EQ(13, int(systeminfo::GetRuntimePlatform()));
    EXPECT_STREQ("Lumbrel", systeminfo::GetRuntimePlatformString());
    EXPECT_TRUE(systeminfo::IsPlatformStandalone(systeminfo::GetRuntimePlatform()));
    EXPECT_EQ(kOperatingSystemFamilyLinux, systeminfo::GetOperatingSystemFamily());
    EXPECT_FALSE(systeminfo::IsHandheldPlatform());
    EXPECT_FALSE(systeminfo::SupportsAccelerometer());
    EXPECT_FALSE(systeminfo::SupportsLocationService());
    EXPECT_FALSE(systeminfo::SupportsVibration());
    EXPECT_FALSE(IsGearVRApplication());
}

class FakeAudio : public IAudio
{
public:
    int GetNumDevices() override { return m_Devices; }
    int m_Devices = 0;
};

TEST(LinuxSystemInfo, AudioNeedsTheModuleAndAnOutputDevice)
{
    // The test needs a program in which no audio module has registered itself.
    ASSERT_EQ(nullptr, GetIAudio());
    EXPECT_FALSE(systeminfo::SupportsAudio());
    FakeAudio audio;
    SetIAudio(&audio);
    EXPECT_FALSE(systeminfo::SupportsAudio());
    // The same registered object now gives another answer, so the device count is not kept from
    // the earlier call.
    audio.m_Devices = 2;
    EXPECT_TRUE(systeminfo::SupportsAudio());
    // The fake lives on the stack, so the global pointer must be cleared before the test returns.
    SetIAudio(nullptr);
    EXPECT_FALSE(systeminfo::SupportsAudio());
}
} // namespace

namespace
{
// The user folders are kept once read; the tests of this program point XDG_CONFIG_HOME at folders
// of their own, so each test starts with none read yet (run whole, the first test's folder was
// kept for every later one).
class ForgetUserFoldersAtEachTest : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo&) override
    {
        Linux::ForgetUserFolders();
        ResetProductConfigFolderCache();
    }
};
// Append returns void, so the comma expression supplies the value that lets it run as an
// initializer before main. The listener list owns the new object and deletes it.
const bool s_ForgetUserFoldersAtEachTest =
    (testing::UnitTest::GetInstance()->listeners().Append(new ForgetUserFoldersAtEachTest), true);

class EnvironmentTest : public testing::Test
{
protected:
    // Null removes the variable while "" sets it to empty; the tests below rely on the difference.
    void Set(const char* name, const char* value)
    {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
};

TEST_F(EnvironmentTest, SystemLanguageFromTheLocaleVariables)
{
    struct Case
    {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        int language;
    };
    // "EN_us" ends at the same 42 as "POSIX", so letter case matters, while "C" gives the same 10
    // as no variable at all. In the last row the empty LC_ALL is passed over and LC_MESSAGES
    // decides: 15, not the value for it_IT.
    const Case cases[] = {
        {nullptr, nullptr, "pt_BR.UTF-8", 28},
        {nullptr, nullptr, "C", 10},
        {nullptr, nullptr, "POSIX", 42},
        {nullptr, nullptr, nullptr, 10},
        {nullptr, nullptr, "EN_us", 42},
        {nullptr, nullptr, "hr_HR", 31},
        {nullptr, nullptr, "sr_RS", 31},
        {nullptr, nullptr, "iw_IL", 17},
        // An empty variable counts as unset (used to force "en").
        {nullptr, "", "de_DE", 15},
        // LC_ALL beats LC_MESSAGES, which beats LANG (LC_MESSAGES used to win).
        {"fr_FR", "de_DE", "it_IT", 14},
        {"", "de_DE", "it_IT", 15},
    };
    for (const Case& c : cases)
    {
        // All three are written for each case, so neither the host's locale nor the previous case
        // shows through.
        Set("LC_ALL", c.lcAll);
        Set("LC_MESSAGES", c.lcMessages);
        Set("LANG", c.lang);
        // Null entries print as "-", since a null char pointer must not be streamed.
        EXPECT_EQ(c.language, systeminfo::ComputeSystemLanguage())
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

TEST_F(EnvironmentTest, UserFoldersFromXdgVariablesAndHome)
{
    Set("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ("/tmp/cfg/tavlo3d", Linux::ComputeUserFolder("XDG_CONFIG_HOME", ".config"));
    // Unlike the locale variables, an empty folder variable counts as set: the result is the bare
    // relative name, with no fallback to HOME.
    Set("XDG_CONFIG_HOME", "");
    EXPECT_EQ("tavlo3d", Linux::ComputeUserFolder("XDG_CONFIG_HOME", ".config"));
    Set("XDG_CONFIG_HOME", nullptr);
    Set("HOME", "/home/u");
    EXPECT_EQ("/home/u/.config/tavlo3d", Linux::ComputeUserFolder("XDG_CONFIG_HOME", ".config"));
    EXPECT_EQ("/home/u/.local/share/tavlo3d", Linux::ComputeUserFolder("XDG_DATA_HOME_UNSET_HERE", ".local/share"));
    Set("HOME", nullptr);
    LogCapture log;
    EXPECT_EQ("", Linux::ComputeUserFolder("XDG_CONFIG_HOME", ".config"));
    EXPECT_EQ("", Linux::GetUserConfigFolder()); // empty results are not kept: asked again
    // One message from each of the two calls above, which also shows that the second call computed
    // the folder again.
    EXPECT_EQ(2u, log.Count());
    EXPECT_NE(std::string::npos, log.Text().find("Can't get home directory!"));
    Set("XDG_CONFIG_HOME", "/tmp/later");
    EXPECT_EQ("/tmp/later/tavlo3d", Linux::GetUserConfigFolder());
    Set("XDG_CONFIG_HOME", "/tmp/changed");
    // The first non-empty folder is kept, so the later change of the variable is not seen.
    EXPECT_EQ("/tmp/later/tavlo3d", Linux::GetUserConfigFolder());
}

TEST(LinuxSystemInfo, OperatingSystemTextAndKeyValueLines)
{
    // A release without a minor part is written with three decimals, and a longer one is cut after
    // its minor part: 4.15.0-20-generic becomes 4.15.
    EXPECT_EQ("Linux 5.000 Debian 12 64bit", systeminfo::FormatOperatingSystem("Linux", "5", "Debian 12", "x86_64"));
    EXPECT_EQ("Linux 4.15 unknown 32bit",
              systeminfo::FormatOperatingSystem("Linux", "4.15.0-20-generic", "unknown", "i686"));
    // Five lines give three pairs: the line without a colon and the one without a value are
    // dropped, blanks around keys and values are trimmed, and the repeated key stays as an entry
    // of its own.
    const systeminfo::KeyValueLines lines =
        systeminfo::ParseKeyValueLines("model name\t: CPU A\nno colon\nempty:\n  cpu MHz : 2400.5 \nmodel name: CPU B");
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("model name", lines[0].first);
    EXPECT_EQ("CPU A", lines[0].second);
    EXPECT_EQ("cpu MHz", lines[1].first);
    EXPECT_EQ("2400.5", lines[1].second);
    const std::string os = systeminfo::GetOperatingSystem();
    EXPECT_EQ(0u, os.find("Linux ")) << os;
    EXPECT_GE(systeminfo::GetPhysicalMemoryMB(), 64);
    EXPECT_STREQ("PC", systeminfo::GetDeviceModel());
    EXPECT_STREQ("Linux", systeminfo::GetDeviceSystemName());
}

// The raw machine-id must not reach scripts or reports: what leaves is a keyed digest.
TEST(LinuxSystemInfo, DeviceIdentifierIsAStableKeyedDigest)
{
    const std::string a = systeminfo::KeyedDeviceIdentifier("0123456789abcdef0123456789abcdef");
    EXPECT_EQ(32u, a.size());
    EXPECT_EQ(std::string::npos, a.find_first_not_of("0123456789abcdef"));
    EXPECT_EQ(a, systeminfo::KeyedDeviceIdentifier("0123456789abcdef0123456789abcdef"));
    // The two inputs differ only in their last digit.
    EXPECT_NE(a, systeminfo::KeyedDeviceIdentifier("0123456789abcdef0123456789abcdee"));
    EXPECT_NE("0123456789abcdef0123456789abcdef", a);

    const std::string id = systeminfo::GetDeviceUniqueIdentifier();
    EXPECT_EQ(id, systeminfo::GetDeviceUniqueIdentifier());
    std::string machineId = TemporaryFolder::ReadFile("/etc/machine-id");
    // The comparison is left out where the file gives no text.
    if (!machineId.empty())
    {
        // For text that is all whitespace find_last_not_of returns npos, and npos + 1 wraps to 0,
        // so everything is erased; hence the second check for empty.
        machineId.erase(machineId.find_last_not_of(" \t\r\n") + 1);
        EXPECT_NE(machineId, id);
        if (!machineId.empty())
        {
            // The reported identifier must be the digest of the trimmed text, without the file's
            // line end.
            EXPECT_EQ(systeminfo::KeyedDeviceIdentifier(machineId), id);
        }
    }
}
} // namespace
