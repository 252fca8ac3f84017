#pragma once
// The golden-image harness of the sample game's windowed tests: the run every golden image comes
// from, reading, comparing and writing frames, held keys on the private X server, and the game
// fixtures the windowed test files share (a shadowed light, particles, lit cubes).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <png.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "Platform/Linux/Tests/XvfbServer.h"
#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Cameras/CameraTypes.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Text/FontImpl.h"
#include "Runtime/Text/Tests/TestFonts.h"
#include "Tests/Support/AudioTestWriter.h"
#include "Tests/Support/AvatarTestWriter.h"
#include "Tests/Support/GlobalGameManagersWriter.h"
#ifdef HAVE_PROBE_CELLS
#include "Tests/Support/LightProbeCells.h"
#endif
#include "Tests/Support/MakeSampleGameScene.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/SerializedFileWriter.h"
#include "Tests/Support/TemporaryFolder.h"
#include "Tests/Support/TestMovieWriter.h"

namespace
{
// The run every golden image comes from.
constexpr int kGoldenWidth = 320;
constexpr int kGoldenHeight = 240;
const std::vector<std::string> kGoldenRunArguments = {
    "-logfile",     "-screen-width",      "320", "-screen-height",  "240", "-screen-fullscreen", "0", "-frame-step",
    "0.0166666667", "-quit-after-frames", "61",  "-capture-frames", "1,60"};
const int kGoldenFrames[] = {1, 60};
// Per channel, the largest difference that still counts as the same pixel (the software rasteriser
// rounds differently on other processors), and the largest share of pixels allowed past it.
constexpr int kGoldenChannelTolerance = 8;
constexpr double kGoldenDifferingShare = 0.01;
// The camera looks at the turning mesh: it fills the middle of the view, where at least this share
// of the pixels changes between frames 1 and 60.
constexpr double kGoldenMeshRegion[4] = {0.3, 0.3, 0.7, 0.7}; // left, top, right, bottom of the view
constexpr double kGoldenMeshChangedShare = 0.02;
// A moved object changes at least this many pixels and, being one object, less than this share.
constexpr size_t kGoldenMovedPixels = 16;
constexpr double kGoldenMovedShare = 0.25;

// Pixels of 8-bit RGB, the top row first, as the picture is seen.
struct GoldenImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
    uint8_t* At(int x, int y) { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

inline bool ReadGoldenImage(const std::string& path, GoldenImage& image, std::string& error)
{
    png_image file = {};
    file.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&file, path.c_str()))
    {
        error = path + ": " + file.message;
        return false;
    }
    file.format = PNG_FORMAT_RGB;
    image.width = int(file.width);
    image.height = int(file.height);
    image.rgb.assign(PNG_IMAGE_SIZE(file), 0);
    if (!png_image_finish_read(&file, nullptr, image.rgb.data(), 0, nullptr))
    {
        error = path + ": " + file.message;
        png_image_free(&file);
        return false;
    }
    return true;
}

inline bool WriteGoldenImage(const std::string& path, const GoldenImage& image)
{
    png_image file = {};
    file.version = PNG_IMAGE_VERSION;
    file.width = png_uint_32(image.width);
    file.height = png_uint_32(image.height);
    file.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&file, path.c_str(), 0, image.rgb.data(), 0, nullptr) != 0;
}

// Makes the folders above path.
inline void MakeGoldenFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
}

inline bool GoldenSamePixel(const uint8_t* a, const uint8_t* b, int tolerance)
{
    for (int channel = 0; channel < 3; ++channel)
        if (std::abs(int(a[channel]) - int(b[channel])) > tolerance)
            return false;
    return true;
}

struct GoldenComparison
{
    bool sameSize = false;
    size_t differing = 0; // pixels with a channel past the tolerance
    size_t total = 0;

    bool Within(double share) const { return sameSize && double(differing) <= share * double(total); }
};

