#include "Platform/Linux/SystemInfo.h"

#include <unistd.h>

#include <atomic>

#include "Runtime/Core/Modules/Interfaces/IAudio.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

namespace
{
std::atomic<int> s_ProcessorCountOverride{0};
OperatingSystemFamily s_OperatingSystemFamily = kOperatingSystemFamilyOther;
} // namespace

namespace systeminfo
{
int GetProcessorCount()
{
    const int overridden = s_ProcessorCountOverride.load(std::memory_order_relaxed);
    if (overridden > 0)
        return overridden;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int(online) : 1;
}

void SetProcessorCountOverride(int count)
{
    s_ProcessorCountOverride.store(count, std::memory_order_relaxed);
}

RuntimePlatform GetRuntimePlatform()
{
    return kRuntimePlatformLumbrel;
}

const char* GetRuntimePlatformString()
{
    return GetRuntimePlatformString(GetRuntimePlatform());
}

OperatingSystemFamily GetOperatingSystemFamily()
{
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
