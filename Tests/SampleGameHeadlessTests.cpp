// The sample game end to end without a window: the player started on the data folder that the
// sample-game writer makes loads the first scene with its objects, binds the scripts to them and
// runs their Start and Update with the scene's clock, and ends cleanly; and game scripts beside the
// sample game's own meet what a game maker's scripts and data folders bring.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include <zlib.h>

#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/AudioTestWriter.h"
#include "Tests/Support/AvatarTestWriter.h"
#include "Tests/Support/HumanoidMirror.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"
#include "Tests/Support/TrackerModuleWriter.h"

namespace
{
class SampleGameHeadless : public RuntimeStartupTest
{
protected:
    // Plays the real-time GI data game with a flat ambient of that grey and checks its lit texels.
    void CheckRealtimeGIDataGameTexels(float ambient, bool emissiveLamp = false);
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        // The player beside its data folder, "Game_Data", as a game ships them.
        m_Executable = m_Folder.PathOf("Game.x86_64");
        ASSERT_TRUE(PlaceProgram(LUMBREL_PATH, m_Executable));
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
    // status, a header "X-Probe: yes" and a text, "/form" with "saved", "/big" with 200,000 bytes.
    ProgramResult RunWebGame(LoopbackHttpServer& server, const char* scriptClass, const char* greetingStatus,
                             const char* song = "/long.ogg")
    {
        LoopbackHttpServer::Response greeting;
        greeting.status = greetingStatus;
        greeting.headers = "X-Probe: yes\r\n";
        greeting.body = "hello from the loopback";
        server.SetResponse("/greeting", greeting);
        LoopbackHttpServer::Response saved;
        saved.body = "saved";
        server.SetResponse("/form", saved);
        LoopbackHttpServer::Response big;
        big.body.assign(200000, 'b');
        server.SetResponse("/big", big);
        std::string error;
        EXPECT_TRUE(WriteWebGame(m_Folder.PathOf("Game_Data"), &error, scriptClass)) << error;
        return Run({"-frame-step", "0.02", "-quit-after-frames", "3000"},
                   {{"WEB_PROBE_URL", server.Url("/greeting")}, {"WEB_PROBE_SONG", song}});
    }

    // RunWebGame, which must end by its script's quit with each of the lines in its output; the output.
    std::string RunWebGameFor(LoopbackHttpServer& server, const char* scriptClass, const char* greetingStatus,
                              std::initializer_list<const char*> lines)
    {
        const ProgramResult result = RunWebGame(server, scriptClass, greetingStatus);
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        for (const char* line : lines)
            EXPECT_NE(std::string::npos, result.output.find(line)) << line << result.output;
        return result.output;
    }

    // The web game whose script takes the clip of the module served as "/song.xm".
    ProgramResult RunWebTrackerGame(const std::vector<uint8_t>& module)
    {
        LoopbackHttpServer server;
        LoopbackHttpServer::Response song;
        song.body.assign(module.begin(), module.end());
        server.SetResponse("/song.xm", song);
        return RunWebGame(server, "WebTrackerClipProbe", "200 OK");
    }

