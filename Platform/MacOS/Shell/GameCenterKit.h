#pragma once
// The GameKit calls of Marrowyn's Game Center glue, as the platform seam gives them: the Cocoa
// layer answers them from the GameKit bundle it loads at run time (classes looked up by name), the
// stand-in from a scripted service that answers, fails or is absent. Requests are made on the main
// thread; their completions may run on any thread, at once or later. Everything the service hands
// back (names, identifiers, photos, scores) is outside data: the glue checks it before use.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class GameCenterKit
{
public:
    virtual ~GameCenterKit() = default;
    // A GameKit object; 0 is none.
    using Object = std::uint64_t;

    struct Error
    {
        bool present = false;
        // The localized description; hasDescription false when it has none.
        bool hasDescription = false;
        std::string description;
    };
    // A text the service may not have (an alias, an identifier): has false when absent.
    struct Text
    {
        bool has = false;
        std::string text;
    };
    // An image as the platform's bitmap of it: its size in points and its pixels, B G R A, top row
    // first, as many as the bitmap gave.
    struct Image
    {
        double width = 0, height = 0;
        std::vector<std::uint8_t> pixels;
    };

    // The framework bundle at the path, loaded; false when it is missing or does not load.
    virtual bool LoadBundle(const std::string& path) = 0;
    // Whether the loaded bundle has the class of that name.
    virtual bool HasClass(const std::string& name) = 0;
    // Whether the object (or, for 0, the class of that name's first argument) answers a selector.
    virtual bool RespondsTo(Object object, const std::string& selector) = 0;

    // --- Players.
    virtual Object LocalPlayer() = 0;
    virtual bool IsAuthenticated(Object player) = 0;
    virtual Text GetAlias(Object player) = 0;
    virtual Text GetPlayerID(Object player) = 0;
    virtual bool IsUnderage(Object player) = 0;
    virtual bool IsFriend(Object player) = 0;
    // The newer handler (called for every sign-in change) and the older one-shot completion.
    virtual void SetAuthenticateHandler(Object player,
                                        std::function<void(Object viewController, Error error)> handler) = 0;
    virtual void AuthenticateWithCompletionHandler(Object player, std::function<void(Error error)> handler) = 0;
    // photo null: the answer has none.
    virtual void LoadPhoto(Object player, int size, std::function<void(const Image* photo, Error error)> answer) = 0;
    // The newer friend list (players), the older one (identifiers), players by identifier.
    virtual void LoadFriendPlayers(Object localPlayer,
                                   std::function<void(std::vector<Object> players, Error error)> answer) = 0;
    virtual void
    LoadFriendIdentifiers(Object localPlayer,
                          std::function<void(std::vector<std::string> identifiers, Error error)> answer) = 0;
    virtual void LoadPlayersForIdentifiers(const std::vector<std::string>& identifiers,
                                           std::function<void(std::vector<Object> players, Error error)> answer) = 0;

    // --- Achievements.
    struct AchievementDescription
    {
        Object object = 0; // whose image LoadAchievementImage loads
        Text identifier, title, achievedDescription, unachievedDescription;
        bool hidden = false;
        int64_t maximumPoints = 0;
    };
    struct Achievement
    {
        Text identifier;
        double percentComplete = 0;
        bool completed = false, hidden = false;
        double lastReportedDate = 0; // seconds since 1970
        std::string lastReportedDateDescription;
    };
    virtual void LoadAchievementDescriptions(
        std::function<void(std::vector<AchievementDescription> descriptions, Error error)> answer) = 0;
    virtual void LoadAchievementImage(Object description,
                                      std::function<void(const Image* image, Error error)> answer) = 0;
    virtual void LoadAchievements(std::function<void(std::vector<Achievement> achievements, Error error)> answer) = 0;
    // One achievement at that progress, with the completion banner or not.
    virtual void ReportAchievement(const std::string& identifier, double percentComplete, bool showsCompletionBanner,
                                   std::function<void(Error error)> answer) = 0;
    virtual void ResetAchievements(std::function<void(Error error)> answer) = 0;

    // --- Scores and leaderboards.
    struct Score
    {
        Text leaderboardID;
        int64_t value = 0;
        double date = 0; // seconds since 1970
        Text formattedValue;
        Text playerID;
        int64_t rank = 0;
    };
    struct LeaderboardRequest
    {
        std::string identifier;
        int timeScope = 2;
        int playerScope = 0;
        int rangeLocation = 1, rangeLength = 1;
        // Players by identifier; empty: everybody the player scope takes.
        std::vector<std::string> playerIDs;
    };
    struct LeaderboardAnswer
    {
        std::vector<Score> scores;
        bool hasLocalPlayerScore = false;
        Score localPlayerScore;
        int64_t maxRange = 0;
        Text title;
    };
    virtual void ReportScore(const std::string& leaderboardID, int64_t value,
                             std::function<void(Error error)> answer) = 0;
    virtual void LoadScores(const LeaderboardRequest& request,
                            std::function<void(LeaderboardAnswer answer, Error error)> answer) = 0;

    // --- GameKit's own views: the achievements or the leaderboard view controller (an empty
    // identifier names none, and the time scope then goes unset), made with its delegate and
    // presented through the system's dialog controller, released when it finishes. Where the
    // system has no dialog controller nothing shows.
    virtual void ShowAchievementsView() {}
    virtual void ShowLeaderboardView(const std::string& /*identifier*/, int /*timeScope*/) {}
};
