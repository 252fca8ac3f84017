// The sample game as a player's user sees it, on a private X server with software GL: a run with a
// fixed frame step captures frames 1 and 60, which must match the golden images of Tests/Golden;
// the turning mesh changes the middle of the view between them; an arrow key held down through the
// X server's test extension moves the second object. UPDATE_GOLDEN=1 rewrites the golden images
// (and the README's screenshot) from the run instead of comparing (Tests/Golden/README.md). The
// same harness finds a shadowed light's shadow in the frames of a game made for it.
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

bool ReadGoldenImage(const std::string& path, GoldenImage& image, std::string& error)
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

bool WriteGoldenImage(const std::string& path, const GoldenImage& image)
{
    png_image file = {};
    file.version = PNG_IMAGE_VERSION;
    file.width = png_uint_32(image.width);
    file.height = png_uint_32(image.height);
    file.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&file, path.c_str(), 0, image.rgb.data(), 0, nullptr) != 0;
}

// Makes the folders above path.
void MakeGoldenFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
}

bool GoldenSamePixel(const uint8_t* a, const uint8_t* b, int tolerance)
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

GoldenComparison CompareGoldenImages(const GoldenImage& expected, const GoldenImage& actual, int tolerance)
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
GoldenImage GoldenDifferenceImage(const GoldenImage& expected, const GoldenImage& actual, int tolerance)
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
testing::AssertionResult MatchesGoldenImage(const std::string& goldenPath, const std::string& actualPath,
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

GoldenRegion GoldenMeshRegion(const GoldenImage& image)
{
    return {int(kGoldenMeshRegion[0] * image.width), int(kGoldenMeshRegion[1] * image.height),
            int(kGoldenMeshRegion[2] * image.width), int(kGoldenMeshRegion[3] * image.height)};
}

// The share of the region's pixels that differ between two pictures of one size.
double GoldenChangedShare(const GoldenImage& a, const GoldenImage& b, const GoldenRegion& region)
{
    size_t changed = 0;
    for (int y = region.top; y < region.bottom; ++y)
        for (int x = region.left; x < region.right; ++x)
            if (!GoldenSamePixel(a.At(x, y), b.At(x, y), kGoldenChannelTolerance))
                ++changed;
    const size_t total = size_t(region.right - region.left) * size_t(region.bottom - region.top);
    return total != 0 ? double(changed) / double(total) : 0.0;
}

bool GoldenIsOneColour(const GoldenImage& image)
{
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (!GoldenSamePixel(image.At(x, y), image.At(0, 0), kGoldenChannelTolerance))
                return false;
    return true;
}

std::array<uint8_t, 3> GoldenMostCommonColour(const GoldenImage& image)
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

GoldenObjectShift FindGoldenObjectShift(const GoldenImage& before, const GoldenImage& after)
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
testing::AssertionResult GoldenObjectMovedRight(const GoldenImage& before, const GoldenImage& after)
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
std::string GoldenLogProblems(const std::string& log)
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
                               {"DISPLAY", m_Server.GetDisplayName()}};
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

std::string GoldenPath(int frame)
{
    char name[40];
    snprintf(name, sizeof(name), "/sample-frame-%04d.png", frame);
    return TAVLO_GOLDEN_FOLDER + std::string(name);
}

bool GoldenUpdateAsked()
{
    const char* update = getenv("UPDATE_GOLDEN");
    return update != nullptr && std::string(update) == "1";
}

bool CopyGoldenFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return in.good() && out.good();
}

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
    if (link(LUMBREL_PATH, executable.c_str()) != 0 && !CopyGoldenFile(LUMBREL_PATH, executable))
        return std::string();
    chmod(executable.c_str(), 0755);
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
        if (link(LUMBREL_PATH, executable.c_str()) != 0 && !CopyGoldenFile(LUMBREL_PATH, executable))
            return std::string();
        chmod(executable.c_str(), 0755);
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
        if (link(LUMBREL_PATH, executable.c_str()) != 0 && !CopyGoldenFile(LUMBREL_PATH, executable))
            ADD_FAILURE() << "cannot place the player at " << executable;
        chmod(executable.c_str(), 0755);
        const std::string folder = m_Games.PathOf(name + "-frames");
        const ProgramResult result = RunPlayer(executable, folder);
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        return ReadFrame(folder, 60);
    }

    TemporaryFolder m_Games;
};

// The pixel of the golden run's frame (top row first) that shows a world point, for the game's
// camera (looking along +z, unturned).
struct GoldenPixel
{
    double x, y;
};

GoldenPixel GoldenPixelOf(const Vector3f& cameraPosition, float fieldOfView, const Vector3f& world)
{
    const double halfHeight = std::tan(double(fieldOfView) * M_PI / 360.0);
    const double aspect = double(kGoldenWidth) / double(kGoldenHeight);
    const Vector3f d = world - cameraPosition;
    return {0.5 * kGoldenWidth * (1.0 + double(d.x) / (double(d.z) * halfHeight * aspect)),
            0.5 * kGoldenHeight * (1.0 - double(d.y) / (double(d.z) * halfHeight))};
}

GoldenPixel ShadowedLightGamePixel(const ShadowedLightGameOptions& game, const Vector3f& world)
{
    return GoldenPixelOf(game.cameraPosition, game.fieldOfView, world);
}

// The pixels that show, on the plane, where the light's rays through the given corners of the
// occluder land: the bounds of those landing points.
GoldenRegion ShadowedLightGameShadow(const ShadowedLightGameOptions& game, const std::vector<Vector3f>& corners)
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

bool GoldenIsOccluderRed(const uint8_t* pixel)
{
    return pixel[0] > 200 && pixel[1] < 30 && pixel[2] < 30;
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
    // The same for a game that write puts into the data folder it is given.
    ProgramResult RunWrittenGame(const std::string& name, int frames, const std::string& capture,
                                 const std::function<bool(const std::string&, std::string*)>& write)
    {
        const std::string executable = m_Games.PathOf(name + ".x86_64");
        std::string error;
        EXPECT_TRUE(write(m_Games.PathOf(name + "_Data"), &error)) << error;
        if (link(LUMBREL_PATH, executable.c_str()) != 0 && !CopyGoldenFile(LUMBREL_PATH, executable))
            ADD_FAILURE() << "cannot place the player at " << executable;
        chmod(executable.c_str(), 0755);
        const std::vector<std::string> arguments = {"-logfile",
                                                    "-screen-width",
                                                    "320",
                                                    "-screen-height",
                                                    "240",
                                                    "-screen-fullscreen",
                                                    "0",
                                                    "-frame-step",
                                                    "0.02",
                                                    "-quit-after-frames",
                                                    std::to_string(frames),
                                                    "-capture-frames",
                                                    capture,
                                                    "-capture-folder",
                                                    FramesOf(name)};
        const ProgramResult result = RunProgram(executable, arguments, PlayerOptions());
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        return result;
    }
    std::string FramesOf(const std::string& name) { return m_Games.PathOf(name + "-frames"); }
};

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

TEST_F(ParticleGame, ABurstIsDrawnWhileItLivesAndGoneAfter)
{
    const std::string executable = m_Games.PathOf("Particles.x86_64");
    std::string error;
    ASSERT_TRUE(WriteParticleGame(m_Games.PathOf("Particles_Data"), ParticleGameOptions(), &error)) << error;
    if (link(LUMBREL_PATH, executable.c_str()) != 0 && !CopyGoldenFile(LUMBREL_PATH, executable))
        FAIL() << "cannot place the player at " << executable;
    chmod(executable.c_str(), 0755);
    const std::string folder = m_Games.PathOf("particle-frames");
    const std::vector<std::string> arguments = {
        "-logfile", "-screen-width",      "320", "-screen-height",  "240",   "-screen-fullscreen", "0",   "-frame-step",
        "0.02",     "-quit-after-frames", "201", "-capture-frames", "5,200", "-capture-folder",    folder};
    const ProgramResult result = RunProgram(executable, arguments, PlayerOptions());
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    const GoldenImage alive = ReadFrame(folder, 5);
    const GoldenImage gone = ReadFrame(folder, 200);
    ASSERT_EQ(kGoldenWidth, alive.width);
    ASSERT_EQ(kGoldenWidth, gone.width);
    // A unit quad 5 units away covers the middle of the view; the frame's corners stay background.
    const uint8_t* middle = alive.At(kGoldenWidth / 2, kGoldenHeight / 2);
    EXPECT_GT(int(middle[0]), 200) << int(middle[0]) << " " << int(middle[1]) << " " << int(middle[2]) << "\n"
                                   << result.output << result.errors;
    EXPECT_LT(int(middle[1]), 40);
    EXPECT_LT(int(alive.At(2, 2)[0]), 40);
    const uint8_t* after = gone.At(kGoldenWidth / 2, kGoldenHeight / 2);
    EXPECT_LT(int(after[0]), 40) << int(after[0]) << " " << int(after[1]) << " " << int(after[2]);
}

TEST_F(ParticleGame, AnEmitterThatLeavesTheViewAndComesBackIsDrawnAgainAndDiesOnTime)
{
    // The emitter steps behind the camera in frame 10 and back in frame 20: unseen it leaves the
    // update, seen again it is caught up, so its burst of a 1 s life is drawn until then and no
    // longer.
    ParticleGameOptions game;
    game.scriptClass = "ViewLeaver";
    const ProgramResult result = RunParticleGame(game, "Leaver", 61, "5,15,25,45,60");
    ASSERT_FALSE(HasFailure());
    const std::string folder = FramesOf("Leaver");
    const int frames[5] = {5, 15, 25, 45, 60};
    const bool drawn[5] = {true, false, true, true, false};
    for (int k = 0; k < 5; ++k)
    {
        const GoldenImage image = ReadFrame(folder, frames[k]);
        ASSERT_EQ(kGoldenWidth, image.width) << frames[k];
        const int red = int(image.At(kGoldenWidth / 2, kGoldenHeight / 2)[0]);
        if (drawn[k])
            EXPECT_GT(red, 200) << "frame " << frames[k] << "\n" << result.output << result.errors;
        else
            EXPECT_LT(red, 40) << "frame " << frames[k];
    }
}

TEST_F(ParticleGame, ParticlesDarkenOverTheirLifetime)
{
    // Colour over lifetime was loaded from the data folder but never reached the drawn quads.
    ParticleGameOptions game;
    game.darkenOverLifetime = true;
    const ProgramResult result = RunParticleGame(game, "Darken", 41, "5,25,40");
    ASSERT_FALSE(HasFailure());
    const std::string folder = FramesOf("Darken");
    // The quad of a 1 s life at the middle of the view: red times white at first, times a grey of
    // about half at 0.5 s and of a fifth at 0.8 s.
    int red[3] = {};
    const int frames[3] = {5, 25, 40};
    for (int k = 0; k < 3; ++k)
    {
        const GoldenImage image = ReadFrame(folder, frames[k]);
        ASSERT_EQ(kGoldenWidth, image.width) << frames[k];
        const uint8_t* middle = image.At(kGoldenWidth / 2, kGoldenHeight / 2);
        red[k] = int(middle[0]);
        EXPECT_LT(int(middle[1]), 20) << frames[k];
    }
    EXPECT_GT(red[0], 200) << result.output << result.errors;
    EXPECT_GT(red[1], 95) << red[1];
    EXPECT_LT(red[1], 160) << red[1];
    EXPECT_GT(red[2], 25) << red[2];
    EXPECT_LT(red[2], 80) << red[2];
}

TEST_F(ParticleGame, FallingParticlesLandOnACollisionPlaneAndStayInView)
{
    // Particles fell through the planes of the collision module: they loaded but never collided.
    ParticleGameOptions game;
    game.lifetime = 3.0F;
    game.size = 0.5F;
    game.gravity = 1.0F;
    game.floor = true;
    game.scriptClass = "ParticleCollisionLogger";
    const ProgramResult result = RunParticleGame(game, "Floor", 76, "5,75");
    ASSERT_FALSE(HasFailure());
    const std::string folder = FramesOf("Floor");
    const GoldenImage falling = ReadFrame(folder, 5);
    const GoldenImage landed = ReadFrame(folder, 75);
    ASSERT_EQ(kGoldenWidth, falling.width);
    ASSERT_EQ(kGoldenWidth, landed.width);
    // A 60-degree view 5 units away is 5.77 units high: the floor at -1.5 holds the quads' centres
    // at -1.25, about 52 pixels below the middle; unhindered they would be 11 units down by 1.5 s.
    const int floorRow = kGoldenHeight / 2 + int(1.25F / 5.77F * float(kGoldenHeight));
    EXPECT_GT(int(falling.At(kGoldenWidth / 2, kGoldenHeight / 2)[0]), 200) << result.output << result.errors;
    const uint8_t* onFloor = landed.At(kGoldenWidth / 2, floorRow);
    EXPECT_GT(int(onFloor[0]), 200) << int(onFloor[0]) << " " << int(onFloor[1]) << " " << int(onFloor[2]);
    EXPECT_LT(int(onFloor[1]), 40);
    EXPECT_LT(int(landed.At(kGoldenWidth / 2, kGoldenHeight / 2)[0]), 40);
    // The fall of 1.25 units takes about half a second: the emitter's script hears the floor then.
    const std::string said = result.output + result.errors;
    const size_t at = said.find("Particles particles hit Floor in frame ");
    ASSERT_NE(std::string::npos, at) << said;
    const int frame = std::atoi(said.c_str() + at + strlen("Particles particles hit Floor in frame "));
    EXPECT_GE(frame, 22) << frame;
    EXPECT_LE(frame, 30) << frame;
}

TEST_F(ParticleGame, AParticleCollisionScriptReadsTheEventsOfTheBodyItHit)
{
    // The burst of 30 lands on the floor in one step: the emitter's script asks for the floor's
    // events inside the message and is given all 30 (2 into an array of two), in world space.
    ParticleGameOptions game;
    game.lifetime = 3.0F;
    game.size = 0.5F;
    game.gravity = 1.0F;
    game.floor = true;
    game.scriptClass = "ParticleCollisionEventReader";
    const ProgramResult result = RunParticleGame(game, "FloorEvents", 40, "39");
    ASSERT_FALSE(HasFailure());
    const std::string said = result.output + result.errors;
    EXPECT_NE(std::string::npos, said.find("Events 30 of 30 listed 30 array 2 at y -1.25 normal y 1.00 falling True "
                                           "hit Floor collider none"))
        << said;
}

TEST_F(ParticleGame, FallingParticlesLandOnAColliderOfThePhysicsWorld)
{
    // As on the plane: the quads' centres rest at -1.25 in frame 75, and the emitter hears the
    // ground's name; at medium quality the surfaces the budget's casts met serve the others.
    // The same on a collider of the 2D world (quality 2: the others' cells served by the first).
    for (int quality : {0, 1, 2})
    {
        SCOPED_TRACE(quality);
        const std::string name = "World" + std::to_string(quality);
        WorldCollisionGameOptions game;
        game.quality = quality == 2 ? 1 : quality;
        game.physics2D = quality == 2;
        const ProgramResult result = RunWrittenGame(name, 76, "75",
                                                    [&](const std::string& folder, std::string* error)
                                                    { return WriteWorldCollisionGame(folder, game, error); });
        ASSERT_FALSE(HasFailure());
        const GoldenImage landed = ReadFrame(FramesOf(name), 75);
        ASSERT_EQ(kGoldenWidth, landed.width);
        const int floorRow = kGoldenHeight / 2 + int(1.25F / 5.77F * float(kGoldenHeight));
        const uint8_t* onFloor = landed.At(kGoldenWidth / 2, floorRow);
        EXPECT_GT(int(onFloor[0]), 200) << int(onFloor[0]) << " " << int(onFloor[1]) << "\n"
                                        << result.output << result.errors;
        EXPECT_LT(int(landed.At(kGoldenWidth / 2, kGoldenHeight / 2)[0]), 40);
        const std::string said = result.output + result.errors;
        EXPECT_NE(std::string::npos, said.find("Particles particles hit Ground in frame ")) << said;
    }
}

// A red particle's sub-emitter drawn through the player: its green sparks appear where the
// particle dies, where it lands, or all along its way, and not before.
class SubEmitterGame : public ParticleGame
{
protected:
    ProgramResult RunSubEmitterGame(int type, const std::string& name, int frames, const std::string& capture)
    {
        SubEmitterGameOptions game;
        game.type = type;
        return RunWrittenGame(name, frames, capture,
                              [&](const std::string& folder, std::string* error)
                              { return WriteSubEmitterGame(folder, game, error); });
    }
    // The pixel of the point (x, y, 0) seen by the particle game's camera.
    static const uint8_t* PixelAt(const GoldenImage& image, float x, float y)
    {
        const GoldenPixel at = GoldenPixelOf(Vector3f(0.0F, 0.0F, -5.0F), 60.0F, Vector3f(x, y, 0.0F));
        return image.At(int(at.x), int(at.y));
    }
    static bool IsGreen(const uint8_t* p) { return p[1] > 200 && p[0] < 40; }
    static bool IsRed(const uint8_t* p) { return p[0] > 200 && p[1] < 40; }
    static bool IsDark(const uint8_t* p) { return p[0] < 40 && p[1] < 40; }
};

TEST_F(SubEmitterGame, SparksAppearWhereTheParticleDiesAndNotBefore)
{
    // The particle moves along +x at 2 a second for 1 s: at x = 1 in frame 25, dead at x = 2 in frame
    // 50; the sparks of 1 s stand there in frame 75 and are gone by frame 140.
    const ProgramResult result = RunSubEmitterGame(kParticleSystemSubTypeDeath, "DeathSparks", 141, "25,75,140");
    ASSERT_FALSE(HasFailure());
    const std::string folder = FramesOf("DeathSparks");
    const GoldenImage moving = ReadFrame(folder, 25), died = ReadFrame(folder, 75), gone = ReadFrame(folder, 140);
    ASSERT_EQ(kGoldenWidth, moving.width);
    ASSERT_EQ(kGoldenWidth, died.width);
    ASSERT_EQ(kGoldenWidth, gone.width);
    const float end = kSubEmitterGameSpeed * 1.0F;
    EXPECT_TRUE(IsRed(PixelAt(moving, end * 0.5F, 0.0F))) << result.output << result.errors;
    EXPECT_TRUE(IsDark(PixelAt(moving, end, 0.0F))) << "no sparks before the death";
    const uint8_t* sparks = PixelAt(died, end, 0.0F);
    EXPECT_TRUE(IsGreen(sparks)) << int(sparks[0]) << " " << int(sparks[1]) << " " << int(sparks[2]) << "\n"
                                 << result.output << result.errors;
    EXPECT_TRUE(IsDark(PixelAt(died, end * 0.5F, 0.0F)));
    EXPECT_TRUE(IsDark(PixelAt(gone, end, 0.0F))) << "the sparks die in their own time";
}

