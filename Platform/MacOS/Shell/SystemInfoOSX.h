#pragma once
// Marrowyn's facts about the machine, from the platform: the system version, the processor and
// memory, the device's identifier, name and model, the user's language, and the per-user folders;
// and the shell's services beside them: the system proxy of a URL and a plug-in bundle's
// executable. Each query falls back quietly ("Unknown", 0, 1, empty, or the language 42). The
// version, the language and the device's strings are read once and kept. Main thread.
//
// These are the engine's systeminfo queries and proxy lookup on a Mac; on this machine the engine
// library holds Lumbrel's, so Marrowyn's live under their own names here and the player installs them
// into the engine's hook (MarrowynEngineServices.h).
#include <string>

namespace MacSystemInfo
{
// major * 10000 + minor * 100 + patch.
int GetOperatingSystemNumeric();
// "Mac OS X %i.%i.%i".
std::string GetOperatingSystem();
const char* GetDeviceSystemName();
// GetOperatingSystem's text, kept for the life of the process.
const char* GetDeviceSystemVersion();
// The brand, each run of white space shortened to its last character; "Unknown" without one.
std::string GetProcessorType();
int GetProcessorFrequencyMHz();
int GetProcessorCount();
int GetPhysicalProcessorCount();
int GetPhysicalMemoryMB();
int GetUsedVirtualMemoryMB();
// The executable's and the loaded libraries' sizes together, in whole megabytes.
int GetExecutableSizeMB();
std::string GetDeviceUniqueIdentifier();
std::string GetDeviceName();
std::string GetDeviceModel();
// The primary Ethernet interface's hardware address, "%02x:%02x:%02x:%02x:%02x:%02x" (zeros for a
// controller without address data; the last interface's counts); empty without one, or when the
// lookup or the last interface's parent lookup fails (each failure printed with its code).
std::string GetMacAddress();
// The first preferred language's value by its code's prefix; 42 when none is recognised.
int GetSystemLanguage();
// The language of a code by the prefixes this platform tests, in their order.
int SystemLanguageOfCode(const std::string& code);
// $HOME + "Library/Application Support", and $TMPDIR; empty when the variable is unset or empty.
std::string GetPersistentDataPath();
std::string GetTemporaryCachePath();
// Forgets what was read once (tests).
void ForgetCachedFacts();
} // namespace MacSystemInfo

// The system proxy of a URL: proxy "host:port" of the settings' first proxy for it, credentials
// "user:" or "user:password" when it has them (handed to the caller only, never logged). False,
// both outputs empty, when the text makes no URL or the first proxy has no host and port.
bool GetProxyForURLOSX(const std::string& url, std::string& proxy, std::string& credentials);
// The path itself when it is a file; else the executable of the bundle folder at the path (a
// relative one under the path's "Contents/MacOS"); empty when the folder is no bundle.
std::string BundlePathToExecutablePath(const std::string& path);
// FindPluginExecutable (Runtime/Player/Plugins.h) is Marrowyn's here: the bundle of the name in
// the application's "Contents/Plugins", else the name itself; a name with a ".." component is not
// looked up there (it would leave the folder) and stays as it is.