inline GoldenComparison CompareGoldenImages(const GoldenImage& expected, const GoldenImage& actual, int tolerance)
{
    GoldenComparison result;
    result.sameSize = expected.width == actual.width && expected.height == actual.height;
    if (!result.sameSize)
        return result;
    result.total = size_t(expected.width) * size_t(expected.height);
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            if (!GoldenSamePixel(expected.At(x, y), actual.At(x, y), tolerance))
                ++result.differing;
    return result;
}

// The expected picture dimmed to a quarter, with every pixel past the tolerance in full red.
inline GoldenImage GoldenDifferenceImage(const GoldenImage& expected, const GoldenImage& actual, int tolerance)
{
    GoldenImage difference = expected;
    if (expected.width != actual.width || expected.height != actual.height)
        return difference;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
        {
            uint8_t* pixel = difference.At(x, y);
            const bool same = GoldenSamePixel(expected.At(x, y), actual.At(x, y), tolerance);
            for (int channel = 0; channel < 3; ++channel)
                pixel[channel] = same ? uint8_t(pixel[channel] / 4) : (channel == 0 ? 255 : 0);
        }
    return difference;
}

// Compares a captured frame with its golden image. On failure the frame and a difference image are
// written as "<name>.actual.png" and "<name>.difference.png" into failureFolder, for inspection.
inline testing::AssertionResult MatchesGoldenImage(const std::string& goldenPath, const std::string& actualPath,
                                                   const std::string& failureFolder, const std::string& name)
{
    GoldenImage expected, actual;
    std::string error;
    if (!ReadGoldenImage(actualPath, actual, error))
        return testing::AssertionFailure() << "the frame was not written: " << error;
    if (!ReadGoldenImage(goldenPath, expected, error))
        return testing::AssertionFailure() << "no golden image (write them with UPDATE_GOLDEN=1 ctest -R "
                                              "SampleGameGolden, see Tests/Golden/README.md): "
                                           << error;
    const GoldenComparison comparison = CompareGoldenImages(expected, actual, kGoldenChannelTolerance);
    if (comparison.Within(kGoldenDifferingShare))
        return testing::AssertionSuccess();
    const std::string actualCopy = failureFolder + "/" + name + ".actual.png";
    const std::string differencePath = failureFolder + "/" + name + ".difference.png";
    MakeGoldenFolders(actualCopy);
    WriteGoldenImage(actualCopy, actual);
    WriteGoldenImage(differencePath, GoldenDifferenceImage(expected, actual, kGoldenChannelTolerance));
    testing::AssertionResult failure = testing::AssertionFailure();
    if (!comparison.sameSize)
        failure << name << " is " << actual.width << " x " << actual.height << ", its golden image " << expected.width
                << " x " << expected.height;
    else
        failure << name << ": " << comparison.differing << " of " << comparison.total << " pixels differ by more than "
                << kGoldenChannelTolerance << " in a channel (at most " << kGoldenDifferingShare * 100 << "% may)";
    return failure << "; see " << actualCopy << " and " << differencePath;
}

struct GoldenRegion
{
    int left, top, right, bottom; // right and bottom excluded
};

inline GoldenRegion GoldenMeshRegion(const GoldenImage& image)
{
    return {int(kGoldenMeshRegion[0] * image.width), int(kGoldenMeshRegion[1] * image.height),
            int(kGoldenMeshRegion[2] * image.width), int(kGoldenMeshRegion[3] * image.height)};
}

// The share of the region's pixels that differ between two pictures of one size.
inline double GoldenChangedShare(const GoldenImage& a, const GoldenImage& b, const GoldenRegion& region)
{
    size_t changed = 0;
    for (int y = region.top; y < region.bottom; ++y)
        for (int x = region.left; x < region.right; ++x)
            if (!GoldenSamePixel(a.At(x, y), b.At(x, y), kGoldenChannelTolerance))
                ++changed;
    const size_t total = size_t(region.right - region.left) * size_t(region.bottom - region.top);
    return total != 0 ? double(changed) / double(total) : 0.0;
}

