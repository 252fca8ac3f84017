// The sample game end to end without a window: the player started on the data folder that the
// sample-game writer makes loads the first scene with its objects, binds the scripts to them and
// runs their Start and Update with the scene's clock, and ends cleanly; and game scripts beside the
// sample game's own meet what a game maker's scripts and data folders bring.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include <zlib.h>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
class SampleGameHeadless : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        // The player beside its data folder, "Game_Data", as a game ships them.
        m_Executable = m_Folder.PathOf("Game.x86_64");
        if (link(LUMBREL_PATH, m_Executable.c_str()) != 0)
        {
            std::ifstream in(LUMBREL_PATH, std::ios::binary);
            std::ofstream out(m_Executable, std::ios::binary);
            out << in.rdbuf();
        }
        chmod(m_Executable.c_str(), 0755);
        WriteGame({});
    }

    // The sample game with these objects beside its own, each with scripts of the player tests'
    // script assembly (written over the game that SetUp wrote).
    void WriteGame(const std::vector<SampleGameOptions::ScriptedObject>& objects, bool crate = false,
                   int fallingBoxes = 0)
    {
        SampleGameOptions options;
        options.linkRuntime = true;
        options.crate = crate;
        options.fallingBoxes = fallingBoxes;
        if (!objects.empty())
        {
            options.extraAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
            options.extraNamespace = "PlayerScripts";
            options.extraScriptedObjects = objects;
        }
        std::string error;
        ASSERT_TRUE(WriteSampleGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    }

    ProgramResult Run(const std::vector<std::string>& extra, const std::map<std::string, std::string>& environment = {})
    {
        ProgramOptions options;
        options.environment = {{"HOME", m_Folder.PathOf("home")},
                               {"XDG_CONFIG_HOME", m_Folder.PathOf("config")},
                               {"DISPLAY", ":255"},
                               {"TAVLO_LOG_FILE", ""}};
        options.environment.insert(environment.begin(), environment.end());
        options.timeoutSeconds = 120;
        std::vector<std::string> arguments = {"-batchmode", "-nographics", "-logfile"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return RunProgram(m_Executable, arguments, options);
    }

    // The web game with the script class, run against the server: "/greeting" answers with the
    // status, a header "X-Probe: yes" and a text, "/form" with "saved".
    ProgramResult RunWebGame(LoopbackHttpServer& server, const char* scriptClass, const char* greetingStatus)
    {
        LoopbackHttpServer::Response greeting;
        greeting.status = greetingStatus;
        greeting.headers = "X-Probe: yes\r\n";
        greeting.body = "hello from the loopback";
        server.SetResponse("/greeting", greeting);
        LoopbackHttpServer::Response saved;
        saved.body = "saved";
        server.SetResponse("/form", saved);
        std::string error;
        EXPECT_TRUE(WriteWebGame(m_Folder.PathOf("Game_Data"), &error, scriptClass)) << error;
        return Run({"-frame-step", "0.02", "-quit-after-frames", "3000"}, {{"WEB_PROBE_URL", server.Url("/greeting")}});
    }

    TemporaryFolder m_Folder;
    std::string m_Executable;
};

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::string SampleGameFixed(double value)
{
    char text[64];
    snprintf(text, sizeof(text), "%.3f", value);
    return text;
}

TEST_F(SampleGameHeadless, TheScriptsStartAndTurnTheCubeByTheFrameTimeUntilTheGameQuits)
{
    // The scripts' number formatting threw TypeInitializationException: the data folder lacked the
    // runtime's native helper, and the runtime, opened locally, could not have bound a copy of it.
    // Fixed frame steps make the clock, and so the turn, exact: 25 steps of 0.02 s.
    const int frames = 25;
    const double step = 0.02;
    const ProgramResult result =
        Run({"-frame-step", "0.02", "-quit-after-frames", "100", "-sample-game-report", std::to_string(frames)});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_NE(std::string::npos, log.find("Loading " + m_Folder.PathOf("Game_Data/Managed/SampleGame.dll"))) << log;
    EXPECT_NE(std::string::npos, log.find("Turner started on Turning Cube\n")) << log;
    EXPECT_NE(std::string::npos, log.find("ArrowKeyMover started on Moving Cube\n")) << log;
    const double turned = kSampleGameTurnerDegreesPerSecond * step * frames;
    EXPECT_NE(std::string::npos,
              log.find("Turner Turning Cube: 25 frames in " + SampleGameFixed(step * frames) + " s, turned " +
                       SampleGameFixed(turned) + " degrees, now at " + SampleGameFixed(turned) + "\n"))
        << log;
    // No key is down: the second cube stays where the scene put it.
    EXPECT_NE(std::string::npos, log.find("ArrowKeyMover Moving Cube: 25 frames, at (1.750, -0.500, 0.000)\n")) << log;
    // The game itself quit, one frame after the reports, before the frame limit.
    EXPECT_EQ(std::string::npos, log.find("Closing after 100 frames")) << log;
    for (const char* fault :
         {"Could not produce class", "script on this Behaviour is missing", "Exception", "Failed to load"})
        EXPECT_EQ(std::string::npos, log.find(fault)) << fault << "\n" << log;
}

TEST_F(SampleGameHeadless, WithoutTheReportSwitchTheGameRunsOnUntilTheFrameLimit)
{
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "12"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.output.find("Closing after 12 frames")) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("Turner started")) << result.output;
}

// A string or a game object sent to a method taking an int or a float was unboxed as a number
// before its kind was looked at: the runtime's own assertion ended the player.
TEST_F(SampleGameHeadless, ArgumentsThatFitNoNumberParameterAreLoggedAndTheGameGoesOn)
{
    WriteGame({{"Messages", {"MessageReceiver", "MessageSender"}}});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "3"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    // The pairs that fit are converted.
    EXPECT_NE(std::string::npos, log.find("TakesInt got 2\n")) << log;
    EXPECT_NE(std::string::npos, log.find("TakesFloat got hundredths 300\n")) << log;
    EXPECT_NE(std::string::npos, log.find("MessageSender went on after every call\n")) << log;
    // The four that do not go by name through reflection, which finds no method to take them.
    EXPECT_EQ(2u, Count(log, "MissingMethodException: Method 'PlayerScripts.MessageReceiver.TakesInt' not found.\n"))
        << log;
    EXPECT_EQ(2u, Count(log, "MissingMethodException: Method 'PlayerScripts.MessageReceiver.TakesFloat' not found.\n"))
        << log;
    EXPECT_EQ(1u, Count(log, "TakesInt got")) << log;
    EXPECT_EQ(1u, Count(log, "TakesFloat got")) << log;
}

