#pragma once
// PlatformWrapper: every fact about the application, the device, the build and the graphics
// hardware that telemetry sends, in the form the events and reports send it. Stateless: each call
// reads its source again, and strings are returned as copies the caller may keep. Main thread
// (the sources are the settings managers, the screen manager and the graphics caps record).
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/SystemInfo/CPUInfo.h"

class IAdsIdListener;

namespace TavloEngine
{
namespace PlatformWrapper
{
// Identifiers and times.
uint64_t GenerateRandomId();
// Tests make the identifiers they can tell apart (two made in one microsecond are equal); null
// restores the time-seeded ones.
using RandomIdGenerator = uint64_t (*)();
void SetRandomIdGenerator(RandomIdGenerator generator);
// The identifier that a time seed gives (the 32-bit output in both halves, top bit clear).
uint64_t RandomIdFromSeed(uint32_t seed);
uint64_t GetCurrentMillisecondsInUTC();
// Tests step the UTC clock (and every time derived from it) without waiting; null restores the
// system clock.
using UTCMillisecondsClock = uint64_t (*)();
void SetUTCMillisecondsClock(UTCMillisecondsClock clock);
// Negative east of Greenwich; the standard offset while daylight saving is in force.
int32_t GetLocalTimeOffsetInMilliseconds();
uint64_t GetCurrentMillisecondsInLocalTime();

// Platform and advertising.
int32_t GetRuntimePlatformId();
bool IsAndroid();
std::string GetRuntimePlatformString();
bool IsTavloAdsEnabled();
const char* GetTavloAdsId();
bool GetTavloAdsTrackingEnabled();
bool RequestAdsIdAsync(IAdsIdListener* listener);
bool IsInternetAllowed();

// Application and build.
std::string GetApplicationInstallMode();
// The text of an install mode: 1 "store", 2 "dev_release", 3 "adhoc", 4 "enterprise", 5 "editor",
// any other value empty.
std::string InstallModeText(int32_t installMode);
std::string GetApplicationInstallerName();
std::string GetApplicationVersion();
std::string GetBundleIdentifier();
std::string GetApplicationId();
std::string GetCloudProjectId();
std::string GetProductGUID();
std::string GetCloudUserId();
const char* GameEngineVersion();
std::string GetBuildVersion();
bool IsDebugDevice();
bool IsRootedOrJailbroken();
// Empty when the build settings are not loaded.
const std::vector<core::string>& GetEnabledVRDevices();

// Device. The unique identifier is a keyed digest per game (product GUID) of the machine's own
// identifier, so two games on one machine cannot link their players.
std::string GetDeviceUniqueIdentifier();
// 32 hex digits: HMAC-SHA256 of the machine identifier under a key derived from the product GUID
// text; empty when either is empty or the digest fails.
std::string KeyedDeviceIdentifierForProduct(const std::string& machineIdentifier, const std::string& productGUID);
std::string GetOperatingSystem();
std::string GetProcessorType();
int32_t GetProcessorCount();
int32_t GetProcessorFrequencyMHz();
int32_t GetPhysicalMemoryMB();
std::string GetDeviceName();
std::string GetDeviceModel();
const char* GetDeviceSystemName();
std::string GetDeviceSystemVersion();
std::string GetSystemLanguageCulture();
int32_t GetScreenDPI();
// "<width> x <height>" of the default X display's root window; "0 x 0" when none can be opened.
std::string GetScreenResolution();
std::string GetVRDeviceName();
std::string GetVRDeviceModel();

// Graphics.
std::string GetGraphicsRendererString();
std::string GetGraphicsVendor();
std::string GetGraphicsFixedVersion();
std::string GetGraphicsDriverLibraryString();
std::string GetCleanGraphicsFixedVersion();
// The version text without the first occurrence of the driver text and the character before it
// (kept whole when the driver text is empty, absent, or found at position 0 or 1).
std::string CleanGraphicsVersion(const std::string& version, const std::string& driver);
int32_t GetVideoMemoryMB();
int32_t GetShaderCaps();
int32_t GetRendererAPI();

// Capability flag words, rebuilt on each call.
uint32_t GetTextureFormatSupportFlags();
uint32_t GetRenderTextureFormatSupportFlags();
uint32_t GetGraphicsCapsSupportFlags();
uint32_t GetSensorFlags();
uint32_t GetInfoFlags();
// The information word of a processor's features and the device's native depth surfaces.
uint32_t InfoFlagsOf(const CPUInfo::Features& features, bool nativeDepthTexture, bool nativeShadowMap);

// Player preferences.
void SetPlayerPrefsString(const std::string& key, const std::string& value);
std::string GetPlayerPrefsString(const std::string& key, const std::string& defaultValue);
void SetPlayerPrefsUInt64(const std::string& key, uint64_t value);
uint64_t GetPlayerPrefsUInt64(const std::string& key, uint64_t defaultValue);
void SetPlayerPrefsInt(const std::string& key, int32_t value);
int32_t GetPlayerPrefsInt(const std::string& key, int32_t defaultValue);
} // namespace PlatformWrapper
} // namespace TavloEngine