inline bool GoldenIsOneColour(const GoldenImage& image)
{
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (!GoldenSamePixel(image.At(x, y), image.At(0, 0), kGoldenChannelTolerance))
                return false;
    return true;
}

inline std::array<uint8_t, 3> GoldenMostCommonColour(const GoldenImage& image)
{
    std::map<std::array<uint8_t, 3>, size_t> counts;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        ++counts[{image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]}];
    std::array<uint8_t, 3> best = {0, 0, 0};
    size_t most = 0;
    for (const auto& [colour, count] : counts)
        if (count > most)
        {
            best = colour;
            most = count;
        }
    return best;
}

// How an object moved between two pictures of one scene: the pixels that changed, and the centre
// of those where it arrived (background before, not after) and of those it left (the reverse).
struct GoldenObjectShift
{
    size_t changed = 0;
    size_t arrived = 0;
    size_t left = 0;
    double arrivedX = 0, arrivedY = 0, leftX = 0, leftY = 0;
};

inline GoldenObjectShift FindGoldenObjectShift(const GoldenImage& before, const GoldenImage& after)
{
    GoldenObjectShift shift;
    if (before.width != after.width || before.height != after.height)
        return shift;
    const std::array<uint8_t, 3> background = GoldenMostCommonColour(before);
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x)
        {
            const uint8_t* was = before.At(x, y);
            const uint8_t* is = after.At(x, y);
            if (GoldenSamePixel(was, is, kGoldenChannelTolerance))
                continue;
            ++shift.changed;
            const bool wasBackground = GoldenSamePixel(was, background.data(), kGoldenChannelTolerance);
            const bool isBackground = GoldenSamePixel(is, background.data(), kGoldenChannelTolerance);
            if (wasBackground && !isBackground)
            {
                ++shift.arrived;
                shift.arrivedX += x;
                shift.arrivedY += y;
            }
            else if (isBackground && !wasBackground)
            {
                ++shift.left;
                shift.leftX += x;
                shift.leftY += y;
            }
        }
    if (shift.arrived != 0)
        shift.arrivedX /= double(shift.arrived), shift.arrivedY /= double(shift.arrived);
    if (shift.left != 0)
        shift.leftX /= double(shift.left), shift.leftY /= double(shift.left);
    return shift;
}

// Whether the pictures show one object moved to the right (the right arrow's way on screen).
inline testing::AssertionResult GoldenObjectMovedRight(const GoldenImage& before, const GoldenImage& after)
{
    const GoldenObjectShift shift = FindGoldenObjectShift(before, after);
    const size_t total = size_t(before.width) * size_t(before.height);
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << shift.changed << " pixels changed, " << shift.arrived << " newly covered (centre " << shift.arrivedX
            << ", " << shift.arrivedY << "), " << shift.left << " uncovered (centre " << shift.leftX << ", "
            << shift.leftY << "): ";
    if (shift.changed < kGoldenMovedPixels)
        return failure << "nothing moved";
    if (double(shift.changed) >= kGoldenMovedShare * double(total))
        return failure << "more changed than one object covers";
    if (shift.arrived == 0 && shift.left == 0)
        return failure << "the change is not an object over the background";
    // An object that left the view entirely, or came into it, shows one side only.
    if (shift.arrived != 0 && shift.left != 0 && shift.arrivedX <= shift.leftX)
        return failure << "the object did not move to the right";
    return testing::AssertionSuccess();
}

// What a player's log holds of the messages that the engine reported with their source: each ends
// in "(Filename: ... Line: n)", after the message (on its line, or the lines above with a trace).
// These are its errors, assertions, exceptions and warnings, which the log's text does not tell
// apart. What the game's scripts log themselves through Debug.Log (the sample game's notices) says
// it comes from the script log binding and is the game's own, not a report. Empty when there is
// none; else their count and the first, with the two lines above it.
inline std::string GoldenLogProblems(const std::string& log)
{
    const std::string marker = "(Filename:";
    const std::string scriptLog = "(Filename: artifacts/generated/common/runtime/DebugBindings.gen ";
    size_t count = 0;
    size_t first = std::string::npos;
    for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1))
    {
        if (log.compare(at, scriptLog.size(), scriptLog) == 0)
            continue;
        if (count++ == 0)
            first = at;
    }
    if (count == 0)
        return std::string();
    size_t start = first;
    for (int line = 0; line < 3 && start != 0; ++line)
        start = start > 1 ? log.rfind('\n', start - 2) + 1 : 0;
    const size_t end = log.find('\n', first);
    return std::to_string(count) + " reported, the first:\n" +
           log.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Holds a key down in the first window that gets mapped on the display, through the test extension,