// A behaviour stored without its script's fields (an older data folder) was read with the streamed
// reader past its bytes: the scene file reported as corrupted and every field zeroed.
TEST_F(SampleGameHeadless, FieldsAbsentFromTheStoredBehaviourKeepTheirClassDefaults)
{
    // Two objects, so that a comparison made once for all behaviours would show on the second too.
    WriteGame({{"First Defaults", {"FieldDefaults"}}, {"Second Defaults", {"FieldDefaults"}}});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "3"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(2u, Count(log, "FieldDefaults count 7 label seven values 3 after 11\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("is corrupted")) << log;
    EXPECT_EQ(std::string::npos, log.find("different serialization layout")) << log;
}
// An Animator of the data folder loads with its stored settings and a game script reaches it: the
// hash of a name, a parameter its controller lacks (0, nothing logged), a speed that holds.
TEST_F(SampleGameHeadless, AScriptReachesTheAnimatorItsSceneStored)
{
    SampleGameOptions::ScriptedObject animated{"Animated", {"AnimatorProbe"}};
    animated.animatorCullingMode = 1;
    WriteGame({animated});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "5"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    const int speedHash = int(crc32(0, reinterpret_cast<const Bytef*>("Speed"), 5));
    EXPECT_NE(std::string::npos, log.find("AnimatorProbe culling 1 initialized True hash " + std::to_string(speedHash) +
                                          " missing 0\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("AnimatorProbe frame 3 speed hundredths 150\n")) << log;
    for (const char* fault : {"Could not produce class", "Exception", "Parameter", "Jump"})
        EXPECT_EQ(std::string::npos, log.find(fault)) << fault << "\n" << log;
}

// A stored controller plays its default state's stored clip: the cube's position follows the clip
// frame by frame; the trigger its script sets fades it over to the resting state's clip.
TEST_F(SampleGameHeadless, AStoredControllerMovesItsCubeByItsStoredClipsAndATriggerChangesItsState)
{
    AnimatedGameOptions options;
    options.scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    options.scriptNamespace = "PlayerScripts";
    options.scriptClass = "AnimatedPositionProbe";
    std::string error;
    ASSERT_TRUE(WriteAnimatedGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "30"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    std::map<int, int> x;
    const std::regex line("AnimatedPositionProbe frame ([0-9]+) x (-?[0-9]+)\n");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        x[std::stoi((*it)[1])] = std::stoi((*it)[2]);
    ASSERT_EQ(30u, x.size()) << log;
    // Frame n has played n steps of 0.02 s of the sliding clip: x = 2 t. The trigger set after
    // frame 10 begins the 0.25 s transition in frame 11: from then on the cube fades from the
    // sliding clip (which plays on) to the resting one by 0.02 / 0.25 = 0.08 a frame, and once the
    // fade has passed 1 (frame 24) the resting clip alone holds it at 0.
    for (const auto& [frame, hundredThousandths] : x)
    {
        const double slide = kAnimatedGameSlideEnd.x * frame * 0.02 / kAnimatedGameSlideSeconds;
        const double fade = frame <= 10 ? 0.0 : std::min(1.0, (frame - 11) * 0.08);
        const double expected = frame >= 24 ? 0.0 : slide * (1.0 - fade);
        EXPECT_NEAR(expected * 100000.0, hundredThousandths, 3.0) << "frame " << frame;
    }
    EXPECT_NE(std::string::npos, log.find("AnimatedPositionProbe speed hundredths 100 missing 0\n")) << log;
    // The script sees the layer in its transition from the frame the fade began to the frame it
    // ended; the controller has one layer, whole, and a layer past it is warned about and false.
    std::vector<std::string> transitions;
    const std::regex transition("AnimatedPositionProbe transition (True|False) at frame ([0-9]+)\n");
    for (std::sregex_iterator it(log.begin(), log.end(), transition), end; it != end; ++it)
        transitions.push_back(std::string((*it)[1]) + " " + std::string((*it)[2]));
    EXPECT_EQ((std::vector<std::string>{"True 11", "False 24"}), transitions) << log;
    EXPECT_NE(std::string::npos,
              log.find("AnimatedPositionProbe layers 1 weight hundredths 100 layer 1 in transition False\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("Invalid Layer Index '1'")) << log;
    for (const char* fault : {"Exception", "cannot be played", "not valid"})
        EXPECT_EQ(std::string::npos, log.find(fault)) << fault << "\n" << log;
}

// The clips' stored events reach the cube's script at their times, each once, with the argument of
// the kind its method takes; a method of a kind events cannot pass is refused, and the sliding
// clip's events after the fade left it never come.
TEST_F(SampleGameHeadless, AStoredClipsEventsCallTheAnimatedObjectsScriptAtTheirTimes)
{
    AnimatedGameOptions options;
    options.scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    options.scriptNamespace = "PlayerScripts";
    options.scriptClass = "AnimatedPositionProbe";
    std::string error;
    ASSERT_TRUE(WriteAnimatedGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "40"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    std::vector<std::string> events;
    const std::regex line("AnimatedPositionProbe event ([^\n]*)\n");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        events.push_back((*it)[1]);
    // An event at time t comes in the step that passed it: step n covers ((n - 1) 0.02, n 0.02], and
    // the script's LateUpdate has counted n - 1 frames by then. The trigger set after frame 10
    // enters the resting state in step 11 (its event at 0 comes at once); the fade leaves the
    // sliding clip in step 24 (0.48 s), so its event at 0.55 never comes.
    const std::vector<std::string> expected = {
        "SlideStarted after frame 0", "SlideFloat 150 after frame 5",  "SlideString door after frame 7",
        "SlideInt 7 after frame 10",  "RestStarted after frame 10",    "SlideEnum Open after frame 15",
        "SlideObject White after frame 16"};
    EXPECT_EQ(expected, events) << log;
    const std::string refused = "Failed to call AnimationEvent SlideBool of class AnimatedPositionProbe.\nThe "
                                "function must have either 0 or 1 parameters and the parameter can only be: "
                                "string, float, int, enum, Object and AnimationEvent.";
    const size_t first = log.find(refused);
    EXPECT_NE(std::string::npos, first) << log;
    EXPECT_EQ(std::string::npos, log.find(refused, first + 1)) << "refused more than once\n" << log;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
}

// The player starts its real-time GI module with the runtime and takes it down at the quit: a
// script's synchronous mode and indirect scale hold, and the game ends cleanly.
TEST_F(SampleGameHeadless, AScriptReachesTheRealtimeGIModuleOfThePlayer)
{
    WriteGame({{"GI Probe", {"RealtimeGIProbe"}}});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "20"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_NE(std::string::npos, log.find("RealtimeGIProbe synchronous True scale hundredths 200\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
}

TEST_F(SampleGameHeadless, BodiesFallByTheStepsAndAnInterpolatedOneBlendsBetweenThemInFrames)
{
    // Frames of 0.005 s, fixed steps of 0.02 s: four frames to a step.
    WriteGame({{"Stepped", {"HeightReporter"}, 10.0f, 0}, {"Blended", {"HeightReporter"}, 10.0f, 1}});
    const ProgramResult result = Run({"-frame-step", "0.005", "-quit-after-frames", "60"});
    ASSERT_FALSE(result.timedOut) << result.output;
    const std::string& log = result.output;
    const double y0 = 10.0, g = -9.81, h = 0.02;
    // The height after n steps of the solver's integration (velocity first, then position).
    auto fallen = [&](int n) { return y0 + g * h * h * n * (n + 1) / 2.0; };

    // Scripts' fixed updates run before the world steps: the n-th sees n - 1 steps written back.
    std::map<int, double> stepped;
    const std::regex fixedLine("Stepped fixed ([0-9]+) y (-?[0-9.]+)\n");
    for (std::sregex_iterator it(log.begin(), log.end(), fixedLine), end; it != end; ++it)
        stepped[std::stoi((*it)[1])] = std::stod((*it)[2]);
    ASSERT_EQ(10u, stepped.size()) << log;
    for (const auto& [n, y] : stepped)
        EXPECT_NEAR(fallen(n - 1), y, 2e-5) << n << "\n" << log;

    // A frame at time T follows the steps of fixed times 0, h, ... up to floor(T / h) * h; from the
    // second step on it lies on the blend between the last two, at the fraction of a step since.
    const std::regex frameLine("Blended frame ([0-9.]+) y (-?[0-9.]+)\n");
    int frames = 0, between = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), frameLine), end; it != end; ++it)
    {
        const double time = std::stod((*it)[1]), y = std::stod((*it)[2]);
        const int last = int(std::floor(time / h + 1e-6));
        const double t = (time - last * h) / h;
        const double expected = last < 1 ? fallen(1) : fallen(last) * (1.0 - t) + fallen(last + 1) * t;
        EXPECT_NEAR(expected, y, 2e-5) << time << "\n" << log;
        ++frames;
        between += t > 0.01 ? 1 : 0;
    }
    EXPECT_EQ(40, frames) << log;
    EXPECT_GT(between, 20) << log;
}
} // namespace

namespace
{
// A box with a 2D body falls onto a ground box without one: both sides hear one enter with the
// two contact points and normals pointing at themselves, the box comes to rest on the ground and
// sleeps, and the stays end with its sleep.
TEST_F(SampleGameHeadless, ABoxFallsOntoTheGroundAndItsScriptHearsOneCollisionEnter)
{
    SampleGameOptions::ScriptedObject ground{"Ground", {"CollisionReporter"}, 0.0f, -1, 10.0f, 1.0f};
    SampleGameOptions::ScriptedObject box{"Box", {"CollisionReporter"}, 3.0f, 0, 1.0f, 1.0f};
    WriteGame({ground, box});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "200"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "Box enter Ground contacts 2 normal 0.000 1.000 receiver Box enabled True\n")) << log;
    EXPECT_EQ(1u, Count(log, "Ground enter Box contacts 2 normal -0.000 -1.000 receiver Ground enabled True\n") +
                      Count(log, "Ground enter Box contacts 2 normal 0.000 -1.000 receiver Ground enabled True\n"))
        << log;
    EXPECT_EQ(0u, Count(log, " exit ")) << log;

    const std::regex frameLine("Box frame 200 y (-?[0-9.]+) stays ([0-9]+) last stay frame (-?[0-9]+)\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, frameLine)) << log;
    // Resting half its height above the ground's top (at 0.5), within the solver's skin and slop.
    EXPECT_NEAR(1.0, std::stod(match[1]), 0.02) << log;
    EXPECT_GT(std::stoi(match[2]), 0) << log;
    // Asleep well before the end: no stays since.
    EXPECT_LT(std::stoi(match[3]), 150) << log;
}

// A script adds a particle system, emits a burst into it and reads it back while the player steps it.
TEST_F(SampleGameHeadless, AScriptEmitsABurstAndReadsItsParticlesUntilTheyDie)
{
    WriteGame({{"Particles", {"ParticleCountLogger"}}});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "301"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "ParticleCountLogger frame 5: 30 particles, playing True\n")) << log;
    EXPECT_EQ(1u, Count(log, "ParticleCountLogger frame 300: 0 particles, playing False\n")) << log;
}
} // namespace

namespace
{
// A box falls from 5 m onto a flat ground box: its script hears "OnCollisionEnter" once, naming the
// ground, when the fall of 4 m to the ground's top face has taken sqrt(2 h / g); it never leaves,
// and by the 200th step it rests on the ground at its half height above the top face, asleep.
TEST_F(SampleGameHeadless, ABoxFallsOntoTheGroundHearsTheCollisionOnceAndSleepsThere)
{
    SampleGameOptions::ScriptedObject ground{"Ground", {}, 0.0f};
    ground.boxColliderSize = Vector3f(20.0f, 1.0f, 20.0f);
    SampleGameOptions::ScriptedObject box{"Box", {"BodyCollisionReporter"}, 5.0f};
    box.boxColliderSize = Vector3f(1.0f, 1.0f, 1.0f);
    box.rigidbodyInterpolation = 0;
    WriteGame({ground, box});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "230"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    const std::regex enterLine("Box OnCollisionEnter ([A-Za-z]+) at ([0-9.]+) contacts ([0-9]+) normal y (-?[0-9.]+) "
                               "this ([A-Za-z]+)\n");
    std::smatch enter;
    ASSERT_TRUE(std::regex_search(log, enter, enterLine)) << log;
    EXPECT_EQ("Ground", enter[1].str());
    EXPECT_NEAR(std::sqrt(2.0 * 4.0 / 9.81), std::stod(enter[2].str()), 0.03) << log;
    EXPECT_GE(std::stoi(enter[3].str()), 1);
    EXPECT_NEAR(1.0, std::stod(enter[4].str()), 0.01) << log; // the ground pushes the box up
    EXPECT_EQ("Box", enter[5].str());
    EXPECT_EQ(1u, Count(log, "OnCollisionEnter")) << log;
    EXPECT_EQ(0u, Count(log, "OnCollisionExit")) << log;
    const std::regex restLine("Box step 200 y (-?[0-9.]+) sleeping (True|False)\n");
    std::smatch rest;
    ASSERT_TRUE(std::regex_search(log, rest, restLine)) << log;
    EXPECT_NEAR(1.0, std::stod(rest[1].str()), 0.01) << log;
    EXPECT_EQ("True", rest[2].str()) << log;
}
} // namespace

namespace
{
// The sample game's crate falls through its trigger volume onto the ground and bounces on its
// bouncy material (its first flight is the bounciness's, 0.6 of its landing speed), each flight
// shorter than the one before, until it is too slow to bounce and comes to rest flat on the ground
// near where it fell, where its script says how many bounces it counted. Each bounce is told with
// the middle of its contacts, where the dust goes up, and shown on the bounce label; at rest it opens
// the door.
// Two runs with the same frame step tell the same story to the last digit.
TEST_F(SampleGameHeadless, TheCrateFallsThroughTheTriggerBouncesAndComesToRestTheSameWayTwice)
{
    WriteGame({}, true);
    std::vector<std::string> stories;
    for (int run = 0; run < 2; ++run)
    {
        const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "300"});
        ASSERT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        const std::string& log = result.output;

        std::vector<double> bounces;
        const std::regex bounceLine("Crate bounce ([0-9]+) on Ground at ([0-9.]+) point (-?[0-9.]+) (-?[0-9.]+) "
                                    "(-?[0-9.]+)\n");
        std::vector<Vector3f> points;
        for (std::sregex_iterator it(log.begin(), log.end(), bounceLine), end; it != end; ++it)
        {
            EXPECT_EQ(int(bounces.size()) + 1, std::stoi((*it)[1])) << log;
            bounces.push_back(std::stod((*it)[2]));
            points.emplace_back(std::stof((*it)[3]), std::stof((*it)[4]), std::stof((*it)[5]));
        }
        // Falls 3.25 m to its first touch; 7.98 m/s then, and a bounce only above 2 m/s.
        ASSERT_GE(bounces.size(), 3u) << log;
        EXPECT_NEAR(std::sqrt(2.0 * 3.25 / 9.81), bounces[0], 0.03) << log;
        // The dust goes up from the middle of the contacts: under the crate on the ground's top.
        EXPECT_NEAR(kSampleGameCrateStart.x, points[0].x, 0.02) << log;
        EXPECT_NEAR(kSampleGameCrateStart.z, points[0].z, 0.02) << log;
        for (const Vector3f& point : points)
            EXPECT_NEAR(kSampleGameGroundTop, point.y, 0.02) << log;
        EXPECT_NEAR(2.0 * 0.6 * std::sqrt(2.0 * 3.25 * 9.81) / 9.81, bounces[1] - bounces[0], 0.08) << log;
        // Later flights are shorter still (the landings after the first are no longer flat: the
        // crate tips and spins, so their heights are not the bounciness's alone).
        for (size_t i = 2; i < bounces.size(); ++i)
            EXPECT_LT(bounces[i] - bounces[i - 1], bounces[i - 1] - bounces[i - 2]) << i << "\n" << log;

        // Its bottom meets the trigger's top after a fall of 1 m, and it is out below before it lands.
        const std::regex enterLine("Crate entered Trigger Volume at ([0-9.]+)\n");
        const std::regex exitLine("Crate left Trigger Volume at ([0-9.]+)\n");
        std::smatch enter, exit;
        ASSERT_TRUE(std::regex_search(log, enter, enterLine)) << log;
        ASSERT_TRUE(std::regex_search(log, exit, exitLine)) << log;
        EXPECT_NEAR(std::sqrt(2.0 / 9.81), std::stod(enter[1]), 0.03) << log;
        EXPECT_LT(std::stod(exit[1]), bounces[0]) << log;
        EXPECT_EQ(1u, Count(log, "Crate entered ")) << log;
        EXPECT_EQ(1u, Count(log, "Crate left ")) << log;

        const std::regex restLine("Crate came to rest at (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) after ([0-9]+) bounces\n");
        std::smatch rest;
        ASSERT_TRUE(std::regex_search(log, rest, restLine)) << log;
        EXPECT_EQ(1u, Count(log, "Crate came to rest")) << log;
        EXPECT_NEAR(kSampleGameCrateStart.x, std::stod(rest[1]), 0.4) << log;
        EXPECT_NEAR(kSampleGameGroundTop + kSampleGameCrateSize * 0.5, std::stod(rest[2]), 0.02) << log;
        EXPECT_NEAR(kSampleGameCrateStart.z, std::stod(rest[3]), 0.4) << log;
        EXPECT_EQ(bounces.size(), size_t(std::stoi(rest[4]))) << log;
        // The label shows each count in turn, also headless (its text laid out with nothing drawn).
        std::vector<int> shown;
        const std::regex labelLine("Label shows Bounces: ([0-9]+) at frame [0-9]+\n");
        for (std::sregex_iterator it(log.begin(), log.end(), labelLine), end; it != end; ++it)
            shown.push_back(std::stoi((*it)[1]));
        ASSERT_EQ(bounces.size() + 1, shown.size()) << log;
        for (size_t i = 0; i < shown.size(); ++i)
            EXPECT_EQ(int(i), shown[i]) << log;
        // Once at rest the crate opens the door: its Animator's stored controller takes the trigger,
        // and the door slides from its closed place (held until then) over the transition's second,
        // 50 frames, to its open place.
        std::smatch opens, starts, open;
        ASSERT_TRUE(std::regex_search(log, opens, std::regex("Crate opens the door at frame ([0-9]+)\n"))) << log;
        ASSERT_TRUE(std::regex_search(log, starts, std::regex("Door starts to open at frame ([0-9]+)\n"))) << log;
        ASSERT_TRUE(std::regex_search(log, open, std::regex("Door is open at x (-?[0-9.]+) at frame ([0-9]+)\n")))
            << log;
        EXPECT_GT(size_t(starts.position(0)), log.find("Crate came to rest at ")) << "the door moved before";
        EXPECT_EQ(std::stoi(opens[1]) + 1, std::stoi(starts[1])) << log;
        EXPECT_NEAR(kSampleGameDoorClosed.x - kSampleGameDoorTravel, std::stod(open[1]), 0.001) << log;
        EXPECT_NEAR(std::stoi(opens[1]) + kSampleGameDoorSeconds / 0.02, std::stoi(open[2]), 2) << log;

        std::string story;
        const std::regex crateLine("Crate [^\n]*\n");
        for (std::sregex_iterator it(log.begin(), log.end(), crateLine), end; it != end; ++it)
            story += it->str();
        stories.push_back(story);
    }
    EXPECT_EQ(stories[0], stories[1]);
}
// The physics frame benchmark's scene, smaller: its boxes fall from three heights onto the ground;
// after 20 frames of 0.02 s those dropped from 1 and 1.5 units are still falling, so at most the
// third dropped from 0.5 units rests, and by 150 frames (the benchmark's check) every box does.
TEST_F(SampleGameHeadless, TheFallingBoxesAllComeToRestAndTheirCounterCountsOnlyThoseAtRest)
{
    const int boxes = 3 * kSampleGameFallingBoxColumns;
    WriteGame({}, false, boxes);
    const struct
    {
        int frames;
        int fewestResting, mostResting;
    } cases[] = {{20, 0, boxes / 3}, {150, boxes, boxes}};
    const std::regex counted("RestCounter: ([0-9]+) of ([0-9]+) bodies rest after ([0-9]+) frames\n");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.frames);
        const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "400", "-sample-game-report",
                                          std::to_string(c.frames)});
        ASSERT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        std::smatch match;
        ASSERT_TRUE(std::regex_search(result.output, match, counted)) << result.output;
        EXPECT_EQ(std::to_string(boxes), match[2].str());
        EXPECT_EQ(std::to_string(c.frames), match[3].str());
        const int resting = std::stoi(match[1].str());
        EXPECT_GE(resting, c.fewestResting);
        EXPECT_LE(resting, c.mostResting);
    }
}
} // namespace

