#include "Platform/Linux/SystemInfo.h"

#include <net/if.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/Interfaces/IAudio.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/SystemInfo/SystemInfoProvider.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"

namespace
{
std::atomic<int> s_ProcessorCountOverride{0};
OperatingSystemFamily s_OperatingSystemFamily = kOperatingSystemFamilyOther;

// This machine's processors, whatever a shell's provider tells the scripts.
int OnlineProcessorCount()
{
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int(online) : 1;
}
} // namespace

namespace systeminfo
{
int GetProcessorCount()
{
    const int overridden = s_ProcessorCountOverride.load(std::memory_order_relaxed);
    if (overridden > 0)
        return overridden;
    if (const auto provided = ProvidedSystemInfoCall(&SystemInfoProvider::getProcessorCount))
        return provided();
    return OnlineProcessorCount();
}

void SetProcessorCountOverride(int count)
{
    s_ProcessorCountOverride.store(count, std::memory_order_relaxed);
}

int GetSchedulableProcessorCount()
{
    const int overridden = s_ProcessorCountOverride.load(std::memory_order_relaxed);
    if (overridden > 0)
        return overridden;
    const int processors = OnlineProcessorCount();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return processors;
    const int count = CPU_COUNT(&allowed);
    return count > 0 && count < processors ? count : processors;
}

RuntimePlatform GetRuntimePlatform()
{
    if (const auto provided = ProvidedSystemInfoCall(&SystemInfoProvider::getRuntimePlatform))
        return provided();
    return kRuntimePlatformLumbrel;
}

const char* GetRuntimePlatformString()
{
    return GetRuntimePlatformString(GetRuntimePlatform());
}

OperatingSystemFamily GetOperatingSystemFamily()
{
    if (const auto provided = ProvidedSystemInfoCall(&SystemInfoProvider::getOperatingSystemFamily))
        return provided();
    if (s_OperatingSystemFamily == kOperatingSystemFamilyOther)
        s_OperatingSystemFamily = kOperatingSystemFamilyLinux;
    return s_OperatingSystemFamily;
}

bool IsHandheldPlatform()
{
    return false;
}

bool SupportsAccelerometer()
{
    return false;
}

bool SupportsLocationService()
{
    return false;
}

bool SupportsVibration()
{
    return false;
}

bool SupportsAudio()
{
    IAudio* audio = GetIAudio();
    return audio != nullptr && audio->GetNumDevices() > 0;
}
} // namespace systeminfo

bool IsGearVRApplication()
{
    return false;
}

// ---------------------------------------------------------------------------------------------
// Machine facts
namespace
{
const char kMakerFolder[] = "tavlo3d";
// The key under which machine identifiers are published: fixed per build, so one machine gives
// one identifier in every run, and the raw machine-id cannot be read back from it. It is a build
// setting (LUMBREL_DEVICE_IDENTIFIER_KEY), not part of the code.
const char kDeviceIdentifierKey[] = LUMBREL_DEVICE_IDENTIFIER_KEY;

std::string s_DeviceUniqueIdentifier;
bool s_HasDeviceUniqueIdentifier = false;
int s_SystemLanguage = -1;
std::string s_UserConfigFolder;
std::string s_UserAppCacheFolder;
std::string s_UserAppDataFolder;

std::string ReadWholeFile(const char* path, bool& ok)
{
    ok = false;
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return std::string();
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, n);
    ok = ferror(file) == 0;
    fclose(file);
    return text;
}

std::string TrimAll(const std::string& text, const char* chars)
{
    const size_t first = text.find_first_not_of(chars);
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(chars);
    return text.substr(first, last - first + 1);
}

std::string FirstValue(const systeminfo::KeyValueLines& lines, const char* key)
{
    for (const auto& [name, value] : lines)
        if (name == key)
            return value;
    return std::string();
}

