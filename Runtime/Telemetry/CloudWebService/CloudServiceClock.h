#pragma once
// The wall clock of the upload pipeline (seconds since the epoch in UTC). Tests install their own
// clock to age containers and to step retry delays without waiting; null restores the real one.
#include <cstdint>

namespace TavloEngine
{
namespace CloudWebService
{
using CloudServiceClockFunction = uint64_t (*)();
uint64_t CloudServiceNowSeconds();
void SetCloudServiceClock(CloudServiceClockFunction clock);
} // namespace CloudWebService
} // namespace TavloEngine
