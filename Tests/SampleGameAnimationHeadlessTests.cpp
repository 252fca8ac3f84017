// The sample game's animation without a window: Animators, controllers, playables, legacy clips,
// root motion, humanoids and their IK, driven by stored data and by scripts in the player.
#include "Tests/SampleGameHeadless.h"

namespace
{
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
// is not valid, and so does a humanoid whose hips' name is given again to a transform outside the
// hips (once, the game going on); the humanoid's spine turns by its muscle values and loses its
// twist and only it;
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
          "AvatarScriptProbe second hips valid False human False\n",
          "AvatarScriptProbe get 91 ArgumentException kept True set 91 ArgumentException kept True get null "
          "ArgumentException kept True get 92 True kept False\n",
          "AvatarScriptProbe disposed get False kept True\n",
          "AvatarScriptProbe optimised hierarchy False initialized True head True hips True is bone True root False\n",
          "AvatarScriptProbe destroyed head True\n"})
        EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
    // The refused human is logged once, in the builder's words.
    const std::string refusal = "AvatarBuilder 'Figure': Required human bone 'LeftUpperLeg' not found";
    const size_t refusalAt = log.find(refusal);
    EXPECT_NE(std::string::npos, refusalAt) << log;
    EXPECT_EQ(std::string::npos, log.find(refusal, refusalAt + 1)) << log;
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
    // The body position is the mass centre's over the human's scale (the reference pose's mass centre
    // height, not the hips' height of 1): the hips hang from it, below the body's 0.97, and a body
    // raised by 0.1 raises them by 0.1 times the scale.
    int scale = 0, raised = 0;
    const size_t scaleAt = log.find("AvatarScriptProbe human scale ");
    const size_t raisedAt = log.find("AvatarScriptProbe raised hips ");
    ASSERT_TRUE(scaleAt != std::string::npos && raisedAt != std::string::npos) << log;
    ASSERT_EQ(1, std::sscanf(log.c_str() + scaleAt, "AvatarScriptProbe human scale %d", &scale));
    ASSERT_EQ(1, std::sscanf(log.c_str() + raisedAt, "AvatarScriptProbe raised hips %d", &raised));
    EXPECT_GT(std::abs(scale - 100000), 1000) << log;
    EXPECT_NEAR(scale / 10.0, raised, 2.0) << log;
    EXPECT_GT(std::abs(97000 - hipsY), 100) << log;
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
} // namespace

namespace
{
// The 1D tree follows a script's ramp of its parameter from 0 to 1 over two seconds, frame by
// frame (weights 1 - mix and mix on thresholds 0 and 1), while an additive layer adds the spin clip
// by its weight: the layer's rotation from the clip's start, its vector part scaled by the weight
// and normalised, composed over the base layer's (which holds none).
TEST_F(SampleGameHeadless, AOneDimensionalTreeFollowsAScriptsRampAndAnAdditiveLayerAddsItsTurnByItsWeight)
{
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
    for (const float weight : {1.0F, 0.5F})
    {
        SCOPED_TRACE(weight);
        AnimatedGameOptions options;
        options.scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
        options.scriptNamespace = "PlayerScripts";
        options.scriptClass = "RampedBlendProbe";
        options.additiveSpinWeight = weight;
        std::string error;
        ASSERT_TRUE(WriteBlendedAnimatedGame(m_Folder.PathOf("Game_Data"), options, &error)) << error;
        const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "120"});
        ASSERT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        const std::regex line("RampedBlendProbe frame ([0-9]+) mix ([0-9]+) x (-?[0-9]+) y (-?[0-9]+) qy "
                              "(-?[0-9]+) qw (-?[0-9]+)\n");
        int checked = 0;
        for (std::sregex_iterator it(result.output.begin(), result.output.end(), line), end; it != end; ++it)
        {
            const int n = std::stoi((*it)[1]);
            const double mix = std::stod((*it)[2]) * 1e-5, x = std::stod((*it)[3]) * 1e-5,
                         y = std::stod((*it)[4]) * 1e-5, qy = std::stod((*it)[5]) * 1e-5,
                         qw = std::stod((*it)[6]) * 1e-5;
            EXPECT_NEAR(std::min(1.0, 0.01 * n), mix, 1e-5) << "frame " << n;
            // Both clips loop each second: frames at a loop's seam read either end.
            const double t = 0.02 * n, cycle = t - std::floor(t + 1e-9);
            if (cycle < 0.03 || cycle > 0.97)
                continue;
            EXPECT_NEAR(2.0 * cycle * (1.0 - mix), x, 3e-5) << "frame " << n;
            EXPECT_NEAR(2.0 * cycle * mix, y, 3e-5) << "frame " << n;
            const std::array<double, 2> turn = spin(cycle);
            const double length = std::sqrt(weight * weight * turn[0] * turn[0] + turn[1] * turn[1]);
            EXPECT_NEAR(weight * turn[0] / length, qy, 3e-5) << "frame " << n;
            EXPECT_NEAR(turn[1] / length, qw, 3e-5) << "frame " << n;
            ++checked;
        }
        EXPECT_GT(checked, 100) << result.output;
        EXPECT_EQ(std::string::npos, result.errors.find("rror")) << result.errors;
    }
}
} // namespace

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