    TemporaryFolder m_Folder;
    std::string m_Executable;
};

// The tone's largest amplitude over the played file's windows of 0.1 s.
double LoudestTone(const std::vector<float>& file, float frequency)
{
    const size_t window = 4800;
    double loudest = 0;
    for (size_t from = 0; 2 * (from + window) <= file.size(); from += window)
        loudest = std::max(loudest, StereoToneAmplitude(file, from, window, frequency));
    return loudest;
}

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

// A script's camera texture on a machine without cameras (none can be made here): the texture is
// named "no camera available.", plays without capturing, and says why each read gives nothing.
TEST_F(SampleGameHeadless, AScriptsCameraTextureWithoutACameraPlaysEmptyAndSaysWhy)
{
    WriteGame({{"Camera Probe", {"WebCamProbe"}}});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "6"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    if (log.find("WebCamProbe devices 0\n") == std::string::npos)
        GTEST_SKIP() << "this machine has a camera";
    for (const char* line :
         {"WebCamProbe named no camera available.\n", "Cannot find webcam device no camera available..\n",
          "WebCamProbe playing True updated False\n",
          "Input color array length needs to match width * height, but 255 != 16 * 16\n",
          "WebCamProbe short array gives null True\n", "Cannot get pixels when webcam is not running\n",
          "WebCamProbe whole 256 pixel 0\n", "WebCamProbe asked 640 at 2997\n",
          "No available webcams are found. Either there is no webcam connected, or they are all "
          "in use by other applications (like Skype).\n",
          "WebCamProbe later updated False playing True\n", "WebCamProbe destroyed texture raises\n"})
        EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
    // The pixel read and the whole-image read each say so once.
    EXPECT_EQ(2u, Count(log, "Cannot get pixels when webcam is not running\n")) << log;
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
    EXPECT_NE(std::string::npos,
              log.find("AnimatorProbe culling 1 initialized True hash " + std::to_string(speedHash) + " missing 0\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("AnimatorProbe frame 3 speed hundredths 150\n")) << log;
    for (const char* fault : {"Could not produce class", "Exception", "Parameter", "Jump"})
        EXPECT_EQ(std::string::npos, log.find(fault)) << fault << "\n" << log;
}

// A game script makes a clip playable and a mixer through the player, writes the clip node's speed
// and flags and reads them back, feeds the clip to the mixer, and is refused, with the messages
// scripts can tell apart, on a destroyed and a never-made playable; a controller playable made
// without a controller warns once of a parameter it is asked to set; the game goes on.
TEST_F(SampleGameHeadless, AScriptMakesAndDrivesAnimationPlayablesByHandle)
{
    WriteGame({{"Playables", {"AnimationPlayableProbe"}}});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "5"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    for (const char* line :
         {"AnimationPlayableProbe made valid True clip null True speed hundredths 100 foot True offset False\n",
          "AnimationPlayableProbe set speed hundredths 50 foot False offset True\n",
          "AnimationPlayableProbe mixer connected True inputs 1\n",
          "AnimationPlayableProbe destroyed refused: This playable is invalid. It may have been deleted.\n",
          "AnimationPlayableProbe never made refused: This playable is invalid. To create a valid playable, please use "
          "the Create method for your playable type\n"})
        EXPECT_EQ(1u, Count(log, line)) << line << "\n" << log;
    EXPECT_EQ(std::string::npos, log.find("was not refused")) << log;
    const int speedHash = int(crc32(0, reinterpret_cast<const Bytef*>("Speed"), 5));
    EXPECT_EQ(1u, Count(log, "AnimationPlayableProbe controller valid True layers 0 hash " + std::to_string(speedHash) +
                                 "\n"))
        << log;
    EXPECT_EQ(1u, Count(log, "Animator has not been initialized.")) << log;
}

// A script plays one graph on two Animators: the second is refused with one error naming it, plays
// nothing while the first plays the graph, binds it once the first stops, and the game goes on.
TEST_F(SampleGameHeadless, AGraphPlayedOnTwoAnimatorsIsBoundByTheFirstUntilItStops)
{
    SampleGameOptions::ScriptedObject animated{"First", {"SharedGraphProbe"}};
    animated.animatorCullingMode = 0;
    WriteGame({animated});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "8"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "Animator on 'Second' cannot play a graph that another Animator plays already")) << log;
    EXPECT_EQ(0u, Count(log, "Animator on 'First' cannot")) << log;
    EXPECT_EQ(1u, Count(log, "SharedGraphProbe frame 2 first True second False\n")) << log;
    EXPECT_EQ(1u, Count(log, "SharedGraphProbe frame 5 first True second True\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
}

// A game script makes a legacy clip with a curve on its arm's stored field and an event, plays it
// through an Animation it adds, samples it and asks for states out of range: the arm follows
// x = 2 t frame by frame, the event fires once as the clip passes 0.5 s, and
// both indices out of range raise the engine's exception.
TEST_F(SampleGameHeadless, AScriptMadeLegacyClipPlaysSamplesAndFiresItsEvent)
{
    WriteGame({{"Legacy", {"LegacyScriptClipProbe"}}});
    const ProgramResult result = Run({"-frame-step", "0.1", "-quit-after-frames", "12"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    for (const char* line : {"LegacyScriptClipProbe clip length 150000 events 1 states 1\n",
                             "LegacyScriptClipProbe state -1 raised Animation State out of bounds!\n",
                             "LegacyScriptClipProbe state 1 raised Animation State out of bounds!\n",
                             "LegacyScriptClipProbe sampled x 50000\n"})
        EXPECT_EQ(1u, Count(log, line)) << line << "\n" << log;
    const std::regex frame("LegacyScriptClipProbe frame ([0-9]+) time (-?[0-9]+) x (-?[0-9]+) playing (True|False)");
    int frames = 0;
    double previous = -1.0;
    for (std::sregex_iterator it(log.begin(), log.end(), frame), end; it != end; ++it)
    {
        SCOPED_TRACE((*it)[0].str());
        const double time = std::stod((*it)[2]) * 1e-5;
        EXPECT_EQ("True", (*it)[4].str());
        EXPECT_NEAR(2.0 * time, std::stod((*it)[3]) * 1e-5, 2e-4);
        if (previous >= 0.0)
        {
            EXPECT_NEAR(0.1, time - previous, 2e-4);
        }
        previous = time;
        ++frames;
    }
    EXPECT_EQ(12, frames) << log;
    ASSERT_GT(previous, 0.9) << log;
    EXPECT_EQ(1u, Count(log, "LegacyScriptClipProbe event Half 50000 at frame ")) << log;
}

// A game script optimises the hierarchy of a rig it animates and restores it: the exposed hand is
// kept, flattened under the rig where it stood, the other bones are destroyed; restored, every bone
// stands again under its parent at the pose the avatar was built from. No object raises.
TEST_F(SampleGameHeadless, AScriptOptimisesAnAnimatedHierarchyAndRestoresIt)
{
    WriteGame({{"Rigged", {"HierarchyOptimizerProbe"}}});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "3"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    for (const char* line :
         {"HierarchyOptimizerProbe null object raised\n",
          "HierarchyOptimizerProbe optimised Hand hand 17500 10000 0 before 17500 10000 0 root gone True\n",
          "HierarchyOptimizerProbe restored Root Arm,Leg hand 17500 10000 0 leg 10000 5000 0\n"})
        EXPECT_NE(std::string::npos, result.output.find(line)) << line << "\n" << result.output;
}

// A game script builds avatars and poses a humanoid it made: the generic build of no object raises,
// one whose root-motion transform is missing logs the builder's refusal and returns an avatar that
// is not valid; the humanoid's spine turns by its muscle values and loses its twist and only it;
// the humanoid's pose set through a handler reads back; muscle arrays too short or
// null raise and stay untouched; a disposed handler (twice) does nothing and warns once. Optimised
// with its head exposed, the humanoid's Animator answers the head for its bone and no other, and
// nothing once the head is destroyed.
TEST_F(SampleGameHeadless, AScriptBuildsAvatarsAndSetsAndReadsBackAHumanPose)
{
    WriteGame({{"Posed", {"AvatarScriptProbe"}}});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "3"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    for (const char* line :
         {"AvatarScriptProbe muscles 92 92 bones 54 54 first Hips required 15 parent of 1 0\n",
          "AvatarScriptProbe null object raised go is null\n",
          "AvatarBuilder 'Figure': Cannot find root motion transform 'Nowhere'.",
          "AvatarScriptProbe generic missing root valid False human False\n",
          "AvatarScriptProbe generic valid True human False\n", "AvatarScriptProbe humanoid valid True human True\n",
          "AvatarScriptProbe axes zero True turned True lacked True True swing kept True twist gone True\n",
          "AvatarScriptProbe get 91 ArgumentException kept True set 91 ArgumentException kept True get null "
          "ArgumentException kept True get 92 True kept False\n",
          "AvatarScriptProbe disposed get False kept True\n",
          "AvatarScriptProbe optimised hierarchy False initialized True head True hips True is bone True root False\n",
          "AvatarScriptProbe destroyed head True\n"})
        EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
    int read = 0, mapped = 0, same = 0, zero = 0, bodyOff = -1, hipsY = 0;
    const size_t at = log.find("AvatarScriptProbe pose read ");
    ASSERT_NE(std::string::npos, at) << log;
    ASSERT_EQ(6, std::sscanf(log.c_str() + at,
                             "AvatarScriptProbe pose read %d mapped %d same %d others zero %d body off %d hips y %d",
                             &read, &mapped, &same, &zero, &bodyOff, &hipsY));
    EXPECT_EQ(92, read);
    // The muscles of the figure's 19 bones read back as set; those of the bones it lacks as 0.
    EXPECT_GE(mapped, 30) << log;
    EXPECT_EQ(mapped, same) << log;
    EXPECT_EQ(92 - mapped, zero) << log;
    EXPECT_LE(bodyOff, 10) << log;
    // The hips stand at the body position's height (the hips' own height is 1).
    EXPECT_NEAR(97000, hipsY, 10) << log;
    // The disposed handler's pose calls warn once.
    EXPECT_EQ(1u, Count(log, "HumanPoseHandler is not initialized properly")) << log;
    EXPECT_EQ(std::string::npos, log.find("NullReferenceException")) << log;
}

// A script damps its controller's float parameter each frame: every step is the first-order lag
// towards the target over the frame's delta time, a negated delta time stepping as far.
TEST_F(SampleGameHeadless, AScriptsDampedFloatFollowsTheLagOfItsDampTime)
{
    AnimatedGameOptions options;
    options.scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    options.scriptNamespace = "PlayerScripts";
    options.scriptClass = "DampedSpeedProbe";
    std::string error;
    ASSERT_TRUE(WriteAnimatedGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "12"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    const std::regex line("DampedSpeedProbe frame ([0-9]+) before (\\S+) dt (\\S+) after (\\S+)\n");
    int frames = 0, negative = 0;
    float previous = 0.0f;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
    {
        const int frame = std::stoi((*it)[1]);
        const float before = std::stof((*it)[2]), dt = std::stof((*it)[3]), after = std::stof((*it)[4]);
        SCOPED_TRACE(frame);
        // The parameter holds what the last step left.
        if (frames > 0)
        {
            EXPECT_EQ(previous, before);
        }
        const float step = std::fabs(dt);
        EXPECT_FLOAT_EQ(before + (3.0f - before) * step / (step + 0.5f), after);
        if (step > 0.0f)
        {
            EXPECT_LT(before, after);
        }
        negative += dt < 0.0f ? 1 : 0;
        previous = after;
        ++frames;
    }
    EXPECT_GE(frames, 10) << log;
    EXPECT_GE(negative, 4) << log;
    EXPECT_LT(previous, 3.0f);
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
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
    const std::vector<std::string> expected = {"SlideStarted after frame 0",      "SlideFloat 150 after frame 5",
                                               "SlideString door after frame 7",  "SlideInt 7 after frame 10",
                                               "RestStarted after frame 10",      "SlideEnum Open after frame 15",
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
// The player installed its shell's input after the runtime had registered the input bindings, so
// the mapped-controller call, registered only for a shell that answers it, was never registered.
TEST_F(SampleGameHeadless, AScriptAsksThePlayersShellWhetherAControllerIsMapped)
{
    WriteGame({{"Joystick Probe", {"JoystickMappingProbe"}}});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "10"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_NE(std::string::npos, log.find("JoystickMappingProbe named False null False\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("cant resolve internal call")) << log;
}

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
        // and the door swings about its hinge from shut (held until then) over the transition's
        // second, 50 frames, to stand open.
        std::smatch opens, starts, open;
        ASSERT_TRUE(std::regex_search(log, opens, std::regex("Crate opens the door at frame ([0-9]+)\n"))) << log;
        ASSERT_TRUE(std::regex_search(log, starts, std::regex("Door starts to open at frame ([0-9]+)\n"))) << log;
        ASSERT_TRUE(std::regex_search(log, open, std::regex("Door is open at (-?[0-9.]+) degrees at frame ([0-9]+)\n")))
            << log;
        EXPECT_GT(size_t(starts.position(0)), log.find("Crate came to rest at ")) << "the door moved before";
        EXPECT_EQ(std::stoi(opens[1]) + 1, std::stoi(starts[1])) << log;
        EXPECT_NEAR(std::fabs(kSampleGameDoorSwingDegrees), std::stod(open[1]), 0.02) << log;
        EXPECT_EQ(std::string::npos, log.find("Door starts to close")) << log;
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
        const ProgramResult result =
            Run({"-frame-step", "0.02", "-quit-after-frames", "400", "-sample-game-report", std::to_string(c.frames)});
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
    const std::regex falling(
        "Sled step 20 velocity 0.00 (-?[0-9.]+) x 6.050 y (-?[0-9.]+) kinematic False gravity True\n");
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
// A script casts its own collider and body through the 2D world and asks the NonAlloc queries:
// the collider's shape swept right meets the post (its sibling-free body's ground ignored), the
// body swept down stops on the ground, a ray from the collider's offset point passes its own box,
// and the NonAlloc forms fill only what their arrays hold.
TEST_F(SampleGameHeadless, AScriptCastsItsColliderAndBodyAndFillsItsOwnArrays)
{
    Physics2DGameOptions options;
    Physics2DGameOptions::Object ground{"Ground", Vector3f(0.0f, 0.0f, 0.0f)};
    ground.boxWidth = 10.0f;
    ground.boxHeight = 1.0f;
    Physics2DGameOptions::Object post{"Post", Vector3f(7.0f, 0.0f, 0.0f)};
    post.boxWidth = post.boxHeight = 1.0f;
    Physics2DGameOptions::Object caster{"Caster", Vector3f(0.0f, 3.0f, 0.0f), 1}; // kinematic: it stays
    caster.boxWidth = caster.boxHeight = 1.0f;
    caster.scriptClasses = {"ColliderCaster2D"};
    Physics2DGameOptions::Object wall{"Wall", Vector3f(7.0f, 3.0f, 0.0f)};
    wall.boxWidth = wall.boxHeight = 1.0f;
    options.objects = {ground, post, caster, wall};
    std::string error;
    ASSERT_TRUE(WritePhysics2DGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "5"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    // Swept right the box meets the wall 6 on; down, it stops on the ground's top, 2 below its
    // bottom (each within the solver's slop); the ray from its centre passes its own box.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, std::regex("ColliderCaster2D collider cast 1 Wall ([0-9.]+)\n"))) << log;
    EXPECT_NEAR(6.0, std::stod(match[1]), 0.01) << log;
    ASSERT_TRUE(std::regex_search(log, match, std::regex("ColliderCaster2D body cast 1 Ground ([0-9.]+)\n"))) << log;
    EXPECT_NEAR(2.0, std::stod(match[1]), 0.01) << log;
    EXPECT_EQ(1u, Count(log, "ColliderCaster2D collider ray 1 Wall 6.500\n")) << log;
    EXPECT_EQ(1u, Count(log, "ColliderCaster2D ray into one 1 Ground 3.000 into none 0\n")) << log;
    EXPECT_EQ(1u, Count(log, "ColliderCaster2D overlap into three 1 Post True Caster\n")) << log;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}
} // namespace

namespace
{
// Scripts drive the game's 2D joints through their scripting interface, and each joint moves its
// body as it should: the hinge a script gave a break force of 0 breaks in the first step (its
// script hears "OnJointBreak2D" once, the hinge is gone and the body falls free); the rope lets its
// body fall until taut; the slider's motor lifts its box at its speed; the wheel's motor turns the
// tyre at its speed on the car; the target joint pulls its box to the moved target; and a fixed
// joint a script added holds its box against gravity.
TEST_F(SampleGameHeadless, ScriptsDrive2DJointsThatBreakHangSlideTurnPullAndHold)
{
    std::string error;
    ASSERT_TRUE(WritePhysics2DJointsGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "55"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "JointDriver2D Breaker heard break of HingeJoint2D force 0.000\n")) << log;
    EXPECT_EQ(1u, Count(log, "JointDriver2D Welded added True\n")) << log;
    const std::regex line("JointDriver2D (\\w+) x (-?[0-9.]+) y (-?[0-9.]+)([^\n]*)\n");
    std::map<std::string, std::pair<std::array<double, 2>, std::string>> seen;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        seen[(*it)[1]] = {{std::stod((*it)[2]), std::stod((*it)[3])}, (*it)[4]};
    ASSERT_EQ(6u, seen.size()) << log;
    // 51 fixed steps of 0.02 s have run by the 50th frame; the hinge held through the first.
    const double h = 0.02;
    const auto& breaker = seen["Breaker"];
    EXPECT_EQ(" hinge gone", breaker.second) << log;
    EXPECT_NEAR(5.0 - 9.81 * h * h * 50 * 51 / 2.0, breaker.first[1], 0.01) << log;
    const auto& rope = seen["Rope"];
    EXPECT_EQ(" rope True distance 3.000", rope.second) << log;
    EXPECT_NEAR(2.0, rope.first[1], 0.02) << log; // fell the slack of 2, then hung
    const auto& slider = seen["Slider"];
    EXPECT_NEAR(0.0, slider.first[0], 1e-3) << log;
    EXPECT_NEAR(3.0 + 51 * h, slider.first[1], 0.02) << log;
    EXPECT_EQ(" angle 90.000 speed -1.000", slider.second) << log;
    const auto& car = seen["Car"];
    EXPECT_EQ(" wheel Tyre speed 90.000", car.second.substr(0, std::string(" wheel Tyre speed 90.000").size())) << log;
    const auto& target = seen["Target"];
    EXPECT_NEAR(8.0, target.first[0], 0.02) << log;
    EXPECT_NEAR(3.0, target.first[1], 0.02) << log;
    const auto& welded = seen["Welded"];
    EXPECT_NEAR(9.0, welded.first[0], 0.01) << log;
    EXPECT_NEAR(3.0, welded.first[1], 0.01) << log;
    EXPECT_EQ(" weld reference 0.000", welded.second) << log;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}
} // namespace

namespace
{
// Scripts move 2D bodies by their transforms. The crate rests asleep on the static shelf until the
// shelf's script drops the shelf 5 below: the crate is woken, both hear the pair's exit, and the
// crate falls onto the shelf at its new place (a second enter) and rests there. The pillar, its x
// frozen, moved 2 to the right as it starts, falls at the new x instead of being pulled back.
TEST_F(SampleGameHeadless, BodiesMovedByScriptsTakeTheirContactsAndFrozenAxesAlong)
{
    std::string error;
    ASSERT_TRUE(WritePhysics2DTeleportGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "135"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    const size_t moved = log.find("Teleporter2D Shelf moved\n");
    ASSERT_NE(std::string::npos, moved) << log;
    // One touch before the move, its end after it, then the touch at the new place.
    EXPECT_EQ(2u, Count(log, "Teleporter2D Crate enter Shelf\n")) << log;
    EXPECT_EQ(2u, Count(log, "Teleporter2D Shelf enter Crate\n")) << log;
    EXPECT_LT(log.find("Teleporter2D Crate enter Shelf\n"), moved) << log;
    const size_t exit = log.find("Teleporter2D Crate exit Shelf\n");
    ASSERT_NE(std::string::npos, exit) << log;
    EXPECT_GT(exit, moved) << log;
    EXPECT_EQ(1u, Count(log, "Teleporter2D Crate exit Shelf\n")) << log;
    EXPECT_EQ(1u, Count(log, "Teleporter2D Shelf exit Crate\n")) << log;
    const std::regex line("Teleporter2D (\\w+) at x (-?[0-9.]+) y (-?[0-9.]+)\n");
    std::map<std::string, std::array<double, 2>> at;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        at[(*it)[1]] = {std::stod((*it)[2]), std::stod((*it)[3])};
    ASSERT_EQ(3u, at.size()) << log;
    EXPECT_NEAR(-5.0, at["Shelf"][1], 1e-6) << log;
    EXPECT_NEAR(0.0, at["Crate"][0], 0.01) << log;
    EXPECT_NEAR(-4.0, at["Crate"][1], 0.02) << log; // on the shelf's top at -4.5
    EXPECT_NEAR(8.0, at["Pillar"][0], 1e-3) << log;
    EXPECT_LT(at["Pillar"][1], 0.0) << log;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}
} // namespace

namespace
{
class NavMeshGameHeadless : public SampleGameHeadless
{
protected:
    // The written game's log after the frames at 0.02 s, checked for what every run must show.
    std::string RunNavGame(int frames)
    {
        const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", std::to_string(frames)});
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        EXPECT_EQ(0u, Count(result.output, "Exception")) << result.output;
        return result.output;
    }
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
    // Each of Agents() said its destination was taken and arrived by frame 400 within its stopping
    // distance of its mirror image, where it stands.
    static void ExpectAgentsCrossedTheRooms(const std::string& log);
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
    ExpectAgentsCrossedTheRooms(log);
}

// The two rooms baked as six tiles: the agents' ways run across tile borders (along the room and
// through the door, whose tile is not the rooms'), and they walk them as over one tile.
TEST_F(NavMeshGameHeadless, AgentsWalkAcrossTileBordersThroughTheDoorAsOverOneTile)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WriteNavMeshTiledGame(m_Folder.PathOf("Game_Data"), Agents(), &error)) << error;
    const std::string log = RunNavGame(600);
    EXPECT_EQ(0u, Count(log, "stepped into the wall")) << log;
    EXPECT_EQ(0u, Count(log, "Failed to create agent")) << log;
    ExpectAgentsCrossedTheRooms(log);
}

void NavMeshGameHeadless::ExpectAgentsCrossedTheRooms(const std::string& log)
{
    std::smatch match;
    for (const NavGameAgent& agent : Agents())
    {
        SCOPED_TRACE(agent.name);
        EXPECT_EQ(1u, Count(log, agent.name + " agent speed 3.00 stopping 0.30 accepted True\n")) << log;
        const std::regex arrival(agent.name + " arrived at frame ([0-9]+) distance ([0-9.]+) stopping 0.30\n");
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

namespace
{
// Agents of radius 0.3 at the speed, one per named place on the floor.
std::vector<NavGameAgent> NavAgentsAt(const std::vector<std::pair<const char*, Vector3f>>& places, float speed)
{
    std::vector<NavGameAgent> agents;
    for (const auto& place : places)
    {
        NavGameAgent agent;
        agent.name = place.first;
        agent.position = place.second;
        agent.speed = speed;
        agent.radius = 0.3F;
        agents.push_back(agent);
    }
    return agents;
}

std::vector<NavGameAgent> PathGameAgents()
{
    return NavAgentsAt({{"Wader", Vector3f(2.0F, 0.0F, 2.5F)},
                        {"Avoider", Vector3f(2.0F, 0.0F, 4.5F)},
                        {"Planner", Vector3f(2.0F, 0.0F, 6.5F)},
                        {"Copier", Vector3f(2.0F, 0.0F, 13.5F)},
                        {"Mover", Vector3f(2.0F, 0.0F, 12.5F)},
                        {"Warper", Vector3f(18.0F, 0.0F, 14.5F)}},
                       4.0F);
}

float LoggedNumber(const std::string& log, const std::string& pattern, int group = 1)
{
    std::smatch match;
    if (!std::regex_search(log, match, std::regex(pattern)))
        return std::numeric_limits<float>::quiet_NaN();
    return std::stof(match[size_t(group)].str());
}
} // namespace

// Scripts steer agents by paths in the player: a path calculated with a cheap mud area crosses the
// mud, one with dear mud (the agent's own cost, or the project's through the static search) goes
// round it, and agents handed those paths walk them to their ends. A copied path ends at the
// destination and a reset path leaves the agent standing; moving by offsets slides along the edge of
// the mesh; a warp off the mesh fails with the warning and leaves the agent off it until it warps back.
TEST_F(NavMeshGameHeadless, ScriptsCalculateHandOverCopyAndResetPathsMoveAndWarpAgents)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WriteNavMeshPathGame(m_Folder.PathOf("Game_Data"), PathGameAgents(), &error)) << error;
    const std::string log = RunNavGame(500);

    // Cheap mud: the straight way, two corners. Dear mud: round the block's far side (z 8 and up).
    EXPECT_EQ(1u, Count(log, "Wader found True status PathComplete corners 2 last 19.00 0.00 2.50 highest z 2.50 mud "
                             "cost 1.0\n"))
        << log;
    EXPECT_EQ(1u, Count(log, "Wader set foot in the mud")) << log;
    EXPECT_NE(std::string::npos, log.find("Avoider set path True\n")) << log;
    EXPECT_GE(LoggedNumber(log, "Avoider found True status PathComplete corners [3-9] last 19.00 0.00 4.50 highest z "
                                "([0-9.]+) mud cost 10.0\n"),
              8.0F)
        << log;
    EXPECT_EQ(0u, Count(log, "Avoider set foot in the mud")) << log;
    // The project's cost reaches the agent already in the crowd and the static search.
    EXPECT_NE(std::string::npos, log.find("Planner project mud cost 10.0 agent mud cost 10.0 areas Walkable 0 Jump 2 "
                                          "Sand -1\n"))
        << log;
    EXPECT_GE(LoggedNumber(log, "Planner found True status PathComplete corners [3-9] last 19.00 0.00 6.50 highest z "
                                "([0-9.]+)\n"),
              8.0F)
        << log;
    EXPECT_NE(std::string::npos, log.find("Planner has path True status PathComplete\n")) << log;
    EXPECT_EQ(0u, Count(log, "Planner set foot in the mud")) << log;
    for (const char* walker : {"Wader", "Avoider", "Planner"})
        EXPECT_LT(LoggedNumber(log, std::string(walker) + " arrived at frame ([0-9]+)\n"), 450.0F) << walker << log;

    EXPECT_NE(std::string::npos, log.find("Copier copied status PathComplete corners 2 last 8.00 0.00 13.50 highest z "
                                          "13.50 has path True\n"))
        << log;
    // A reset corridor holds the polygon underfoot: no path to walk, though the one-polygon path is whole.
    EXPECT_NE(std::string::npos, log.find("Copier reset: has path False status PathComplete path PathComplete\n"))
        << log;
    const float stoppedAt = LoggedNumber(log, "Copier frame 10 at ([0-9.]+) 0.00 13.50\n");
    EXPECT_LT(stoppedAt, 3.0F) << log;
    EXPECT_NEAR(stoppedAt, LoggedNumber(log, "Copier frame 100 at ([0-9.]+) 0.00 13.50\n"), 0.01F) << log;

    EXPECT_NE(std::string::npos, log.find("Mover frame 60 at 5.00 0.00 12.50\n")) << log;
    EXPECT_NE(std::string::npos, log.find("Mover frame 200 at 0.00 0.00 12.50\n")) << log;

    EXPECT_NE(std::string::npos, log.find("Warper warp on True at 15.00 0.00 10.50 on mesh True\n")) << log;
    EXPECT_NE(std::string::npos, log.find("Warper warp off False at 100.00 0.00 100.00 on mesh False\n")) << log;
    EXPECT_NE(std::string::npos, log.find("Warper warp back True at 18.00 0.00 14.50 on mesh True\n")) << log;
    EXPECT_EQ(1u, Count(log, "Failed to create agent because it is not close enough to the NavMesh")) << log;
}

// A carving obstacle loaded with the scene is cut into the mesh in the player: agents bound across
// it walk round it, none through it; once a script moves it away the mesh is whole again and an agent
// sent later walks straight across where it stood.
TEST_F(NavMeshGameHeadless, AgentsWalkRoundACarvedObstacleAndStraightOnceItIsGone)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    const std::vector<NavGameAgent> agents = NavAgentsAt({{"Crosser0", Vector3f(3.0F, 0.0F, 1.5F)},
                                                          {"Crosser1", Vector3f(3.0F, 0.0F, 4.5F)},
                                                          {"Crosser2", Vector3f(3.0F, 0.0F, 9.5F)},
                                                          {"Late", Vector3f(3.0F, 0.0F, 6.5F)}},
                                                         4.0F);
    NavGameObstacle block;
    block.name = "Block";
    block.position = Vector3f(10.5F, 0.5F, 5.5F);
    block.extents = Vector3f(0.5F, 0.5F, 3.0F);
    block.carve = true;
    std::string error;
    ASSERT_TRUE(WriteNavMeshObstacleGame(m_Folder.PathOf("Game_Data"), agents, {block}, &error)) << error;
    const std::string log = RunNavGame(800);
    EXPECT_EQ(0u, Count(log, "Failed to create agent")) << log;
    EXPECT_EQ(
        1u,
        Count(log,
              "Block obstacle carving True shape Box size 1.00 1.00 6.00 centre 0.00 0.00 0.00 only stationary True\n"))
        << log;
    EXPECT_EQ(0u, Count(log, "entered the block")) << log;
    for (const char* crosser : {"Crosser0", "Crosser1", "Crosser2"})
        EXPECT_LT(LoggedNumber(log, std::string(crosser) + " arrived at frame ([0-9]+)\n"), 400.0F) << crosser << log;
    EXPECT_EQ(1u, Count(log, "Block moved away\n")) << log;
    EXPECT_NEAR(6.5F, LoggedNumber(log, "Late crossed the block's line at z ([0-9.]+)\n"), 0.2F) << log;
    EXPECT_LT(LoggedNumber(log, "Late arrived at frame ([0-9]+)\n"), 800.0F) << log;
}

// An obstacle stored as older data did, by radius and height, loads in the player as an upright
// capsule standing on its origin that carves nothing; an agent bound past it still arrives.
TEST_F(NavMeshGameHeadless, AnObstacleOfOlderDataIsACapsuleStandingOnItsOrigin)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    const std::vector<NavGameAgent> agents = NavAgentsAt({{"Crosser0", Vector3f(3.0F, 0.0F, 5.5F)}}, 4.0F);
    NavGameObstacle pillar;
    pillar.name = "Pillar";
    pillar.position = Vector3f(10.5F, 0.0F, 5.5F);
    pillar.extents = Vector3f(0.6F, 1.25F, 0.6F);
    pillar.storedVersion = 1;
    std::string error;
    ASSERT_TRUE(WriteNavMeshObstacleGame(m_Folder.PathOf("Game_Data"), agents, {pillar}, &error)) << error;
    const std::string log = RunNavGame(400);
    EXPECT_EQ(1u, Count(log, "Pillar obstacle carving False shape Capsule size 1.20 2.50 1.20 centre 0.00 1.25 0.00 "
                             "only stationary False\n"))
        << log;
    EXPECT_LT(LoggedNumber(log, "Crosser0 arrived at frame ([0-9]+)\n"), 400.0F) << log;
}

// An off-mesh link loaded with the scene joins two ledges split by a gap in the player: agents on
// either side bound for the other cross on the link, one at a time, in the time the link's length
// and their speed give, and never stand over the gap off it.
TEST_F(NavMeshGameHeadless, AgentsCrossAGapOnAnOffMeshLinkOneAtATime)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    const std::vector<NavGameAgent> agents =
        NavAgentsAt({{"Jumper0", Vector3f(4.0F, 0.0F, 5.5F)}, {"Jumper1", Vector3f(17.0F, 0.0F, 2.5F)}}, 2.0F);
    NavGameLink link;
    link.name = "Jump";
    link.start = Vector3f(9.5F, 0.0F, 5.5F);
    link.end = Vector3f(11.5F, 0.0F, 5.5F);
    std::string error;
    ASSERT_TRUE(WriteNavMeshLinkGame(m_Folder.PathOf("Game_Data"), agents, {link}, &error)) << error;
    const std::string log = RunNavGame(600);
    EXPECT_EQ(1u, Count(log, "Jump link from Jump Start to Jump End activated True both ways True area 0\n")) << log;
    EXPECT_EQ(0u, Count(log, "stood over the gap")) << log;
    std::vector<std::pair<int, int>> crossings;
    for (const char* jumper : {"Jumper0", "Jumper1"})
    {
        SCOPED_TRACE(jumper);
        EXPECT_EQ(1u, Count(log, std::string(jumper) + " accepted True\n")) << log;
        std::smatch match;
        ASSERT_TRUE(std::regex_search(log, match,
                                      std::regex(std::string(jumper) + " arrived at frame ([0-9]+) on the link "
                                                                       "from frame ([0-9]+) to ([0-9]+)\n")))
            << log;
        crossings.push_back({std::stoi(match[2]), std::stoi(match[3])});
        // 2 units at twice the speed: half a second, a frame either way.
        EXPECT_NEAR(0.5, double(crossings.back().second - crossings.back().first + 1) * 0.02, 0.03) << log;
    }
    EXPECT_TRUE(crossings[0].second < crossings[1].first || crossings[1].second < crossings[0].first) << log;
    const int firstOn = std::min(crossings[0].first, crossings[1].first);
    const int lastOn = std::max(crossings[0].second, crossings[1].second);
    EXPECT_NE(std::string::npos,
              log.find("Jump occupied from frame " + std::to_string(firstOn) + " to " + std::to_string(lastOn) + "\n"))
        << log;
}

// A script reads the link ahead of its agent before it gets there and the link under it while it
// crosses, switches that link off (the link reads deactivated) and on again, and the agent still
// ends its crossing.
TEST_F(NavMeshGameHeadless, ScriptsReadTheLinksAheadAndUnderTheirAgentsAndSwitchTheCrossedOne)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    NavGameLink link;
    link.name = "Jump";
    link.start = Vector3f(9.5F, 0.0F, 5.5F);
    link.end = Vector3f(11.5F, 0.0F, 5.5F);
    std::string error;
    ASSERT_TRUE(WriteNavMeshLinkGame(m_Folder.PathOf("Game_Data"),
                                     NavAgentsAt({{"Jumper0", Vector3f(4.0F, 0.0F, 5.5F)}}, 2.0F), {link}, &error,
                                     "NavLinkReporter"))
        << error;
    const std::string log = RunNavGame(400);
    EXPECT_EQ(1u, Count(log, "Jumper0 next link valid True activated True from 9.50 to 11.50 current False\n")) << log;
    EXPECT_EQ(1u, Count(log, "Jumper0 on link valid True activated True from 9.50 to 11.50\n")) << log;
    EXPECT_EQ(1u, Count(log, "Jumper0 switched off valid True activated False from 9.50 to 11.50\n")) << log;
    EXPECT_EQ(1u, Count(log, "Jumper0 switched on valid True activated True from 9.50 to 11.50\n")) << log;
}

// A script asks its agent where it may go in the player: the base offset lifts the agent's object
// over the mesh; a ray that may not enter the mud (area 3, from x 8) stops at its edge with the mud's
// flags, one that may runs to its target; the closest edge is the field's side; bound across the mud, the path's first
// step into it lies at the mud's edge, as far from the agent as the agent is from that edge.
TEST_F(NavMeshGameHeadless, ScriptsCastRaysAndSampleTheirPathsFromWhereTheirAgentsStand)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WriteNavMeshQueryGame(m_Folder.PathOf("Game_Data"),
                                      NavAgentsAt({{"Prober", Vector3f(2.0F, 0.0F, 2.5F)}}, 3.0F), &error))
        << error;
    const std::string log = RunNavGame(20);
    EXPECT_EQ(1u, Count(log, "Prober offset 1.50 height 1.50\n")) << log;
    EXPECT_EQ(1u, Count(log, "Prober ray True hit True at 8.00 2.50 distance 6.00 mask 8\n")) << log;
    EXPECT_EQ(1u, Count(log, "Prober open ray False hit False at 19.00 2.50 distance 17.00 mask 0\n")) << log;
    EXPECT_EQ(1u, Count(log, "Prober closest edge True hit True at 0.00 2.50 distance 2.00 mask 1\n")) << log;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        log, match,
        std::regex("Prober path sample True hit True at ([0-9.]+) 2.50 distance ([0-9.]+) mask 8 from ([0-9.]+)\n")))
        << log;
    EXPECT_NEAR(8.0, std::stod(match[1]), 0.02) << log;
    const double from = std::stod(match[3]);
    EXPECT_GT(from, 2.0) << "the agent had not set off";
    EXPECT_NEAR(8.0 - from, std::stod(match[2]), 0.1) << log;
}

// A game's script downloads a text from a server while its frames go on, reads the body and the
// response's header text, then posts a form; the server sees the player's version and user agent.
// A game's script streams a tone in realtime, as Ogg Vorbis (decoded as it arrives) and as WAV (read
// by the audio kit through the download's file calls), while the server holds back the second half
// of it: the clip is ready and plays (heard in the output) before the download is done.
TEST_F(SampleGameHeadless, AScriptsRealtimeClipPlaysBeforeItsDownloadIsDone)
{
    for (const TestSoundFormat format : {TestSoundFormat::kOggVorbis, TestSoundFormat::kWav16})
    {
        const bool ogg = format == TestSoundFormat::kOggVorbis;
        SCOPED_TRACE(ogg ? "ogg" : "wav");
        const std::string raw = m_Folder.PathOf(ogg ? "web-stream.raw" : "web-stream-wav.raw");
        m_Folder.WriteFile("home/.asoundrc", AlsaFileConfiguration(raw));
        LoopbackHttpServer server;
        LoopbackHttpServer::Response tone;
        const std::vector<uint8_t> bytes = EncodeTestSound(MakeSine(440, 0.5f, 44100, 20 * 44100), 44100, format);
        tone.body.assign(bytes.begin(), bytes.end());
        tone.holdAfterBodyBytes = int64_t(bytes.size() / 2);
        const char* song = ogg ? "/long.ogg" : "/long.wav";
        server.SetResponse(song, tone);
        const ProgramResult result = RunWebGame(server, "WebStreamClipProbe", "200 OK", song);
        ASSERT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        const std::string log = result.output + result.errors;
        EXPECT_NE(std::string::npos, log.find("WebStreamClipProbe ready, done False, channels 1 frequency 44100"))
            << log;
        EXPECT_NE(std::string::npos, log.find("WebStreamClipProbe playing True, done False")) << log;
        EXPECT_EQ(std::string::npos, log.find("Error")) << log;
        const std::vector<float> file = ReadRawStereo16(raw);
        const double loudest = LoudestTone(file, 440.0f);
        EXPECT_GT(loudest, 0.1) << "the stream's tone is not heard in " << file.size() / 2 << " frames";
    }
}

// A server that says a WAV tone is twice its size: the realtime clip's file is opened on that
// estimate while the download runs, plays what arrives, and once the download has ended short of
// it the voice plays to the end of the bytes and stops.
TEST_F(SampleGameHeadless, ARealtimeClipOfADownloadEndingShortOfItsLengthEndsWithIt)
{
    const std::string raw = m_Folder.PathOf("web-stream-short.raw");
    m_Folder.WriteFile("home/.asoundrc", AlsaFileConfiguration(raw));
    LoopbackHttpServer server;
    LoopbackHttpServer::Response tone;
    const std::vector<uint8_t> bytes =
        EncodeTestSound(MakeSine(440, 0.5f, 44100, 44100), 44100, TestSoundFormat::kWav16);
    tone.body.assign(bytes.begin(), bytes.end());
    tone.contentLength = int64_t(bytes.size() * 2);
    tone.holdAfterBodyBytes = int64_t(bytes.size() / 2);
    server.SetResponse("/short.wav", tone);
    // The game asks for "/release" once its voice plays: the rest of the tone goes then.
    std::thread release(
        [&server]()
        {
            server.WaitForRequests(2);
            server.ReleaseHeld();
        });
    const ProgramResult result = RunWebGame(server, "WebStreamEndProbe", "200 OK", "/short.wav");
    server.ReleaseHeld();
    release.join();
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string log = result.output + result.errors;
    EXPECT_NE(std::string::npos, log.find("WebStreamEndProbe ready, done False")) << log;
    EXPECT_NE(std::string::npos, log.find("WebStreamEndProbe ended, done True")) << log;
    const double loudest = LoudestTone(ReadRawStereo16(raw), 440.0f);
    EXPECT_GT(loudest, 0.1) << "the stream's tone is not heard";
}

// A game's script asks for a tracker module (XM) as a realtime stream and is refused, then takes
// the clip of its finished download: the module's song (one held 522.7 Hz tone of 64 rows) is
// rendered in stereo (7.68 s) and heard in the output.
TEST_F(SampleGameHeadless, AScriptsTrackerModulePlaysOnceDownloadedAndIsRefusedInRealtime)
{
    const std::string raw = m_Folder.PathOf("web-tracker.raw");
    m_Folder.WriteFile("home/.asoundrc", AlsaFileConfiguration(raw));
    const ProgramResult result = RunWebTrackerGame(MakeTestTrackerModule(TestTrackerKind::kXM, 16));
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string log = result.output + result.errors;
    EXPECT_NE(std::string::npos, log.find("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be "
                                          "fully downloaded before they can play."))
        << log;
    EXPECT_NE(std::string::npos, log.find("WebTrackerClipProbe realtime clip refused")) << log;
    EXPECT_NE(std::string::npos, log.find("WebTrackerClipProbe clip channels 2 frequency 44100 length 7.7")) << log;
    EXPECT_NE(std::string::npos, log.find("WebTrackerClipProbe playing True")) << log;
    const std::vector<float> file = ReadRawStereo16(raw);
    const double loudest = LoudestTone(file, 8363.0f / 16.0f);
    EXPECT_GT(loudest, 0.05) << "the module's tone is not heard in " << file.size() / 2 << " frames";
}

// A downloaded tracker module of a few kilobytes whose order list plays its pattern thirty times
// says it lasts 15 minutes (~325 MB of samples made whole): the script's clip of it is refused
// with the kit's error, and the game goes on to quit as its script asks.
TEST_F(SampleGameHeadless, AScriptsTrackerModuleThatPlaysForFifteenMinutesIsRefusedAsAWholeClip)
{
    std::vector<uint8_t> module = MakeTestTrackerModule(TestTrackerKind::kXM, 16, 256);
    module[64] = 30; // the song's length in orders, each naming the one pattern
    const ProgramResult result = RunWebTrackerGame(module);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string log = result.output + result.errors;
    EXPECT_NE(std::string::npos, log.find("WebTrackerClipProbe no clip")) << log;
    EXPECT_EQ(std::string::npos, log.find("WebTrackerClipProbe clip channels")) << log;
    EXPECT_NE(
        std::string::npos,
        log.find("Error executing GetAudioManager().CreateFMODSoundFromWWW(...) (Not enough memory or resources. )"))
        << log;
}

// A game's script takes an audio clip of a finished download of a WAV tone (22050 Hz mono, 0.5 s
// of 440 Hz at half amplitude): the clip is ready, holds the tone's format and samples (read back:
// its peak and its 440 sign changes) and plays from an audio source, heard in the output (ALSA's
// default device pointed at a file); a clip of an MP3 is refused.
TEST_F(SampleGameHeadless, AScriptsClipOfAFinishedDownloadHoldsAndPlaysItsSound)
{
    const std::string raw = m_Folder.PathOf("web-clip.raw");
    m_Folder.WriteFile("home/.asoundrc", AlsaFileConfiguration(raw));
    LoopbackHttpServer server;
    LoopbackHttpServer::Response tone;
    const std::vector<uint8_t> wav = EncodeTestSound(MakeSine(440, 0.5f, 22050, 11025), 22050, TestSoundFormat::kWav16);
    tone.body.assign(wav.begin(), wav.end());
    server.SetResponse("/tone.wav", tone);
    const ProgramResult result = RunWebGame(server, "WebClipProbe", "200 OK");
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string log = result.output + result.errors;
    EXPECT_NE(std::string::npos, log.find("WebClipProbe clip ready True channels 1 frequency 22050 samples 11025 read "
                                          "True peak 50 crossings 439"))
        << log;
    EXPECT_NE(std::string::npos, log.find("WebClipProbe playing True")) << log;
    EXPECT_NE(std::string::npos, log.find("Streaming of 'mp3' on this platform is not supported")) << log;
    EXPECT_NE(std::string::npos, log.find("WebClipProbe mp3 clip refused")) << log;
    const std::vector<float> file = ReadRawStereo16(raw);
    const double loudest = LoudestTone(file, 440.0f);
    EXPECT_GT(loudest, 0.1) << "the download's tone is not heard in " << file.size() / 2 << " frames";
}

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

// A game's script drops the web handlers it made: those a request holds stay its own until the
// request goes (the body is read through the request after full collections), those nobody holds
// are collected with their native handlers, and one disposed twice while its request runs stops
// the request with the write error.
TEST_F(SampleGameHeadless, AScriptsDroppedWebHandlersGoUnlessARequestHoldsThem)
{
#if defined(__SANITIZE_THREAD__)
    // The collector hands what it found unreachable to its finalizer thread after stopping the main
    // thread with signals, which the race detector does not count as synchronisation.
    GTEST_SKIP() << "the race detector cannot see the collector's hand-off to the finalizer thread";
#endif
    LoopbackHttpServer server;
    const std::string log =
        RunWebGameFor(server, "WebHandlerCollectionProbe", "200 OK",
                      {"WebHandlerCollectionProbe held text [saved] upload True\n",
                       "WebHandlerCollectionProbe dropped handlers given back True\n",
                       "WebHandlerCollectionProbe disposed while running: done True error Unable to write data\n"});
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
}

// A game's script sends web requests and waits on their operations in a coroutine: the body, a
// response header and the code come back in a later frame, a header the system sets is refused, a
// form is posted, a script download handler is handed the body in chunks, one that refuses stops
// its transfer, and a URL that cannot be parsed ends with its error.
TEST_F(SampleGameHeadless, AScriptSendsWebRequestsAndWaitsForThemInACoroutine)
{
    LoopbackHttpServer server;
    const std::string log =
        RunWebGameFor(server, "WebRequestProbe", "404 Not Found",
                      {"WebRequestProbe refused: Cannot override system-specified headers\n",
                       "WebRequestProbe refused: Cannot set a redirect limit higher than 128 redirects\n",
                       "WebRequestProbe redirect limit -1 upload progress -1\n",
                       "WebRequestProbe refused: Cannot create a data handler without payload data\n",
                       "WebRequestProbe refused: DownloadHandler has already been destroyed\n",
                       "WebRequestProbe refused a new URL once sent\n"});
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

namespace
{
// A stored controller whose default state mixes two stored clips by a 1D blend tree: the cube
// follows the mix; a trigger's fade is interrupted by an earlier transition of the state's list,
// which fades from the pose the cube had then; the script's CrossFade, Play and PlayInFixedTime
// jump between the states; the state and transition information the script reads matches.
TEST_F(SampleGameHeadless, AStoredBlendTreeMixesItsClipsAndScriptsInterruptAndJumpBetweenStates)
{
    AnimatedGameOptions options;
    options.scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    options.scriptNamespace = "PlayerScripts";
    options.scriptClass = "BlendedAnimatorProbe";
    std::string error;
    ASSERT_TRUE(WriteBlendedAnimatedGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "50"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    struct Pose
    {
        double x, y, qy, qw;
    };
    std::map<int, Pose> poses;
    const std::regex line(
        "BlendedAnimatorProbe frame ([0-9]+) x (-?[0-9]+) y (-?[0-9]+) qy (-?[0-9]+) qw (-?[0-9]+)\n");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        poses[std::stoi((*it)[1])] = {std::stod((*it)[2]) * 1e-5, std::stod((*it)[3]) * 1e-5,
                                      std::stod((*it)[4]) * 1e-5, std::stod((*it)[5]) * 1e-5};
    ASSERT_EQ(50u, poses.size()) << log;
    // Walk mixes Right and Up by "Mix" = 0.25; Spin turns by 180 degrees a second about +y.
    const auto walk = [](double t) { return std::array<double, 2>{0.75 * 2.0 * t, 0.25 * 2.0 * t}; };
    // The spin's curves are sampled 30 times a second and read between samples linearly.
    const auto spin = [](double t)
    {
        const double frame = t * 30.0, k = std::floor(frame + 1e-9), u = frame - k;
        const auto at = [](double f) {
            return std::array<double, 2>{std::sin(M_PI * f / 60.0), std::cos(M_PI * f / 60.0)};
        };
        return std::array<double, 2>{at(k)[0] + (at(k + 1)[0] - at(k)[0]) * u,
                                     at(k)[1] + (at(k + 1)[1] - at(k)[1]) * u};
    };
    const auto nlerp = [](std::array<double, 2> a, std::array<double, 2> b, double r)
    {
        const std::array<double, 2> q{a[0] + (b[0] - a[0]) * r, a[1] + (b[1] - a[1]) * r};
        const double length = std::sqrt(q[0] * q[0] + q[1] * q[1]);
        return std::array<double, 2>{q[0] / length, q[1] / length};
    };
    const std::array<double, 2> still{0.0, 1.0};
    // Frame 15's pose, which the spin's interruption (its trigger set after frame 15) freezes: the
    // walk at 0.3 s faded 0.16 of the way to the resting origin.
    const std::array<double, 2> captured{0.84 * walk(0.30)[0], 0.84 * walk(0.30)[1]};
    for (const auto& [n, pose] : poses)
    {
        std::array<double, 2> position{0.0, 0.0};
        std::array<double, 2> rotation = still;
        if (n <= 10) // the walk
            position = walk(0.02 * n);
        else if (n <= 15) // fading to rest over 0.5 s from frame 11
            position = {walk(0.02 * n)[0] * (1.0 - 0.04 * (n - 11)), walk(0.02 * n)[1] * (1.0 - 0.04 * (n - 11))};
        else if (n <= 25) // the spin interrupts: 0.2 s from the frozen pose, the spin starting at 0
        {
            const double r = 0.1 * (n - 16);
            position = {captured[0] * (1.0 - r), captured[1] * (1.0 - r)};
            rotation = nlerp(still, spin(0.02 * (n - 16)), r);
        }
        else if (n <= 30) // spinning alone (the transform keeps its rotation normalised)
            rotation = nlerp(spin(0.02 * (n - 16)), still, 0.0);
        else if (n <= 34) // CrossFade back to the walk from its start over 0.1 of the spin's second
        {
            const double r = 0.2 * (n - 30);
            position = {walk(0.02 * (n - 31))[0] * r, walk(0.02 * (n - 31))[1] * r};
            rotation = nlerp(spin(0.02 * (n - 16)), still, r);
        }
        else if (n <= 40)
            position = walk(0.02 * (n - 31));
        else if (n <= 45) // Play("Rest") at its start
            position = {0.0, 0.0};
        else // PlayInFixedTime("Walk") half a second in
            position = walk(0.5 + 0.02 * (n - 46));
        EXPECT_NEAR(position[0], pose.x, 3e-5) << "frame " << n;
        EXPECT_NEAR(position[1], pose.y, 3e-5) << "frame " << n;
        EXPECT_NEAR(rotation[0], pose.qy, 3e-5) << "frame " << n;
        EXPECT_NEAR(rotation[1], pose.qw, 3e-5) << "frame " << n;
    }
    // What the script read of the states and transitions (times and lengths in hundred-thousandths).
    for (const char* text :
         {"BlendedAnimatorProbe current walk True rest False path True time 10000 length 100000 speed 100000 loop "
          "True at frame 5\n",
          "BlendedAnimatorProbe next walk False rest False path False time 0 length 0 speed 0 loop False at frame 5\n",
          "BlendedAnimatorProbe next walk False rest True path True time 2000 length 100000 speed 100000 loop True "
          "at frame 12\n",
          "BlendedAnimatorProbe transition path 0 any True time 20000 at frame 31\n"})
        EXPECT_NE(std::string::npos, log.find(text)) << text << log;
    const std::string toRest = "BlendedAnimatorProbe transition path " +
                               std::to_string(int32_t(crc32(0, reinterpret_cast<const Bytef*>("Walk -> Rest"), 12))) +
                               " any False time 4000 at frame 12\n";
    EXPECT_NE(std::string::npos, log.find(toRest)) << toRest << log;
    const size_t missing = log.find("Animator.GotoState: State could not be found");
    ASSERT_NE(std::string::npos, missing) << log;
    EXPECT_NE(std::string::npos, log.find("Invalid Layer Index '-1'", missing)) << log;
    for (const char* fault : {"Exception", "cannot be played", "not valid"})
        EXPECT_EQ(std::string::npos, log.find(fault)) << fault << "\n" << log;
}
} // namespace

namespace
{
// A ground slab, a wall (x 4.5 to 5.5), a trigger zone past it, a probe asking the shape queries
// and a body of 2 kg away from them that its script pushes and moves.
std::vector<PhysicsGameObject> QueryScene()
{
    PhysicsGameObject ground{"Ground", Vector3f(0.0f, -0.5f, 0.0f), Vector3f(20.0f, 1.0f, 20.0f)};
    PhysicsGameObject wall{"Wall", Vector3f(5.0f, 2.0f, 0.0f), Vector3f(1.0f, 4.0f, 4.0f)};
    PhysicsGameObject zone{"Zone", Vector3f(8.0f, 2.0f, 0.0f), Vector3f(2.0f, 4.0f, 4.0f)};
    zone.isTrigger = true;
    PhysicsGameObject probe{"Probe", Vector3f(0.0f, 10.0f, 0.0f)};
    probe.classNames = {"QueryProbe"};
    PhysicsGameObject pushed{"Pushed", Vector3f(0.0f, 5.0f, -8.0f), Vector3f(1.0f, 1.0f, 1.0f)};
    pushed.rigidbody = true;
    pushed.useGravity = false;
    pushed.classNames = {"PushProbe"};
    return {ground, wall, zone, probe, pushed};
}

// The distances a query line gives, by collider name, in order.
std::vector<std::pair<std::string, double>> Distances(const std::string& line)
{
    std::vector<std::pair<std::string, double>> found;
    const std::regex each(" ([A-Z][a-z]+) ([0-9.]+)");
    for (std::sregex_iterator it(line.begin(), line.end(), each), end; it != end; ++it)
        found.emplace_back((*it)[1].str(), std::stod((*it)[2].str()));
    return found;
}

std::string LineStarting(const std::string& log, const std::string& start)
{
    const size_t at = log.find(start);
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
}

// The log's line that starts so names these colliders at these distances (±0.02), in order.
using Hits = std::vector<std::pair<std::string, double>>;
void ExpectHits(const std::string& log, const std::string& start, const Hits& expected)
{
    const Hits found = Distances(LineStarting(log, start).substr(start.size()));
    ASSERT_EQ(found.size(), expected.size()) << start << "\n" << log;
    for (size_t i = 0; i < found.size(); ++i)
    {
        EXPECT_EQ(found[i].first, expected[i].first) << start;
        EXPECT_NEAR(found[i].second, expected[i].second, 0.02) << start;
    }
}

// A script's shape casts meet the wall at the distances the geometry gives (a capsule standing in
// the ground meets it at 0 in the all-hits form and passes it by in the single one), the array
// forms stop at their arrays' ends, overlaps name what they touch, and an array of the wrong kind
// is refused while the game goes on.
TEST_F(PhysicsGameHeadless, AScriptsShapeCastsAndOverlapsFindTheWallTheZoneAndTheGround)
{
    WritePhysics(QueryScene());
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "12"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    auto expectHits = [&](const std::string& start, const Hits& expected) { ExpectHits(log, start, expected); };
    expectHits("QueryProbe sphere True", {{"Wall", 4.0}});
    EXPECT_EQ(1u, Count(log, " point x 4.50\n")) << log;
    expectHits("QueryProbe capsule all", {{"Ground", 0.0}, {"Wall", 4.0}, {"Zone", 6.5}});
    EXPECT_EQ(1u, Count(log, " first point 0.0 0.0\n")) << log;
    expectHits("QueryProbe capsule True", {{"Wall", 4.0}});
    expectHits("QueryProbe box True", {{"Wall", 4.0}});
    expectHits("QueryProbe box into 1:1", {{"Wall", 4.0}});
    expectHits("QueryProbe ray into 2:2", {{"Wall", 5.5}, {"Zone", 8.0}});
    EXPECT_EQ(1u, Count(log, "QueryProbe sphere into none: 0\n")) << log;
    EXPECT_EQ(1u, Count(log, "QueryProbe around corner: Wall Zone\n")) << log;
    EXPECT_EQ(1u, Count(log, "QueryProbe around corner, no triggers: Wall\n")) << log;
    EXPECT_EQ(1u, Count(log, "QueryProbe around corner into 1: 1\n")) << log;
    EXPECT_EQ(1u, Count(log, "QueryProbe under the wall: Ground Wall\n")) << log;
    EXPECT_EQ(1u, Count(log, "QueryProbe along: Wall Zone\n")) << log;
    EXPECT_EQ(1u, Count(log, "QueryProbe checks True False True False True False\n")) << log;
    EXPECT_EQ(1u, Count(log, "ArgumentException: results must be a Collider[] array")) << log;
    // The push probe runs on past the refusal.
    EXPECT_EQ(1u, Count(log, "PushProbe rotation w")) << log;
}

// A script pushes a body of 2 kg off its centre (an impulse of 1 along z at 1 m along x: 0.5 m/s
// and -3 rad/s about y through the unit box's inertia of 1/3, its point 1 m along z moving at
// -3 along x), explodes beneath it (2.5 m from its bounds over a radius of 10: three quarters of
// an impulse of 10 upwards), not at all beyond the radius, then moves it kinematically over one
// step, and a rotation not of unit length is refused with its error.
TEST_F(PhysicsGameHeadless, AScriptsPushesExplosionsAndMovesReachTheBody)
{
    WritePhysics(QueryScene());
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "12"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "PushProbe pushed vz 0.50 wy -3.00 point vx -3.00 relative vx -3.00\n")) << log;
    EXPECT_EQ(1u, Count(log, "PushProbe exploded vy 3.75\n")) << log;
    EXPECT_EQ(1u, Count(log, "PushProbe beyond the radius vy 0.00\n")) << log;
    EXPECT_EQ(1u, Count(log, "PushProbe moving from x 0.000\n")) << log;
    EXPECT_EQ(1u, Count(log, "PushProbe moved to x 1.000\n")) << log;
    EXPECT_EQ(1u, Count(log, "Rotation quaternions must be unit length.")) << log;
    EXPECT_EQ(1u, Count(log, "PushProbe rotation w 1.00\n")) << log;
}

// A script sweeps its body, a unit box at height 1.5, along +x: the wall's face at 4.5 is 4 away,
// the trigger zone's at 7 is 6.5 away; a sweep of 3 arrives nowhere, a zero direction sweeps
// nothing.
TEST_F(PhysicsGameHeadless, AScriptsBodySweepMeetsTheWallAndTheZone)
{
    std::vector<PhysicsGameObject> scene = QueryScene();
    scene.resize(3); // the ground, the wall and the zone
    PhysicsGameObject cart{"Cart", Vector3f(0.0f, 1.5f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)};
    cart.rigidbody = true;
    cart.useGravity = false;
    cart.classNames = {"SweepProbe"};
    scene.push_back(cart);
    WritePhysics(scene);
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "8"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    auto expectHits = [&](const std::string& start, const Hits& expected) { ExpectHits(log, start, expected); };
    expectHits("SweepProbe nearest True", {{"Wall", 4.0}});
    EXPECT_EQ(1u, Count(log, " point x 4.50\n")) << log;
    expectHits("SweepProbe all", {{"Wall", 4.0}, {"Zone", 6.5}});
    expectHits("SweepProbe all, no triggers", {{"Wall", 4.0}});
    EXPECT_EQ(1u, Count(log, "SweepProbe short False still False none\n")) << log;
}
} // namespace

namespace
{
// A box hangs from the world by a fixed joint that breaks above 30 N; its script pulls it down hard
// at step 10: it hears "OnJointBreak" once in that step, the joint is gone and the box falls. A
// small box on a hinge about z, 1 m from its anchor, falls to its limit 30 degrees down.
TEST_F(PhysicsGameHeadless, AJointHoldsItsBodyBreaksWhenPulledHardAndAHingeStopsAtItsLimit)
{
    PhysicsGameObject hung{"Hung", Vector3f(0.0f, 5.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)};
    hung.rigidbody = true;
    hung.classNames = {"JointProbe"};
    PhysicsGameObject door{"Door", Vector3f(3.0f, 5.0f, 0.0f), Vector3f(0.2f, 0.2f, 0.2f)};
    door.rigidbody = true;
    door.classNames = {"HingeProbe"};
    PhysicsGameJoint holding{"Hung"};
    holding.breakForce = 30.0f;
    PhysicsGameJoint hinge{"Door", "HingeJoint"};
    hinge.anchor = Vector3f(-1.0f, 0.0f, 0.0f);
    hinge.axis = Vector3f(0.0f, 0.0f, 1.0f);
    hinge.useLimits = true;
    hinge.min = -30.0f;
    hinge.max = 0.0f;
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WritePhysicsJointGame(m_Folder.PathOf("Game_Data"), {hung, door}, {holding, hinge}, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "110"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    const std::regex held("Hung joint force ([0-9.]+) breaks above 30 connected none\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, held)) << log;
    EXPECT_NEAR(9.81, std::stod(match[1]), 1.0) << log;
    EXPECT_EQ(1u, Count(log, "Hung OnJointBreak")) << log;
    EXPECT_EQ(1u, Count(log, "Hung OnJointBreak at step 10 force above 30 True\n")) << log;
    EXPECT_EQ(1u, Count(log, "Hung step 20 joint gone True fell True\n")) << log;
    const std::regex swung("Door hinge angle (-?[0-9.]+) y ([0-9.]+) limits -30 0 use True\n");
    ASSERT_TRUE(std::regex_search(log, match, swung)) << log;
    EXPECT_NEAR(-30.0, std::stod(match[1]), 2.0) << log;
    EXPECT_NEAR(4.5, std::stod(match[2]), 0.05) << log;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}

// A box hangs by a spring joint (spring 100, damper 10) from the world at its centre: it rests
// 9.81 / 100 below. A box on a character joint spun about x stops within its twist range (the body
// turns against the twist: -70 to 20 degrees). A script makes a configurable joint a slider on a
// soft limit of 0.5 along y (spring 50): the box rests 0.5 + 9.81 / 50 below its start.
TEST_F(PhysicsGameHeadless, SpringCharacterAndConfigurableJointsHoldTheirBodiesAsTheirLimitsAllow)
{
    PhysicsGameObject hung{"Hung", Vector3f(-4.0f, 5.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)};
    PhysicsGameObject limb{"Limb", Vector3f(0.0f, 5.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)};
    PhysicsGameObject slider{"Slider", Vector3f(4.0f, 5.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)};
    for (PhysicsGameObject* object : {&hung, &limb, &slider})
    {
        object->rigidbody = true;
        object->classNames = {"SoftJointProbe"};
    }
    PhysicsGameJoint spring{"Hung", "SpringJoint"};
    spring.spring = 100.0f;
    spring.damper = 10.0f;
    PhysicsGameJoint character{"Limb", "CharacterJoint"};
    PhysicsGameJoint configurable{"Slider", "ConfigurableJoint"};
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WritePhysicsJointGame(m_Folder.PathOf("Game_Data"), {hung, limb, slider},
                                      {spring, character, configurable}, &error))
        << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "160"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "Hung spring 100.0 damper 10.0 tolerance above 0 True\n")) << log;
    EXPECT_EQ(1u, Count(log, "Limb twist -20 70 swing 40 40\n")) << log;
    EXPECT_EQ(1u, Count(log, "Slider slider Limited limit 0.50 spring 50 smallest 0.001\n")) << log;
    const auto rest = [&](const std::string& name, double& y, double& turn)
    {
        const std::regex line(name + " rests at y ([0-9.]+) turned x (-?[0-9.]+)\n");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(log, match, line)) << log;
        y = std::stod(match[1]);
        turn = std::stod(match[2]);
    };
    double y = 0.0, turn = 0.0;
    rest("Hung", y, turn);
    EXPECT_NEAR(y, 5.0 - 9.81 / 100.0, 0.02) << log;
    rest("Slider", y, turn);
    EXPECT_NEAR(y, 5.0 - 0.5 - 9.81 / 50.0, 0.02) << log;
    rest("Limb", y, turn);
    EXPECT_NEAR(y, 5.0, 0.02) << log;
    EXPECT_GE(turn, -72.0) << log;
    EXPECT_LE(turn, 22.0) << log;
    EXPECT_GT(std::fabs(turn), 15.0) << log;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}

