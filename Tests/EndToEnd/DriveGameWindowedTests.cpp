// The drive game in the windowed player under a private X server: the terrain drawn from its two
// layers, its trees and the car seen where the game put them, and the car driven by the arrow keys
// through real key events.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>

#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/SampleGameDriveWriter.h"

namespace
{
// Declarations, not a using-directive, which would reach the sources batched after this one.
using SampleGameDrive::kBreezeRiseStep;
using SampleGameDrive::kBreezeTurnStep;
using SampleGameDrive::kCarColour;
using SampleGameDrive::kCarStartZ;
using SampleGameDrive::kCarX;
using SampleGameDrive::kDriveCameraPitch;
using SampleGameDrive::kDriveCameraPosition;
using SampleGameDrive::kEngineAmplitude;
using SampleGameDrive::kFlagColumns;
using SampleGameDrive::kFlagRows;
using SampleGameDrive::kFlagSpacing;
using SampleGameDrive::kFlagTop;
using SampleGameDrive::kGrassColour;
using SampleGameDrive::kMinimapCentre;
using SampleGameDrive::kMinimapHalfSize;
using SampleGameDrive::kMinimapInset;
using SampleGameDrive::kMinimapPixels;
using SampleGameDrive::kMinimapTop;
using SampleGameDrive::kRadarHalfHeight;
using SampleGameDrive::kRadarHalfWidth;
using SampleGameDrive::kRadarRoadLength;
using SampleGameDrive::kRadarViewport;
using SampleGameDrive::kSandColour;
using SampleGameDrive::kSkyColour;
using SampleGameDrive::kSlopeRise;
using SampleGameDrive::kTreeColour;
using SampleGameDrive::kTreeHeight;
using SampleGameDrive::kTreePlaces;
using SampleGameDrive::WriteDriveGame;

const std::string kDriveMixerPlugin = std::string(TAVLO_TEST_AUDIO_PLUGIN_DIR) + "/libTestAudioPluginA.so";

// The pixel (top row first) that shows a world point to the drive game's camera, which looks along
// +z turned down by its pitch, with the default 60 degree field of view.
GoldenPixel DrivePixelOf(const Vector3f& world)
{
    const double pitch = double(kDriveCameraPitch) * M_PI / 180.0;
    const double dx = world.x - kDriveCameraPosition.x, dy = world.y - kDriveCameraPosition.y,
                 dz = world.z - kDriveCameraPosition.z;
    const double up = dy * std::cos(pitch) + dz * std::sin(pitch);
    const double ahead = dz * std::cos(pitch) - dy * std::sin(pitch);
    const double halfHeight = std::tan(M_PI / 6.0), aspect = double(kGoldenWidth) / double(kGoldenHeight);
    return {0.5 * kGoldenWidth * (1.0 + dx / (ahead * halfHeight * aspect)),
            0.5 * kGoldenHeight * (1.0 - up / (ahead * halfHeight))};
}

bool DriveIsColour(const uint8_t* pixel, const ColorRGBA32& colour)
{
    const uint8_t wanted[3] = {colour.r, colour.g, colour.b};
    return GoldenSamePixel(pixel, wanted, 24);
}

// The share of the region's pixels in the colour.
double DriveShareOf(const GoldenImage& image, const GoldenRegion& region, const ColorRGBA32& colour)
{
    size_t count = 0, total = 0;
    for (int y = std::max(region.top, 0); y < std::min(region.bottom, image.height); ++y)
        for (int x = std::max(region.left, 0); x < std::min(region.right, image.width); ++x)
        {
            ++total;
            count += DriveIsColour(image.At(x, y), colour) ? 1 : 0;
        }
    return total != 0 ? double(count) / double(total) : 0.0;
}

// The region around a world point's pixel, half a size either way.
GoldenRegion DriveRegionAround(const Vector3f& world, int halfWidth, int halfHeight)
{
    const GoldenPixel p = DrivePixelOf(world);
    return {int(p.x) - halfWidth, int(p.y) - halfHeight, int(p.x) + halfWidth + 1, int(p.y) + halfHeight + 1};
}

// A key pressed through the test extension into the window that has the focus, let go when the
// press goes.
class DriveKeyPress
{
public:
    DriveKeyPress(const std::string& displayName, KeySym key)
    {
        m_Display = XOpenDisplay(displayName.c_str());
        m_Code = m_Display != nullptr ? XKeysymToKeycode(m_Display, key) : 0;
        m_Pressed = m_Code != 0 && XTestFakeKeyEvent(m_Display, m_Code, True, CurrentTime);
        if (m_Display != nullptr)
            XSync(m_Display, False);
    }
    ~DriveKeyPress()
    {
        if (m_Pressed)
        {
            XTestFakeKeyEvent(m_Display, m_Code, False, CurrentTime);
            XSync(m_Display, False);
        }
        if (m_Display != nullptr)
            XCloseDisplay(m_Display);
    }
    DriveKeyPress(const DriveKeyPress&) = delete;
    DriveKeyPress& operator=(const DriveKeyPress&) = delete;
    bool Pressed() const { return m_Pressed; }

private:
    Display* m_Display = nullptr;
    KeyCode m_Code = 0;
    bool m_Pressed = false;
};

// A click of the left button at a point of the window that has the input focus (view pixels,
// the top row first), through the test extension: the pointer moved there, the button pressed
// and let go.
bool DriveClick(const std::string& displayName, int x, int y)
{
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr)
        return false;
    Window focus = 0, child = 0;
    int revert = 0, rootX = 0, rootY = 0;
    XGetInputFocus(display, &focus, &revert);
    bool clicked = focus != None && focus != PointerRoot &&
                   XTranslateCoordinates(display, focus, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    if (clicked)
    {
        clicked = XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime) &&
                  XTestFakeButtonEvent(display, 1, True, CurrentTime) &&
                  XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    }
    XCloseDisplay(display);
    return clicked;
}

struct DriveKeyedStep
{
    bool throttle, brake;
    double steer, x, z, speed;
};

class DriveGameWindowed : public ShadowedLightGame
{
protected:
    // The car's steps as the log tells them, each with the keys its driver read.
    static std::vector<DriveKeyedStep> KeyedSteps(const std::string& log)
    {
        std::vector<DriveKeyedStep> steps;
        const std::regex keys("Drive keys step ([0-9]+) throttle (True|False) brake (True|False) steer "
                              "(-?[0-9.]+)\n[^]*?Drive car step ([0-9]+) pos \\((-?[0-9.]+), -?[0-9.]+, (-?[0-9.]+)\\) "
                              "speed (-?[0-9.]+)\n");
        for (std::sregex_iterator it(log.begin(), log.end(), keys), end; it != end; ++it)
        {
            const std::smatch& m = *it;
            EXPECT_EQ(m[1].str(), m[5].str());
            EXPECT_EQ(std::stoul(m[1].str()), steps.size());
            steps.push_back({m[2].str() == "True", m[3].str() == "True", std::stod(m[4].str()), std::stod(m[6].str()),
                             std::stod(m[7].str()), std::stod(m[8].str())});
        }
        return steps;
    }