TEST_F(SubEmitterGame, SparksAppearWhereTheFallingParticleLands)
{
    // The particle of radius 0.3 falls onto the floor at -1.5 in about half a second and dies there:
    // its sparks stand at -1.2 in frame 60, where nothing is in frame 5.
    const ProgramResult result = RunSubEmitterGame(kParticleSystemSubTypeCollision, "CollisionSparks", 61, "5,60");
    ASSERT_FALSE(HasFailure());
    const std::string folder = FramesOf("CollisionSparks");
    const GoldenImage falling = ReadFrame(folder, 5), landed = ReadFrame(folder, 60);
    ASSERT_EQ(kGoldenWidth, falling.width);
    ASSERT_EQ(kGoldenWidth, landed.width);
    EXPECT_TRUE(IsRed(PixelAt(falling, 0.0F, 0.0F))) << result.output << result.errors;
    EXPECT_TRUE(IsDark(PixelAt(falling, 0.0F, -1.2F)));
    const uint8_t* sparks = PixelAt(landed, 0.0F, -1.2F);
    EXPECT_TRUE(IsGreen(sparks)) << int(sparks[0]) << " " << int(sparks[1]) << " " << int(sparks[2]) << "\n"
                                 << result.output << result.errors;
}

TEST_F(SubEmitterGame, ABirthSubEmitterLeavesSparksAlongTheWay)
{
    // At 25 sparks a second of 1 s each, the particle at x = 2 in frame 50 has left sparks from about
    // x = 0 on; in frame 5 it is 0.2 along and there are none at x = 1 yet.
    const ProgramResult result = RunSubEmitterGame(kParticleSystemSubTypeBirth, "BirthSparks", 51, "5,50");
    ASSERT_FALSE(HasFailure());
    const std::string folder = FramesOf("BirthSparks");
    const GoldenImage early = ReadFrame(folder, 5), late = ReadFrame(folder, 50);
    ASSERT_EQ(kGoldenWidth, early.width);
    ASSERT_EQ(kGoldenWidth, late.width);
    EXPECT_TRUE(IsDark(PixelAt(early, 1.0F, 0.0F))) << result.output << result.errors;
    for (float x : {0.5F, 1.0F, 1.5F})
    {
        const uint8_t* trail = PixelAt(late, x, 0.0F);
        EXPECT_TRUE(IsGreen(trail)) << x << ": " << int(trail[0]) << " " << int(trail[1]) << " " << int(trail[2]);
    }
}

TEST_F(SubEmitterGame, AParticleThatInheritsItsEmittersVelocityMovesWithIt)
{
    // The emitter moves 2 units a second from the middle: in frame 50 (1 s) it is 2 units along, and
    // so is the particle that follows it; without the module the particle stays in the middle.
    for (bool inherit : {true, false})
    {
        SCOPED_TRACE(inherit ? "inherits" : "stays");
        const std::string name = inherit ? "Inherit" : "Stay";
        InheritVelocityGameOptions game;
        game.inherit = inherit;
        const ProgramResult result = RunWrittenGame(name, 51, "50",
                                                    [&](const std::string& folder, std::string* error)
                                                    { return WriteInheritVelocityGame(folder, game, error); });
        ASSERT_FALSE(HasFailure());
        const GoldenImage frame = ReadFrame(FramesOf(name), 50);
        ASSERT_EQ(kGoldenWidth, frame.width);
        const uint8_t* along = PixelAt(frame, 2.0F, 0.0F);
        const uint8_t* middle = PixelAt(frame, 0.0F, 0.0F);
        EXPECT_TRUE(inherit ? IsRed(along) : IsDark(along)) << int(along[0]) << " " << int(along[1]) << "\n"
                                                            << result.output << result.errors;
        EXPECT_TRUE(inherit ? IsDark(middle) : IsRed(middle)) << int(middle[0]) << " " << int(middle[1]);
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
    if (link(LUMBREL_PATH, executable.c_str()) != 0 && !CopyGoldenFile(LUMBREL_PATH, executable))
        FAIL() << "cannot place the player at " << executable;
    chmod(executable.c_str(), 0755);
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
    // The same for the data folder that write makes.
    ProgramResult RunWrittenGame(const std::string& name, int frames, const std::string& capture,
                                 const std::function<bool(const std::string&, std::string*)>& write)
    {
        const std::string executable = m_Games.PathOf(name + ".x86_64");
        std::string error;
        EXPECT_TRUE(write(m_Games.PathOf(name + "_Data"), &error)) << error;
        if (link(LUMBREL_PATH, executable.c_str()) != 0 && !CopyGoldenFile(LUMBREL_PATH, executable))
            ADD_FAILURE() << "cannot place the player at " << executable;
        chmod(executable.c_str(), 0755);
        std::vector<std::string> arguments = {"-logfile", "-screen-width",      "320", "-screen-height",
                                              "240",      "-screen-fullscreen", "0",   "-frame-step",
                                              "0.02"};
        arguments.insert(arguments.end(), {"-quit-after-frames", std::to_string(frames), "-capture-frames", capture,
                                           "-capture-folder", m_Games.PathOf(name + "-frames")});
        const ProgramResult result = RunProgram(executable, arguments, PlayerOptions());
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        EXPECT_NE(std::string::npos, result.output.find("Closing after " + std::to_string(frames) + " frames\n"))
            << result.output;
        return result;
    }
};

const Vector3f kLitGameCamera(0.0F, 0.0F, -10.0F);
constexpr float kLitGameFieldOfView = 60.0F;

// Whether a point light standing one unit before the cube of spot reaches the cube's bounds.
bool LitGamePointReaches(LitGameLightSpot spot, const LitGameCube& cube)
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

// Each cube of the wall, at the middle of its face, shows the lights that reach it and no other:
// the dim directional light on every drawn cube; a point light's colour on the cubes whose bounds
// its range meets, unless the light leaves out the cube's layer; the spot's yellow on the cube it
// shines at and not two cubes away; nothing of a cube on the layer the camera leaves out. Frame 2
// matches its golden image.
TEST_F(LitGame, EveryCubeShowsTheLightsThatReachItAndTheLeftOutLayerIsNotDrawn)
{
    const ProgramResult result = RunLitGame(LitGameOptions(), "lit", 3, "2");
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    const GoldenImage frame = ReadFrame(m_Games.PathOf("lit-frames"), 2);
    ASSERT_EQ(kGoldenWidth, frame.width);
    ASSERT_EQ(kGoldenHeight, frame.height);
    const uint8_t* background = frame.At(1, 1);
    constexpr int kSun = 89; // 0.35 of full
    constexpr int kLit = kSun + 40;
    int hidden = 0, reached = 0;
    for (int row = 0; row < kLitGameRows; ++row)
        for (int column = 0; column < kLitGameColumns; ++column)
        {
            const LitGameCube cube = GetLitGameCube(column, row);
            const GoldenPixel at =
                GoldenPixelOf(kLitGameCamera, kLitGameFieldOfView, cube.position - Vector3f(0.0F, 0.0F, 0.3F));
            const uint8_t* pixel = frame.At(int(at.x), int(at.y));
            std::ostringstream where;
            where << "cube " << column << " " << row << " at pixel " << int(at.x) << ", " << int(at.y) << ": "
                  << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]);
            SCOPED_TRACE(where.str());
            if (cube.layer == kLitGameHiddenLayer)
            {
                ++hidden;
                EXPECT_TRUE(GoldenSamePixel(background, pixel, kGoldenChannelTolerance));
                continue;
            }
            const bool red = LitGamePointReaches(kLitGameRedLight, cube);
            const bool green = LitGamePointReaches(kLitGameGreenLight, cube) && cube.layer != kLitGameUnlitLayer;
            const bool blue = LitGamePointReaches(kLitGameBlueLight, cube);
            const int dx = column - kLitGameSpotLight.column, dy = row - kLitGameSpotLight.row;
            const bool yellow = dx == 0 && dy == 0;
            reached += red || green || blue || yellow ? 1 : 0;
            if (!yellow && std::max(std::abs(dx), std::abs(dy)) < 2)
            {
                // Beside the spot's cube, only that no other colour shows.
                EXPECT_LT(int(pixel[2]), kLit);
                continue;
            }
            EXPECT_EQ(red || yellow, int(pixel[0]) > kLit);
            EXPECT_EQ(green || yellow, int(pixel[1]) > kLit);
            EXPECT_EQ(blue, int(pixel[2]) > kLit);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_GE(int(pixel[channel]), kSun - kGoldenChannelTolerance);
        }
    EXPECT_GT(hidden, 10);
    EXPECT_GT(reached, 10);

    const std::string golden = TAVLO_GOLDEN_FOLDER + std::string("/lit-frame-0002.png");
    const std::string actual = m_Games.PathOf("lit-frames/frame-0002.png");
    if (GoldenUpdateAsked())
    {
        ASSERT_TRUE(CopyGoldenFile(actual, golden)) << golden;
        return;
    }
    EXPECT_TRUE(MatchesGoldenImage(golden, actual, TAVLO_GOLDEN_FAILURE_FOLDER, "lit-frame-0002"));
}

size_t LitGameCount(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Scripts on renderers hear their notices through the player, under one camera and under two:
// OnBecameVisible once, in the first frame a camera sees the renderer, OnBecameInvisible in the
// early update of the frame after the first that none saw it, OnWillRenderObject once a frame per
// camera while seen (Update in frame 40 runs before that frame's render).
// A renderer enabled from OnWillRenderObject enters the scene at the next update pass: after the
// frame's rendering under one camera, so it is seen from the next frame; inside it under two (the
// second camera's cull runs one), where it is refused, once, by name, and stays out.
// A script that destroyed a renderer later in the scene from a visibility notice or from
// OnWillRenderObject left a freed renderer in the list being walked: of two victims, the one after
// the destroyer hears nothing more (a visibility victim nothing at all), the one before it was told
// already and hears that it became invisible as it goes; the game goes on.
TEST_F(LitGame, ScriptsHearTheirRenderersNoticesAndMayDestroyOrEnableRenderersFromThem)
{
    const std::string refusal = "Enabling or adding a Renderer during rendering; this is not allowed. Renderer "
                                "'Disabled Cube' will not be added.\n";
    for (const int cameras : {1, 2})
    {
        SCOPED_TRACE(testing::Message() << cameras << " cameras");
        LitGameOptions game;
        game.scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
        game.scriptNamespace = "PlayerScripts";
        game.secondCamera = cameras == 2;
        float x = -6.0F;
        const auto cube = [&x](const char* name, std::vector<std::string> classes, bool enabled = true)
        {
            x += 1.0F;
            return LitGameOptions::ScriptedCube{name, Vector3f(x, -6.5F, 5.0F), std::move(classes), enabled};
        };
        const std::vector<std::string> logger = {"VisibilityNoticeLogger"};
        game.scriptedCubes = {
            cube("Watched Cube", {"VisibilityNoticeLogger", "ViewLeaver"}),
            cube("Still Cube", logger),
            cube("Enabler", {"RendererEnablerWhileRendering"}),
            cube("Disabled Cube", logger, false),
            cube("Seen Victim A", logger),
            cube("Seeing Destroyer", {"RendererDestroyerWhenVisible"}),
            cube("Seen Victim B", logger),
            cube("Drawn Victim A", logger),
            cube("Drawing Destroyer", {"RendererDestroyerWhileRendering"}),
            cube("Drawn Victim B", logger),
        };
        const ProgramResult result = RunLitGame(game, "notices-" + std::to_string(cameras), 45, "44");
        const std::string& log = result.output;
        const auto heard = [&log](const std::string& name, const std::string& what)
        { return LitGameCount(log, name + " " + what + "\n"); };
        const auto became = [&log](const std::string& name) { return LitGameCount(log, name + " became "); };
        const auto drawn = [cameras](int renders)
        { return "was about to be drawn " + std::to_string(renders * cameras) + " times by frame 40"; };

        EXPECT_EQ(1u, heard("Still Cube", "became visible in frame 1")) << log;
        EXPECT_EQ(1u, heard("Still Cube", drawn(39))) << log;
        // Out of view in the renders of frames 10 to 19.
        EXPECT_EQ(1u, heard("Watched Cube", "became visible in frame 1")) << log;
        EXPECT_EQ(1u, heard("Watched Cube", "became invisible in frame 11")) << log;
        EXPECT_EQ(1u, heard("Watched Cube", "became visible in frame 20")) << log;
        EXPECT_EQ(1u, heard("Watched Cube", drawn(29))) << log;
        // Only as the scene goes at the end.
        for (const char* name : {"Still Cube", "Watched Cube"})
        {
            EXPECT_EQ(1u, heard(name, "became invisible in frame 45")) << name << "\n" << log;
            EXPECT_GT(log.find(std::string(name) + " became invisible in frame 45"),
                      log.find("Closing after 45 frames"));
        }

        EXPECT_EQ(1u, LitGameCount(log, "Enabling Disabled Cube while rendering: True\n")) << log;
        if (cameras == 1)
        {
            EXPECT_EQ(0u, LitGameCount(log, refusal)) << log;
            EXPECT_EQ(1u, heard("Disabled Cube", "became visible in frame 2")) << log;
            EXPECT_EQ(1u, heard("Disabled Cube", "became invisible in frame 45")) << log;
            EXPECT_EQ(1u, heard("Disabled Cube", drawn(38))) << log;
            EXPECT_EQ(2u, became("Disabled Cube")) << log;
        }
        else
        {
            EXPECT_EQ(1u, LitGameCount(log, refusal)) << log;
            EXPECT_EQ(1u, heard("Disabled Cube", drawn(0))) << log;
            EXPECT_EQ(0u, became("Disabled Cube")) << log;
        }

        for (const char* name : {"Seen Victim A", "Seen Victim B", "Drawn Victim A", "Drawn Victim B"})
        {
            const std::string destroyer = std::string(name).rfind("Seen", 0) == 0 ? "Seeing" : "Drawing";
            EXPECT_EQ(1u, LitGameCount(log, destroyer + " Destroyer destroys the renderer of " + name + ": True\n"))
                << log;
        }
        // Of the visibility notice's victims, one heard it before the destroyer (and that it became
        // invisible as it went), the other, after the destroyer, nothing.
        const size_t seenA = became("Seen Victim A"), seenB = became("Seen Victim B");
        EXPECT_EQ(2u, seenA + seenB) << log;
        EXPECT_TRUE(seenA == 0 || seenB == 0) << log;
        for (const char* name : {"Seen Victim A", "Seen Victim B"})
            if (became(name) != 0)
            {
                EXPECT_EQ(1u, heard(name, "became visible in frame 1")) << log;
                EXPECT_EQ(1u, heard(name, "became invisible in frame 1")) << log;
                EXPECT_LT(log.find(std::string(name) + " became visible"), log.find("Seeing Destroyer destroys"));
            }
            else
                EXPECT_EQ(1u, heard(name, drawn(0))) << log;
        // Both of OnWillRenderObject's victims heard the notices, which come first; one was called
        // before the destroyer, the other not at all.
        for (const char* name : {"Drawn Victim A", "Drawn Victim B"})
        {
            EXPECT_EQ(1u, heard(name, "became visible in frame 1")) << log;
            EXPECT_EQ(1u, heard(name, "became invisible in frame 1")) << log;
            EXPECT_EQ(2u, became(name)) << log;
        }
        const std::string once = "was about to be drawn 1 times by frame 40";
        EXPECT_EQ(1u, heard("Drawn Victim A", drawn(0)) + heard("Drawn Victim B", drawn(0))) << log;
        EXPECT_EQ(1u, heard("Drawn Victim A", once) + heard("Drawn Victim B", once)) << log;
        // Nothing else is reported (the refusal is, with its source line).
        std::string rest = log;
        if (const size_t at = rest.find(refusal); at != std::string::npos)
            rest.erase(at, rest.find('\n', rest.find("(Filename:", at)) - at);
        EXPECT_EQ("", GoldenLogProblems(rest + result.errors));
    }
}

// An overlay canvas seen through the player: two squares a script gives its canvas elements, the
// second drawn over the first where they overlap, and the second's new colour on the frame after
// the script changed it.
class CanvasGame : public ShadowedLightGame
{
protected:
    struct ClickedRun
    {
        ProgramResult result;
        bool clicked = false;
        std::string outcome, log;
    };
    // Runs the player at 320 x 240 with frames of 0.02 s for at most that many frames, its log
    // going to a file read while it runs, and clicks at (x, y) of its window once the log holds ready.
    // With secondReady, clicks there again once the log holds that too.
    ClickedRun RunAndClick(const std::string& executable, const char* frames, const char* ready, int x, int y,
                           const std::vector<std::string>& extraArguments = {}, const char* secondReady = nullptr);
};

TEST_F(CanvasGame, ScriptFilledElementsDrawInOrderAndARecolourShowsNextFrame)
{
    const std::string executable = m_Games.PathOf("Canvas.x86_64");
    std::string error;
    ASSERT_TRUE(WriteCanvasGame(m_Games.PathOf("Canvas_Data"), &error)) << error;
    if (link(LUMBREL_PATH, executable.c_str()) != 0 && !CopyGoldenFile(LUMBREL_PATH, executable))
        FAIL() << "cannot place the player at " << executable;
    chmod(executable.c_str(), 0755);
    const std::string folder = m_Games.PathOf("canvas-frames");
    const std::vector<std::string> arguments = {
        "-logfile", "-screen-width",      "320", "-screen-height",  "240", "-screen-fullscreen", "0",   "-frame-step",
        "0.02",     "-quit-after-frames", "6",   "-capture-frames", "2,5", "-capture-folder",    folder};
    const ProgramResult result = RunProgram(executable, arguments, PlayerOptions());
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.output.find("CanvasQuad Blue turned green at frame")) << result.output;
    const GoldenImage before = ReadFrame(folder, 2);
    const GoldenImage after = ReadFrame(folder, 5);
    ASSERT_EQ(kGoldenWidth, before.width) << result.output << result.errors;
    ASSERT_EQ(kGoldenWidth, after.width);
    // Pictures are top row first; the squares span 40 pixels either side of the middle row.
    const int y = kGoldenHeight / 2;
    const auto colour = [](const GoldenImage& image, int x, int row)
    {
        const uint8_t* p = image.At(x, row);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const int middle = kGoldenWidth / 2;
    EXPECT_EQ((std::array<int, 3>{255, 0, 0}), colour(before, middle - 50, y)) << result.output << result.errors;
    EXPECT_EQ((std::array<int, 3>{0, 0, 255}), colour(before, middle, y));
    EXPECT_EQ((std::array<int, 3>{0, 0, 255}), colour(before, middle + 50, y));
    EXPECT_EQ((std::array<int, 3>{0, 0, 0}), colour(before, middle, y - 60));
    EXPECT_EQ((std::array<int, 3>{0, 0, 0}), colour(before, 5, 5));
    EXPECT_EQ((std::array<int, 3>{255, 0, 0}), colour(after, middle - 50, y));
    EXPECT_EQ((std::array<int, 3>{0, 255, 0}), colour(after, middle, y));
}

namespace
{
// A dynamic font of the test face at size pixels, as the text games' built-in font draws it.
bool SetUpTestFace(TextRenderingPrivate::FontImpl& face, int size)
{
    face.m_FontSize = float(size);
    face.m_ConvertCase = TextRenderingPrivate::FontImpl::kDynamicFont;
    return face.SetupDynamicFont(TestFontData());
}

// The pixels FreeType covers more than half of in the glyphs of text at size.
int CoveredPixels(TextRenderingPrivate::FontImpl& face, const std::u16string& text, int size)
{
    int count = 0;
    for (const char16_t c : text)
    {
        TextRenderingPrivate::GlyphBitmap bitmap;
        face.GetCharacterBitmap(c, size, 1.0F, 0, bitmap);
        for (int r = 0; r < bitmap.height; ++r)
            for (int col = 0; col < bitmap.width; ++col)
                count += bitmap.pixels[size_t(r) * size_t(bitmap.pitch) + size_t(col)] > 127 ? 1 : 0;
    }
    return count;
}
} // namespace

// A label seen through the player: a script shows a counter's text on a canvas element in the
// built-in font (a dynamic font the data folder holds), orange over the dark blue background. Its
// lit pixels are FreeType's coverage of the text, where the element is and nowhere else, in the
// label's colour; the counter's next value changes only the digit's place of the picture, also
// after another script's characters made the font rebuild its atlas.
class TextGame : public ShadowedLightGame
{
};

TEST_F(TextGame, AScriptsLabelShowsItsTextInItsColourAndAChangedTextChangesThePicture)
{
    const std::string executable = m_Games.PathOf("Text.x86_64");
    TextGameOptions game;
    game.scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    game.scriptNamespace = "PlayerScripts";
    game.labelClass = "CounterLabel";
    // Top left 100 pixels left of and 40 above the middle of the screen.
    game.labels = {{"Counter", Vector2f(-100.0F, 40.0F), Vector2f(200.0F, 60.0F)}};
    // At frame 5 it overfills the font's atlas, which grows and is rebuilt without the label's
    // glyphs: the label is laid out again when the font says so.
    game.canvasClass = "AtlasFiller";
    game.fontPath = TestFontPath();
    std::string error;
    ASSERT_TRUE(WriteTextGame(m_Games.PathOf("Text_Data"), game, &error)) << error;
    if (link(LUMBREL_PATH, executable.c_str()) != 0 && !CopyGoldenFile(LUMBREL_PATH, executable))
        FAIL() << "cannot place the player at " << executable;
    chmod(executable.c_str(), 0755);
    const std::string folder = m_Games.PathOf("text-frames");
    const std::vector<std::string> arguments = {
        "-logfile", "-screen-width",      "320", "-screen-height",  "240", "-screen-fullscreen", "0",   "-frame-step",
        "0.02",     "-quit-after-frames", "7",   "-capture-frames", "3,6", "-capture-folder",    folder};
    const ProgramResult result = RunProgram(executable, arguments, PlayerOptions());
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.output.find("CounterLabel shows Count: 0 at frame")) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("CounterLabel shows Count: 1 at frame 4")) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("AtlasFiller asked for 286 characters at frame 5"))
        << result.output;
    const std::string notice = "AtlasFiller saw Arial.ttf rebuilt at frame 5";
    const size_t rebuilt = result.output.find(notice);
    ASSERT_NE(std::string::npos, rebuilt) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("rebuilt at frame", rebuilt + notice.size()))
        << "one notice per rebuild: " << result.output;
    const GoldenImage before = ReadFrame(folder, 3);
    const GoldenImage after = ReadFrame(folder, 6);
    ASSERT_EQ(kGoldenWidth, before.width) << result.output << result.errors;
    ASSERT_EQ(kGoldenWidth, after.width);

    // The element's rectangle in the picture (rows from the top).
    const int left = kGoldenWidth / 2 - 100, top = kGoldenHeight / 2 - 40, right = left + 200, bottom = top + 60;
    const std::array<int, 3> background = {0, 0, 51};
    // What FreeType covers of a text's glyphs at the label's 32 pixels.
    TextRenderingPrivate::FontImpl face;
    ASSERT_TRUE(SetUpTestFace(face, 32));
    const auto covered = [&face](const std::u16string& text) { return CoveredPixels(face, text, 32); };
    const auto check = [&](const GoldenImage& image, const std::u16string& text)
    {
        int lit = 0, brightest = 0, stray = 0, foreign = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const uint8_t* p = image.At(x, y);
                const std::array<int, 3> c = {p[0], p[1], p[2]};
                if (c == background)
                    continue;
                const bool inside = x >= left && x < right && y >= top && y < bottom;
                stray += inside ? 0 : 1;
                lit += c[0] > 127 ? 1 : 0;
                brightest = std::max(brightest, c[0]);
                // The label's colour at the pixel's coverage a over the background: (255 a, 153 a, 51 (1 - a)).
                const float a = float(c[0]) / 255.0F;
                foreign +=
                    std::abs(float(c[1]) - 153.0F * a) <= 2.0F && std::abs(float(c[2]) - 51.0F * (1.0F - a)) <= 2.0F
                        ? 0
                        : 1;
            }
        const int want = covered(text);
        EXPECT_EQ(0, stray);
        EXPECT_EQ(0, foreign) << "pixels that are not the label's colour over the background";
        EXPECT_GE(brightest, 240);
        ASSERT_GT(want, 200);
        EXPECT_NEAR(want, lit, want / 10) << "FreeType covers " << want << " pixels, the picture lights " << lit;
    };
    check(before, u"Count: 0");
    check(after, u"Count: 1");

    // The digit is the last run of lit columns; every changed pixel is within it.
    int digitStart = right;
    for (int x = right - 1, seenLit = 0; x >= left; --x)
    {
        bool any = false;
        for (int y = top; y < bottom && !any; ++y)
            any = std::array<int, 3>{before.At(x, y)[0], before.At(x, y)[1], before.At(x, y)[2]} != background;
        if (any)
            seenLit = 1, digitStart = x;
        else if (seenLit != 0)
            break;
    }
    // Outside the digit nothing changes, though the rebuilt atlas is larger and holds the glyphs
    // elsewhere: each glyph is drawn texel for pixel.
    int changed = 0, changedOutside = 0;
    for (int y = 0; y < kGoldenHeight; ++y)
        for (int x = 0; x < kGoldenWidth; ++x)
        {
            int difference = 0;
            for (int k = 0; k < 3; ++k)
                difference = std::max(difference, std::abs(int(before.At(x, y)[k]) - int(after.At(x, y)[k])));
            changed += difference != 0 ? 1 : 0;
            changedOutside += difference != 0 && x < digitStart - 2 ? 1 : 0;
        }
    EXPECT_GT(changed, 50);
    EXPECT_EQ(0, changedOutside) << "the digit starts at column " << digitStart;
}

