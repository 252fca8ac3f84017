// Marrowyn's machine facts from the stand-in's system, the proxy of a URL from its settings (the
// credentials never logged) and plug-in bundles' executables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Platform/MacOS/Shell/SystemInfoOSX.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Player/Plugins.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
class SystemInfoOSXTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        // The runtime comes up before the facts are forgotten, and TearDown undoes the two steps
        // in the reverse order.
        RuntimeStartupTest::SetUp();
        MacSystemInfo::ForgetCachedFacts();
    }
    void TearDown() override
    {
        MacSystemInfo::ForgetCachedFacts();
        RuntimeStartupTest::TearDown();
    }
    // Sets or unsets a variable for the test, putting it back afterwards.
    class ScopedVariable
    {
    public:
        // The name is kept as a pointer and read again by the destructor, so it must outlive the
        // object; the tests pass literals.
        ScopedVariable(const char* name, const char* value) : m_Name(name)
        {
            // The old value is copied before the change, since setenv may overwrite the storage
            // getenv points into. An empty optional means the variable was not set at all, which
            // is different from being set to nothing.
            if (const char* old = getenv(name))
                m_Old = old;
            // A null value removes the variable, while an empty text sets it to empty. The user
            // folder test needs both.
            if (value != nullptr)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
        ~ScopedVariable()
        {
            // Objects for the same variable may be nested: they are destroyed in reverse order, so
            // each puts back what it found and the outermost restores the real value.
            if (m_Old)
                setenv(m_Name, m_Old->c_str(), 1);
            else
                unsetenv(m_Name);
        }

    private:
        const char* m_Name;
        std::optional<std::string> m_Old;
    };
    StandInMacPlatform m_Platform;
};

TEST_F(SystemInfoOSXTest, TheSystemVersionIsReadOnceAndGivenAsNumberAndText)
{
    m_Platform.systemVersion[0] = 10;
    m_Platform.systemVersion[1] = 9;
    m_Platform.systemVersion[2] = 5;
    // The number is major * 10000 + minor * 100 + patch, so 10.9.5 gives 100000 + 900 + 5 =
    // 100905.
    EXPECT_EQ(100905, MacSystemInfo::GetOperatingSystemNumeric());
    EXPECT_EQ("Mac OS X 10.9.5", MacSystemInfo::GetOperatingSystem());
    m_Platform.systemVersion[1] = 12;
    EXPECT_STREQ("Mac OS X 10.9.5", MacSystemInfo::GetDeviceSystemVersion());
    EXPECT_STREQ("Mac OS X", MacSystemInfo::GetDeviceSystemName());
    // A system that gives no version is asked again.
    MacSystemInfo::ForgetCachedFacts();
    // A major version of 0 counts as no answer. The 0 returned for it is not kept: the next ask
    // finds 11.12.5 without a call to ForgetCachedFacts and gives 110000 + 1200 + 5 = 111205.
    m_Platform.systemVersion[0] = 0;
    EXPECT_EQ(0, MacSystemInfo::GetOperatingSystemNumeric());
    m_Platform.systemVersion[0] = 11;
    EXPECT_EQ(111205, MacSystemInfo::GetOperatingSystemNumeric());
}

TEST_F(SystemInfoOSXTest, ProcessorAndMemoryFactsFallBackWhenTheSystemGivesNone)
{
    EXPECT_EQ("Unknown", MacSystemInfo::GetProcessorType());
    EXPECT_EQ(0, MacSystemInfo::GetProcessorFrequencyMHz());
    EXPECT_EQ(1, MacSystemInfo::GetProcessorCount());
    EXPECT_EQ(1, MacSystemInfo::GetPhysicalProcessorCount());
    EXPECT_EQ("", MacSystemInfo::GetDeviceModel());

    MacSystemInfo::ForgetCachedFacts();
    // The brand string holds double spaces and a tab on purpose: each run of blanks must shrink to
    // one space in the result.
    m_Platform.sysctlStrings = {{"machdep.cpu.brand_string", "Intel(R) Core(TM)  i7  \t CPU"},
                                {"hw.model", "MacBookPro14,3"}};
    m_Platform.sysctlIntegers = {{"hw.cpufrequency", 2899999999LL}, {"hw.ncpu", 8}, {"hw.physicalcpu", 4}};
    EXPECT_EQ("Intel(R) Core(TM) i7 CPU", MacSystemInfo::GetProcessorType());
    // The division to MHz truncates: 2899999999 Hz is 2899.999999 MHz and gives 2899, not 2900.
    EXPECT_EQ(2899, MacSystemInfo::GetProcessorFrequencyMHz());
    EXPECT_EQ(8, MacSystemInfo::GetProcessorCount());
    EXPECT_EQ(4, MacSystemInfo::GetPhysicalProcessorCount());
    EXPECT_EQ(16384, MacSystemInfo::GetPhysicalMemoryMB());
    EXPECT_EQ(0, MacSystemInfo::GetUsedVirtualMemoryMB());
    EXPECT_EQ("MacBookPro14,3", MacSystemInfo::GetDeviceModel());
    // A count no machine has is none.
    m_Platform.sysctlIntegers["hw.ncpu"] = -3;
    // Nothing was forgotten since the 8 above, so the processor count is read from the system at
    // each ask, and a negative count ends in the same fallback of 1 as a missing one.
    EXPECT_EQ(1, MacSystemInfo::GetProcessorCount());
}