    // The last speed the log tells, -1 without one.
    static double LastSpeed(const std::string& log)
    {
        const std::string mark = ") speed ";
        const size_t at = log.rfind(mark);
        const size_t end = at != std::string::npos ? log.find('\n', at) : std::string::npos;
        return end != std::string::npos ? std::stod(log.substr(at + mark.size(), end - at - mark.size())) : -1.0;
    }

    // Writes the drive game into name_Data beside a player placed as name.x86_64 and gives the
    // player's path; "" with a failure of the test when either cannot be done.
    std::string PlaceDriveGame(const std::string& name)
    {
        const std::string executable = m_Games.PathOf(name + ".x86_64");
        std::string error;
        if (!WriteDriveGame(m_Games.PathOf(name + "_Data"), &error, kDriveMixerPlugin))
        {
            ADD_FAILURE() << error;
            return "";
        }
        if (!PlaceGoldenPlayer(executable))
        {
            ADD_FAILURE() << "cannot place the player at " << executable;
            return "";
        }
        return executable;
    }

    // The game played in its 320 x 240 window at 50 frames a second with the keys read, on a thread
    // of its own until it quits or has drawn its frames, its log written line by line to logPath;
    // the test presses keys and clicks meanwhile and waits on the log. A wait gives up 100 s after
    // the start or once the player has ended (looking once more then: the log may have grown).
    class KeyedRun
    {
    public:
        KeyedRun(const std::string& executable, const std::string& logPath, ProgramOptions options,
                 const std::string& frames)
            : m_LogPath(logPath)
        {
            options.environment["DRIVE_KEYS"] = "1";
            const std::vector<std::string> arguments = {"-logfile",       logPath, "-screen-width",      "320",
                                                        "-screen-height", "240",   "-screen-fullscreen", "0",
                                                        "-frame-step",    "0.02",  "-quit-after-frames", frames};
            m_Player = std::thread(
                [this, executable, arguments, options]
                {
                    m_Result = RunProgram(executable, arguments, options);
                    m_Ended.store(true);
                });
            m_Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);
        }
        ~KeyedRun()
        {
            if (m_Player.joinable())
                m_Player.join();
        }
        KeyedRun(const KeyedRun&) = delete;
        KeyedRun& operator=(const KeyedRun&) = delete;

        // Neither ended nor past the deadline.
        bool Going() const { return !m_Ended.load() && std::chrono::steady_clock::now() < m_Deadline; }
        std::string Log() const { return TemporaryFolder::ReadFile(m_LogPath); }
        bool WaitUntil(const std::function<bool(const std::string&)>& holds) const
        {
            while (Going())
            {
                if (holds(Log()))
                    return true;
                std::this_thread::yield();
            }
            return holds(Log());
        }
        // Whether the log comes to hold the text that many times.
        bool WaitFor(const std::string& text, int times = 1) const
        {
            return WaitUntil(
                [&](const std::string& log)
                {
                    int count = 0;
                    for (size_t at = log.find(text); at != std::string::npos && count < times;
                         at = log.find(text, at + 1))
                        ++count;
                    return count >= times;
                });
        }
        // Waits for the player to end.
        const ProgramResult& Join()
        {
            m_Player.join();
            return m_Result;
        }

    private:
        std::string m_LogPath;
        ProgramResult m_Result;
        std::atomic<bool> m_Ended{false};
        std::chrono::steady_clock::time_point m_Deadline;
        std::thread m_Player;
    };
};

// Frame 1, the car waiting at its start: the sky above the horizon, the grass layer west of the
// road's middle and the sand east of it on the flat before the car, the car's red body where the
// camera sees it, and the trees' boxes on the level top. A terrain not drawn leaves the sky's
// colour below the horizon; one drawn without its layers shows neither grass nor sand; a car or
// trees not drawn leave their pixels the terrain's.
TEST_F(DriveGameWindowed, TheTerrainsLayersTheTreesAndTheCarAreDrawnWhereTheGamePutThem)
{
    const ProgramResult result = RunWrittenGame("Drive", 3, "1,2",
                                                [](const std::string& folder, std::string* error)
                                                { return WriteDriveGame(folder, error, kDriveMixerPlugin); });
    const GoldenImage frame = ReadFrame(FramesOf("Drive"), 2);
    ASSERT_EQ(kGoldenWidth, frame.width) << result.output;
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));

    // Above the hills and the trees, right of the lap table: sky only.
    EXPECT_GT(DriveShareOf(frame, {170, 0, kGoldenWidth, 12}, kSkyColour), 0.95) << result.output;
    // The flat ground between the camera and the car's nose, a few metres either side of the road.
    const GoldenRegion grass = DriveRegionAround(Vector3f(kCarX - 5.0F, 0.0F, 2.0F), 10, 4);
    const GoldenRegion sand = DriveRegionAround(Vector3f(kCarX + 5.0F, 0.0F, 2.0F), 10, 4);
    EXPECT_GT(DriveShareOf(frame, grass, kGrassColour), 0.9);
    EXPECT_GT(DriveShareOf(frame, sand, kSandColour), 0.9);
    // The car's body: its top's middle, and around it on the ground no red.
    const Vector3f carTop(kCarX, 0.0F, kCarStartZ);
    const GoldenRegion car = DriveRegionAround(carTop + Vector3f(0.0F, 0.9F, 0.0F), 3, 2);
    EXPECT_GT(DriveShareOf(frame, car, kCarColour), 0.9);
    EXPECT_LT(DriveShareOf(frame, DriveRegionAround(Vector3f(kCarX - 4.0F, 0.0F, kCarStartZ), 3, 2), kCarColour), 0.01);
    // Each tree's box: its middle.
    for (const Vector2f& tree : kTreePlaces)
    {
        const GoldenPixel middle = DrivePixelOf(Vector3f(tree.x, kSlopeRise + kTreeHeight / 2.0F, tree.y));
        bool seen = false;
        for (int y = int(middle.y) - 1; y <= int(middle.y) + 1; ++y)
            for (int x = int(middle.x) - 1; x <= int(middle.x) + 1; ++x)
                seen = seen || DriveIsColour(frame.At(x, y), kTreeColour);
        EXPECT_TRUE(seen) << "no tree at " << middle.x << ", " << middle.y;
    }
    if (HasFailure())
    {
        const std::string copy = std::string(TAVLO_GOLDEN_FAILURE_FOLDER) + "/drive/frame-0002.png";
        MakeGoldenFolders(copy);
        WriteGoldenImage(copy, frame);
        ADD_FAILURE() << "the frame is kept as " << copy;
    }
}