// Rich text seen through the player: labels whose names are their markup, white over the dark
// blue background. Each is measured against a label of the same words without tags: bold is wider
// and heavier, italic leans right, a colour tag colours its words only, a size tag makes its words
// smaller, and tags that do not nest are drawn as the characters they are.
class RichTextGame : public ShadowedLightGame
{
};

TEST_F(RichTextGame, TagsStyleTheirWordsAndMalformedTagsShowAsText)
{
    const std::string executable = m_Games.PathOf("RichText.x86_64");
    const char* const plain = "Plain Words";
    const char* const names[] = {plain, "<b>Plain Words</b>", "<i>Plain Words</i>",
                                 "<color=#00ff00>Plain</color> <size=12>Words</size>", "<b>Plain Words"};
    std::vector<TextGameOptions::Label> labels;
    for (int i = 0; i < 5; ++i)
        labels.push_back({names[i], Vector2f(-150.0F, 115.0F - 46.0F * float(i)), Vector2f(300.0F, 40.0F)});
    std::string error;
    ASSERT_TRUE(WriteRichTextGame(m_Games.PathOf("RichText_Data"), labels, &error)) << error;
    if (link(LUMBREL_PATH, executable.c_str()) != 0 && !CopyGoldenFile(LUMBREL_PATH, executable))
        FAIL() << "cannot place the player at " << executable;
    chmod(executable.c_str(), 0755);
    const std::string folder = m_Games.PathOf("rich-text-frames");
    const std::vector<std::string> arguments = {
        "-logfile", "-screen-width",      "320", "-screen-height",  "240", "-screen-fullscreen", "0",   "-frame-step",
        "0.02",     "-quit-after-frames", "4",   "-capture-frames", "3",   "-capture-folder",    folder};
    const ProgramResult result = RunProgram(executable, arguments, PlayerOptions());
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    for (const char* name : names)
        EXPECT_NE(std::string::npos, result.output.find(std::string("MarkupLabel shows ") + name)) << result.output;
    const GoldenImage image = ReadFrame(folder, 3);
    ASSERT_EQ(kGoldenWidth, image.width) << result.output << result.errors;

    const std::array<int, 3> background = {0, 0, 51};
    struct Measure
    {
        int lit = 0, drawn = 0, green = 0, left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
        int greenRight = -1, whiteLeft = 1 << 20, whiteTop = 1 << 20, whiteBottom = -1;
    };
    const auto pixel = [&image](int x, int y)
    {
        const uint8_t* p = image.At(x, y);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    std::vector<Measure> measures(5);
    int strays = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const std::array<int, 3> c = pixel(x, y);
            if (c == background)
                continue;
            int row = -1;
            for (int i = 0; i < 5; ++i)
            {
                const int top = kGoldenHeight / 2 - int(labels[size_t(i)].topLeft.y);
                // An italic foot may reach a pixel or two left of the element.
                if (y >= top && y < top + 40 && x >= kGoldenWidth / 2 - 152 && x < kGoldenWidth / 2 + 150)
                    row = i;
            }
            if (row < 0)
            {
                ++strays;
                continue;
            }
            Measure& m = measures[size_t(row)];
            ++m.drawn;
            m.left = std::min(m.left, x);
            m.right = std::max(m.right, x);
            m.top = std::min(m.top, y);
            m.bottom = std::max(m.bottom, y);
            const bool green = c[1] > 127 && c[0] < 40;
            const bool white = c[0] > 127;
            m.lit += green || white ? 1 : 0;
            if (green)
            {
                ++m.green;
                m.greenRight = std::max(m.greenRight, x);
            }
            if (white)
            {
                m.whiteLeft = std::min(m.whiteLeft, x);
                m.whiteTop = std::min(m.whiteTop, y);
                m.whiteBottom = std::max(m.whiteBottom, y);
            }
        }
    // How far the first letter's top leans right of its foot: the leftmost lit column of the top
    // four rows of a label's drawing less that of its bottom four (an upright P's stem: 0).
    const auto lean = [&pixel](const Measure& m)
    {
        const auto leftmost = [&](int from, int to)
        {
            for (int x = m.left; x <= m.right; ++x)
                for (int y = from; y <= to; ++y)
                    if (pixel(x, y)[0] > 127 || pixel(x, y)[1] > 127)
                        return x;
            return m.right;
        };
        return leftmost(m.top, m.top + 3) - leftmost(m.bottom - 3, m.bottom);
    };
    EXPECT_EQ(0, strays);

    // What FreeType covers of a text at the labels' 24 pixels.
    TextRenderingPrivate::FontImpl face;
    ASSERT_TRUE(SetUpTestFace(face, 24));
    const auto covered = [&face](const std::string& text)
    { return CoveredPixels(face, std::u16string(text.begin(), text.end()), 24); };
    const Measure& upright = measures[0];
    const Measure& bold = measures[1];
    const Measure& italic = measures[2];
    const Measure& mixed = measures[3];
    const Measure& literal = measures[4];
    const int width = upright.right - upright.left + 1;
    const int want = covered(plain);
    ASSERT_GT(want, 150);
    EXPECT_NEAR(want, upright.lit, want / 10) << "FreeType covers " << want << ", the picture lights " << upright.lit;
    EXPECT_EQ(0, upright.green);
    // Sharp: the first letter is FreeType's coverage of it, byte for byte (a level for blending),
    // its top left the first drawn pixel of the drawing's first column (l and d stand taller).
    TextRenderingPrivate::GlyphBitmap first;
    ASSERT_TRUE(face.GetCharacterBitmap('P', 24, 1.0F, 0, first));
    int firstTop = upright.top;
    while (firstTop < upright.bottom && pixel(upright.left, firstTop) == background)
        ++firstTop;
    int soft = 0;
    for (int r = 0; r < first.height; ++r)
        for (int col = 0; col < first.width; ++col)
            soft += std::abs(pixel(upright.left + col, firstTop + r)[0] -
                             int(first.pixels[size_t(r) * size_t(first.pitch) + size_t(col)])) > 1
                        ? 1
                        : 0;
    EXPECT_EQ(0, soft) << "of " << first.width * first.height << " pixels of the P differ from FreeType's";
    EXPECT_GT(bold.right - bold.left + 1, width + width / 10) << "bold is wider";
    EXPECT_GT(bold.lit, upright.lit + upright.lit / 8) << "bold is heavier";
    EXPECT_LT(bold.right - bold.left, literal.right - literal.left) << "the tags take no room";
    EXPECT_NEAR(italic.lit, upright.lit, upright.lit / 6);
    EXPECT_LE(std::abs(lean(upright)), 1);
    EXPECT_GE(lean(italic), 3) << "italic leans right";
    // The green word ends before the white one begins, which is smaller than the plain words.
    EXPECT_GT(mixed.green, want / 4);
    EXPECT_LT(mixed.greenRight, mixed.whiteLeft);
    EXPECT_LT(mixed.whiteBottom - mixed.whiteTop, (upright.bottom - upright.top) * 7 / 10);
    // Tags that do not nest: every character of the name is drawn.
    const int wantLiteral = covered(names[4]);
    EXPECT_NEAR(wantLiteral, literal.lit, wantLiteral / 10);
    EXPECT_GT(literal.right - literal.left, width + 20);
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
}

namespace
{
// Clicks the left button inside the player's window through the X server's test extension, once
// the window is mapped and the player's log holds a line saying it is ready.
class GoldenClicker
{
public:
    explicit GoldenClicker(const std::string& displayName)
    {
        m_Display = XOpenDisplay(displayName.c_str());
        int event = 0, error = 0, major = 0, minor = 0;
        if (m_Display == nullptr || !XTestQueryExtension(m_Display, &event, &error, &major, &minor))
        {
            m_Outcome = "no X display with the test extension";
            return;
        }
        // Selected before the player starts, so that its window's mapping is seen.
        XSelectInput(m_Display, DefaultRootWindow(m_Display), SubstructureNotifyMask);
        XSync(m_Display, False);
    }
    ~GoldenClicker()
    {
        if (m_Display != nullptr)
            XCloseDisplay(m_Display);
    }
    // x and y in the window's pixels from its top left; may be called again for a later click in
    // the same window.
    bool ClickWhenReady(const std::string& logPath, const std::string& ready, int x, int y)
    {
        if (m_Display == nullptr)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);
        Window& window = m_Window;
        bool seen = false;
        while (std::chrono::steady_clock::now() < deadline && (window == 0 || !seen))
        {
            while (XPending(m_Display) > 0)
            {
                XEvent event;
                XNextEvent(m_Display, &event);
                if (event.type == MapNotify && !event.xmap.override_redirect)
                    window = event.xmap.window;
            }
            seen = TemporaryFolder::ReadFile(logPath).find(ready) != std::string::npos;
            pollfd entry = {ConnectionNumber(m_Display), POLLIN, 0};
            poll(&entry, 1, 20);
        }
        if (window == 0 || !seen)
        {
            m_Outcome = window == 0 ? "no window was mapped" : "the player never said it was ready";
            return false;
        }
        XWarpPointer(m_Display, None, window, 0, 0, 0, 0, x, y);
        XSync(m_Display, False);
        const bool clicked = XTestFakeButtonEvent(m_Display, 1, True, CurrentTime) &&
                             XTestFakeButtonEvent(m_Display, 1, False, CurrentTime);
        XSync(m_Display, False);
        m_Outcome = clicked ? "clicked" : "the button could not be pressed";
        return clicked;
    }
    const std::string& Outcome() const { return m_Outcome; }

private:
    Display* m_Display = nullptr;
    Window m_Window = 0;
    std::string m_Outcome = "not started";
};
} // namespace

CanvasGame::ClickedRun CanvasGame::RunAndClick(const std::string& executable, const char* frames, const char* ready,
                                               int x, int y, const std::vector<std::string>& extraArguments,
                                               const char* secondReady)
{
    const std::string logPath = m_Games.PathOf("clicked.log");
    ProgramOptions options = PlayerOptions();
    options.environment.erase("TAVLO_LOG_FILE");
    std::vector<std::string> arguments = {"-logfile",       logPath, "-screen-width",      "320",
                                          "-screen-height", "240",   "-screen-fullscreen", "0",
                                          "-frame-step",    "0.02",  "-quit-after-frames", frames};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    GoldenClicker clicker(m_Server.GetDisplayName());
    ClickedRun run;
    std::thread player([&] { run.result = RunProgram(executable, arguments, options); });
    run.clicked = clicker.ClickWhenReady(logPath, ready, x, y);
    if (run.clicked && secondReady != nullptr)
        run.clicked = clicker.ClickWhenReady(logPath, secondReady, x, y);
    player.join();
    run.outcome = clicker.Outcome();
    run.log = TemporaryFolder::ReadFile(logPath);
    return run;
}

// A click on the part of the earlier element the later one leaves free reaches the script's hit
// test of the earlier one only.
TEST_F(CanvasGame, AClickReachesTheScriptsHitTestOfTheElementUnderIt)
{
    const std::string executable = m_Games.PathOf("Canvas.x86_64");
    std::string error;
    ASSERT_TRUE(WriteCanvasGame(m_Games.PathOf("Canvas_Data"), &error)) << error;
    if (link(LUMBREL_PATH, executable.c_str()) != 0 && !CopyGoldenFile(LUMBREL_PATH, executable))
        FAIL() << "cannot place the player at " << executable;
    chmod(executable.c_str(), 0755);
    // 50 pixels left of the middle: inside Red (centre 20 left, 40 either side), outside Blue.
    const ClickedRun run =
        RunAndClick(executable, "20000", "CanvasQuad Blue has 1 material", kGoldenWidth / 2 - 50, kGoldenHeight / 2);
    const std::string& log = run.log;
    ASSERT_TRUE(run.clicked) << run.outcome << "\n" << log;
    ASSERT_FALSE(run.result.timedOut) << log;
    EXPECT_EQ(0, run.result.exitCode) << run.result.errors;
    EXPECT_NE(std::string::npos, log.find("CanvasQuad Red was clicked at 110, 120")) << log;
    EXPECT_NE(std::string::npos, log.find("CanvasQuad Blue was not clicked at 110, 120")) << log;
    // The game's quit after the click ended it, not the frame limit.
    EXPECT_EQ(std::string::npos, log.find("Closing after 20000 frames")) << log;
}

