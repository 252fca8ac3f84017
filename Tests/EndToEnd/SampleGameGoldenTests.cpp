// The sample game as a player's user sees it, on a private X server with software GL: a run with a
// fixed frame step captures frames 1 and 60, which must match the golden images of Tests/Golden;
// the turning mesh changes the middle of the view between them; an arrow key held down through the
// X server's test extension moves the second object. UPDATE_GOLDEN=1 rewrites the golden images
// (and the README's screenshot) from the run instead of comparing (Tests/Golden/README.md). The
// same harness finds a shadowed light's shadow in the frames of a game made for it.
#include "Tests/EndToEnd/SampleGameGolden.h"

namespace
{
TEST_F(SampleGameGolden, FramesOneAndSixtyMatchTheGoldenImages)
{
    TemporaryFolder frames;
    const ProgramResult result = RunPlayer(LUMBREL_PATH, frames.Path());
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.output.find("Closing after 61 frames\n")) << result.output;
    // The turning cube is in view from the first frame's render on: its script hears that once, and
    // that it became invisible only when the cube leaves the scene as the player closes.
    const std::string visible = "Turner Turning Cube became visible after 1 frames\n";
    const size_t first = result.output.find(visible);
    EXPECT_NE(std::string::npos, first) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find(visible, first + 1)) << result.output;
    const std::string prefix = "Turner Turning Cube ";
    const size_t invisible = result.output.find(prefix + "became invisible after 61 frames\n");
    ASSERT_NE(std::string::npos, invisible) << result.output;
    EXPECT_EQ(invisible + prefix.size(), result.output.find("became invisible")) << result.output;
    EXPECT_GT(invisible, result.output.find("Closing after 61 frames\n")) << result.output;
    // The data folder holds what the player asks for: every built-in resource it looks up by name,
    // and no launcher dialog or splash screen that would need what the game does not ship.
    for (const char* complaint : {"could not be loaded from the resource file", "Error loading", "Error looking up"})
        EXPECT_EQ(std::string::npos, (result.output + result.errors).find(complaint)) << result.output << result.errors;
    // A windowed run reports no error at all (once a frame, display 0 was said to be unrenderable).
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    for (int frame : kGoldenFrames)
    {
        SCOPED_TRACE(frame);
        char name[32];
        snprintf(name, sizeof(name), "frame-%04d", frame);
        const std::string actual = frames.PathOf(std::string(name) + ".png");
        const GoldenImage image = ReadFrame(frames.Path(), frame);
        EXPECT_EQ(kGoldenWidth, image.width);
        EXPECT_EQ(kGoldenHeight, image.height);
        if (GoldenUpdateAsked())
        {
            MakeGoldenFolders(GoldenPath(frame));
            ASSERT_TRUE(CopyGoldenFile(actual, GoldenPath(frame))) << GoldenPath(frame);
            if (frame == 60)
            {
                MakeGoldenFolders(TAVLO_SCREENSHOT_PATH);
                ASSERT_TRUE(CopyGoldenFile(actual, TAVLO_SCREENSHOT_PATH)) << TAVLO_SCREENSHOT_PATH;
            }
            continue;
        }
        EXPECT_TRUE(
            MatchesGoldenImage(GoldenPath(frame), actual, TAVLO_GOLDEN_FAILURE_FOLDER, std::string("sample-") + name));
    }
    if (GoldenUpdateAsked())
        printf("Wrote the golden images into %s and the screenshot %s\n", TAVLO_GOLDEN_FOLDER, TAVLO_SCREENSHOT_PATH);
}

TEST_F(SampleGameGolden, TheMeshTurnsAndAnArrowKeyMovesTheSecondObject)
{
    GoldenImage golden;
    std::string error;
    ASSERT_TRUE(ReadGoldenImage(GoldenPath(1), golden, error))
        << error << " (write the golden images with UPDATE_GOLDEN=1 ctest -R SampleGameGolden)";
    if (GoldenUpdateAsked())
        GTEST_SKIP() << "the golden images are being written: run the test again without UPDATE_GOLDEN";
    if (GoldenIsOneColour(golden))
        GTEST_SKIP() << "the golden frames show an empty scene: write them again once the sample game draws "
                        "its mesh (UPDATE_GOLDEN=1 ctest -R SampleGameGolden)";

    TemporaryFolder still, moved;
    const ProgramResult plain = RunPlayer(LUMBREL_PATH, still.Path());
    ASSERT_EQ(0, plain.exitCode) << plain.output << plain.errors;
    const GoldenImage first = ReadFrame(still.Path(), 1);
    const GoldenImage last = ReadFrame(still.Path(), 60);
    ASSERT_EQ(kGoldenWidth, last.width);
    ASSERT_EQ(kGoldenWidth, first.width);
    const double turned = GoldenChangedShare(first, last, GoldenMeshRegion(first));
    EXPECT_GE(turned, kGoldenMeshChangedShare) << "the middle of the view hardly changed between frames 1 and 60";

    const ProgramResult keyed = RunPlayer(LUMBREL_PATH, moved.Path(), XK_Right);
    ASSERT_EQ(0, keyed.exitCode) << keyed.output << keyed.errors;
    ASSERT_TRUE(m_KeyPressed) << m_KeyOutcome;
    // Whichever frame first saw the key, the object has moved by frame 60; the mesh turned as in the
    // run without the key (the frame step makes both runs' frame 60 the same moment).
    const GoldenImage keyedLast = ReadFrame(moved.Path(), 60);
    EXPECT_TRUE(GoldenObjectMovedRight(last, keyedLast));
}

