/*
 * Turns facts from the settings managers, system information, graphics caps and player preferences
 * into the plain strings, numbers and flag words that telemetry sends. Functions that reach a
 * source through a pointer test it first and fall back, often to an empty, zero or false value.
 * Random identifiers and UTC time consult a replaceable hook before the system time, and local
 * time is derived from the UTC value. The flag words are positional, so moving a table entry or a
 * bit changes what the same machine reports.
 */
#include "Runtime/Telemetry/Connect/PlatformWrapper.h"
#include "Runtime/Telemetry/Connect/CloudUserId.h"

#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/SystemInfo/ApplicationInfo.h"
#include "Runtime/Core/SystemInfo/CPUInfo.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/Core/SystemInfo/SystemLanguage.h"
#include "Runtime/Core/Utilities/TavloBuildVersion.h"
#include "Runtime/Core/Utilities/TavloGUID.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Input/DesktopSensors.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Player/AdsIdHandler.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Telemetry/Connect/TavloConnectSettings.h"

namespace TavloEngine
{
namespace PlatformWrapper
{
namespace
{
// Copies by length rather than up to a terminator, so a zero byte inside the text survives.
std::string FromCore(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

std::string FromTavloStr(const TavloStr& text)
{
    return std::string(text.c_str(), text.size());
}

// A device that exists but is not active counts as none, which makes the VR name and model come
// back empty together.
IVRDevice* ActiveVRDevice()
{
    IVRDevice* device = GetIVRDevice();
    return device != nullptr && device->GetActive() ? device : nullptr;
}

// Local-time conversion of a broken-down time, as the platform's mktime does.
int64_t LocalSeconds(std::tm record)
{
    // mktime normalises the record it is given; record is a by-value copy, so the caller's stays
    // as it was. The record's own daylight-saving flag decides how the hour is read.
    return int64_t(std::mktime(&record));
}
} // namespace

uint64_t RandomIdFromSeed(uint32_t seed)
{
    // One step of xorshift128 seeded with the time: the fourth state word comes from the seed
    // through the generator's initialiser multiplier.
    const uint32_t w = seed * 0x6AB51B9Du + 0x714ACB3Fu;
    // Unsigned arithmetic wraps by definition, so the same seed gives the same identifier on each
    // platform. Seed 0 gives t = 0 and w = 0x714ACB3F, hence r = 0x714AC516 and the identifier
    // 0x714AC516714AC516.
    const uint32_t t = seed ^ (seed << 11);
    const uint32_t r = w ^ (w >> 19) ^ t ^ (t >> 8);
    // Clearing the top bit keeps the identifier positive for a reader that stores it as a signed
    // 64-bit number.
    return (uint64_t(r & 0x7FFFFFFFu) << 32) | uint64_t(r);
}

namespace
{
// Null means that no replacement is installed. The release store pairs with the acquire load in
// GenerateRandomId, so a thread that sees the new function also sees what the installing thread
// wrote before it.
std::atomic<RandomIdGenerator> s_RandomIdGenerator{nullptr};
}

void SetRandomIdGenerator(RandomIdGenerator generator)
{
    s_RandomIdGenerator.store(generator, std::memory_order_release);
}

uint64_t GenerateRandomId()
{
    // Loaded once into a local, so a hook set back to null by another thread cannot slip in
    // between the test and the call.
    if (const RandomIdGenerator generator = s_RandomIdGenerator.load(std::memory_order_acquire))
        return generator();
    timeval now;
    gettimeofday(&now, nullptr);
    const uint64_t nanoseconds = uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_usec) * 1000ull;
    // The cast keeps the low 32 bits, the part of the time that moves from one microsecond to the
    // next.
    return RandomIdFromSeed(uint32_t(nanoseconds));
}

namespace
{
// Follows the same null and release/acquire rules as the random identifier hook.
std::atomic<UTCMillisecondsClock> s_UTCClock{nullptr};
}

void SetUTCMillisecondsClock(UTCMillisecondsClock clock)
{
    s_UTCClock.store(clock, std::memory_order_release);
}

uint64_t GetCurrentMillisecondsInUTC()
{
    if (const UTCMillisecondsClock clock = s_UTCClock.load(std::memory_order_acquire))
        return clock();
    timeval now;
    // A failed clock read is reported as time 0, so 0 stands for an unknown time here.
    if (gettimeofday(&now, nullptr) != 0)
        return 0;
    return uint64_t(now.tv_sec) * 1000ull + uint64_t(now.tv_usec) / 1000ull;
}

int32_t GetLocalTimeOffsetInMilliseconds()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc = {};
    std::tm local = {};
    if (gmtime_r(&now, &utc) == nullptr || localtime_r(&now, &local) == nullptr)
        return 0;
    // Both records describe the same instant, but the UTC one is read as if it were local time, so
    // the difference is the zone offset. At 12:00 UTC, one hour east, the records say 12:00 and
    // 13:00 and the result is -3600000. gmtime_r clears the daylight-saving flag, which is why
    // summer time does not enter the result.
    return int32_t((LocalSeconds(utc) - LocalSeconds(local)) * 1000);
}

uint64_t GetCurrentMillisecondsInLocalTime()
{
    // The offset is sign-extended to 64 bits and then subtracted modulo 2^64, so -3600000 adds one
    // hour. The offset itself is computed from the system clock even when a replacement UTC clock
    // is installed.
    return GetCurrentMillisecondsInUTC() - uint64_t(int64_t(GetLocalTimeOffsetInMilliseconds()));
}

int32_t GetRuntimePlatformId()
{
    return int32_t(systeminfo::GetRuntimePlatform());
}

bool IsAndroid()
{
    return GetRuntimePlatformId() == 11;
}

std::string GetRuntimePlatformString()
{
    return systeminfo::GetRuntimePlatformString();
}

bool IsTavloAdsEnabled()
{
    return false;
}

const char* GetTavloAdsId()
{
    // Null rather than an empty text, so a caller must test it before building a string from it.
    return nullptr;
}

bool GetTavloAdsTrackingEnabled()
{
    return false;
}

bool RequestAdsIdAsync(IAdsIdListener* listener)
{
    AdsIdHandler* handler = GetAdsIdHandler();
    // False also covers a process without a handler, in which case the listener was passed to
    // nobody and no answer will come from this call.
    return handler != nullptr && handler->RequestAdsIdAsync(listener);
}

bool IsInternetAllowed()
{
    return true;
}

std::string InstallModeText(int32_t installMode)
{
    switch (installMode)
    {
    case 1:
        return "store";
    case 2:
        return "dev_release";
    case 3:
        return "adhoc";
    case 4:
        return "enterprise";
    case 5:
        return "editor";
    default:
        return std::string();
    }
}

std::string GetApplicationInstallMode()
{
    ApplicationInfo* info = GetApplicationInfo();
    // Without application information the mode is 0, which falls to the default case and gives an
    // empty text.
    return InstallModeText(info != nullptr ? info->GetInstallMode() : 0);
}

std::string GetApplicationInstallerName()
{
    ApplicationInfo* info = GetApplicationInfo();
    return info != nullptr ? FromTavloStr(info->GetInstallerName()) : std::string();
}

std::string GetApplicationVersion()
{
    ApplicationInfo* info = GetApplicationInfo();
    return info != nullptr ? FromTavloStr(info->GetVersion()) : std::string();
}

std::string GetBundleIdentifier()
{
    ApplicationInfo* info = GetApplicationInfo();
    return info != nullptr ? FromTavloStr(info->GetBundleIdentifier()) : std::string();
}

std::string GetApplicationId()
{
    // The dot is present even when both names are empty, so missing settings and empty names give
    // the same ".". Company "Studio" and product "Game" give "Studio.Game".
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return ".";
    return FromCore(settings->companyName) + "." + FromCore(settings->productName);
}

std::string GetCloudProjectId()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? FromCore(settings->cloudProjectId) : std::string();
}