// A configurable joint's drives move its body by one rule: the target is where the world's frame
// goes against the body's, so a target velocity of +1.5 along x moves the body along -x at 1.5, as
// a target position of +0.5 puts it 0.5 along -x.
TEST_F(PhysicsGameHeadless, AConfigurableJointsTargetVelocityAndPositionMoveItsBodyTheSameWay)
{
    PhysicsGameObject driven, placed;
    driven.name = "Driven";
    driven.position = Vector3f(-3.0f, 5.0f, 0.0f);
    placed.name = "Placed";
    placed.position = Vector3f(3.0f, 5.0f, 0.0f);
    for (PhysicsGameObject* object : {&driven, &placed})
    {
        object->boxSize = Vector3f(1.0f, 1.0f, 1.0f);
        object->rigidbody = true;
        object->useGravity = false;
        object->classNames = {"DriveProbe"};
    }
    std::vector<PhysicsGameJoint> joints(2);
    joints[0].object = "Driven";
    joints[1].object = "Placed";
    for (PhysicsGameJoint& joint : joints)
        joint.kind = "ConfigurableJoint";
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WritePhysicsJointGame(m_Folder.PathOf("Game_Data"), {driven, placed}, joints, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "60"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    const auto at = [&](const std::string& name, double& x, double& v)
    {
        const std::regex line(name + " at x (-?[0-9.]+) moving (-?[0-9.]+)\n");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(log, match, line)) << log;
        x = std::stod(match[1]);
        v = std::stod(match[2]);
    };
    double x = 0.0, v = 0.0;
    at("Driven", x, v);
    EXPECT_NEAR(v, -1.5, 0.05) << log;
    EXPECT_LT(x, -4.0) << log;
    at("Placed", x, v);
    EXPECT_NEAR(x, 2.5, 0.05) << log;
    EXPECT_NEAR(v, 0.0, 0.1) << log;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}
} // namespace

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

