#pragma once
// Facts about the machine and the platform that the shared engine code asks for. Each shell
// defines these (Lumbrel's in Platform/Linux/SystemInfo.cpp, which is part of the engine library),
// so the engine asks them without knowing the shell; a shell linked beside those answers installs
// its own through SystemInfoProvider.h. GetProcessorCount is callable from any thread;
// the rest belong to the main thread. The platform-independent tables (platform names, languages)
// are beside this header.
#include <string>

#include "Runtime/Core/SystemInfo/RuntimePlatform.h"

enum OperatingSystemFamily
{
    kOperatingSystemFamilyOther = 0,
    kOperatingSystemFamilyMacOSX = 1,
    kOperatingSystemFamilyWindows = 2,
    kOperatingSystemFamilyLinux = 3
};

namespace systeminfo
{
// The number of online logical processors; 1 when the system cannot tell.
int GetProcessorCount();
// Tests stand in a processor count of their own (a value of 0 or less restores the real one).
void SetProcessorCountOverride(int count);
// The processors this process may run on at once: GetProcessorCount held to the process's CPU
// affinity (a process started on some processors only gets workers that can all run). A count
// stood in by SetProcessorCountOverride is returned as it is.
int GetSchedulableProcessorCount();

// The running player: kRuntimePlatformLumbrel, named "Lumbrel", on Linux.
RuntimePlatform GetRuntimePlatform();
const char* GetRuntimePlatformString();
// kOperatingSystemFamilyLinux on Linux (computed once and kept).
OperatingSystemFamily GetOperatingSystemFamily();
// A desktop has none of these.
bool IsHandheldPlatform();
bool SupportsAccelerometer();
bool SupportsLocationService();
bool SupportsVibration();
// True when the audio module is there (GetIAudio) and reports at least one output device.
bool SupportsAudio();

// "<system> <major>.<minor> <distribution> <64bit|32bit>" ("000" for a missing release piece);
// empty when uname fails. Runs "/usr/bin/lsb_release --id --release" for the distribution
// ("unknown" when that cannot run or fails). Blocks until the child ends.
std::string GetOperatingSystem();
// 100 * kernel major + kernel minor; -1 when uname fails.
int GetOperatingSystemNumeric();
// The first "model name" / "cpu MHz" of /proc/cpuinfo; empty / 0 when absent.
std::string GetProcessorType();
int GetProcessorFrequencyMHz();
int GetPhysicalProcessorCount();
// Physical memory in MiB, at least 64.
int GetPhysicalMemoryMB();
int GetUsedVirtualMemoryMB();
// The size of the running executable in bytes (low 32 bits), 0 when stat fails.
int GetExecutableSizeMB();
// An identifier of this machine that never leaves it in readable form: a keyed digest (32
// lower-case hex digits) of /etc/machine-id (else /var/lib/dbus/machine-id, else the digest of
// the network interfaces' hardware addresses). Empty when the machine-id file holds only white
// space, or when the interface list cannot be read (tried again on the next call).
std::string GetDeviceUniqueIdentifier();
// The host name; empty (and an error logged) when it cannot be read.
std::string GetDeviceName();
const char* GetDeviceModel();         // "PC"
const char* GetDeviceSystemName();    // "Linux"
std::string GetDeviceSystemVersion(); // the kernel release
// The first line of /sys/class/net/eth0/address; empty when unreadable.
std::string GetMacAddress();
// The language of LC_ALL, LC_MESSAGES, then LANG (the first one set and not empty; "en" when
// none is, or when it is shorter than two characters); 42 for a code not in the table. Computed
// once and kept.
int GetSystemLanguage();
} // namespace systeminfo