// once it is mapped (and given the input focus); released when the holder goes.
class GoldenKeyHolder
{
public:
    GoldenKeyHolder(const std::string& displayName, KeySym key) : m_Key(key)
    {
        m_Display = XOpenDisplay(displayName.c_str());
        if (m_Display == nullptr)
        {
            m_Outcome = "cannot connect to " + displayName;
            return;
        }
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(m_Display, &event, &error, &major, &minor))
        {
            m_Outcome = "the X server has no test extension";
            return;
        }
        // Selected before the player starts, so that its window's mapping is seen.
        XSelectInput(m_Display, DefaultRootWindow(m_Display), SubstructureNotifyMask);
        XSync(m_Display, False);
        m_Thread = std::thread([this] { Hold(); });
    }
    ~GoldenKeyHolder()
    {
        m_Stop.store(true);
        if (m_Thread.joinable())
            m_Thread.join();
        if (m_Display != nullptr)
        {
            if (m_Pressed)
            {
                XTestFakeKeyEvent(m_Display, XKeysymToKeycode(m_Display, m_Key), False, CurrentTime);
                XSync(m_Display, False);
            }
            XCloseDisplay(m_Display);
        }
    }
    // Read after Finish: whether the key went down, else why not.
    bool Pressed() const { return m_Pressed; }
    const std::string& Outcome() const { return m_Outcome; }
    // Ends the wait (the player has ended); the key stays held until the holder goes.
    void Finish()
    {
        m_Stop.store(true);
        if (m_Thread.joinable())
            m_Thread.join();
    }
    // Ends the wait and lets the key go now, while the player runs on.
    void Release()
    {
        Finish();
        if (m_Display != nullptr && m_Pressed)
        {
            XTestFakeKeyEvent(m_Display, XKeysymToKeycode(m_Display, m_Key), False, CurrentTime);
            XSync(m_Display, False);
            m_Pressed = false;
        }
    }

private:
    // Every window the player maps (it may replace its first one) gets the focus and a fresh press,
    // so the key is down in whichever window reads it.
    void Hold()
    {
        const KeyCode code = XKeysymToKeycode(m_Display, m_Key);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
        while (!m_Stop.load() && std::chrono::steady_clock::now() < deadline)
        {
            while (XPending(m_Display) > 0)
            {
                XEvent event;
                XNextEvent(m_Display, &event);
                if (event.type != MapNotify || event.xmap.override_redirect)
                    continue;
                XSetInputFocus(m_Display, event.xmap.window, RevertToPointerRoot, CurrentTime);
                if (m_Pressed)
                    XTestFakeKeyEvent(m_Display, code, False, CurrentTime);
                m_Pressed = code != 0 && XTestFakeKeyEvent(m_Display, code, True, CurrentTime);
                XSync(m_Display, False);
                m_Outcome = m_Pressed ? "held" : "the key could not be pressed";
            }
            pollfd entry = {ConnectionNumber(m_Display), POLLIN, 0};
            poll(&entry, 1, 50);
        }
        if (m_Outcome == "not started")
            m_Outcome = "no window was mapped";
    }

    KeySym m_Key;
    Display* m_Display = nullptr;
    std::thread m_Thread;
    std::atomic<bool> m_Stop{false};
    bool m_Pressed = false;
    std::string m_Outcome = "not started";
};