// The "Horizontal" axis of the default input settings, read by a script each frame of 0.1 s while
// the right arrow is held and after it is let go: up by its sensitivity (3 a second) to 1, then
// down by its gravity (3 a second) to 0.
TEST_F(SampleGameGolden, AHeldArrowKeyMovesTheHorizontalAxisStepByStep)
{
    TemporaryFolder frames;
    const std::string logPath = m_Home.PathOf("axis.log");
    ProgramOptions options;
    options.environment = {{"HOME", m_Home.PathOf("home")},
                           {"XDG_CONFIG_HOME", m_Home.PathOf("config")},
                           {"DISPLAY", m_Server.GetDisplayName()}};
    options.timeoutSeconds = 120;
    const std::vector<std::string> arguments = {
        "-logfile",    logPath, "-screen-width",      "320",  "-screen-height",       "240", "-screen-fullscreen", "0",
        "-frame-step", "0.1",   "-quit-after-frames", "3000", "-sample-game-log-axis"};
    GoldenKeyHolder holder(m_Server.GetDisplayName(), XK_Right);
    ProgramResult result;
    std::thread player([&] { result = RunProgram(LUMBREL_PATH, arguments, options); });
    // Let go once the script has seen the axis at 1 (the log is written line by line).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);
    bool reachedOne = false;
    while (!reachedOne && std::chrono::steady_clock::now() < deadline)
    {
        reachedOne = TemporaryFolder::ReadFile(logPath).find("Horizontal axis: 1.000") != std::string::npos;
        if (!reachedOne)
            std::this_thread::yield();
    }
    holder.Release();
    player.join();
    const std::string log = TemporaryFolder::ReadFile(logPath);
    ASSERT_TRUE(reachedOne) << holder.Outcome() << "\n" << log;
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(0, result.exitCode) << result.errors;

    std::vector<std::string> values;
    const std::string prefix = "Horizontal axis: ";
    for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1))
        values.push_back(log.substr(at + prefix.size(), 5));
    // Drop the frames before the key went down and the plateau at 1 while it was held.
    const auto rise = std::find_if(values.begin(), values.end(), [](const std::string& v) { return v != "0.000"; });
    ASSERT_NE(values.end(), rise) << log;
    std::vector<std::string> steps(rise, values.end());
    const auto plateau = std::find(steps.begin(), steps.end(), "1.000");
    ASSERT_NE(steps.end(), plateau);
    const auto fall = std::find_if(plateau, steps.end(), [](const std::string& v) { return v != "1.000"; });
    std::vector<std::string> shape(steps.begin(), plateau + 1);
    shape.insert(shape.end(), fall, steps.end());
    const std::vector<std::string> expected = {"0.300", "0.600", "0.900", "1.000", "0.700", "0.400", "0.100", "0.000"};
    EXPECT_EQ(expected, shape) << log;
}

TEST_F(SampleGameGolden, EscapeEndsTheGameCleanlyBeforeItsFrameLimit)
{
    TemporaryFolder frames;
    const ProgramResult result = RunPlayer(LUMBREL_PATH, frames.Path(), XK_Escape);
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_TRUE(m_KeyPressed) << m_KeyOutcome;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    // The game's own quit, not the frame limit, ended it: the last listed frame never came.
    EXPECT_EQ(std::string::npos, result.output.find("Closing after 61 frames")) << result.output;
    struct stat info;
    EXPECT_NE(0, stat(frames.PathOf("frame-0060.png").c_str(), &info));
}

// Under a 2.5 GB address-space limit a windowed run could not start its threads or its command
// ring: the system allocator reserved 64 MiB for each of about thirty threads.
TEST_F(SampleGameGolden, TheWindowedGameRunsItsFramesUnderATwoGigabyteAddressSpaceLimit)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory alone is larger than the limit";
#endif
    const ProgramOptions options = PlayerOptions();
    const ProgramResult result =
        RunProgram("/bin/sh",
                   {"-c", "ulimit -v 2097152 && exec \"$0\" \"$@\"", LUMBREL_PATH, "-logfile", "-screen-width", "320",
                    "-screen-height", "240", "-screen-fullscreen", "0", "-quit-after-frames", "200"},
                   options);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.output.find("Closing after 200 frames\n")) << result.output;
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    EXPECT_EQ(std::string::npos, result.output.find("Could not")) << result.output;
}

// Start-up under a 2.5 GB limit hung in the device's creation and a termination request was never
// acted on; one sent while the device is made now ends the player through its clean-up.
TEST_F(SampleGameGolden, ATerminationRequestDuringStartupUnderALowAddressSpaceLimitEndsThePlayer)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory alone is larger than the limit";
#endif
    ProgramOptions options = PlayerOptions();
    options.timeoutSeconds = 60;
    options.signalWhenOutputHas = "GfxDevice: creating device client";
    options.signalNumber = SIGTERM;
    const ProgramResult result =
        RunProgram("/bin/sh",
                   {"-c", "ulimit -v 2621440 && exec \"$0\" \"$@\"", LUMBREL_PATH, "-logfile", "-screen-width", "320",
                    "-screen-height", "240", "-screen-fullscreen", "0"},
                   options);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
}

// A client in front of the GL device, with a render thread or without, draws the same frames as
// the device driven directly: each matches the golden images and the direct frames byte for byte.
TEST_F(SampleGameGolden, FramesAreTheSameWithAndWithoutARenderThread)
{
    if (GoldenUpdateAsked())
        GTEST_SKIP() << "the golden images are being written: run the test again without UPDATE_GOLDEN";
    struct Run
    {
        const char* option;
        TemporaryFolder frames;
        ProgramResult result;
    };
    Run runs[] = {{"-force-gfx-direct", {}, {}}, {"-force-gfx-mt", {}, {}}, {"-force-gfx-st", {}, {}}};
    for (Run& run : runs)
    {
        SCOPED_TRACE(run.option);
        run.result = RunPlayer(LUMBREL_PATH, run.frames.Path(), NoSymbol, {run.option});
        ASSERT_FALSE(run.result.timedOut) << run.result.output;
        ASSERT_EQ(0, run.result.exitCode) << run.result.output << run.result.errors;
        EXPECT_NE(std::string::npos, run.result.output.find("Closing after 61 frames\n")) << run.result.output;
        EXPECT_EQ("", GoldenLogProblems(run.result.output + run.result.errors));
    }
    EXPECT_EQ(std::string::npos, runs[0].result.output.find("GfxDevice: creating device client"));
    EXPECT_NE(std::string::npos, runs[1].result.output.find("GfxDevice: creating device client; threaded=1\n"))
        << runs[1].result.output;
    EXPECT_NE(std::string::npos, runs[2].result.output.find("GfxDevice: creating device client; threaded=0\n"))
        << runs[2].result.output;
    for (int frame : kGoldenFrames)
    {
        char name[32];
        snprintf(name, sizeof(name), "frame-%04d", frame);
        const GoldenImage direct = ReadFrame(runs[0].frames.Path(), frame);
        for (size_t i = 1; i < sizeof(runs) / sizeof(runs[0]); ++i)
        {
            SCOPED_TRACE(std::string(runs[i].option) + " " + name);
            const GoldenImage client = ReadFrame(runs[i].frames.Path(), frame);
            EXPECT_TRUE(MatchesGoldenImage(GoldenPath(frame), runs[i].frames.PathOf(std::string(name) + ".png"),
                                           TAVLO_GOLDEN_FAILURE_FOLDER, std::string("client-") + name));
            EXPECT_EQ(direct.width, client.width);
            EXPECT_EQ(direct.height, client.height);
            EXPECT_TRUE(direct.rgb == client.rgb) << "the frame differs from the direct one";
        }
    }
}

