/*
 * Signs the local player in and feeds the managed side with users, friends and their photos. The
 * class lookup runs once, is cached and decides whether GameKit counts as supported. A request
 * goes from identifiers or a friend list to player objects and on to ProcessUsers, which sends
 * records with blank images and replaces these as photos arrive. The last photo runs the
 * completion, which queues the script's callback through its GC handle. Texts and images of the
 * service are checked before they become strings or textures, and answering threads are attached
 * before they make managed objects.
 */
#include "Platform/MacOS/Shell/GameCenterLocalUser.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "Platform/MacOS/Shell/GameCenterCallbacks.h"
#include "Platform/MacOS/Shell/MacPlatform.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Unicode/ConvertUTF.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingArguments.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Textures/Texture.h"

using GameCenterKit = ::GameCenterKit;

namespace
{
const char* const kGameKitPath = "/System/Library/Frameworks/GameKit.framework";
enum GKClass
{
    kGKLeaderboardViewController,
    kGKScore,
    kGKAchievement,
    kGKAchievementDescription,
    kGKLeaderboard,
    kGKPlayer,
    kGKAchievementViewController,
    kGKGameCenterViewController,
    kGKLocalPlayer,
    kGKClassCount
};
// Indexed by GKClass, so the order must follow the enumerators; QueryClass would otherwise report
// one class for another.
const char* const kGKClassNames[kGKClassCount] = {"GKLeaderboardViewController",
                                                  "GKScore",
                                                  "GKAchievement",
                                                  "GKAchievementDescription",
                                                  "GKLeaderboard",
                                                  "GKPlayer",
                                                  "GKAchievementViewController",
                                                  "GKGameCenterViewController",
                                                  "GKLocalPlayer"};
bool gGCClassesInited = false;
bool s_ClassFound[kGKClassCount] = {};
// The small photo.
const int kPhotoSizeSmall = 0;
const int kBlankImageSide = 76;
const int kAwakeFromCode = 4;

// A class already found is answered from the cache. A miss runs InitGCClasses, which returns at
// once after its first run, so an absent class stays cheap to ask for.
bool QueryClass(GKClass which)
{
    if (!s_ClassFound[which])
        GameCenter::InitGCClasses();
    return s_ClassFound[which];
}

// A photo batch of friends or users: its size and how many photos arrived, whatever thread they
// arrive on, so that batches in flight together never count each other's photos.
struct Batch
{
    bool friends = false;
    int size = 0;
    std::atomic<int> delivered{0};
    std::function<void()> completion;
};

using FriendTest = std::function<bool(GameCenterKit::Object)>;

void CallCount(const char* name, int count)
{
    ScriptingArguments arguments;
    arguments.AddInt(count);
    GameCenter::InvokeGameCenterCallback(name, arguments);
}

// The answer holds a share of the batch, which therefore outlives ProcessUsers for as long as
// photos are awaited.
void LoadPhotoOf(GameCenterKit& kit, GameCenterKit::Object player, int index, const std::shared_ptr<Batch>& batch)
{
    kit.LoadPhoto(player, kPhotoSizeSmall,
                  [batch, index](const GameCenterKit::Image* photo, GameCenterKit::Error error)
                  {
                      const GameCenter::GameCenterThreadAttachment attachment;
                      ScriptingArguments arguments;
                      arguments.AddObject(GameCenter::CreateUserImage(photo, error));
                      arguments.AddInt(index);
                      GameCenter::InvokeGameCenterCallback(batch->friends ? "SetFriendImage" : "SetUserImage",
                                                           arguments);
                      // fetch_add gives the count before this photo, so one answer alone sees the
                      // last: with size 3 the calls give 0, 1 and 2, and 2 + 1 runs the
                      // completion. A failed photo counts as well, since a blank image was sent
                      // for it.
                      if (batch->delivered.fetch_add(1) + 1 == batch->size)
                          batch->completion();
                  });
}

// Three players give one clear call with the count 3, three records with the indices 0 to 2 and
// three photo requests. The managed strings and images made on the way need the thread attached
// for the whole function.
void ProcessUsers(const std::vector<GameCenterKit::Object>& players, bool friends, std::function<void()> completion,
                  const FriendTest& isFriend)
{
    const GameCenter::GameCenterThreadAttachment attachment;
    GameCenterKit* kit = GameCenter::GetKit();
    const int count = int(players.size());
    CallCount(friends ? "ClearFriends" : "ClearUsers", count);
    // A batch of size 0 would get no photo answer, so its completion has to run here.
    if (count == 0 || kit == nullptr)
    {
        completion();
        return;
    }
    auto batch = std::make_shared<Batch>();
    batch->friends = friends;
    batch->size = count;
    batch->completion = std::move(completion);
    for (int i = 0; i < count; ++i)
    {
        GameCenter::GcUserProfileData record;
        record.userName = GameCenter::ServiceString(kit->GetAlias(players[size_t(i)]));
        record.userID = GameCenter::ServiceString(kit->GetPlayerID(players[size_t(i)]));
        record.isFriend = isFriend(players[size_t(i)]) ? 1 : 0;
        record.image = GameCenter::CreateEmptyUserImage();
        ScriptingArguments arguments;
        arguments.AddStruct(&record);
        arguments.AddInt(i);
        GameCenter::InvokeGameCenterCallback(friends ? "SetFriends" : "SetUser", arguments);
    }
    // A loop of its own because LoadPhoto may answer at once: no image is sent before the last
    // record is set.
    for (int i = 0; i < count; ++i)
        LoadPhotoOf(*kit, players[size_t(i)], i, batch);
}

bool AlwaysFriend(GameCenterKit::Object)
{
    return true;
}

// Matches players with the friend list by identifier, not by object. An empty list marks nobody as
// a friend, nor is a player without an identifier one.
void ProcessNonFriendUsers(const std::vector<GameCenterKit::Object>& players, std::function<void()> completion,
                           const std::vector<GameCenterKit::Object>& friendPlayers)
{
    GameCenterKit& kit = *GameCenter::GetKit();
    auto friendIDs = std::make_shared<std::set<std::string>>();
    for (GameCenterKit::Object friendPlayer : friendPlayers)
    {
        const GameCenterKit::Text id = kit.GetPlayerID(friendPlayer);
        if (id.has)
            friendIDs->insert(GameCenter::ServiceText(id));
    }
    ProcessUsers(players, false, std::move(completion),
                 [friendIDs, &kit](GameCenterKit::Object player)
                 {
                     const GameCenterKit::Text id = kit.GetPlayerID(player);
                     return id.has && friendIDs->count(GameCenter::ServiceText(id)) != 0;
                 });
}

// Resolves identifiers to players and chooses how friendship is told: a friends request takes it
// as given, the newer service supplies a list to compare with, the older one is asked per player.
// Each branch runs the completion or passes it on, so the script is answered even when no request
// can be made.
void LoadUserIds(const std::vector<std::string>& identifiers, bool friends, std::function<void()> completion)
{
    GameCenterKit* kit = GameCenter::GetKit();
    if (identifiers.empty() || kit == nullptr)
    {
        completion();
        return;
    }
    kit->LoadPlayersForIdentifiers(
        identifiers,
        [friends, completion](std::vector<GameCenterKit::Object> players, GameCenterKit::Error error)
        {
            const GameCenter::GameCenterThreadAttachment attachment;
            GameCenterKit& kit = *GameCenter::GetKit();
            // No players or an error ends the request without a clear call, so the managed lists
            // are left as they are.
            if (players.empty() || error.present)
                completion();
            else if (friends)
                ProcessUsers(players, true, completion, AlwaysFriend);
            else if (kit.RespondsTo(kit.LocalPlayer(), "loadFriendPlayersWithCompletionHandler:"))
                kit.LoadFriendPlayers(
                    kit.LocalPlayer(),
                    [players, completion](std::vector<GameCenterKit::Object> friendPlayers, GameCenterKit::Error)
                    { ProcessNonFriendUsers(players, completion, friendPlayers); });
            else
                ProcessUsers(players, false, completion,
                             [](GameCenterKit::Object player) { return GameCenter::GetKit()->IsFriend(player); });
        });
}

// The kit must exist; LoadFriends checks that first. The newer service gives the players
// themselves, the older one identifiers, which take a second request through LoadUserIds.
void LoadFriendsWith(std::function<void()> completion)
{
    GameCenterKit& kit = *GameCenter::GetKit();
    const GameCenterKit::Object local = kit.LocalPlayer();
    if (kit.RespondsTo(local, "loadFriendPlayersWithCompletionHandler:"))
        kit.LoadFriendPlayers(local,
                              [completion](std::vector<GameCenterKit::Object> players, GameCenterKit::Error error)
                              {
                                  const GameCenter::GameCenterThreadAttachment attachment;
                                  // A failed list counts as an empty one.
                                  if (error.present)
                                      players.clear();
                                  ProcessUsers(players, true, completion, AlwaysFriend);
                              });
    else
        kit.LoadFriendIdentifiers(local, [completion](std::vector<std::string> identifiers, GameCenterKit::Error)
                                  { LoadUserIds(identifiers, true, completion); });
}

// Copies the texts out of managed memory, so the request that follows does not depend on the array
// staying alive.
std::vector<std::string> ScriptingArrayToStrings(MonoArray* array)
{
    std::vector<std::string> strings;
    const uint32_t length = scripting_array_length_safe(array);
    strings.reserve(length);
    for (uint32_t i = 0; i < length; ++i)
        strings.push_back(MonoStringToCpp(
            *static_cast<MonoString**>(scripting_array_element_ptr(array, i, int(sizeof(MonoString*))))));
    return strings;
}

// Gives a texture with its storage, or null. The object is reset and awakened before InitTexture
// gives it a size, and destroyed again if that fails, so no half-made texture reaches a caller.
Texture2D* NewTexture(int width, int height)
{
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
    {
        ErrorString("Game Center: no texture could be made for an image.");
        return nullptr;
    }
    texture->Reset();
    texture->AwakeFromLoad(kAwakeFromCode);
    if (!texture->InitTexture(width, height, kTexFormatARGB32, 0, 1, 1))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    return texture;
}
} // namespace