// A private X server and a home of its own for the runs of one test.
class SampleGameGolden : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!XvfbServer::IsAvailable())
            GTEST_SKIP() << "no X server can be started here: Xvfb is not installed";
        std::string reason;
        if (!m_Server.Start(640, 480, false, &reason))
            GTEST_SKIP() << "no X server can be started here: " << reason;
    }

    // The player's environment: this test's home and server.
    ProgramOptions PlayerOptions() const
    {
        ProgramOptions options;
        options.environment = {{"HOME", m_Home.PathOf("home")},
                               {"XDG_CONFIG_HOME", m_Home.PathOf("config")},
                               {"TAVLO_LOG_FILE", ""},
                               {"DISPLAY", m_Server.GetDisplayName()},
                               // The drive game's scripts write their steps for the tests to read.
                               {"DRIVE_TRACE", "1"}};
        options.timeoutSeconds = 120; // two runs stay within the test's 300 s
        return options;
    }

    // Runs the player with the golden run's arguments, capturing into folder; with a key, holds it
    // from the moment the window is mapped.
    ProgramResult RunPlayer(const std::string& executable, const std::string& folder, KeySym key = NoSymbol,
                            const std::vector<std::string>& extraArguments = {})
    {
        ProgramOptions options = PlayerOptions();
        std::vector<std::string> arguments = kGoldenRunArguments;
        arguments.push_back("-capture-folder");
        arguments.push_back(folder);
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        if (key == NoSymbol)
            return RunProgram(executable, arguments, options);
        GoldenKeyHolder holder(m_Server.GetDisplayName(), key);
        ProgramResult result = RunProgram(executable, arguments, options);
        holder.Finish();
        m_KeyOutcome = holder.Outcome();
        m_KeyPressed = holder.Pressed();
        return result;
    }

    // The captured frame, read back; a failure of the test when it is missing.
    GoldenImage ReadFrame(const std::string& folder, int frame)
    {
        char name[32];
        snprintf(name, sizeof(name), "/frame-%04d.png", frame);
        GoldenImage image;
        std::string error;
        EXPECT_TRUE(ReadGoldenImage(folder + name, image, error)) << error;
        return image;
    }

    XvfbServer m_Server;
    TemporaryFolder m_Home;
    std::string m_KeyOutcome;
    bool m_KeyPressed = false;
};

inline std::string GoldenPath(int frame)
{
    char name[40];
    snprintf(name, sizeof(name), "/sample-frame-%04d.png", frame);
    return TAVLO_GOLDEN_FOLDER + std::string(name);
}

inline bool GoldenUpdateAsked()
{
    const char* update = getenv("UPDATE_GOLDEN");
    return update != nullptr && std::string(update) == "1";
}

inline bool CopyGoldenFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return in.good() && out.good();
}

// The arguments of a windowed run at the golden size with frames of 0.02 s: quitting after frames
// frames and capturing the listed ones into folder.
inline std::vector<std::string> GoldenStepArguments(const std::string& frames, const std::string& capture,
                                                    const std::string& folder)
{
    return {"-logfile", "-screen-width",   "320",  "-screen-height",     "240",  "-screen-fullscreen",
            "0",        "-frame-step",     "0.02", "-quit-after-frames", frames, "-capture-frames",
            capture,    "-capture-folder", folder};
}

// Places the player at executable, linked or else copied, and lets it run.
inline bool PlaceGoldenPlayer(const std::string& executable)
{
    if (link(LUMBREL_PATH, executable.c_str()) != 0 && !CopyGoldenFile(LUMBREL_PATH, executable))
        return false;
    return chmod(executable.c_str(), 0755) == 0;
}