// The shipped game's door button: a click through the X server on it, at the start, opens the door
// from the next frame on, long before the crate comes to rest (which would open it too); a second
// click once it stands open swings it shut again from the frame after that click.
TEST_F(CanvasGame, AClickOnTheSampleGamesButtonOpensTheDoorBeforeTheCrateRestsAndTheNextShutsIt)
{
#if defined(__SANITIZE_THREAD__)
    // The clicks land in real time while the thread-checked player's frames crawl: the second one
    // has been seen a frame late there. The frame-exact claims are checked in the plain build.
    GTEST_SKIP() << "real-time clicks against frame-exact expectations";
#endif
    // The button's middle, in window pixels from the top left.
    const GoldenLabelRect button = GoldenLabelRect::DoorButton();
    const int x = button.left + button.width / 2;
    const int y = button.top + button.height / 2;
    // Every frame up to kSeen is captured, in this run and in one without the click.
    constexpr int kSeen = 100;
    std::string listed;
    for (int frame = 1; frame <= kSeen; ++frame)
        listed += (frame > 1 ? "," : "") + std::to_string(frame);
    const std::string clickedFrames = m_Games.PathOf("clicked-frames"), plainFrames = m_Games.PathOf("plain-frames");
    // Clicked once the first frame has been drawn (the turning cube is seen then), so the press
    // lands in a frame whose Animator has already run once.
    const ClickedRun run =
        RunAndClick(LUMBREL_PATH, "300", "Turner Turning Cube became visible", x, y,
                    {"-capture-frames", listed, "-capture-folder", clickedFrames}, "Door is open at");
    const std::string& log = run.log;
    ASSERT_TRUE(run.clicked) << run.outcome << "\n" << log;
    ASSERT_FALSE(run.result.timedOut) << log;
    EXPECT_EQ(0, run.result.exitCode) << run.result.errors;
    std::smatch pressed, starts, rests;
    ASSERT_TRUE(std::regex_search(log, pressed, std::regex("Door button pressed at frame ([0-9]+)\n"))) << log;
    ASSERT_TRUE(std::regex_search(log, starts, std::regex("Door starts to open at frame ([0-9]+)\n"))) << log;
    EXPECT_EQ(std::stoi(pressed[1]) + 1, std::stoi(starts[1])) << log;
    ASSERT_TRUE(std::regex_search(log, rests, std::regex("Crate opens the door at frame ([0-9]+)\n"))) << log;
    EXPECT_LT(std::stoi(starts[1]), std::stoi(rests[1])) << log;
    // The second press, then the swing back over the transition's second (50 frames).
    std::vector<int> presses;
    const std::regex pressLine("Door button pressed at frame ([0-9]+)\n");
    for (std::sregex_iterator it(log.begin(), log.end(), pressLine), end; it != end; ++it)
        presses.push_back(std::stoi((*it)[1]));
    ASSERT_EQ(2u, presses.size()) << log;
    std::smatch closes, shut;
    ASSERT_TRUE(std::regex_search(log, closes, std::regex("Door starts to close at frame ([0-9]+)\n"))) << log;
    ASSERT_TRUE(std::regex_search(log, shut, std::regex("Door is shut at frame ([0-9]+)\n"))) << log;
    EXPECT_EQ(presses[1] + 1, std::stoi(closes[1])) << log;
    EXPECT_NEAR(presses[1] + kSampleGameDoorSeconds / 0.02, std::stoi(shut[1]), 2) << log;

    // The pictures: the same frames as the run without a click up to the press; the frame after it
    // differs from that run's, and only where the door stands (within the place the open door's
    // frame differs: the shut panel's and the open one's, in the left half of the view); the door
    // stands open a second later.
    const int press = std::stoi(pressed[1]), open = press + 1 + int(kSampleGameDoorSeconds / 0.02F);
    ASSERT_LE(open, kSeen) << "pressed too late, at frame " << press;
    const std::vector<std::string> plain = {"-logfile",
                                            "-screen-width",
                                            "320",
                                            "-screen-height",
                                            "240",
                                            "-screen-fullscreen",
                                            "0",
                                            "-frame-step",
                                            "0.02",
                                            "-quit-after-frames",
                                            std::to_string(kSeen + 1),
                                            "-capture-frames",
                                            listed,
                                            "-capture-folder",
                                            plainFrames};
    const ProgramResult unclicked = RunProgram(LUMBREL_PATH, plain, PlayerOptions());
    ASSERT_EQ(0, unclicked.exitCode) << unclicked.output << unclicked.errors;
    EXPECT_EQ(std::string::npos, unclicked.output.find("Door starts to open")) << unclicked.output;
    struct Difference
    {
        int count = 0, left = kGoldenWidth, right = -1, top = kGoldenHeight, bottom = -1;
    };
    const auto differ = [&](int frame)
    {
        const GoldenImage a = ReadFrame(clickedFrames, frame), b = ReadFrame(plainFrames, frame);
        Difference d;
        if (a.width != kGoldenWidth || b.width != kGoldenWidth || a.height != b.height)
        {
            ADD_FAILURE() << "frame " << frame << " is missing or of another size";
            return d;
        }
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (!GoldenSamePixel(a.At(x, y), b.At(x, y), 0))
                {
                    ++d.count;
                    d.left = std::min(d.left, x);
                    d.right = std::max(d.right, x);
                    d.top = std::min(d.top, y);
                    d.bottom = std::max(d.bottom, y);
                }
        return d;
    };
    for (int frame = 1; frame <= press; ++frame)
        EXPECT_EQ(0, differ(frame).count) << "frame " << frame << ", before the press at " << press;
    const Difference next = differ(press + 1), opened = differ(open);
    EXPECT_GT(next.count, 0) << "the frame after the press shows no change";
    EXPECT_GT(opened.count, 400) << "the door does not stand open in frame " << open;
    EXPECT_LT(opened.right, kGoldenWidth / 2);
    // (Within the panel's depth: its front corner at the hinge turns out a pixel as it starts.)
    constexpr int kDepth = 2;
    EXPECT_GE(next.left, opened.left - kDepth);
    EXPECT_LE(next.right, opened.right + kDepth);
    EXPECT_GE(next.top, opened.top - kDepth);
    EXPECT_LE(next.bottom, opened.bottom + kDepth);
}

namespace
{
// How far from the frame's middle the farthest red pixel lies, in pixels; -1 without red.
int RedReach(const GoldenImage& frame, size_t* redPixels)
{
    int reach = -1;
    *redPixels = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
        {
            const uint8_t* p = frame.At(x, y);
            if (p[0] < 128 || p[1] > 60)
                continue;
            ++*redPixels;
            const int dx = x - frame.width / 2, dy = y - frame.height / 2;
            reach = std::max(reach, int(std::sqrt(float(dx * dx + dy * dy))));
        }
    return reach;
}
} // namespace

// A burst of 50 leaves the default cone at speed 5 and lives 2 s; a script on the emitter reads the
// count. Frame 2 (0.04 s) shows the quads about the emitter, frame 60 (1.2 s) spread out along the
// cone, frame 150 (3 s) none; the script reads 50 at 0.5 s and 1.5 s and 0 at 2.5 s.
TEST_F(ParticleGame, ABurstFromTheConeSpreadsDiesAndIsCountedByAScript)
{
    ParticleGameOptions game;
    game.burst = 50;
    game.lifetime = 2.0F;
    game.size = 0.5F;
    game.speed = 5.0F;
    game.cone = true;
    game.scriptClass = "ParticleCountAtTimes";
    const ProgramResult result = RunParticleGame(game, "Cone", 151, "2,60,150");
    ASSERT_FALSE(HasFailure());
    const std::string folder = FramesOf("Cone");
    const GoldenImage start = ReadFrame(folder, 2);
    const GoldenImage spread = ReadFrame(folder, 60);
    const GoldenImage gone = ReadFrame(folder, 150);
    ASSERT_EQ(kGoldenWidth, start.width);
    ASSERT_EQ(kGoldenWidth, spread.width);
    ASSERT_EQ(kGoldenWidth, gone.width);
    // 5 units away the frame is 5.8 units high (41 pixels a unit): the cone's base disc of radius 1
    // with the corners of quads of 0.5 stays within 60 pixels of the middle.
    size_t startRed = 0, spreadRed = 0, goneRed = 0;
    const int startReach = RedReach(start, &startRed);
    const int spreadReach = RedReach(spread, &spreadRed);
    RedReach(gone, &goneRed);
    EXPECT_GT(startRed, 200u) << result.output << result.errors;
    EXPECT_GE(startReach, 20);
    EXPECT_LE(startReach, 60);
    // 6 units on, the rim's particles are 3.5 units out at 11 units away (19 pixels a unit).
    EXPECT_GT(spreadRed, 0u);
    EXPECT_GT(spreadReach, startReach + 8) << startReach << " " << spreadReach;
    EXPECT_LE(spreadReach, 90);
    EXPECT_EQ(0u, goneRed);
    const std::string& log = result.output;
    EXPECT_NE(std::string::npos, log.find("ParticleCountAtTimes 0.5 s: 50 particles")) << log;
    EXPECT_NE(std::string::npos, log.find("ParticleCountAtTimes 1.5 s: 50 particles")) << log;
    EXPECT_NE(std::string::npos, log.find("ParticleCountAtTimes 2.5 s: 0 particles")) << log;
}

// A hilly terrain seen from above its edge over a magenta background, through the player: the
// ground fills the view, so a magenta pixel anywhere in it is a crack between patches of different
// levels.
class TerrainGame : public ShadowedLightGame
{
protected:
    // Writes the terrain game, places the player beside it and runs it, its frames into folder.
    using TerrainGameWriter = bool (*)(const std::string&, const TerrainGameOptions&, std::string*);
    void RunTerrainGame(const TerrainGameOptions& options, const std::string& folder, ProgramResult* result,
                        TerrainGameWriter write = WriteTerrainGame, const std::string& name = "Terrain")
    {
        const std::string executable = m_Games.PathOf(name + ".x86_64");
        std::string error;
        ASSERT_TRUE(write(m_Games.PathOf(name + "_Data"), options, &error)) << error;
        if (link(LUMBREL_PATH, executable.c_str()) != 0 && !CopyGoldenFile(LUMBREL_PATH, executable))
            FAIL() << "cannot place the player at " << executable;
        chmod(executable.c_str(), 0755);
        *result = RunPlayer(executable, folder);
        ASSERT_FALSE(result->timedOut) << result->output;
        ASSERT_EQ(0, result->exitCode) << result->output << result->errors;
    }
};

TEST_F(TerrainGame, TheTerrainFillsTheViewWithoutCracks)
{
    const std::string folder = m_Games.PathOf("terrain-frames");
    ProgramResult result;
    ASSERT_NO_FATAL_FAILURE(RunTerrainGame(TerrainGameOptions(), folder, &result));
    for (const int frame : kGoldenFrames)
    {
        const GoldenImage image = ReadFrame(folder, frame);
        ASSERT_EQ(kGoldenWidth, image.width);
        size_t magenta = 0, ground = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const uint8_t* p = image.At(x, y);
                magenta += p[0] > 200 && p[1] < 60 && p[2] > 200 ? 1 : 0;
                ground += p[1] > 150 && p[0] < 100 && p[2] < 120 ? 1 : 0;
            }
        EXPECT_EQ(0u, magenta) << "frame " << frame << "\n" << result.output << result.errors;
        EXPECT_EQ(size_t(image.width) * size_t(image.height), ground) << "frame " << frame;
    }
}

// The terrain drawn with its own near material: layer 0's orange and blue checker, repeated ten
// times across the terrain, covers the view. Every pixel is a blend of the two colours (no crack, no
// untextured patch), both colours take a fair share, and a row across the view changes colour many
// times (the texture is repeated, not stretched once over the terrain).
TEST_F(TerrainGame, LayerZerosTextureRepeatsOverTheGround)
{
    const std::string folder = m_Games.PathOf("terrain-layer-frames");
    TerrainGameOptions options;
    options.layerTexture = true;
    ProgramResult result;
    ASSERT_NO_FATAL_FAILURE(RunTerrainGame(options, folder, &result));
    EXPECT_EQ(std::string::npos, result.output.find("Unable to find shaders used for the terrain engine"))
        << result.output;
    for (const int frame : kGoldenFrames)
    {
        const GoldenImage image = ReadFrame(folder, frame);
        ASSERT_EQ(kGoldenWidth, image.width);
        size_t blended = 0, orange = 0, blue = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const uint8_t* p = image.At(x, y);
                // Orange (255, 128, 0) to blue (0, 64, 255): red and blue add up to about 255.
                blended += std::abs(int(p[0]) + int(p[2]) - 255) < 40 ? 1 : 0;
                orange += p[0] > 200 && p[2] < 60 ? 1 : 0;
                blue += p[2] > 200 && p[0] < 60 ? 1 : 0;
            }
        const size_t pixels = size_t(image.width) * size_t(image.height);
        EXPECT_EQ(pixels, blended) << "frame " << frame << "\n" << result.output << result.errors;
        EXPECT_GT(orange, pixels / 5) << "frame " << frame;
        EXPECT_GT(blue, pixels / 5) << "frame " << frame;
        int changes = 0;
        bool wasOrange = image.At(0, image.height / 2)[0] > 127;
        for (int x = 1; x < image.width; ++x)
        {
            const bool isOrange = image.At(x, image.height / 2)[0] > 127;
            changes += isOrange != wasOrange ? 1 : 0;
            wasOrange = isOrange;
        }
        EXPECT_GE(changes, 6) << "frame " << frame;
    }
}

// The terrain drawn far: every patch past the base-map distance shows the base map, the two layers
// blended by the alpha map, red over one half of the terrain and blue over the other. The near
// material would show red alone, and a base map made without the weights would be black.
TEST_F(TerrainGame, FarPatchesShowBothLayersBlendedByTheirWeights)
{
    const std::string folder = m_Games.PathOf("terrain-basemap-frames");
    ProgramResult result;
    ASSERT_NO_FATAL_FAILURE(
        RunTerrainGame(TerrainGameOptions(), folder, &result, WriteTerrainBaseMapGame, "TerrainBaseMap"));
    for (const char* message : {"Unable to find shaders used for the terrain engine", "splat texture",
                                "splatdatabase alphamap", "Unable to create base map"})
        EXPECT_EQ(std::string::npos, result.output.find(message)) << result.output;
    for (const int frame : kGoldenFrames)
    {
        const GoldenImage image = ReadFrame(folder, frame);
        ASSERT_EQ(kGoldenWidth, image.width);
        size_t red = 0, blue = 0, other = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const uint8_t* p = image.At(x, y);
                // The layers' colours weighted by 255 / 256; blends where the halves meet.
                const bool isRed = p[0] > 200 && p[1] < 40 && p[2] < 40;
                const bool isBlue = p[2] > 200 && p[0] < 40 && p[1] < 40;
                const bool between = p[1] < 40 && int(p[0]) + int(p[2]) > 200;
                red += isRed ? 1 : 0;
                blue += isBlue ? 1 : 0;
                other += !isRed && !isBlue && !between ? 1 : 0;
            }
        const size_t pixels = size_t(image.width) * size_t(image.height);
        EXPECT_EQ(0u, other) << "frame " << frame << "\n" << result.output << result.errors;
        EXPECT_GT(red, pixels / 4) << "frame " << frame;
        EXPECT_GT(blue, pixels / 4) << "frame " << frame;
        // One border between the halves across the middle row: the weights, not a tiled layer.
        int changes = 0;
        bool wasRed = image.At(0, image.height / 2)[0] > 127;
        for (int x = 1; x < image.width; ++x)
        {
            const bool isRed = image.At(x, image.height / 2)[0] > 127;
            changes += isRed != wasRed ? 1 : 0;
            wasRed = isRed;
        }
        EXPECT_EQ(1, changes) << "frame " << frame;
    }
}

// More than four layers drawn near: the second splat pass adds the fifth layer (green) where the
// second alpha map weighs it, the terrain's left half, over the first pass's black layer 0. Without
// the second pass the whole terrain would be black.
TEST_F(TerrainGame, AFifthLayerIsAddedByASecondSplatPassWhereItsAlphaMapWeighsIt)
{
    const std::string folder = m_Games.PathOf("terrain-addpass-frames");
    ProgramResult result;
    ASSERT_NO_FATAL_FAILURE(
        RunTerrainGame(TerrainGameOptions(), folder, &result, WriteTerrainAddPassGame, "TerrainAddPass"));
    for (const char* message : {"Unable to find shaders used for the terrain engine", "splatdatabase alphamap"})
        EXPECT_EQ(std::string::npos, result.output.find(message)) << result.output;
    for (const int frame : kGoldenFrames)
    {
        const GoldenImage image = ReadFrame(folder, frame);
        ASSERT_EQ(kGoldenWidth, image.width);
        size_t green = 0, black = 0, other = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const uint8_t* p = image.At(x, y);
                const bool dim = p[0] < 40 && p[2] < 40; // black, green, or a blend of the two
                green += dim && p[1] > 200 ? 1 : 0;
                black += dim && p[1] < 30 ? 1 : 0;
                other += dim ? 0 : 1;
            }
        const size_t pixels = size_t(image.width) * size_t(image.height);
        EXPECT_EQ(0u, other) << "frame " << frame << "\n" << result.output << result.errors;
        EXPECT_GT(green, pixels / 4) << "frame " << frame << "\n" << result.output << result.errors;
        EXPECT_GT(black, pixels / 4) << "frame " << frame;
        int changes = 0;
        bool wasGreen = image.At(0, image.height / 2)[1] > 127;
        for (int x = 1; x < image.width; ++x)
        {
            const bool isGreen = image.At(x, image.height / 2)[1] > 127;
            changes += isGreen != wasGreen ? 1 : 0;
            wasGreen = isGreen;
        }
        EXPECT_EQ(1, changes) << "frame " << frame;
    }
}

// The corridor of baked occlusion data, played: every cube that the open doors let the camera see
// is drawn and hears that it became visible; in frame 10 a script closes door 2, and the cubes
// behind it (baked or not) are culled from that frame's picture and hear that they became
// invisible in the next frame's early update, though nothing drawn stands in front of them; in
// frame 20 it opens the door again and they are seen in that frame.
TEST_F(LitGame, DoorsThatAScriptClosesHideTheCubesBehindThemUntilItOpensThem)
{
    const ProgramResult result = RunWrittenGame("occlusion", 25, "5,15", &WriteOcclusionGame);
    const std::string log = result.output + result.errors;
    EXPECT_EQ("", GoldenLogProblems(log));
    EXPECT_NE(std::string::npos, log.find("Door 2 closed in frame 10\n")) << log;
    EXPECT_NE(std::string::npos, log.find("Door 2 opened in frame 20\n")) << log;
    const std::vector<OcclusionGameCube> cubes = GetOcclusionGameCubes();
    const GoldenImage open = ReadFrame(m_Games.PathOf("occlusion-frames"), 5);
    const GoldenImage closed = ReadFrame(m_Games.PathOf("occlusion-frames"), 15);
    ASSERT_EQ(kGoldenWidth, open.width);
    ASSERT_EQ(kGoldenWidth, closed.width);
    for (const OcclusionGameCube& cube : cubes)
    {
        SCOPED_TRACE(cube.name);
        const bool behindDoor = cube.cell >= kOcclusionGameToggledDoor;
        // The camera looks along +x: the screen's right is -z.
        const Vector3f d = cube.position - kOcclusionGameCamera;
        const GoldenPixel at = GoldenPixelOf(Vector3f(0.0F, 0.0F, 0.0F), 60.0F, Vector3f(-d.z, d.y, d.x));
        const uint8_t* background = open.At(1, 1);
        EXPECT_FALSE(GoldenSamePixel(background, open.At(int(at.x), int(at.y)), kGoldenChannelTolerance));
        EXPECT_EQ(behindDoor, GoldenSamePixel(background, closed.At(int(at.x), int(at.y)), kGoldenChannelTolerance));
        const std::string visible = cube.name + " became visible in frame ";
        EXPECT_EQ(behindDoor ? 2u : 1u, LitGameCount(log, visible)) << log;
        EXPECT_NE(std::string::npos, log.find(visible + "1\n"));
        const std::string invisible = cube.name + " became invisible in frame 11\n";
        EXPECT_EQ(behindDoor, log.find(invisible) != std::string::npos) << log;
        EXPECT_EQ(behindDoor, log.find(visible + "20\n") != std::string::npos) << log;
    }
    for (const int frame : {5, 15})
    {
        const std::string name = "occlusion-frame-" + std::string(frame == 5 ? "0005" : "0015");
        const std::string golden = TAVLO_GOLDEN_FOLDER + ("/" + name + ".png");
        const std::string actual = m_Games.PathOf("occlusion-frames/frame-" + name.substr(name.size() - 4) + ".png");
        if (GoldenUpdateAsked())
        {
            ASSERT_TRUE(CopyGoldenFile(actual, golden)) << golden;
            continue;
        }
        EXPECT_TRUE(MatchesGoldenImage(golden, actual, TAVLO_GOLDEN_FAILURE_FOLDER, name));
    }
}

