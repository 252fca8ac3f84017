#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Runtime/Input/DesktopNotifications.h"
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
    iPhoneLocalNotification notification;
    notification.SetFireDate(1.0e9);
    notification.Schedule();
    notification.PresentNow();
    RegisterForNotifications(7);
    iPhoneRemoteNotification::Register(7);
    const unsigned char token[4] = {1, 2, 3, 4};
    iPhoneRemoteNotification::SetDeviceToken(token, 4);
    iPhoneRemoteNotification::SetError("refused");
}

// A record whose every field was set reads as an empty one, and so does its copy.
bool IsEmptyLocalNotification(const iPhoneLocalNotification& n)
{
    return n.GetFireDate() == 0 && n.GetTimeZone() == nullptr && n.GetRepeatInterval() == 0 &&
           n.GetRepeatCalendar() == nullptr && n.GetAlertBody() == nullptr && n.GetAlertAction() == nullptr &&
           !n.GetHasAction() && n.GetAlertLaunchImage() == nullptr && n.GetApplicationIconBadgeNumber() == 0 &&
           n.GetSoundName() == nullptr;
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
        {"a local notification holds nothing",
         []
         {
             iPhoneLocalNotification n;
             n.SetFireDate(1.0e9);
             n.SetTimeZone("UTC");
             n.SetRepeatInterval(4);
             n.SetRepeatCalendar("gregorian");
             n.SetAlertBody("body");
             n.SetAlertAction("open");
             n.SetHasAction(true);
             n.SetAlertLaunchImage("launch.png");
             n.SetApplicationIconBadgeNumber(3);
             n.SetSoundName("bell");
             const iPhoneLocalNotification copy(n);
             return IsEmptyLocalNotification(n) && IsEmptyLocalNotification(copy);
         }},
        {"nothing is scheduled", [] { return iPhoneLocalNotification::GetScheduled().empty(); }},
        {"no local notification arrives",
         [] { return GetLocalNotificationCount() == 0 && CopyLocalNotification(0) == nullptr; }},
        {"a remote notification holds nothing",
         []
         {
             const iPhoneRemoteNotification n;
             return n.GetAlertBody() == nullptr && !n.GetHasAction() && n.GetApplicationIconBadgeNumber() == 0 &&
                    n.GetSoundName() == nullptr;
         }},
        {"no remote registration",
         []
         {
             return iPhoneRemoteNotification::GetEnabledTypes() == 0 && GetEnabledNotificationTypes() == 0 &&
                    iPhoneRemoteNotification::GetDeviceTokenLength() == 0 &&
                    iPhoneRemoteNotification::GetDeviceToken() == nullptr &&
                    iPhoneRemoteNotification::GetError() == nullptr;
         }},
        {"no remote notification arrives",
         [] { return GetRemoteNotificationCount() == 0 && CopyRemoteNotification(0) == nullptr; }},
    };
    for (const auto& answer : answers)
        EXPECT_TRUE(answer.holds()) << answer.name;
    // Clearing and cancelling what is not there leaves nothing behind either.
    ClearLocalNotifications();
    ClearRemoteNotifications();
    iPhoneLocalNotification::CancelAll();
    iPhoneRemoteNotification::Unregister();
    EXPECT_EQ(0, GetLocalNotificationCount());
    EXPECT_EQ(0, GetRemoteNotificationCount());
}
} // namespace
