// The sample game's lit scene through every rendering path and target a game can select, each frame
// matched against the golden images, and the golden frames shown to refuse a wrong scene.
#include "Tests/EndToEnd/SampleGameGolden.h"

namespace
{
// The sample game written here with the camera settings of a case (the object model comes up in
// this process to write it) and run in the player on the private X server.
class SampleGameRenderingPaths : public SampleGameGolden
{
protected:
    void SetUp() override
    {
        SampleGameGolden::SetUp();
        if (IsSkipped())
            return;
        m_Runtime.emplace();
        ASSERT_TRUE(InitializeEngineNoGraphics());
    }
    void TearDown() override { m_Runtime.reset(); }

    // The player as "<name>.x86_64" beside the game's "<name>_Data"; the executable's path.
    std::string WriteGame(const std::string& name, SampleGameOptions options)
    {
        const std::string executable = m_Games.PathOf(name + ".x86_64");
        if (!PlaceGoldenPlayer(executable))
            return std::string();
        options.linkRuntime = true;
        std::string error;
        EXPECT_TRUE(WriteSampleGame(m_Games.PathOf(name + "_Data"), options, &error)) << error;
        return executable;
    }

    std::optional<RuntimeStartupScope> m_Runtime;
    TemporaryFolder m_Games;
};

// A perspective camera on the deferred paths showed an all-black window: its picture, drawn into
// an intermediate texture, was never copied to the window when the game ships no copy shader.
// Every way a game can have its camera drawn shows the lit scene in the window as the forward path
// does, and reports nothing while doing so, with the device driven directly and behind the render
// thread alike: the two modes draw the same frames.
TEST_F(SampleGameRenderingPaths, EveryPathAndTargetAGameCanSelectShowsTheSameLitScene)
{
    const struct
    {
        const char* name;
        int path;
        bool hdr;
        int antiAliasing;
        bool meshesDrawn;    // the sample shader has no vertex-lit pass: that path shows the background
        bool linear = false; // linear colour space: other colours than the gamma reference
    } cases[] = {
        {"forward", kRenderPathForward, false, 0, true},
        {"vertexlit", kRenderPathVertex, false, 0, false},
        {"projectsettings", kRenderPathUseProjectSettings, false, 0, false}, // stored tiers: vertex lit
        {"forwardhdr", kRenderPathForward, true, 0, true},
        {"forwardmsaa", kRenderPathForward, false, 4, true},
        {"forwardhdrmsaa", kRenderPathForward, true, 4, true},
        {"deferred", kRenderPathDeferred, false, 0, true},
        {"deferredhdr", kRenderPathDeferred, true, 0, true},
        {"prepass", kRenderPathPrePass, false, 0, true},
        {"prepasshdr", kRenderPathPrePass, true, 0, true},
        {"forwardlinear", kRenderPathForward, false, 0, true, true},
        {"forwardhdrmsaalinear", kRenderPathForward, true, 4, true, true},
        {"deferredlinear", kRenderPathDeferred, false, 0, true, true},
        {"prepasslinear", kRenderPathPrePass, false, 0, true, true},
    };
    const char* const modes[] = {"-force-gfx-direct", "-force-gfx-mt"};
    const char* const modeLines[] = {nullptr, "GfxDevice: creating device client; threaded=1\n"};
    TemporaryFolder forward;       // the first case's direct frames, the gamma cases' reference
    TemporaryFolder linearForward; // the first linear case's direct frames, the linear cases' reference
    bool haveLinearReference = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SampleGameOptions options;
        options.renderingPath = c.path;
        options.hdr = c.hdr;
        options.antiAliasing = c.antiAliasing;
        options.linearColorSpace = c.linear;
        const std::string executable = WriteGame(c.name, options);
        ASSERT_FALSE(executable.empty());
        TemporaryFolder modeFrames[2];
        for (int mode = 0; mode < 2; ++mode)
        {
            SCOPED_TRACE(modes[mode]);
            const bool reference = mode == 0 && (&c == cases || (c.linear && !haveLinearReference));
            const std::string folder =
                reference ? (c.linear ? linearForward.Path() : forward.Path()) : modeFrames[mode].Path();
            const ProgramResult result = RunPlayer(executable, folder, NoSymbol, {modes[mode]});
            ASSERT_FALSE(result.timedOut) << result.output;
            ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
            EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
            if (modeLines[mode] == nullptr)
                EXPECT_EQ(std::string::npos, result.output.find("GfxDevice: creating device client"));
            else
                EXPECT_NE(std::string::npos, result.output.find(modeLines[mode])) << result.output;
            if (reference)
            {
                // The lit mesh over the background, not one colour.
                haveLinearReference = haveLinearReference || c.linear;
                const GoldenImage frame = ReadFrame(folder, 60);
                ASSERT_EQ(kGoldenWidth, frame.width);
                ASSERT_FALSE(GoldenIsOneColour(frame));
                for (int frameNumber : kGoldenFrames)
                {
                    char name[32];
                    snprintf(name, sizeof(name), "/frame-%04d.png", frameNumber);
                    ASSERT_TRUE(CopyGoldenFile(folder + name, modeFrames[0].Path() + name));
                }
                continue;
            }
            const std::string& referenceFolder = c.linear ? linearForward.Path() : forward.Path();
            if (c.meshesDrawn)
            {
                EXPECT_TRUE(MatchesGoldenImage(referenceFolder + "/frame-0060.png", folder + "/frame-0060.png",
                                               TAVLO_GOLDEN_FAILURE_FOLDER,
                                               std::string("path-") + c.name + (mode == 0 ? "" : "-mt")));
                continue;
            }
            // The camera's clear reached the window: all of it the forward picture's background.
            const GoldenImage frame = ReadFrame(folder, 60);
            const std::array<uint8_t, 3> background = GoldenMostCommonColour(ReadFrame(referenceFolder, 60));
            EXPECT_TRUE(GoldenIsOneColour(frame));
            ASSERT_EQ(kGoldenWidth, frame.width);
            EXPECT_TRUE(GoldenSamePixel(frame.At(0, 0), background.data(), kGoldenChannelTolerance));
        }
        // Behind the render thread the frames are the direct device's, byte for byte.
        for (int frameNumber : kGoldenFrames)
        {
            SCOPED_TRACE(frameNumber);
            const GoldenImage direct = ReadFrame(modeFrames[0].Path(), frameNumber);
            const GoldenImage threaded = ReadFrame(modeFrames[1].Path(), frameNumber);
            EXPECT_EQ(direct.width, threaded.width);
            EXPECT_EQ(direct.height, threaded.height);
            EXPECT_TRUE(direct.rgb == threaded.rgb) << "the render thread's frame differs from the direct one";
        }
    }
    // The colour space reached the player: the linear game's frame is not the gamma one.
    ASSERT_TRUE(haveLinearReference);
    EXPECT_FALSE(ReadFrame(forward.Path(), 60).rgb == ReadFrame(linearForward.Path(), 60).rgb);
}