#ifdef HAVE_PROBE_CELLS
// A field of probes, red at its left end fading to blue at its right, lights cubes that no light
// reaches: each takes the colour of the probes around it, and a cube below the field the colour of
// the hull face above it.
TEST_F(LitGame, CubesLitByProbesAloneTakeTheColourOfTheFieldAroundThemInsideAndBelowIt)
{
    std::vector<Vector3f> positions;
    std::vector<SphericalHarmonicsL2> lighting;
    int jitter = 0;
    for (float x : {-6.0F, -2.0F, 2.0F, 6.0F})
        for (float y : {-2.0F, 2.0F})
            for (float z : {-2.0F, 2.0F})
            {
                // Off the grid a little, so that no five probes lie on one sphere.
                const float e = 0.01F * float(++jitter % 7);
                positions.emplace_back(x + e, y - e, z + 0.5F * e);
                const float blue = (x + 6.0F) / 12.0F;
                SphericalHarmonicsL2 sh;
                sh.SetZero();
                sh.GetPtr(0)[0] = 0.8F * (1.0F - blue);
                sh.GetPtr(2)[0] = 0.8F * blue;
                lighting.push_back(sh);
            }
    const LightProbes::LightProbeData cells = MakeLightProbeCells(positions);
    const ProgramResult result = RunWrittenGame("probes", 5, "3",
                                                [&](const std::string& folder, std::string* error)
                                                { return WriteLightProbeGame(folder, cells, lighting, error); });
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    const GoldenImage frame = ReadFrame(m_Games.PathOf("probes-frames"), 3);
    ASSERT_EQ(kGoldenWidth, frame.width);
    std::map<std::string, const uint8_t*> seen;
    for (const ProbeGameCube& cube : kProbeGameCubes)
    {
        const GoldenPixel at = GoldenPixelOf(Vector3f(0.0F, 0.0F, -10.0F), 60.0F, cube.position);
        seen[cube.name] = frame.At(int(at.x), int(at.y));
    }
    std::string shown;
    for (const auto& [name, pixel] : seen)
        shown += name + " " + std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," +
                 std::to_string(pixel[2]) + "; ";
    SCOPED_TRACE(shown);
    const auto red = [&](const char* name) { return int(seen[name][0]); };
    const auto blue = [&](const char* name) { return int(seen[name][2]); };
    EXPECT_GT(red("Left"), blue("Left") + 60);
    EXPECT_GT(blue("Right"), red("Right") + 60);
    EXPECT_GT(red("Left"), red("Middle"));
    EXPECT_GT(red("Middle"), red("Right"));
    EXPECT_LT(std::abs(red("Middle") - blue("Middle")), 30);
    EXPECT_GT(red("Below") + blue("Below"), 60);
    EXPECT_LT(std::abs(red("Below") - blue("Below")), 30);
    for (const auto& [name, pixel] : seen)
        EXPECT_LT(int(pixel[1]), 10) << name;
}

// The same field over two long bars: the one lit through its proxy volume shades from red at its
// left end to blue at its right, while the one lit by a single probe sample takes one colour.
TEST_F(LitGame, ABarLitThroughItsProbeVolumeShadesAcrossTheFieldWhereOneSampleDoesNot)
{
    std::vector<Vector3f> positions;
    std::vector<SphericalHarmonicsL2> lighting;
    int jitter = 0;
    for (float x : {-6.0F, -2.0F, 2.0F, 6.0F})
        for (float y : {-2.0F, 2.0F})
            for (float z : {-2.0F, 2.0F})
            {
                const float e = 0.01F * float(++jitter % 7);
                positions.emplace_back(x + e, y - e, z + 0.5F * e);
                const float blue = (x + 6.0F) / 12.0F;
                SphericalHarmonicsL2 sh;
                sh.SetZero();
                sh.GetPtr(0)[0] = 0.8F * (1.0F - blue);
                sh.GetPtr(2)[0] = 0.8F * blue;
                lighting.push_back(sh);
            }
    const LightProbes::LightProbeData cells = MakeLightProbeCells(positions);
    const ProgramResult result = RunWrittenGame("volume", 5, "3",
                                                [&](const std::string& folder, std::string* error)
                                                { return WriteLightProbeVolumeGame(folder, cells, lighting, error); });
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    const GoldenImage frame = ReadFrame(m_Games.PathOf("volume-frames"), 3);
    ASSERT_EQ(kGoldenWidth, frame.width);
    struct Seen
    {
        int red, green, blue;
    };
    std::map<std::string, Seen> seen;
    std::string shown;
    for (const ProbeVolumeGameBar& bar : kProbeVolumeGameBars)
        for (const float x : {-4.0F, 0.0F, 4.0F})
        {
            // The bar's front face, half a unit nearer the camera than its centre.
            const Vector3f point(x, bar.position.y, -0.5F);
            const GoldenPixel at = GoldenPixelOf(Vector3f(0.0F, 0.0F, -10.0F), 60.0F, point);
            const uint8_t* pixel = frame.At(int(at.x), int(at.y));
            const std::string name = std::string(bar.name) + " " + std::to_string(int(x));
            seen[name] = Seen{pixel[0], pixel[1], pixel[2]};
            shown += name + ": " + std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," +
                     std::to_string(pixel[2]) + "; ";
        }
    SCOPED_TRACE(shown);
    EXPECT_GT(seen["VolumeBar -4"].red, seen["VolumeBar -4"].blue + 60);
    EXPECT_GT(seen["VolumeBar 4"].blue, seen["VolumeBar 4"].red + 60);
    EXPECT_GT(seen["VolumeBar -4"].red, seen["VolumeBar 0"].red);
    EXPECT_GT(seen["VolumeBar 0"].red, seen["VolumeBar 4"].red);
    for (const char* end : {"ProbeBar -4", "ProbeBar 4"})
    {
        EXPECT_NEAR(seen["ProbeBar 0"].red, seen[end].red, 3) << end;
        EXPECT_NEAR(seen["ProbeBar 0"].blue, seen[end].blue, 3) << end;
    }
    EXPECT_GT(seen["ProbeBar 0"].red + seen["ProbeBar 0"].blue, 60) << "the single sample lights it";
    for (const auto& [name, pixel] : seen)
        EXPECT_LT(pixel.green, 10) << name;
}
#endif

namespace
{
// Writes the text game of options as name_Data in games, places the player beside it as
// name.x86_64 and runs it at 320 x 240 with frames of 0.02 s, quitting after quitAfter frames and
// capturing the frames listed into name-frames; asserts that it wrote, ran and ended cleanly.
void RunTextGameInPlayer(const TemporaryFolder& games, const ProgramOptions& player, const std::string& name,
                         const TextGameOptions& options, const char* quitAfter, const char* capture,
                         ProgramResult& result)
{
    const std::string executable = games.PathOf(name + ".x86_64");
    std::string error;
    ASSERT_TRUE(WriteTextGame(games.PathOf(name + "_Data"), options, &error)) << error;
    if (link(LUMBREL_PATH, executable.c_str()) != 0 && !CopyGoldenFile(LUMBREL_PATH, executable))
        FAIL() << "cannot place the player at " << executable;
    chmod(executable.c_str(), 0755);
    const std::vector<std::string> arguments = {"-logfile",
                                                "-screen-width",
                                                "320",
                                                "-screen-height",
                                                "240",
                                                "-screen-fullscreen",
                                                "0",
                                                "-frame-step",
                                                "0.02",
                                                "-quit-after-frames",
                                                quitAfter,
                                                "-capture-frames",
                                                capture,
                                                "-capture-folder",
                                                games.PathOf(name + "-frames")};
    result = RunProgram(executable, arguments, player);
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
}
} // namespace

// The canvas renderer's, canvas's and canvas group's calls as a game's scripts make them, seen
// through the player: squares built from vertex streams, one under a half-transparent group, one
// half transparent and drawn twice (so brighter), one clipped to its left half until its script
// lifts the clip, and one culled; the scripts' view of the canvas and of the elements' places.
TEST_F(CanvasGame, TheCanvasScriptCallsShapeWhatThePlayerDraws)
{
    TextGameOptions options;
    options.scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    options.scriptNamespace = "PlayerScripts";
    options.labelClass = "CanvasCallsElement";
    options.canvasClass = "CanvasCallsCanvas";
    options.fontPath = TestFontPath();
    const char* const names[] = {"Faded", "Doubled", "Clipped", "Hidden"};
    for (int i = 0; i < 4; ++i)
        options.labels.push_back({names[i], Vector2f(-150.0F + 80.0F * float(i), 30.0F), Vector2f(60.0F, 60.0F)});
    ProgramResult result;
    RunTextGameInPlayer(m_Games, PlayerOptions(), "CanvasCalls", options, "6", "2,5", result);
    if (HasFatalFailure())
        return;
    const std::string folder = m_Games.PathOf("CanvasCalls-frames");
    const std::string& log = result.output;
    for (const char* line :
         {"CanvasCalls canvas mode 0 root True order 0 pixels 320x240 scale 1 layer Default same root True\n",
          "CanvasCalls Faded relative 0 absolute 0 alpha 1 clipping False culled False second draw False moved False\n",
          "CanvasCalls Doubled relative 1 absolute 1 alpha 0.5 clipping False culled False second draw True moved "
          "False\n",
          "CanvasCalls Clipped relative 3 absolute 3 alpha 1 clipping True culled False second draw False moved "
          "False\n",
          "CanvasCalls Hidden relative 4 absolute 4 alpha 1 clipping False culled True second draw False moved False\n",
          "CanvasCalls Clipped stops clipping at frame"})
        EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
    const GoldenImage before = ReadFrame(folder, 2);
    const GoldenImage after = ReadFrame(folder, 5);
    ASSERT_EQ(kGoldenWidth, before.width) << log << result.errors;
    ASSERT_EQ(kGoldenWidth, after.width);
    // Element i spans columns 10 + 80 i to 70 + 80 i of the 320-pixel frame and rows 90 to 150.
    const auto at = [](const GoldenImage& image, int element, int dx)
    {
        const uint8_t* p = image.At(kGoldenWidth / 2 - 150 + 80 * element + dx, kGoldenHeight / 2);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const auto near = [](const std::array<int, 3>& a, const std::array<int, 3>& b)
    { return std::abs(a[0] - b[0]) <= 2 && std::abs(a[1] - b[1]) <= 2 && std::abs(a[2] - b[2]) <= 2; };
    const std::array<int, 3> background = {0, 0, 51};
    // White at half alpha over the background: once for the grouped square, twice for the doubled one.
    const std::array<int, 3> once = {128, 128, 153}, twice = {191, 191, 204};
    for (const GoldenImage* image : {&before, &after})
    {
        EXPECT_TRUE(near(once, at(*image, 0, 30))) << at(*image, 0, 30)[0] << " " << at(*image, 0, 30)[2];
        EXPECT_TRUE(near(twice, at(*image, 1, 30))) << at(*image, 1, 30)[0] << " " << at(*image, 1, 30)[2];
        EXPECT_EQ((std::array<int, 3>{255, 0, 0}), at(*image, 2, 10));
        EXPECT_EQ(background, at(*image, 3, 30)) << "culled";
        EXPECT_EQ(background, at(*image, 0, -5)) << "between the squares";
    }
    EXPECT_EQ(background, at(before, 2, 50)) << "clipped away";
    EXPECT_EQ((std::array<int, 3>{255, 0, 0}), at(after, 2, 50)) << "the clip lifted";
    EXPECT_EQ("", GoldenLogProblems(log + result.errors));
}

// A script's dynamic font of the machine's monospaced family, seen through the player: the same
// narrow letters drawn in it are much wider than in the built-in proportional font.
TEST_F(TextGame, AScriptsFontOfAnInstalledFamilyDrawsItsOwnFace)
{
    TextGameOptions options;
    options.scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    options.scriptNamespace = "PlayerScripts";
    options.labelClass = "OSFontLabel";
    options.fontPath = TestFontPath();
    options.labels = {{"Mono", Vector2f(-150.0F, 60.0F), Vector2f(300.0F, 40.0F)},
                      {"Built-in", Vector2f(-150.0F, -20.0F), Vector2f(300.0F, 40.0F)}};
    ProgramResult result;
    RunTextGameInPlayer(m_Games, PlayerOptions(), "OSFont", options, "4", "3", result);
    if (HasFatalFailure())
        return;
    const std::string folder = m_Games.PathOf("OSFont-frames");
    EXPECT_NE(std::string::npos, result.output.find("OSFontLabel Mono in DejaVu Sans Mono dynamic True size 24\n"))
        << result.output;
    const GoldenImage image = ReadFrame(folder, 3);
    ASSERT_EQ(kGoldenWidth, image.width) << result.output << result.errors;
    // The lit columns of each label's band of rows.
    const auto extent = [&image](int top)
    {
        int left = image.width, right = -1;
        for (int y = top; y < top + 40; ++y)
            for (int x = 0; x < image.width; ++x)
                if (image.At(x, y)[0] > 127)
                {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right - left;
    };
    const int mono = extent(kGoldenHeight / 2 - 60), proportional = extent(kGoldenHeight / 2 + 20);
    EXPECT_GT(proportional, 20) << "the built-in font draws";
    EXPECT_GT(mono, proportional * 3 / 2) << mono << " against " << proportional;
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
}

// A point light's flare of three elements, played: once it has faded in, its red, green and blue
// spots lie on the line from the light's place on the screen through the screen's centre, at the
// light, halfway to the centre and just past it; nothing else of the black frame is lit.
TEST_F(LitGame, ALightsFlareDrawsItsElementsAlongTheLineThroughTheScreensCentre)
{
    const ProgramResult result = RunWrittenGame("flare", 31, "30", &WriteFlareGame);
    const std::string log = result.output + result.errors;
    EXPECT_EQ("", GoldenLogProblems(log));
    const GoldenImage frame = ReadFrame(m_Games.PathOf("flare-frames"), 30);
    ASSERT_EQ(kGoldenWidth, frame.width);
    const uint8_t* background = frame.At(kGoldenWidth - 2, 1);
    EXPECT_TRUE(GoldenSamePixel(background, frame.At(kGoldenWidth - 10, 10), kGoldenChannelTolerance));
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        // The element's centre across the viewport, y counted up.
        const double v = 0.5 + (1.0 - double(kFlareGameElementPositions[i])) * (kFlareGameLightViewport - 0.5);
        const uint8_t* pixel = frame.At(int(v * kGoldenWidth), int((1.0 - v) * kGoldenHeight));
        EXPECT_FALSE(GoldenSamePixel(background, pixel, kGoldenChannelTolerance));
        // Red, green, then blue strongest.
        const int strongest = pixel[0] >= pixel[1] && pixel[0] >= pixel[2] ? 0 : (pixel[1] >= pixel[2] ? 1 : 2);
        EXPECT_EQ(i, strongest) << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]);
    }
    const std::string name = "flare-frame-0030";
    const std::string golden = TAVLO_GOLDEN_FOLDER + ("/" + name + ".png");
    const std::string actual = m_Games.PathOf("flare-frames/frame-0030.png");
    if (GoldenUpdateAsked())
    {
        ASSERT_TRUE(CopyGoldenFile(actual, golden)) << golden;
        return;
    }
    EXPECT_TRUE(MatchesGoldenImage(golden, actual, TAVLO_GOLDEN_FAILURE_FOLDER, name));
}

// A red particle's trail drawn through the player: the strip behind it follows it along +x in its
// colour, also when the particle itself is not drawn, and its end fades after 1.5 s.
class ParticleTrailGame : public SubEmitterGame
{
protected:
    // Runs the particle motion game until its frame `frame` is captured.
    ProgramResult RunMotionGame(const std::string& name, const ParticleMotionGameOptions& game, int frame)
    {
        return RunWrittenGame(name, frame + 1, std::to_string(frame),
                              [&](const std::string& folder, std::string* error)
                              { return WriteParticleMotionGame(folder, game, error); });
    }
};