// The sample game's crate seen through the window: high up in frame 1, lower when it first meets
// the slab (frame 50, the first fixed step after the landing at 0.82 s), with the dust of that
// bounce around it 0.1 s later (frame 56), resting on the slab by frame 300 (the dust long gone)
// and still there at 360. Two runs with the same frame step capture the same frames byte for byte
// and log the same bounces and resting place; the frames of the burst and of the rest match their
// golden images (UPDATE_GOLDEN=1 writes them).
// The bounce label's rectangle (top right) or the door button's (lower right) in a frame of the
// view's size, golden-sized by default (rows from the top).
struct GoldenLabelRect
{
    int left = kGoldenWidth - int(kSampleGameBounceLabelInset.x + kSampleGameBounceLabelSize.x);
    int top = int(kSampleGameBounceLabelInset.y);
    int width = int(kSampleGameBounceLabelSize.x), height = int(kSampleGameBounceLabelSize.y);
    bool Holds(int x, int y) const { return x >= left && x < left + width && y >= top && y < top + height; }
    static GoldenLabelRect BounceLabel(int viewWidth)
    {
        GoldenLabelRect rect;
        rect.left = viewWidth - int(kSampleGameBounceLabelInset.x + kSampleGameBounceLabelSize.x);
        return rect;
    }
    static GoldenLabelRect DoorButton(int viewWidth = kGoldenWidth, int viewHeight = kGoldenHeight)
    {
        GoldenLabelRect rect;
        rect.width = int(kSampleGameDoorButtonSize.x);
        rect.height = int(kSampleGameDoorButtonSize.y);
        rect.left = viewWidth - int(kSampleGameDoorButtonInset.x) - rect.width;
        rect.top = viewHeight - int(kSampleGameDoorButtonInset.y) - rect.height;
        return rect;
    }
};

// Runs of the shadowed-light game: its data folder is written here, so the engine's object model
// is up (without graphics) while the test runs.
class ShadowedLightGame : public SampleGameGolden
{
protected:
    void SetUp() override
    {
        SampleGameGolden::SetUp();
        if (IsSkipped())
            return;
        RuntimeInitialize();
        ASSERT_TRUE(InitializeEngineNoGraphics());
    }
    void TearDown() override
    {
        RuntimeCleanup();
        SampleGameGolden::TearDown();
    }

    // Frame 60 of the golden run of the game with these options; a failure of the test when the
    // game cannot be written or the player does not end cleanly.
    GoldenImage RunGame(const ShadowedLightGameOptions& options, const std::string& name)
    {
        const std::string executable = m_Games.PathOf(name + ".x86_64");
        std::string error;
        EXPECT_TRUE(WriteShadowedLightGame(m_Games.PathOf(name + "_Data"), options, &error)) << error;
        if (!PlaceGoldenPlayer(executable))
            ADD_FAILURE() << "cannot place the player at " << executable;
        const std::string folder = m_Games.PathOf(name + "-frames");
        const ProgramResult result = RunPlayer(executable, folder);
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        return ReadFrame(folder, 60);
    }

    // Writes a game into name_Data through write, runs it at 50 frames a second for frames frames and
    // captures the listed ones into name-frames; a failure of the test when the game cannot be
    // written or placed, or the player does not end cleanly.
    ProgramResult RunWrittenGame(const std::string& name, int frames, const std::string& capture,
                                 const std::function<bool(const std::string&, std::string*)>& write)
    {
        const std::string executable = m_Games.PathOf(name + ".x86_64");
        std::string error;
        EXPECT_TRUE(write(m_Games.PathOf(name + "_Data"), &error)) << error;
        if (!PlaceGoldenPlayer(executable))
            ADD_FAILURE() << "cannot place the player at " << executable;
        const std::vector<std::string> arguments = GoldenStepArguments(std::to_string(frames), capture, FramesOf(name));
        const ProgramResult result = RunProgram(executable, arguments, PlayerOptions());
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        return result;
    }
    std::string FramesOf(const std::string& name) { return m_Games.PathOf(name + "-frames"); }

    TemporaryFolder m_Games;
};

// The pixel of the golden run's frame (top row first) that shows a world point, for the game's
// camera (looking along +z, unturned).
struct GoldenPixel
{
    double x, y;
};