namespace
{
class PhysicsGameHeadless : public SampleGameHeadless
{
protected:
    void WritePhysics(const std::vector<PhysicsGameObject>& objects)
    {
        std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
        std::string error;
        ASSERT_TRUE(WritePhysicsGame(m_Folder.PathOf("Game_Data"), objects, &error)) << error;
    }
    // The ground's top at y = 0, a trigger zone (y 2.5 to 3.5) that a ball dropped from 6 falls
    // through onto the ground, a probe above both that casts its rays at step 120, and a box on the
    // side that its script drives.
    std::vector<PhysicsGameObject> Scene()
    {
        PhysicsGameObject ground{"Ground", Vector3f(0.0f, -0.5f, 0.0f), Vector3f(20.0f, 1.0f, 20.0f)};
        PhysicsGameObject zone{"Zone", Vector3f(0.0f, 3.0f, 0.0f), Vector3f(4.0f, 1.0f, 4.0f)};
        zone.isTrigger = true;
        zone.classNames = {"TriggerStayReporter"};
        PhysicsGameObject ball{"Ball", Vector3f(0.0f, 6.0f, 0.0f)};
        ball.sphereRadius = 0.5f;
        ball.rigidbody = true;
        ball.classNames = {"RestReporter"};
        PhysicsGameObject probe{"Probe", Vector3f(0.0f, 10.0f, 0.0f)};
        probe.classNames = {"RayProbe"};
        PhysicsGameObject sled{"Sled", Vector3f(6.0f, 5.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)};
        sled.rigidbody = true;
        sled.useGravity = false;
        sled.classNames = {"BodyDriver"};
        return {ground, zone, ball, probe, sled};
    }
};

// A ball falls through a trigger zone whose script handles "OnTriggerStay": the zone hears one
// enter, a stay in that step and every step until the one before its one exit, and none after.
TEST_F(PhysicsGameHeadless, ABallFallingThroughATriggerIsHeardStayingEveryStepItIsInside)
{
    WritePhysics(Scene());
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "210"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "Zone OnTriggerEnter Ball\n")) << log;
    EXPECT_EQ(1u, Count(log, "Zone OnTriggerExit Ball\n")) << log;
    const std::regex summary("Zone enter (-?[0-9]+) exit (-?[0-9]+) stays ([0-9]+) first (-?[0-9]+) last (-?[0-9]+)\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, summary)) << log;
    const int enter = std::stoi(match[1]), exit = std::stoi(match[2]), stays = std::stoi(match[3]),
              first = std::stoi(match[4]), last = std::stoi(match[5]);
    // The bottom reaches the zone's top after a fall of 2 m, the top leaves its bottom after 4 m.
    EXPECT_NEAR(std::sqrt(2.0 * 2.0 / 9.81) / 0.02, enter, 2.0) << log;
    EXPECT_NEAR(std::sqrt(2.0 * 4.0 / 9.81) / 0.02, exit, 2.0) << log;
    EXPECT_EQ(enter, first) << log;
    EXPECT_EQ(exit - 1, last) << log;
    EXPECT_EQ(last - first + 1, stays) << log;
    // The sphere rests on the ground at its radius, asleep.
    const std::regex rest("Ball step 200 y (-?[0-9.]+) sleeping (True|False)\n");
    ASSERT_TRUE(std::regex_search(log, match, rest)) << log;
    EXPECT_NEAR(0.5, std::stod(match[1]), 0.01) << log;
    EXPECT_EQ("True", match[2].str()) << log;
}