// Driven by the keys through the X server: the car waits until Up goes down, gains speed while it
// is held, and braked by Down once Up is let go stops within what its tyres allow, upon which the
// game ends itself. A driver that read no keys leaves the car standing (no speed is ever reached);
// one that took Down for Up never stops.
TEST_F(DriveGameWindowed, HoldingUpDrivesTheCarForwardAndHoldingDownBrakesItToRest)
{
    const std::string executable = PlaceDriveGame("Keys");
    ASSERT_FALSE(executable.empty());
    constexpr double kReleasedAt = 4.0; // m/s
    GoldenKeyHolder up(m_Server.GetDisplayName(), XK_Up);
    KeyedRun run(executable, m_Home.PathOf("keys.log"), PlayerOptions(), "1500");
    // The log is written line by line: Up is let go once the car is fast, Down held until it rests.
    bool fast = false, rested = false;
    while (!fast && run.Going())
    {
        fast = LastSpeed(run.Log()) > kReleasedAt;
        if (!fast)
            std::this_thread::yield();
    }
    up.Finish();
    const bool upHeld = up.Pressed();
    up.Release();
    std::optional<DriveKeyPress> down;
    if (fast)
        down.emplace(m_Server.GetDisplayName(), XK_Down);
    while (fast && !rested && run.Going())
    {
        rested = run.Log().find("Drive car braked to rest at step ") != std::string::npos;
        if (!rested)
            std::this_thread::yield();
    }
    const ProgramResult result = run.Join();
    const std::string log = run.Log();
    // It may have ended between the last look and the next.
    rested = fast && log.find("Drive car braked to rest at step ") != std::string::npos;
    ASSERT_TRUE(upHeld) << up.Outcome();
    ASSERT_TRUE(fast) << "the car never reached " << kReleasedAt << " m/s under Up\n" << log.substr(0, 4000);
    ASSERT_TRUE(down->Pressed());
    ASSERT_TRUE(rested) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(0, result.exitCode) << result.errors;
    EXPECT_EQ(std::string::npos, log.find("Closing after 1500 frames"));
    EXPECT_EQ("", GoldenLogProblems(log + result.errors));

    const std::vector<DriveKeyedStep> steps = KeyedSteps(log);
    ASSERT_GT(steps.size(), 50u) << log.substr(0, 4000);
    size_t pressed = 0;
    while (pressed < steps.size() && !steps[pressed].throttle)
        ++pressed;
    ASSERT_LT(pressed, steps.size());
    // Standing on its wheels until Up: settled, no speed worth the name and nowhere to go.
    for (size_t i = 0; i < pressed; ++i)
        EXPECT_NEAR(steps[i].z, steps[0].z, 0.01) << i;
    size_t let = pressed;
    while (let < steps.size() && steps[let].throttle)
        ++let;
    ASSERT_LT(let, steps.size());
    EXPECT_GT(steps[let - 1].speed, kReleasedAt);
    EXPECT_GT(steps[let - 1].z, steps[pressed].z + 1.0);
    for (size_t i = pressed + 10; i < let; ++i)
        EXPECT_GT(steps[i].z, steps[i - 1].z) << i;
    // Up and Down are never read together; once Down comes the car only slows, to rest.
    size_t braking = let;
    while (braking < steps.size() && !steps[braking].brake)
        ++braking;
    ASSERT_LT(braking, steps.size());
    for (size_t i = let; i < steps.size(); ++i)
        EXPECT_FALSE(steps[i].throttle) << i;
    for (size_t i = braking + 1; i < steps.size(); ++i)
        EXPECT_LE(steps[i].speed, steps[i - 1].speed + 1e-3) << i;
    EXPECT_LT(steps.back().speed, 1e-3);
    const double v0 = steps[braking].speed, g = 9.81, travel = steps.back().z - steps[braking].z;
    EXPECT_GT(travel, v0 * v0 / (2.0 * g) - 0.1);
    EXPECT_LT(travel, v0 * v0 / (2.0 * 0.3 * g));
}

// The pause menu over the game, opened at frame 5 (as Escape opens it): frame 3 shows the road,
// frame 20 the menu's slate panel in the middle of the view, its title above and sound toggle below
// in white, with its two amber buttons, Resume above Quit, named in black, and the game around it
// still drawn. A menu not drawn leaves the road there; its text not drawn leaves bare colours.
TEST_F(DriveGameWindowed, ThePauseMenuIsDrawnOverTheGame)
{
#if defined(__SANITIZE_THREAD__)
    // Under the race detector this run failed once, in a loaded run of the whole suite, in a way
    // its output did not keep; 130 runs of it since, alone and under load, have passed. It runs in
    // the other builds, and its sound-toggle sibling runs here.
    GTEST_SKIP() << "the pause menu's frame is not yet held under the race detector";
#endif
    const std::string executable = PlaceDriveGame("Menu");
    ASSERT_FALSE(executable.empty());
    ProgramOptions options = PlayerOptions();
    // The car stands still without keys.
    options.environment["DRIVE_KEYS"] = "1";
    options.environment["DRIVE_PAUSE_FRAME"] = "5";
    const ProgramResult result = RunProgram(executable, GoldenStepArguments("21", "3,20", FramesOf("Menu")), options);
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.output.find("Drive paused at frame 5\n")) << result.output;
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    const GoldenImage before = ReadFrame(FramesOf("Menu"), 3);
    const GoldenImage menu = ReadFrame(FramesOf("Menu"), 20);
    ASSERT_EQ(kGoldenWidth, menu.width);
    const int cx = kGoldenWidth / 2, cy = kGoldenHeight / 2;
    const ColorRGBA32 slate(51, 64, 77, 255), amber(255, 191, 26, 255);
    // Inside each rectangle by a few pixels, so that a pixel's rounding at an edge does not count.
    const GoldenRegion panelTop = {cx - 76, cy - 70, cx + 76, cy - 44}; // below the lap table
    const GoldenRegion panelBottom = {cx - 76, cy + 34, cx + 76, cy + 76};
    const GoldenRegion resume = {cx - 56, cy - 36, cx + 56, cy - 14};
    const GoldenRegion quit = {cx - 56, cy + 4, cx + 56, cy + 26};
    // The panel's title and the sound toggle white on it, the buttons' names black on them.
    const ColorRGBA32 white(255, 255, 255, 255), black(0, 0, 0, 255);
    for (const GoldenRegion& region : {panelTop, panelBottom})
    {
        EXPECT_GT(DriveShareOf(menu, region, slate), 0.75);
        EXPECT_GT(DriveShareOf(menu, region, white), 0.01);
        EXPECT_LT(DriveShareOf(before, region, slate), 0.01);
    }
    for (const GoldenRegion& region : {resume, quit})
    {
        EXPECT_GT(DriveShareOf(menu, region, amber), 0.7);
        EXPECT_GT(DriveShareOf(menu, region, black), 0.01);
        EXPECT_LT(DriveShareOf(before, region, amber), 0.01);
    }
    // Around the menu the game as before it opened.
    const GoldenRegion sky = {170, 0, kGoldenWidth, 12};
    EXPECT_GT(DriveShareOf(menu, sky, kSkyColour), 0.95);
    const GoldenRegion grass = DriveRegionAround(Vector3f(kCarX - 5.0F, 0.0F, 2.0F), 10, 4);
    EXPECT_GT(DriveShareOf(menu, grass, kGrassColour), 0.9);
    if (HasFailure())
    {
        const std::string copy = std::string(TAVLO_GOLDEN_FAILURE_FOLDER) + "/drive/menu-0020.png";
        MakeGoldenFolders(copy);
        WriteGoldenImage(copy, menu);
        ADD_FAILURE() << "the frame is kept as " << copy;
    }
}

