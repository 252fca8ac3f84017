#pragma once
// The local and remote notifications of a desktop player: none is ever scheduled, delivered or
// registered for. Records hold nothing, setters and actions have no effect, getters answer 0, null
// or an empty date, and the lists are empty. Main thread.
#include <vector>

class iPhoneLocalNotification
{
public:
    iPhoneLocalNotification() = default;
    iPhoneLocalNotification(const iPhoneLocalNotification&) = default;
    iPhoneLocalNotification& operator=(const iPhoneLocalNotification&) = default;
    ~iPhoneLocalNotification() = default;

    // Seconds since the epoch; 0 is the empty date.
    double GetFireDate() const;
    void SetFireDate(double seconds);
    const char* GetTimeZone() const;
    void SetTimeZone(const char* name);
    int GetRepeatInterval() const;
    void SetRepeatInterval(int interval);
    const char* GetRepeatCalendar() const;
    void SetRepeatCalendar(const char* name);
    const char* GetAlertBody() const;
    void SetAlertBody(const char* text);
    const char* GetAlertAction() const;
    void SetAlertAction(const char* text);
    bool GetHasAction() const;
    void SetHasAction(bool hasAction);
    const char* GetAlertLaunchImage() const;
    void SetAlertLaunchImage(const char* path);
    int GetApplicationIconBadgeNumber() const;
    void SetApplicationIconBadgeNumber(int number);
    const char* GetSoundName() const;
    void SetSoundName(const char* name);

    void Schedule();
    void PresentNow();
    void Cancel();
    static void CancelAll();
    // The scheduled notifications, owned by the caller: none.
    static std::vector<iPhoneLocalNotification*> GetScheduled();
};

class iPhoneRemoteNotification
{
public:
    const char* GetAlertBody() const;
    bool GetHasAction() const;
    int GetApplicationIconBadgeNumber() const;
    const char* GetSoundName() const;

    static void Register(int types);
    static void Unregister();
    static void SetDeviceToken(const void* token, int length);
    static void SetError(const char* error);
    static int GetEnabledTypes();
    static int GetDeviceTokenLength();
    static const void* GetDeviceToken();
    static const char* GetError();
};

// The notifications received since the last clear; a copy belongs to the caller.
int GetLocalNotificationCount();
iPhoneLocalNotification* CopyLocalNotification(int index);
void ClearLocalNotifications();
int GetRemoteNotificationCount();
iPhoneRemoteNotification* CopyRemoteNotification(int index);
void ClearRemoteNotifications();
void RegisterForNotifications(int types);
int GetEnabledNotificationTypes();
