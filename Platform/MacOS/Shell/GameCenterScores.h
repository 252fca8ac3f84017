#pragma once
// Game Center scores and leaderboards over the platform's GameKit: a score reported, the best
// score of a leaderboard loaded, and leaderboard queries with their players, range and scopes,
// whose rows, local score, range and title reach the managed leaderboard before its callback.
// Script entry points run on the main thread; GameKit's answers where GameKit calls them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/MacOS/Shell/GameCenterKit.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Player/GameCenter.h"

namespace GameCenter
{
// The managed GcScoreData, 48 bytes an element.
struct GcScoreToManaged
{
    MonoString* leaderboardID = nullptr;
    int32_t valueLow = 0;
    int32_t valueHigh = 0;
    int32_t date = 0; // whole seconds since 1970; 0 for a date that is no number or out of range
    MonoString* formattedValue = nullptr;
    MonoString* playerID = nullptr;
    int32_t rank = 0; // 0 for a rank out of range
};
static_assert(sizeof(GcScoreToManaged) == 48, "laid out as the managed structure");

void GKScoreToManaged(const GameCenterKit::Score& score, GcScoreToManaged& record);
// The scores as a managed GcScoreData array (null without a runtime).
MonoArray* ScoresToManaged(const std::vector<GameCenterKit::Score>& scores);

// The time scope every plain load and the default leaderboard view use: all time.
constexpr int kTimeScopeAllTime = 2;

void ReportScore(int64_t value, const std::string& leaderboardID, MonoObject* callback);
// The best score of the leaderboard (range 1, length 1, all time), to "ScoreLoaderCallbackWrapper".
void LoadScores(const std::string& leaderboardID, MonoObject* callback);
// The request's answer: managed is the leaderboard of a query (null for a plain load).
// loading, when given, is true from the request until its answer has been handled.
void PerformLoadScores(const GameCenterKit::LeaderboardRequest& request, MonoObject* managed, bool isLeaderboardQuery,
                       MonoObject* callback, std::shared_ptr<std::atomic<bool>> loading = nullptr);
void PopulateManagedFields(const GameCenterKit::LeaderboardAnswer& answer, MonoObject* managed);

class ShellLeaderboard : public GcLeaderboard
{
public:
    void RegisterManagedSelf(MonoObject* leaderboard) override { m_Managed = leaderboard; }
    void CreateAndLoadScores(MonoArray* userIDs, const std::string& identifier, int from, int count, int timeScope,
                             int playerScope, MonoObject* callback) override;
    // Whether its request is waiting for its answer.
    bool Loading() const override { return m_Loading->load(); }

private:
    MonoObject* m_Managed = nullptr;
    // Shared with the answer, which may come after the leaderboard was disposed.
    std::shared_ptr<std::atomic<bool>> m_Loading = std::make_shared<std::atomic<bool>>(false);
};
} // namespace GameCenter