// Played through X events: Escape opens the pause menu and the game's time stands still while its
// frames go on; a click on Resume takes the time on again; Escape once more and a click on Quit end
// the game cleanly long before its frame limit. A menu whose buttons did nothing leaves the game
// paused (its fixed steps never come again), and then running to its limit.
TEST_F(DriveGameWindowed, EscapeOpensThePauseMenuAndItsButtonsResumeAndQuit)
{
    const std::string executable = PlaceDriveGame("Clicks");
    ASSERT_FALSE(executable.empty());
    // Held from the window's mapping for its focus; a key the game does not read.
    GoldenKeyHolder focus(m_Server.GetDisplayName(), XK_Shift_L);
    KeyedRun run(executable, m_Home.PathOf("clicks.log"), PlayerOptions(), "3000");
    const auto waitFor = [&](const std::string& text, int times = 1) { return run.WaitFor(text, times); };
    const int cx = kGoldenWidth / 2, cy = kGoldenHeight / 2;
    const bool running = waitFor("Drive keys step 20 ");
    bool paused = false, resumed = false, pausedAgain = false, resumeClicked = false, quitClicked = false;
    if (running)
    {
        DriveKeyPress escape(m_Server.GetDisplayName(), XK_Escape);
        paused = waitFor("Drive paused at frame ");
    }
    if (paused)
    {
        resumeClicked = DriveClick(m_Server.GetDisplayName(), cx, cy - 25);
        resumed = waitFor("Drive resumed at frame ");
    }
    // Time going on again: a fixed step well after the resume.
    const std::string log = run.Log();
    const std::regex stepLine("Drive keys step ([0-9]+) ");
    size_t stepsBefore = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), stepLine), end; it != end; ++it)
        stepsBefore = std::max(stepsBefore, size_t(std::stoul((*it)[1].str())));
    const bool stepsGoOn = resumed && waitFor("Drive keys step " + std::to_string(stepsBefore + 20) + " ");
    if (stepsGoOn)
    {
        DriveKeyPress escape(m_Server.GetDisplayName(), XK_Escape);
        pausedAgain = waitFor("Drive paused at frame ", 2);
    }
    if (pausedAgain)
        quitClicked = DriveClick(m_Server.GetDisplayName(), cx, cy + 15);
    const ProgramResult result = run.Join();
    focus.Finish();
    const std::string played = run.Log();
    ASSERT_TRUE(focus.Pressed()) << focus.Outcome();
    ASSERT_TRUE(running) << played.substr(0, 4000);
    ASSERT_TRUE(paused) << played.substr(played.size() > 4000 ? played.size() - 4000 : 0);
    ASSERT_TRUE(resumeClicked);
    ASSERT_TRUE(resumed) << played.substr(played.size() > 4000 ? played.size() - 4000 : 0);
    ASSERT_TRUE(stepsGoOn);
    ASSERT_TRUE(pausedAgain);
    ASSERT_TRUE(quitClicked);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(0, result.exitCode) << result.errors;
    EXPECT_EQ(std::string::npos, played.find("Closing after 3000 frames")) << played;
    EXPECT_EQ("", GoldenLogProblems(played + result.errors));

    // While paused the frames went on and the fixed steps did not.
    const std::regex pausedLine("Drive (paused|resumed) at frame ([0-9]+)\n");
    std::vector<std::pair<std::string, int>> marks;
    for (std::sregex_iterator it(played.begin(), played.end(), pausedLine), end; it != end; ++it)
        marks.emplace_back((*it)[1].str(), std::stoi((*it)[2].str()));
    ASSERT_EQ(3u, marks.size()) << played;
    EXPECT_EQ("paused", marks[0].first);
    EXPECT_EQ("resumed", marks[1].first);
    EXPECT_EQ("paused", marks[2].first);
    EXPECT_GT(marks[1].second, marks[0].second);
    EXPECT_GT(marks[2].second, marks[1].second);
    const size_t pausedAt = played.find("Drive paused at frame "), resumedAt = played.find("Drive resumed at frame ");
    EXPECT_EQ(std::string::npos, played.substr(pausedAt, resumedAt - pausedAt).find("Drive keys step "))
        << "a fixed step while paused";
}