std::string GetProductGUID()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return GUIDToString(settings != nullptr ? settings->productGUID : TavloGUID());
}

std::string GetCloudUserId()
{
    // The connect settings own the identifier; a host without them keeps the process's own cache.
    if (TavloConnectSettings* settings = GetTavloConnectSettingsPtr())
        return settings->GetCloudUserId();
    return Connect::GetCloudUserId();
}

const char* GameEngineVersion()
{
    return kTavloBuildVersion;
}

std::string GetBuildVersion()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr ? FromCore(settings->m_Version) : std::string();
}

bool IsDebugDevice()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr && settings->isDebugBuild;
}

bool IsRootedOrJailbroken()
{
    ApplicationInfo* info = GetApplicationInfo();
    // Only the broken sandbox type counts; any other type, or no application information, is
    // reported as not rooted.
    return info != nullptr && info->GetSandboxType() == kSandboxTypeSandboxBroken;
}

const std::vector<core::string>& GetEnabledVRDevices()
{
    // The result is a reference, so the empty answer needs an object that outlives the call.
    // Otherwise the reference points into the build settings, and a caller that wants the list
    // beyond their lifetime must copy it.
    static const std::vector<core::string> s_None;
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr ? settings->enabledVRDevices : s_None;
}

std::string KeyedDeviceIdentifierForProduct(const std::string& machineIdentifier, const std::string& productGUID)
{
    // Without this test, machines that report no identifier would all get the same digest within
    // one game.
    if (machineIdentifier.empty() || productGUID.empty())
        return std::string();
    // The key is a digest of the product GUID, so each game has its own key and its own identifier.
    const std::string keySource = "Tavlo device identifier of product " + productGUID;
    // The key depends on the exact source text above: changing its wording changes the identifier
    // of each machine in each game.
    unsigned char key[SHA256_DIGEST_LENGTH];
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The order matters: SHA256 fills the key that HMAC reads, and HMAC sets the length tested
    // last. The short-circuit stops at the first failure, so no later step works on unfilled data.
    if (SHA256(reinterpret_cast<const unsigned char*>(keySource.data()), keySource.size(), key) == nullptr ||
        HMAC(EVP_sha256(), key, sizeof(key), reinterpret_cast<const unsigned char*>(machineIdentifier.data()),
             machineIdentifier.size(), mac, &length) == nullptr ||
        length < 16)
    {
        ErrorString("Error computing the telemetry device identifier");
        return std::string();
    }
    static const char kHex[] = "0123456789abcdef";
    // Only the first 16 bytes of the 32-byte digest are used, two digits each with the high half
    // first, so a byte 0xA7 is written as "a7".
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i)
    {
        text[2 * i] = kHex[mac[i] >> 4];
        text[2 * i + 1] = kHex[mac[i] & 15];
    }
    return text;
}