// The crate's pixels of a sample game frame: left of the middle (the orange cube is right of it),
// warm (red well over blue, unlike the blue background and the grey slab) but not as bright as the
// pale yellow dust, whose pixels are counted apart. Their counts and the crate's mean row.
struct GoldenCratePixels
{
    size_t count = 0;
    double meanRow = 0.0;
    size_t dust = 0;
};

GoldenCratePixels FindGoldenCratePixels(const GoldenImage& image)
{
    GoldenCratePixels crate;
    double rows = 0.0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width * 45 / 100; ++x)
        {
            const uint8_t* pixel = image.At(x, y);
            if (pixel[0] > 220 && pixel[1] > 190 && pixel[2] < 210)
                ++crate.dust;
            else if (pixel[0] > pixel[2] + 40 && pixel[0] >= pixel[1])
            {
                ++crate.count;
                rows += y;
            }
        }
    crate.meanRow = crate.count != 0 ? rows / double(crate.count) : 0.0;
    return crate;
}

TEST_F(SampleGameGolden, TheCrateFallsAndRestsOnTheSlabAndTwoRunsCaptureTheSameFrames)
{
    const int captured[] = {1, 50, 56, 300, 360};
    const std::vector<std::string> arguments = {"-logfile",
                                                "-screen-width",
                                                "320",
                                                "-screen-height",
                                                "240",
                                                "-screen-fullscreen",
                                                "0",
                                                "-frame-step",
                                                "0.0166666667",
                                                "-quit-after-frames",
                                                "361",
                                                "-capture-frames",
                                                "1,50,56,300,360"};
    TemporaryFolder frames[2];
    std::string stories[2], firstLog;
    for (int run = 0; run < 2; ++run)
    {
        std::vector<std::string> runArguments = arguments;
        runArguments.push_back("-capture-folder");
        runArguments.push_back(frames[run].Path());
        const ProgramResult result = RunProgram(LUMBREL_PATH, runArguments, PlayerOptions());
        ASSERT_FALSE(result.timedOut) << result.output;
        ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
        EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
        for (size_t at = result.output.find("Crate "); at != std::string::npos;
             at = result.output.find("Crate ", at + 1))
            stories[run] += result.output.substr(at, result.output.find('\n', at) - at + 1);
        EXPECT_NE(std::string::npos, stories[run].find("Crate came to rest at ")) << result.output;
        if (run == 0)
            firstLog = result.output;
    }
    EXPECT_EQ(stories[0], stories[1]);
    // The frames at which the label took each count.
    std::vector<int> shownAt;
    const std::regex shown("Label shows Bounces: ([0-9]+) at frame ([0-9]+)\n");
    for (std::sregex_iterator it(firstLog.begin(), firstLog.end(), shown), end; it != end; ++it)
    {
        EXPECT_EQ(int(shownAt.size()), std::stoi((*it)[1])) << firstLog;
        shownAt.push_back(std::stoi((*it)[2]));
    }
    ASSERT_GE(shownAt.size(), 3u) << firstLog;

    std::vector<GoldenCratePixels> crate;
    std::vector<GoldenImage> images;
    for (int frame : captured)
    {
        SCOPED_TRACE(frame);
        const GoldenImage image = ReadFrame(frames[0].Path(), frame);
        const GoldenImage again = ReadFrame(frames[1].Path(), frame);
        ASSERT_EQ(kGoldenWidth, image.width);
        ASSERT_EQ(kGoldenHeight, image.height);
        EXPECT_TRUE(image.rgb == again.rgb) << "the second run's frame differs";
        if (frame == 56 || frame == 300)
        {
            char name[32];
            snprintf(name, sizeof(name), "frame-%04d", frame);
            const std::string actual = frames[0].PathOf(std::string(name) + ".png");
            if (GoldenUpdateAsked())
            {
                MakeGoldenFolders(GoldenPath(frame));
                EXPECT_TRUE(CopyGoldenFile(actual, GoldenPath(frame))) << GoldenPath(frame);
            }
            else
                EXPECT_TRUE(MatchesGoldenImage(GoldenPath(frame), actual, TAVLO_GOLDEN_FAILURE_FOLDER,
                                               std::string("crate-") + name));
        }
        crate.push_back(FindGoldenCratePixels(image));
        EXPECT_GT(crate.back().count, 100u) << "the crate is not in view";
        images.push_back(image);
    }

    // The label: text in its rectangle over the background; frames that show the same count show
    // the same pixels there, and a new count changes only the digit's place, right of "Bounces: ".
    // (The first frame's text is drawn softer than later frames', so it is compared with none.)
    const GoldenLabelRect label;
    const std::array<uint8_t, 3> background = GoldenMostCommonColour(images[0]);
    // A captured frame shows what the scripts set during it.
    const auto countShown = [&](int frame)
    { return int(std::upper_bound(shownAt.begin(), shownAt.end(), frame) - shownAt.begin()) - 1; };
    for (size_t a = 0; a < images.size(); ++a)
    {
        size_t text = 0;
        for (int y = label.top; y < label.top + label.height; ++y)
            for (int x = label.left; x < label.left + label.width; ++x)
                text += GoldenSamePixel(images[a].At(x, y), background.data(), kGoldenChannelTolerance) ? 0 : 1;
        EXPECT_GT(text, 150u) << "no text in the label at frame " << captured[a];
        for (size_t b = a + 1; a > 0 && b < images.size(); ++b)
        {
            int changed = 0, leftmost = label.left + label.width;
            for (int y = label.top; y < label.top + label.height; ++y)
                for (int x = label.left; x < label.left + label.width; ++x)
                    if (!GoldenSamePixel(images[a].At(x, y), images[b].At(x, y), 0))
                    {
                        ++changed;
                        leftmost = std::min(leftmost, x);
                    }
            if (countShown(captured[a]) == countShown(captured[b]))
                EXPECT_EQ(0, changed) << "frames " << captured[a] << " and " << captured[b] << " show the same count";
            else
            {
                EXPECT_GT(changed, 20) << "frames " << captured[a] << " and " << captured[b];
                EXPECT_GT(leftmost, label.left + 60) << "frames " << captured[a] << " and " << captured[b];
            }
        }
    }
    // From the top fifth of the view down onto the slab (60% of the way down the view).
    EXPECT_LT(crate[0].meanRow, kGoldenHeight * 0.2);
    EXPECT_GT(crate[1].meanRow, kGoldenHeight * 0.4);
    EXPECT_NEAR(crate[3].meanRow, crate[1].meanRow, kGoldenHeight * 0.05);
    // At rest: the same pixels (the turning cube's change elsewhere).
    EXPECT_EQ(crate[3].count, crate[4].count);
    EXPECT_DOUBLE_EQ(crate[3].meanRow, crate[4].meanRow);
    EXPECT_EQ(0u, crate[0].dust);
    EXPECT_GT(crate[2].dust, 20u) << "no dust from the first bounce";
    EXPECT_EQ(0u, crate[3].dust);
    EXPECT_EQ(0u, crate[4].dust);
}

