// Internal calls of the game-service classes TavloEngine.SocialPlatforms.GameCenter.GameCenterPlatform
// and GcLeaderboard: thin forwards to the shell's game-service glue, which answers through the
// managed callback wrappers later. The group is built but stands in no player's table here: this
// player has no glue. Without one installed, requests are dropped and queries answer neutrally.
#include <cstring>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Player/GameCenter.h"

namespace
{
using GameCenter::GetGlue;

// The glue is fetched anew in this call, as in the other platform calls below, and no pointer to
// it is held between calls. Glue installed or removed in between therefore takes effect at the
// next request.
void GameCenterPlatform_Internal_Authenticate()
{
    if (GameCenter::Glue* glue = GetGlue())
        glue->Authenticate();
}
bool GameCenterPlatform_Internal_Authenticated()
{
    GameCenter::Glue* glue = GetGlue();
    // The null test must stay on the left: && stops there without glue, so the answer is false and
    // nothing is dereferenced.
    return glue != nullptr && glue->GetAuthenticated();
}
MonoString* GameCenterPlatform_Internal_UserName()
{
    GameCenter::Glue* glue = GetGlue();
    // Without glue an empty std::string goes into the conversion, not a null pointer, so both arms
    // of the conditional have a string to give.
    return MonoStringNew(glue != nullptr ? glue->GetUserName() : std::string());
}
MonoString* GameCenterPlatform_Internal_UserID()
{
    GameCenter::Glue* glue = GetGlue();
    return MonoStringNew(glue != nullptr ? glue->GetUserID() : std::string());
}
bool GameCenterPlatform_Internal_Underage()
{
    GameCenter::Glue* glue = GetGlue();
    return glue != nullptr && glue->GetIsUnderage();
}
MonoObject* GameCenterPlatform_Internal_UserImage()
{
    GameCenter::Glue* glue = GetGlue();
    // Unlike the name and the ID, which fall back to an empty string, a missing image is a plain
    // null that managed code has to expect.
    return glue != nullptr ? glue->GetUserImage() : nullptr;
}
void GameCenterPlatform_Internal_LoadFriends(MonoObject* callback)
{
    // Without glue the callback is dropped along with the request. Nothing here calls it with an
    // empty or failed result, so managed code must not wait for an answer.
    if (GameCenter::Glue* glue = GetGlue())
        glue->LoadFriends(callback);
}
void GameCenterPlatform_Internal_LoadUsers(MonoArray* userIDs, MonoObject* callback)
{
    // The ID array is handed on as the managed object it is; turning its elements into native
    // strings is left to the glue. Single strings, as in the reports below, are converted here.
    if (GameCenter::Glue* glue = GetGlue())
        glue->LoadUsers(userIDs, callback);
}
void GameCenterPlatform_Internal_LoadAchievementDescriptions(MonoObject* callback)
{
    if (GameCenter::Glue* glue = GetGlue())
        glue->LoadAchievementDescriptions(callback);
}
void GameCenterPlatform_Internal_LoadAchievements(MonoObject* callback)
{
    if (GameCenter::Glue* glue = GetGlue())
        glue->LoadAchievements(callback);
}
void GameCenterPlatform_Internal_ReportProgress(MonoString* id, double progress, MonoObject* callback)
{
    // The conversion of the id sits inside the branch, so it costs nothing when no glue is
    // installed. Progress is passed on exactly as given, with no scaling or clamping.
    if (GameCenter::Glue* glue = GetGlue())
        glue->ReportProgress(MonoStringToCpp(id), progress, callback);
}
void GameCenterPlatform_Internal_ReportScore(int64_t score, MonoString* category, MonoObject* callback)
{
    // The score is 64 bits wide from end to end. Narrowing it at any step would cut large scores,
    // for instance 5000000000, which does not fit in 32 bits.
    if (GameCenter::Glue* glue = GetGlue())
        glue->ReportScore(score, MonoStringToCpp(category), callback);
}
void GameCenterPlatform_Internal_LoadScores(MonoString* category, MonoObject* callback)
{
    if (GameCenter::Glue* glue = GetGlue())
        glue->LoadScores(MonoStringToCpp(category), callback);
}
void GameCenterPlatform_Internal_ShowAchievementsUI()
{
    if (GameCenter::Glue* glue = GetGlue())
        glue->ShowAchievementsUI();
}
void GameCenterPlatform_Internal_ShowLeaderboardUI()
{
    if (GameCenter::Glue* glue = GetGlue())
        glue->ShowLeaderboardUI();
}
void GameCenterPlatform_Internal_ShowSpecificLeaderboardUI(MonoString* category, int timeScope)
{
    // This picks the two-argument overload of ShowLeaderboardUI; the call above uses the one
    // without arguments. The time scope travels as a plain int and is not range-checked here.
    if (GameCenter::Glue* glue = GetGlue())
        glue->ShowLeaderboardUI(MonoStringToCpp(category), timeScope);
}
void GameCenterPlatform_Internal_ResetAllAchievements()
{
    if (GameCenter::Glue* glue = GetGlue())
        glue->ResetAllAchievements();
}
void GameCenterPlatform_Internal_ShowDefaultAchievementBanner(bool show)
{
    if (GameCenter::Glue* glue = GetGlue())
        glue->ShowDefaultAchievementBanner(show);
}

// ---- GcLeaderboard: its first field holds the native leaderboard.

void StoreLeaderboard(MonoObject* self, GameCenter::GcLeaderboard* leaderboard)
{
    // Copies the pointer itself, not the leaderboard it points to: the source is the address of
    // the parameter and the size is that of a pointer, 8 bytes on a 64-bit build. The target is
    // the first byte after the object header, so the managed class must keep its pointer field
    // first. self must not be null, and both callers check that before they come here.
    memcpy(reinterpret_cast<char*>(self) + kScriptingObjectHeaderSize, &leaderboard, sizeof(leaderboard));
}

// Creates a native leaderboard for this load, ties it to the managed object in both directions and
// then starts the request. The managed object becomes its owner, since Dispose below is what
// deletes it.
void GcLeaderboard_Internal_LoadScores(MonoObject* self, MonoString* category, int from, int count, MonoArray* userIDs,
                                       int playerScope, int timeScope, MonoObject* callback)
{
    GameCenter::Glue* glue = GetGlue();
    // Both checks come before anything is created, so an early return leaves no leaderboard
    // without an owner and the managed field as it was.
    if (glue == nullptr || self == nullptr)
        return;
    GameCenter::GcLeaderboard* leaderboard = glue->CreateLeaderboard();
    // Stored before the null test on purpose of order: if creation fails, the field holds null,
    // which Loading reports as not loading and Dispose can delete without effect.
    StoreLeaderboard(self, leaderboard);
    if (leaderboard == nullptr)
        return;
    // The back reference has to be in place before the load starts, so that the leaderboard
    // already knows its managed object when results come in. Mind the argument order of the load:
    // the user IDs come first there and the category second, the reverse of the order in which
    // they arrive here.
    leaderboard->RegisterManagedSelf(self);
    leaderboard->CreateAndLoadScores(userIDs, MonoStringToCpp(category), from, count, playerScope, timeScope,
                                     callback);
}

// A leaderboard never loaded, or disposed, is not loading.
bool GcLeaderboard_Loading(MonoObject* self)
{
    GameCenter::GcLeaderboard* leaderboard = NativeValueOf<GameCenter::GcLeaderboard>(self);
    return leaderboard != nullptr && leaderboard->Loading();
}

void GcLeaderboard_Dispose(MonoObject* self)
{
    GameCenter::GcLeaderboard* leaderboard = NativeValueOf<GameCenter::GcLeaderboard>(self);
    // A null self has no field to clear; without this return the store would write just past
    // address zero.
    if (self == nullptr)
        return;
    // The field is cleared before the delete, so the managed object does not point at a dying
    // leaderboard. A second Dispose then finds null, and deleting null does nothing.
    StoreLeaderboard(self, nullptr);
    delete leaderboard;
}

// Deduces any function type and erases it, so functions with different signatures fit in one
// table. The compiler can then no longer compare a signature with its managed declaration;
// parameter changes must be made on both sides by hand.
template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

// The # turns the argument into a string literal, which joins the literal before it:
// Internal_UserID gives
// "TavloEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserID". Both macros are
// undefined again after the tables.
#define GAME_CENTER_PLATFORM(method) "TavloEngine.SocialPlatforms.GameCenter.GameCenterPlatform::" #method
#define GC_LEADERBOARD(method) "TavloEngine.SocialPlatforms.GameCenter.GcLeaderboard::" #method

const char* const s_GameCenterServices_IcallNames[] = {GAME_CENTER_PLATFORM(Internal_Authenticate),
                                                       GAME_CENTER_PLATFORM(Internal_Authenticated),
                                                       GAME_CENTER_PLATFORM(Internal_UserName),
                                                       GAME_CENTER_PLATFORM(Internal_UserID),
                                                       GAME_CENTER_PLATFORM(Internal_Underage),
                                                       GAME_CENTER_PLATFORM(Internal_UserImage),
                                                       GAME_CENTER_PLATFORM(Internal_LoadFriends),
                                                       GAME_CENTER_PLATFORM(Internal_LoadUsers),
                                                       GAME_CENTER_PLATFORM(Internal_LoadAchievementDescriptions),
                                                       GAME_CENTER_PLATFORM(Internal_LoadAchievements),
                                                       GAME_CENTER_PLATFORM(Internal_ReportProgress),
                                                       GAME_CENTER_PLATFORM(Internal_ReportScore),
                                                       GAME_CENTER_PLATFORM(Internal_LoadScores),
                                                       GAME_CENTER_PLATFORM(Internal_ShowAchievementsUI),
                                                       GAME_CENTER_PLATFORM(Internal_ShowLeaderboardUI),
                                                       GAME_CENTER_PLATFORM(Internal_ShowSpecificLeaderboardUI),
                                                       GAME_CENTER_PLATFORM(Internal_ResetAllAchievements),
                                                       GAME_CENTER_PLATFORM(Internal_ShowDefaultAchievementBanner),
                                                       GC_LEADERBOARD(Internal_LoadScores),
                                                       GC_LEADERBOARD(Loading),
                                                       GC_LEADERBOARD(Dispose),
                                                       nullptr};
// Entry i here implements name i above, so a call is added, moved or removed in both tables at the
// same position.
const void* const s_GameCenterServices_IcallFuncs[] = {F_(&GameCenterPlatform_Internal_Authenticate),
                                                       F_(&GameCenterPlatform_Internal_Authenticated),
                                                       F_(&GameCenterPlatform_Internal_UserName),
                                                       F_(&GameCenterPlatform_Internal_UserID),
                                                       F_(&GameCenterPlatform_Internal_Underage),
                                                       F_(&GameCenterPlatform_Internal_UserImage),
                                                       F_(&GameCenterPlatform_Internal_LoadFriends),
                                                       F_(&GameCenterPlatform_Internal_LoadUsers),
                                                       F_(&GameCenterPlatform_Internal_LoadAchievementDescriptions),
                                                       F_(&GameCenterPlatform_Internal_LoadAchievements),
                                                       F_(&GameCenterPlatform_Internal_ReportProgress),
                                                       F_(&GameCenterPlatform_Internal_ReportScore),
                                                       F_(&GameCenterPlatform_Internal_LoadScores),
                                                       F_(&GameCenterPlatform_Internal_ShowAchievementsUI),
                                                       F_(&GameCenterPlatform_Internal_ShowLeaderboardUI),
                                                       F_(&GameCenterPlatform_Internal_ShowSpecificLeaderboardUI),
                                                       F_(&GameCenterPlatform_Internal_ResetAllAchievements),
                                                       F_(&GameCenterPlatform_Internal_ShowDefaultAchievementBanner),
                                                       F_(&GcLeaderboard_Internal_LoadScores),
                                                       F_(&GcLeaderboard_Loading),
                                                       F_(&GcLeaderboard_Dispose),
                                                       nullptr};
#undef GAME_CENTER_PLATFORM
#undef GC_LEADERBOARD
// This compares lengths alone. Two rows swapped in just one table still compile, and each name
// would then run the other's function.
static_assert(sizeof(s_GameCenterServices_IcallNames) == sizeof(s_GameCenterServices_IcallFuncs),
              "one function per name");
// 18 platform calls and 3 leaderboard calls make 21, plus the null gives 22; the number must
// change with the tables.
static_assert(sizeof(s_GameCenterServices_IcallNames) / sizeof(s_GameCenterServices_IcallNames[0]) == 22,
              "21 calls and the closing null");
} // namespace

void ExportGameCenterServicesBindings()
{
    // No count is passed along, so the closing null entries are what marks the end of the tables.
    RegisterInternalCallArrays(s_GameCenterServices_IcallNames, s_GameCenterServices_IcallFuncs);
}