std::string GetDeviceUniqueIdentifier()
{
    return KeyedDeviceIdentifierForProduct(systeminfo::GetDeviceUniqueIdentifier(), GetProductGUID());
}

std::string GetOperatingSystem()
{
    return systeminfo::GetOperatingSystem();
}

std::string GetProcessorType()
{
    return systeminfo::GetProcessorType();
}

int32_t GetProcessorCount()
{
    return systeminfo::GetProcessorCount();
}

int32_t GetProcessorFrequencyMHz()
{
    return systeminfo::GetProcessorFrequencyMHz();
}

int32_t GetPhysicalMemoryMB()
{
    return systeminfo::GetPhysicalMemoryMB();
}

std::string GetDeviceName()
{
    return systeminfo::GetDeviceName();
}

std::string GetDeviceModel()
{
    return systeminfo::GetDeviceModel();
}

const char* GetDeviceSystemName()
{
    return systeminfo::GetDeviceSystemName();
}

std::string GetDeviceSystemVersion()
{
    return systeminfo::GetDeviceSystemVersion();
}

std::string GetSystemLanguageCulture()
{
    // A language without a culture name gives an empty text; a std::string must not be built from
    // a null pointer.
    const char* culture = systeminfo::GetSystemLanguageCulture(systeminfo::GetSystemLanguage());
    return culture != nullptr ? culture : "";
}

int32_t GetScreenDPI()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return 0;
    const float dpi = screen->GetDPI();
    // A NaN or out-of-range answer is no DPI.
    return dpi >= 0.0f && dpi < 2147483647.0f ? int32_t(dpi) : 0;
}

std::string GetVRDeviceName()
{
    IVRDevice* device = ActiveVRDevice();
    return device != nullptr ? device->GetDeviceName() : std::string();
}

std::string GetVRDeviceModel()
{
    IVRDevice* device = ActiveVRDevice();
    return device != nullptr ? device->GetDeviceModel() : std::string();
}

std::string GetGraphicsRendererString()
{
    return FromCore(GetGraphicsCaps().rendererString);
}

std::string GetGraphicsVendor()
{
    return FromCore(GetGraphicsCaps().vendorString);
}

std::string GetGraphicsFixedVersion()
{
    return FromCore(GetGraphicsCaps().fixedVersionString);
}

std::string GetGraphicsDriverLibraryString()
{
    return FromCore(GetGraphicsCaps().driverLibraryString);
}

std::string CleanGraphicsVersion(const std::string& version, const std::string& driver)
{
    if (driver.empty() || driver.size() > version.size())
        return version;
    // With version "4.6 drv9" and driver "drv9" the match is at 4, so five characters are erased
    // from position 3 and "4.6" remains. The separator goes with the driver text.
    const size_t found = version.find(driver);
    if (found == std::string::npos || found < 2)
        return version;
    std::string clean = version;
    clean.erase(found - 1, driver.size() + 1);
    return clean;
}