// The golden frames hold the game's lighting, not only its objects: the game as shipped, written
// here, matches them, while the same game with its sun turned to shine from the other side, with
// its shadows off or without the point and spot lights on its ground differs in more pixels than
// the comparison allows, in frame 1 and in frame 60.
TEST_F(SampleGameRenderingPaths, TheGoldenFramesRefuseAWrongSunDirectionMissingShadowsAndMissingLights)
{
    if (GoldenUpdateAsked())
        GTEST_SKIP() << "the golden images are being written: run the test again without UPDATE_GOLDEN";
    const struct
    {
        const char* name;
        Vector3f sunAngles;
        bool shadows;
        bool groundLights;
        bool matches;
    } cases[] = {
        {"shipped", Vector3f(50.0F, -30.0F, 0.0F), true, true, true},
        {"turnedsun", Vector3f(50.0F, 150.0F, 0.0F), true, true, false},
        {"noshadows", Vector3f(50.0F, -30.0F, 0.0F), false, true, false},
        {"nogroundlights", Vector3f(50.0F, -30.0F, 0.0F), true, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SampleGameOptions options;
        options.crate = true;
        options.lights = true;
        options.sunAngles = c.sunAngles;
        options.sunShadows = c.shadows;
        options.groundLights = c.groundLights;
        const std::string executable = WriteGame(c.name, options);
        ASSERT_FALSE(executable.empty());
        TemporaryFolder frames;
        const ProgramResult result = RunPlayer(executable, frames.Path());
        ASSERT_FALSE(result.timedOut) << result.output;
        ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
        EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
        for (int frame : kGoldenFrames)
        {
            SCOPED_TRACE(frame);
            char name[32];
            snprintf(name, sizeof(name), "frame-%04d.png", frame);
            if (c.matches)
            {
                EXPECT_TRUE(MatchesGoldenImage(GoldenPath(frame), frames.PathOf(name), TAVLO_GOLDEN_FAILURE_FOLDER,
                                               std::string("lighting-") + c.name + "-" + name));
                continue;
            }
            GoldenImage golden;
            std::string error;
            ASSERT_TRUE(ReadGoldenImage(GoldenPath(frame), golden, error)) << error;
            const GoldenComparison comparison =
                CompareGoldenImages(golden, ReadFrame(frames.Path(), frame), kGoldenChannelTolerance);
            EXPECT_TRUE(comparison.sameSize);
            EXPECT_FALSE(comparison.Within(kGoldenDifferingShare))
                << comparison.differing << " of " << comparison.total << " pixels differ";
        }
    }
}
} // namespace