TEST_F(SystemInfoOSXTest, TheDevicesStringsAreReadOnceAndKept)
{
    m_Platform.platformUUID = "00000000-1111-2222-3333-444444444444";
    m_Platform.machineName = "Ysolde's Mac";
    m_Platform.sysctlStrings["hw.model"] = "Macmini8,1";
    EXPECT_EQ("00000000-1111-2222-3333-444444444444", MacSystemInfo::GetDeviceUniqueIdentifier());
    EXPECT_EQ("Ysolde's Mac", MacSystemInfo::GetDeviceName());
    EXPECT_EQ("Macmini8,1", MacSystemInfo::GetDeviceModel());
    // All three sources change after the first read. The asks below must repeat the old values, so
    // an identifier cannot change while the program runs.
    m_Platform.platformUUID = "changed";
    m_Platform.machineName = "changed";
    m_Platform.sysctlStrings["hw.model"] = "changed";
    EXPECT_EQ("00000000-1111-2222-3333-444444444444", MacSystemInfo::GetDeviceUniqueIdentifier());
    EXPECT_EQ("Ysolde's Mac", MacSystemInfo::GetDeviceName());
    EXPECT_EQ("Macmini8,1", MacSystemInfo::GetDeviceModel());
}

TEST_F(SystemInfoOSXTest, TheLanguageIsTheFirstMatchingPrefixReadOnce)
{
    // The entry must be a prefix of the code, not the other way round: "en-GB" is matched by its
    // first letters, while "e" alone is too short and gets 42, the answer when nothing matches.
    // Different codes may share a language, as "sr-Latn" and "hr" do.
    const struct
    {
        const char* code;
        int language;
    } kCases[] = {
        {"en-GB", 10},  {"nb", 42}, {"sr-Latn", 31}, {"hr", 31}, {"iw", 17},    {"in", 20},
        {"zh-Hans", 6}, {"no", 26}, {"e", 42},       {"", 42},   {"vi-VN", 39}, {"af", 0},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(c.language, MacSystemInfo::SystemLanguageOfCode(c.code)) << c.code;

    // Only the first of the two settings is seen: "de-CH" gives 15, and 15 is still the answer
    // after the change to "fr".
    m_Platform.preferredLanguage = "de-CH";
    EXPECT_EQ(15, MacSystemInfo::GetSystemLanguage());
    m_Platform.preferredLanguage = "fr";
    EXPECT_EQ(15, MacSystemInfo::GetSystemLanguage());
    // One ask in total shows that the second call was answered from the kept value, and that the
    // table above was worked out without asking the system.
    EXPECT_EQ(1, m_Platform.languageAsks);
    MacSystemInfo::ForgetCachedFacts();
    m_Platform.preferredLanguage.clear();
    EXPECT_EQ(42, MacSystemInfo::GetSystemLanguage());
}

TEST_F(SystemInfoOSXTest, TheUserFoldersComeFromTheEnvironment)
{
    {
        // The inner block restores both variables before the ones below save them, so the later
        // objects record the real environment and not these paths.
        ScopedVariable home("HOME", "/Users/someone");
        ScopedVariable temporary("TMPDIR", "/var/folders/xy/T/");
        // The data path is HOME with a fixed tail, whereas TMPDIR is handed back as it is, with
        // its closing slash.
        EXPECT_EQ("/Users/someone/Library/Application Support", MacSystemInfo::GetPersistentDataPath());
        EXPECT_EQ("/var/folders/xy/T/", MacSystemInfo::GetTemporaryCachePath());
    }
    // Without the variables the answers are empty, rather than a path made of the tail alone.
    ScopedVariable home("HOME", nullptr);
    ScopedVariable temporary("TMPDIR", nullptr);
    EXPECT_EQ("", MacSystemInfo::GetPersistentDataPath());
    EXPECT_EQ("", MacSystemInfo::GetTemporaryCachePath());
    // This second object for HOME records "not set", left by the first one, and is destroyed
    // before it. An empty HOME must count as a missing one, or the data path would start at the
    // root of the disk.
    ScopedVariable empty("HOME", "");
    EXPECT_EQ("", MacSystemInfo::GetPersistentDataPath());
}

TEST_F(SystemInfoOSXTest, TheProxyIsTheSettingsFirstEntryForTheURL)
{
    // The other entries are copies of this one with a single thing changed, so a failing row
    // points at that thing. Only the direct entry is built on its own.
    MacPlatform::ProxyEntry http;
    http.type = "HTTP";
    http.hasHost = http.hasPort = true;
    http.host = "proxy.example.invalid";
    http.port = 3128;
    MacPlatform::ProxyEntry direct;
    direct.type = "None";
    MacPlatform::ProxyEntry withUser = http;
    withUser.hasUser = true;
    withUser.user = "ysolde";
    MacPlatform::ProxyEntry withPassword = withUser;
    withPassword.hasPassword = true;
    withPassword.password = "s3cret";
    MacPlatform::ProxyEntry wideHost = http;
    // 256 characters is one more than the longest host accepted.
    wideHost.host = std::string(256, 'h');
    MacPlatform::ProxyEntry noPort = http;
    // Only the flag is cleared and the port stays 3128, so the flag decides whether there is a
    // port.
    noPort.hasPort = false;
    // The first entry alone counts: with a direct connection first, the proxy behind it is not
    // used. A user without a password still gets the colon, giving "ysolde:".
    const struct
    {
        const char* name;
        std::vector<MacPlatform::ProxyEntry> proxies;
        bool found;
        std::string proxy, credentials;
    } kCases[] = {
        {"a proxy", {http}, true, "proxy.example.invalid:3128", ""},
        {"a user", {withUser}, true, "proxy.example.invalid:3128", "ysolde:"},
        {"a user and password", {withPassword}, true, "proxy.example.invalid:3128", "ysolde:s3cret"},
        {"direct first", {direct, http}, false, "", ""},
        {"none", {}, false, "", ""},
        {"a host past 255 bytes", {wideHost}, false, "", ""},
        {"no port", {noPort}, false, "", ""},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        m_Platform.proxies = c.proxies;
        // Both texts start out filled, so a lookup that finds nothing has to empty them and not
        // merely leave them alone.
        std::string proxy = "stale", credentials = "stale";
        EXPECT_EQ(c.found, GetProxyForURLOSX("http://example.invalid/", proxy, credentials));
        EXPECT_EQ(c.proxy, proxy);
        EXPECT_EQ(c.credentials, credentials);
    }
    // A text that makes no URL, or is not ASCII, reaches no proxy.
    m_Platform.proxies = {http};
    // A usable proxy is in the settings here, so a false result can only come from the URL.
    m_Platform.badURLs = {"not a url"};
    std::string proxy, credentials;
    EXPECT_FALSE(GetProxyForURLOSX("not a url", proxy, credentials));
    EXPECT_FALSE(GetProxyForURLOSX("http://\xC3\xA9.invalid/", proxy, credentials));
    // The loop accounts for the first seven asks. "not a url" was passed to the platform, which
    // turned it down, but the non-ASCII text is absent: it was refused before the platform was
    // asked.
    EXPECT_EQ(std::vector<std::string>({"http://example.invalid/", "http://example.invalid/", "http://example.invalid/",
                                        "http://example.invalid/", "http://example.invalid/", "http://example.invalid/",
                                        "http://example.invalid/", "not a url"}),
              m_Platform.proxyURLs);
}

TEST_F(SystemInfoOSXTest, AProxysCredentialsAreNeverLogged)
{
    // Proxy credentials from the system settings leaking into the log.
    MacPlatform::ProxyEntry entry;
    // The type is left at its default and the lookup still succeeds, so an entry need not say
    // "HTTP" to be used.
    entry.hasHost = entry.hasPort = entry.hasUser = entry.hasPassword = true;
    entry.host = "proxy.example.invalid";
    entry.port = 8080;
    entry.user = "ysolde";
    entry.password = "hunter2-private";
    m_Platform.proxies = {entry};
    LogCapture log;
    std::string proxy, credentials;
    EXPECT_TRUE(GetProxyForURLOSX("https://example.invalid/", proxy, credentials));
    // The caller does get the full credentials, which shows that the log is checked after a lookup
    // that really handled them.
    EXPECT_EQ("ysolde:hunter2-private", credentials);
    // Searching for only the start of the password also catches a log line that cuts it short.
    EXPECT_EQ(std::string::npos, log.Text().find("hunter2")) << log.Text();
    EXPECT_EQ(std::string::npos, log.Text().find("ysolde")) << log.Text();
}

TEST_F(SystemInfoOSXTest, TheMacAddressIsThePrimaryInterfacesOrEmptyWithTheLookupsFailurePrinted)
{
    using Interface = MacPlatform::EthernetInterface;
    // Seven bytes are given but an address has six, so the closing 0x99 must not show up in the
    // text.
    const Interface withAddress{0, true, {0x00, 0x1b, 0x63, 0x84, 0x45, 0xe6, 0x99}};
    // The parent is found but has no address. That gives an address of zeros, unlike the empty
    // text for no interface at all.
    const Interface withoutAddress{0, false, {}};
    // The 5 is the result of the parent lookup and returns as 0x00000005 in the printed line.
    const Interface noParent{5, false, {}};
    struct Case
    {
        int lookupResult;
        std::vector<Interface> interfaces;
        const char* address;
        const char* printed;
    };
    // An address shorter than six bytes is filled up with zeros, as "ab:cd:00:00:00:00" shows.
    // When the service lookup itself fails, the interface in that row is not used and one line is
    // printed.
    const Case cases[] = {
        {0, {withAddress}, "00:1b:63:84:45:e6", ""},
        {0, {}, "", ""},
        {0, {withoutAddress}, "00:00:00:00:00:00", ""},
        {0, {Interface{0, true, {0xab, 0xcd}}}, "ab:cd:00:00:00:00", ""},
        // The last interface's parent decides; each failed lookup is printed.
        {0, {noParent, withAddress}, "00:1b:63:84:45:e6", "IORegistryEntryGetParentEntry returned 0x00000005\n"},
        {0, {withAddress, noParent}, "", "IORegistryEntryGetParentEntry returned 0x00000005\n"},
        {int(0xe00002c7), {withAddress}, "", "IOServiceGetMatchingServices returned 0xe00002c7\n"},
    };
    for (const Case& c : cases)
    {
        m_Platform.ethernetLookupResult = c.lookupResult;
        m_Platform.ethernetInterfaces = c.interfaces;
        // A new capture for each case lets the whole log be compared, so a case without failures
        // must print nothing.
        LogCapture log;
        EXPECT_EQ(c.address, MacSystemInfo::GetMacAddress()) << c.printed;
        EXPECT_EQ(c.printed, log.Text()) << c.address;
    }
}

TEST_F(SystemInfoOSXTest, APluginNameFindsItsBundlesExecutableElseStaysAsItIs)
{
    TemporaryFolder folder;
    const std::string application = folder.PathOf("Game.app");
    GetFileSystem().SetApplicationPath(application);
    const std::string bundle = application + "/Contents/Plugins/Audio.bundle";
    m_Platform.bundleExecutables[bundle] = "Audio";
    m_Platform.bundleExecutables[application + "/Contents/Plugins/Fixed.bundle"] = "/Library/Fixed/Fixed";
    EXPECT_EQ(bundle + "/Contents/MacOS/Audio", FindPluginExecutable("Audio"));
    EXPECT_EQ("/Library/Fixed/Fixed", FindPluginExecutable("Fixed"));
    // A name without a bundle comes back unchanged, where BundlePathToExecutablePath gives an
    // empty text for a path that leads nowhere.
    EXPECT_EQ("Missing", FindPluginExecutable("Missing"));
    // A file at the path is its own executable.
    const std::string file = folder.WriteFile("Game.app/Contents/Plugins/Flat.bundle", "binary");
    EXPECT_EQ(file, FindPluginExecutable("Flat"));
    EXPECT_EQ(file, BundlePathToExecutablePath(file));
    EXPECT_EQ("", BundlePathToExecutablePath(folder.PathOf("nothing")));
}
} // namespace