// Rays from the probe: the nearest hit is the trigger zone (queries hit triggers by default),
// ignoring triggers the resting ball's top with its body, a short ray nothing, and the all-hits
// form zone, ball and ground in that order.
TEST_F(PhysicsGameHeadless, AScriptsRaysMeetTheTriggerTheBallAndTheGround)
{
    WritePhysics(Scene());
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "130"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "RayProbe nearest Zone at 6.500 normal y 1.00 body none\n")) << log;
    const std::regex solid("RayProbe solid Ball at ([0-9.]+) normal y ([0-9.]+) body Ball\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, solid)) << log;
    EXPECT_NEAR(9.0, std::stod(match[1]), 0.01) << log;
    EXPECT_NEAR(1.0, std::stod(match[2]), 0.01) << log;
    EXPECT_EQ(1u, Count(log, "RayProbe short False\n")) << log;
    EXPECT_EQ(1u, Count(log, "RayProbe all Zone Ball Ground\n")) << log;
}

// A script drives a body of mass 2 without gravity: a velocity change of 2 moves it at 2, an
// impulse of 1 at 0.5; made kinematic, an impulse moves it not at all; dynamic again with gravity,
// it falls by the semi-implicit closed form over 10 steps.
TEST_F(PhysicsGameHeadless, AScriptsForcesVelocityKinematicAndGravityCallsMoveTheBody)
{
    WritePhysics(Scene());
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "30"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "Sled step 2 velocity 2.00 0.00 x 6.040 y 5.000 kinematic False gravity False\n")) << log;
    EXPECT_EQ(1u, Count(log, "Sled step 3 velocity 0.50 0.00 x 6.050 y 5.000 kinematic False gravity False\n")) << log;
    EXPECT_EQ(1u, Count(log, "Sled step 10 velocity 0.00 0.00 x 6.050 y 5.000 kinematic True gravity False\n")) << log;
    const double fallen = 9.81 * 0.02 * 0.02 * 10 * 11 / 2.0;
    const std::regex falling("Sled step 20 velocity 0.00 (-?[0-9.]+) x 6.050 y (-?[0-9.]+) kinematic False gravity True\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, falling)) << log;
    EXPECT_NEAR(-9.81 * 0.02 * 10, std::stod(match[1]), 0.01) << log;
    EXPECT_NEAR(5.0 - fallen, std::stod(match[2]), 0.002) << log;
}
} // namespace

