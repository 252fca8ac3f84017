// Animated games in the windowed player: clips, root motion, humanoid poses, skinned quads and
// animators culled while unseen, each found where its pose puts it in the captured frames.
#include "Tests/EndToEnd/SampleGameGolden.h"

namespace
{
// The same skinned quad drawn twice through the player: once from its bone transforms, once with
// the bones optimised away and its skin taken from the Animator's pose. The clip leans the quad
// right; both frames cover the same pixels, and the lean shows in them.
class SkinnedQuadGame : public ParticleGame
{
protected:
    GoldenImage RunSkinnedQuad(bool optimised)
    {
        const std::string name = optimised ? "Optimised" : "Bones";
        RunWrittenGame(name, 11, "10",
                       [&](const std::string& folder, std::string* error)
                       { return WriteSkinnedQuadGame(folder, optimised, error); });
        return ReadFrame(FramesOf(name), 10);
    }
};

static bool SkinnedQuadGameCovers(const GoldenImage& image, int x, int y)
{
    const uint8_t* pixel = &image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
    return pixel[0] > 40;
}

TEST_F(SkinnedQuadGame, AnOptimisedAnimatorsPoseSkinsTheQuadAsItsBonesDo)
{
    const GoldenImage bones = RunSkinnedQuad(false);
    const GoldenImage optimised = RunSkinnedQuad(true);
    ASSERT_EQ(kGoldenWidth, bones.width);
    ASSERT_EQ(kGoldenWidth, optimised.width);
    ASSERT_EQ(bones.rgb.size(), optimised.rgb.size());
    size_t covered = 0, differing = 0;
    for (int y = 0; y < bones.height; ++y)
        for (int x = 0; x < bones.width; ++x)
        {
            const bool a = SkinnedQuadGameCovers(bones, x, y), b = SkinnedQuadGameCovers(optimised, x, y);
            covered += a ? 1 : 0;
            differing += a != b ? 1 : 0;
        }
    EXPECT_GT(covered, 500u) << "the quad is drawn";
    EXPECT_LE(differing, 8u) << "of " << covered << " covered pixels";
    // Leaning right: a point right of the upright quad is covered, one at its top left no longer is.
    const Vector3f camera(0.0F, 0.0F, -5.0F);
    for (const GoldenImage* image : {&bones, &optimised})
    {
        const GoldenPixel right = GoldenPixelOf(camera, 60.0F, Vector3f(1.0F, 0.4F, 0.0F));
        const GoldenPixel left = GoldenPixelOf(camera, 60.0F, Vector3f(-0.4F, 0.4F, 0.0F));
        const GoldenPixel middle = GoldenPixelOf(camera, 60.0F, Vector3f(0.0F, -0.3F, 0.0F));
        EXPECT_TRUE(SkinnedQuadGameCovers(*image, int(right.x), int(right.y))) << (image == &bones ? "bones" : "pose");
        EXPECT_FALSE(SkinnedQuadGameCovers(*image, int(left.x), int(left.y))) << (image == &bones ? "bones" : "pose");
        EXPECT_TRUE(SkinnedQuadGameCovers(*image, int(middle.x), int(middle.y)))
            << (image == &bones ? "bones" : "pose");
    }
}

// The animated game's cube, slid along x by its Animator's stored clip: drawn where the clip has it
// in frames 1 and 10.
class AnimatedGame : public ShadowedLightGame
{
};

// The middle of the columns of a row of the frame (its middle row unless given) that are not the
// background (the corner's colour); -1 when every one is.
double DrawnMiddleColumn(const GoldenImage& image, int row = -1)
{
    const int y = row < 0 ? image.height / 2 : row;
    int first = -1, last = -1;
    for (int x = 0; x < image.width; ++x)
    {
        if (GoldenSamePixel(image.At(x, y), image.At(0, 0), kGoldenChannelTolerance))
            continue;
        first = first < 0 ? x : first;
        last = x;
    }
    return first < 0 ? -1.0 : (first + last) / 2.0;
}

TEST_F(AnimatedGame, TheCubeIsDrawnWhereItsClipHasMovedIt)
{
    const std::string executable = m_Games.PathOf("Animated.x86_64");
    std::string error;
    ASSERT_TRUE(WriteAnimatedGame(m_Games.PathOf("Animated_Data"), AnimatedGameOptions(), &error)) << error;
    if (!PlaceGoldenPlayer(executable))
        FAIL() << "cannot place the player at " << executable;
    const std::string folder = m_Games.PathOf("animated-frames");
    const std::vector<std::string> arguments = {
        "-logfile", "-screen-width",      "320", "-screen-height",  "240",  "-screen-fullscreen", "0",   "-frame-step",
        "0.02",     "-quit-after-frames", "11",  "-capture-frames", "1,10", "-capture-folder",    folder};
    const ProgramResult result = RunProgram(executable, arguments, PlayerOptions());
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    const GoldenImage start = ReadFrame(folder, 1);
    const GoldenImage moved = ReadFrame(folder, 10);
    ASSERT_EQ(kGoldenWidth, start.width);
    ASSERT_EQ(kGoldenWidth, moved.width);
    // The cube's x: 0.04 in frame 1, 0.4 in frame 10. At 5 units with a vertical field of view of
    // 60 degrees a unit spans 240 / (2 * 5 * tan 30 deg) = 41.6 pixels (a little more for the face
    // in front): the cube's middle moves about 15 pixels to the right.
    const double before = DrawnMiddleColumn(start), after = DrawnMiddleColumn(moved);
    ASSERT_GE(before, 0.0) << result.output << result.errors;
    EXPECT_NEAR(kGoldenWidth / 2.0 + 0.04 * 41.6, before, 2.0);
    EXPECT_NEAR(0.36 * 41.6, after - before, 3.0) << before << " " << after;
}

// The root-motion game's cube, walked by its applied root motion (no curve binds its transform):
// drawn where the walk has it in frames 1 and 50.
class RootMotionGame : public LitGame
{
};

TEST_F(RootMotionGame, TheCubeIsDrawnWhereItsRootMotionWalkedIt)
{
    AnimatedGameOptions options;
    options.applyRootMotion = true;
    const ProgramResult result = RunWrittenGame("RootMotion", 51, "1,50",
                                                [&options](const std::string& folder, std::string* error)
                                                { return WriteRootMotionGame(folder, options, error); });
    const GoldenImage start = ReadFrame(m_Games.PathOf("RootMotion-frames"), 1);
    const GoldenImage walked = ReadFrame(m_Games.PathOf("RootMotion-frames"), 50);
    ASSERT_EQ(kGoldenWidth, start.width);
    ASSERT_EQ(kGoldenWidth, walked.width);
    // The walk takes the cube (scale 0.6) 0.012 along x and 0.006 along z a frame: x 0.012 in frame
    // 1, 0.6 in frame 50, then 0.3 further from the camera at (0, 0, -5). A unit at distance d spans
    // 240 / (2 d tan 30 deg) pixels.
    const auto pixelsPerUnit = [](double distance) { return 240.0 / (2.0 * distance * std::tan(3.14159265 / 6.0)); };
    const double before = DrawnMiddleColumn(start), after = DrawnMiddleColumn(walked);
    ASSERT_GE(before, 0.0) << result.output << result.errors;
    EXPECT_NEAR(kGoldenWidth / 2.0 + 0.012 * pixelsPerUnit(5.0), before, 2.0);
    EXPECT_NEAR(kGoldenWidth / 2.0 + 0.6 * pixelsPerUnit(5.3), after, 3.0) << before << " " << after;
}

// On a generic avatar whose root-motion bone is the cube's "Hips" (a small cube 0.6 above it, in the
// world), the walk moves the cube and the hips stay above it: in frame 50 both are drawn 0.6 along x
// and 0.3 further away (the hips walked on below the cube would stand 0.6 further along x).
TEST_F(RootMotionGame, TheRootMotionBonesCubeIsDrawnAboveTheWalkedCube)
{
    AnimatedGameOptions options;
    options.applyRootMotion = true;
    const ProgramResult result = RunWrittenGame("RootMotionBone", 51, "50",
                                                [&options](const std::string& folder, std::string* error)
                                                { return WriteRootMotionBoneGame(folder, options, error); });
    const GoldenImage walked = ReadFrame(m_Games.PathOf("RootMotionBone-frames"), 50);
    ASSERT_EQ(kGoldenWidth, walked.width) << result.output << result.errors;
    const auto pixelsPerUnit = [](double distance) { return 240.0 / (2.0 * distance * std::tan(3.14159265 / 6.0)); };
    const double expected = kGoldenWidth / 2.0 + 0.6 * pixelsPerUnit(5.3);
    EXPECT_NEAR(expected, DrawnMiddleColumn(walked), 3.0) << "the cube";
    // The hips' row, 0.6 above the cube's middle, whichever way the rows run.
    const int offset = int(std::lround(0.6 * pixelsPerUnit(5.3)));
    const double above = DrawnMiddleColumn(walked, walked.height / 2 - offset);
    const double below = DrawnMiddleColumn(walked, walked.height / 2 + offset);
    ASSERT_TRUE((above < 0.0) != (below < 0.0)) << above << " " << below;
    EXPECT_NEAR(expected, std::max(above, below), 3.0) << "the hips";
}

// The humanoid game in a window: the small cube on the avatar's right hand is drawn where the
// humanoid clip's pose puts the hand (worked out from the stored values), not where the hand stood
// at the reference pose.
class HumanoidGame : public LitGame
{
};

TEST_F(HumanoidGame, TheHandsCubeIsDrawnWhereTheClipsPosePutsTheHand)
{
    const ProgramResult result = RunWrittenGame("Humanoid", 4, "3",
                                                [](const std::string& folder, std::string* error)
                                                { return WriteHumanoidGame(folder, AnimatedGameOptions(), error); });
    const GoldenImage frame = ReadFrame(m_Games.PathOf("Humanoid-frames"), 3);
    ASSERT_EQ(kGoldenWidth, frame.width) << result.output << result.errors;
    const velkran::animation::AvatarConstant constant = MakeTestHumanoidConstant(TallTestHumanoid());
    float posed[155] = {}, rest[155] = {};
    posed[13] = rest[13] = 1.0F;
    for (const HumanoidGameValue& value : kHumanoidGameValues)
        posed[value.slot] = value.value;
    rest[8] = 1.0F; // the reference pose: the hips at their own height
    const size_t hand = size_t(TestHumanoidNodeOfBone(velkran::human::kRightHand));
    const Vector3f origin(0.0F, 0.0F, 0.0F);
    const Vector3f at = TestHumanoidPosedPositions(constant, posed, origin, 0.6F)[hand];
    const Vector3f was = TestHumanoidPosedPositions(constant, rest, origin, 0.6F)[hand];
    // The camera at (0, 0, -5) looks along z with a vertical field of 60 degrees over 240 rows.
    const auto project = [](const Vector3f& p)
    {
        const double perUnit = 240.0 / (2.0 * (5.0 + p.z) * std::tan(3.14159265 / 6.0));
        return std::pair<double, double>(kGoldenWidth / 2.0 + p.x * perUnit, kGoldenHeight / 2.0 - p.y * perUnit);
    };
    const auto [column, row] = project(at);
    const auto [restColumn, restRow] = project(was);
    ASSERT_GT(std::hypot(column - restColumn, row - restRow), 8.0) << "the pose moves the hand visibly";
    // The drawn pixels away from the body's cube (the middle 40 by 40): the hand's cube.
    double sumX = 0.0, sumY = 0.0;
    size_t count = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
        {
            if (std::abs(x - kGoldenWidth / 2) < 20 && std::abs(y - kGoldenHeight / 2) < 20)
                continue;
            if (GoldenSamePixel(frame.At(x, y), frame.At(0, 0), kGoldenChannelTolerance))
                continue;
            sumX += x;
            sumY += y;
            ++count;
        }
    ASSERT_GT(count, 10u) << result.output << result.errors;
    EXPECT_NEAR(column, sumX / double(count), 2.5) << count;
    EXPECT_NEAR(row, sumY / double(count), 2.5) << count;
}

// The animated game's cube culled by its Animator's mode while the camera ("CameraLooksAway")
// stands past it in frames 10 to 29; frame 30, seen again, runs with a delta ten times the
// frame step.
class CulledAnimatorGame : public LitGame
{
};

TEST_F(CulledAnimatorGame, AnUnseenAnimatorIsFrozenOrUnwrittenAndCaughtUpInTheFrameItIsSeenAgain)
{
    // The cube slides x = 2 t (t in seconds, looping each second). A unit at the origin spans
    // 240 / (2 x 5 x tan 30 deg) pixels.
    const double pixelsPerUnit = 240.0 / (10.0 * std::tan(3.14159265 / 6.0));
    double column[3][3] = {};
    const int frames[3] = {5, 30, 31};
    for (int mode = 0; mode < 3; ++mode)
    {
        SCOPED_TRACE(mode);
        AnimatedGameOptions options;
        options.scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
        options.scriptNamespace = "PlayerScripts";
        options.scriptClass = "CameraLooksAway";
        options.scriptOnCamera = true;
        options.cullingMode = mode;
        const std::string name = "Culled" + std::to_string(mode);
        const ProgramResult result = RunWrittenGame(name, 32, "5,30,31",
                                                    [&options](const std::string& folder, std::string* error)
                                                    { return WriteAnimatedGame(folder, options, error); });
        for (int k = 0; k < 3; ++k)
        {
            const GoldenImage image = ReadFrame(m_Games.PathOf(name + "-frames"), frames[k]);
            ASSERT_EQ(kGoldenWidth, image.width) << frames[k] << "\n" << result.output << result.errors;
            ASSERT_GE(DrawnMiddleColumn(image), 0.0) << frames[k] << "\n" << result.output << result.errors;
            column[mode][k] = (DrawnMiddleColumn(image) - kGoldenWidth / 2.0) / pixelsPerUnit;
        }
    }
    ASSERT_FALSE(HasFailure());
    // Always animated: at 0.1 s in frame 5, 29 steps of 0.02 s and the long one of 0.2 s in frame
    // 30, one step more in frame 31.
    const double kTolerance = 0.03;
    EXPECT_NEAR(0.2, column[0][0], kTolerance);
    EXPECT_NEAR(2.0 * (29 * 0.02 + 0.2), column[0][1], kTolerance);
    EXPECT_NEAR(column[0][1] + 0.04, column[0][2], kTolerance);
    // Unwritten while unseen, evaluated all along: written in frame 30 itself, where the first
    // mode has it (the pose of frame 9 otherwise).
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(column[0][k], column[1][k], kTolerance) << frames[k];
    // Paused while unseen: frame 10's pose (five steps after frame 5), caught up by the long step
    // in frame 30 itself (frame 10's pose otherwise), then one step a frame.
    EXPECT_NEAR(column[2][0] + 2.0 * (5 * 0.02 + 0.2), column[2][1], kTolerance);
    EXPECT_NEAR(column[2][1] + 0.04, column[2][2], kTolerance);
    EXPECT_GT(column[0][1] - column[2][1], 0.5) << "it did not move while unseen";
}
} // namespace