// The lines of a player's log that the crate's script wrote, in order.
std::string GoldenCrateStory(const std::string& log)
{
    std::string story;
    for (size_t at = log.find("Crate "); at != std::string::npos; at = log.find("Crate ", at + 1))
        story += log.substr(at, log.find('\n', at) - at + 1);
    return story;
}

// The dust's pixels (pale yellow) in the left part of a sample-game frame, with their middle, and
// the crate's lowest row and its columns.
struct GoldenDustAndCrate
{
    size_t dust = 0;
    double dustColumn = 0.0, dustRow = 0.0;
    int crateLeft = kGoldenWidth, crateRight = -1, crateBottom = -1;
};

GoldenDustAndCrate FindGoldenDustAndCrate(const GoldenImage& image)
{
    GoldenDustAndCrate found;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width * 45 / 100; ++x)
        {
            const uint8_t* pixel = image.At(x, y);
            if (pixel[0] > 220 && pixel[1] > 190 && pixel[2] < 210)
            {
                ++found.dust;
                found.dustColumn += x;
                found.dustRow += y;
            }
            else if (pixel[0] > pixel[2] + 40 && pixel[0] >= pixel[1])
            {
                found.crateLeft = std::min(found.crateLeft, x);
                found.crateRight = std::max(found.crateRight, x);
                found.crateBottom = std::max(found.crateBottom, y);
            }
        }
    if (found.dust != 0)
    {
        found.dustColumn /= double(found.dust);
        found.dustRow /= double(found.dust);
    }
    return found;
}

// The crate's first impact, seen and heard in one windowed run with ALSA's default device pointed
// at a file: the frame whose fixed step met the slab (the bounce's logged time, at 60 frames a
// second) is the first with dust, a puff about the crate's foot, and matches its golden image;
// the frame before holds none. In the same run's output the first knock's tone starts at that
// frame's time, counted from the hum's start (the scene's first frame).
TEST_F(SampleGameGolden, TheFirstImpactsFrameShowsTheDustAtTheCratesFootAndItsKnockIsHeardThen)
{
    const std::string raw = m_Home.PathOf("played.raw");
    m_Home.WriteFile("home/.asoundrc", AlsaFileConfiguration(raw));
    TemporaryFolder frames;
    std::string captured;
    for (int frame = 44; frame <= 56; ++frame)
        captured += (captured.empty() ? "" : ",") + std::to_string(frame);
    const ProgramResult result = RunProgram(
        LUMBREL_PATH,
        {"-logfile", "-screen-width", "320", "-screen-height", "240", "-screen-fullscreen", "0", "-frame-step",
         "0.0166666667", "-quit-after-frames", "120", "-capture-frames", captured, "-capture-folder", frames.Path()},
        PlayerOptions());
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    EXPECT_NE(std::string::npos, result.output.find("AudioManager: Using ALSA: ")) << result.output;
    std::smatch bounce;
    ASSERT_TRUE(std::regex_search(result.output, bounce, std::regex("Crate bounce 1 on Ground at ([0-9.]+) point ")))
        << result.output;
    const double impact = std::stod(bounce[1]);
    const int frame = int(std::ceil(impact * 60.0 - 1e-3));
    ASSERT_GT(frame, 44) << result.output;
    ASSERT_LT(frame, 56) << result.output;

    const GoldenDustAndCrate before = FindGoldenDustAndCrate(ReadFrame(frames.Path(), frame - 1));
    const GoldenImage image = ReadFrame(frames.Path(), frame);
    ASSERT_EQ(kGoldenWidth, image.width);
    const GoldenDustAndCrate at = FindGoldenDustAndCrate(image);
    EXPECT_EQ(0u, before.dust) << "dust before the impact, at frame " << frame - 1;
    EXPECT_GT(at.dust, 20u) << "no dust in the impact's frame " << frame;
    ASSERT_GE(at.crateRight, at.crateLeft) << "no crate in frame " << frame;
    const double middle = 0.5 * (at.crateLeft + at.crateRight), halfWidth = 0.5 * (at.crateRight - at.crateLeft);
    EXPECT_NEAR(middle, at.dustColumn, halfWidth) << "the dust is not under the crate";
    EXPECT_NEAR(double(at.crateBottom), at.dustRow, halfWidth) << "the dust is not at the crate's foot";
    char name[32];
    snprintf(name, sizeof(name), "frame-%04d.png", frame);
    if (GoldenUpdateAsked())
    {
        MakeGoldenFolders(GoldenPath(frame));
        EXPECT_TRUE(CopyGoldenFile(frames.PathOf(name), GoldenPath(frame))) << GoldenPath(frame);
    }
    else
        EXPECT_TRUE(MatchesGoldenImage(GoldenPath(frame), frames.PathOf(name), TAVLO_GOLDEN_FAILURE_FOLDER,
                                       "impact-" + std::string(name)));

    // The hum starts with the scene; the knock rises in a window of 10 ms above twice the one
    // before it.
    const std::vector<float> file = ReadRawStereo16(raw);
    size_t hum = 0;
    while (2 * hum < file.size() && std::fabs(file[2 * hum]) <= 1e-3f)
        ++hum;
    const size_t window = 480;
    ASSERT_LT(2 * (hum + window), file.size()) << "nothing was heard";
    size_t knock = 0;
    double previous = 0;
    for (size_t from = hum; knock == 0 && 2 * (from + window) <= file.size(); from += window)
    {
        const double level = StereoToneAmplitude(file, from, window, kSampleGameKnockFrequency);
        if (level > 0.004 && level > 2.0 * previous)
            knock = from;
        previous = level;
    }
    ASSERT_NE(0u, knock) << "no knock in the output";
    // The output keeps to the wall clock, the frames to 60 a second only while the machine keeps
    // up (the output of a run that kept up lasts its 119 frames' time from the hum on). The knock
    // is heard at its frame's time, within two frames (the mixer's blocks, the 10 ms windows), and
    // later by no more than the whole run fell behind (a sanitizer's build, a busy host). Sooner by
    // no more than a mixer block (1024 samples, where the hum, the reference, may start late), a
    // window and a frame of a busy host's scheduling.
    const double heard = double(knock - hum) / 48000.0, shown = double(frame - 1) / 60.0;
    const double lasted = double(file.size() / 2 - hum) / 48000.0, paced = 119.0 / 60.0;
    const double behind = std::max(0.0, lasted - paced);
    EXPECT_GE(heard, shown - 1.0 / 60.0 - double(1024 + window) / 48000.0) << "the knock is heard before its frame";
    EXPECT_LE(heard, shown + 2.0 / 60.0 + behind) << "the knock is heard at " << heard << " s, its frame shown at "
                                                  << shown << " s; the frames fell " << behind << " s behind";
}

