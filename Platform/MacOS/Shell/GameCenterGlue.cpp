/*
 * Turns the script bindings' requests into calls on the local user, the achievement and score
 * functions or GameKit's own views, and keeps no state of its own. Requests other than the banner
 * setting and the views first touch the GcLocalUser instance, whose creation remembers the
 * scripting domain and looks up the GameKit classes. Answers that come later on other threads
 * depend on that domain.
 */
#include "Platform/MacOS/Shell/GameCenterGlue.h"

#include "Platform/MacOS/Shell/GameCenterAchievements.h"
#include "Platform/MacOS/Shell/GameCenterKit.h"
#include "Platform/MacOS/Shell/GameCenterLocalUser.h"
#include "Platform/MacOS/Shell/GameCenterScores.h"
#include "Runtime/Player/GameCenter.h"

namespace
{
using GameCenter::GcLocalUser;

// GameKit's own views: the view controller of the class the lookup found is made and handed to
// the dialog controller, which this platform lacks, so nothing shows; without the class there is
// no controller to make.
void ShowAchievementsView()
{
    // The result is not used: the call makes sure the bundle's classes have been looked up.
    GameCenter::QueryGKDialogControllerClass();
    GameCenterKit* kit = GameCenter::GetKit();
    if (kit != nullptr && GameCenter::QueryGKAchievementViewControllerClass())
        kit->ShowAchievementsView();
}

// Takes the same path as the achievements view; an empty identifier names no leaderboard.
void ShowLeaderboardView(const std::string& identifier, int timeScope)
{
    GameCenter::QueryGKDialogControllerClass();
    GameCenterKit* kit = GameCenter::GetKit();
    if (kit != nullptr && GameCenter::QueryGKLeaderboardViewControllerClass())
        kit->ShowLeaderboardView(identifier, timeScope);
}

class ShellGlue : public GameCenter::Glue
{
public:
    void Authenticate() override { GcLocalUser::GetInstance().Authenticate(); }
    bool GetAuthenticated() override { return GcLocalUser::GetInstance().GetAuthenticated(); }
    std::string GetUserName() override { return GcLocalUser::GetInstance().GetUserName(); }
    std::string GetUserID() override { return GcLocalUser::GetInstance().GetUserID(); }
    bool GetIsUnderage() override { return GcLocalUser::GetInstance().GetIsUnderage(); }
    MonoObject* GetUserImage() override { return GcLocalUser::GetInstance().GetUserImage(); }
    void LoadFriends(MonoObject* callback) override { GcLocalUser::GetInstance().LoadFriends(callback); }
    // Static: it reaches the instance itself, so nothing has to be touched first.
    void LoadUsers(MonoArray* userIDs, MonoObject* callback) override { GcLocalUser::LoadUsers(userIDs, callback); }
    void LoadAchievementDescriptions(MonoObject* callback) override
    {
        // Called for its effect, not its result: the first call makes the instance, which takes
        // the scripting domain and loads the GameKit bundle. Without it, a request made before any
        // other could be answered on a thread that has no domain to attach to.
        GcLocalUser::GetInstance();
        GameCenter::GcAchievementDescription::LoadAchievementDescriptions(callback);
    }
    void LoadAchievements(MonoObject* callback) override
    {
        GcLocalUser::GetInstance();
        GameCenter::GcAchievement::LoadAchievements(callback);
    }
    void ReportProgress(const std::string& id, double progress, MonoObject* callback) override
    {
        GcLocalUser::GetInstance();
        GameCenter::GcAchievement::ReportProgress(id, progress, callback);
    }
    void ResetAllAchievements() override
    {
        GcLocalUser::GetInstance();
        GameCenter::GcAchievement::ResetAllAchievements();
    }
    void ShowDefaultAchievementBanner(bool show) override
    {
        GameCenter::GcAchievement::ShowDefaultAchievementBanner(show);
    }
    void ShowAchievementsUI() override { ShowAchievementsView(); }
    void ReportScore(int64_t score, const std::string& category, MonoObject* callback) override
    {
        GcLocalUser::GetInstance();
        GameCenter::ReportScore(score, category, callback);
    }
    void LoadScores(const std::string& category, MonoObject* callback) override
    {
        GcLocalUser::GetInstance();
        GameCenter::LoadScores(category, callback);
    }
    // Without arguments: no identifier, the all-time scope.
    void ShowLeaderboardUI() override { ShowLeaderboardView(std::string(), 2); }
    void ShowLeaderboardUI(const std::string& identifier, int timeScope) override
    {
        ShowLeaderboardView(identifier, timeScope);
    }
    // Gives a new object at each call; the glue keeps no pointer to it.
    GameCenter::GcLeaderboard* CreateLeaderboard() override
    {
        GcLocalUser::GetInstance();
        return new GameCenter::ShellLeaderboard();
    }
};
} // namespace

void GameCenter::InstallShellGameCenterGlue()
{
    // Static, so the pointer given to SetGlue outlives this function; a second call hands over the
    // same object.
    static ShellGlue s_Glue;
    SetGlue(&s_Glue);
}
