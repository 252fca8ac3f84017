#pragma once
// The Game Center kit over GameKit, loaded at run time: every class is looked up by name in the
// loaded bundle and every selector that some systems lack is asked for before it is sent.
// Objective-C++ (ARC), macOS builds only. Requests on the main thread; GameKit runs completions on
// threads of its own, and they are handed on as they come (the glue's callback queue brings them to
// the main thread). Objects handed out stay in the platform's table for the life of the process;
// the same GameKit object always gets the same id.
#include <mutex>
#include <string>
#include <unordered_map>

#include "Platform/MacOS/Shell/GameCenterKit.h"

class CocoaGameCenterKit final : public GameCenterKit
{
public:
    bool LoadBundle(const std::string& path) override;
    bool HasClass(const std::string& name) override;
    bool RespondsTo(Object object, const std::string& selector) override;

    Object LocalPlayer() override;
    bool IsAuthenticated(Object player) override;
    Text GetAlias(Object player) override;
    Text GetPlayerID(Object player) override;
    bool IsUnderage(Object player) override;
    bool IsFriend(Object player) override;
    void SetAuthenticateHandler(Object player,
                                std::function<void(Object viewController, Error error)> handler) override;
    void AuthenticateWithCompletionHandler(Object player, std::function<void(Error error)> handler) override;
    void LoadPhoto(Object player, int size, std::function<void(const Image* photo, Error error)> answer) override;
    void LoadFriendPlayers(Object localPlayer,
                           std::function<void(std::vector<Object> players, Error error)> answer) override;
    void LoadFriendIdentifiers(Object localPlayer,
                               std::function<void(std::vector<std::string> identifiers, Error error)> answer) override;
    void LoadPlayersForIdentifiers(const std::vector<std::string>& identifiers,
                                   std::function<void(std::vector<Object> players, Error error)> answer) override;

    void LoadAchievementDescriptions(
        std::function<void(std::vector<AchievementDescription> descriptions, Error error)> answer) override;
    void LoadAchievementImage(Object description, std::function<void(const Image* image, Error error)> answer) override;
    void LoadAchievements(std::function<void(std::vector<Achievement> achievements, Error error)> answer) override;
    void ReportAchievement(const std::string& identifier, double percentComplete, bool showsCompletionBanner,
                           std::function<void(Error error)> answer) override;
    void ResetAchievements(std::function<void(Error error)> answer) override;

    void ReportScore(const std::string& leaderboardID, int64_t value, std::function<void(Error error)> answer) override;
    void LoadScores(const LeaderboardRequest& request,
                    std::function<void(LeaderboardAnswer answer, Error error)> answer) override;

    // Presenting goes through the dialog controller looked up by name (none on this system).
    void ShowAchievementsView() override;
    void ShowLeaderboardView(const std::string& identifier, int timeScope) override;

    // The id of a GameKit object (retained by the platform's table on first sight); 0 for nil.
    // Any thread.
    Object IdOf(const void* object);

private:
    std::mutex m_IdsMutex;
    std::unordered_map<const void*, Object> m_Ids;
};