GameCenterKit* GameCenter::GetKit()
{
    MacPlatform* platform = GetMacPlatform();
    return platform != nullptr ? platform->GetGameCenterKit() : nullptr;
}

void GameCenter::InitGCClasses()
{
    if (gGCClassesInited)
        return;
    // Raised before the bundle is loaded, so a missing kit or a failed load is not tried again and
    // the classes stay not found.
    gGCClassesInited = true;
    GameCenterKit* kit = GetKit();
    if (kit == nullptr || !kit->LoadBundle(kGameKitPath))
        return;
    for (int i = 0; i < kGKClassCount; ++i)
        s_ClassFound[i] = kit->HasClass(kGKClassNames[i]);
}

// Makes the next query load the bundle again. A GcLocalUser that exists already keeps the
// m_Supported it took earlier.
void GameCenter::ResetGCClassesForTests()
{
    gGCClassesInited = false;
    std::fill(std::begin(s_ClassFound), std::end(s_ClassFound), false);
}

// This query and those after it, down to QueryGKLocalPlayerClass, read one cached flag each;
// whichever comes first triggers the lookup for the whole table.
bool GameCenter::QueryGKLeaderboardViewControllerClass()
{
    return QueryClass(kGKLeaderboardViewController);
}
bool GameCenter::QueryGKScoreClass()
{
    return QueryClass(kGKScore);
}
bool GameCenter::QueryGKAchievementClass()
{
    return QueryClass(kGKAchievement);
}
bool GameCenter::QueryGKAchievementDescriptionClass()
{
    return QueryClass(kGKAchievementDescription);
}
bool GameCenter::QueryGKLeaderboardClass()
{
    return QueryClass(kGKLeaderboard);
}
bool GameCenter::QueryGKPlayerClass()
{
    return QueryClass(kGKPlayer);
}
bool GameCenter::QueryGKAchievementViewControllerClass()
{
    return QueryClass(kGKAchievementViewController);
}
bool GameCenter::QueryGKGameCenterViewControllerClass()
{
    return QueryClass(kGKGameCenterViewController);
}
bool GameCenter::QueryGKLocalPlayerClass()
{
    return QueryClass(kGKLocalPlayer);
}