namespace
{
// A script asks the 2D world of a game's scene: rays hit the colliders in their way, nearest first,
// with the point, normal, distance and fraction of each; a ray into the empty side is false and
// names no collider; a 3D ray from the camera's side picks the collider where it crosses its
// depth; overlaps find the colliders under a point and in a circle; shapes swept along stop where
// they first touch.
TEST_F(SampleGameHeadless, AScriptRaycastsThe2DWorldAndGetsItsHits)
{
    Physics2DGameOptions options;
    Physics2DGameOptions::Object ground{"Ground", Vector3f(0.0f, 0.0f, 0.0f)};
    ground.boxWidth = 10.0f;
    ground.boxHeight = 1.0f;
    Physics2DGameOptions::Object post{"Post", Vector3f(7.0f, 0.0f, 0.0f)};
    post.boxWidth = post.boxHeight = 1.0f;
    Physics2DGameOptions::Object caster{"Caster", Vector3f(0.0f, 5.0f, 0.0f)};
    caster.scriptClasses = {"Raycaster2D"};
    options.objects = {ground, post, caster};
    std::string error;
    ASSERT_TRUE(WritePhysics2DGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "5"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "Raycaster2D down Ground point 0.000 0.500 normal 0.000 1.000 distance 4.500 "
                             "fraction 0.450\n"))
        << log;
    EXPECT_EQ(1u, Count(log, "Raycaster2D across 2 Ground 3.000 Post 14.500\n")) << log;
    EXPECT_EQ(1u, Count(log, "Raycaster2D up hit False collider null True\n")) << log;
    EXPECT_EQ(1u, Count(log, "Raycaster2D picked Ground distance 10.000\n")) << log;
    EXPECT_EQ(1u, Count(log, "Raycaster2D under Post around 2\n")) << log;
    // A circle swept down stops with its centre its radius above the ground's top (within the
    // skins), touching it there.
    EXPECT_EQ(1u, Count(log, "Raycaster2D circle cast Ground centroid y 1.0 point y 0.50 normal y 1.00\n")) << log;
    EXPECT_EQ(1u, Count(log, "Raycaster2D box cast 2 first Ground\n")) << log;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}
} // namespace