std::string RunLsbRelease()
{
    const char* program = "/usr/bin/lsb_release";
    if (access(program, F_OK) != 0)
        return "unknown";
    int fds[2];
    if (pipe(fds) != 0)
        return "unknown";
    const pid_t pid = fork();
    if (pid < 0)
    {
        close(fds[0]);
        close(fds[1]);
        return "unknown";
    }
    if (pid == 0)
    {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        execl(program, program, "--id", "--release", static_cast<char*>(nullptr));
        _exit(1);
    }
    close(fds[1]);
    std::string output;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) != 0)
    {
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        output.append(buffer, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "unknown";
    const systeminfo::KeyValueLines lines = systeminfo::ParseKeyValueLines(output);
    return FirstValue(lines, "Distributor ID") + " " + FirstValue(lines, "Release");
}

systeminfo::KeyValueLines ReadCpuInfo()
{
    bool ok = false;
    const std::string text = ReadWholeFile("/proc/cpuinfo", ok);
    return ok ? systeminfo::ParseKeyValueLines(text) : systeminfo::KeyValueLines();
}

std::string HexOf(const unsigned char* bytes, size_t count)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i)
    {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// The MD5 of the hardware-address records of every interface that is not merely loopback;
// false when the interface list cannot be read.
bool HardwareAddressDigest(std::string& digest)
{
    const int kMaxInterfaces = 8192;
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    std::vector<char> buffer(size_t(kMaxInterfaces) * sizeof(ifreq));
    ifconf config;
    config.ifc_len = int(buffer.size());
    config.ifc_buf = buffer.data();
    if (sock < 0 || ioctl(sock, SIOCGIFCONF, &config) != 0)
    {
        ErrorString(Format("Error getting DUID: %s", strerror(errno)).c_str());
        if (sock >= 0)
            close(sock);
        return false;
    }
    std::string records;
    const int count = config.ifc_len / int(sizeof(ifreq));
    for (int i = 0; i < count && i < kMaxInterfaces; ++i)
    {
        ifreq request = config.ifc_req[i];
        if (ioctl(sock, SIOCGIFFLAGS, &request) != 0)
        {
            ErrorString(Format("Error getting flags for interface %s: %s", request.ifr_name, strerror(errno)).c_str());
            continue;
        }
        if ((request.ifr_flags & ~IFF_LOOPBACK) == 0)
            continue;
        if (ioctl(sock, SIOCGIFHWADDR, &request) != 0)
        {
            ErrorString(Format("Error getting hwaddr for interface %s: %s", request.ifr_name, strerror(errno)).c_str());
            continue;
        }
        records.append(reinterpret_cast<const char*>(&request.ifr_hwaddr), sizeof(request.ifr_hwaddr));
    }
    close(sock);
    unsigned char md5[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(records.data(), records.size(), md5, &length, EVP_md5(), nullptr) != 1 || length != 16)
        return false;
    digest = MD5ToString(md5);
    return true;
}

struct LanguageCode
{
    const char* code;
    int language;
};
const LanguageCode kLanguageCodes[] = {
    {"af", 0},  {"ar", 1},  {"eu", 2},  {"be", 3},  {"bg", 4},  {"ca", 5},  {"zh", 6},  {"hr", 31}, {"cs", 7},
    {"da", 8},  {"nl", 9},  {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14}, {"de", 15}, {"el", 16},
    {"he", 17}, {"iw", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20}, {"it", 21}, {"ja", 22}, {"ko", 23},
    {"lv", 24}, {"lt", 25}, {"no", 26}, {"pl", 27}, {"pt", 28}, {"ro", 29}, {"ru", 30}, {"sr", 31}, {"sk", 32},
    {"sl", 33}, {"es", 34}, {"sv", 35}, {"th", 36}, {"tr", 37}, {"uk", 38}, {"vi", 39}};
} // namespace

namespace systeminfo
{
KeyValueLines ParseKeyValueLines(const std::string& text)
{
    KeyValueLines lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string value = TrimAll(line.substr(colon + 1), " \t");
        if (value.empty())
            continue;
        lines.emplace_back(TrimAll(line.substr(0, colon), " \t"), value);
    }
    return lines;
}

std::string FormatOperatingSystem(const char* systemName, const char* release, const std::string& distribution,
                                  const char* machine)
{
    std::vector<std::string> pieces;
    Split(release, '.', pieces);
    const std::string major = pieces.size() > 0 ? pieces[0] : "000";
    const std::string minor = pieces.size() > 1 ? pieces[1] : "000";
    return Format("%s %s.%s %s %s", systemName, major.c_str(), minor.c_str(), distribution.c_str(),
                  strcmp(machine, "x86_64") == 0 ? "64bit" : "32bit");
}