// False whatever the bundle has; the call still runs the class lookup.
bool GameCenter::QueryGKDialogControllerClass()
{
    InitGCClasses();
    return false;
}

void GameCenter::OnOSDialogEnter()
{
}
void GameCenter::OnOSDialogExit()
{
}

// Null stands for an absent or refused text, while a present but empty one still becomes a string.
// Since the result is a managed object, a thread other than the main one must be attached first.
MonoString* GameCenter::ServiceString(const GameCenterKit::Text& text)
{
    if (!text.has)
        return nullptr;
    // IsStringValidUTF8 takes an int length, so the size is capped at 2147483647 for the check; a
    // longer text is then refused by the second test.
    if (!IsStringValidUTF8(text.text.data(), int(std::min<size_t>(text.text.size(), INT32_MAX))) ||
        text.text.size() > INT32_MAX)
    {
        ErrorString("Game Center: a text of the service is not UTF-8; it is left out.");
        return nullptr;
    }
    // Hosts without a runtime (tests that record calls) get no managed strings.
    return IsMonoLibraryLoaded() ? MonoStringNew(text.text) : nullptr;
}

// The counterpart of ServiceString for C++ callers: absent, refused and empty texts all come back
// as an empty string, and no runtime is needed.
std::string GameCenter::ServiceText(const GameCenterKit::Text& text)
{
    if (!text.has)
        return std::string();
    if (text.text.size() > INT32_MAX || !IsStringValidUTF8(text.text.data(), int(text.text.size())))
    {
        ErrorString("Game Center: a text of the service is not UTF-8; it is left out.");
        return std::string();
    }
    return text.text;
}