// Presses a key (through the test extension) in the window that has the input focus and holds it
// until release is called; false when it cannot be pressed.
class GoldenKeyPress
{
public:
    GoldenKeyPress(const std::string& displayName, KeySym key)
    {
        m_Display = XOpenDisplay(displayName.c_str());
        m_Code = m_Display != nullptr ? XKeysymToKeycode(m_Display, key) : 0;
        m_Pressed = m_Code != 0 && XTestFakeKeyEvent(m_Display, m_Code, True, CurrentTime);
        if (m_Display != nullptr)
            XSync(m_Display, False);
    }
    ~GoldenKeyPress()
    {
        if (m_Pressed)
        {
            XTestFakeKeyEvent(m_Display, m_Code, False, CurrentTime);
            XSync(m_Display, False);
        }
        if (m_Display != nullptr)
            XCloseDisplay(m_Display);
    }
    GoldenKeyPress(const GoldenKeyPress&) = delete;
    GoldenKeyPress& operator=(const GoldenKeyPress&) = delete;
    bool Pressed() const { return m_Pressed; }

private:
    Display* m_Display = nullptr;
    KeyCode m_Code = 0;
    bool m_Pressed = false;
};

// Input and physics together, as a player sees them: the right arrow, held through the X server
// from the window's first frames until frame 60 is captured, moves the orange cube to the right
// while the crate falls, bounces and rests as in a run without keys (its logged story and its
// pixels at frame 300 the same); Escape, pressed once the crate has come to rest, ends the game
// cleanly long before its frame limit.
TEST_F(SampleGameGolden, TheDoorButtonAndTheBounceLabelKeepToTheirCornersAtEveryWindowSize)
{
    // The door button and the bounce label were placed in pixels from the middle of the view: in a
    // window larger than the golden frames they stood towards the middle, not in their corners.
    const struct
    {
        int width, height;
    } sizes[] = {{640, 480}, {480, 360}, {kGoldenWidth, kGoldenHeight}};
    const uint8_t teal[3] = {51, 128, 128}; // the button's colour
    for (const auto& size : sizes)
    {
        const std::string width = std::to_string(size.width), height = std::to_string(size.height);
        SCOPED_TRACE(width + " x " + height);
        TemporaryFolder frames;
        const std::vector<std::string> arguments = {
            "-logfile", "-screen-width",   width,          "-screen-height",     height, "-screen-fullscreen",
            "0",        "-frame-step",     "0.0166666667", "-quit-after-frames", "3",    "-capture-frames",
            "2",        "-capture-folder", frames.Path()};
        const ProgramResult result = RunProgram(LUMBREL_PATH, arguments, PlayerOptions());
        ASSERT_FALSE(result.timedOut) << result.output;
        ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
        const GoldenImage image = ReadFrame(frames.Path(), 2);
        ASSERT_EQ(size.width, image.width);
        ASSERT_EQ(size.height, image.height);

        const GoldenLabelRect button = GoldenLabelRect::DoorButton(size.width, size.height);
        size_t inside = 0, outside = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (GoldenSamePixel(image.At(x, y), teal, kGoldenChannelTolerance))
                    ++(button.Holds(x, y) ? inside : outside);
        EXPECT_GE(double(inside), 0.95 * button.width * button.height) << "the button is not in the lower right";
        EXPECT_LT(outside, 20u) << "the button's colour outside its corner";

        const GoldenLabelRect label = GoldenLabelRect::BounceLabel(size.width);
        const std::array<uint8_t, 3> background = GoldenMostCommonColour(image);
        size_t text = 0;
        for (int y = label.top; y < label.top + label.height; ++y)
            for (int x = label.left; x < label.left + label.width; ++x)
                text += GoldenSamePixel(image.At(x, y), background.data(), kGoldenChannelTolerance) ? 0 : 1;
        EXPECT_GT(text, 150u) << "no text in the top right corner";
    }
}