std::string GetOperatingSystem()
{
    if (const auto provided = ProvidedSystemInfoCall(&SystemInfoProvider::getOperatingSystem))
        return provided();
    utsname name;
    if (uname(&name) != 0)
        return std::string();
    return FormatOperatingSystem(name.sysname, name.release, RunLsbRelease(), name.machine);
}

int GetOperatingSystemNumeric()
{
    if (const auto provided = ProvidedSystemInfoCall(&SystemInfoProvider::getOperatingSystemNumeric))
        return provided();
    utsname name;
    if (uname(&name) != 0)
        return -1;
    char* end = name.release;
    const long major = strtol(name.release, &end, 10);
    long minor = 0;
    if (*end == '.')
        minor = strtol(end + 1, nullptr, 10);
    return int(major * 100 + minor);
}

std::string GetProcessorType()
{
    if (const auto provided = ProvidedSystemInfoCall(&SystemInfoProvider::getProcessorType))
        return provided();
    return FirstValue(ReadCpuInfo(), "model name");
}

int GetProcessorFrequencyMHz()
{
    if (const auto provided = ProvidedSystemInfoCall(&SystemInfoProvider::getProcessorFrequencyMHz))
        return provided();
    return int(strtol(FirstValue(ReadCpuInfo(), "cpu MHz").c_str(), nullptr, 10));
}

int GetPhysicalProcessorCount()
{
    if (const auto provided = ProvidedSystemInfoCall(&SystemInfoProvider::getPhysicalProcessorCount))
        return provided();
    return GetProcessorCount();
}

int GetPhysicalMemoryMB()
{
    if (const auto provided = ProvidedSystemInfoCall(&SystemInfoProvider::getPhysicalMemoryMB))
        return provided();
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    const long long megabytes = pages > 0 && pageSize > 0 ? (static_cast<long long>(pages) * pageSize) >> 20 : 0;
    return megabytes < 64 ? 64 : int(megabytes);
}

int GetUsedVirtualMemoryMB()
{
    if (const auto provided = ProvidedSystemInfoCall(&SystemInfoProvider::getUsedVirtualMemoryMB))
        return provided();
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long available = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (available <= 0)
        return 0;
    if (available >= pages)
        return GetPhysicalMemoryMB();
    return int((static_cast<long long>(pages - available) * pageSize) >> 20);
}

int GetExecutableSizeMB()
{
    if (const auto provided = ProvidedSystemInfoCall(&SystemInfoProvider::getExecutableSizeMB))
        return provided();
    struct stat status;
    if (stat("/proc/self/exe", &status) != 0)
        return 0;
    return int(uint32_t(status.st_size));
}

std::string KeyedDeviceIdentifier(const std::string& raw)
{
    unsigned char mac[EVP_MAX_MD_SIZE];
    size_t length = 0;
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* context = hmac != nullptr ? EVP_MAC_CTX_new(hmac) : nullptr;
    char digestName[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digestName, 0), OSSL_PARAM_construct_end()};
    const bool ok = context != nullptr &&
                    EVP_MAC_init(context, reinterpret_cast<const unsigned char*>(kDeviceIdentifierKey),
                                 sizeof(kDeviceIdentifierKey) - 1, params) == 1 &&
                    EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(raw.data()), raw.size()) == 1 &&
                    EVP_MAC_final(context, mac, &length, sizeof(mac)) == 1 && length >= 16;
    EVP_MAC_CTX_free(context);
    EVP_MAC_free(hmac);
    if (!ok)
    {
        ErrorString("Error computing the device identifier");
        return std::string();
    }
    return HexOf(mac, 16);
}

std::string GetDeviceUniqueIdentifier()
{
    if (const auto provided = ProvidedSystemInfoCall(&SystemInfoProvider::getDeviceUniqueIdentifier))
        return provided();
    if (s_HasDeviceUniqueIdentifier)
        return s_DeviceUniqueIdentifier;
    bool ok = false;
    std::string raw = ReadWholeFile("/etc/machine-id", ok);
    if (!ok)
        raw = ReadWholeFile("/var/lib/dbus/machine-id", ok);
    if (ok)
    {
        raw = TrimAll(raw, " \t\r\n");
        s_DeviceUniqueIdentifier = raw.empty() ? std::string() : KeyedDeviceIdentifier(raw);
        s_HasDeviceUniqueIdentifier = true;
        return s_DeviceUniqueIdentifier;
    }
    std::string digest;
    if (!HardwareAddressDigest(digest))
        return std::string();
    s_DeviceUniqueIdentifier = KeyedDeviceIdentifier(digest);
    s_HasDeviceUniqueIdentifier = true;
    return s_DeviceUniqueIdentifier;
}

