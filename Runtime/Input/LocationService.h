#pragma once
// The location service of a desktop player: always enabled by the user, never running (status 0),
// its last location and heading all zero; starting, stopping and the settings have no effect.
// Main thread.
#include "Runtime/Core/Math/Vector3.h"

struct LocationInfo
{
    double timestamp;
    float latitude;
    float longitude;
    float altitude;
    float horizontalAccuracy;
    float verticalAccuracy;
    float padding;
};
static_assert(sizeof(LocationInfo) == 32, "scripts receive 32 bytes");

struct HeadingInfo
{
    float magneticHeading;
    float trueHeading;
    float headingAccuracy;
    Vector3f raw;
    double timestamp;
};

namespace LocationService
{
bool IsServiceEnabledByUser();
// 0 stopped, 1 initialising, 2 running, 3 failed.
int GetLocationStatus();
LocationInfo GetLastLocation();
void SetDesiredAccuracy(float accuracy);
void SetDistanceFilter(float distance);
void StartUpdatingLocation();
void StopUpdatingLocation();
HeadingInfo GetLastHeading();
bool IsHeadingUpdatesEnabled();
void SetHeadingUpdatesEnabled(bool enabled);
bool IsHeadingAvailable();
// 0 stopped, as the location status.
int GetHeadingStatus();
} // namespace LocationService