TEST_F(SampleGameGolden, TheArrowKeyMovesTheCubeWhileTheCrateFallsAndEscapeQuitsOnceItRests)
{
    const std::vector<std::string> common = {"-screen-width",      "320",   "-screen-height", "240",
                                             "-screen-fullscreen", "0",     "-frame-step",    "0.0166666667",
                                             "-capture-frames",    "60,300"};
    TemporaryFolder still, keyed;
    std::vector<std::string> arguments = common;
    arguments.insert(arguments.end(), {"-logfile", "-quit-after-frames", "301", "-capture-folder", still.Path()});
    const ProgramResult plain = RunProgram(LUMBREL_PATH, arguments, PlayerOptions());
    ASSERT_FALSE(plain.timedOut) << plain.output;
    ASSERT_EQ(0, plain.exitCode) << plain.output << plain.errors;
    const std::string plainStory = GoldenCrateStory(plain.output);
    ASSERT_NE(std::string::npos, plainStory.find("Crate came to rest at ")) << plain.output;

    const std::string logPath = m_Home.PathOf("keyed.log");
    arguments = common;
    arguments.insert(arguments.end(),
                     {"-logfile", logPath, "-quit-after-frames", "3000", "-capture-folder", keyed.Path()});
    GoldenKeyHolder right(m_Server.GetDisplayName(), XK_Right);
    ProgramResult result;
    std::thread player([&] { result = RunProgram(LUMBREL_PATH, arguments, PlayerOptions()); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);
    const auto captured = [&](const char* name)
    {
        struct stat info;
        return stat(keyed.PathOf(name).c_str(), &info) == 0;
    };
    while (!captured("frame-0060.png") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    right.Finish();
    const bool rightHeld = right.Pressed();
    right.Release();
    bool rested = false;
    while (!(rested && captured("frame-0300.png")) && std::chrono::steady_clock::now() < deadline)
    {
        rested = rested || TemporaryFolder::ReadFile(logPath).find("Crate came to rest at ") != std::string::npos;
        std::this_thread::yield();
    }
    std::optional<GoldenKeyPress> escape;
    if (rested)
        escape.emplace(m_Server.GetDisplayName(), XK_Escape);
    player.join();
    ASSERT_TRUE(rightHeld) << right.Outcome();
    ASSERT_TRUE(rested) << TemporaryFolder::ReadFile(logPath);
    ASSERT_TRUE(escape->Pressed());
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(0, result.exitCode) << result.errors;
    const std::string log = TemporaryFolder::ReadFile(logPath);
    EXPECT_EQ(std::string::npos, log.find("Closing after 3000 frames")) << log;
    EXPECT_EQ("", GoldenLogProblems(log + result.errors));
    EXPECT_EQ(plainStory, GoldenCrateStory(log));

    const GoldenImage before = ReadFrame(still.Path(), 300);
    const GoldenImage after = ReadFrame(keyed.Path(), 300);
    ASSERT_EQ(kGoldenWidth, after.width);
    EXPECT_TRUE(GoldenObjectMovedRight(before, after));
    const GoldenCratePixels crate = FindGoldenCratePixels(before);
    const GoldenCratePixels keyedCrate = FindGoldenCratePixels(after);
    EXPECT_GT(crate.count, 100u);
    EXPECT_EQ(crate.count, keyedCrate.count);
    EXPECT_DOUBLE_EQ(crate.meanRow, keyedCrate.meanRow);
}

// The player as "Run.x86_64" in the game folder, beside the data folder "Run_Data" it reads; the
// executable's path, "" on failure.
std::string LinkGoldenPlayer(const TemporaryFolder& game)
{
    const std::string executable = game.PathOf("Run.x86_64");
    if (!PlaceGoldenPlayer(executable))
        return std::string();
    return executable;
}

// A lit shader whose stored program table the player refused drew only the first of its two
// materials in the first frame (in the error shader's magenta): the second, drawn after the first
// had found the shader's programs refused, drew nothing until the shader was replaced at the end of
// the frame.
TEST_F(SampleGameGolden, EveryMaterialOfARefusedShaderDrawsTheErrorShaderFromTheFirstFrame)
{
    GoldenImage golden;
    std::string error;
    ASSERT_TRUE(ReadGoldenImage(GoldenPath(1), golden, error)) << error;
    if (GoldenUpdateAsked())
        GTEST_SKIP() << "the golden images are being written: run the test again without UPDATE_GOLDEN";
    TemporaryFolder game;
    const ProgramResult made =
        RunProgram(MAKE_SAMPLE_GAME_PATH, {game.PathOf("Run_Data"), "--refused-lit-shader-table"});
    ASSERT_EQ(0, made.exitCode) << made.output << made.errors;
    const std::string executable = LinkGoldenPlayer(game);
    ASSERT_FALSE(executable.empty());
    const std::array<uint8_t, 3> background = GoldenMostCommonColour(golden);
    const uint8_t magenta[3] = {255, 0, 255};
    for (const char* mode : {"-force-gfx-direct", "-force-gfx-mt"})
    {
        SCOPED_TRACE(mode);
        TemporaryFolder frames;
        const ProgramResult result = RunPlayer(executable, frames.Path(), NoSymbol, {mode});
        ASSERT_FALSE(result.timedOut) << result.output;
        ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
        EXPECT_NE(std::string::npos,
                  result.output.find("Failed to find expected binary shader data in 'Sample/Lit Textured'"))
            << result.output;

        // Where the sample game's lit objects lie in its golden first frame, the refused game's
        // first frame is magenta; elsewhere it shows the same background. The bounce label's text
        // and the door button draw with the canvas shader, not the lit one: they are left out.
        const GoldenImage first = ReadFrame(frames.Path(), 1);
        ASSERT_EQ(golden.width, first.width);
        ASSERT_EQ(golden.height, first.height);
        const GoldenLabelRect label;
        const GoldenLabelRect button = GoldenLabelRect::DoorButton();
        size_t covered = 0, coveredMagenta = 0, rightCovered = 0, rightMagenta = 0, kept = 0, uncovered = 0;
        for (int y = 0; y < golden.height; ++y)
            for (int x = 0; x < golden.width; ++x)
            {
                if (label.Holds(x, y) || button.Holds(x, y))
                    continue;
                const bool isMagenta = GoldenSamePixel(first.At(x, y), magenta, kGoldenChannelTolerance);
                if (GoldenSamePixel(golden.At(x, y), background.data(), kGoldenChannelTolerance))
                {
                    ++uncovered;
                    kept += GoldenSamePixel(first.At(x, y), background.data(), kGoldenChannelTolerance) ? 1 : 0;
                    continue;
                }
                ++covered;
                coveredMagenta += isMagenta ? 1 : 0;
                // The second, smaller cube is the one right of the middle.
                if (x > golden.width * 5 / 8)
                {
                    ++rightCovered;
                    rightMagenta += isMagenta ? 1 : 0;
                }
            }
        ASSERT_GT(rightCovered, kGoldenMovedPixels) << "the golden frame shows no second cube";
        EXPECT_GE(double(coveredMagenta), 0.99 * double(covered)) << coveredMagenta << " of " << covered;
        EXPECT_GE(double(rightMagenta), 0.99 * double(rightCovered)) << rightMagenta << " of " << rightCovered;
        EXPECT_GE(double(kept), 0.99 * double(uncovered)) << kept << " of " << uncovered;
    }
}

// The harness itself, on pictures made here: the tolerance and the share bound, the difference
// image, and the reading of a moved object.
TEST(SampleGameGoldenHarness, ComparesWithinTheToleranceAndWritesTheFrameAndADifferenceOnFailure)
{
    GoldenImage base;
    base.width = 20;
    base.height = 10; // 200 pixels: 1% is 2 of them
    base.rgb.assign(size_t(base.width * base.height * 3), 100);
    struct Case
    {
        const char* what;
        int pixels;     // pixels changed, from the first
        int channel;    // the channel changed
        int difference; // by how much
        bool matches;
    };
    const Case cases[] = {
        {"identical", 0, 0, 0, true},
        {"all within the tolerance", 200, 1, 8, true},
        {"all within it downwards", 200, 2, -8, true},
        {"1% past it", 2, 0, 9, true},
        {"more than 1% past it", 3, 2, 9, false},
        {"everything far off", 200, 0, 155, false},
    };
    TemporaryFolder folder;
    const std::string golden = folder.PathOf("golden.png");
    ASSERT_TRUE(WriteGoldenImage(golden, base));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GoldenImage actual = base;
        for (int i = 0; i < c.pixels; ++i)
            actual.rgb[size_t(i) * 3 + size_t(c.channel)] = uint8_t(100 + c.difference);
        const std::string actualPath = folder.PathOf("actual.png");
        ASSERT_TRUE(WriteGoldenImage(actualPath, actual));
        const std::string failures = folder.PathOf(std::string("failures-") + std::to_string(&c - cases));
        EXPECT_EQ(c.matches, bool(MatchesGoldenImage(golden, actualPath, failures, "frame")));
        GoldenImage written, difference;
        std::string error;
        EXPECT_EQ(!c.matches, ReadGoldenImage(failures + "/frame.actual.png", written, error));
        if (c.matches)
            continue;
        EXPECT_EQ(actual.rgb, written.rgb);
        ASSERT_TRUE(ReadGoldenImage(failures + "/frame.difference.png", difference, error)) << error;
        // The changed pixels in red, the rest dimmed.
        for (int i = 0; i < base.width * base.height; ++i)
        {
            const uint8_t* pixel = &difference.rgb[size_t(i) * 3];
            const bool marked = i < c.pixels;
            EXPECT_EQ(marked ? 255 : 25, pixel[0]) << i;
            EXPECT_EQ(marked ? 0 : 25, pixel[1]) << i;
        }
    }

    // Another size never matches; a missing golden image says how to write one.
    GoldenImage wider = base;
    wider.width = 10;
    wider.height = 20;
    const std::string widerPath = folder.PathOf("wider.png");
    ASSERT_TRUE(WriteGoldenImage(widerPath, wider));
    const testing::AssertionResult sized = MatchesGoldenImage(golden, widerPath, folder.PathOf("sized"), "frame");
    EXPECT_FALSE(sized);
    EXPECT_NE(std::string::npos, std::string(sized.message()).find("is 10 x 20, its golden image 20 x 10"))
        << sized.message();
    const testing::AssertionResult missing =
        MatchesGoldenImage(folder.PathOf("none.png"), golden, folder.PathOf("missing"), "frame");
    EXPECT_FALSE(missing);
    EXPECT_NE(std::string::npos, std::string(missing.message()).find("UPDATE_GOLDEN=1")) << missing.message();
}

TEST(SampleGameGoldenHarness, TellsAnObjectMovedRightFromOtherChanges)
{
    const auto picture = [](int squareX, uint8_t background)
    {
        GoldenImage image;
        image.width = 64;
        image.height = 48;
        image.rgb.assign(size_t(image.width * image.height * 3), background);
        if (squareX >= 0)
            for (int y = 20; y < 28; ++y)
                for (int x = squareX; x < squareX + 8 && x < image.width; ++x)
                {
                    uint8_t* pixel = image.At(x, y);
                    pixel[0] = 200, pixel[1] = 40, pixel[2] = 40;
                }
        return image;
    };
    struct Case
    {
        const char* what;
        GoldenImage before, after;
        int noisePixels; // changed in the top row of after
        bool movedRight;
    };
    const Case cases[] = {
        {"moved right, overlapping", picture(10, 30), picture(14, 30), 0, true},
        {"moved right, apart", picture(10, 30), picture(30, 30), 0, true},
        {"moved right past some noise", picture(10, 30), picture(30, 30), 5, true},
        {"left the view on the right", picture(56, 30), picture(-1, 30), 0, true},
        {"moved left", picture(30, 30), picture(10, 30), 0, false},
        {"did not move", picture(10, 30), picture(10, 30), 0, false},
        {"a few pixels of noise", picture(10, 30), picture(10, 30), 5, false},
        {"the whole view changed", picture(10, 30), picture(10, 90), 0, false},
    };
    for (const Case& c : cases)
    {
        GoldenImage after = c.after;
        for (int x = 0; x < c.noisePixels; ++x)
            after.At(x, 0)[1] = 255;
        EXPECT_EQ(c.movedRight, bool(GoldenObjectMovedRight(c.before, after))) << c.what;
    }
    // The mesh's region: the middle of the view, where a change is counted by its share.
    const GoldenImage a = picture(-1, 30);
    GoldenImage b = a;
    const GoldenRegion middle = GoldenMeshRegion(a);
    EXPECT_EQ(19, middle.left);
    EXPECT_EQ(44, middle.right);
    b.At(middle.left, middle.top)[0] = 250;
    b.At(middle.right, middle.top)[0] = 250; // outside: not counted
    EXPECT_DOUBLE_EQ(1.0 / double((middle.right - middle.left) * (middle.bottom - middle.top)),
                     GoldenChangedShare(a, b, middle));
    EXPECT_TRUE(GoldenIsOneColour(a));
    EXPECT_FALSE(GoldenIsOneColour(b));
}

// The harness against a data folder made here (settings and an empty first scene, no cameras): the
// run ends by itself with status 0 after its frames, the listed frames are captured at the run's
// size and match each other (nothing moves), a capture matches itself as a golden image and fails
// against another colour, and the key holder finds the window and presses the key.
// A game folder made here: a link to the player and a data folder with the default settings, an
// empty first scene (no cameras) and the managed runtime; the executable's path, "" on failure.
std::string MakeGoldenHandMadeGame(const TemporaryFolder& game)
{
    const std::string executable = LinkGoldenPlayer(game);
    if (executable.empty())
        return std::string();
    game.WriteFile("Run_Data/placeholder", "");
    const std::vector<uint8_t> level = WriteTestSerializedFile(TestSerializedFile());
    game.WriteFile("Run_Data/level0", std::string(level.begin(), level.end()));
    if (!WriteDefaultGlobalGameManagers(game.PathOf("Run_Data"), {"Assets/Scenes/Main.scene"}) ||
        !InstallManagedRuntime(game.PathOf("Run_Data"), true))
        return std::string();
    return executable;
}

// Without a window the run still ends by itself after its frames, with status 0, and captures
// nothing, saying so.
TEST(SampleGameGoldenHarness, AHeadlessRunEndsAfterItsFramesAndCapturesNothing)
{
    TemporaryFolder game;
    const std::string executable = MakeGoldenHandMadeGame(game);
    ASSERT_FALSE(executable.empty());
    ProgramOptions options;
    options.environment = {
        {"HOME", game.PathOf("home")}, {"XDG_CONFIG_HOME", game.PathOf("config")}, {"TAVLO_LOG_FILE", ""}};
    options.timeoutSeconds = 120;
    const std::string folder = game.PathOf("frames");
    const ProgramResult result =
        RunProgram(executable,
                   {"-batchmode", "-nographics", "-logfile", "-frame-step", "0.02", "-quit-after-frames", "5",
                    "-capture-frames", "1,2", "-capture-folder", folder},
                   options);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_NE(
        std::string::npos,
        result.output.find("Ignoring -capture-frames: there is no window to capture (-batchmode or -nographics)\n"))
        << result.output;
    EXPECT_NE(std::string::npos, result.output.find("Closing after 5 frames\n")) << result.output;
    EXPECT_NE(0, access(folder.c_str(), F_OK));
}

using SampleGameGoldenHarnessRun = SampleGameGolden;

TEST_F(SampleGameGoldenHarnessRun, CapturesTheListedFramesOfAHandMadeGame)
{
    TemporaryFolder game;
    const std::string executable = MakeGoldenHandMadeGame(game);
    ASSERT_FALSE(executable.empty());
    TemporaryFolder frames;
    const ProgramResult result = RunPlayer(executable, frames.Path() + "/made/here", XK_Right);
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_TRUE(m_KeyPressed) << m_KeyOutcome;
    EXPECT_NE(std::string::npos, result.output.find("Closing after 61 frames\n")) << result.output;
    const std::string folder = frames.Path() + "/made/here";
    const GoldenImage first = ReadFrame(folder, 1);
    const GoldenImage last = ReadFrame(folder, 60);
    EXPECT_EQ(kGoldenWidth, first.width);
    EXPECT_EQ(kGoldenHeight, first.height);
    EXPECT_TRUE(GoldenIsOneColour(first));
    EXPECT_EQ(0u, CompareGoldenImages(first, last, 0).differing);
    EXPECT_FALSE(GoldenObjectMovedRight(first, last));
    // Only the listed frames are written.
    EXPECT_NE(0, access((folder + "/frame-0002.png").c_str(), F_OK));
    EXPECT_NE(0, access((folder + "/frame-0061.png").c_str(), F_OK));

    EXPECT_TRUE(
        MatchesGoldenImage(folder + "/frame-0001.png", folder + "/frame-0060.png", frames.PathOf("ok"), "same"));
    GoldenImage other = first;
    for (uint8_t& channel : other.rgb)
        channel = uint8_t(255 - channel);
    ASSERT_TRUE(WriteGoldenImage(frames.PathOf("other.png"), other));
    EXPECT_FALSE(
        MatchesGoldenImage(frames.PathOf("other.png"), folder + "/frame-0060.png", frames.PathOf("bad"), "inverted"));
    EXPECT_EQ(0, access(frames.PathOf("bad/inverted.difference.png").c_str(), F_OK));
}

// A point light's shadow went missing: its cube map reached no receiver. A shadowed light between
// the camera and a plane, with a unit cube between the light and the plane: the frame without the
// cube shows the plane lit where the cube's shadow will fall; with the cube, the plane goes dark
// everywhere the cube's face towards the light hides it from the light, and nowhere outside the
// bounds of where the cube's corners land seen from the light. The cube sits above the light's
// height, so a shadow mirrored in any axis lands outside those bounds. The second point light
// sees its shadow's core through the cube map's -x face and the rest across the seam with the +z
// face.
TEST_F(ShadowedLightGame, TheShadowFallsWhereTheOccluderHidesThePlaneFromTheLight)
{
    const struct
    {
        const char* name;
        int lightType;
        Vector3f lightPosition, occluderPosition;
    } lights[] = {{"spot", 0, Vector3f(1.5F, 0, -3), Vector3f(0, 0.5F, 0)},
                  {"point", 2, Vector3f(1.5F, 0, -3), Vector3f(0, 0.5F, 0)},
                  {"point-beside", 2, Vector3f(3, 0, -1), Vector3f(1.2F, 0.5F, 0.5F)}};
    for (const auto& light : lights)
    {
        SCOPED_TRACE(light.name);
        ShadowedLightGameOptions game;
        game.lightType = light.lightType;
        game.lightPosition = light.lightPosition;
        game.occluderPosition = light.occluderPosition;
        game.occluder = false;
        const GoldenImage lit = RunGame(game, std::string(light.name) + "-alone");
        game.occluder = true;
        const GoldenImage shadowed = RunGame(game, std::string(light.name) + "-occluded");
        ASSERT_EQ(kGoldenWidth, lit.width);
        ASSERT_EQ(kGoldenWidth, shadowed.width);

        const Vector3f& c = game.occluderPosition;
        std::vector<Vector3f> corners, face;
        for (int i = 0; i < 8; ++i)
        {
            const Vector3f corner = c + Vector3f(i & 1 ? 0.5F : -0.5F, i & 2 ? 0.5F : -0.5F, i & 4 ? 0.5F : -0.5F);
            corners.push_back(corner);
            if ((i & 4) == 0)
                face.push_back(corner); // the face towards the light
        }
        // Two pixels in from the core's edges and out from the bounds' edges: the rasteriser's
        // rounding and the caster's bias stay within them.
        const GoldenRegion bounds = ShadowedLightGameShadow(game, corners);
        GoldenRegion core = ShadowedLightGameShadow(game, face);
        core = {core.left + 2, core.top + 2, core.right - 2, core.bottom - 2};
        ASSERT_LT(core.left, core.right);
        ASSERT_LT(core.top, core.bottom);
        size_t coreSeen = 0, dark = 0, coreLit = 0, strayDark = 0;
        for (int y = 0; y < kGoldenHeight; ++y)
            for (int x = 0; x < kGoldenWidth; ++x)
            {
                const uint8_t* alone = lit.At(x, y);
                const uint8_t* with = shadowed.At(x, y);
                if (GoldenIsOccluderRed(with))
                    continue;
                const bool inCore = x >= core.left && x < core.right && y >= core.top && y < core.bottom;
                const bool inBounds =
                    x >= bounds.left - 2 && x < bounds.right + 2 && y >= bounds.top - 2 && y < bounds.bottom + 2;
                if (inCore)
                {
                    ++coreSeen;
                    coreLit += alone[1] > 60 ? 1 : 0;
                    dark += with[1] * 4 < alone[1] ? 1 : 0;
                }
                else if (!inBounds && !GoldenSamePixel(alone, with, kGoldenChannelTolerance))
                    ++strayDark;
            }
        // The camera sees the plane beside the cube for most of the core.
        const size_t coreArea = size_t(core.right - core.left) * size_t(core.bottom - core.top);
        ASSERT_GT(coreSeen * 2, coreArea);
        EXPECT_EQ(coreSeen, coreLit) << "without the cube the plane is lit where its shadow falls, pixels " << core.left
                                     << ".." << core.right << " x " << core.top << ".." << core.bottom;
        EXPECT_EQ(coreSeen, dark) << "the cube's shadow darkens the plane behind it";
        EXPECT_EQ(0u, strayDark) << "the cube changes nothing outside its shadow's bounds, pixels " << bounds.left
                                 << ".." << bounds.right << " x " << bounds.top << ".." << bounds.bottom;
    }
}
} // namespace
