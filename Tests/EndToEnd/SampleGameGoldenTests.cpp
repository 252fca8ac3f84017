// The sample game as a player's user sees it, on a private X server with software GL: a run with a
// fixed frame step captures frames 1 and 60, which must match the golden images of Tests/Golden;
// the turning mesh changes the middle of the view between them; an arrow key held down through the
// X server's test extension moves the second object. UPDATE_GOLDEN=1 rewrites the golden images
// (and the README's screenshot) from the run instead of comparing (Tests/Golden/README.md).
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
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "Platform/Linux/Tests/XvfbServer.h"
#include "Tests/Support/GlobalGameManagersWriter.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/SerializedFileWriter.h"
#include "Tests/Support/TemporaryFolder.h"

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

    // Runs the player with the golden run's arguments, capturing into folder; with a key, holds it
    // from the moment the window is mapped.
    ProgramResult RunPlayer(const std::string& executable, const std::string& folder, KeySym key = NoSymbol,
                            const std::vector<std::string>& extraArguments = {})
    {
        ProgramOptions options;
        options.environment = {{"HOME", m_Home.PathOf("home")},
                               {"XDG_CONFIG_HOME", m_Home.PathOf("config")},
                               {"TAVLO_LOG_FILE", ""},
                               {"DISPLAY", m_Server.GetDisplayName()},
                               // The GL driver keeps blocks through a library it has unloaded by exit.
                               {"LSAN_OPTIONS", "detect_leaks=0"}};
        options.timeoutSeconds = 120; // two runs stay within the test's 300 s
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
    // The data folder holds what the player asks for: every built-in resource it looks up by name,
    // and no launcher dialog or splash screen that would need what the game does not ship.
    for (const char* complaint : {"could not be loaded from the resource file", "Error loading", "Error looking up"})
        EXPECT_EQ(std::string::npos, (result.output + result.errors).find(complaint)) << result.output << result.errors;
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
                           {"DISPLAY", m_Server.GetDisplayName()},
                           {"LSAN_OPTIONS", "detect_leaks=0"}};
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

        // Where the sample game's two cubes lie in its golden first frame, the refused game's first
        // frame is magenta; elsewhere it shows the same background.
        const GoldenImage first = ReadFrame(frames.Path(), 1);
        ASSERT_EQ(golden.width, first.width);
        ASSERT_EQ(golden.height, first.height);
        size_t covered = 0, coveredMagenta = 0, rightCovered = 0, rightMagenta = 0, kept = 0, uncovered = 0;
        for (int y = 0; y < golden.height; ++y)
            for (int x = 0; x < golden.width; ++x)
            {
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
} // namespace