namespace
{
// The animated game with the player scripts' probe of that class on its cube (and the options
// given), run headless for that many frames of 0.02 s; the player's log, once it ended cleanly.
class AnimatedGameHeadless : public SampleGameHeadless
{
protected:
    using GameWriter = bool (*)(const std::string&, const AnimatedGameOptions&, std::string*);
    std::string RunAnimatedGame(const char* probe, int frames, AnimatedGameOptions options = AnimatedGameOptions(),
                                GameWriter write = &WriteAnimatedGame)
    {
        options.scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
        options.scriptNamespace = "PlayerScripts";
        options.scriptClass = probe;
        std::string error;
        EXPECT_TRUE(write(m_Folder.PathOf("Game_Data"), options, &error)) << error;
        const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", std::to_string(frames)});
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        return result.output;
    }
};
} // namespace

// A game script plays a graph of its own on the cube's Animator: a mixer over a clip node of the
// controller's "Slide" at twice its speed. The node keeps its clip's length as its duration (a set
// is refused with a warning), its time advances by twice each frame's step until the script pauses
// it, and the cube's x follows the clip at that time, not the controller's state.
// A script samples the controller's "Slide", which the data holds only in its runtime form: an object
// with an Animator stands where the clip puts it at that time; one without has no curves to bind and
// stays where it was.
TEST_F(AnimatedGameHeadless, AScriptSamplesAStoredClipThroughAnAnimatorOfItsOwn)
{
    const std::string log = RunAnimatedGame("AnimatorClipSampleProbe", 2);
    const long x = std::lround(kAnimatedGameSlideEnd.x * 0.25 / kAnimatedGameSlideSeconds * 1e5);
    EXPECT_EQ(1u, Count(log, "AnimatorClipSampleProbe animator x " + std::to_string(x) + " bare x 0\n")) << log;
}

// A game script plays a layer mixer under an offset node on the cube's Animator: "Slide" as layer 0,
// the still "Rest" over it at weight 0.5, so the cube stands at half the slide's x at the node's
// time. The offset keeps its position, reads a zero-length rotation as the identity, and destroyed
// or default offsets raise their texts.
TEST_F(AnimatedGameHeadless, AScriptsLayerMixerUnderAnOffsetNodeLaysTheSecondLayerOverTheFirst)
{
    const std::string log = RunAnimatedGame("LayerGraphProbe", 20);
    EXPECT_EQ(1u, Count(log, "LayerGraphProbe offset 1 2 3 rotation 0 0 0 1\n")) << log;
    EXPECT_EQ(1u, Count(log, "LayerGraphProbe destroyed offset: This playable is invalid. It may have been deleted.\n"))
        << log;
    EXPECT_EQ(1u, Count(log, "LayerGraphProbe default offset: This playable is invalid. To create a valid playable, "
                             "please use the Create method for your playable type\n"))
        << log;
    const std::regex line("LayerGraphProbe frame ([0-9]+) time (-?[0-9]+) x (-?[0-9]+)\n");
    std::map<int, std::pair<long, long>> frames; // frame -> time, x (ten-thousandths)
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        frames[std::stoi((*it)[1])] = {std::stol((*it)[2]), std::stol((*it)[3])};
    ASSERT_EQ(20u, frames.size()) << log;
    for (int frame = 2; frame <= 20; ++frame)
    {
        const double clipTime = std::fmod(double(frames[frame].first) / 10000.0, double(kAnimatedGameSlideSeconds));
        EXPECT_NEAR(0.5 * clipTime * kAnimatedGameSlideEnd.x / kAnimatedGameSlideSeconds * 10000.0,
                    double(frames[frame].second), 20.0)
            << "frame " << frame << "\n"
            << log;
    }
    EXPECT_GT(frames[20].second, 1000) << log;
}