// The lap table in the top left corner, a slate panel of rows 20 pixels high from (8, 8): at the
// start a fresh player's holds its header and "no laps yet"; once the lap's time has gone to the
// score server, its header and the three laps the server answered with, each row white text on
// the slate. A table not drawn leaves the sky there; one not filled from the server's answer keeps
// its two rows; text not drawn leaves its rows bare slate.
TEST_F(DriveGameWindowed, TheLapTableComesBackFromTheScoreServerAndIsShown)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response answer;
    answer.headers = "Content-Type: application/json\r\n";
    answer.body = R"([{"driver":"drive","lap":8.62},{"driver":"earlier","lap":12.50},{"driver":"slow","lap":20.00}])";
    server.SetResponse("/scores", answer);
    const std::string executable = PlaceDriveGame("Laps");
    ASSERT_FALSE(executable.empty());
    ProgramOptions options = PlayerOptions();
    options.environment["DRIVE_SCORES_URL"] = server.Url("/scores");
    const ProgramResult result = RunProgram(executable, GoldenStepArguments("641", "1,640", FramesOf("Laps")), options);
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    ASSERT_NE(std::string::npos, result.output.find("Drive scores table ")) << result.output;
    EXPECT_EQ(1u, server.Requests().size());
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    const GoldenImage first = ReadFrame(FramesOf("Laps"), 1);
    const GoldenImage last = ReadFrame(FramesOf("Laps"), 640);
    ASSERT_EQ(kGoldenWidth, last.width);
    const ColorRGBA32 slate(51, 64, 77, 255), white(255, 255, 255, 255);
    // Inside each row by two pixels: the panel's slate around some text.
    const auto row = [](int r) { return GoldenRegion{10, 10 + 20 * r, 156, 26 + 20 * r}; };
    const auto written = [&](const GoldenImage& image, int r)
    {
        const double panel = DriveShareOf(image, row(r), slate), text = DriveShareOf(image, row(r), white);
        return testing::AssertionResult(panel > 0.5 && panel < 0.97 && text > 0.02)
               << "row " << r << ": " << panel << " slate, " << text << " white";
    };
    for (int r = 0; r < 2; ++r)
        EXPECT_TRUE(written(first, r));
    EXPECT_LT(DriveShareOf(first, row(2), slate), 0.05);
    for (int r = 0; r < 4; ++r)
        EXPECT_TRUE(written(last, r));
    EXPECT_LT(DriveShareOf(last, row(4), slate), 0.05);
    if (HasFailure())
    {
        for (const auto& [name, image] : {std::pair{"laps-0001.png", &first}, std::pair{"laps-0640.png", &last}})
        {
            const std::string copy = std::string(TAVLO_GOLDEN_FAILURE_FOLDER) + "/drive/" + name;
            MakeGoldenFolders(copy);
            WriteGoldenImage(copy, *image);
            ADD_FAILURE() << "the frame is kept as " << copy;
        }
    }
}

// Steered by the keys: with Up held the car runs straight along its road; Right, held as well,
// turns its front wheels and takes it off to the right (+x, looking along the road) while it goes
// on forward; Down then brakes it to rest and ends the game. Steering that did not reach the
// wheels leaves it on the road's middle.
TEST_F(DriveGameWindowed, HoldingRightWithUpTurnsTheCarOffToTheRight)
{
    const std::string executable = PlaceDriveGame("Steer");
    ASSERT_FALSE(executable.empty());
    GoldenKeyHolder up(m_Server.GetDisplayName(), XK_Up);
    KeyedRun run(executable, m_Home.PathOf("steer.log"), PlayerOptions(), "1500");
    const auto waitUntil = [&](const std::function<bool(const std::string&)>& holds) { return run.WaitUntil(holds); };
    const bool moving = waitUntil([](const std::string& log) { return LastSpeed(log) > 2.0; });
    bool turned = false, rested = false;
    if (moving)
    {
        DriveKeyPress right(m_Server.GetDisplayName(), XK_Right);
        turned = waitUntil(
            [](const std::string& log)
            {
                const std::vector<DriveKeyedStep> steps = KeyedSteps(log);
                return !steps.empty() && steps.back().x > kCarX + 1.0;
            });
    }
    up.Finish();
    const bool upHeld = up.Pressed();
    up.Release();
    if (turned)
    {
        DriveKeyPress down(m_Server.GetDisplayName(), XK_Down);
        rested = waitUntil([](const std::string& log)
                           { return log.find("Drive car braked to rest at step ") != std::string::npos; });
    }
    const ProgramResult result = run.Join();
    const std::string log = run.Log();
    ASSERT_TRUE(upHeld) << up.Outcome();
    ASSERT_TRUE(moving) << log.substr(0, 4000);
    ASSERT_TRUE(turned) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    ASSERT_TRUE(rested);
    EXPECT_EQ(0, result.exitCode) << result.errors;
    EXPECT_EQ("", GoldenLogProblems(log + result.errors));

    const std::vector<DriveKeyedStep> steps = KeyedSteps(log);
    size_t steered = 0;
    while (steered < steps.size() && steps[steered].steer == 0.0)
        ++steered;
    ASSERT_LT(steered, steps.size());
    // Straight along the road's middle until Right; then the wheels at 20 degrees to the right.
    for (size_t i = 0; i < steered; ++i)
        EXPECT_NEAR(steps[i].x, kCarX, 0.02) << i;
    EXPECT_DOUBLE_EQ(20.0, steps[steered].steer);
    size_t straightened = steered;
    while (straightened < steps.size() && steps[straightened].steer != 0.0)
        ++straightened;
    ASSERT_GT(straightened, steered + 5);
    for (size_t i = steered + 5; i < straightened; ++i)
    {
        EXPECT_GT(steps[i].x, steps[i - 1].x) << i;
        EXPECT_GT(steps[i].z, steps[i - 1].z) << i;
    }
}
// The minimap in the view's top right corner, drawn by the game from a camera looking down into a
// render texture: the terrain's grass west of the road's middle and its sand east, and the car's
// red where the car stood at that frame, near the map's foot at frame 2 and far up it at frame
// 300 as the fixed input sequence has driven it up the road. A map not drawn leaves the sky there;
// one drawn upside down or mirrored shows the car elsewhere; one drawn from a camera that never
// rendered again keeps the car at its start.
TEST_F(DriveGameWindowed, TheMinimapShowsTheRoadFromAboveWithTheCarWhereItIs)
{
    const std::string executable = PlaceDriveGame("Map");
    ASSERT_FALSE(executable.empty());
    const ProgramResult result =
        RunProgram(executable, GoldenStepArguments("301", "2,300", FramesOf("Map")), PlayerOptions());
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    std::map<int, Vector2f> car;
    const std::regex step("Drive car step ([0-9]+) pos \\((-?[0-9.]+), -?[0-9.]+, (-?[0-9.]+)\\)");
    for (std::sregex_iterator it(result.output.begin(), result.output.end(), step), end; it != end; ++it)
        car[std::stoi((*it)[1].str())] = Vector2f(std::stof((*it)[2].str()), std::stof((*it)[3].str()));
    const int left = kGoldenWidth - kMinimapInset - kMinimapPixels, top = kMinimapTop;
    const double perMetre = double(kMinimapPixels) / (2.0 * kMinimapHalfSize);
    const auto pixelOf = [&](const Vector2f& at)
    {
        return GoldenPixel{left + (at.x - (kMinimapCentre.x - kMinimapHalfSize)) * perMetre,
                           top + (kMinimapCentre.y + kMinimapHalfSize - at.y) * perMetre};
    };
    const GoldenRegion map = {left, top, left + kMinimapPixels, top + kMinimapPixels};
    std::vector<GoldenPixel> seen;
    for (const int frameNumber : {2, 300})
    {
        const GoldenImage frame = ReadFrame(FramesOf("Map"), frameNumber);
        ASSERT_EQ(kGoldenWidth, frame.width) << result.output;
        // The car's pixels, about 3 by 6 of them, and their middle. The map's edges blend over a
        // pixel or two: a pixel counts where the car's red outweighs the ground's colours.
        double x = 0, y = 0;
        int count = 0;
        for (int py = map.top; py < map.bottom; ++py)
            for (int px = map.left; px < map.right; ++px)
                if (const uint8_t* p = frame.At(px, py); p[0] >= 150 && p[0] >= p[1] + 90 && p[0] >= p[2] + 90)
                {
                    x += px + 0.5;
                    y += py + 0.5;
                    ++count;
                }
        EXPECT_GE(count, 4) << "frame " << frameNumber;
        EXPECT_LE(count, 30) << "frame " << frameNumber;
        // Drawn after the frame's fixed step: the one before it or the one before that.
        ASSERT_EQ(1u, car.count(frameNumber - 2)) << result.output.substr(0, 4000);
        const GoldenPixel expected = pixelOf(car.at(frameNumber - 2));
        if (count > 0)
        {
            seen.push_back({x / count, y / count});
            EXPECT_NEAR(seen.back().x, expected.x, 2.0) << "frame " << frameNumber;
            EXPECT_NEAR(seen.back().y, expected.y, 2.0) << "frame " << frameNumber;
        }
        // The map's west and east strips, clear of the road: grass and sand.
        const int quarter = kMinimapPixels / 4;
        EXPECT_GT(DriveShareOf(frame, {map.left, map.top, map.left + quarter, map.bottom}, kGrassColour), 0.9)
            << "frame " << frameNumber;
        EXPECT_GT(DriveShareOf(frame, {map.right - quarter, map.top, map.right, map.bottom}, kSandColour), 0.9)
            << "frame " << frameNumber;
        if (HasFailure())
        {
            const std::string copy =
                std::string(TAVLO_GOLDEN_FAILURE_FOLDER) + "/drive/map-" + std::to_string(frameNumber) + ".png";
            MakeGoldenFolders(copy);
            WriteGoldenImage(copy, frame);
            ADD_FAILURE() << "the frame is kept as " << copy;
        }
    }
    ASSERT_EQ(2u, seen.size());
    // Up the road is up the map, well over ten metres of it.
    EXPECT_LT(seen[1].y, seen[0].y - 10.0 * perMetre);
}
// The rightmost column of the region where white text shows, the region's left without any.
int DriveTextEnd(const GoldenImage& image, const GoldenRegion& region)
{
    int end = region.left;
    for (int y = region.top; y < region.bottom; ++y)
        for (int x = region.left; x < region.right; ++x)
            if (DriveIsColour(image.At(x, y), ColorRGBA32(255, 255, 255, 255)))
                end = std::max(end, x);
    return end;
}