namespace
{
TEST_F(SystemInfoOSXTest, APluginNameNeverReachesOutsideThePluginsFolder)
{
    // A script's plug-in name with ".." reaching a bundle outside the application's plug-ins.
    TemporaryFolder folder;
    const std::string application = folder.PathOf("Game.app");
    GetFileSystem().SetApplicationPath(application);
    folder.WriteFile("Game.app/Contents/Plugins/Kept.bundle", "binary");
    // This file really exists three folders above the plug-ins, so getting the name back below
    // means the lookup was refused, not that it found nothing.
    folder.WriteFile("Evil.bundle", "binary");
    m_Platform.bundleExecutables[application + "/Contents/Plugins/../../../Outside.bundle"] = "Outside";
    // The third name first goes down into "sub" and then four folders up, ending at the same
    // Evil.bundle, so looking at the start of a name is not enough.
    const char* kEscaping[] = {"../../../Evil", "../../../Outside", "sub/../../../../Evil", ".."};
    for (const char* name : kEscaping)
        EXPECT_EQ(name, FindPluginExecutable(name));
    // A name that stays inside, through a folder of its own, is still looked up.
    folder.WriteFile("Game.app/Contents/Plugins/Vendor/Tool.bundle", "binary");
    EXPECT_EQ(application + "/Contents/Plugins/Vendor/Tool.bundle", FindPluginExecutable("Vendor/Tool"));
    EXPECT_EQ(application + "/Contents/Plugins/Kept.bundle", FindPluginExecutable("Kept"));
}
} // namespace