std::string GetDeviceName()
{
    if (const auto provided = ProvidedSystemInfoCall(&SystemInfoProvider::getDeviceName))
        return provided();
    std::vector<char> buffer(8192, 0);
    if (gethostname(buffer.data(), buffer.size() - 1) != 0)
    {
        ErrorString(Format("Error getting hostname: %s", strerror(errno)).c_str());
        return std::string();
    }
    return std::string(buffer.data());
}

const char* GetDeviceModel()
{
    if (const auto provided = ProvidedSystemInfoCall(&SystemInfoProvider::getDeviceModel))
        return provided();
    return "PC";
}

const char* GetDeviceSystemName()
{
    if (const auto provided = ProvidedSystemInfoCall(&SystemInfoProvider::getDeviceSystemName))
        return provided();
    return "Linux";
}

std::string GetDeviceSystemVersion()
{
    if (const auto provided = ProvidedSystemInfoCall(&SystemInfoProvider::getDeviceSystemVersion))
        return provided();
    utsname name;
    if (uname(&name) != 0)
        return std::string();
    return name.release;
}

std::string GetMacAddress()
{
    if (const auto provided = ProvidedSystemInfoCall(&SystemInfoProvider::getMacAddress))
        return provided();
    bool ok = false;
    const std::string text = ReadWholeFile("/sys/class/net/eth0/address", ok);
    return ok ? text.substr(0, text.find('\n')) : std::string();
}

int ComputeSystemLanguage()
{
    // LC_ALL overrides the per-category LC_MESSAGES, which overrides LANG; an empty variable
    // counts as unset, as the C library's own locale lookup treats it.
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* candidate = getenv(name);
        if (candidate != nullptr && candidate[0] != 0)
        {
            value = candidate;
            break;
        }
    }
    const std::string code = value != nullptr && strlen(value) >= 2 ? std::string(value, 2) : std::string("en");
    for (const LanguageCode& entry : kLanguageCodes)
        if (code == entry.code)
            return entry.language;
    return 42;
}

int GetSystemLanguage()
{
    if (const auto provided = ProvidedSystemInfoCall(&SystemInfoProvider::getSystemLanguage))
        return provided();
    if (s_SystemLanguage == -1)
        s_SystemLanguage = ComputeSystemLanguage();
    return s_SystemLanguage;
}
} // namespace systeminfo

namespace Linux
{
std::string ComputeUserFolder(const char* variable, const char* fallbackUnderHome)
{
    if (const char* value = getenv(variable))
        return AppendPathName(value, kMakerFolder);
    if (const char* home = getenv("HOME"))
        return AppendPathName(AppendPathName(home, fallbackUnderHome), kMakerFolder);
    ErrorString("Can't get home directory!");
    return std::string();
}

namespace
{
std::string CachedUserFolder(std::string& cache, const char* variable, const char* fallback)
{
    if (cache.empty())
        cache = ComputeUserFolder(variable, fallback);
    return cache;
}
} // namespace

void ForgetUserFolders()
{
    s_UserConfigFolder.clear();
    s_UserAppCacheFolder.clear();
    s_UserAppDataFolder.clear();
}

namespace
{
RegisterRuntimeInitializeAndCleanup s_UserFoldersCleanup(
    nullptr, [](void*) { ForgetUserFolders(); }, 0);
} // namespace

std::string GetUserConfigFolder()
{
    return CachedUserFolder(s_UserConfigFolder, "XDG_CONFIG_HOME", ".config");
}

std::string GetUserAppCacheFolder()
{
    return CachedUserFolder(s_UserAppCacheFolder, "XDG_CACHE_HOME", ".cache");
}

std::string GetUserAppDataFolder()
{
    return CachedUserFolder(s_UserAppDataFolder, "XDG_DATA_HOME", ".local/share");
}
} // namespace Linux