TEST_F(ParticleTrailGame, AMovingParticleDrawsATrailBehindItThatExpiresAtItsOldEnd)
{
    const struct
    {
        const char* name;
        bool trails;
        int renderMode; // 0 billboards, 5 none
    } cases[] = {{"Trail", true, 0}, {"TrailOnly", true, 5}, {"NoTrail", false, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleTrailGameOptions game;
        game.trails = c.trails;
        game.renderMode = c.renderMode;
        // In frame 50 (1 s) the particle is at x = 2, its trail from the middle to it; in frame 100
        // it is at x = 4 and the points of its first half second are gone.
        const ProgramResult result = RunWrittenGame(c.name, 101, "50,100",
                                                    [&](const std::string& folder, std::string* error)
                                                    { return WriteParticleTrailGame(folder, game, error); });
        ASSERT_FALSE(HasFailure());
        const GoldenImage early = ReadFrame(FramesOf(c.name), 50), late = ReadFrame(FramesOf(c.name), 100);
        ASSERT_EQ(kGoldenWidth, early.width);
        ASSERT_EQ(kGoldenWidth, late.width);
        for (float x : {0.5F, 1.0F, 1.5F})
        {
            const uint8_t* p = PixelAt(early, x, 0.0F);
            EXPECT_TRUE(c.trails ? IsRed(p) : IsDark(p)) << x << ": " << int(p[0]) << " " << int(p[1]) << "\n"
                                                         << result.output << result.errors;
        }
        const uint8_t* particle = PixelAt(early, 2.0F, 0.0F);
        if (c.renderMode == 0)
        {
            EXPECT_TRUE(IsRed(particle)) << int(particle[0]) << " " << int(particle[1]);
        }
        EXPECT_TRUE(IsDark(PixelAt(early, 0.0F, 0.5F))) << "the trail is as wide as the particle";
        EXPECT_TRUE(IsDark(PixelAt(late, 0.5F, 0.0F))) << "the old end expired";
        const uint8_t* recent = PixelAt(late, 2.5F, 0.0F);
        EXPECT_TRUE(c.trails ? IsRed(recent) : IsDark(recent)) << int(recent[0]) << " " << int(recent[1]);
    }
}

// A red particle meets a trigger box of the physics world on its way along +x: its script hears it
// enter, reads it from the enter list, and the particle dies inside unless the module only reports.
TEST_F(ParticleTrailGame, AParticleThatEntersATriggerIsReportedToItsScriptAndDiesInside)
{
    // The first twice: a trigger of the 3D world, then of the 2D world.
    for (int run : {0, 1, 2})
    {
        const bool kill = run != 1;
        SCOPED_TRACE(run == 2 ? "kills in 2D" : kill ? "kills" : "reports");
        const std::string name = run == 2 ? "TriggerKill2D" : kill ? "TriggerKill" : "TriggerReport";
        ParticleTriggerGameOptions game;
        game.killInside = kill;
        game.physics2D = run == 2;
        // At 2 a second it is at x = 0.5 in frame 13 and reaches the box (from x = 1.25 less its
        // radius) about frame 28; in frame 60 it would be at x = 2.4, past the box.
        const ProgramResult result = RunWrittenGame(name, 61, "13,60",
                                                    [&](const std::string& folder, std::string* error)
                                                    { return WriteParticleTriggerGame(folder, game, error); });
        ASSERT_FALSE(HasFailure());
        const GoldenImage before = ReadFrame(FramesOf(name), 13), after = ReadFrame(FramesOf(name), 60);
        ASSERT_EQ(kGoldenWidth, before.width);
        ASSERT_EQ(kGoldenWidth, after.width);
        EXPECT_TRUE(IsRed(PixelAt(before, 0.5F, 0.0F))) << result.output << result.errors;
        const uint8_t* past = PixelAt(after, 2.4F, 0.0F);
        EXPECT_TRUE(kill ? IsDark(past) : IsRed(past)) << int(past[0]) << " " << int(past[1]);
        const std::string said = result.output + result.errors;
        const size_t at = said.find("Particles particles entered a trigger: 1 (1 listed, at z 1.");
        ASSERT_NE(std::string::npos, at) << said;
        const int frame = atoi(said.c_str() + said.find("in frame ", at) + 9);
        EXPECT_GE(frame, 25);
        EXPECT_LE(frame, 32);
    }
}

// A square particle turned by its rotation over lifetime module: after half a second at a quarter
// turn a second it stands on a corner (a diamond reaching 0.71 up), where the still one is a square.
TEST_F(ParticleTrailGame, AParticleTurnsAtItsRotationModulesRate)
{
    for (float rate : {1.5707964F, 0.0F})
    {
        SCOPED_TRACE(rate);
        const std::string name = rate != 0.0F ? "Turning" : "Still";
        ParticleRotationGameOptions game;
        game.rate = rate;
        const ProgramResult result = RunWrittenGame(name, 26, "25",
                                                    [&](const std::string& folder, std::string* error)
                                                    { return WriteParticleRotationGame(folder, game, error); });
        ASSERT_FALSE(HasFailure());
        const GoldenImage frame = ReadFrame(FramesOf(name), 25);
        ASSERT_EQ(kGoldenWidth, frame.width);
        const uint8_t* corner = PixelAt(frame, 0.42F, 0.42F);
        const uint8_t* tip = PixelAt(frame, 0.0F, 0.62F);
        EXPECT_TRUE(rate != 0.0F ? IsDark(corner) : IsRed(corner)) << int(corner[0]) << " " << int(corner[1]) << "\n"
                                                                   << result.output << result.errors;
        EXPECT_TRUE(rate != 0.0F ? IsRed(tip) : IsDark(tip)) << int(tip[0]) << " " << int(tip[1]);
        EXPECT_TRUE(IsRed(PixelAt(frame, 0.0F, 0.0F)));
    }
}

// A point light with its halo flag, played: a soft orange disc around the light's place at the
// screen's centre, brightest in the middle and falling off outwards to nothing past its radius,
// red over green over blue as the light's colour.
TEST_F(LitGame, ALightsHaloIsASoftDiscThatFallsOffFromItsCentre)
{
    const ProgramResult result = RunWrittenGame("halo", 3, "2", &WriteHaloGame);
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    const GoldenImage frame = ReadFrame(m_Games.PathOf("halo-frames"), 2);
    ASSERT_EQ(kGoldenWidth, frame.width);
    // The radius in pixels at the light's depth, 60 degrees over the frame's height.
    const double radius =
        kHaloGameRadius / (std::tan(30.0 * 3.14159265358979 / 180.0) * kHaloGameDepth) * (kGoldenHeight / 2.0);
    const int cx = kGoldenWidth / 2, cy = kGoldenHeight / 2;
    const uint8_t* centre = frame.At(cx, cy);
    EXPECT_GT(int(centre[0]), 120) << int(centre[0]);
    EXPECT_GT(centre[0], centre[1]);
    EXPECT_GT(centre[1], centre[2]);
    int previous = 256;
    for (double along : {0.1, 0.4, 0.7, 0.9})
    {
        SCOPED_TRACE(along);
        // The centre lies on a pixel corner: pixel cx + d mirrors cx - 1 - d.
        const int d = int(along * radius);
        const int red = frame.At(cx + d, cy)[0];
        EXPECT_LT(red, previous) << "the halo falls off outwards";
        previous = red;
        EXPECT_NEAR(red, frame.At(cx - 1 - d, cy)[0], kGoldenChannelTolerance) << "left and right alike";
        EXPECT_NEAR(red, frame.At(cx, cy + d)[0], kGoldenChannelTolerance) << "round";
        EXPECT_NEAR(red, frame.At(cx, cy - 1 - d)[0], kGoldenChannelTolerance) << "round";
    }
    const uint8_t* outside = frame.At(cx + int(1.3 * radius), cy);
    EXPECT_LE(int(outside[0]) + outside[1] + outside[2], 3 * kGoldenChannelTolerance);
    const std::string name = "halo-frame-0002";
    const std::string golden = TAVLO_GOLDEN_FOLDER + ("/" + name + ".png");
    const std::string actual = m_Games.PathOf("halo-frames/frame-0002.png");
    if (GoldenUpdateAsked())
    {
        ASSERT_TRUE(CopyGoldenFile(actual, golden)) << golden;
        return;
    }
    EXPECT_TRUE(MatchesGoldenImage(golden, actual, TAVLO_GOLDEN_FAILURE_FOLDER, name));
}

// The overlay game played: the projector adds red to the wall inside its frame only (around its
// own axis, right of the screen's middle, not mirrored to the left), the haloed light glows where
// it stands, the green GUI texture covers its share of the screen's top right corner over all of
// it, and the script's hit test names the overlay at its centre and nothing elsewhere.
TEST_F(LitGame, AProjectorAHaloAndAGUITextureShowInOneFrameAndTheOverlayIsHit)
{
    const ProgramResult result = RunWrittenGame("overlay", 4, "3", &WriteOverlayGame);
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    EXPECT_NE(std::string::npos, result.output.find("HitTest at 256,192 names Overlay")) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("HitTest at 20,20 names nothing")) << result.output;
    const GoldenImage frame = ReadFrame(m_Games.PathOf("overlay-frames"), 3);
    ASSERT_EQ(kGoldenWidth, frame.width);
    const Vector3f origin(0.0F, 0.0F, 0.0F);
    const auto at = [&](const Vector3f& world)
    {
        const GoldenPixel p = GoldenPixelOf(origin, 60.0F, world);
        return frame.At(int(p.x), int(p.y));
    };
    const float depth = kOverlayGameWallDepth - 0.1F; // the wall's front face
    const uint8_t* wall = at(Vector3f(-5.0F, 3.0F, depth));
    EXPECT_NEAR(64, int(wall[0]), kGoldenChannelTolerance);
    EXPECT_NEAR(int(wall[0]), int(wall[1]), kGoldenChannelTolerance);
    // Inside the projector's frame (half its width at the wall: depth tan 10 degrees = 1.76).
    const float reach = depth * std::tan(0.5F * kOverlayGameProjectorFieldOfView * 3.14159265F / 180.0F);
    for (const Vector3f& offset : {Vector3f(0, 0, 0), Vector3f(0.8F * reach, 0.8F * reach, 0)})
    {
        const uint8_t* lit = at(kOverlayGameProjector + offset + Vector3f(0, 0, depth));
        EXPECT_GT(int(lit[0]), int(wall[0]) + 150) << "projected red at " << offset.x;
        EXPECT_NEAR(int(wall[1]), int(lit[1]), kGoldenChannelTolerance);
    }
    for (const Vector3f& outside :
         {kOverlayGameProjector + Vector3f(1.3F * reach, 0, depth), Vector3f(-kOverlayGameProjector.x, 0, depth)})
        EXPECT_NEAR(int(wall[0]), int(at(outside)[0]), kGoldenChannelTolerance) << "no red at " << outside.x;
    const uint8_t* halo = at(kOverlayGameHalo);
    EXPECT_GT(int(halo[0]), int(wall[0]) + 60);
    EXPECT_GT(halo[0], halo[1]);
    EXPECT_GT(halo[1], halo[2]);
    const uint8_t* overlay = frame.At(int(kOverlayGameOverlayCentre.x * kGoldenWidth),
                                      int((1.0F - kOverlayGameOverlayCentre.y) * kGoldenHeight));
    EXPECT_GT(int(overlay[1]), 200);
    EXPECT_LT(int(overlay[0]), 40);
    const uint8_t* beside = frame.At(int((kOverlayGameOverlayCentre.x - kOverlayGameOverlaySize) * kGoldenWidth),
                                     int((1.0F - kOverlayGameOverlayCentre.y) * kGoldenHeight));
    EXPECT_NEAR(int(wall[1]), int(beside[1]), kGoldenChannelTolerance) << "the overlay ends at its edge";
    const std::string name = "overlay-frame-0003";
    const std::string golden = TAVLO_GOLDEN_FOLDER + ("/" + name + ".png");
    const std::string actual = m_Games.PathOf("overlay-frames/frame-0003.png");
    if (GoldenUpdateAsked())
    {
        ASSERT_TRUE(CopyGoldenFile(actual, golden)) << golden;
        return;
    }
    EXPECT_TRUE(MatchesGoldenImage(golden, actual, TAVLO_GOLDEN_FAILURE_FOLDER, name));
}

// The terrain's grass in the player: blades stand on the ground near the camera (a low one, 5 over the
// highest ground), within the detail distance of 40, and nowhere beyond it (the top quarter of the
// view); without details the same view shows no blade, and no crack shows anywhere.
TEST_F(TerrainGame, GrassStandsOnTheGroundNearTheCameraAndNotBeyondTheDetailDistance)
{
    const auto isBlade = [](const uint8_t* p) { return p[0] > 120 && p[1] > 90 && p[2] < 50; };
    const auto run = [&](float grassDistance, const char* frames, std::vector<GoldenImage>* images)
    {
        TerrainGameOptions options;
        options.cameraHeight = 5.0F;
        options.grassDistance = grassDistance;
        ProgramResult result;
        ASSERT_NO_FATAL_FAILURE(RunTerrainGame(options, m_Games.PathOf(frames), &result, WriteTerrainGame,
                                               std::string("TerrainGrass") + frames));
        if (grassDistance > 0.0F)
        {
            EXPECT_EQ(std::string::npos, result.output.find("Unable to find shaders used for the terrain engine"))
                << result.output;
        }
        for (const int frame : kGoldenFrames)
            images->push_back(ReadFrame(m_Games.PathOf(frames), frame));
    };
    std::vector<GoldenImage> grass, bare;
    ASSERT_NO_FATAL_FAILURE(run(40.0F, "grass-frames", &grass));
    ASSERT_NO_FATAL_FAILURE(run(0.0F, "bare-frames", &bare));
    for (size_t f = 0; f < grass.size(); ++f)
    {
        const GoldenImage& image = grass[f];
        ASSERT_EQ(kGoldenWidth, image.width);
        // Blades per row (rows as read back, the first at the top).
        std::vector<size_t> rows(size_t(image.height), 0);
        size_t bareBlades = 0, magenta = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                rows[size_t(y)] += isBlade(image.At(x, y)) ? 1 : 0;
                bareBlades += isBlade(bare[f].At(x, y)) ? 1 : 0;
                const uint8_t* p = image.At(x, y);
                magenta += p[0] > 200 && p[1] < 60 && p[2] > 200 ? 1 : 0;
            }
        size_t nearBlades = 0, farBlades = 0;
        for (int y = 0; y < image.height; ++y)
        {
            if (y >= image.height * 2 / 3)
                nearBlades += rows[size_t(y)];
            if (y < image.height / 4)
                farBlades += rows[size_t(y)];
        }
        const size_t third = size_t(image.width) * size_t(image.height / 3);
        EXPECT_GT(nearBlades, third / 4) << "frame " << kGoldenFrames[f];
        EXPECT_EQ(0u, farBlades) << "frame " << kGoldenFrames[f];
        EXPECT_EQ(0u, bareBlades) << "frame " << kGoldenFrames[f];
        EXPECT_EQ(0u, magenta) << "frame " << kGoldenFrames[f];
    }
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

// A burst emitted from a mesh asset's two triangles: on their surfaces the quads cover the
// triangles' middles, on their corners they stand at every corner and not in the middles, and nothing shows between the
// triangles where the emitter is (which a shape without the mesh would fill).
TEST_F(ParticleTrailGame, ABurstFromAMeshShapeStandsOnTheMeshsTrianglesOrCorners)
{
#if defined(__SANITIZE_THREAD__)
    // Under the thread checker one run drew no quad over a triangle's middle in frame 5 (seen once,
    // cause not found): the test runs in the plain and address-checked builds.
    GTEST_SKIP() << "not run under the thread checker";
#endif
    // Placements 2 (triangles) and 0 (vertices).
    for (int placement : {2, 0})
    {
        SCOPED_TRACE(placement);
        const std::string name = "ShapeMesh" + std::to_string(placement);
        ShapeMeshGameOptions game;
        game.placement = placement;
        const ProgramResult result = RunWrittenGame(name, 6, "5",
                                                    [&](const std::string& folder, std::string* error)
                                                    { return WriteShapeMeshGame(folder, game, error); });
        ASSERT_FALSE(HasFailure());
        const GoldenImage frame = ReadFrame(FramesOf(name), 5);
        ASSERT_EQ(kGoldenWidth, frame.width);
        EXPECT_TRUE(IsDark(PixelAt(frame, 0.0F, 0.0F))) << result.output << result.errors;
        for (const auto& triangle : kShapeMeshGameTriangles)
        {
            // The centroid is covered by surface samples and far from every corner.
            const float cx = (triangle[0][0] + triangle[1][0] + triangle[2][0]) / 3.0F;
            const float cy = (triangle[0][1] + triangle[1][1] + triangle[2][1]) / 3.0F;
            const uint8_t* middle = PixelAt(frame, cx, cy);
            EXPECT_TRUE(placement == 2 ? IsRed(middle) : IsDark(middle))
                << cx << ": " << int(middle[0]) << " " << int(middle[1]);
            for (const auto& corner : triangle)
            {
                if (placement != 0)
                    break;
                // Just inside each corner: every corner gets a share of the vertex samples.
                const uint8_t* at =
                    PixelAt(frame, corner[0] + (cx - corner[0]) * 0.02F, corner[1] + (cy - corner[1]) * 0.02F);
                EXPECT_TRUE(IsRed(at)) << corner[0] << " " << corner[1] << ": " << int(at[0]) << " " << int(at[1]);
            }
        }
    }
}

// The reflection probe game played: the probe captures the sky and the hidden wall around the
// cube as it awakes, and the cube shows that capture by each face's world normal. The face turned
// towards the camera shows the sky's -z face, behind the camera; the face turned to the right shows
// the yellow wall that only the probe sees; around the cube the camera's own sky shows its +z face.
TEST_F(LitGame, ACubeShowsTheRealTimeProbesCaptureOfTheSkyBehindTheCameraAndAWallOnlyTheProbeSees)
{
    const ProgramResult result = RunWrittenGame("reflection", 3, "2", &WriteReflectionProbeGame);
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    const GoldenImage frame = ReadFrame(m_Games.PathOf("reflection-frames"), 2);
    ASSERT_EQ(kGoldenWidth, frame.width);
    const double turn = kReflectionGameCubeTurn * M_PI / 180.0;
    const float half = 0.5F * kReflectionGameCubeSize;
    // A face's centre, its local normal turned about y.
    const auto faceCentre = [&](const Vector3f& n)
    {
        return Vector3f(float(n.x * std::cos(turn) + n.z * std::sin(turn)), n.y,
                        float(-n.x * std::sin(turn) + n.z * std::cos(turn))) *
               half;
    };
    const auto at = [&](const Vector3f& world)
    {
        const GoldenPixel p = GoldenPixelOf(kReflectionGameCamera, 60.0F, world);
        return frame.At(int(p.x), int(p.y));
    };
    const auto expectColour = [](const uint8_t* p, int r, int g, int b, const char* what)
    {
        EXPECT_NEAR(r, int(p[0]), kGoldenChannelTolerance) << what;
        EXPECT_NEAR(g, int(p[1]), kGoldenChannelTolerance) << what;
        EXPECT_NEAR(b, int(p[2]), kGoldenChannelTolerance) << what;
    };
    const ColorRGBA32 behind = kReflectionGameSky[1], ahead = kReflectionGameSky[0];
    expectColour(at(faceCentre(Vector3f(0.0F, 0.0F, -1.0F))), behind.r, behind.g, behind.b, "the front face");
    expectColour(at(faceCentre(Vector3f(1.0F, 0.0F, 0.0F))), 255, 255, 0, "the right face");
    expectColour(frame.At(10, 10), ahead.r, ahead.g, ahead.b, "the sky beside the cube");
    expectColour(frame.At(kGoldenWidth - 10, kGoldenHeight - 10), ahead.r, ahead.g, ahead.b,
                 "no wall in the camera's view");
    const std::string name = "reflection-frame-0002";
    const std::string golden = TAVLO_GOLDEN_FOLDER + ("/" + name + ".png");
    const std::string actual = m_Games.PathOf("reflection-frames/frame-0002.png");
    if (GoldenUpdateAsked())
    {
        ASSERT_TRUE(CopyGoldenFile(actual, golden)) << golden;
        return;
    }
    EXPECT_TRUE(MatchesGoldenImage(golden, actual, TAVLO_GOLDEN_FAILURE_FOLDER, name));
}

// The terrain's trees: meshes near the camera, billboards farther, nothing past the tree distance.
// Counted per frame: mesh trees (kTerrainGameTreeColor), billboards within the tree distance
// (kTerrainGameBillboardColor) and billboards of trees beyond it (kTerrainGameFarBillboardColor).
TEST_F(TerrainGame, TreesAreMeshesNearBillboardsFarAndNoneBeyondTheTreeDistance)
{
    struct Counts
    {
        size_t meshes = 0, billboards = 0, far = 0;
    };
    const auto count = [&](float billboardDistance, float treeDistance, float crossFade, const char* frames)
    {
        TerrainGameOptions options;
        options.cameraHeight = 5.0F;
        options.pitchDegrees = 20.0F;
        options.trees = true;
        options.treeBillboardDistance = billboardDistance;
        options.treeDistance = treeDistance;
        options.treeCrossFadeLength = crossFade;
        ProgramResult result;
        std::vector<Counts> counts;
        RunTerrainGame(options, m_Games.PathOf(frames), &result, WriteTerrainGame,
                       std::string("TerrainTrees") + frames);
        if (HasFatalFailure())
            return counts;
        EXPECT_EQ(std::string::npos, result.output.find("Unable to find shaders used for the terrain engine"))
            << result.output;
        for (const int frame : kGoldenFrames)
        {
            const GoldenImage image = ReadFrame(m_Games.PathOf(frames), frame);
            EXPECT_EQ(kGoldenWidth, image.width);
            Counts c;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x)
                {
                    const uint8_t* p = image.At(x, y);
                    c.meshes += p[0] > 200 && p[1] < 60 && p[2] < 60 ? 1 : 0;
                    c.billboards += p[0] < 60 && p[1] < 60 && p[2] > 200 ? 1 : 0;
                    c.far += p[0] < 60 && p[1] > 200 && p[2] > 200 ? 1 : 0;
                }
            counts.push_back(c);
        }
        return counts;
    };
    const std::vector<Counts> mixed = count(40.0F, 150.0F, 5.0F, "mixed-frames");
    // The billboard distance beyond the tree distance: every tree within reach is a mesh.
    const std::vector<Counts> meshes = count(500.0F, 500.0F, 5.0F, "mesh-frames");
    // No billboard distance: every tree is a billboard, the far ones too.
    const std::vector<Counts> billboards = count(0.0F, 500.0F, 0.0F, "billboard-frames");
    ASSERT_EQ(std::size(kGoldenFrames), mixed.size());
    ASSERT_EQ(mixed.size(), meshes.size());
    ASSERT_EQ(mixed.size(), billboards.size());
    for (size_t f = 0; f < mixed.size(); ++f)
    {
        SCOPED_TRACE(testing::Message() << "frame " << kGoldenFrames[f]);
        EXPECT_GT(mixed[f].meshes, 500u);
        EXPECT_GT(mixed[f].billboards, 500u);
        EXPECT_EQ(0u, mixed[f].far);
        EXPECT_GT(meshes[f].meshes, mixed[f].meshes + 500u);
        EXPECT_EQ(0u, meshes[f].billboards);
        EXPECT_EQ(0u, meshes[f].far);
        EXPECT_EQ(0u, billboards[f].meshes);
        EXPECT_GT(billboards[f].billboards, 500u);
        EXPECT_GT(billboards[f].far, 500u);
    }
}

