/*
 * Scales startup time to milliseconds; converting through 64 bits lets the 32-bit stamp wrap.
 */
#include "Runtime/Transport/TransportTime.h"

#include "Runtime/Core/Threads/TimeSinceStartup.h"

namespace SKIV
{
uint32_t GetCurrentTimeStamp()
{
    return uint32_t(uint64_t(GetTimeSinceStartup() * 1000.0));
}

double GetCurrentTimeStampDouble()
{
    return GetTimeSinceStartup() * 1000.0;
}
} // namespace SKIV
