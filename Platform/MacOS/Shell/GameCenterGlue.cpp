#include "Platform/MacOS/Shell/GameCenterGlue.h"

#include "Platform/MacOS/Shell/GameCenterLocalUser.h"
#include "Platform/MacOS/Shell/GameCenterScores.h"
#include "Runtime/Player/GameCenter.h"

namespace
{
using GameCenter::GcLocalUser;

// Achievements and GameKit's own views are not carried out by this shell yet: without them the
// requests make no call and no callback follows, as when GameKit is missing.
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
    void LoadUsers(MonoArray* userIDs, MonoObject* callback) override { GcLocalUser::LoadUsers(userIDs, callback); }
    void LoadAchievementDescriptions(MonoObject*) override {}
    void LoadAchievements(MonoObject*) override {}
    void ReportProgress(const std::string&, double, MonoObject*) override {}
    void ResetAllAchievements() override {}
    void ShowDefaultAchievementBanner(bool show) override { m_ShowBanner = show; }
    // The views present through the dialog controller, which this platform lacks.
    void ShowAchievementsUI() override { GameCenter::QueryGKDialogControllerClass(); }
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
    void ShowLeaderboardUI() override { GameCenter::QueryGKDialogControllerClass(); }
    void ShowLeaderboardUI(const std::string&, int) override { GameCenter::QueryGKDialogControllerClass(); }
    GameCenter::GcLeaderboard* CreateLeaderboard() override
    {
        GcLocalUser::GetInstance();
        return new GameCenter::ShellLeaderboard();
    }

private:
    bool m_ShowBanner = false;
};
} // namespace

void GameCenter::InstallShellGameCenterGlue()
{
    static ShellGlue s_Glue;
    SetGlue(&s_Glue);
}
