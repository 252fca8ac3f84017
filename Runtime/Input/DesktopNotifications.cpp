/*
 * Answers the iPhone notification calls on a desktop with fixed empty results. No body here reads
 * or writes a field or a global, so the calls need no order, and nothing set, scheduled or
 * registered can be read back.
 */
#include "Runtime/Input/DesktopNotifications.h"

double iPhoneLocalNotification::GetFireDate() const
{
    return 0.0;
}

// The date is dropped: GetFireDate still answers 0 afterwards. The other setters and their getters
// behave the same way.
void iPhoneLocalNotification::SetFireDate(double)
{
}

// Null, not an empty string: a caller must test it before using it as text, as with the other text
// getters here.
const char* iPhoneLocalNotification::GetTimeZone() const
{
    return nullptr;
}

void iPhoneLocalNotification::SetTimeZone(const char*)
{
}

int iPhoneLocalNotification::GetRepeatInterval() const
{
    return 0;
}

void iPhoneLocalNotification::SetRepeatInterval(int)
{
}

const char* iPhoneLocalNotification::GetRepeatCalendar() const
{
    return nullptr;
}

void iPhoneLocalNotification::SetRepeatCalendar(const char*)
{
}

const char* iPhoneLocalNotification::GetAlertBody() const
{
    return nullptr;
}

void iPhoneLocalNotification::SetAlertBody(const char*)
{
}

const char* iPhoneLocalNotification::GetAlertAction() const
{
    return nullptr;
}

void iPhoneLocalNotification::SetAlertAction(const char*)
{
}

bool iPhoneLocalNotification::GetHasAction() const
{
    return false;
}

void iPhoneLocalNotification::SetHasAction(bool)
{
}

const char* iPhoneLocalNotification::GetAlertLaunchImage() const
{
    return nullptr;
}

void iPhoneLocalNotification::SetAlertLaunchImage(const char*)
{
}

int iPhoneLocalNotification::GetApplicationIconBadgeNumber() const
{
    return 0;
}

void iPhoneLocalNotification::SetApplicationIconBadgeNumber(int)
{
}

const char* iPhoneLocalNotification::GetSoundName() const
{
    return nullptr;
}

void iPhoneLocalNotification::SetSoundName(const char*)
{
}

void iPhoneLocalNotification::Schedule()
{
}

void iPhoneLocalNotification::PresentNow()
{
}

void iPhoneLocalNotification::Cancel()
{
}

void iPhoneLocalNotification::CancelAll()
{
}

// The vector comes back by value with no elements, so the caller has nothing to delete.
std::vector<iPhoneLocalNotification*> iPhoneLocalNotification::GetScheduled()
{
    return {};
}

const char* iPhoneRemoteNotification::GetAlertBody() const
{
    return nullptr;
}

bool iPhoneRemoteNotification::GetHasAction() const
{
    return false;
}

int iPhoneRemoteNotification::GetApplicationIconBadgeNumber() const
{
    return 0;
}

const char* iPhoneRemoteNotification::GetSoundName() const
{
    return nullptr;
}

void iPhoneRemoteNotification::Register(int)
{
}

void iPhoneRemoteNotification::Unregister()
{
}

void iPhoneRemoteNotification::SetDeviceToken(const void*, int)
{
}

void iPhoneRemoteNotification::SetError(const char*)
{
}

int iPhoneRemoteNotification::GetEnabledTypes()
{
    return 0;
}

int iPhoneRemoteNotification::GetDeviceTokenLength()
{
    return 0;
}

// Goes with the length of 0 from GetDeviceTokenLength: no byte may be read through it.
const void* iPhoneRemoteNotification::GetDeviceToken()
{
    return nullptr;
}

// SetError keeps no text, so this stays null after it too.
const char* iPhoneRemoteNotification::GetError()
{
    return nullptr;
}

int GetLocalNotificationCount()
{
    return 0;
}

// Null for whatever index; a loop bounded by GetLocalNotificationCount never gets here, but a
// direct call must test the result.
iPhoneLocalNotification* CopyLocalNotification(int)
{
    return nullptr;
}

void ClearLocalNotifications()
{
}

int GetRemoteNotificationCount()
{
    return 0;
}

iPhoneRemoteNotification* CopyRemoteNotification(int)
{
    return nullptr;
}

void ClearRemoteNotifications()
{
}

void RegisterForNotifications(int)
{
}

int GetEnabledNotificationTypes()
{
    return 0;
}
