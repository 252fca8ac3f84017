#pragma once
// Game Center's local user, friends and other users, over the platform's GameKit (GameCenterKit.h,
// reached through MacPlatform::GetGameCenterKit). GameKit is looked up once, by bundle and class
// names; a missing bundle or class means "not supported", never a crash. Results reach the
// scripts through GameCenterCallbacks.h. Script entry points run on the main thread; GameKit's
// answers run where GameKit calls them.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/MacOS/Shell/GameCenterKit.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingHandles.h"

class Texture2D;

namespace GameCenter
{
// The platform's GameKit; null without a platform or without GameKit calls.
GameCenterKit* GetKit();

// The bundle loaded and its classes looked up, once per process.
void InitGCClasses();
bool QueryGKLeaderboardViewControllerClass();
bool QueryGKScoreClass();
bool QueryGKAchievementClass();
bool QueryGKAchievementDescriptionClass();
bool QueryGKLeaderboardClass();
bool QueryGKPlayerClass();
bool QueryGKAchievementViewControllerClass();
bool QueryGKGameCenterViewControllerClass();
bool QueryGKLocalPlayerClass();
// There is no dialog controller on this platform: GameKit's own views are never shown.
bool QueryGKDialogControllerClass();
// Forgets the lookup (tests only, between scripted services).
void ResetGCClassesForTests();

// The record "SetFriends" and "SetUser" take, laid out as the managed structure.
struct GcUserProfileData
{
    MonoString* userName = nullptr;
    MonoString* userID = nullptr;
    int32_t isFriend = 0;
    MonoObject* image = nullptr;
};

// A texture of a GameKit image: null, logged, when its size is not a finite 1 to kMaxPhotoSide
// points a side or its pixels are not exactly width x height of them.
constexpr int kMaxPhotoSide = 4096;
Texture2D* GCImageToTexture2DNative(const GameCenterKit::Image& image);
MonoObject* GCImageToTexture2D(const GameCenterKit::Image& image);
// The texture of a photo answer: the photo when there is one and it is sound, else a blank image.
MonoObject* CreateUserImage(const GameCenterKit::Image* photo, const GameCenterKit::Error& error);
// A new blank 76 x 76 texture (ARGB32).
Texture2D* CreateEmptyUserImageNative();
MonoObject* CreateEmptyUserImage();
// A text from the service as a managed string: null when absent or not UTF-8.
MonoString* ServiceString(const GameCenterKit::Text& text);
// The service's text when it is UTF-8, else "" (logged).
std::string ServiceText(const GameCenterKit::Text& text);

// Hooks around system dialogs: nothing on this platform.
void OnOSDialogEnter();
void OnOSDialogExit();

class GcLocalUser
{
public:
    static GcLocalUser& GetInstance();
    void SetGameCenterSupported();
    bool IsSupported() const { return m_Supported; }

    void Authenticate();
    bool GetAuthenticated();
    std::string GetUserName();
    std::string GetUserID();
    bool GetIsUnderage();
    MonoObject* GetUserImage();
    void LoadFriends(MonoObject* callback);
    static void LoadUsers(MonoArray* identifiers, MonoObject* callback);
    // The same with the identifiers already read from the script's array.
    static void LoadUsers(const std::vector<std::string>& identifiers, MonoObject* callback);
    // The common answer to GameKit's sign-in handlers.
    void HandleAuthentication(GameCenterKit::Object player, GameCenterKit::Object viewController,
                              const GameCenterKit::Error& error);

private:
    GcLocalUser();
    void HoldUserImage(MonoObject* image);
    bool m_Supported = false;
    ScriptingGCHandle m_UserImage = kInvalidScriptingGCHandle;
};
} // namespace GameCenter