Texture2D* GameCenter::CreateEmptyUserImageNative()
{
    return NewTexture(kBlankImageSide, kBlankImageSide);
}

MonoObject* GameCenter::CreateEmptyUserImage()
{
    Texture2D* texture = CreateEmptyUserImageNative();
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}

// Refuses an image unless both sides lie from 1 to kMaxPhotoSide and the buffer has exactly four
// bytes a pixel. Within that limit, 64.9 by 64 points becomes 64 by 64 pixels and needs 64 * 64 *
// 4 = 16384 bytes; one byte more or less gives null.
Texture2D* GameCenter::GCImageToTexture2DNative(const GameCenterKit::Image& image)
{
    // The size in points truncated to whole pixels, as the bitmap of it is read.
    const bool sized = std::isfinite(image.width) && std::isfinite(image.height) && image.width >= 1 &&
                       image.height >= 1 && image.width <= kMaxPhotoSide && image.height <= kMaxPhotoSide;
    // Converted after the range test, because a NaN, an infinity or a value beyond int has no
    // defined conversion.
    const int width = sized ? int(image.width) : 0;
    const int height = sized ? int(image.height) : 0;
    if (!sized || image.pixels.size() != size_t(width) * size_t(height) * 4)
    {
        ErrorString("Game Center: an image whose size does not match its pixels is refused.");
        return nullptr;
    }
    Texture2D* texture = NewTexture(width, height);
    if (texture != nullptr)
        texture->SetPixelsBGRA32(width, height, image.pixels.data());
    return texture;
}

MonoObject* GameCenter::GCImageToTexture2D(const GameCenterKit::Image& image)
{
    Texture2D* texture = GCImageToTexture2DNative(image);
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}

MonoObject* GameCenter::CreateUserImage(const GameCenterKit::Image* photo, const GameCenterKit::Error&)
{
    // A refused photo, or none, gives the blank image (an error or not).
    MonoObject* image = photo != nullptr ? GCImageToTexture2D(*photo) : nullptr;
    return image != nullptr ? image : CreateEmptyUserImage();
}

GameCenter::GcLocalUser::GcLocalUser()
{
    SetGameCenterSupported();
}

// Made on first use and not destroyed, so GameKit answers that captured the instance may arrive at
// any later time. The domain is remembered before the constructor runs, and so before the instance
// makes a request that another thread could answer.
GameCenter::GcLocalUser& GameCenter::GcLocalUser::GetInstance()
{
    static GcLocalUser* s_Instance = nullptr;
    if (s_Instance == nullptr)
    {
        RememberScriptingDomain();
        s_Instance = new GcLocalUser();
    }
    return *s_Instance;
}

void GameCenter::GcLocalUser::SetGameCenterSupported()
{
    m_Supported = QueryGKLocalPlayerClass();
}

// Frees the old handle before taking the new one, so m_UserImage owns one handle and no longer
// keeps the replaced image alive.
void GameCenter::GcLocalUser::HoldUserImage(MonoObject* image)
{
    scripting_gchandle_free(m_UserImage);
    m_UserImage = scripting_gchandle_new(image);
}

// Two cases are answered directly, before this returns: no support (0 with a text) and a player
// already signed in (1 with null). Otherwise the outcome goes through the queue from
// HandleAuthentication.
void GameCenter::GcLocalUser::Authenticate()
{
    GameCenterKit* kit = GetKit();
    if (!m_Supported || kit == nullptr)
    {
        ScriptingArguments arguments;
        arguments.AddInt(0);
        arguments.AddString("GameCenter is not supported");
        InvokeGameCenterCallback("AuthenticateCallbackWrapper", arguments);
        return;
    }
    const GameCenterKit::Object player = kit->LocalPlayer();
    if (kit->IsAuthenticated(player))
    {
        ScriptingArguments arguments;
        arguments.AddInt(1);
        arguments.AddString(nullptr);
        InvokeGameCenterCallback("AuthenticateCallbackWrapper", arguments);
        return;
    }
    // The newer handler runs at every sign-in change, so one request can lead to several
    // callbacks; the older completion runs once.
    if (kit->RespondsTo(player, "setAuthenticateHandler:"))
        kit->SetAuthenticateHandler(player,
                                    [this, player](GameCenterKit::Object viewController, GameCenterKit::Error error)
                                    { HandleAuthentication(player, viewController, error); });
    else
        kit->AuthenticateWithCompletionHandler(player, [this, player](GameCenterKit::Error error)
                                               { HandleAuthentication(player, 0, error); });
}