TEST_F(AnimatedGameHeadless, AScriptsOwnClipGraphPlayedOnTheAnimatorMovesTheCube)
{
    const std::string log = RunAnimatedGame("ClipGraphProbe", 30);
    EXPECT_EQ(1u, Count(log, "ClipGraphProbe plays Slide duration thousandths 1000 can change inputs False\n")) << log;
    EXPECT_EQ(1u, Count(log, "Cannot set duration on AnimationClipPlayable, the duration is inherited from its "
                             "AnimationClip"))
        << log;
    const std::regex line("ClipGraphProbe frame ([0-9]+) time (-?[0-9]+) x (-?[0-9]+)\n");
    std::map<int, std::pair<long, long>> frames; // frame -> time, x (ten-thousandths)
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        frames[std::stoi((*it)[1])] = {std::stol((*it)[2]), std::stol((*it)[3])};
    ASSERT_EQ(30u, frames.size()) << log;
    for (int frame = 2; frame <= 30; ++frame)
    {
        const long time = frames[frame].first, previous = frames[frame - 1].first;
        // Paused after frame 20: its time holds from the next frame on.
        EXPECT_EQ(frame <= 20 ? previous + 400 : previous, time) << "frame " << frame << "\n" << log;
        // "Slide" moves x from 0 to 2 over its second and loops.
        const double clipTime = std::fmod(double(time) / 10000.0, double(kAnimatedGameSlideSeconds));
        EXPECT_NEAR(clipTime * kAnimatedGameSlideEnd.x / kAnimatedGameSlideSeconds * 10000.0,
                    double(frames[frame].second), 20.0)
            << "frame " << frame << "\n"
            << log;
    }
    EXPECT_GT(frames[20].first, 0) << log;
    // Each of the clip's events comes once, in the step whose window of node time passed it (the
    // one at 0 in the first step), in time order; the clip is paused at 0.8 s, before it loops.
    const std::regex event("ClipGraphProbe event ([^\n]*) at (-?[0-9]+)\n");
    std::vector<std::string> heard;
    for (std::sregex_iterator it(log.begin(), log.end(), event), end; it != end; ++it)
    {
        heard.push_back((*it)[1]);
        const long at = std::stol((*it)[2]);
        EXPECT_GE(at, 400) << (*it)[1] << "\n" << log;
        EXPECT_LE(at, 8000) << (*it)[1] << "\n" << log;
    }
    const std::vector<std::string> expected = {"SlideStarted", "SlideFloat 150",   "SlideString door",
                                               "SlideInt 7",   "SlideEnum 2",      "SlideObject White",
                                               "SlideBool",    "SlideAfterItsFade"};
    EXPECT_EQ(expected, heard) << log;
    const std::map<std::string, long> times = {
        {"SlideFloat 150", 1100}, {"SlideInt 7", 2100}, {"SlideAfterItsFade", 5500}};
    for (std::sregex_iterator it(log.begin(), log.end(), event), end; it != end; ++it)
    {
        const auto found = times.find((*it)[1]);
        if (found == times.end())
            continue;
        const long at = std::stol((*it)[2]);
        EXPECT_TRUE(at - 400 < found->second && found->second <= at) << (*it)[1] << " at " << at << "\n" << log;
    }
}

// A state of the stored controller carries a state machine behaviour: the Animator's own clone of
// it (the asset itself never wakes) hears each state's enter, update, exit and move in the frames
// the machine gives them, the state it left last when a fade ends.
TEST_F(AnimatedGameHeadless, AStoredControllersStateBehavioursHearTheirStatesMessagesFrameByFrame)
{
    AnimatedGameOptions options;
    options.behaviourClass = "StateLogger";
    const std::string log = RunAnimatedGame("BehaviourAnimatedProbe", 30, options);
    std::vector<std::string> heard;
    std::map<std::string, std::set<std::string>> byState; // state -> the behaviours that heard it
    const std::regex line("StateLogger ([a-z]+ ([A-Za-z]+) layer 0 on Animated after frame [0-9]+) by (-?[0-9]+)\n");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
    {
        heard.push_back((*it)[1]);
        byState[(*it)[2]].insert((*it)[3]);
    }
    // The messages of step n come after the probe's LateUpdate counted n - 1 frames: "Slide" is
    // entered in the first step; the trigger set after frame 10 starts the 0.25 s fade to "Rest" in
    // step 11 (Rest entered, Slide still updated), the fade ends in step 24 (Slide exited). Each
    // step gives the enter, exit and update messages first, then the move messages.
    std::vector<std::string> expected;
    for (int k = 0; k < 30; ++k)
    {
        const std::string after = " layer 0 on Animated after frame " + std::to_string(k);
        std::vector<std::string> states;
        if (k <= 23)
            states.push_back(k == 0 ? "enter Slide" : k == 23 ? "exit Slide" : "update Slide");
        if (k >= 10)
            states.push_back(k == 10 ? "enter Rest" : "update Rest");
        for (const std::string& state : states)
            expected.push_back(state + after);
        for (const std::string& state : states)
            expected.push_back("move " + state.substr(state.find(' ') + 1) + after);
    }
    EXPECT_EQ(expected, heard) << log;
    // Each state's entry in the controller's list is cloned for the Animator, and only clones wake
    // (the stored asset never runs): each state heard by one awoken clone of its own.
    std::set<std::string> awoken;
    const std::regex awake("StateLogger awake (-?[0-9]+) (.*)\n");
    for (std::sregex_iterator it(log.begin(), log.end(), awake), end; it != end; ++it)
    {
        EXPECT_EQ("(Clone)", std::string((*it)[2]).substr(std::string((*it)[2]).size() - 7)) << (*it)[0];
        awoken.insert((*it)[1]);
    }
    ASSERT_EQ(2u, byState.size()) << log;
    for (const auto& [state, behaviours] : byState)
    {
        ASSERT_EQ(1u, behaviours.size()) << state << "\n" << log;
        EXPECT_EQ(1u, awoken.count(*behaviours.begin())) << state << "\n" << log;
    }
    EXPECT_NE(*byState["Slide"].begin(), *byState["Rest"].begin()) << log;
    // The probe's script calls: the layer's name, states, the clips of the current and the next
    // state (a clip weighs its state's share of the fade: "Slide" 0.92 early in the fade to "Rest";
    // in the step the fade ends both queries read "Rest", still at the fade's input 1), the
    // Animator's own behaviours; the clips' events stop once it turned them off.
    EXPECT_NE(std::string::npos,
              log.find("BehaviourAnimatedProbe frame 10 layer Base Layer index 0 missing -1 has Rest "
                       "True has Missing False behaviours 2 first True clips 1/0 Slide 100 fire "
                       "False\n"))
        << log;
    EXPECT_NE(std::string::npos,
              log.find("BehaviourAnimatedProbe frame 12 layer Base Layer index 0 missing -1 has Rest "
                       "True has Missing False behaviours 2 first True clips 1/1 Slide 92 next Rest "
                       "fire False\n"))
        << log;
    EXPECT_NE(std::string::npos,
              log.find("BehaviourAnimatedProbe frame 24 layer Base Layer index 0 missing -1 has Rest "
                       "True has Missing False behaviours 2 first True clips 1/1 Rest 100 next Rest "
                       "fire False\n"))
        << log;
    EXPECT_NE(std::string::npos,
              log.find("BehaviourAnimatedProbe parameters 2 Open 9 True 0 0 False Speed 1 True 100 0 False\n"))
        << log;
    std::vector<std::string> events;
    const std::regex event("BehaviourAnimatedProbe event ([^\n]*)\n");
    for (std::sregex_iterator it(log.begin(), log.end(), event), end; it != end; ++it)
        events.push_back((*it)[1]);
    EXPECT_EQ(std::vector<std::string>{"SlideStarted after frame 0"}, events) << log;
    for (const char* fault : {"Exception", "Script error", "not valid", "Unknow Message"})
        EXPECT_EQ(std::string::npos, log.find(fault)) << fault << "\n" << log;
}

// A trigger the cube's script sets in the very first frame's Update starts its transition in that
// frame's animation step, which comes after the scripts' Update.
TEST_F(AnimatedGameHeadless, ATriggerSetInTheFirstFramesUpdateStartsItsTransitionInThatFrame)
{
    const std::string log = RunAnimatedGame("FirstFrameTriggerProbe", 3);
    EXPECT_NE(std::string::npos, log.find("FirstFrameTriggerProbe frame 1 updates 1 transition True\n")) << log;
}

// The cube's Animator plays an override controller of the stored controller that puts "Lift" in
// the place of its sliding clip: the cube rises by the override clip, frame by frame, and never
// slides.
TEST_F(AnimatedGameHeadless, AStoredOverrideControllerPlaysItsClipInThePlaceOfTheControllers)
{
    AnimatedGameOptions options;
    options.overrideFirstClip = true;
    const std::string log = RunAnimatedGame("AnimatedLiftProbe", 10, options);
    std::map<int, std::pair<int, int>> at;
    const std::regex line("AnimatedLiftProbe frame ([0-9]+) x (-?[0-9]+) y (-?[0-9]+)\n");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        at[std::stoi((*it)[1])] = {std::stoi((*it)[2]), std::stoi((*it)[3])};
    ASSERT_EQ(10u, at.size()) << log;
    for (const auto& [frame, position] : at)
    {
        const double y = kAnimatedGameLiftEnd.y * frame * 0.02 / kAnimatedGameSlideSeconds;
        EXPECT_NEAR(y * 100000.0, position.second, 3.0) << "frame " << frame;
        EXPECT_EQ(0, position.first) << "frame " << frame;
    }
    for (const char* fault : {"Exception", "cannot be played", "not valid", "Cannot nest"})
        EXPECT_EQ(std::string::npos, log.find(fault)) << fault << "\n" << log;
}

// The probe's log of its cube's x, frame by frame: the sliding clip for five frames, then the resting
// one at the origin.
void ExpectSlidesForFiveFramesThenRests(const std::string& log, const std::string& probe)
{
    std::map<int, int> x;
    const std::regex line(probe + " frame ([0-9]+) x (-?[0-9]+)\n");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        x[std::stoi((*it)[1])] = std::stoi((*it)[2]);
    ASSERT_EQ(10u, x.size()) << log;
    for (const auto& [frame, hundredThousandths] : x)
    {
        const double expected = frame <= 5 ? kAnimatedGameSlideEnd.x * frame * 0.02 / kAnimatedGameSlideSeconds : 0.0;
        EXPECT_NEAR(expected * 100000.0, hundredThousandths, 3.0) << "frame " << frame;
    }
}

// The cube's script makes an override controller of the cube's controller after frame 5 that plays
// the resting clip in the sliding one's place, and gives it to the Animator: the cube slides for
// five frames, then rests at the origin.
TEST_F(AnimatedGameHeadless, AScriptsOverrideControllerReplacesAClipOfThePlayingController)
{
    const std::string log = RunAnimatedGame("OverrideScriptProbe", 10);
    ExpectSlidesForFiveFramesThenRests(log, "OverrideScriptProbe");
    EXPECT_NE(
        std::string::npos,
        log.find("OverrideScriptProbe over Cube Controller: Slide plays Rest, Missing True, the Animator's True\n"))
        << log;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
}

// The same by the clips: the script reads the controller's clips, gives the override controller's
// clip pairs the resting clip for the sliding one and hands it to the Animator, which plays it.
TEST_F(AnimatedGameHeadless, AScriptsOverrideClipPairsReplaceAClipOfThePlayingController)
{
    const std::string log = RunAnimatedGame("OverrideClipsProbe", 10);
    ExpectSlidesForFiveFramesThenRests(log, "OverrideClipsProbe");
    // Without a pair a clip's override is the clip itself; after, the sliding clip's place holds
    // the resting one; a clip the controller lacks has none.
    EXPECT_NE(std::string::npos,
              log.find("OverrideClipsProbe controller Slide,Rest pairs Slide-Slide,Rest-Rest slide plays Rest rest "
                       "plays Rest override clips Rest,Rest a clip it lacks True\n"))
        << log;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
}

// A scene with real-time lightmaps whose GI folder holds one system: the player reads the system's
// file, the kit solves it into the scene's atlas texture, and a script reads the lit texels back.
// The probe script's DynamicGI.indirectScale (clamped to 5) scales all output. Without ambient the
// texels hold emission and bounce; a flat grey ambient (0.2, linear 0.0331) adds its light to both
// patches and its bounce to the receiver.
TEST_F(SampleGameHeadless, ASceneWithRealtimeGIDataLightsItsSystemsTexelsInTheAtlasTexture)
{
    for (const float ambient : {0.0F, 0.2F})
    {
        SCOPED_TRACE(ambient);
        CheckRealtimeGIDataGameTexels(ambient);
    }
}

// A script gives a renderer of the system a GI emission: the kit lights the system's clusters of
// its material with it, without any rendering, and the texels show it.
TEST_F(SampleGameHeadless, AScriptsEmissiveColourForARendererLightsItsGISystem)
{
    CheckRealtimeGIDataGameTexels(0.0F, true);
}

void SampleGameHeadless::CheckRealtimeGIDataGameTexels(float ambient, bool emissiveLamp)
{
    RealtimeGIGameOptions options;
    options.litSystem = true;
    options.emissiveLamp = emissiveLamp;
    options.flatAmbient = ColorRGBAf(ambient, ambient, ambient, 1.0F);
    const float environment = GammaToLinearSpace(ambient);
    std::string error;
    ASSERT_TRUE(WriteRealtimeGIGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "20"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    for (const char* fault : {"Failed opening GI file", "Failed loading Enlighten system data",
                              "Error adding Enlighten", "Exception", "is missing"})
        EXPECT_EQ(std::string::npos, log.find(fault)) << fault << "\n" << log;

    // The irradiance and directional textures of the one atlas. The patches lie in a row along x
    // facing +z: the receiver's light comes from the emitter at -x, (0, 128, 128) at 0.5 + 0.5, and
    // the ambient's from all above; the emitter receives only the ambient, from above, (128, 128, 255).
    const auto decode = [](const int* rgbm, int channel)
    { return float(rgbm[channel]) / 255.0F * float(rgbm[3]) / 255.0F * 5.0F; };
    int lit = 0, directional = 0;
    for (size_t at = log.find("RealtimeGITexelProbe "); at != std::string::npos;
         at = log.find("RealtimeGITexelProbe ", at + 1))
    {
        int width = 0, height = 0, emitter[4] = {}, receiver[4] = {};
        ASSERT_EQ(10,
                  std::sscanf(log.c_str() + at, "RealtimeGITexelProbe %dx%d emitter %d %d %d %d receiver %d %d %d %d",
                              &width, &height, &emitter[0], &emitter[1], &emitter[2], &emitter[3], &receiver[0],
                              &receiver[1], &receiver[2], &receiver[3]))
            << log.substr(at, 120);
        EXPECT_EQ(8, width);
        EXPECT_EQ(8, height);
        if (receiver[0] < 16 && receiver[1] == 128)
        {
            ++directional;
            EXPECT_GT(receiver[3], 200) << "mostly from the emitter";
            EXPECT_LT(receiver[2], ambient > 0.0F ? 160 : 129);
            if (ambient > 0.0F)
            {
                EXPECT_EQ(128, emitter[0]);
                EXPECT_EQ(128, emitter[1]);
                EXPECT_EQ(255, emitter[2]);
                EXPECT_GT(emitter[3], 0);
            }
            else
                EXPECT_EQ(0, emitter[3]) << "no light, no direction";
            continue;
        }
        ++lit;
        // The receiver: half of the emission (2, 1, 0.5) at albedo 0.8, times 5, with the ambient's
        // light and its bounce off the emitter.
        const float step = 2.0F * 5.0F / 255.0F;
        const float received = 1.4F * environment * 5.0F;
        EXPECT_NEAR(4.0F + received, decode(receiver, 0), step);
        EXPECT_NEAR(2.0F + received, decode(receiver, 1), step);
        // The lamp's blue, made linear, on both patches: the receiver's own and its bounce.
        const float lamp = emissiveLamp ? 1.4F * GammaToLinearSpace(0.5F) * 5.0F : 0.0F;
        EXPECT_NEAR(1.0F + received + lamp, decode(receiver, 2), step);
        // The emitter, (10, 5, 2.5), is clamped to the output's range of 5.
        EXPECT_NEAR(5.0F, decode(emitter, 0), step);
        EXPECT_NEAR(2.5F + environment * 5.0F + (emissiveLamp ? GammaToLinearSpace(0.5F) * 5.0F : 0.0F),
                    decode(emitter, 2), step);
    }
    EXPECT_EQ(1, lit) << log;
    EXPECT_EQ(1, directional) << log;
    EXPECT_EQ(emissiveLamp, log.find("EmissiveLamp set") != std::string::npos) << log;
    EXPECT_NE(std::string::npos, log.find("Closing after 20 frames")) << log;
}

namespace
{
// Scripts drive 2D bodies and colliders through their properties: the world's gravity set by a
// script pulls "Faller" by (0, -5); "Pusher", without gravity, keeps the velocity it was given
// with its rotation frozen and its inertia 0; the kinematic "Lifter" follows its MovePosition
// calls at 1 per second; the widened ground holds "Rester", whose body and collider both say they
// touch it and whose collider takes a material the script made.
TEST_F(SampleGameHeadless, ScriptsDrive2DBodiesAndCollidersThroughTheirProperties)
{
    std::string error;
    ASSERT_TRUE(WritePhysics2DBodyScriptGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "35"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "BodyScript2D Faller gravity -5.000 sleep 0.500\n")) << log;
    EXPECT_EQ(1u, Count(log, "BodyScript2D Pusher constraints FreezeRotation fixedAngle True mass 2.500 inertia 0.000 "
                             "angular 0.000\n"))
        << log;
    EXPECT_EQ(1u, Count(log, "BodyScript2D Ground type Static width 40.000 shapes 1 trigger False\n")) << log;
    // A material made by the script: its bounciness, and the default friction 0.4.
    EXPECT_EQ(1u, Count(log, "BodyScript2D Rester material Bouncy bounciness 0.250 friction 0.400\n")) << log;
    const std::regex line("BodyScript2D (\\w+) x (-?[0-9.]+) y (-?[0-9.]+) vx (-?[0-9.]+) vy (-?[0-9.]+)([^\n]*)\n");
    std::map<std::string, std::pair<std::array<double, 4>, std::string>> seen;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        seen[(*it)[1]] = {{std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), std::stod((*it)[5])},
                          (*it)[6]};
    ASSERT_EQ(5u, seen.size()) << log;
    const double h = 0.02;
    const auto& pusher = seen["Pusher"].first;
    EXPECT_NEAR(2.0, pusher[2], 1e-3) << log;
    EXPECT_NEAR(10.0, pusher[1], 1e-3) << log;
    // The steps run so far, from the pusher's way at 2 per second.
    const double steps = std::round((pusher[0] - 5.0) / (2.0 * h));
    EXPECT_GE(steps, 29.0) << log;
    EXPECT_NEAR(5.0 + 2.0 * h * steps, pusher[0], 1e-3) << log;
    const auto& faller = seen["Faller"].first;
    EXPECT_NEAR(10.0 - 5.0 * h * h * steps * (steps + 1.0) / 2.0, faller[1], 0.01) << log;
    EXPECT_NEAR(-5.0 * h * steps, faller[3], 0.01) << log;
    const auto& lifter = seen["Lifter"];
    EXPECT_NEAR(h * steps, lifter.first[1], 0.03) << log; // a move ends with the step it was made for
    EXPECT_EQ(" relative -4.000 type Kinematic", lifter.second) << log;
    const auto& rester = seen["Rester"];
    EXPECT_NEAR(0.5, rester.first[1], 0.02) << log;
    EXPECT_EQ(" touching True True True layers True attached True", rester.second) << log;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}
} // namespace