// The humanoid game's clip over a zeroed array of the avatar's 155 values: value 13 at 1 and each
// muscle the clip stores at its value.
void SetHumanoidGameValues(float* values)
{
    values[13] = 1.0F;
    for (const HumanoidGameValue& value : kHumanoidGameValues)
        values[value.slot] = value.value;
}

// Each of frames 1 ... frames logs the six bones, each within 3e-5 of where at (by the paths' order)
// puts it.
void ExpectHumanoidBonesAt(const std::string& log, int frames, const std::vector<Vector3f>& at)
{
    const std::vector<std::string> paths = TestHumanoidPaths();
    for (int frame = 1; frame <= frames; ++frame)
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
    SetHumanoidGameValues(values);
    const std::vector<Vector3f> at = TestHumanoidPosedPositions(MakeTestHumanoidConstant(TallTestHumanoid()), values,
                                                                Vector3f(0.0F, 0.0F, 0.0F), 0.6F);
    ExpectHumanoidBonesAt(log, 5, at);
}

// In the player, the humanoid's controller lays two more layers over its pose, each under a body
// mask of one muscle: the override layer moves that muscle to its clip's value and the additive one
// adds its clip's difference from its reference pose (all zeros: its value) to the pose's; the
// other muscles the two clips hold, and the body's root (with the hips placed from it by the first
// layer's muscles), stay as the first layer has them; the muscle the first layer's mask leaves out
// stays neutral.
TEST_F(AnimatedGameHeadless, AControllersLayersLayTheHumanoidsPoseUnderTheirBodyMasks)
{
    AnimatedGameOptions options;
    options.layeredHumanoid = true;
    const std::string log = RunAnimatedGame("HumanoidProbe", 3, options, &WriteHumanoidGame);
    EXPECT_EQ(1u, Count(log, "HumanoidProbe human True scale 140000\n")) << log;
    float values[155] = {};
    SetHumanoidGameValues(values);
    values[kHumanoidGameUpperValues[0].slot] = kHumanoidGameUpperValues[0].value;
    values[kHumanoidGameLeanValues[0].slot] += kHumanoidGameLeanValues[0].value;
    values[kHumanoidGameDroppedSlot] = 0.0F;
    // The body is placed by the first layer's muscles alone (the others' masks leave out the root),
    // under its mask.
    float base[155] = {};
    SetHumanoidGameValues(base);
    base[kHumanoidGameDroppedSlot] = 0.0F;
    const std::vector<Vector3f> at =
        TestHumanoidPosedPositions(MakeTestHumanoidConstant(TallTestHumanoid()), values, Vector3f(0.0F, 0.0F, 0.0F),
                                   0.6F, Quaternionf::identity(), base);
    ExpectHumanoidBonesAt(log, 3, at);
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
} // namespace