std::string GetCleanGraphicsFixedVersion()
{
    return CleanGraphicsVersion(GetGraphicsFixedVersion(), GetGraphicsDriverLibraryString());
}

int32_t GetVideoMemoryMB()
{
    const float megabytes = GetGraphicsCaps().videoMemoryMB;
    // Tested before the cast for the same reason as in GetScreenDPI; NaN, negative and oversized
    // values give 0.
    return megabytes >= 0.0f && megabytes < 2147483647.0f ? int32_t(megabytes) : 0;
}

int32_t GetShaderCaps()
{
    return GetGraphicsCaps().shaderCaps;
}

int32_t GetRendererAPI()
{
    // The device is asked for only after IsGfxDevice confirms that there is one; 0 is the answer
    // without it.
    return IsGfxDevice() ? int32_t(GetGfxDevice().GetRenderer()) : 0;
}

uint32_t GetTextureFormatSupportFlags()
{
    // Bit i + 1 for the i-th format of the table: DXT5, PVRTC 4 bits RGBA, ETC RGB, ATC RGBA 8,
    // ETC2 RGBA 8, ASTC 8x8 RGBA, RGBA float, RGBA half, R float.
    static const int kFormats[] = {12, 33, 34, 36, 47, 57, 20, 17, 18};
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Bit 0 is set whatever the device supports. With only formats 12 and 57 supported, indices 0
    // and 5 add 0x2 and 0x40, and the word is 0x43. A new format belongs at the end of the table,
    // because inserting one earlier shifts the bits after it.
    uint32_t flags = 0x1;
    for (size_t i = 0; i < sizeof(kFormats) / sizeof(kFormats[0]); ++i)
    {
        // The bound is tested first, so a format number beyond the caps array is skipped instead
        // of read.
        if (kFormats[i] < kTexFormatCount && caps.supportsTextureFormat[kFormats[i]])
            flags |= 1u << (i + 1);
    }
    return flags;
}

uint32_t GetRenderTextureFormatSupportFlags()
{
    // Depth, shadow map, half colour, float colour, format 8, float colour, half colour.
    static const int kFormats[] = {1, 3, 2, 11, 8, 14, 13};
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Built like the texture word, with the bit taken from the table position and not from the
    // format number. Formats 1 and 8 alone sit at indices 0 and 4, which gives 0x1 | 0x2 | 0x20 =
    // 0x23.
    uint32_t flags = 0x1;
    for (size_t i = 0; i < sizeof(kFormats) / sizeof(kFormats[0]); ++i)
    {
        if (kFormats[i] < kRTFormatCount && caps.supportsRenderTextureFormat[kFormats[i]])
            flags |= 1u << (i + 1);
    }
    return flags;
}

uint32_t GetGraphicsCapsSupportFlags()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Bit 11 is a capability no backend of these players clears; bit 8 (a vertex format no backend
    // here offers) stays clear.
    uint32_t flags = 0x1 | 0x800 | 0x4000;
    // Only level 2 sets the bit; lower levels of support count as none. With it and compute
    // shaders alone, the fixed bits 0x4801 become 0x4807.
    flags |= caps.npot == 2 ? 0x2u : 0u;
    flags |= caps.hasComputeShaders ? 0x4u : 0u;
    flags |= caps.hasInstancing ? 0x8u : 0u;
    flags |= caps.hasRenderToCubemap ? 0x10u : 0u;
    flags |= caps.hasShadows ? 0x20u : 0u;
    // This source is a number rather than a flag, and any nonzero value sets the bit.
    flags |= caps.sparseTextures != 0 ? 0x40u : 0u;
    flags |= caps.hasHalfFloatVertexData ? 0x80u : 0u;
    flags |= caps.hasSRGBReadWrite ? 0x200u : 0u;
    flags |= caps.isTiledGPU ? 0x400u : 0u;
    flags |= caps.hasTimerQuery ? 0x1000u : 0u;
    flags |= caps.has3DTexture ? 0x2000u : 0u;
    // Describes the threading mode in use, not the hardware; a mode other than the threaded one
    // leaves the bit clear.
    flags |= GetGfxThreadingMode() == kGfxThreadingModeThreaded ? 0x8000u : 0u;
    return flags;
}

uint32_t GetSensorFlags()
{
    // No bit is fixed here, unlike the graphics words, so 0 means that none of these inputs was
    // found. A gyroscope and multi-touch together give 0x11.
    uint32_t flags = 0;
    flags |= IsGyroAvailable() ? 0x1u : 0u;
    flags |= systeminfo::SupportsAccelerometer() ? 0x2u : 0u;
    flags |= systeminfo::SupportsLocationService() ? 0x4u : 0u;
    // A desktop player has no compass (bit 0x8).
    flags |= PlatformIsMultiTouchEnabled() ? 0x10u : 0u;
    flags |= systeminfo::SupportsVibration() ? 0x20u : 0u;
    flags |= PlatformIsTouchPressureSupported() ? 0x40u : 0u;
    return flags;
}