namespace
{
// Two small balls fall side by side at the solver's top speed (2 m a step) onto a thin ground slab:
// the one whose body is continuous hears the ground and rests on it, the discrete one jumps through
// it and falls on unheard.
TEST_F(SampleGameHeadless, AFastContinuousBallStopsOnAThinGroundThatADiscreteOneFallsThrough)
{
    Physics2DGameOptions options;
    Physics2DGameOptions::Object ground{"Ground", Vector3f(0.0f, 0.0f, 0.0f)};
    ground.boxWidth = 20.0f;
    ground.boxHeight = 0.1f;
    Physics2DGameOptions::Object bullet{"Continuous", Vector3f(-2.0f, 30.0f, 0.0f), 0, 100.0f, 1};
    bullet.circleRadius = 0.1f;
    bullet.scriptClasses = {"FallReporter2D"};
    Physics2DGameOptions::Object discrete = bullet;
    discrete.name = "Discrete";
    discrete.position.x = 2.0f;
    discrete.collisionDetection = 0;
    options.objects = {ground, bullet, discrete};
    std::string error;
    ASSERT_TRUE(WritePhysics2DGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "55"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "FallReporter2D Continuous enter Ground\n")) << log;
    EXPECT_EQ(0u, Count(log, "FallReporter2D Discrete enter")) << log;
    const std::regex frameLine("FallReporter2D (Continuous|Discrete) frame 50 y (-?[0-9.]+)\n");
    std::map<std::string, double> heights;
    for (std::sregex_iterator it(log.begin(), log.end(), frameLine), end; it != end; ++it)
        heights[(*it)[1]] = std::stod((*it)[2]);
    ASSERT_EQ(2u, heights.size()) << log;
    // Resting on the slab's top (0.05) by its radius, within the solver's skin and slop.
    EXPECT_NEAR(0.15, heights["Continuous"], 0.02) << log;
    EXPECT_LT(heights["Discrete"], -10.0) << log;
}
} // namespace