// With the score server gone (its port refuses), the lap table's one row says so once the lap's
// time could not be posted: at frame 1 "no laps yet" under the header, at frame 640 "no
// connection", a longer line of other letters, under the same header. A table that kept its row
// on a failed post draws the same words at both frames.
TEST_F(DriveGameWindowed, TheLapTableSaysNoConnectionWithoutAScoreServer)
{
    std::string url;
    {
        LoopbackHttpServer server;
        url = server.Url("/scores");
    }
    const std::string executable = PlaceDriveGame("Offline");
    ASSERT_FALSE(executable.empty());
    ProgramOptions options = PlayerOptions();
    options.environment["DRIVE_SCORES_URL"] = url;
    const ProgramResult result =
        RunProgram(executable, GoldenStepArguments("641", "1,640", FramesOf("Offline")), options);
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    ASSERT_NE(std::string::npos, result.output.find("Drive scores no connection\n")) << result.output;
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    const GoldenImage first = ReadFrame(FramesOf("Offline"), 1);
    const GoldenImage last = ReadFrame(FramesOf("Offline"), 640);
    ASSERT_EQ(kGoldenWidth, last.width);
    const ColorRGBA32 slate(51, 64, 77, 255), white(255, 255, 255, 255);
    const auto row = [](int r) { return GoldenRegion{10, 10 + 20 * r, 156, 26 + 20 * r}; };
    // The header's letters where they were; the row's others, further right.
    size_t headerDiffers = 0, rowDiffers = 0;
    for (int r = 0; r < 2; ++r)
        for (int y = row(r).top; y < row(r).bottom; ++y)
            for (int x = row(r).left; x < row(r).right; ++x)
                (r == 0 ? headerDiffers : rowDiffers) +=
                    DriveIsColour(first.At(x, y), white) != DriveIsColour(last.At(x, y), white) ? 1 : 0;
    EXPECT_EQ(0u, headerDiffers);
    EXPECT_GT(rowDiffers, 20u);
    EXPECT_GT(DriveTextEnd(last, row(1)), DriveTextEnd(first, row(1)) + 4);
    for (const GoldenImage* image : {&first, &last})
    {
        EXPECT_GT(DriveShareOf(*image, row(1), slate), 0.5);
        EXPECT_GT(DriveShareOf(*image, row(1), white), 0.02);
        EXPECT_LT(DriveShareOf(*image, row(2), slate), 0.05);
    }
    if (HasFailure())
    {
        for (const auto& [name, image] : {std::pair{"offline-0001.png", &first}, std::pair{"offline-0640.png", &last}})
        {
            const std::string copy = std::string(TAVLO_GOLDEN_FAILURE_FOLDER) + "/drive/" + name;
            MakeGoldenFolders(copy);
            WriteGoldenImage(copy, *image);
            ADD_FAILURE() << "the frame is kept as " << copy;
        }
    }
}