uint32_t InfoFlagsOf(const CPUInfo::Features& features, bool nativeDepthTexture, bool nativeShadowMap)
{
    // These three bits, 0x800000C0 together, are set for any processor. One with the SSE3,
    // supplemental SSE3, SSE4.1 and SSE4.2 features but no AVX, and no native depth surfaces,
    // gives 0x800033C0. The function depends on its arguments alone, so a word can be computed for
    // a feature set other than the running machine's.
    uint32_t flags = 0x40 | 0x80 | 0x80000000u;
    flags |= features.sse41 ? 0x100u : 0u;
    flags |= features.sse42 ? 0x200u : 0u;
    flags |= features.avx ? 0x400u : 0u;
    flags |= features.sse3 ? 0x1000u : 0u;
    flags |= features.supplementalSSE3 ? 0x2000u : 0u;
    flags |= features.avx2 ? 0x4000u : 0u;
    flags |= features.avx512 ? 0x8000u : 0u;
    flags |= features.f16c ? 0x10000u : 0u;
    flags |= features.fma ? 0x20000u : 0u;
    flags |= nativeDepthTexture ? 0x1000000u : 0u;
    flags |= nativeShadowMap ? 0x2000000u : 0u;
    return flags;
}

uint32_t GetInfoFlags()
{
    // Zeroed first, so a feature that is not copied below reads as absent instead of as an
    // indeterminate value.
    CPUInfo::Features features = {};
    features.sse2 = CPUInfo::m_IsSSE2Supported;
    features.sse3 = CPUInfo::m_IsSSE3Supported;
    features.supplementalSSE3 = CPUInfo::m_IsSupplementalSSE3Supported;
    features.sse41 = CPUInfo::m_IsSSE41Supported;
    features.sse42 = CPUInfo::m_IsSSE42Supported;
    features.avx = CPUInfo::m_IsAVXSupported;
    features.avx2 = CPUInfo::m_IsAVX2Supported;
    features.avx512 = CPUInfo::m_IsAVX512Supported;
    features.f16c = CPUInfo::m_IsFP16CSupported;
    features.fma = CPUInfo::m_IsFMASupported;
    const GraphicsCaps& caps = GetGraphicsCaps();
    return InfoFlagsOf(features, caps.hasNativeDepthTexture, caps.hasNativeShadowMap);
}

void SetPlayerPrefsString(const std::string& key, const std::string& value)
{
    PlayerPrefs::SetString(key, value);
}

std::string GetPlayerPrefsString(const std::string& key, const std::string& defaultValue)
{
    return PlayerPrefs::GetString(key, defaultValue);
}

void SetPlayerPrefsUInt64(const std::string& key, uint64_t value)
{
    // Stored as decimal text because the integer preference holds only 32 bits;
    // GetPlayerPrefsUInt64 parses the same form back.
    PlayerPrefs::SetString(key, std::to_string(value));
}

uint64_t GetPlayerPrefsUInt64(const std::string& key, uint64_t defaultValue)
{
    // Only an unsigned decimal number that fits is a value; anything else in the preferences
    // (a sign, letters, spaces, an overflow) reads as the default rather than as what strtoull
    // would wrap or saturate it to.
    const std::string text = PlayerPrefs::GetString(key, std::to_string(defaultValue));
    // A missing key yields the default's own decimal text, which the loop turns back into the same
    // number. A stored empty text has no digits and would otherwise read as 0.
    if (text.empty())
        return defaultValue;
    uint64_t value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return defaultValue;
        const uint64_t digit = uint64_t(c - '0');
        // Tested before the multiplication, since an overflowed product would wrap unnoticed. At
        // 1844674407370955161 a next digit 5 passes and gives the largest 64-bit value, while a 6
        // lowers the limit to 1844674407370955160 and the default is returned.
        if (value > (UINT64_MAX - digit) / 10)
            return defaultValue;
        value = value * 10 + digit;
    }
    return value;
}

void SetPlayerPrefsInt(const std::string& key, int32_t value)
{
    PlayerPrefs::SetInt(key, value);
}

int32_t GetPlayerPrefsInt(const std::string& key, int32_t defaultValue)
{
    return PlayerPrefs::GetInt(key, defaultValue);
}

} // namespace PlatformWrapper
} // namespace TavloEngine
