#include "Platform/MacOS/Shell/SystemInfoOSX.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/MacOS/Shell/ExecutableHelpers.h"
#include "Platform/MacOS/Shell/MacPlatform.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/Plugins.h"

namespace
{
constexpr int kNoLanguage = 42;
// What the system's text calls take: a 256-byte buffer, its last byte the terminator.
constexpr size_t kMaxProxyText = 255;
// The brand string's buffer.
constexpr size_t kMaxBrandLength = 998;

struct OSVersion
{
    int major = 0, minor = 0, patch = 0;
};
OSVersion s_Version;
int s_Language = -1;

// The device's strings, read once each.
struct DeviceSettings
{
    bool hasIdentifier = false, hasName = false, hasModel = false;
    std::string uniqueIdentifier, name, model;
};
DeviceSettings gDeviceSettings;

const OSVersion& Version()
{
    MacPlatform* platform = GetMacPlatform();
    if (s_Version.major == 0 && platform != nullptr)
    {
        OSVersion read;
        if (platform->GetSystemVersion(read.major, read.minor, read.patch))
            s_Version = read;
    }
    return s_Version;
}

int64_t SysctlInteger(const char* name, int64_t fallback)
{
    MacPlatform* platform = GetMacPlatform();
    int64_t value = 0;
    return platform != nullptr && platform->SysctlInteger(name, value) ? value : fallback;
}

// A count the system gives, held to what an int holds and at least 1.
int ProcessorCount(const char* name)
{
    const int64_t count = SysctlInteger(name, 1);
    return count >= 1 && count <= 1 << 20 ? int(count) : 1;
}

bool IsASCIIText(const std::string& text, size_t maxLength = kMaxProxyText)
{
    if (text.size() > maxLength)
        return false;
    for (const char c : text)
        if (static_cast<unsigned char>(c) > 0x7F || c == '\0')
            return false;
    return true;
}

struct LanguagePrefix
{
    const char* prefix;
    int language;
};
// Tested in this order; the first match wins.
const LanguagePrefix kLanguagePrefixes[] = {
    {"af", 0},  {"ar", 1},  {"eu", 2},  {"be", 3},  {"bg", 4},  {"ca", 5},  {"zh", 6},  {"hr", 31}, {"cs", 7},
    {"da", 8},  {"nl", 9},  {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14}, {"de", 15}, {"el", 16},
    {"he", 17}, {"iw", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20}, {"it", 21}, {"ja", 22}, {"ko", 23},
    {"lv", 24}, {"lt", 25}, {"no", 26}, {"pl", 27}, {"pt", 28}, {"ro", 29}, {"ru", 30}, {"sr", 31}, {"sk", 32},
    {"sl", 33}, {"es", 34}, {"sv", 35}, {"th", 36}, {"tr", 37}, {"uk", 38}, {"vi", 39},
};

std::string EnvironmentFolder(const char* variable)
{
    const char* value = getenv(variable);
    return value != nullptr ? std::string(value) : std::string();
}
} // namespace

int MacSystemInfo::GetOperatingSystemNumeric()
{
    const OSVersion& version = Version();
    return version.major * 10000 + version.minor * 100 + version.patch;
}

std::string MacSystemInfo::GetOperatingSystem()
{
    const OSVersion& version = Version();
    char text[64];
    snprintf(text, sizeof(text), "Mac OS X %i.%i.%i", version.major, version.minor, version.patch);
    return text;
}

const char* MacSystemInfo::GetDeviceSystemName()
{
    return "Mac OS X";
}

const char* MacSystemInfo::GetDeviceSystemVersion()
{
    static std::string s_Text;
    s_Text = GetOperatingSystem();
    return s_Text.c_str();
}

std::string MacSystemInfo::GetProcessorType()
{
    MacPlatform* platform = GetMacPlatform();
    std::string brand;
    if (platform == nullptr || !platform->SysctlString("machdep.cpu.brand_string", brand))
        return "Unknown";
    if (brand.size() > kMaxBrandLength)
        brand.resize(kMaxBrandLength);
    std::string result;
    for (size_t i = 0; i < brand.size(); ++i)
    {
        const bool space = isspace(static_cast<unsigned char>(brand[i])) != 0;
        // A run keeps its last character only.
        if (space && i + 1 < brand.size() && isspace(static_cast<unsigned char>(brand[i + 1])))
            continue;
        result += brand[i];
    }
    return result;
}

int MacSystemInfo::GetProcessorFrequencyMHz()
{
    const int64_t hertz = SysctlInteger("hw.cpufrequency", 0);
    return hertz > 0 && hertz / 1000000 <= INT32_MAX ? int(hertz / 1000000) : 0;
}

int MacSystemInfo::GetProcessorCount()
{
    return ProcessorCount("hw.ncpu");
}

int MacSystemInfo::GetPhysicalProcessorCount()
{
    return ProcessorCount("hw.physicalcpu");
}

int MacSystemInfo::GetPhysicalMemoryMB()
{
    MacPlatform* platform = GetMacPlatform();
    return platform != nullptr ? platform->GetPhysicalMemoryMB() : 0;
}

int MacSystemInfo::GetUsedVirtualMemoryMB()
{
    return 0;
}

int MacSystemInfo::GetExecutableSizeMB()
{
    const int64_t executable = GetApplicationExecutableFileSize();
    const int64_t total = (executable >= 0 ? executable : 0) + GetLoadedDylibFileSize();
    return int(total / (1024 * 1024));
}