namespace
{
// A bob on a distance joint to a ground point swings down keeping its distance; a wheel on a hinge
// with a motor stays on its pivot and turns at the motor's speed.
TEST_F(SampleGameHeadless, ADistanceJointKeepsItsBobOnItsCircleAndAHingeMotorTurnsItsWheel)
{
    Physics2DGameOptions options;
    Physics2DGameOptions::Object bob{"Bob", Vector3f(3.0f, 5.0f, 0.0f), 0};
    bob.circleRadius = 0.25f;
    bob.jointType = 1;
    bob.connectedAnchor = Vector2f(0.0f, 5.0f);
    bob.scriptClasses = {"JointReporter2D"};
    Physics2DGameOptions::Object wheel{"Wheel", Vector3f(-3.0f, 5.0f, 0.0f), 0, 0.0f};
    wheel.circleRadius = 0.5f;
    wheel.jointType = 2;
    wheel.hingeMotorSpeed = 45.0f;
    wheel.scriptClasses = {"JointReporter2D"};
    options.objects = {bob, wheel};
    std::string error;
    ASSERT_TRUE(WritePhysics2DGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "55"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    const std::regex line("JointReporter2D (Bob|Wheel) x (-?[0-9.]+) y (-?[0-9.]+) angle (-?[0-9.]+)\n");
    std::map<std::string, std::array<double, 3>> seen;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        seen[(*it)[1]] = {std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])};
    ASSERT_EQ(2u, seen.size()) << log;
    const auto& b = seen["Bob"];
    EXPECT_NEAR(3.0, std::hypot(b[0], b[1] - 5.0), 0.02) << log;
    EXPECT_LT(b[1], 3.0) << log; // well on its way down
    const auto& w = seen["Wheel"];
    EXPECT_NEAR(-3.0, w[0], 1e-3) << log;
    EXPECT_NEAR(5.0, w[1], 1e-3) << log;
    // About 49 steps of 0.02 s at 45 degrees per second: the motor turns the ground relative to the
    // wheel (its own body is the joint's first), so the wheel turns clockwise.
    EXPECT_NEAR(-45.0 * 0.98, w[2], 2.0) << log;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}
} // namespace

namespace
{
class NavMeshGameHeadless : public SampleGameHeadless
{
protected:
    // Ten agents in a column of the left room, a unit apart, each bound for its mirror image in the
    // right room: all of them have to pass the door, and none stands in another's way at the end.
    static std::vector<NavGameAgent> Agents()
    {
        std::vector<NavGameAgent> agents;
        for (int i = 0; i < 10; ++i)
        {
            NavGameAgent agent;
            agent.name = "Walker" + std::to_string(i);
            agent.position = Vector3f(5.0f, 0.0f, 0.5f + float(i));
            agent.speed = 3.0f;
            agent.radius = 0.3f;
            agent.stoppingDistance = 0.3f;
            agents.push_back(agent);
        }
        return agents;
    }
};

// Agents loaded from the scene with their stored settings walk, by the destinations their scripts
// set, across the baked mesh through the door of the wall to within their stopping distance, and
// stay there; none steps into the wall on the way. While the game is paused nothing moves.
TEST_F(NavMeshGameHeadless, AgentsWalkThroughTheDoorToTheirDestinationsWithinTheirStoppingDistance)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WriteNavMeshGame(m_Folder.PathOf("Game_Data"), Agents(), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "600"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(0u, Count(log, "stepped into the wall")) << log;
    EXPECT_EQ(0u, Count(log, "Failed to create agent")) << log;
    const std::regex paused("Walker0 paused at frame (20|30) at ([0-9.]+) ([0-9.]+)\n");
    std::vector<std::string> stands;
    for (std::sregex_iterator it(log.begin(), log.end(), paused), end; it != end; ++it)
        stands.push_back((*it)[2].str() + " " + (*it)[3].str());
    ASSERT_EQ(2u, stands.size()) << log;
    EXPECT_EQ(stands[0], stands[1]) << log;
    EXPECT_NE("5.0000 0.5000", stands[0]) << "it had walked before the pause";
    for (const NavGameAgent& agent : Agents())
    {
        SCOPED_TRACE(agent.name);
        EXPECT_EQ(1u, Count(log, agent.name + " agent speed 3.00 stopping 0.30 accepted True\n")) << log;
        const std::regex arrival(agent.name + " arrived at frame ([0-9]+) distance ([0-9.]+) stopping 0.30\n");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(log, match, arrival)) << log;
        // The way through the door is at most about 1.5 times the straight distance, walked at 3 units
        // a second: well inside 400 frames of 0.02 s.
        EXPECT_LT(std::stoi(match[1]), 400) << log;
        EXPECT_LE(std::stod(match[2]), 0.32) << log;
        const std::regex late(agent.name + " frame 400 at (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) speed ([0-9.]+)\n");
        ASSERT_TRUE(std::regex_search(log, match, late)) << log;
        EXPECT_NEAR(2.0f * kNavGameWallX - agent.position.x, std::stod(match[1]), 0.35) << log;
        EXPECT_NEAR(0.0, std::stod(match[2]), 0.01) << log;
        EXPECT_NEAR(agent.position.z, std::stod(match[3]), 0.35) << log;
        EXPECT_LT(std::stod(match[4]), 0.05) << log;
    }
}
} // namespace

