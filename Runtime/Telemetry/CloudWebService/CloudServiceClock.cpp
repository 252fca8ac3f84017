/*
 * Supplies the time in seconds from an installed clock function if there is one, else from the
 * system's time().
 */
#include "Runtime/Telemetry/CloudWebService/CloudServiceClock.h"

#include <atomic>
#include <ctime>

namespace TavloEngine
{
namespace CloudWebService
{
static std::atomic<CloudServiceClockFunction> s_Clock{nullptr};

uint64_t CloudServiceNowSeconds()
{
    const CloudServiceClockFunction clock = s_Clock.load(std::memory_order_acquire);
    if (clock != nullptr)
        return clock();
    const time_t now = time(nullptr);
    // time() reports failure as -1, which would become a huge value if cast to unsigned.
    return now > 0 ? uint64_t(now) : 0;
}

void SetCloudServiceClock(CloudServiceClockFunction clock)
{
    s_Clock.store(clock, std::memory_order_release);
}
} // namespace CloudWebService
} // namespace TavloEngine