std::string MacSystemInfo::GetDeviceUniqueIdentifier()
{
    MacPlatform* platform = GetMacPlatform();
    if (!gDeviceSettings.hasIdentifier && platform != nullptr)
    {
        gDeviceSettings.uniqueIdentifier = platform->GetPlatformUUID();
        gDeviceSettings.hasIdentifier = true;
    }
    return gDeviceSettings.uniqueIdentifier;
}

std::string MacSystemInfo::GetDeviceName()
{
    MacPlatform* platform = GetMacPlatform();
    if (!gDeviceSettings.hasName && platform != nullptr)
    {
        gDeviceSettings.name = platform->CopyMachineName();
        gDeviceSettings.hasName = true;
    }
    return gDeviceSettings.name;
}

std::string MacSystemInfo::GetDeviceModel()
{
    MacPlatform* platform = GetMacPlatform();
    if (!gDeviceSettings.hasModel && platform != nullptr)
    {
        std::string model;
        gDeviceSettings.model = platform->SysctlString("hw.model", model) ? model : std::string();
        gDeviceSettings.hasModel = true;
    }
    return gDeviceSettings.model;
}

std::string MacSystemInfo::GetMacAddress()
{
    MacPlatform* platform = GetMacPlatform();
    if (platform == nullptr)
        return std::string();
    std::vector<MacPlatform::EthernetInterface> interfaces;
    const int result = platform->CopyPrimaryEthernetInterfaces(interfaces);
    if (result != 0)
    {
        printf_console("IOServiceGetMatchingServices returned 0x%08x\n", unsigned(result));
        return std::string();
    }
    unsigned char address[6] = {};
    bool parentFound = false;
    for (const MacPlatform::EthernetInterface& interface : interfaces)
    {
        parentFound = interface.parentResult == 0;
        if (!parentFound)
        {
            printf_console("IORegistryEntryGetParentEntry returned 0x%08x\n", unsigned(interface.parentResult));
            continue;
        }
        if (!interface.hasAddress)
            continue;
        // The first six bytes; shorter data leaves the rest as they were.
        for (size_t i = 0; i < sizeof(address) && i < interface.address.size(); ++i)
            address[i] = interface.address[i];
    }
    if (interfaces.empty() || !parentFound)
        return std::string();
    char text[18];
    snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", address[0], address[1], address[2], address[3],
             address[4], address[5]);
    return text;
}

int MacSystemInfo::SystemLanguageOfCode(const std::string& code)
{
    for (const LanguagePrefix& entry : kLanguagePrefixes)
        if (code.compare(0, 2, entry.prefix) == 0)
            return entry.language;
    return kNoLanguage;
}

int MacSystemInfo::GetSystemLanguage()
{
    if (s_Language != -1)
        return s_Language;
    s_Language = kNoLanguage;
    MacPlatform* platform = GetMacPlatform();
    std::string code;
    if (platform != nullptr && platform->GetPreferredLanguage(code))
        s_Language = SystemLanguageOfCode(code);
    return s_Language;
}

std::string MacSystemInfo::GetPersistentDataPath()
{
    const std::string home = EnvironmentFolder("HOME");
    return home.empty() ? std::string() : AppendPathName(home, "Library/Application Support");
}

std::string MacSystemInfo::GetTemporaryCachePath()
{
    return EnvironmentFolder("TMPDIR");
}

void MacSystemInfo::ForgetCachedFacts()
{
    s_Version = OSVersion();
    s_Language = -1;
    gDeviceSettings = DeviceSettings();
}

bool GetProxyForURLOSX(const std::string& url, std::string& proxy, std::string& credentials)
{
    proxy.clear();
    credentials.clear();
    MacPlatform* platform = GetMacPlatform();
    std::vector<MacPlatform::ProxyEntry> proxies;
    if (platform == nullptr || !IsASCIIText(url, url.size()) || !platform->CopyProxiesForURL(url, proxies) ||
        proxies.empty())
        return false;
    // The first proxy only; a direct or automatic-configuration entry has no host and port.
    const MacPlatform::ProxyEntry& first = proxies.front();
    if (first.hasPort && first.hasHost && IsASCIIText(first.host))
        proxy = first.host + ":" + std::to_string(first.port);
    if (first.hasUser && IsASCIIText(first.user))
    {
        credentials = first.user + ":";
        if (first.hasPassword && IsASCIIText(first.password))
            credentials += first.password;
    }
    return !proxy.empty();
}

std::string BundlePathToExecutablePath(const std::string& path)
{
    if (IsFileCreated(path))
        return path;
    MacPlatform* platform = GetMacPlatform();
    std::string executable;
    if (platform == nullptr || !platform->CopyBundleExecutablePath(path, executable) || executable.empty())
        return std::string();
    if (executable[0] == '/')
        return executable;
    return AppendPathName(AppendPathName(path, "Contents/MacOS"), executable);
}

namespace
{
// A name from the data folder or a script; one with a ".." component would leave the folder it is
// joined to.
bool HasParentComponent(const std::string& name)
{
    size_t start = 0;
    while (start <= name.size())
    {
        const size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}
} // namespace

std::string FindPluginExecutable(const std::string& name)
{
    if (HasParentComponent(name))
        return name;
    const std::string bundle = AppendPathNameExtension(
        AppendPathName(AppendPathName(GetApplicationPath(), "Contents/Plugins"), name), "bundle");
    const std::string executable = BundlePathToExecutablePath(bundle);
    return executable.empty() ? name : executable;
}
