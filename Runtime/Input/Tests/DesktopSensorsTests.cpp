#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Runtime/Input/DesktopSensors.h"
#include "Runtime/Input/LocationService.h"

namespace
{
bool IsZero(const void* block, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

bool IsVector(const Vector3f& v, float x, float y, float z)
{
    return v.x == x && v.y == y && v.z == z;
}

bool IsRotation(const Quaternionf& q, float x, float y, float z, float w)
{
    return q.x == x && q.y == y && q.z == z && q.w == w;
}

// Every answer is asked after every setter ran, so a setter that stored anything would show.
void CallEverySetter()
{
    LocationService::StartUpdatingLocation();
    LocationService::SetDesiredAccuracy(5.0f);
    LocationService::SetDistanceFilter(2.0f);
    LocationService::SetHeadingUpdatesEnabled(true);
    SetCompensatingSensors(true);
    SetGyroEnabled(0, true);
    SetGyroUpdateInterval(0, 0.5f);
    SetBackButtonLeavesApp(true);
    SetActuator(0, 1.0f);
}

TEST(DesktopSensorsTest, EveryDeviceServiceAnswersThatNothingIsThere)
{
    CallEverySetter();
    const struct
    {
        const char* name;
        std::function<bool()> holds;
    } answers[] = {
        {"location enabled by the user", [] { return LocationService::IsServiceEnabledByUser(); }},
        {"location stopped", [] { return LocationService::GetLocationStatus() == 0; }},
        {"last location zero",
         []
         {
             const LocationInfo location = LocationService::GetLastLocation();
             return IsZero(&location, sizeof(location));
         }},
        {"heading updates off", [] { return !LocationService::IsHeadingUpdatesEnabled(); }},
        {"no heading", [] { return !LocationService::IsHeadingAvailable(); }},
        {"heading stopped", [] { return LocationService::GetHeadingStatus() == 0; }},
        {"last heading zero",
         []
         {
             const HeadingInfo heading = LocationService::GetLastHeading();
             return heading.magneticHeading == 0 && heading.trueHeading == 0 && heading.headingAccuracy == 0 &&
                    IsVector(heading.raw, 0, 0, 0) && heading.timestamp == 0;
         }},
        {"no touch", [] { return !IsTouchSupported(); }},
        {"no compensation", [] { return !IsCompensatingSensors(); }},
        {"no gyroscope", [] { return !IsGyroAvailable() && !IsGyroEnabled(0); }},
        {"main gyroscope 0", [] { return GetGyro() == 0; }},
        {"gyroscope rates zero",
         []
         {
             return IsVector(GetGyroRotationRate(0), 0, 0, 0) && IsVector(GetGyroRotationRateUnbiased(0), 0, 0, 0) &&
                    IsVector(GetGravity(0), 0, 0, 0) && IsVector(GetUserAcceleration(0), 0, 0, 0);
         }},
        {"attitude identity", [] { return IsRotation(GetAttitude(0), 0, 0, 0, 1); }},
        {"gyroscope interval 0", [] { return GetGyroUpdateInterval(0) == 0; }},
        {"acceleration zero", [] { return IsVector(GetAcceleration(0), 0, 0, 0); }},
        {"no acceleration events", [] { return GetAccelerationCount() == 0; }},
        {"an event is left as it was",
         []
         {
             Acceleration event{Vector3f(1, 2, 3), 0.25f};
             GetAcceleration(0, event);
             return IsVector(event.acc, 1, 2, 3) && event.deltaTime == 0.25f;
         }},
        {"rotation all zero", [] { return IsRotation(GetRotation(0), 0, 0, 0, 0); }},
        {"position zero", [] { return IsVector(GetPosition(0), 0, 0, 0); }},
        {"orientation unknown", [] { return GetOrientation() == 0; }},
        {"back button stays", [] { return !GetBackButtonLeavesApp(); }},
    };
    for (const auto& answer : answers)
        EXPECT_TRUE(answer.holds()) << answer.name;
}
} // namespace
