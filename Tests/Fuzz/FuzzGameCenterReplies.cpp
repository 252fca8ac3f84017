// Marrowyn's Game Center glue under the service's replies from outside: players with their names,
// identifiers and photos, scores, a leaderboard's range and title, and achievements, from fuzzed
// bytes through the friends load, a leaderboard query, the achievements load, a progress report and
// the description load, over the stand-in platform's scripted GameKit; then every queued callback
// delivered. Every text that reaches the scripts is valid UTF-8 and every photo texture is as large
// as its pixels.
#include <cstdlib>
#include <cstring>

#include "Platform/MacOS/Shell/GameCenterAchievements.h"
#include "Platform/MacOS/Shell/GameCenterCallbacks.h"
#include "Platform/MacOS/Shell/GameCenterLocalUser.h"
#include "Platform/MacOS/Shell/GameCenterScores.h"
#include "Platform/MacOS/Tests/StandInGameCenter.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Core/Unicode/ConvertUTF.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Player/GameCenter.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Fuzz/FuzzGameCenterRepliesSeeds.h"

namespace
{
// Copies sizeof(T) input bytes over the value in the machine's own order, so any bit pattern can
// come out: NaN, infinities, the bounds of an integer. On a little-endian machine the bytes 64, 0,
// 0, 0 read as uint32_t give 64. T has to be trivially copyable for the memcpy to be valid.
template<class T>
T Take(fuzz::Input& input)
{
    T value{};
    uint8_t bytes[sizeof(T)];
    for (uint8_t& byte : bytes)
        byte = input.Byte();
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

// Reads the form AppendGameCenterText writes: a length byte, then the bytes. Length zero leaves
// has false. A length of 5 with two bytes left gives has true and a text of two bytes, with no
// check that they are UTF-8.
GameCenterKit::Text TakeText(fuzz::Input& input)
{
    const size_t length = input.Byte();
    GameCenterKit::Text text;
    text.has = length != 0;
    for (size_t i = 0; i < length && input.Remaining() != 0; ++i)
        text.text.push_back(char(input.Byte()));
    return text;
}

// The scripts' side: every text a call carries is UTF-8.
MonoObject* CheckCall(const ScriptingInvocation& invocation, MonoObject** exception)
{
    *exception = nullptr;
    // Arguments for which GetTextAt gives null are passed over. The abort turns a bad text into a
    // crash that the fuzzer reports with its input.
    for (int i = 0; i < invocation.GetCount(); ++i)
        if (const char* text = invocation.GetTextAt(i))
            if (!IsStringValidUTF8(text, int(strlen(text))))
                abort();
    return nullptr;
}

MonoObject* FakeCallback()
{
    // Only the address matters, as a callback handle that is not null. Static storage keeps it
    // valid until the queued callbacks run.
    static char s_Object[32];
    return reinterpret_cast<MonoObject*>(s_Object);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &fuzz::WriteGameCenterReplySeeds);
    fuzz::StartRuntimeWithNullGraphics();
    ScriptingInvocation::SetHandler(&CheckCall);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The platform and the kit are new for each input, but one process runs many inputs, so the
    // calls below also set up the state held outside this function before anything is read.
    fuzz::Input input(data, size);
    StandInMacPlatform platform;
    StandInGameCenter kit;
    platform.gameCenter = &kit;
    GameCenter::ResetGCClassesForTests();
    GameCenter::GcLocalUser::GetInstance().SetGameCenterSupported();
    GameCenter::GcAchievement::ResetForTests();

    const uint8_t errors = input.Byte();
    const GameCenterKit::Error failed{true, true, "offline"};
    if (errors & 1)
        kit.friendsError = failed;
    if (errors & 2)
        kit.leaderboardError = failed;
    if (errors & 4)
        kit.achievementsError = failed;
    if (errors & 8)
        kit.descriptionsError = failed;

    // At most 15 players; a count byte of 16 gives none. The reads from here on must keep the
    // field order of GameCenterReply, or the seeds decode as something else.
    const int players = input.Byte() % 16;
    for (int i = 0; i < players; ++i)
    {
        // Handles run from 100 to 114, so none is zero and no two players share an entry in the
        // maps.
        const GameCenterKit::Object object = GameCenterKit::Object(100 + i);
        StandInGameCenter::Player& player = kit.players[object];
        const uint8_t flags = input.Byte();
        player.isFriend = flags & 1;
        player.hasPhoto = flags & 2;
        if (flags & 4)
            player.photoError = failed;
        player.alias = TakeText(input);
        player.playerID = TakeText(input);
        player.photo.width = Take<double>(input);
        player.photo.height = Take<double>(input);
        // The byte count is drawn apart from the width and height, so a 4 by 4 photo can come with
        // 60 bytes instead of 64. The modulo keeps it at 65535 or below.
        player.photo.pixels.assign(Take<uint32_t>(input) % (1u << 16), 0x5a);
        kit.friendPlayers.push_back(object);
        // Each player also becomes an achievement description with the same texts and photo, which
        // feeds the description load without input of its own.
        GameCenterKit::AchievementDescription description;
        description.object = object;
        description.identifier = player.playerID;
        description.title = player.alias;
        kit.descriptions.push_back(description);
        kit.descriptionImages[object] = player.photo;
    }
    const int scores = input.Byte() % 16;
    for (int i = 0; i < scores; ++i)
    {
        GameCenterKit::Score score;
        score.value = Take<int64_t>(input);
        score.date = Take<double>(input);
        score.rank = Take<int64_t>(input);
        score.leaderboardID = TakeText(input);
        score.formattedValue = TakeText(input);
        score.playerID = TakeText(input);
        kit.leaderboard.scores.push_back(score);
        if (i == 0)
        {
            kit.leaderboard.hasLocalPlayerScore = true;
            kit.leaderboard.localPlayerScore = score;
        }
        // Converted here directly as well, so the conversion runs even when the leaderboard query
        // is set to fail.
        GameCenter::GcScoreToManaged record;
        GameCenter::GKScoreToManaged(score, record);
    }
    kit.leaderboard.maxRange = Take<int64_t>(input);
    kit.leaderboard.title = TakeText(input);
    const int achievements = input.Byte() % 16;
    for (int i = 0; i < achievements; ++i)
    {
        GameCenterKit::Achievement achievement;
        achievement.identifier = TakeText(input);
        achievement.percentComplete = Take<double>(input);
        const uint8_t flags = input.Byte();
        achievement.completed = flags & 1;
        achievement.hidden = flags & 2;
        achievement.lastReportedDate = Take<double>(input);
        kit.achievements.push_back(achievement);
        GameCenter::GcAchievementData record;
        GameCenter::FillAchievementData(achievement, record);
    }
    const double progress = Take<double>(input);

    GameCenter::GcLocalUser::GetInstance().LoadFriends(FakeCallback());
    // Lives until the function returns, past the answers and the delivery of the callbacks that
    // may refer to it.
    GameCenter::ShellLeaderboard leaderboard;
    leaderboard.RegisterManagedSelf(FakeCallback());
    leaderboard.CreateAndLoadScores(nullptr, "moor.best", 1, 10, 0, 2, FakeCallback());
    GameCenter::GcAchievement::LoadAchievements(FakeCallback());
    GameCenter::GcAchievement::ReportProgress("moor.walk", progress, FakeCallback());
    GameCenter::GcAchievementDescription::LoadAchievementDescriptions(FakeCallback());
    // Answers of answers (photos after the list) join the list as they are asked for.
    kit.AnswerAll();
    // Repeats until the queue is empty, so that no callback is left over for the next input.
    while (GameCenter::CountQueuedGameCenterCallbacks() != 0)
        GameCenter::ExecuteGameCenterCallbacks();

    // A photo's texture is exactly as large as its pixels, or there is none.
    for (const auto& [object, player] : kit.players)
        if (Texture2D* texture = GameCenter::GCImageToTexture2DNative(player.photo))
        {
            // Four bytes a pixel: 4 by 4 needs exactly 64. The casts make the product size_t, so
            // it can't overflow an int.
            if (size_t(texture->GetDataWidth()) * size_t(texture->GetDataHeight()) * 4 != player.photo.pixels.size())
                abort();
            DestroySingleObject(texture);
        }
    return 0;
}
