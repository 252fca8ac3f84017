/*
 * Plays the GameKit side of GameCenterKit from public fields that a test fills in, and keeps a
 * record of requests made to it. The loads, reports and resets wrap their completion in a closure
 * and hand it to Wait, which runs it at once or queues it in pending for AnswerNext, AnswerAt or
 * AnswerAll. The closures read the answer fields when they run, so a value changed between request
 * and answer is the one the caller gets. Sign-in does not use the queue: its handler is kept in
 * authenticateHandler, where the test can call it.
 */
#pragma once
// A scripted GameKit for the Game Center glue's tests: a bundle that is there or not, the classes
// and selectors it has, players with their names, friendship and photos, and every completion held
// until the test answers it (at once, in another order, or from another thread).
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Platform/MacOS/Shell/GameCenterKit.h"

// Queued closures capture this, so the object must outlive the completions still waiting in
// pending.
class StandInGameCenter : public GameCenterKit
{
public:
    // The key in the players map is the handle the glue sees. LoadPlayersForIdentifiers finds a
    // player only if playerID is marked as present, and photo is handed out only while hasPhoto is
    // true.
    struct Player
    {
        Text alias, playerID;
        bool isFriend = false;
        bool hasPhoto = true;
        Image photo;
        Error photoError;
    };
    bool bundle = true;
    std::set<std::string> classes = {"GKLeaderboardViewController",
                                     "GKScore",
                                     "GKAchievement",
                                     "GKAchievementDescription",
                                     "GKLeaderboard",
                                     "GKPlayer",
                                     "GKAchievementViewController",
                                     "GKGameCenterViewController",
                                     "GKLocalPlayer"};
    // One set serves all objects, as RespondsTo ignores which one is asked. Removing a name makes
    // the glue see a GameKit without that selector.
    std::set<std::string> selectors = {"setAuthenticateHandler:", "loadFriendPlayersWithCompletionHandler:"};
    bool authenticated = false;
    bool underage = false;
    // The local player's alias and identifier are read from players under this handle, so other
    // players need a different key.
    static constexpr Object kLocal = 1;
    std::map<Object, Player> players;
    // The friend list's answer (players, or identifiers for the older call) and its error.
    std::vector<Object> friendPlayers;
    std::vector<std::string> friendIdentifiers;
    Error friendsError;
    Error playersError;

    // Every completion answered inside its request, and a sign-in handler that signs the player in
    // as soon as it is installed (a game running on its own).
    bool answerAtOnce = false;
    // Completions waiting for the test, in the order they were asked for.
    std::deque<std::function<void()>> pending;
    // Both sign-in calls store their handler here, and the later one replaces the earlier.
    std::function<void(Object viewController, Error error)> authenticateHandler;
    int photoRequests = 0, bundleLoads = 0;
    // Requests as made.
    std::vector<std::pair<std::string, int64_t>> reportedScores;
    Error reportError;
    std::vector<LeaderboardRequest> scoreRequests;
    LeaderboardAnswer leaderboard;
    Error leaderboardError;

    // Achievements: the descriptions with their images (by description object; none where
    // absent) and image errors, the local user's achievements, the reports and resets.
    std::vector<AchievementDescription> descriptions;
    Error descriptionsError;
    std::map<Object, Image> descriptionImages;
    std::map<Object, Error> descriptionImageErrors;
    std::vector<Achievement> achievements;
    Error achievementsError;
    int achievementLoads = 0;
    struct ReportedAchievement
    {
        std::string identifier;
        double percent;
        bool banner;
    };
    std::vector<ReportedAchievement> reportedAchievements;
    Error achievementReportError;
    int resets = 0;
    Error resetError;
    // GameKit's views as asked for: "achievements", or "leaderboard '<identifier>' <time scope>".
    std::vector<std::string> viewsShown;
    void ShowAchievementsView() override { viewsShown.push_back("achievements"); }
    void ShowLeaderboardView(const std::string& identifier, int timeScope) override
    {
        viewsShown.push_back("leaderboard '" + identifier + "' " + std::to_string(timeScope));
    }

