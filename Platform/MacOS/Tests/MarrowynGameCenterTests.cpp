// A game's scripts on the Game Center, end to end: the sample game with the score probe, run by
// Marrowyn in batch mode over the stand-in platform whose GameKit answers every request at once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Platform/MacOS/Shell/MarrowynPlayer.h"
#include "Platform/MacOS/Tests/StandInGameCenter.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Input/InputManager.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// Puts the bundle in the folder and gives its path back. False when the variable naming the test
// binaries is unset or a command fails; in the second case the path is already set, though the
// bundle may be incomplete.
bool MakeScoreProbeBundle(const TemporaryFolder& folder, std::string& bundle)
{
    const char* binaries = getenv("TAVLO_TEST_BINARY_DIR");
    if (binaries == nullptr)
        return false;
    bundle = folder.PathOf("Game.app");
    return system(("mkdir -p '" + bundle + "/Contents/Resources' && '" + std::string(binaries) +
                   "/Tests/Support/MakeSampleGame' '" + bundle +
                   "/Contents/Resources/Data' --behaviour GameCenterScoreProbe > /dev/null")
                      .c_str()) == 0;
}

// Each text is a pair of a flag, true here, and the text itself.
GameCenterKit::Score Score(int rank, const char* player, int64_t value, const char* formatted)
{
    GameCenterKit::Score score;
    score.leaderboardID = {true, "moor.best"};
    score.value = value;
    score.date = 1.7e9;
    score.formattedValue = {true, formatted};
    score.playerID = {true, player};
    score.rank = rank;
    return score;
}

// Runs in the death test's child and never returns: the process ends either inside PlayerMain or
// at the _Exit below.
[[noreturn]] void RunScoreProbe(const std::string& bundle)
{
    // EXPECT_EXIT matches standard error only, so standard output is sent there before the player
    // starts.
    dup2(2, 1);
    StandInMacPlatform platform;
    platform.bundlePath = bundle;
    StandInGameCenter kit;
    kit.answerAtOnce = true;
    kit.players[StandInGameCenter::kLocal].alias = {true, "Ilse"};
    kit.players[StandInGameCenter::kLocal].playerID = {true, "G:7"};
    kit.players[StandInGameCenter::kLocal].photo.width = 1;
    kit.players[StandInGameCenter::kLocal].photo.height = 1;
    // One pixel of four bytes: 1 * 1 * 4.
    kit.players[StandInGameCenter::kLocal].photo.pixels.assign(4, 0xff);
    // The first value is 2^32 + 5 = 4294967301; cut to 32 bits anywhere on its way to the script,
    // it would be logged as 5.
    kit.leaderboard.scores = {Score(1, "G:3", (int64_t(1) << 32) + 5, "4,294,967,301"), Score(2, "G:7", 4200, "4,200")};
    kit.leaderboard.hasLocalPlayerScore = true;
    kit.leaderboard.localPlayerScore = Score(2, "G:7", 4200, "4,200");
    kit.leaderboard.maxRange = 250;
    kit.leaderboard.title = {true, "Moor runs"};
    platform.gameCenter = &kit;
    // The quit comes at one virtual second, well before the run loop's limit of five.
    platform.At(1.0, [] { GetInputManager().QuitApplication(); });
    platform.runUntil = 5.0;
    char* arguments[] = {const_cast<char*>("Marrowyn"), const_cast<char*>("-batchmode"),
                         const_cast<char*>("-nographics")};
    PlayerMain(3, arguments);
    // Reached only when PlayerMain returns without the game having quit; status 3 then fails the
    // expected 0.
    std::_Exit(3);
}

TEST(MarrowynGameCenter, AGameSignsInReportsAScoreAndLogsTheLeaderboardsRows)
{
    // In this style the child runs the test body again from the start, so it makes a folder and
    // bundle of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TemporaryFolder folder;
    std::string bundle;
    ASSERT_TRUE(MakeScoreProbeBundle(folder, bundle));
    // The lines have to come in this order, but "(.|\n)*" lets other output stand between them.
    EXPECT_EXIT(RunScoreProbe(bundle), testing::ExitedWithCode(0),
                "GameCenterScoreProbe signed in True as Ilse\n(.|\n)*"
                "GameCenterScoreProbe reported True\n(.|\n)*"
                "GameCenterScoreProbe loaded True: 2 rows of 250 in Moor runs\n(.|\n)*"
                "GameCenterScoreProbe row #1 G:3 4294967301 \\(4,294,967,301\\)\n(.|\n)*"
                "GameCenterScoreProbe row #2 G:7 4200 \\(4,200\\)\n(.|\n)*"
                "GameCenterScoreProbe local #2 G:7 4200 \\(4,200\\)\n");
}
} // namespace