namespace
{
// Five agents in each room of the steering game, bound for the far side of the other room: the ten
// meet head on in the corridor between the rooms and steer past one another. Each arrives within its
// stopping distance in the step budget, none comes within one radius of another (they keep about
// two apart) and none leaves the corridor between the rooms. They make way before they meet: each
// is in touch with another (within 2.03 radii) for a few frames only (without avoidance, only pushed
// apart when they collide, they are in touch 900 frames among them, one for 166).
TEST_F(NavMeshGameHeadless, AgentsFromTwoRoomsSteerPastEachOtherInTheCorridorBetweenThem)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::vector<NavGameAgent> agents;
    for (int i = 0; i < 5; ++i)
        for (int side = 0; side < 2; ++side)
        {
            NavGameAgent agent;
            agent.name = std::string(side == 0 ? "West" : "East") + std::to_string(i);
            agent.position = Vector3f(side == 0 ? 3.0F : 27.0F, 0.0F, 1.5F + 2.5F * float(i));
            agent.speed = 3.5F;
            agent.radius = 0.4F;
            agent.stoppingDistance = 0.2F;
            agents.push_back(agent);
        }
    std::string error;
    ASSERT_TRUE(WriteNavMeshSteeringGame(m_Folder.PathOf("Game_Data"), agents, &error)) << error;
    const std::string log = RunNavGame(1000);
    EXPECT_EQ(0u, Count(log, "Failed to create agent")) << log;
    EXPECT_EQ(1u, Count(log, "Path budget 5000 was 100\n")) << log;
    EXPECT_EQ(0u, Count(log, "left the corridor")) << log;
    EXPECT_EQ(0u, Count(log, " overlapped ")) << log;
    float touching = 0.0F;
    for (const NavGameAgent& agent : agents)
    {
        SCOPED_TRACE(agent.name);
        EXPECT_EQ(1u, Count(log, agent.name + " accepted True\n")) << log;
        // About 27 units at 3.5 a second are 390 frames of 0.02 s; passing the others takes more.
        const float frame = LoggedNumber(log, agent.name + " arrived at frame ([0-9]+)");
        EXPECT_GT(frame, 380.0F) << log;
        EXPECT_LT(frame, 900.0F) << log;
        EXPECT_LE(LoggedNumber(log, agent.name + " arrived at frame [0-9]+ distance ([0-9.]+)"), 0.25F) << log;
        const float frames = LoggedNumber(log, agent.name + " frame 900 at .* touching ([0-9]+) frames");
        EXPECT_LE(frames, 60.0F) << log;
        touching += frames;
    }
    EXPECT_LE(touching, 400.0F) << log;
}
} // namespace

namespace
{
// The root-motion game with the player scripts' probe of that class on its cube, run headless for
// that many frames of 0.02 s; per frame the numbers of the probe's line, once the player ended
// cleanly.
class RootMotionGameHeadless : public AnimatedGameHeadless
{
protected:
    std::map<int, std::vector<long>> RunRootMotionGame(const char* probe, int frames, bool applyRootMotion,
                                                       AnimatedGameOptions options = AnimatedGameOptions())
    {
        options.applyRootMotion = applyRootMotion;
        m_Log = RunAnimatedGame(probe, frames, options, &WriteRootMotionGame);
        std::map<int, std::vector<long>> lines;
        const std::regex line(std::string(probe) + " frame ([0-9]+)((?: [a-z]+ -?[0-9]+)+)\n");
        const std::regex number("-?[0-9]+");
        for (std::sregex_iterator it(m_Log.begin(), m_Log.end(), line), end; it != end; ++it)
        {
            const std::string values = (*it)[2];
            std::vector<long>& out = lines[std::stoi((*it)[1])];
            for (std::sregex_iterator n(values.begin(), values.end(), number), stop; n != stop; ++n)
                out.push_back(std::stol((*n)[0]));
        }
        return lines;
    }
    std::string m_Log;
};
} // namespace

// Applied root motion walks the cube: each frame it moves by the clip's stride over 0.02 s, scaled
// by the cube's own scale (0.6), on across the clip's loop at frame 50 without a jump; the trigger
// set after frame 60 fades into the resting clip from frame 62 by 0.08 a frame, and from frame 74
// the cube stands. The root position scripts read is where the cube stands.
TEST_F(RootMotionGameHeadless, AppliedRootMotionWalksTheCubeOnOverTheClipsLoopsAndStopsItOnceItRests)
{
    const std::map<int, std::vector<long>> frames = RunRootMotionGame("RootMotionProbe", 100, true);
    ASSERT_EQ(100u, frames.size()) << m_Log;
    constexpr double kStep = 0.02 * 0.6 / kAnimatedGameSlideSeconds;
    double x = 0.0;
    for (const auto& [frame, v] : frames)
    {
        ASSERT_EQ(6u, v.size()) << frame;
        const double share = frame <= 61 ? 1.0 : std::max(0.0, 1.0 - (frame - 61) * 0.08);
        const double dx = kRootMotionGameStride.x * kStep * share;
        x += dx;
        EXPECT_NEAR(x * 1e5, v[0], 3.0) << "x at frame " << frame;
        EXPECT_NEAR(x * 1e5 * kRootMotionGameStride.z, v[1], 3.0) << "z at frame " << frame;
        EXPECT_NEAR(dx * 1e5, v[2], 1.0) << "delta x at frame " << frame;
        EXPECT_NEAR(dx * 1e5 * kRootMotionGameStride.z, v[3], 1.0) << "delta z at frame " << frame;
        EXPECT_NEAR(dx / 0.02 * 1e5, v[4], 30.0) << "velocity x at frame " << frame;
        EXPECT_EQ(v[0], v[5]) << "root x at frame " << frame;
    }
    EXPECT_NE(
        std::string::npos,
        m_Log.find(
            "RootMotionProbe human False avatar motion False scale 100000 gravity "
            "100000 turn 100000 blending False curves False root True controlled False ik False pivot 50000 speed "
            "curve False missing curve False avatar True\n"))
        << m_Log;
    EXPECT_NE(std::string::npos, m_Log.find("RootMotionProbe avatar after True initialized True\n")) << m_Log;
}

// Root motion neither applied nor taken by a script, and clips that carry the root's curves but no
// motion curves: the graph evaluates no root motion, the cube stands and scripts read no deltas.
TEST_F(RootMotionGameHeadless, RootMotionNeitherAppliedNorTakenLeavesTheCubeWhereItStands)
{
    const std::map<int, std::vector<long>> frames = RunRootMotionGame("RootMotionProbe", 5, false);
    ASSERT_EQ(5u, frames.size()) << m_Log;
    for (const auto& [frame, v] : frames)
        EXPECT_EQ((std::vector<long>{0, 0, 0, 0, 0, 0}), v) << frame;
}

// A script's OnAnimatorMove takes the move: the built-in path leaves the cube to it (it moves by
// twice the root motion), except in frame 20, where the script hands the move back to the built-in
// path, which moves the cube by the root motion once from where the script left it.
TEST_F(RootMotionGameHeadless, AScriptThatTakesTheMoveMovesTheCubeItselfAndCanHandItToTheBuiltInPath)
{
    const std::map<int, std::vector<long>> frames = RunRootMotionGame("RootMotionMover", 30, false);
    ASSERT_EQ(30u, frames.size()) << m_Log;
    constexpr double kStep = 0.02 * 0.6 * 1e5;
    double x = 0.0;
    for (const auto& [frame, v] : frames)
    {
        ASSERT_EQ(2u, v.size()) << frame;
        x += frame == 20 ? kStep : 2.0 * kStep;
        EXPECT_NEAR(x, v[0], 3.0) << "x at frame " << frame;
        EXPECT_NEAR(kStep, v[1], 1.0) << "delta x at frame " << frame;
    }
}

// On a generic avatar whose root-motion bone is the cube's "Hips", applied root motion walks the cube
// by the hips' walk (scaled by the cube's 0.6) and the hips stay where they stood below it, so in the
// world they walk with the cube, not twice as far; the clip's vertical motion is the body's (gravity
// weight 0).
TEST_F(RootMotionGameHeadless, ARootMotionBonesWalkMovesTheCubeAndTheBoneStaysBelowIt)
{
    AnimatedGameOptions options;
    options.applyRootMotion = true;
    m_Log = RunAnimatedGame("RootMotionBoneProbe", 40, options, &WriteRootMotionBoneGame);
    const std::regex line("RootMotionBoneProbe frame ([0-9]+) x (-?[0-9]+) z (-?[0-9]+) hipsx (-?[0-9]+) hipsz "
                          "(-?[0-9]+) worldx (-?[0-9]+) worldz (-?[0-9]+)\n");
    int lines = 0;
    for (std::sregex_iterator it(m_Log.begin(), m_Log.end(), line), end; it != end; ++it, ++lines)
    {
        const int frame = std::stoi((*it)[1]);
        SCOPED_TRACE(frame);
        const double walked = 0.02 * frame / kAnimatedGameSlideSeconds * 0.6 * 1e5;
        EXPECT_NEAR(walked * kRootMotionGameStride.x, std::stol((*it)[2]), 3.0) << "the cube's x";
        EXPECT_NEAR(walked * kRootMotionGameStride.z, std::stol((*it)[3]), 3.0) << "the cube's z";
        EXPECT_NEAR(kRootMotionBoneGameHips.x * 1e5, std::stol((*it)[4]), 3.0) << "the hips' x below it";
        EXPECT_NEAR(kRootMotionBoneGameHips.z * 1e5, std::stol((*it)[5]), 3.0) << "the hips' z below it";
        EXPECT_NEAR(walked * kRootMotionGameStride.x, std::stol((*it)[6]), 3.0) << "the hips' x in the world";
        EXPECT_NEAR(walked * kRootMotionGameStride.z, std::stol((*it)[7]), 3.0) << "the hips' z in the world";
    }
    EXPECT_EQ(40, lines) << m_Log;
    EXPECT_NE(std::string::npos, m_Log.find("RootMotionBoneProbe avatar motion True gravity 0\n")) << m_Log;
}

// A kinematic rigid body on the cube takes the applied root motion: the Animator leaves the
// transform to the body, which is placed by each step's move and hands its pose to the transform at
// the next physics step, so the cube stands one step behind where the transform alone would be.
TEST_F(RootMotionGameHeadless, AKinematicBodyTakesTheAppliedRootMotionAndMovesTheCube)
{
    AnimatedGameOptions options;
    options.kinematicBody = true;
    const std::map<int, std::vector<long>> frames = RunRootMotionGame("RootMotionProbe", 30, true, options);
    ASSERT_EQ(30u, frames.size()) << m_Log;
    constexpr double kStep = 0.02 * 0.6 * 1e5;
    for (const auto& [frame, v] : frames)
    {
        ASSERT_EQ(6u, v.size()) << frame;
        EXPECT_NEAR((frame - 1) * kStep, v[0], 3.0) << "x at frame " << frame;
        EXPECT_NEAR(kStep, v[2], 1.0) << "delta x at frame " << frame;
    }
}

namespace
{
class MeshColliderGameHeadless : public SampleGameHeadless
{
};

// A ball dropped onto a 10 x 10 mesh floor (the sample quad laid flat) lands on it and rests at its
// radius, asleep; a script's ray down at (2, 10, -3) meets the floor's second triangle (0, 2, 3) at
// 0.3 p0 + 0.2 p2 + 0.5 p3, 10 below.
TEST_F(MeshColliderGameHeadless, ABallLandsOnAMeshColliderAndAScriptsRayNamesTheTriangleItHits)
{
    PhysicsGameObject ground{"Ground"};
    ground.flatQuadMeshScale = 10.0F;
    PhysicsGameObject ball{"Ball", Vector3f(-2.0F, 4.0F, 2.0F)};
    ball.sphereRadius = 0.5F;
    ball.rigidbody = true;
    ball.classNames = {"RestReporter"};
    PhysicsGameObject probe{"Probe", Vector3f(2.0F, 10.0F, -3.0F)};
    probe.classNames = {"MeshRayProbe"};
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WritePhysicsGame(m_Folder.PathOf("Game_Data"), {ground, ball, probe}, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "210"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "MeshRayProbe Ground triangle 1 barycentric 0.20 0.50 at 10.000\n")) << log;
    const std::regex rest("Ball step 200 y (-?[0-9.]+) sleeping (True|False)\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, rest)) << log;
    EXPECT_NEAR(0.5, std::stod(match[1]), 0.01) << log;
    EXPECT_EQ("True", match[2].str()) << log;
    EXPECT_EQ(0u, Count(log, "MeshCollider")) << log;
}
} // namespace

namespace
{
class CharacterControllerGameHeadless : public SampleGameHeadless
{
};

// A script walks a character controller (radius 0.5, height 2) on a ground whose top is at 0: into
// a wall whose face is at x = 3, where it stops short by its radius and skin (2.42) with its sides
// and below touched, then back over a step 0.2 high whose face is at x = -2, onto which it climbs.
TEST_F(CharacterControllerGameHeadless, AScriptWalksAControllerIntoAWallAndUpAStep)
{
    PhysicsGameObject ground{"Ground", Vector3f(0.0F, -0.5F, 0.0F), Vector3f(40.0F, 1.0F, 40.0F)};
    PhysicsGameObject wall{"Wall", Vector3f(3.5F, 2.0F, 0.0F), Vector3f(1.0F, 4.0F, 4.0F)};
    PhysicsGameObject step{"Step", Vector3f(-3.0F, 0.1F, 0.0F), Vector3f(2.0F, 0.2F, 4.0F)};
    PhysicsGameObject walker{"Walker", Vector3f(0.0F, 1.1F, 0.0F)};
    walker.characterController = true;
    walker.classNames = {"ControllerWalker"};
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WritePhysicsGame(m_Folder.PathOf("Game_Data"), {ground, wall, step, walker}, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "110"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "ControllerWalker frame 40 x 2.42 y 1.08 flags 5 grounded True\n")) << log;
    EXPECT_EQ(1u, Count(log, "ControllerWalker frame 100 x -3.58 y 1.28 flags 4 grounded True\n")) << log;
    EXPECT_EQ(1u, Count(log, "ControllerWalker touched Ground normal 0.0 1.0 by Walker\n")) << log;
    EXPECT_EQ(1u, Count(log, "ControllerWalker touched Wall normal -1.0 0.0 by Walker\n")) << log;
    EXPECT_EQ(1u, Count(log, "ControllerWalker touched Step ")) << log;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}
} // namespace

namespace
{
// A script reads its mesh collider's mesh and settings, sets some (a negative skin width is kept
// positive), clears its mesh and gives it back.
TEST_F(MeshColliderGameHeadless, AScriptReadsAndSetsItsMeshCollidersProperties)
{
    PhysicsGameObject ground{"Ground"};
    ground.flatQuadMeshScale = 10.0F;
    ground.classNames = {"MeshColliderReader"};
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WritePhysicsGame(m_Folder.PathOf("Game_Data"), {ground}, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "5"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "MeshColliderReader Quad convex False inflate False skin 0.010\n")) << log;
    EXPECT_EQ(1u, Count(log, "MeshColliderReader now inflate True skin True\n")) << log;
    EXPECT_EQ(1u, Count(log, "MeshColliderReader cleared True\n")) << log;
    EXPECT_EQ(1u, Count(log, "MeshColliderReader back Quad\n")) << log;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
}
} // namespace

namespace
{
// The humanoid game headless: the probe's logged bone positions of a frame, by path.
std::map<std::string, Vector3f> HumanoidBonesAt(const std::string& log, int frame)
{
    std::map<std::string, Vector3f> bones;
    const std::regex line("HumanoidProbe frame " + std::to_string(frame) +
                          " bone ([A-Za-z/]+) at (-?[0-9]+) (-?[0-9]+) (-?[0-9]+)\n");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        bones[(*it)[1]] = Vector3f(float(std::stol((*it)[2])) * 1e-5F, float(std::stol((*it)[3])) * 1e-5F,
                                   float(std::stol((*it)[4])) * 1e-5F);
    return bones;
}
} // namespace

// In the player, an Animator on a human avatar plays a humanoid clip: the body placed at the clip's
// height scaled by the avatar's own (1.4, the tall humanoid's hips), the bones turned by their
// muscles over the avatar's own bone lengths, all under the object's 0.6 scale. The reference is
// worked out here from the stored values; without the human path the bones would stand at their
// reference pose.
TEST_F(AnimatedGameHeadless, AHumanoidClipPosesTheAvatarsBonesInThePlayer)
{
    const std::string log = RunAnimatedGame("HumanoidProbe", 5, AnimatedGameOptions(), &WriteHumanoidGame);
    EXPECT_EQ(1u, Count(log, "HumanoidProbe human True scale 140000\n")) << log;
    // A script finds the bones by their human names: the right hand mapped, the chest, the fingers
    // and a bone past the last none (the humanoid lacks them).
    EXPECT_EQ(1u,
              Count(log, "HumanoidProbe bones True True chest True finger True past True camera False none False\n"))
        << log;
    EXPECT_EQ(0u, Count(log, "missing")) << log;
    float values[155] = {};
    values[13] = 1.0F;
    for (const HumanoidGameValue& value : kHumanoidGameValues)
        values[value.slot] = value.value;
    const std::vector<Vector3f> at = TestHumanoidPosedPositions(MakeTestHumanoidConstant(TallTestHumanoid()), values,
                                                                Vector3f(0.0F, 0.0F, 0.0F), 0.6F);
    const std::vector<std::string> paths = TestHumanoidPaths();
    for (int frame = 1; frame <= 5; ++frame)
    {
        const std::map<std::string, Vector3f> bones = HumanoidBonesAt(log, frame);
        ASSERT_EQ(6u, bones.size()) << frame << log;
        for (const auto& [path, position] : bones)
        {
            const size_t node = size_t(std::find(paths.begin(), paths.end(), path) - paths.begin());
            ASSERT_LT(node, paths.size()) << path;
            EXPECT_NEAR(0.0F, Magnitude(position - at[node]), 3e-5F)
                << path << " frame " << frame << ": " << position.x << " " << position.y << " " << position.z << " vs "
                << at[node].x << " " << at[node].y << " " << at[node].z;
        }
    }
}