// A game's script downloads a text from a server while its frames go on, reads the body and the
// response's header text, then posts a form; the server sees the player's version and user agent.
TEST_F(SampleGameHeadless, AScriptDownloadsATextAndPostsAFormThroughThePlayer)
{
    LoopbackHttpServer server;
    const ProgramResult result = RunWebGame(server, "WebDownloadProbe", "200 OK");
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    const std::regex get("WebDownloadProbe get done error none text \\[hello from the loopback\\] headers "
                         "\\[HTTP/1.1 200 OK\\|[^\\]]*X-Probe: yes\\|[^\\]]*\\]\n");
    EXPECT_TRUE(std::regex_search(log, get)) << log;
    EXPECT_NE(std::string::npos, log.find("WebDownloadProbe post done error none text [saved]")) << log;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;

    const std::vector<LoopbackHttpServer::Request> requests = server.Requests();
    ASSERT_EQ(2u, requests.size()) << log;
    EXPECT_EQ("GET", requests[0].method);
    EXPECT_EQ("/greeting", requests[0].target);
    EXPECT_EQ("POST", requests[1].method);
    EXPECT_EQ("/form", requests[1].target);
    EXPECT_EQ("name=probe&score=7", requests[1].body);
    for (const LoopbackHttpServer::Request& request : requests)
    {
        EXPECT_EQ(1u, LoopbackHttpServer::HeaderValues(request.head, "X-Tavlo-Version").size()) << request.head;
        const std::vector<std::string> agent = LoopbackHttpServer::HeaderValues(request.head, "User-Agent");
        ASSERT_EQ(1u, agent.size()) << request.head;
        EXPECT_EQ(0u, agent[0].find("TavloPlayer/")) << agent[0];
    }
}

// A game's script sends web requests and waits on their operations in a coroutine: the body, a
// response header and the code come back in a later frame, a header the system sets is refused, a
// form is posted, a script download handler is handed the body in chunks, one that refuses stops
// its transfer, and a URL that cannot be parsed ends with its error.
TEST_F(SampleGameHeadless, AScriptSendsWebRequestsAndWaitsForThemInACoroutine)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response big;
    big.body.assign(200000, 'b');
    server.SetResponse("/big", big);
    const ProgramResult result = RunWebGame(server, "WebRequestProbe", "404 Not Found");
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    for (const char* line : {"WebRequestProbe refused: Cannot override system-specified headers\n",
                             "WebRequestProbe refused: Cannot set a redirect limit higher than 128 redirects\n",
                             "WebRequestProbe redirect limit -1 upload progress -1\n",
                             "WebRequestProbe refused: Cannot create a data handler without payload data\n",
                             "WebRequestProbe refused: DownloadHandler has already been destroyed\n",
                             "WebRequestProbe refused a new URL once sent\n"})
        EXPECT_NE(std::string::npos, log.find(line)) << line << log;
    EXPECT_NE(std::string::npos, log.find("WebRequestProbe get 404 done True operation True error none text [hello "
                                          "from the loopback] header [yes] later frame True\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("WebRequestProbe post 200 text [saved]\n")) << log;
    // The script handler's chunks are no larger than its 16-byte array; the announced length reaches
    // it before the body, and its CompleteContent before the operation completes.
    EXPECT_NE(std::string::npos, log.find("WebRequestProbe script handler 404 text [hello from the loopback] announced "
                                          "23 largest chunk 16 completed True progress 1 bytes 23\n"))
        << log;
    // A handler that refuses stops the transfer: a body larger than its ring cannot all be taken.
    EXPECT_NE(std::string::npos, log.find("WebRequestProbe refusing handler calls 1 error Unable to write data\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("WebRequestProbe bad url error Malformed URL\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;

    const std::vector<LoopbackHttpServer::Request> requests = server.Requests();
    ASSERT_EQ(4u, requests.size()) << log;
    EXPECT_EQ("GET", requests[0].method);
    EXPECT_EQ(std::vector<std::string>{"from the script"},
              LoopbackHttpServer::HeaderValues(requests[0].head, "X-Probe"));
    EXPECT_EQ("POST", requests[1].method);
    EXPECT_EQ("/form", requests[1].target);
    EXPECT_EQ("name=probe&score=7", requests[1].body);
    EXPECT_EQ(std::vector<std::string>{"application/x-www-form-urlencoded"},
              LoopbackHttpServer::HeaderValues(requests[1].head, "Content-Type"));
    for (const LoopbackHttpServer::Request& request : requests)
        EXPECT_EQ(std::vector<std::string>{"5.5.0"}, LoopbackHttpServer::HeaderValues(request.head, "X-Tavlo-Version"));
}

// A scene whose lightmap settings switch real-time lightmaps on at half the processors: loading it
// builds the GI kit on that many workers (by the scene's rule, below normal priority), a script's
// DynamicGI settings are read back as set, and the game ends cleanly with the workers joined.
TEST_F(SampleGameHeadless, AScenesLightmapSettingsStartTheRealtimeGIWorkersAndScriptsSetItsScaleAndMode)
{
    struct Case
    {
        bool realtime;
        int usage;
    };
    const int processors = systeminfo::GetProcessorCount();
    for (const Case c : {Case{true, 50}, Case{false, 100}})
    {
        SCOPED_TRACE(testing::Message() << (c.realtime ? "real-time lightmaps on at " : "off at ") << c.usage << "%");
        RealtimeGIGameOptions options;
        options.realtimeLightmaps = c.realtime;
        options.runtimeCPUUsage = c.usage;
        std::string error;
        ASSERT_TRUE(WriteRealtimeGIGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
        const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "20"});
        ASSERT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        const std::string& log = result.output;
        // The kit is built when the scene is synchronised, whether or not it then runs.
        const int workers = std::max(std::min(processors, int(float(processors) * float(c.usage) / 100.0F)), 1);
        EXPECT_EQ(1u, Count(log, "Setting up " + std::to_string(workers) + " worker threads for Enlighten.\n")) << log;
        EXPECT_EQ(size_t(workers), Count(log, " -> priority: 1 \n")) << log;
        for (const char* line : {"DynamicGIProbe synchronousMode False indirectScale 1.00\n",
                                 "DynamicGIProbe set synchronousMode True indirectScale 2.50\n",
                                 "Clamping DynamicGI.indirectScale to 0-5 range, was set to 7.000000.",
                                 "DynamicGIProbe clamped indirectScale 5.00\n",
                                 "DynamicGIProbe frame 10 synchronousMode True indirectScale 5.00\n"})
            EXPECT_EQ(1u, Count(log, line)) << line << "\n" << log;
        EXPECT_NE(std::string::npos, log.find("Closing after 20 frames")) << log;
        for (const char* fault : {"Could not produce class", "Exception", "Failed to load", "Failed to create"})
            EXPECT_EQ(std::string::npos, log.find(fault)) << fault << "\n" << log;
    }
}
