/*
 * Answers location and heading queries with fixed values and keeps no state: the setters and the
 * start and stop calls do nothing, so no order of calls changes a result.
 */
#include "Runtime/Input/LocationService.h"

bool LocationService::IsServiceEnabledByUser()
{
    return true;
}

int LocationService::GetLocationStatus()
{
    return 0;
}

LocationInfo LocationService::GetLastLocation()
{
    // Value-initialized on each call, so callers get a fresh object.
    return LocationInfo{};
}

void LocationService::SetDesiredAccuracy(float)
{
}

void LocationService::SetDistanceFilter(float)
{
}

void LocationService::StartUpdatingLocation()
{
}

void LocationService::StopUpdatingLocation()
{
}

HeadingInfo LocationService::GetLastHeading()
{
    return HeadingInfo{};
}

bool LocationService::IsHeadingUpdatesEnabled()
{
    return false;
}

void LocationService::SetHeadingUpdatesEnabled(bool)
{
}

bool LocationService::IsHeadingAvailable()
{
    return false;
}

int LocationService::GetHeadingStatus()
{
    return 0;
}
