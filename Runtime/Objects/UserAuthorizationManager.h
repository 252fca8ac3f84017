#pragma once
// Which device permissions the user has granted, and the request-and-reply cycle behind the
// script API: a request returns an operation that completes when the user answers the on-screen
// dialog (a hidden game object whose script asks the question and replies). On Linux both
// permissions are granted from the start, so requests for them complete at once. Main thread
// only; the operations' reference counts are atomic.
#include "Runtime/Objects/AsyncOperation.h"

class GameObject;
class Object;
namespace Tavlo
{
class Component;
}

enum UserAuthorizationMode
{
    kUserAuthorizationWebCam = 1,
    kUserAuthorizationMicrophone = 2 // required by the audio recorder
};

class UserAuthorizationManager
{
public:
    // Done once the request it was made for is answered (or replaced by Reset).
    class UserAuthorizationManagerOperation : public AsyncOperation
    {
    public:
        explicit UserAuthorizationManagerOperation(const UserAuthorizationManager& manager) : m_Manager(manager) {}
        bool IsDone() override;
        float GetProgress() override { return 0; }

    private:
        const UserAuthorizationManager& m_Manager;
    };
    // Done at once: what a request gets when it cannot or need not wait.
    class UserAuthorizationManagerErrorOperation : public AsyncOperation
    {
    public:
        bool IsDone() override { return true; }
        float GetProgress() override { return 0; }
    };

    // The object-model calls the dialog needs. Unset, no dialog is made.
    struct DialogServices
    {
        // (name, null-terminated list of component class names) -> the new active game object.
        GameObject* (*createGameObject)(const char* name, const char* const* componentNames);
        void (*destroyObjectHighLevel)(Object* object, bool forceDestroy);
    };
    static void SetDialogServices(const DialogServices& services);

    UserAuthorizationManager() = default;
    ~UserAuthorizationManager();
    UserAuthorizationManager(const UserAuthorizationManager&) = delete;
    UserAuthorizationManager& operator=(const UserAuthorizationManager&) = delete;

    // The caller owns one reference of the result. A request while one is pending logs
    // "A RequestUserAuthorization is already pending." and, like a request for permissions
    // already granted, gets an operation that is done at once.
    AsyncOperation* RequestUserAuthorization(int modes);
    // The dialog's answer: granted adds the pending modes; the pending operation completes, its
    // coroutine resumes and the manager lets go of it. remember is not used on this platform.
    void ReplyToUserAuthorizationRequest(bool granted, bool remember);
    bool HasUserAuthorization(int modes) const { return (m_AuthorizedModes & modes) == modes; }
    int GetUserAuthorizationRequestMode() const { return m_PendingModes; }
    // Called by the immediate-mode GUI for every event: while a request is pending, makes the
    // dialog object when it does not exist and returns its script component (null without one);
    // otherwise destroys a leftover dialog object and returns null.
    Tavlo::Component* GetAuthorizationDialog();
    int GetDialogInstanceID() const { return m_DialogInstanceID; }
    // Both permissions granted, nothing pending, a pending operation let go.
    void Reset();

private:
    friend class UserAuthorizationManagerOperation;
    void ReleasePendingOperation();

    int m_AuthorizedModes = kUserAuthorizationWebCam | kUserAuthorizationMicrophone;
    int m_PendingModes = 0;
    UserAuthorizationManagerOperation* m_PendingOperation = nullptr;
    int m_DialogInstanceID = 0;
};

extern UserAuthorizationManager gUserAuthorizationManager;
UserAuthorizationManager& GetUserAuthorizationManager();