// In the player, the humanoid's controller lays two more layers over its pose, each under a body
// mask of one muscle: the override layer moves that muscle to its clip's value and the additive one
// adds its clip's difference from its reference pose (all zeros: its value) to the pose's; the
// other muscles the two clips hold, and the body's root,
// stay as the first layer has them; the muscle the first layer's mask leaves out stays neutral.
TEST_F(AnimatedGameHeadless, AControllersLayersLayTheHumanoidsPoseUnderTheirBodyMasks)
{
    AnimatedGameOptions options;
    options.layeredHumanoid = true;
    const std::string log = RunAnimatedGame("HumanoidProbe", 3, options, &WriteHumanoidGame);
    EXPECT_EQ(1u, Count(log, "HumanoidProbe human True scale 140000\n")) << log;
    float values[155] = {};
    values[13] = 1.0F;
    for (const HumanoidGameValue& value : kHumanoidGameValues)
        values[value.slot] = value.value;
    values[kHumanoidGameUpperValues[0].slot] = kHumanoidGameUpperValues[0].value;
    values[kHumanoidGameLeanValues[0].slot] += kHumanoidGameLeanValues[0].value;
    values[kHumanoidGameDroppedSlot] = 0.0F;
    const std::vector<Vector3f> at = TestHumanoidPosedPositions(MakeTestHumanoidConstant(TallTestHumanoid()), values,
                                                                Vector3f(0.0F, 0.0F, 0.0F), 0.6F);
    const std::vector<std::string> paths = TestHumanoidPaths();
    for (int frame = 1; frame <= 3; ++frame)
    {
        const std::map<std::string, Vector3f> bones = HumanoidBonesAt(log, frame);
        ASSERT_EQ(6u, bones.size()) << frame << log;
        for (const auto& [path, position] : bones)
        {
            const size_t node = size_t(std::find(paths.begin(), paths.end(), path) - paths.begin());
            ASSERT_LT(node, paths.size()) << path;
            EXPECT_NEAR(0.0F, Magnitude(position - at[node]), 3e-5F)
                << path << " frame " << frame << ": " << position.x << " " << position.y << " " << position.z << " vs "
                << at[node].x << " " << at[node].y << " " << at[node].z;
        }
    }
}

// In the player, a humanoid game whose stored avatar names a head bone past its human skeleton: the
// avatar is refused with one error naming it, the Animator runs without a human (the probe reads
// it as generic) and the game goes on for all its frames.
TEST_F(AnimatedGameHeadless, ACorruptStoredAvatarIsRefusedOnceAndTheGameGoesOn)
{
    AnimatedGameOptions options;
    options.corruptAvatar = true;
    const std::string log = RunAnimatedGame("HumanoidProbe", 5, options, &WriteHumanoidGame);
    EXPECT_EQ(1u, Count(log, "The avatar 'Tall' has a constant that cannot be read (a human bone is not a human "
                             "node): it is dropped"))
        << log;
    EXPECT_EQ(1u, Count(log, "HumanoidProbe human False")) << log;
    EXPECT_EQ(6u, HumanoidBonesAt(log, 5).size()) << log;
}

// In the player, a script's IK goal moves the humanoid's hand: "OnAnimatorIK" (layer 0, once a
// frame, inside the pass) puts the right hand's goal below and in front of the shoulder at weight 1,
// and the hand stands on it in the frame's pose; the goal calls read back what was set and answer
// zero for a goal that is none. Without the IK pass the hand stays where the clip puts it, 0.67 off.
TEST_F(AnimatedGameHeadless, AScriptsIKGoalPutsTheHumanoidsHandOnIt)
{
    const std::string log = RunAnimatedGame("HumanoidReacher", 5, AnimatedGameOptions(), &WriteHumanoidGame);
    EXPECT_EQ(1u, Count(log, "HumanoidReacher layer 0 in pass True weight before 0 after 1 goal True rotation back "
                             "True hint 100000 200000 300000 out of range (0.0, 0.0, 0.0)\n"))
        << log;
    const std::regex line("HumanoidReacher frame ([0-9]+) callbacks ([0-9]+) in pass False goal (-?[0-9]+) (-?[0-9]+) "
                          "(-?[0-9]+) hand (-?[0-9]+) (-?[0-9]+) (-?[0-9]+)\n");
    int frames = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
    {
        const std::smatch& m = *it;
        ++frames;
        SCOPED_TRACE(m[0].str());
        EXPECT_EQ(m[1].str(), m[2].str());
        const Vector3f goal(std::stof(m[3]), std::stof(m[4]), std::stof(m[5]));
        const Vector3f hand(std::stof(m[6]), std::stof(m[7]), std::stof(m[8]));
        EXPECT_NEAR(0.0F, Magnitude(goal - hand) * 1e-5F, 1e-4F);
        EXPECT_GT(Magnitude(goal) * 1e-5F, 0.1F);
    }
    EXPECT_EQ(5, frames) << log;
}

namespace
{
struct ReacherFrame
{
    Vector3f goal, hand;
};
std::vector<ReacherFrame> ReacherFrames(const std::string& log)
{
    const std::regex line("HumanoidReacher frame [0-9]+ callbacks [0-9]+ in pass False goal (-?[0-9]+) (-?[0-9]+) "
                          "(-?[0-9]+) hand (-?[0-9]+) (-?[0-9]+) (-?[0-9]+)\n");
    std::vector<ReacherFrame> frames;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
    {
        const std::smatch& m = *it;
        frames.push_back({Vector3f(std::stof(m[1]), std::stof(m[2]), std::stof(m[3])) * 1e-5F,
                          Vector3f(std::stof(m[4]), std::stof(m[5]), std::stof(m[6])) * 1e-5F});
    }
    return frames;
}
} // namespace

// In the player, the reaching humanoid with its bones optimised away but the shoulder it reaches
// from and the hand (which carries a cube): both are exposed transforms that stand where the
// skeleton pose puts their nodes, the shoulder already posed when "OnAnimatorIK" reads it and the
// hand where the IK pass moved it. Every frame reads as the game with all its bones does.
TEST_F(AnimatedGameHeadless, AnOptimisedHumanoidsExposedBonesFollowItsPoseAndItsIKGoal)
{
    const std::vector<ReacherFrame> bones =
        ReacherFrames(RunAnimatedGame("HumanoidReacher", 5, AnimatedGameOptions(), &WriteHumanoidGame));
    AnimatedGameOptions options;
    options.optimisedHumanoid = true;
    options.exposedBones = {TestHumanoidPaths()[size_t(TestHumanoidNodeOfBone(velkran::human::kRightUpperArm))]};
    const std::string log = RunAnimatedGame("HumanoidReacher", 5, options, &WriteHumanoidGame);
    EXPECT_EQ(1u, Count(log, "HumanoidReacher layer 0 in pass True weight before 0 after 1 goal True")) << log;
    const std::vector<ReacherFrame> optimised = ReacherFrames(log);
    ASSERT_EQ(5u, bones.size());
    ASSERT_EQ(5u, optimised.size()) << log;
    for (size_t frame = 0; frame < optimised.size(); ++frame)
    {
        SCOPED_TRACE(frame + 1);
        EXPECT_NEAR(0.0F, Magnitude(optimised[frame].goal - bones[frame].goal), 1e-4F) << "the shoulder reached from";
        EXPECT_NEAR(0.0F, Magnitude(optimised[frame].hand - bones[frame].hand), 1e-4F);
        EXPECT_NEAR(0.0F, Magnitude(optimised[frame].hand - optimised[frame].goal), 1e-4F) << "the hand on its goal";
    }
}

// A script on the humanoid reads the avatar queries from the avatar asset, and a target that is an
// IK goal in the frame scripts set goals in: the left foot's target (no goal curves, so at the
// body) is the body's turned by that goal's fixed offset, (0.5, -0.5, 0.5, 0.5).
TEST_F(AnimatedGameHeadless, AScriptReadsTheAvatarsQueriesAndAGoalTargetInTheGoalsFrame)
{
    const std::string log = RunAnimatedGame("AvatarQueryProbe", 6, AnimatedGameOptions(), &WriteHumanoidGame);
    std::smatch m;
    const std::regex queries("AvatarQueryProbe optimizable True rootMotion False feet ([0-9]+) ([0-9]+) pivot "
                             "([0-9]+)\n");
    ASSERT_TRUE(std::regex_search(log, m, queries)) << log;
    EXPECT_GT(std::stol(m[1]), 0) << "the left foot's height above its sole";
    EXPECT_GT(std::stol(m[2]), 0);
    EXPECT_LE(std::stol(m[3]), 100000) << "the pivot lies between the feet";
    Quaternionf targets[2];
    const char* names[2] = {"body", "foot"};
    for (int k = 0; k < 2; ++k)
    {
        const std::regex line(std::string("AvatarQueryProbe target ") + names[k] +
                              " (-?[0-9]+) (-?[0-9]+) (-?[0-9]+) (-?[0-9]+)\n");
        ASSERT_TRUE(std::regex_search(log, m, line)) << names[k] << "\n" << log;
        targets[k] = Quaternionf(std::stof(m[1]) * 1e-5f, std::stof(m[2]) * 1e-5f, std::stof(m[3]) * 1e-5f,
                                 std::stof(m[4]) * 1e-5f);
    }
    const Quaternionf offset = Conjugate(targets[0]) * targets[1];
    const Quaternionf expected(0.5f, -0.5f, 0.5f, 0.5f);
    const float dot = offset.x * expected.x + offset.y * expected.y + offset.z * expected.z + offset.w * expected.w;
    EXPECT_NEAR(1.0f, std::fabs(dot), 1e-3f) << log;
}

namespace
{
// h00·p0 + h10·m0 + h01·p1 + h11·m1 on a segment of length 1.
double LegacyHermite(double t, double p0, double m0, double p1, double m1)
{
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * p0 + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * p1 + (t3 - t2) * m1;
}

// A legacy Animation of the data folder plays its default clip on load and loops it: every frame
// the arm stands at the clip's Hermite segment at the state's wrapped time, its event fires once a
// loop; the script's cross-fade blends to the second clip by the fade's weight, which then holds
// the arm alone while the first has stopped.
TEST_F(SampleGameHeadless, ALegacyAnimationMovesItsArmAlongItsClipAndAScriptCrossFadesToASecondClip)
{
    LegacyAnimatedGameOptions options;
    options.scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    options.scriptNamespace = "PlayerScripts";
    options.scriptClass = "LegacyAnimationProbe";
    std::string error;
    ASSERT_TRUE(WriteLegacyAnimatedGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.1", "-quit-after-frames", "25"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "LegacyAnimationProbe start clips 2 playing True swing True wrap 2\n")) << log;
    struct Frame
    {
        double x, y;
        bool swing;
        double swingTime, swingWeight;
        bool rise;
        double riseWeight;
    };
    std::map<int, Frame> frames;
    const std::regex line("LegacyAnimationProbe frame ([0-9]+) x (-?[0-9]+) y (-?[0-9]+) swing (True|False) (-?[0-9]+) "
                          "(-?[0-9]+) rise (True|False) (-?[0-9]+)\n");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        frames[std::stoi((*it)[1])] = {std::stod((*it)[2]) * 1e-5, std::stod((*it)[3]) * 1e-5, (*it)[4] == "True",
                                       std::stod((*it)[5]) * 1e-5, std::stod((*it)[6]) * 1e-5, (*it)[7] == "True",
                                       std::stod((*it)[8]) * 1e-5};
    ASSERT_EQ(25u, frames.size()) << log;
    const Vector3f& m0 = kLegacyGameSwingSlopes[0];
    const Vector3f& m1 = kLegacyGameSwingSlopes[1];
    const auto swingAt = [&](double time)
    {
        const double t = time - std::floor(time);
        return LegacyHermite(t, 0.0, m0.x, kLegacyGameSwingEnd.x, m1.x);
    };
    double previous = -1.0;
    for (int frame = 1; frame <= 16; ++frame)
    {
        const Frame& f = frames[frame];
        ASSERT_TRUE(f.swing) << frame;
        if (previous >= 0.0)
        {
            EXPECT_NEAR(0.1, f.swingTime - previous, 2e-5) << "the clip advances by the frame step, frame " << frame;
        }
        previous = f.swingTime;
        EXPECT_NEAR(swingAt(f.swingTime), f.x, 3e-5) << frame;
        EXPECT_NEAR(0.0, f.y, 1e-5) << frame;
    }
    // Frames 17 to 19 fade: Rise's weight grows by the step over 0.3 s, and the arm stands between.
    for (int frame = 17; frame <= 18; ++frame)
    {
        const Frame& f = frames[frame];
        const double w = (frame - 16) * 0.1 / 0.3;
        EXPECT_NEAR(w, f.riseWeight, 1e-4) << frame;
        EXPECT_NEAR(w * kLegacyGameRiseHeld.y, f.y, 1e-3) << frame;
        EXPECT_NEAR((1.0 - w) * swingAt(f.swingTime), f.x, 1e-3) << frame;
    }
    for (int frame = 21; frame <= 25; ++frame)
    {
        const Frame& f = frames[frame];
        EXPECT_FALSE(f.swing) << frame;
        EXPECT_TRUE(f.rise) << frame;
        EXPECT_NEAR(kLegacyGameRiseHeld.y, f.y, 1e-5) << frame;
        EXPECT_NEAR(0.0, f.x, 1e-5) << frame;
    }
    // Swing's time passed 0.5 and 1.5 while it played: its event fired once each loop.
    EXPECT_EQ(2u, Count(log, "LegacyAnimationProbe event SwingHalf 50 at frame ")) << log;
    EXPECT_EQ(1u, Count(log, "LegacyAnimationProbe end states 2 swing False rise True missing True\n")) << log;
}

// The same clip by float curves on the arm's stored fields "m_LocalPosition.x/.y/.z": the arm
// stands at the Hermite segment at the state's wrapped time as with its position curve.
TEST_F(SampleGameHeadless, ALegacyClipMovesItsArmThroughTheTransformsStoredFields)
{
    LegacyAnimatedGameOptions options;
    options.scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    options.scriptNamespace = "PlayerScripts";
    options.scriptClass = "LegacyAnimationProbe";
    options.swingByStoredFields = true;
    std::string error;
    ASSERT_TRUE(WriteLegacyAnimatedGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.1", "-quit-after-frames", "25"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    const std::regex line(
        "LegacyAnimationProbe frame ([0-9]+) x (-?[0-9]+) y (-?[0-9]+) swing (True|False) (-?[0-9]+) ");
    int checked = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
    {
        const int frame = std::stoi((*it)[1]);
        if (frame > 16)
            continue; // then the probe cross-fades to the other clip
        SCOPED_TRACE((*it)[0].str());
        ASSERT_EQ("True", (*it)[4].str());
        const double time = std::stod((*it)[5]) * 1e-5;
        const double t = time - std::floor(time);
        EXPECT_NEAR(
            LegacyHermite(t, 0.0, kLegacyGameSwingSlopes[0].x, kLegacyGameSwingEnd.x, kLegacyGameSwingSlopes[1].x),
            std::stod((*it)[2]) * 1e-5, 3e-5);
        EXPECT_NEAR(0.0, std::stod((*it)[3]) * 1e-5, 1e-5);
        ++checked;
    }
    EXPECT_EQ(16, checked) << log;
}

// A script poses a hierarchy that no animation runs with a clip: the copy's arm stands where the clip
// puts it at that time; a null game object raises NullReferenceException with an empty message.
TEST_F(SampleGameHeadless, AScriptSamplesAClipOntoAHierarchyThatNoAnimationRuns)
{
    LegacyAnimatedGameOptions options;
    options.scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    options.scriptNamespace = "PlayerScripts";
    options.scriptClass = "LegacyClipSampleProbe";
    std::string error;
    ASSERT_TRUE(WriteLegacyAnimatedGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.1", "-quit-after-frames", "3"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    int x = 0, y = 0;
    const size_t at = log.find("LegacyClipSampleProbe arm x ");
    ASSERT_NE(std::string::npos, at) << log;
    ASSERT_EQ(2, std::sscanf(log.c_str() + at, "LegacyClipSampleProbe arm x %d y %d", &x, &y)) << log;
    const double expected =
        LegacyHermite(0.5, 0.0, kLegacyGameSwingSlopes[0].x, kLegacyGameSwingEnd.x, kLegacyGameSwingSlopes[1].x);
    EXPECT_NEAR(expected, x * 1e-5, 3e-5) << log;
    EXPECT_EQ(0, y) << log;
    EXPECT_EQ(1u, Count(log, "LegacyClipSampleProbe null raised ''\n")) << log;
}
} // namespace

// In the player, a script records 30 frames of the root-motion walk, then plays the recording back
// at 0.04 s a frame from its start: each played-back frame stands the cube where it stood when that
// time was recorded (frame 1 + t / 0.02), the walk having gone on past it. Asked before recording,
// playback starts and stops; asked while recording it is refused.
TEST_F(RootMotionGameHeadless, AScriptRecordsTheWalkAndPlaysItBackWhereItWasRecorded)
{
    const std::map<int, std::vector<long>> frames = RunRootMotionGame("RecorderProbe", 40, true);
    ASSERT_EQ(40u, frames.size()) << m_Log;
    EXPECT_EQ(1u, Count(m_Log, "RecorderProbe recording mode 2 playback -100000\n")) << m_Log;
    EXPECT_EQ(1u, Count(m_Log, "RecorderProbe recorded start 0 stop 58000 mode Playback\n")) << m_Log;
    for (int frame = 1; frame <= 30; ++frame)
    {
        ASSERT_EQ(4u, frames.at(frame).size());
        EXPECT_EQ(2, frames.at(frame)[0]) << frame;
    }
    // Walked on: the last recorded frame stands 29 steps from the first.
    ASSERT_GT(frames.at(30)[1] - frames.at(1)[1], 29 * 1200 - 10);
    for (int frame = 32; frame <= 40; ++frame)
    {
        const std::vector<long>& v = frames.at(frame);
        ASSERT_EQ(4u, v.size());
        SCOPED_TRACE(frame);
        EXPECT_EQ(1, v[0]) << "playing back";
        const int recorded = 1 + 2 * (frame - 32);
        EXPECT_NEAR(4000.0 * (frame - 32), double(v[3]), 1.0) << "the time played back";
        EXPECT_NEAR(double(frames.at(recorded)[1]), double(v[1]), 3.0) << "x as recorded in frame " << recorded;
        EXPECT_NEAR(double(frames.at(recorded)[2]), double(v[2]), 3.0) << "z as recorded in frame " << recorded;
    }
}

// In the player, a script's target match bends the walk's root motion: asked in frame 5 (normalised
// time 0.1) for the window 0.2 to 0.5, the cube walks on unbent until 0.2, then moves a share of
// what is left each frame and stands on (1.5, 0.25, -0.5) in the frame that reaches 0.5, where the
// match ends; then it walks on from there. A second request while one is active is ignored.
TEST_F(RootMotionGameHeadless, AScriptsTargetMatchPutsTheWalkingCubeOnTheTargetAtTheEndTime)
{
    const std::map<int, std::vector<long>> frames = RunRootMotionGame("MatchTargetProbe", 40, true);
    ASSERT_EQ(40u, frames.size()) << m_Log;
    EXPECT_EQ(1u, Count(m_Log, "MatchTargetProbe asked matching True\n")) << m_Log;
    constexpr double kStep = 0.02 * 0.6 * 1e5; // the walk's x a frame (1e-5 units)
    int ended = 0;
    for (const auto& [frame, v] : frames)
    {
        ASSERT_EQ(5u, v.size()) << frame;
        SCOPED_TRACE(frame);
        const long time = v[1];
        if (frame < 5 || time <= 20000)
        {
            EXPECT_NEAR(kStep * frame, double(v[2]), 3.0) << "unbent walk";
            EXPECT_EQ(0, v[3]);
            EXPECT_EQ(frame >= 5 ? 1 : 0, v[0]);
        }
        else if (ended == 0 && time < 50000 - 10)
            EXPECT_EQ(1, v[0]) << "matching";
        else if (ended == 0)
        {
            ended = frame;
            EXPECT_EQ(0, v[0]) << "ended at the end time";
            EXPECT_NEAR(150000.0, double(v[2]), 3.0);
            EXPECT_NEAR(25000.0, double(v[3]), 3.0);
            EXPECT_NEAR(-50000.0, double(v[4]), 3.0);
        }
        else
        {
            EXPECT_EQ(0, v[0]);
            EXPECT_NEAR(150000.0 + kStep * (frame - ended), double(v[2]), 5.0) << "walks on from the target";
            EXPECT_NEAR(25000.0, double(v[3]), 3.0);
        }
    }
    EXPECT_GT(ended, 20) << m_Log;
}

namespace
{
// A script makes a terrain of its own in the player: it writes and reads heights, places a tree on
// the ground, changes its colour but may not move it, and the tree follows the ground when the
// heights change (not while the change is delayed).
TEST_F(SampleGameHeadless, AScriptWritesAndReadsATerrainsHeightsAndTrees)
{
    WriteGame({{"Terrain Maker", {"TerrainScriptProbe"}}});
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "3"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe resolution 33 x 33 size 100000 20000 100000\n")) << log;
    // Heights are kept as 16-bit samples: x / 64 reads back within 1/32767 (normalised); one sample
    // and the height between samples are world heights (of the 20 high terrain).
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe heights 2 x 3 125 156 sample 10000 between 5000\n")) << log;
    EXPECT_EQ(
        1u,
        Count(log, "TerrainScriptProbe out of bounds: Trying to access out-of-bounds terrain height information.\n"))
        << log;
    // World heights: 20 × 50 / 100 / 2 = 5 at x 50.
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe terrain True active 1 ground 5000 lightmap -1\n")) << log;
    // The tree at x 0.25 stands on the ground (0.125 of the height), not at the 0.9 it was given.
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe trees 1 prototypes 1 placed y 125 height 2000\n")) << log;
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe refused: Cannot change the tree position.\n")) << log;
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe index: index\n")) << log;
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe raised 15000 tree delayed 125 then 750 red 200\n")) << log;
    // Details: a 64 square map of 4 × 4 patches of 16 samples, counts written and read back in
    // their rectangle, prototypes and texture layers as the script gave them.
    EXPECT_EQ(1u,
              Count(log, "TerrainScriptProbe details 64 per patch 16 speed 250 tint 250 750 count 7 0 layers 1 grass "
                         "500 2000 mode 1 splat 1 8000 500 alpha 1\n"))
        << log;
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe alphamaps: Invalid argument for GetAlphaMaps\n")) << log;
    // A bias not above 0 is held to 0.001 with one warning; specular channels are held to 0 ... 1 and rounded to bytes.
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe bias 500 then 1 specular 255 0 128 lightmap 3\n")) << log;
    EXPECT_EQ(1u, Count(log, "treeLODBiasMultiplier must be greater than 0. Clamp to 0.001.")) << log;
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe probes 0\n")) << log; // the sample game has no probe
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe splat block 250 cleared True\n")) << log;
    // A rectangle of 2^40 counts is refused before an array of it is asked for.
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe huge layer: Invalid argument for GetDetailLayer\n")) << log;
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe negative width 0\n")) << log;
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe null trees: (null)\n")) << log;
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe null prototype: Element 1 is null kept 1\n")) << log;
    // Without prototypes the tree's index names none: it is removed, and said so once.
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe no prototypes: trees 0\n")) << log;
    EXPECT_EQ(1u, Count(log, "Tree removed: invalid prototype 0")) << log;
    EXPECT_EQ(1u, Count(log, "TerrainScriptProbe destroyed data raises\n")) << log;
}
} // namespace

namespace
{
// The two rooms with a height mesh of a hill under their flat navigation mesh: the agents walk
// through the door up the slope and over the step, each standing on the ground the height mesh
// gives (its highest point within a cell of 0.1 around the agent) when its script looks, and
// arrive as on the flat floor.
TEST_F(NavMeshGameHeadless, AgentsWalkUpAHillAndOverAStepOnTheHeightMesh)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WriteNavMeshHillGame(m_Folder.PathOf("Game_Data"), Agents(), &error)) << error;
    const std::string log = RunNavGame(600);
    EXPECT_EQ(0u, Count(log, "stepped into the wall")) << log;
    EXPECT_EQ(0u, Count(log, "Failed to create agent")) << log;
    for (const NavGameAgent& agent : Agents())
    {
        SCOPED_TRACE(agent.name);
        const std::regex arrival(agent.name + " arrived at frame ([0-9]+) distance ([0-9.]+) stopping 0.30\n");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(log, match, arrival)) << log;
        EXPECT_LT(std::stoi(match[1]), 400) << log;
        for (const int frame : {100, 400})
        {
            const std::regex at(agent.name + " frame " + std::to_string(frame) +
                                " at (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) speed ([0-9.]+)\n");
            ASSERT_TRUE(std::regex_search(log, match, at)) << log;
            const float x = std::stof(match[1]);
            EXPECT_NEAR(NavHillGameGround(x + 0.1f), std::stod(match[2]), 0.012) << "at x " << x << "\n" << log;
        }
        EXPECT_NEAR(2.0f * kNavGameWallX - agent.position.x, std::stod(match[1]), 0.35) << log;
        EXPECT_GT(std::stod(match[2]), kNavHillGameStep) << "on top of the step at the end";
    }
}
} // namespace