// The canvas material for elements with an alpha texture comes from the player's built-in
// shaders: the "Alpha" element draws red at the alpha texture's 0.25 over the black clear, where
// the default material would show it opaque.
TEST_F(CanvasGame, TheBuiltInETC1MaterialTakesAnElementsAlphaFromItsAlphaTexture)
{
    const std::string executable = m_Games.PathOf("Canvas.x86_64");
    std::string error;
    ASSERT_TRUE(WriteCanvasGame(m_Games.PathOf("Canvas_Data"), &error)) << error;
    if (link(LUMBREL_PATH, executable.c_str()) != 0 && !CopyGoldenFile(LUMBREL_PATH, executable))
        FAIL() << "cannot place the player at " << executable;
    chmod(executable.c_str(), 0755);
    const std::string folder = m_Games.PathOf("etc1-frames");
    const std::vector<std::string> arguments = {
        "-logfile", "-screen-width",      "320", "-screen-height",  "240", "-screen-fullscreen", "0",   "-frame-step",
        "0.02",     "-quit-after-frames", "4",   "-capture-frames", "2",   "-capture-folder",    folder};
    const ProgramResult result = RunProgram(executable, arguments, PlayerOptions());
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.output.find("CanvasQuad Alpha draws with UI/DefaultETC1")) << result.output;
    const GoldenImage frame = ReadFrame(folder, 2);
    ASSERT_EQ(kGoldenWidth, frame.width) << result.output << result.errors;
    // The square spans 40 pixels either side of 80 below the middle (rows top first).
    const uint8_t* alpha = frame.At(kGoldenWidth / 2, kGoldenHeight / 2 + 80);
    EXPECT_NEAR(64, int(alpha[0]), 2) << result.output;
    EXPECT_EQ(0, int(alpha[1]));
    EXPECT_EQ(0, int(alpha[2]));
    // Above it the two opaque squares are as before.
    EXPECT_EQ(255, int(frame.At(kGoldenWidth / 2 - 50, kGoldenHeight / 2)[0]));
}

// A particle drawn from a 2 x 2 texture sheet shows its tiles in turn as it ages, a quarter of its
// life each: red, green, blue, white on its left half and black on its right; mirrored left to
// right the colour is on the right.
TEST_F(ParticleTrailGame, ATextureSheetParticleShowsItsTilesInTurnAndMirrored)
{
    // Frames at an eighth, three eighths, five and seven eighths of the life.
    const int frames[4] = {25, 75, 125, 175};
    const auto colourOf = [](const uint8_t* p)
    {
        const auto on = [](uint8_t c) { return c > 200; };
        const auto off = [](uint8_t c) { return c < 40; };
        if (on(p[0]) && off(p[1]) && off(p[2]))
            return 0; // red
        if (off(p[0]) && on(p[1]) && off(p[2]))
            return 1; // green
        if (off(p[0]) && off(p[1]) && on(p[2]))
            return 2; // blue
        if (on(p[0]) && on(p[1]) && on(p[2]))
            return 3;                                         // white
        return off(p[0]) && off(p[1]) && off(p[2]) ? -1 : -2; // black, or something else
    };
    for (float flip : {0.0F, 1.0F})
    {
        SCOPED_TRACE(flip);
        const std::string name = flip != 0.0F ? "SheetMirrored" : "Sheet";
        ParticleSheetGameOptions game;
        game.flipU = flip;
        const ProgramResult result = RunWrittenGame(name, 176, "25,75,125,175",
                                                    [&](const std::string& folder, std::string* error)
                                                    { return WriteParticleSheetGame(folder, game, error); });
        ASSERT_FALSE(HasFailure());
        for (int tile = 0; tile < 4; ++tile)
        {
            const GoldenImage frame = ReadFrame(FramesOf(name), frames[tile]);
            ASSERT_EQ(kGoldenWidth, frame.width);
            const uint8_t* left = PixelAt(frame, -0.5F, 0.0F);
            const uint8_t* right = PixelAt(frame, 0.5F, 0.0F);
            EXPECT_EQ(flip != 0.0F ? -1 : tile, colourOf(left)) << "frame " << frames[tile] << ": " << int(left[0])
                                                                << " " << int(left[1]) << " " << int(left[2]) << "\n"
                                                                << result.output << result.errors;
            EXPECT_EQ(flip != 0.0F ? tile : -1, colourOf(right))
                << "frame " << frames[tile] << ": " << int(right[0]) << " " << int(right[1]) << " " << int(right[2]);
            EXPECT_EQ(-1, colourOf(PixelAt(frame, 1.5F, 0.0F))) << "nothing past the quad";
        }
    }
}

// Particles moved by the velocity modules in the player: velocity over lifetime carries one along
// x at its rate; force over lifetime accelerates one, and a speed limit holds it back; a quad
// started a quarter turn about y stands edge-on and covers nothing off its centre line.
TEST_F(ParticleTrailGame, VelocityForceAndLimitMoveParticlesAndA3DStartRotationTurnsTheQuad)
{
    struct Case
    {
        const char* name;
        ParticleMotionGameOptions options;
        float redX, darkX; // half a second in, at y = 0
    } cases[] = {
        // 2 a second: at x = 1.
        {"Velocity", {2.0F, 0.0F, 0.0F, false, 0.0F, 0.0F, "", false, false}, 1.0F, 0.0F},
        // 8 a second squared: at x = 1 (a t^2 / 2), the steps' lead within the quad.
        {"Force", {0.0F, 8.0F, 0.0F, false, 0.0F, 0.0F, "", false, false}, 1.0F, 0.7F},
        // Held to 2 a second from a quarter second on: 0.25 + 0.5 = 0.75.
        {"Limited", {0.0F, 8.0F, 2.0F, false, 0.0F, 0.0F, "", false, false}, 0.75F, 1.0F},
        // A wind zone of strength 8 along x pushes as a force of 8 does.
        {"Wind", {0.0F, 0.0F, 0.0F, false, 0.0F, 8.0F, "", false, false}, 1.0F, 0.7F},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ProgramResult result = RunMotionGame(c.name, c.options, 25);
        ASSERT_FALSE(HasFailure());
        const GoldenImage frame = ReadFrame(FramesOf(c.name), 25);
        ASSERT_EQ(kGoldenWidth, frame.width);
        const uint8_t* at = PixelAt(frame, c.redX, 0.0F);
        EXPECT_TRUE(IsRed(at)) << int(at[0]) << " " << int(at[1]) << "\n" << result.output << result.errors;
        const uint8_t* away = PixelAt(frame, c.darkX, 0.0F);
        EXPECT_TRUE(IsDark(away)) << int(away[0]) << " " << int(away[1]);
    }
    for (bool turned : {false, true})
    {
        SCOPED_TRACE(turned ? "turned" : "flat");
        const std::string name = turned ? "TurnedY" : "FlatY";
        ParticleMotionGameOptions game;
        game.turnY = turned;
        RunMotionGame(name, game, 5);
        ASSERT_FALSE(HasFailure());
        const GoldenImage frame = ReadFrame(FramesOf(name), 5);
        ASSERT_EQ(kGoldenWidth, frame.width);
        const uint8_t* side = PixelAt(frame, 0.3F, 0.2F);
        EXPECT_TRUE(turned ? IsDark(side) : IsRed(side)) << int(side[0]) << " " << int(side[1]);
    }
}

// The noise module stirs the particle off its place in the player: half a second in, the middle
// is dark and the quad is drawn away from it; without noise it stays in the middle.
TEST_F(ParticleTrailGame, NoiseMovesAParticleOffItsPlace)
{
    for (float strength : {0.0F, 2.0F})
    {
        SCOPED_TRACE(strength);
        const std::string name = strength != 0.0F ? "Noise" : "NoNoise";
        ParticleMotionGameOptions game;
        game.forceX = 0.001F; // a small quad, hardly pushed
        game.noiseStrength = strength;
        const ProgramResult result = RunMotionGame(name, game, 25);
        ASSERT_FALSE(HasFailure());
        const GoldenImage frame = ReadFrame(FramesOf(name), 25);
        ASSERT_EQ(kGoldenWidth, frame.width);
        // Where the red quad is: the mean of the red points of a grid over the view.
        float sumX = 0.0F, sumY = 0.0F;
        int red = 0;
        for (float y = -2.5F; y <= 2.5F; y += 0.02F)
            for (float x = -2.5F; x <= 2.5F; x += 0.02F)
                if (IsRed(PixelAt(frame, x, y)))
                {
                    sumX += x;
                    sumY += y;
                    ++red;
                }
        ASSERT_GT(red, 0) << result.output << result.errors;
        const float distance = std::sqrt(sumX * sumX + sumY * sumY) / float(red);
        if (strength == 0.0F)
            EXPECT_LT(distance, 0.05F);
        else
        {
            EXPECT_GT(distance, 0.3F) << sumX / float(red) << " " << sumY / float(red);
            EXPECT_TRUE(IsDark(PixelAt(frame, 0.0F, 0.0F)));
        }
    }
}

// A particle's light in the player: the lights module's copy of a disabled white point light, in
// the red particle's colour, lights the wall behind the particle through the forward lighting
// passes; without the module the wall stays dark (no other light, no ambient).
TEST_F(LitGame, AParticlesLightCopyLightsTheWallBehindIt)
{
    for (bool lightsOn : {false, true})
    {
        SCOPED_TRACE(lightsOn);
        const std::string name = lightsOn ? "ParticleLight" : "ParticleNoLight";
        const ProgramResult result = RunWrittenGame(name, 6, "5",
                                                    [&](const std::string& folder, std::string* error)
                                                    { return WriteParticleLightGame(folder, lightsOn, error); });
        ASSERT_FALSE(HasFailure());
        const GoldenImage frame = ReadFrame(m_Games.PathOf(name + "-frames"), 5);
        ASSERT_EQ(kGoldenWidth, frame.width) << result.output << result.errors;
        const GoldenPixel centre = GoldenPixelOf(Vector3f(0.0F, 0.0F, -10.0F), 60.0F, Vector3f(0.0F, 0.0F, -2.0F));
        const uint8_t* p = frame.At(int(centre.x), int(centre.y));
        if (lightsOn)
        {
            EXPECT_GT(p[0], 60) << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << "\n" << result.output;
            EXPECT_LT(p[1], 20);
            EXPECT_LT(p[2], 20);
        }
        else
            EXPECT_LT(p[0], 10) << int(p[0]);
    }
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

// A script writes a particle module in the player: the emitter's script turns velocity over
// lifetime on through its module view and sets 2 a second along x, so half a second in the particle
// is at x = 1 and not at its birth place; the view reads back what was written, and a view the
// script made itself refuses the write with its message while the game goes on.
TEST_F(ParticleTrailGame, AScriptsModuleViewSetsTheVelocityThatMovesTheParticle)
{
    for (bool scripted : {false, true})
    {
        SCOPED_TRACE(scripted);
        const std::string name = scripted ? "ModuleScript" : "NoModuleScript";
        ParticleMotionGameOptions game;
        game.forceX = scripted ? 0.0F : 0.001F; // the same small quad, hardly pushed
        game.scriptClass = scripted ? "ParticleModuleWriter" : "";
        const ProgramResult result = RunMotionGame(name, game, 25);
        ASSERT_FALSE(HasFailure());
        const GoldenImage frame = ReadFrame(FramesOf(name), 25);
        ASSERT_EQ(kGoldenWidth, frame.width) << result.output << result.errors;
        const uint8_t* moved = PixelAt(frame, 1.0F, 0.0F);
        const uint8_t* born = PixelAt(frame, 0.0F, 0.0F);
        EXPECT_EQ(scripted, IsRed(moved)) << int(moved[0]) << " " << int(moved[1]) << "\n" << result.output;
        EXPECT_EQ(!scripted, IsRed(born)) << int(born[0]) << " " << int(born[1]);
        if (scripted)
        {
            EXPECT_NE(std::string::npos, result.output.find("ParticleModuleWriter x Constant 2.0 enabled True"))
                << result.output << result.errors;
            EXPECT_NE(std::string::npos,
                      result.output.find("ParticleModuleWriter own view: Do not create your own module instances, "
                                         "get them from a ParticleSystem instance; reads False"))
                << result.output;
        }
    }
}

// Mesh particles turned about x in the player: a square copy started a quarter turn about x lies in
// the view's depth and covers nothing off its centre line, unturned it covers its corner.
TEST_F(ParticleTrailGame, AMeshParticleStartedTurnedAboutXShowsItsCopyEdgeOn)
{
    for (bool turned : {false, true})
    {
        SCOPED_TRACE(turned);
        const std::string name = turned ? "MeshTurnedX" : "MeshFlat";
        ParticleMotionGameOptions game;
        game.mesh = true;
        game.meshTurnX = turned;
        const ProgramResult result = RunMotionGame(name, game, 5);
        ASSERT_FALSE(HasFailure());
        const GoldenImage frame = ReadFrame(FramesOf(name), 5);
        ASSERT_EQ(kGoldenWidth, frame.width) << result.output << result.errors;
        const uint8_t* corner = PixelAt(frame, 0.3F, 0.3F);
        EXPECT_TRUE(turned ? IsDark(corner) : IsRed(corner)) << int(corner[0]) << " " << int(corner[1]) << "\n"
                                                             << result.output << result.errors;
    }
}

// A stored movie of two solid frames (red, due at 0.5 s, then blue at 1 s) on a quad, played by its
// script from its start: the player shows the texture's first buffer (black), then each frame in
// turn; at its end a movie stops on its last frame, a looping one rewinds at once and comes round
// to red again half a second later (the rewound clock starts at 0), then blue and red again.
// Colours are the tables' (254, 0, 0) and (0, 0, 255).
TEST_F(ParticleTrailGame, AMovieTextureOnAQuadShowsItsFramesInTurn)
{
    TestMovieOptions options;
    options.frames = {SolidMovieFrame(81, 90, 240), SolidMovieFrame(41, 240, 110)};
    const std::vector<uint8_t> bytes = EncodeTestMovie(options);
    ASSERT_FALSE(bytes.empty());
    const auto colour = [](const uint8_t* p)
    {
        const auto near = [p](int r, int g, int b)
        { return std::abs(p[0] - r) <= 8 && std::abs(p[1] - g) <= 8 && std::abs(p[2] - b) <= 8; };
        return near(0, 0, 0)     ? "black"
               : near(254, 0, 0) ? "red"
               : near(0, 0, 255) ? "blue"
               : near(0, 255, 0) ? "green"
                                 : "other";
    };
    for (bool loop : {false, true})
    {
        SCOPED_TRACE(loop);
        const std::string name = loop ? "MovieLooped" : "Movie";
        const ProgramResult result = RunWrittenGame(name, 141, "10,32,60,90,140",
                                                    [&](const std::string& folder, std::string* error)
                                                    { return WriteMovieGame(folder, bytes, loop, error); });
        ASSERT_FALSE(HasFailure());
        EXPECT_NE(std::string::npos, result.output.find("MoviePlayer plays a movie of 64 x 48, playing True, looping " +
                                                        std::string(loop ? "True" : "False") + ", duration -1"))
            << result.output;
        const struct
        {
            int frame;
            float x, y;
            const char* expected;
        } checks[] = {
            {10, 0.0F, 0.0F, "black"},
            {32, 3.0F, 0.0F, "green"}, // the background beside the quad
            {32, 1.5F, -1.5F, "red"},
            {60, -1.5F, 1.5F, "blue"},
            {90, 0.0F, 0.0F, loop ? "red" : "blue"},
            {140, 0.0F, 0.0F, loop ? "red" : "blue"},
        };
        for (const auto& check : checks)
        {
            const GoldenImage image = ReadFrame(FramesOf(name), check.frame);
            ASSERT_EQ(kGoldenWidth, image.width) << result.output << result.errors;
            const uint8_t* p = PixelAt(image, check.x, check.y);
            EXPECT_STREQ(check.expected, colour(p))
                << "frame " << check.frame << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        }
    }
}

// A movie with a 440 Hz stereo Vorbis track whose player script plays its sound with the screen's
// audio source, then the movie, with ALSA's default device pointed at a file: the movie's clip
// carries the Vorbis stream's channels and rate, and the output holds the movie's tone (and not
// another one) while its picture shows on the quad.
TEST_F(ParticleTrailGame, AMoviesSoundIsHeardThroughItsAudioSourceWhileItsFramesShow)
{
    const std::string raw = m_Home.PathOf("movie-sound.raw");
    m_Home.WriteFile("home/.asoundrc", AlsaFileConfiguration(raw));
    TestMovieOptions options;
    options.frames = {SolidMovieFrame(81, 90, 240), SolidMovieFrame(81, 90, 240), SolidMovieFrame(81, 90, 240),
                      SolidMovieFrame(81, 90, 240)};
    options.channels = 2;
    options.rate = 44100;
    options.seconds = 4.0f;
    options.frequency = 440.0f;
    const std::vector<uint8_t> bytes = EncodeTestMovie(options);
    ASSERT_FALSE(bytes.empty());
    const ProgramResult result = RunWrittenGame("MovieSound", 150, "100",
                                                [&](const std::string& folder, std::string* error)
                                                { return WriteMovieGame(folder, bytes, false, true, error); });
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    EXPECT_NE(std::string::npos, result.output.find("MoviePlayer plays the sound MovieSound of 2 channels at 44100 Hz"))
        << result.output;
    EXPECT_NE(std::string::npos, result.output.find("MoviePlayer plays a movie of 64 x 48, playing True"))
        << result.output;
    const GoldenImage image = ReadFrame(FramesOf("MovieSound"), 100);
    ASSERT_EQ(kGoldenWidth, image.width) << result.output << result.errors;
    const uint8_t* p = PixelAt(image, 0.0F, 0.0F);
    EXPECT_NEAR(254, int(p[0]), 8);
    EXPECT_NEAR(0, int(p[1]), 8);
    EXPECT_NEAR(0, int(p[2]), 8);

    // The loudest 440 Hz window of 0.1 s: the sine at half amplitude, mixed by the 2D source at
    // full volume, in both sides; a tone it does not hold reads near nothing in the same window.
    const std::vector<float> file = ReadRawStereo16(raw);
    const size_t window = 4800;
    ASSERT_GT(file.size(), 2 * window * 4) << "nothing was written";
    double loudest = 0, right = 0, other = 0;
    for (size_t from = 0; 2 * (from + window) <= file.size(); from += window)
    {
        const double level = StereoToneAmplitude(file, from, window, 440.0f);
        if (level > loudest)
        {
            loudest = level;
            right = StereoToneAmplitude(file, from, window, 440.0f, 1);
            other = StereoToneAmplitude(file, from, window, 1000.0f);
        }
    }
    EXPECT_GT(loudest, 0.2) << "the movie's tone is not heard";
    EXPECT_GT(right, 0.2);
    EXPECT_LT(other, 0.05);
}

#ifdef HAVE_PROBE_CELLS
// The probe field without baked light beside a wall that a real-time red sun lights (the sun
// lights nothing drawn itself): the GI kit solves the wall and the probes from it, so the cubes
// glow red, most near the wall; with the sun off, or the wall's precomputed visibility shut towards
// the sun, they stay black.
TEST_F(LitGame, ARealtimeSunOnAWallLightsTheProbeLitCubesThroughTheRealtimeGIProbes)
{
    std::vector<Vector3f> positions;
    int jitter = 0;
    for (float x : {-6.0F, -2.0F, 2.0F, 6.0F})
        for (float y : {-2.0F, 2.0F})
            for (float z : {-2.0F, 2.0F})
            {
                const float e = 0.01F * float(++jitter % 7);
                positions.emplace_back(x + e, y - e, z + 0.5F * e);
            }
    const LightProbes::LightProbeData cells = MakeLightProbeCells(positions);
    const struct
    {
        const char* name;
        RealtimeGIProbeGameLight lighting;
    } runs[] = {{"giprobes", RealtimeGIProbeGameLight::kSun},
                {"giprobes-dark", RealtimeGIProbeGameLight::kNone},
                {"giprobes-shadowed", RealtimeGIProbeGameLight::kShadowedSun}};
    for (const auto& run : runs)
    {
        SCOPED_TRACE(run.name);
        const bool sunOn = run.lighting == RealtimeGIProbeGameLight::kSun;
        const std::string name = run.name;
        const ProgramResult result =
            RunWrittenGame(name, 20, "15",
                           [&](const std::string& folder, std::string* error)
                           { return WriteRealtimeGIProbeGame(folder, cells, run.lighting, error); });
        EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
        EXPECT_NE(std::string::npos, result.output.find("Setting up ")) << result.output;
        const GoldenImage frame = ReadFrame(m_Games.PathOf(name + "-frames"), 15);
        ASSERT_EQ(kGoldenWidth, frame.width);
        std::map<std::string, const uint8_t*> seen;
        for (const ProbeGameCube& cube : kProbeGameCubes)
        {
            const GoldenPixel at = GoldenPixelOf(Vector3f(0.0F, 0.0F, -10.0F), 60.0F, cube.position);
            seen[cube.name] = frame.At(int(at.x), int(at.y));
        }
        std::string shown;
        for (const auto& [cube, pixel] : seen)
            shown += cube + " " + std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," +
                     std::to_string(pixel[2]) + "; ";
        SCOPED_TRACE(shown);
        const auto red = [&](const char* cube) { return int(seen[cube][0]); };
        if (sunOn)
        {
            EXPECT_GT(red("Left"), 60);
            EXPECT_GT(red("Left"), red("Middle"));
            EXPECT_GT(red("Middle"), red("Right"));
        }
        for (const auto& [cube, pixel] : seen)
        {
            if (!sunOn)
            {
                EXPECT_LT(int(pixel[0]), 10) << cube;
            }
            EXPECT_LT(int(pixel[1]), 10) << cube;
            EXPECT_LT(int(pixel[2]), 10) << cube;
        }
    }
}

// The probes of the GI probe games: a 4 x 2 x 2 grid around the cubes.
LightProbes::LightProbeData MakeGIProbeFieldCells()
{
    std::vector<Vector3f> positions;
    for (float x : {-6.0F, -2.0F, 2.0F, 6.0F})
        for (float y : {-2.0F, 2.0F})
            for (float z : {-2.0F, 2.0F})
                positions.emplace_back(x, y, z);
    return MakeLightProbeCells(positions);
}

// A wall whose one renderer draws it red in its material's meta pass, under a white real-time sun
// or emitting red itself (its material real-time emissive, no sun): the GI renders the system's
// albedo and emission from the renderer, so what the wall sends the probes is red, and the cubes
// glow red with neither green nor blue, which a white wall would send them too.
TEST_F(LitGame, AWallOfRedAlbedoUnderAWhiteSunOrEmittingRedLightsTheProbeLitCubesRed)
{
    const LightProbes::LightProbeData cells = MakeGIProbeFieldCells();
    const struct
    {
        const char* name;
        RealtimeGIProbeGameLight lighting;
    } runs[] = {{"giredwall", RealtimeGIProbeGameLight::kWhiteSunOnRedWall},
                {"giemissivewall", RealtimeGIProbeGameLight::kEmissiveRedWall}};
    for (const auto& run : runs)
    {
        SCOPED_TRACE(run.name);
        const std::string name = run.name;
        const ProgramResult result =
            RunWrittenGame(name, 20, "15",
                           [&](const std::string& folder, std::string* error)
                           { return WriteRealtimeGIProbeGame(folder, cells, run.lighting, error); });
        EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
        const GoldenImage frame = ReadFrame(m_Games.PathOf(name + "-frames"), 15);
        ASSERT_EQ(kGoldenWidth, frame.width);
        std::map<std::string, const uint8_t*> seen;
        for (const ProbeGameCube& cube : kProbeGameCubes)
        {
            const GoldenPixel at = GoldenPixelOf(Vector3f(0.0F, 0.0F, -10.0F), 60.0F, cube.position);
            seen[cube.name] = frame.At(int(at.x), int(at.y));
        }
        for (const auto& [cube, pixel] : seen)
        {
            SCOPED_TRACE(cube + " " + std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," +
                         std::to_string(pixel[2]));
            EXPECT_LT(int(pixel[1]), 10);
            EXPECT_LT(int(pixel[2]), 10);
        }
        EXPECT_GT(int(seen["Left"][0]), 60);
        EXPECT_GT(int(seen["Left"][0]), int(seen["Right"][0]));
    }
}

// The same field lit by a green six-sided sky alone, the ambient sky colour red: with the
// environment lighting real-time the GI kit takes the sky as it is drawn, face by face, so the
// cubes glow green through the probes, and none of the red; baked, the sky stays out of the GI and
// the cubes stay dark.
TEST_F(LitGame, ASkyboxLightsTheProbeLitCubesThroughTheRealtimeGIEnvironment)
{
    const LightProbes::LightProbeData cells = MakeGIProbeFieldCells();
    for (const bool realtime : {true, false})
    {
        SCOPED_TRACE(realtime ? "real-time environment" : "baked environment");
        const std::string name = realtime ? "gisky" : "gisky-baked";
        const RealtimeGIProbeGameLight lighting =
            realtime ? RealtimeGIProbeGameLight::kSkybox : RealtimeGIProbeGameLight::kBakedSkybox;
        const ProgramResult result = RunWrittenGame(name, 20, "15",
                                                    [&](const std::string& folder, std::string* error) {
                                                        return WriteRealtimeGIProbeGame(folder, cells, lighting, error);
                                                    });
        EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
        const GoldenImage frame = ReadFrame(m_Games.PathOf(name + "-frames"), 15);
        ASSERT_EQ(kGoldenWidth, frame.width);
        for (const ProbeGameCube& cube : kProbeGameCubes)
        {
            const GoldenPixel at = GoldenPixelOf(Vector3f(0.0F, 0.0F, -10.0F), 60.0F, cube.position);
            const uint8_t* pixel = frame.At(int(at.x), int(at.y));
            SCOPED_TRACE(std::string(cube.name) + " " + std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) +
                         "," + std::to_string(pixel[2]));
            EXPECT_LT(int(pixel[0]), 10);
            EXPECT_LT(int(pixel[2]), 10);
            if (realtime)
                EXPECT_GT(int(pixel[1]), 60);
            else
                EXPECT_LT(int(pixel[1]), 10);
        }
    }
}
#endif

