#pragma once
// Facts about the machine and the platform that the shared engine code asks the platform for.
// GetProcessorCount is callable from any thread; the rest belong to the main thread. The
// platform-independent tables (platform names, languages) are in Runtime/Core/SystemInfo.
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

// kRuntimePlatformLumbrel, named "Lumbrel".
RuntimePlatform GetRuntimePlatform();
const char* GetRuntimePlatformString();
// kOperatingSystemFamilyLinux (computed once and kept).
OperatingSystemFamily GetOperatingSystemFamily();
// A desktop has none of these.
bool IsHandheldPlatform();
bool SupportsAccelerometer();
bool SupportsLocationService();
bool SupportsVibration();
// True when the audio module is there (GetIAudio) and reports at least one output device.
bool SupportsAudio();
} // namespace systeminfo

bool IsGearVRApplication();