// The pause menu's sound toggle clicked through X: the engine heard at the start snapshot's level
// before the pause (ALSA's default device a file), and after the toggle and a click on Resume
// nothing, though the game runs on. A toggle that did not reach the listener brings the engine
// back at its level with the resume.
TEST_F(DriveGameWindowed, ThePauseMenusSoundToggleSilencesTheGame)
{
    const std::string raw = m_Home.PathOf("played.raw");
    m_Home.WriteFile("home/.asoundrc", AlsaFileConfiguration(raw));
    const std::string executable = PlaceDriveGame("Toggle");
    ASSERT_FALSE(executable.empty());
    GoldenKeyHolder focus(m_Server.GetDisplayName(), XK_Shift_L);
    KeyedRun run(executable, m_Home.PathOf("toggle.log"), PlayerOptions(), "8000");
    const auto waitFor = [&](const std::string& text, int times = 1) { return run.WaitFor(text, times); };
    // The output's length so far, in stereo 16-bit frames: it grows as the clock goes, the game's
    // frames as fast as they are drawn, so each part is held until the output has a stretch of it.
    const auto played = [&]
    {
        std::error_code failed;
        const uintmax_t bytes = std::filesystem::file_size(raw, failed);
        return failed ? uintmax_t(0) : bytes / 4;
    };
    const auto hold = [&](uintmax_t frames)
    {
        const uintmax_t until = played() + frames;
        while (run.Going() && played() < until)
            std::this_thread::yield();
    };
    const int cx = kGoldenWidth / 2, cy = kGoldenHeight / 2;
    bool running = waitFor("Drive keys step 20 "), paused = false, off = false, resumed = false, quit = false;
    if (running)
    {
        hold(72000);
        DriveKeyPress escape(m_Server.GetDisplayName(), XK_Escape);
        paused = waitFor("Drive paused at frame ");
    }
    if (paused && DriveClick(m_Server.GetDisplayName(), cx, cy + 50))
        off = waitFor("Drive sound off at frame ");
    if (off && DriveClick(m_Server.GetDisplayName(), cx, cy - 25))
        resumed = waitFor("Drive resumed at frame ");
    if (resumed)
    {
        hold(72000);
        DriveKeyPress escape(m_Server.GetDisplayName(), XK_Escape);
        quit = waitFor("Drive paused at frame ", 2) && DriveClick(m_Server.GetDisplayName(), cx, cy + 15);
    }
    const ProgramResult result = run.Join();
    focus.Finish();
    const std::string log = run.Log();
    ASSERT_TRUE(focus.Pressed()) << focus.Outcome();
    ASSERT_TRUE(running) << log.substr(0, 4000);
    ASSERT_TRUE(paused) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    ASSERT_TRUE(off) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    ASSERT_TRUE(resumed) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    ASSERT_TRUE(quit);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(0, result.exitCode) << result.errors;
    EXPECT_EQ(std::string::npos, log.find("Closing after 8000 frames"));
    EXPECT_EQ(std::string::npos, log.find("Drive sound on at frame ")) << log;
    EXPECT_EQ("", GoldenLogProblems(log + result.errors));

    // The output's peaks in windows of a tenth of a second: loud first, silent at the end.
    const std::vector<float> file = ReadRawStereo16(raw);
    std::vector<double> peaks;
    for (size_t at = 0; 2 * (at + 4800) <= file.size(); at += 4800)
    {
        double peak = 0;
        for (size_t i = at; i < at + 4800; ++i)
            peak = std::max(peak, double(std::fabs(file[2 * i])));
        peaks.push_back(peak);
    }
    ASSERT_GT(peaks.size(), 20u) << "the output ends early";
    const double loud = kEngineAmplitude * std::pow(10.0, -6.0 / 20.0);
    size_t heard = 0;
    while (heard < peaks.size() && peaks[heard] < 0.5 * loud)
        ++heard;
    ASSERT_LT(heard + 5, peaks.size()) << "never heard";
    EXPECT_NEAR(peaks[heard + 2], loud, 0.05 * loud);
    // The last second before the quit, after the resume: nothing.
    for (size_t w = peaks.size() - 8; w < peaks.size(); ++w)
        EXPECT_LT(peaks[w], 1e-3) << "window " << w << " of " << peaks.size();
}

// The flag on its pole, moved by the breeze through its script (cloth reads its particles back only
// as its renderer is skinned, so the run is windowed): calm, it sags under its weight below its
// lowest row; blowing along +x it stands out broadside to the camera, taut; turned to +z it swings
// round to stream away from the camera, edge-on. A cloth not simulated keeps its rows where they
// were made; a flag that ignored the zone never swings round; one drawn from its stale mesh stays
// broadside.
TEST_F(DriveGameWindowed, TheFlagSagsWhenCalmAndStreamsWhereverTheBreezeBlows)
{
    const int turned = kBreezeTurnStep + 150;
    const ProgramResult result = RunWrittenGame("Flag", turned + 2, "240," + std::to_string(turned),
                                                [](const std::string& folder, std::string* error)
                                                { return WriteDriveGame(folder, error, kDriveMixerPlugin); });
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    std::map<int, std::array<double, 3>> flag;
    const std::regex step("Drive flag step ([0-9]+) reach (-?[0-9.]+) (-?[0-9.]+) lowest (-?[0-9.]+)\n");
    for (std::sregex_iterator it(result.output.begin(), result.output.end(), step), end; it != end; ++it)
        flag[std::stoi((*it)[1].str())] = {std::stod((*it)[2].str()), std::stod((*it)[3].str()),
                                           std::stod((*it)[4].str())};
    const double reach = 0.5 * double(kFlagColumns - 1) * kFlagSpacing;
    const double bottom = -double(kFlagRows - 1) * kFlagSpacing;
    for (const int n : {kBreezeRiseStep - 1, kBreezeTurnStep - 1, turned - 1})
        ASSERT_EQ(1u, flag.count(n)) << "no reading at step " << n << "\n" << result.output.substr(0, 4000);
    const auto& calm = flag.at(kBreezeRiseStep - 1);
    const auto& across = flag.at(kBreezeTurnStep - 1);
    const auto& away = flag.at(turned - 1);
    EXPECT_LT(calm[2], bottom - 0.05);
    EXPECT_NEAR(calm[1], 0.0, 1e-3);
    EXPECT_GT(across[0], 0.95 * reach);
    EXPECT_NEAR(across[1], 0.0, 0.02);
    EXPECT_GT(across[2], calm[2]);
    EXPECT_GT(away[1], 0.95 * reach);
    EXPECT_NEAR(away[0], 0.0, 0.05 * reach);

    // The sheet's middle as the camera sees it: the trees' brown while broadside, the sand behind
    // it once edge-on.
    const Vector3f middle = kFlagTop + Vector3f(float(reach), 0.5F * float(bottom), 0.0F);
    const GoldenImage broadside = ReadFrame(FramesOf("Flag"), 240);
    const GoldenImage edgeOn = ReadFrame(FramesOf("Flag"), turned);
    ASSERT_EQ(kGoldenWidth, broadside.width) << result.output;
    ASSERT_EQ(kGoldenWidth, edgeOn.width) << result.output;
    EXPECT_GT(DriveShareOf(broadside, DriveRegionAround(middle, 3, 2), kTreeColour), 0.8);
    EXPECT_LT(DriveShareOf(edgeOn, DriveRegionAround(middle, 3, 2), kTreeColour), 0.1);
    if (HasFailure())
        for (const auto& [name, image] : {std::pair{"broadside", &broadside}, std::pair{"edge-on", &edgeOn}})
        {
            const std::string copy = std::string(TAVLO_GOLDEN_FAILURE_FOLDER) + "/drive/flag-" + name + ".png";
            MakeGoldenFolders(copy);
            WriteGoldenImage(copy, *image);
            ADD_FAILURE() << "the frame is kept as " << copy;
        }
}