inline GoldenPixel GoldenPixelOf(const Vector3f& cameraPosition, float fieldOfView, const Vector3f& world)
{
    const double halfHeight = std::tan(double(fieldOfView) * M_PI / 360.0);
    const double aspect = double(kGoldenWidth) / double(kGoldenHeight);
    const Vector3f d = world - cameraPosition;
    return {0.5 * kGoldenWidth * (1.0 + double(d.x) / (double(d.z) * halfHeight * aspect)),
            0.5 * kGoldenHeight * (1.0 - double(d.y) / (double(d.z) * halfHeight))};
}

inline GoldenPixel ShadowedLightGamePixel(const ShadowedLightGameOptions& game, const Vector3f& world)
{
    return GoldenPixelOf(game.cameraPosition, game.fieldOfView, world);
}

// The pixels that show, on the plane, where the light's rays through the given corners of the
// occluder land: the bounds of those landing points.
inline GoldenRegion ShadowedLightGameShadow(const ShadowedLightGameOptions& game, const std::vector<Vector3f>& corners)
{
    double left = kGoldenWidth, right = 0, top = kGoldenHeight, bottom = 0;
    for (const Vector3f& corner : corners)
    {
        const Vector3f& l = game.lightPosition;
        const float t = (game.planeZ - l.z) / (corner.z - l.z);
        const GoldenPixel p = ShadowedLightGamePixel(game, l + (corner - l) * t);
        left = std::min(left, p.x), right = std::max(right, p.x);
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    return {int(std::floor(left)), int(std::floor(top)), int(std::ceil(right)), int(std::ceil(bottom))};
}

inline bool GoldenIsOccluderRed(const uint8_t* pixel)
{
    return pixel[0] > 200 && pixel[1] < 30 && pixel[2] < 30;
}

// A burst of particles that live one second, seen through the player: the quads are in the middle
// of frame 5 (0.1 s) and gone by frame 200 (4 s).
class ParticleGame : public ShadowedLightGame
{
protected:
    // Writes the particle game as name_Data, runs it at 50 frames a second for frames frames and
    // captures the listed ones into name-frames; a failure of the test when the game cannot be
    // written or placed, or the player does not end cleanly.
    ProgramResult RunParticleGame(const ParticleGameOptions& game, const std::string& name, int frames,
                                  const std::string& capture)
    {
        return RunWrittenGame(name, frames, capture,
                              [&](const std::string& folder, std::string* error)
                              { return WriteParticleGame(folder, game, error); });
    }
};

// Runs of the lit game (its data folder is written here, as the shadowed-light game's is).
class LitGame : public ShadowedLightGame
{
protected:
    // Runs the game for its frames, capturing the listed ones; a failure of the test when the game
    // cannot be written or the player does not end cleanly.
    ProgramResult RunLitGame(const LitGameOptions& game, const std::string& name, int frames,
                             const std::string& capture)
    {
        return RunWrittenGame(name, frames, capture,
                              [&game](const std::string& folder, std::string* error)
                              { return WriteLitGame(folder, game, error); });
    }
    // The same for the data folder that write makes, which must also close after its frames.
    ProgramResult RunWrittenGame(const std::string& name, int frames, const std::string& capture,
                                 const std::function<bool(const std::string&, std::string*)>& write)
    {
        const ProgramResult result = ShadowedLightGame::RunWrittenGame(name, frames, capture, write);
        EXPECT_NE(std::string::npos, result.output.find("Closing after " + std::to_string(frames) + " frames\n"))
            << result.output;
        return result;
    }
};

const Vector3f kLitGameCamera(0.0F, 0.0F, -10.0F);
constexpr float kLitGameFieldOfView = 60.0F;

// Whether a point light standing one unit before the cube of spot reaches the cube's bounds.
inline bool LitGamePointReaches(LitGameLightSpot spot, const LitGameCube& cube)
{
    const Vector3f light = GetLitGameCube(spot.column, spot.row).position - Vector3f(0.0F, 0.0F, 1.0F);
    float distance = 0.0F;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float gap = std::max(0.0F, std::fabs(light[axis] - cube.position[axis]) - 0.3F);
        distance += gap * gap;
    }
    return distance < kLitGamePointRange * kLitGamePointRange;
}
} // namespace
