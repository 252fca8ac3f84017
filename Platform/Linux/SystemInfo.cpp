#include "Platform/Linux/SystemInfo.h"

#include <unistd.h>

#include <atomic>

namespace
{
std::atomic<int> s_ProcessorCountOverride{0};
}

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
}