void GameCenter::GcLocalUser::HandleAuthentication(GameCenterKit::Object player, GameCenterKit::Object viewController,
                                                   const GameCenterKit::Error& error)
{
    GameCenterKit& kit = *GetKit();
    // GameKit's sign-in view: presented through the dialog controller, which this platform lacks.
    if (viewController != 0)
    {
        // Nothing is queued for this call; a result is reported by a call whose viewController is
        // 0.
        QueryGKDialogControllerClass();
        return;
    }
    if (kit.IsAuthenticated(player))
    {
        // Success is queued from the photo's answer, after HoldUserImage, so the picture is in
        // place by the time the script is told. A failed photo still reports 1, with the blank
        // image held.
        kit.LoadPhoto(player, kPhotoSizeSmall,
                      [this](const GameCenterKit::Image* photo, GameCenterKit::Error photoError)
                      {
                          const GameCenter::GameCenterThreadAttachment attachment;
                          HoldUserImage(CreateUserImage(photo, photoError));
                          TriggerCallbackOnMainThread("AuthenticateCallbackWrapper", 1,
                                                      static_cast<const char*>(nullptr));
                      });
        return;
    }
    // The local string keeps the text alive while the queue copies it. An error described as
    // "cancelled" queues (0, "cancelled"); without an error or a description the text is null, and
    // a description that is not UTF-8 arrives empty.
    const std::string description = error.present && error.hasDescription ? ServiceText({true, error.description}) : "";
    TriggerCallbackOnMainThread("AuthenticateCallbackWrapper", 0,
                                error.present && error.hasDescription ? description.c_str() : nullptr);
}

// Asks the service each time, so a sign-out shows at the next call; the support flag alone is
// remembered.
bool GameCenter::GcLocalUser::GetAuthenticated()
{
    GameCenterKit* kit = GetKit();
    return m_Supported && kit != nullptr && kit->IsAuthenticated(kit->LocalPlayer());
}

std::string GameCenter::GcLocalUser::GetUserName()
{
    GameCenterKit* kit = GetKit();
    return m_Supported && kit != nullptr ? ServiceText(kit->GetAlias(kit->LocalPlayer())) : std::string();
}

std::string GameCenter::GcLocalUser::GetUserID()
{
    GameCenterKit* kit = GetKit();
    return m_Supported && kit != nullptr ? ServiceText(kit->GetPlayerID(kit->LocalPlayer())) : std::string();
}

bool GameCenter::GcLocalUser::GetIsUnderage()
{
    GameCenterKit* kit = GetKit();
    return m_Supported && kit != nullptr && kit->IsUnderage(kit->LocalPlayer());
}

// The held photo counts only while the player is signed in. Otherwise a new blank replaces it, and
// after the next sign-in that blank is what callers get until a photo's answer is held.
MonoObject* GameCenter::GcLocalUser::GetUserImage()
{
    MonoObject* held = scripting_gchandle_get_target(m_UserImage);
    if (GetAuthenticated() && held != nullptr)
        return held;
    MonoObject* blank = CreateEmptyUserImage();
    HoldUserImage(blank);
    return blank;
}

void GameCenter::GcLocalUser::LoadFriends(MonoObject* callback)
{
    if (!m_Supported || GetKit() == nullptr)
        return;
    // Taken after the check, so the early return leaves no handle behind. It keeps the callback
    // alive until delivery, where ExecuteQueuedGameCenterCallback frees it.
    const ScriptingGCHandle handle = scripting_gchandle_new(callback);
    LoadFriendsWith([handle] { TriggerCallbackOnMainThread("TriggerFriendsCallbackWrapper", handle, 1); });
}

void GameCenter::GcLocalUser::LoadUsers(MonoArray* identifiers, MonoObject* callback)
{
    LoadUsers(ScriptingArrayToStrings(identifiers), callback);
}

void GameCenter::GcLocalUser::LoadUsers(const std::vector<std::string>& ids, MonoObject* callback)
{
    GcLocalUser& user = GetInstance();
    // Without GameKit a non-empty list makes no request and never calls back.
    if ((!user.m_Supported || GetKit() == nullptr) && !ids.empty())
        return;
    // An empty list gets here even without GameKit: LoadUserIds then makes no request and runs the
    // completion at once, so the script is still answered through the queue.
    const ScriptingGCHandle handle = scripting_gchandle_new(callback);
    LoadUserIds(ids, false, [handle] { TriggerCallbackOnMainThread("TriggerUsersCallbackWrapper", handle); });
}