// The radar, the game's second scene, loaded over the first at start: both scenes play (the car
// drives on, the radar's blip follows its progress up the road), the gust's effector lifts the dot
// in it off the floor to hover at its top while the other rests, and the radar's camera draws that
// 2D world over the bottom middle of the view, the blip's red where its body is. A scene loaded in
// place of the game's ends the car's lines; a blip not moved by its body, or drawn from a stale
// transform, stands at the radar's left; an effector that did nothing leaves both dots resting.
TEST_F(DriveGameWindowed, TheRadarSceneLoadedOverTheGameFollowsTheCarAndItsGustLiftsADot)
{
    const int frames = 302;
    const ProgramResult result = RunWrittenGame("Radar", frames, "300",
                                                [](const std::string& folder, std::string* error)
                                                { return WriteDriveGame(folder, error, kDriveMixerPlugin); });
    const std::string& log = result.output;
    EXPECT_EQ("", GoldenLogProblems(log + result.errors));
    EXPECT_NE(std::string::npos, log.find("Drive overlay loaded with 2 scenes\n")) << log.substr(0, 4000);
    std::map<int, double> carZ, blip, dot1, dot2;
    const std::regex car("Drive car step ([0-9]+) pos \\(-?[0-9.]+, -?[0-9.]+, (-?[0-9.]+)\\)");
    for (std::sregex_iterator it(log.begin(), log.end(), car), end; it != end; ++it)
        carZ[std::stoi((*it)[1].str())] = std::stod((*it)[2].str());
    const std::regex radar("Drive radar (step|Dot1 step|Dot2 step) ([0-9]+) (blip|y) (-?[0-9.]+)\\n");
    for (std::sregex_iterator it(log.begin(), log.end(), radar), end; it != end; ++it)
    {
        const std::string kind = (*it)[1].str();
        (kind == "step"        ? blip
         : kind == "Dot1 step" ? dot1
                               : dot2)[std::stoi((*it)[2].str())] = std::stod((*it)[4].str());
    }
    ASSERT_GT(carZ.size(), 250u) << log.substr(0, 4000);
    ASSERT_GT(blip.size(), 250u) << log.substr(0, 4000);
    ASSERT_GT(dot2.size(), 250u) << log.substr(0, 4000);
    // The blip at a step is where the step before moved it: the car's progress then. The radar's
    // steps count from its scene's load, a few of the game's steps later: the lag that fits.
    const auto expected = [&](int carStep)
    { return -kRadarHalfWidth + 2.0 * kRadarHalfWidth * std::clamp(carZ.at(carStep) / kRadarRoadLength, 0.0, 1.0); };
    int lag = -1;
    double best = 1e9;
    for (int k = 0; k <= 8; ++k)
    {
        double worst = 0;
        for (const auto& [n, x] : blip)
            if (n >= 1 && carZ.count(n - 1 + k) != 0)
                worst = std::max(worst, std::fabs(x - expected(n - 1 + k)));
        if (worst < best)
        {
            best = worst;
            lag = k;
        }
    }
    EXPECT_LT(best, 0.01) << "lag " << lag;
    size_t compared = 0;
    for (const auto& [n, x] : blip)
        compared += n >= 1 && carZ.count(n - 1 + lag) != 0 ? 1 : 0;
    EXPECT_GT(compared, 250u);
    const int last = dot2.rbegin()->first;
    EXPECT_GT(blip.at(last), 0.0) << "the car has driven past the road's middle";
    for (const auto& [n, y] : dot1)
    {
        if (n >= 20)
        {
            EXPECT_NEAR(y, dot1.at(20), 0.005) << "step " << n;
        }
    }
    EXPECT_LT(dot1.at(20), -kRadarHalfHeight + 0.9);
    EXPECT_GT(dot2.at(last), dot2.at(0) + 2.5);
    EXPECT_LT(dot2.at(last), 2.0);

    // The radar's view: mostly its black, the blip's red at its body's place.
    const GoldenImage frame = ReadFrame(FramesOf("Radar"), 300);
    ASSERT_EQ(kGoldenWidth, frame.width) << log;
    const GoldenRegion view = {
        int(kRadarViewport.x * kGoldenWidth), int((1.0F - kRadarViewport.y - kRadarViewport.height) * kGoldenHeight),
        int((kRadarViewport.x + kRadarViewport.width) * kGoldenWidth), int((1.0F - kRadarViewport.y) * kGoldenHeight)};
    EXPECT_GT(DriveShareOf(frame, view, ColorRGBA32(0, 0, 0, 255)), 0.6);
    double x = 0;
    int count = 0;
    for (int py = view.top; py < view.bottom; ++py)
        for (int px = view.left; px < view.right; ++px)
            if (DriveIsColour(frame.At(px, py), kCarColour))
            {
                x += px + 0.5;
                ++count;
            }
    EXPECT_GE(count, 4);
    const double perUnit = double(view.bottom - view.top) / (2.0 * kRadarHalfHeight);
    ASSERT_EQ(1u, blip.count(frames - 3)) << log.substr(0, 4000);
    if (count > 0)
    {
        EXPECT_NEAR(x / count, 0.5 * (view.left + view.right) + blip.at(frames - 3) * perUnit, 2.0);
    }
    if (HasFailure())
    {
        const std::string copy = std::string(TAVLO_GOLDEN_FAILURE_FOLDER) + "/drive/radar-0300.png";
        MakeGoldenFolders(copy);
        WriteGoldenImage(copy, frame);
        ADD_FAILURE() << "the frame is kept as " << copy;
    }
}
} // namespace