namespace
{
// In the player, the humanoid game's state mirrored: every bone stands where the unmirrored clip of
// the mirror image's values would put it (the legs' and arms' muscles exchanged, the body's place
// and turn reflected); the plain game's bones are elsewhere.
TEST_F(AnimatedGameHeadless, AMirroredStatePosesTheHumanoidAsTheClipsMirrorImage)
{
    AnimatedGameOptions options;
    options.mirroredHumanoid = true;
    const std::string log = RunAnimatedGame("HumanoidProbe", 3, options, &WriteHumanoidGame);
    float values[155] = {}, image[155] = {};
    values[13] = image[13] = 1.0F;
    for (const HumanoidGameValue& value : kHumanoidGameValues)
    {
        values[value.slot] = value.value;
        const MirroredHumanoidValue mirrored = MirrorHumanoidValue(value.slot, value.value);
        image[mirrored.slot] = mirrored.value;
    }
    const velkran::animation::AvatarConstant constant = MakeTestHumanoidConstant(TallTestHumanoid());
    const std::vector<Vector3f> at = TestHumanoidPosedPositions(constant, image, Vector3f(0.0F, 0.0F, 0.0F), 0.6F);
    const std::vector<Vector3f> plain = TestHumanoidPosedPositions(constant, values, Vector3f(0.0F, 0.0F, 0.0F), 0.6F);
    const std::vector<std::string> paths = TestHumanoidPaths();
    for (int frame = 1; frame <= 3; ++frame)
    {
        const std::map<std::string, Vector3f> bones = HumanoidBonesAt(log, frame);
        ASSERT_EQ(6u, bones.size()) << frame << log;
        float apart = 0.0F;
        for (const auto& [path, position] : bones)
        {
            const size_t node = size_t(std::find(paths.begin(), paths.end(), path) - paths.begin());
            ASSERT_LT(node, paths.size()) << path;
            EXPECT_NEAR(0.0F, Magnitude(position - at[node]), 3e-5F) << path << " frame " << frame;
            apart = std::max(apart, Magnitude(position - plain[node]));
        }
        EXPECT_GT(apart, 0.05F) << frame;
    }
}
} // namespace

namespace
{
// A legacy clip animates a script's float and bool fields and a child's active flag: each frame the
// script sees the values of the clip's curves at the state's wrapped time, and hears once that
// animation applied its values.
TEST_F(SampleGameHeadless, ALegacyClipAnimatesAScriptsFieldsAndAChildsActiveFlag)
{
    LegacyAnimatedGameOptions options;
    options.scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    options.scriptNamespace = "PlayerScripts";
    options.scriptClass = "AnimatedFieldsProbe";
    std::string error;
    ASSERT_TRUE(WriteLegacyFieldsGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.1", "-quit-after-frames", "25"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    const std::regex line("AnimatedFieldsProbe frame ([0-9]+) time (-?[0-9]+) level (-?[0-9]+) lit (True|False) arm "
                          "(True|False) applied ([0-9]+)\n");
    int frames = 0, unlit = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it, ++frames)
    {
        const int frame = std::stoi((*it)[1]);
        SCOPED_TRACE((*it)[0].str());
        const double time = std::stod((*it)[2]) * 1e-5;
        const double t = time - std::floor(time);
        const LegacyFieldCurve& c = kLegacyFieldsLevel;
        EXPECT_NEAR(LegacyHermite(t, c.from, c.fromSlope, c.to, c.toSlope), std::stod((*it)[3]) * 1e-5, 3e-5);
        const double lit = -1.0 + 2.0 * t;
        EXPECT_EQ(std::fabs(lit) > 0.001, (*it)[4] == "True");
        EXPECT_EQ(std::fabs(-lit) > 0.001, (*it)[5] == "True");
        unlit += (*it)[4] == "False" ? 1 : 0;
        if (frame > 1)
        {
            EXPECT_EQ("1", (*it)[6].str()) << "the behaviour is told once a frame, for both its fields";
        }
    }
    EXPECT_EQ(25, frames) << log;
    EXPECT_GE(unlit, 2) << "the clip passes t = 0.5 at frames 5 and 15";
}

// An Animator's clip, built from its curves by the engine's clip builder, swaps the cube's material
// through an object curve: "Red" for the first half of each second, "Blue" for the second.
TEST_F(AnimatedGameHeadless, AnAnimatorsObjectCurveSwapsTheRenderersMaterialAlongItsLoop)
{
    const std::string log = RunAnimatedGame("AnimatedLooksProbe", 60, AnimatedGameOptions(), &WriteAnimatedLooksGame);
    const std::regex line("AnimatedLooksProbe frame ([0-9]+) material ([A-Za-z]+)\n");
    int frames = 0, red = 0, blue = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it, ++frames)
    {
        const int frame = std::stoi((*it)[1]);
        const std::string material = (*it)[2];
        EXPECT_TRUE(material == "Red" || material == "Blue") << (*it)[0].str();
        (material == "Red" ? red : blue) += 1;
        // Frame f shows the clip at (f - 1) x 0.02 s, away from the swap at 0.5 s.
        const double phase = std::fmod((frame - 1) * 0.02, 1.0);
        if (std::fabs(phase - 0.5) > 0.03 && phase > 0.03 && phase < 0.97)
        {
            EXPECT_EQ(phase < 0.5 ? "Red" : "Blue", material) << (*it)[0].str();
        }
    }
    EXPECT_EQ(60, frames) << log;
    EXPECT_GE(red, 20) << log;
    EXPECT_GE(blue, 20) << log;
}

// An Animator's clip drives a rigid body's mass (a float field) and gravity flag (a bool field):
// each frame the body reads the clip's values, the mass rising by the frame step along the loop.
TEST_F(AnimatedGameHeadless, AnAnimatorsClipDrivesAComponentsFloatAndBoolFields)
{
    const std::string log = RunAnimatedGame("AnimatedBodyProbe", 60, AnimatedGameOptions(), &WriteAnimatedFieldsGame);
    const std::regex line("AnimatedBodyProbe frame ([0-9]+) mass (-?[0-9]+) gravity (True|False)\n");
    int frames = 0, off = 0, on = 0;
    double previous = -1.0;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it, ++frames)
    {
        SCOPED_TRACE((*it)[0].str());
        const double mass = std::stod((*it)[2]) * 1e-5;
        const bool gravity = (*it)[3] == "True";
        const double share = (mass - kAnimatedFieldsMassFrom) / kAnimatedFieldsMassRise;
        EXPECT_GE(share, -1e-4);
        EXPECT_LE(share, 1.0 + 1e-4);
        if (previous >= 0.0)
        {
            double step = share - previous;
            if (step < -0.5)
                step += 1.0; // the loop wrapped
            EXPECT_NEAR(0.02, step, 2e-4);
        }
        previous = share;
        // The flag's samples are 0 up to frame 14 of 30 and 1 from frame 15: between them it is
        // above 0.001 past 14.001 / 30.
        if (std::fabs(share - 14.001 / 30.0) > 1e-3)
        {
            EXPECT_EQ(share > 14.001 / 30.0, gravity);
        }
        (gravity ? on : off) += 1;
    }
    EXPECT_EQ(60, frames) << log;
    EXPECT_GE(on, 20);
    EXPECT_GE(off, 20);
}

// The sample data folder stored its sounds' resource as the absolute path the writer made it at,
// so a data folder moved elsewhere played no sound. The shipped game, made by its own writer and
// then moved beside the player, hums and knocks once at each of its crate's logged bounces.
TEST_F(SampleGameHeadless, TheShippedGameMovedToAnotherFolderHumsAndKnocksAtEachBounce)
{
    const std::string written = m_Folder.PathOf("Written_Data");
    const ProgramResult made = RunProgram(MAKE_SAMPLE_GAME_PATH, {written});
    ASSERT_EQ(0, made.exitCode) << made.output << made.errors;
    std::error_code failure;
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"), failure);
    std::filesystem::rename(written, m_Folder.PathOf("Game_Data"), failure);
    ASSERT_FALSE(failure) << failure.message();
    const std::string raw = m_Folder.PathOf("played.raw");
    m_Folder.WriteFile("home/.asoundrc", AlsaFileConfiguration(raw));
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "200"});
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_EQ(std::string::npos, result.output.find("Cannot create FMOD::Sound")) << result.output;
    const size_t knocks = Count(result.output, "Crate knock ");
    ASSERT_GE(knocks, 3u) << result.output;
    const std::vector<float> file = ReadRawStereo16(raw);
    // The hum: its amplitude 0.1 at the speaker's distance from the camera's listener.
    EXPECT_NEAR(0.1 / std::sqrt(1.5 * 1.5 + 5.0 * 5.0), LoudestTone(file, 220.0F), 0.005);
    // A knock starts where its tone, in windows of 10 ms, rises past a trace and to twice the
    // window before; the windows of one knock's rise count once.
    const size_t window = 480;
    size_t onsets = 0, lastOnset = 0;
    double before = 0;
    for (size_t at = 0; 2 * (at + window) <= file.size(); at += window)
    {
        const double level = StereoToneAmplitude(file, at, window, kSampleGameKnockFrequency);
        if (level > 0.004 && level > 2.0 * before && (onsets == 0 || at > lastOnset + 5 * window))
        {
            ++onsets;
            lastOnset = at;
        }
        before = level;
    }
    EXPECT_EQ(knocks, onsets) << result.output;
}

// One sound with NaN or infinite samples silenced a game's audio for the rest of its run: the
// mixer summed them into the whole mix and the device writer turned NaN into full scale. A script
// writes NaN and infinities over every fiftieth sample of its clip with SetData and plays it: the
// tone is heard at its level through the whole second, with no sample near full scale.
TEST_F(SampleGameHeadless, AClipAScriptFilledWithNaNIsHeardAndSilencesNothing)
{
    std::string error;
    ASSERT_TRUE(WriteAudioScriptGame(m_Folder.PathOf("Game_Data"), &error, "NaNClipWriter")) << error;
    const std::string raw = m_Folder.PathOf("played.raw");
    m_Folder.WriteFile("home/.asoundrc", AlsaFileConfiguration(raw));
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "1000"});
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    for (const char* line :
         {"NaNClipWriter wrote True read 0", "NaNClipWriter heard 1024 finite of 1024", "NaNClipWriter ended"})
        EXPECT_NE(std::string::npos, result.output.find(line)) << line << "\n" << result.output;
    const std::vector<float> file = ReadRawStereo16(raw);
    size_t first = 0;
    while (2 * first < file.size() && std::fabs(file[2 * first]) <= 1e-3f)
        ++first;
    const size_t window = 4800; // 0.1 s: 100 whole cycles of the 1 kHz tone
    ASSERT_GE(file.size() / 2, first + 9 * window) << "nothing, or the clip cut short";
    for (size_t w = 0; w < 9; ++w)
        EXPECT_NEAR(0.5, StereoToneAmplitude(file, first + w * window, window, 1000), 0.03) << "window " << w;
    float loudest = 0;
    for (const float sample : file)
        loudest = std::max(loudest, std::fabs(sample));
    EXPECT_LT(loudest, 0.6f) << "a sample near full scale";
}
} // namespace