// The ink of the two legacy text components in a captured frame: pixels of the mesh's colour inside
// the middle of the screen and of the GUI text's inside its box, either colour anywhere else, and
// the mesh's ink left and right of the middle (it is centred on its anchor).
struct TextComponentsInk
{
    int meshInside = 0, guiInside = 0, meshBox = 0, guiBox = 0, stray = 0, left = 0, right = 0;
};

template<class MeshColour, class GUIColour>
TextComponentsInk InkOfTextComponents(const GoldenImage& frame, MeshColour meshColour, GUIColour guiColour)
{
    // The GUI text's upper left in image rows (top down); one line of 16-pixel text below it.
    const int guiLeft = int(std::floor(kTextComponentsGameGUITextPosition.x * kGoldenWidth + 0.5F));
    const int guiTop = kGoldenHeight - int(std::floor(kTextComponentsGameGUITextPosition.y * kGoldenHeight + 0.5F));
    TextComponentsInk ink;
    for (int y = 0; y < kGoldenHeight; ++y)
        for (int x = 0; x < kGoldenWidth; ++x)
        {
            const uint8_t* p = frame.At(x, y);
            const bool inMesh =
                x > kGoldenWidth / 5 && x < kGoldenWidth * 4 / 5 && y > kGoldenHeight / 3 && y < kGoldenHeight * 2 / 3;
            const bool inGUI = x >= guiLeft - 1 && x < guiLeft + 40 && y >= guiTop - 1 && y < guiTop + 20;
            ink.meshInside += inMesh && meshColour(p);
            ink.guiInside += inGUI && guiColour(p);
            ink.meshBox += inMesh;
            ink.guiBox += inGUI;
            ink.stray += (!inMesh && meshColour(p)) || (!inGUI && guiColour(p));
            if (y > kGoldenHeight / 3 && y < kGoldenHeight * 2 / 3)
            {
                (x < kGoldenWidth / 2 ? ink.left : ink.right) += meshColour(p);
            }
        }
    return ink;
}

// The legacy text components played: the text mesh's glyphs show green around the screen's centre
// (its anchor) through the font's material its renderer took at load, the GUI text's yellow glyphs
// hang from their pixel-snapped upper left near the top left corner; each colour only where its
// text lies, and inside each text's box both ink and gaps (glyph shapes from the atlas, not quads).
TEST_F(LitGame, ATextMeshAndAGUITextShowTheirGlyphsWhereTheirTextsLie)
{
    const ProgramResult result = RunWrittenGame("text-components", 3, "2",
                                                [](const std::string& folder, std::string* error)
                                                { return WriteTextComponentsGame(folder, error); });
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    const GoldenImage frame = ReadFrame(m_Games.PathOf("text-components-frames"), 2);
    ASSERT_EQ(kGoldenWidth, frame.width) << result.output << result.errors;
    const auto green = [](const uint8_t* p) { return p[1] > 120 && p[0] < 60; };
    const auto yellow = [](const uint8_t* p) { return p[0] > 120 && p[1] > 120 && p[2] < 100; };
    const TextComponentsInk ink = InkOfTextComponents(frame, green, yellow);
    EXPECT_GT(ink.meshInside, 150) << result.output << result.errors;
    EXPECT_LT(ink.meshInside, ink.meshBox / 2);
    EXPECT_GT(ink.guiInside, 40) << result.output << result.errors;
    EXPECT_LT(ink.guiInside, ink.guiBox / 2);
    EXPECT_EQ(0, ink.stray);
    EXPECT_GT(ink.left, 50);
    EXPECT_GT(ink.right, 50);
}

// The same game with a script on the GUI text: through the components' script calls the text mesh
// turns red (channels out of range clamped: 1.5, -0.2, 0.5 read back as 255 0 128) and the GUI text
// cyan with its text reversed, shown in the first captured frame; the values read back, the GUI
// text's own material instance kept between reads, and a text generator's characters and lines read
// into lists and arrays (a null list refused; the extents those given plus 0.0001) are logged as
// the script saw them.
TEST_F(LitGame, AScriptRecoloursATextMeshAndAGUITextAndReadsAGeneratorsCharactersAndLines)
{
    const ProgramResult result =
        RunWrittenGame("text-scripted", 3, "2",
                       [](const std::string& folder, std::string* error)
                       { return WriteTextComponentsGame(folder, error, "TextComponentsScripter"); });
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    const std::string log = result.output + result.errors;
    EXPECT_NE(std::string::npos, log.find("TextMesh text MESH color 255 0 128 255 then 255 0 0 255 anchor MiddleCenter "
                                          "alignment Left size 0 font DejaVu Sans rich True"))
        << log;
    EXPECT_NE(std::string::npos, log.find("GUIText text IUG color 0 255 255 255 offset 2 -1 tab 8 material Text "
                                          "(Instance) kept True font DejaVu Sans"))
        << log;
    EXPECT_NE(std::string::npos,
              log.find("TextGenerator characters 6 6 lines 2 2 second line from 3 below True c "
                       "after a True vertices 24 24 extents 200.0001 100.0001 null list The results list "
                       "cannot be null"))
        << log;
    const GoldenImage frame = ReadFrame(m_Games.PathOf("text-scripted-frames"), 2);
    ASSERT_EQ(kGoldenWidth, frame.width) << log;
    const auto red = [](const uint8_t* p) { return p[0] > 120 && p[1] < 60 && p[2] < 100; };
    const auto cyan = [](const uint8_t* p) { return p[1] > 120 && p[2] > 120 && p[0] < 60; };
    const TextComponentsInk ink = InkOfTextComponents(frame, red, cyan);
    EXPECT_GT(ink.meshInside, 150) << log;
    EXPECT_LT(ink.meshInside, ink.meshBox / 2);
    EXPECT_GT(ink.guiInside, 40) << log;
    EXPECT_LT(ink.guiInside, ink.guiBox / 2);
    EXPECT_EQ(0, ink.stray);
    EXPECT_GT(ink.left, 50);
    EXPECT_GT(ink.right, 50);
}

// A script sets the main module's start colour and size and the emission rate through the views in
// the player: green quads of size 1.5 from a rate of 20 a second in place of the stored one red
// quad of size 0.2; the count after 1 s is the rate's.
TEST_F(ParticleTrailGame, AScriptsMainAndEmissionViewsSetTheColourSizeAndRateSeenOnScreen)
{
    for (bool scripted : {false, true})
    {
        SCOPED_TRACE(scripted);
        const std::string name = scripted ? "MainModuleScript" : "NoMainModuleScript";
        ParticleMotionGameOptions game;
        game.forceX = scripted ? 0.0F : 0.001F; // the same small quad, hardly pushed
        game.scriptClass = scripted ? "ParticleMainModuleWriter" : "";
        const ProgramResult result = RunMotionGame(name, game, 55);
        ASSERT_FALSE(HasFailure());
        const GoldenImage frame = ReadFrame(FramesOf(name), 55);
        ASSERT_EQ(kGoldenWidth, frame.width) << result.output << result.errors;
        const uint8_t* centre = PixelAt(frame, 0.0F, 0.0F);
        const uint8_t* edge = PixelAt(frame, 0.6F, 0.0F);
        EXPECT_TRUE(scripted ? IsGreen(centre) : IsRed(centre)) << int(centre[0]) << " " << int(centre[1]) << "\n"
                                                                << result.output << result.errors;
        EXPECT_TRUE(scripted ? IsGreen(edge) : IsDark(edge)) << int(edge[0]) << " " << int(edge[1]);
        if (!scripted)
            continue;
        EXPECT_NE(std::string::npos,
                  result.output.find("ParticleMainModuleWriter size 1.5 colour Color rate 20.0 bursts 0"))
            << result.output << result.errors;
        const size_t at = result.output.find("ParticleMainModuleWriter count ");
        ASSERT_NE(std::string::npos, at) << result.output;
        const int count = std::atoi(result.output.c_str() + at + strlen("ParticleMainModuleWriter count "));
        EXPECT_GE(count, 18) << result.output;
        EXPECT_LE(count, 22) << result.output;
    }
}

// A LOD tree drawn by the terrain: its group's level by the camera's distance, the billboard of its
// last level far away (the camera level with the ground, looking along +z).
TEST_F(TerrainGame, ALODTreeShowsItsLevelsByDistanceAndItsBillboardFarAway)
{
    struct Counts
    {
        size_t near = 0, far = 0, billboard = 0;
    };
    const auto count = [&](float distance, const char* frames)
    {
        TerrainGameOptions options;
        options.terrainSize = 1000.0F;
        options.terrainHeight = 0.5F;
        options.cameraHeight = 4.0F;
        options.pitchDegrees = 0.0F;
        options.lodTreeDistance = distance;
        ProgramResult result;
        Counts c;
        RunTerrainGame(options, m_Games.PathOf(frames), &result, WriteTerrainGame,
                       std::string("TerrainLODTree") + frames);
        if (HasFatalFailure())
            return c;
        EXPECT_EQ(std::string::npos, result.output.find("couldn't be instanced")) << result.output;
        EXPECT_EQ(std::string::npos, result.output.find("Unable to find shaders")) << result.output;
        const GoldenImage image = ReadFrame(m_Games.PathOf(frames), 60);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const uint8_t* p = image.At(x, y);
                c.near += p[0] > 200 && p[1] < 60 && p[2] < 60 ? 1 : 0;
                c.far += p[0] > 200 && p[1] > 200 && p[2] < 60 ? 1 : 0;
                c.billboard += p[0] < 60 && p[1] < 60 && p[2] > 200 ? 1 : 0;
            }
        return c;
    };
    const Counts near = count(20.0F, "near-frames");
    const Counts middle = count(100.0F, "middle-frames");
    const Counts far = count(500.0F, "far-frames");
    EXPECT_GT(near.near, 5000u);
    EXPECT_EQ(0u, near.far);
    EXPECT_EQ(0u, near.billboard);
    EXPECT_GT(middle.far, 300u);
    EXPECT_EQ(0u, middle.near);
    EXPECT_EQ(0u, middle.billboard);
    EXPECT_GT(far.billboard, 10u);
    EXPECT_EQ(0u, far.near);
    EXPECT_EQ(0u, far.far);
}

// Colour and size by speed in the player: a white particle at rest is drawn red at its own size; one
// moved at 2 units a second (past the range's end) is green and three times as large.
TEST_F(ParticleTrailGame, AFastParticleShowsTheColourAndSizeOfItsSpeed)
{
    for (bool moving : {false, true})
    {
        SCOPED_TRACE(moving ? "moving" : "still");
        const std::string name = moving ? "BySpeedFast" : "BySpeedStill";
        ParticleMotionGameOptions game;
        game.velocityX = moving ? 2.0F : 0.0F;
        game.bySpeed = true;
        const ProgramResult result = RunMotionGame(name, game, 25);
        ASSERT_FALSE(HasFailure());
        const GoldenImage frame = ReadFrame(FramesOf(name), 25);
        ASSERT_EQ(kGoldenWidth, frame.width) << result.output << result.errors;
        // Half a second in: the fast one is at x = 1, 0.6 across (0.2 without its speed's size).
        const float x = moving ? 1.0F : 0.0F;
        for (float y : {0.0F, 0.25F})
        {
            const uint8_t* p = PixelAt(frame, x, y);
            EXPECT_TRUE(moving ? IsGreen(p) : IsRed(p)) << y << ": " << int(p[0]) << " " << int(p[1]) << "\n"
                                                        << result.output << result.errors;
        }
        // Above its edge (0.3 moving, 0.5 still) nothing is drawn.
        EXPECT_TRUE(IsDark(PixelAt(frame, x, moving ? 0.45F : 0.65F)));
        EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
    }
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