    // Answers the oldest waiting completion; false when none waits.
    bool AnswerNext()
    {
        // The completion is moved out under the lock and run after it is released. It may make a
        // new request, whose Wait takes the same non-recursive mutex and would otherwise block.
        std::function<void()> next;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (pending.empty())
                return false;
            next = std::move(pending.front());
            pending.pop_front();
        }
        next();
        return true;
    }
    // Answers the one at that place of the waiting list.
    void AnswerAt(size_t index)
    {
        // The index must be below the size of pending. With A, B and C waiting, index 1 runs B and
        // leaves A and C, so C is then at index 1. As in AnswerNext, the completion runs outside
        // the lock.
        std::function<void()> next;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            next = std::move(pending[index]);
            pending.erase(pending.begin() + long(index));
        }
        next();
    }
    void AnswerAll()
    {
        // The queue is looked at afresh each time, so requests made by the answers themselves are
        // answered too, until none is left.
        while (AnswerNext())
        {
        }
    }

    bool LoadBundle(const std::string&) override
    {
        // Failed loads are counted as well, so a test can see repeated tries.
        ++bundleLoads;
        return bundle;
    }
    bool HasClass(const std::string& name) override { return classes.count(name) != 0; }
    bool RespondsTo(Object, const std::string& selector) override { return selectors.count(selector) != 0; }
    Object LocalPlayer() override { return kLocal; }
    bool IsAuthenticated(Object player) override { return player == kLocal && authenticated; }
    // The lookup adds a default entry for a handle not yet in players: not a friend, and with
    // hasPhoto true.
    Text GetAlias(Object player) override { return players[player].alias; }
    Text GetPlayerID(Object player) override { return players[player].playerID; }
    bool IsUnderage(Object) override { return underage; }
    bool IsFriend(Object player) override { return players[player].isFriend; }
    void SetAuthenticateHandler(Object, std::function<void(Object, Error)> handler) override
    {
        authenticateHandler = std::move(handler);
        if (answerAtOnce)
        {
            // This is set before the handler runs, so that a handler asking IsAuthenticated for
            // the local player already gets true.
            authenticated = true;
            authenticateHandler(0, Error());
        }
    }
    void AuthenticateWithCompletionHandler(Object, std::function<void(Error)> handler) override
    {
        // The older handler takes no view controller, so it is wrapped to drop that argument; the
        // test can then call authenticateHandler the same way for both calls.
        authenticateHandler = [handler](Object, Error error) { handler(error); };
    }
    void LoadPhoto(Object player, int, std::function<void(const Image*, Error)> answer) override
    {
        // Counted when asked for, not when answered, so photos still waiting are included.
        ++photoRequests;
        Wait(
            [this, player, answer]
            {
                const Player& p = players[player];
                // The pointer refers to the entry in players, not to a copy. The error is passed
                // along with or without a photo, so a test can script both together.
                answer(p.hasPhoto ? &p.photo : nullptr, p.photoError);
            });
    }
    void LoadFriendPlayers(Object, std::function<void(std::vector<Object>, Error)> answer) override
    {
        Wait([this, answer] { answer(friendPlayers, friendsError); });
    }
    void LoadFriendIdentifiers(Object, std::function<void(std::vector<std::string>, Error)> answer) override
    {
        // Shares friendsError with LoadFriendPlayers, so one setting scripts the failure of either
        // call.
        Wait([this, answer] { answer(friendIdentifiers, friendsError); });
    }
    void LoadPlayersForIdentifiers(const std::vector<std::string>& identifiers,
                                   std::function<void(std::vector<Object>, Error)> answer) override
    {
        Wait(
            [this, identifiers, answer]
            {
                std::vector<Object> found;
                // The answer follows the order of the identifiers, leaves out unknown ones and
                // repeats duplicates. If only object 7 has the identifier "b", asking for "b",
                // "x", "b" gives 7, 7.
                for (const std::string& id : identifiers)
                    for (const auto& [object, player] : players)
                        if (player.playerID.has && player.playerID.text == id)
                            found.push_back(object);
                answer(found, playersError);
            });
    }
    void LoadAchievementDescriptions(std::function<void(std::vector<AchievementDescription>, Error)> answer) override
    {
        Wait([this, answer] { answer(descriptions, descriptionsError); });
    }
    void LoadAchievementImage(Object description, std::function<void(const Image*, Error)> answer) override
    {
        Wait(
            [this, description, answer]
            {
                // The image is looked up with find so that a missing one is answered with null;
                // the error lookup gives a default Error where none was scripted.
                auto image = descriptionImages.find(description);
                answer(image != descriptionImages.end() ? &image->second : nullptr,
                       descriptionImageErrors[description]);
            });
    }
    void LoadAchievements(std::function<void(std::vector<Achievement>, Error)> answer) override
    {
        ++achievementLoads;
        Wait([this, answer] { answer(achievements, achievementsError); });
    }
    void ReportAchievement(const std::string& identifier, double percent, bool banner,
                           std::function<void(Error)> answer) override
    {
        // Recorded before the answer, so a report that is later answered with an error is in the
        // list too.
        reportedAchievements.push_back({identifier, percent, banner});
        Wait([this, answer] { answer(achievementReportError); });
    }
    void ResetAchievements(std::function<void(Error)> answer) override
    {
        ++resets;
        Wait([this, answer] { answer(resetError); });
    }
    void ReportScore(const std::string& leaderboardID, int64_t value, std::function<void(Error)> answer) override
    {
        reportedScores.emplace_back(leaderboardID, value);
        Wait([this, answer] { answer(reportError); });
    }
    void LoadScores(const LeaderboardRequest& request, std::function<void(LeaderboardAnswer, Error)> answer) override
    {
        // The request is stored for the test to check but does not filter the answer: whatever
        // leaderboard holds is returned.
        scoreRequests.push_back(request);
        Wait([this, answer] { answer(leaderboard, leaderboardError); });
    }

private:
    void Wait(std::function<void()> completion)
    {
        // The flag is read at request time. Setting it later does not run what is already in
        // pending; those completions still need one of the answer methods.
        if (answerAtOnce)
        {
            completion();
            return;
        }
        // The lock is taken only for the queue, so a completion run at once above may make further
        // requests.
        std::lock_guard<std::mutex> lock(m_Mutex);
        pending.push_back(std::move(completion));
    }
    std::mutex m_Mutex;
};
