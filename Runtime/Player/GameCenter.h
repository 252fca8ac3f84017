#pragma once
// The main-thread delivery of platform game-service completions: requests complete on other threads
// and queue their callback here; the frame delivers them one at a time. This player has no game
// service, so nothing queues here in it; the queue is what the shells' services post to.
// TriggerCallbackOnMainThread is thread-safe; ExecuteGameCenterCallbacks is main thread only.

namespace GameCenter
{
using Callback = void (*)(void* userData);

// Queues callback(userData) for the main thread.
void TriggerCallbackOnMainThread(Callback callback, void* userData);
// Delivers the oldest queued callback, if any: at most one per call (the player loop calls it once
// per frame).
void ExecuteGameCenterCallbacks();
} // namespace GameCenter

// The game-service glue of the shell that has one (the macOS player's, over the platform's game
// kit): the script bindings hand it strings, managed callbacks and arrays, and it answers through
// the callbacks later, on the main thread. No glue is installed in this player.
#include <cstdint>
#include <string>

#include "Runtime/Mono/MonoTypes.h"

namespace GameCenter
{
// A native leaderboard: the platform's leaderboard object and the managed one it reports to.
class GcLeaderboard
{
public:
    virtual ~GcLeaderboard() = default;
    virtual void RegisterManagedSelf(MonoObject* leaderboard) = 0;
    virtual void CreateAndLoadScores(MonoArray* userIDs, const std::string& category, int from, int count,
                                     int playerScope, int timeScope, MonoObject* callback) = 0;
    virtual bool Loading() const = 0;
};

class Glue
{
public:
    virtual ~Glue() = default;
    // The local user (one per process).
    virtual void Authenticate() = 0;
    virtual bool GetAuthenticated() = 0;
    virtual std::string GetUserName() = 0;
    virtual std::string GetUserID() = 0;
    virtual bool GetIsUnderage() = 0;
    // The managed image of the authenticated user, else an empty image the user keeps.
    virtual MonoObject* GetUserImage() = 0;
    virtual void LoadFriends(MonoObject* callback) = 0;
    virtual void LoadUsers(MonoArray* userIDs, MonoObject* callback) = 0;
    // Achievements, scores and the platform's views.
    virtual void LoadAchievementDescriptions(MonoObject* callback) = 0;
    virtual void LoadAchievements(MonoObject* callback) = 0;
    virtual void ReportProgress(const std::string& id, double progress, MonoObject* callback) = 0;
    virtual void ResetAllAchievements() = 0;
    virtual void ShowDefaultAchievementBanner(bool show) = 0;
    virtual void ShowAchievementsUI() = 0;
    virtual void ReportScore(int64_t score, const std::string& category, MonoObject* callback) = 0;
    virtual void LoadScores(const std::string& category, MonoObject* callback) = 0;
    virtual void ShowLeaderboardUI() = 0;
    virtual void ShowLeaderboardUI(const std::string& category, int timeScope) = 0;
    // A new native leaderboard, owned by the caller.
    virtual GcLeaderboard* CreateLeaderboard() = 0;
};

// The installed glue (not owned), null in a player without one.
Glue* GetGlue();
void SetGlue(Glue* glue);

// Whether the player's shell has the game service (the macOS one): only then does the runtime
// register the service's script calls as it starts, whether or not a glue is installed yet (without
// one they answer neutrally). Set by the shell before the runtime starts; main thread.
void SetShellHasGameService(bool has);
bool ShellHasGameService();
} // namespace GameCenter
