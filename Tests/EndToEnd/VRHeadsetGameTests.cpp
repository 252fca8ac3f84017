// The simulated headset as a game's native plug-in, through the windowed player: the player loads it
// from the data folder, the headset's tracking places the camera at its head, the camera renders
// each eye (from the head moved half the eye separation aside) into the eye textures the headset
// was handed, the headset reads back what it was given, and the window shows both eyes. The
// headset's own requests through the same player: a focus loss, a quit, unplugging and plugging
// back in.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Kits/VRHeadset/VRHeadset.h"
#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/SampleGameVRWriter.h"

namespace
{
constexpr float kHeadsetSeparation = 0.2F;
constexpr float kHeadsetFieldOfView = 60.0F; // the main camera's
constexpr int kHeadsetMirrorFrame = 8;

std::string HeadsetPluginPath()
{
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    const std::string program(path, length > 0 ? size_t(length) : 0);
    return program.substr(0, program.rfind('/')) + "/VRPlugins/VRHeadset/Plugins/libVRHeadset.so";
}

// A binary PPM as the headset writes it (top row first); false when it is not one.
bool ReadMirror(const std::string& path, GoldenImage& image)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    if (!(in >> magic >> image.width >> image.height >> maximum) || magic != "P6" || maximum != 255 ||
        image.width <= 0 || image.height <= 0 || image.width > 4096 || image.height > 4096)
        return false;
    in.get();
    image.rgb.assign(size_t(image.width) * size_t(image.height) * 3, 0);
    return bool(in.read(reinterpret_cast<char*>(image.rgb.data()), std::streamsize(image.rgb.size())));
}

bool IsHeadsetCubeRed(const uint8_t* p)
{
    return p[0] > 200 && p[1] < 40 && p[2] < 40;
}

struct HeadsetColumns
{
    int left = 1 << 30, right = -1;
    bool Empty() const { return right < left; }
    double Centre() const { return 0.5 * (left + right + 1); }
};

HeadsetColumns HeadsetRedColumns(const GoldenImage& image, int from, int to)
{
    HeadsetColumns columns;
    for (int y = 0; y < image.height; ++y)
        for (int x = from; x < to; ++x)
            if (IsHeadsetCubeRed(image.At(x, y)))
                columns.left = std::min(columns.left, x), columns.right = std::max(columns.right, x);
    return columns;
}

// The columns an eye's square texture of the given width shows the cube in: the bounds of its
// corners seen from the eye, half the separation to the eye's side of the head.
HeadsetColumns ExpectedHeadsetColumns(int eye, int width)
{
    const double eyeX = (double(eye) - 0.5) * double(kHeadsetSeparation);
    const double tanHalf = std::tan(double(kHeadsetFieldOfView) * M_PI / 360.0);
    const double half = 0.5 * double(kVRHeadsetCubeSize);
    double low = 1e9, high = -1e9;
    for (int corner = 0; corner < 4; ++corner)
    {
        const double x = double(kVRHeadsetCubePosition.x) + ((corner & 1) ? half : -half) - eyeX;
        const double z = double(kVRHeadsetCubePosition.z) + ((corner & 2) ? half : -half);
        const double column = 0.5 * width * (1.0 + x / (z * tanHalf));
        low = std::min(low, column), high = std::max(high, column);
    }
    return {int(std::lround(low)), int(std::lround(high)) - 1};
}

// One line of the run's output that the headset or the frame logger wrote, in order: a frame the
// script saw (frame, whether the device rendered, the model it reported) or a line of the
// headset's or the engine's (text from after its prefix).
struct HeadsetRunLine
{
    int frame = -1; // a frame logger line
    bool active = false;
    std::string model;
    std::string headset; // a "VRHeadset: " line, else empty
    std::string engine;  // a "[VRDevice] " line, else empty
};

std::vector<HeadsetRunLine> ReadHeadsetRun(const std::string& output)
{
    std::vector<HeadsetRunLine> run;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
        HeadsetRunLine entry;
        const std::string frame = "VRFrameLogger frame ", headset = "VRHeadset: ", engine = "[VRDevice] ";
        if (line.rfind(frame, 0) == 0)
        {
            entry.frame = std::atoi(line.c_str() + frame.size());
            entry.active = line.find(" active True ") != std::string::npos;
            const size_t open = line.find('\''), close = line.rfind('\'');
            if (open != std::string::npos && close > open)
                entry.model = line.substr(open + 1, close - open - 1);
        }
        else if (line.rfind(headset, 0) == 0)
            entry.headset = line.substr(headset.size());
        else if (line.rfind(engine, 0) == 0)
            entry.engine = line.substr(engine.size());
        else
            continue;
        run.push_back(entry);
    }
    return run;
}

// The position of the first headset line beginning with text at or after from; -1 when none.
int FindHeadsetLine(const std::vector<HeadsetRunLine>& run, const std::string& text, int from = 0)
{
    for (int i = std::max(from, 0); i < int(run.size()); ++i)
        if (run[size_t(i)].headset.rfind(text, 0) == 0)
            return i;
    return -1;
}

int CountHeadsetLines(const std::vector<HeadsetRunLine>& run, const std::string& text)
{
    int count = 0;
    for (const HeadsetRunLine& line : run)
        count += line.headset.rfind(text, 0) == 0 ? 1 : 0;
    return count;
}

// The frame logger's lines between two positions of the run.
std::vector<HeadsetRunLine> FramesBetween(const std::vector<HeadsetRunLine>& run, int from, int to)
{
    std::vector<HeadsetRunLine> frames;
    for (int i = std::max(from, 0); i < std::min(to, int(run.size())); ++i)
        if (run[size_t(i)].frame >= 0)
            frames.push_back(run[size_t(i)]);
    return frames;
}

// Whether a normalised point of an eye's texture (y up from the bottom) lies in one of the
// triangles of the headset's occlusion mesh for that eye.
bool InLensMask(int eye, double x, double y)
{
    const float* vertices = nullptr;
    const int32_t* indices = nullptr;
    VRHeadset::GetOcclusionMesh(eye, vertices, indices);
    for (int t = 0; t + 2 < VRHeadset::kOcclusionIndexCount; t += 3)
    {
        double side[3];
        for (int k = 0; k < 3; ++k)
        {
            const float* a = vertices + 2 * indices[t + k];
            const float* b = vertices + 2 * indices[t + (k + 1) % 3];
            side[k] = (double(b[0]) - a[0]) * (y - a[1]) - (double(b[1]) - a[1]) * (x - a[0]);
        }
        if ((side[0] >= 0 && side[1] >= 0 && side[2] >= 0) || (side[0] <= 0 && side[1] <= 0 && side[2] <= 0))
            return true;
    }
    return false;
}

// The pixels of a read-back eye (top row first) against the occlusion mesh: every pixel that lies
// clearly inside the mesh (its centre and four points 0.75 pixel round it) is black, every one
// clearly outside is not. Counts the pixels inside, and those that disagree.
struct LensMaskCheck
{
    size_t inside = 0, outside = 0, wrong = 0;
};

LensMaskCheck CheckLensMask(const GoldenImage& image, int eye)
{
    LensMaskCheck check;
    const double w = image.width, h = image.height;
    for (int row = 0; row < image.height; ++row)
        for (int x = 0; x < image.width; ++x)
        {
            const double cx = (x + 0.5) / w, cy = 1.0 - (row + 0.5) / h;
            const bool in = InLensMask(eye, cx, cy);
            bool clear = true;
            for (int k = 0; k < 4 && clear; ++k)
                clear = InLensMask(eye, cx + ((k & 1) ? 0.75 : -0.75) / w, cy + ((k & 2) ? 0.75 : -0.75) / h) == in;
            if (!clear)
                continue;
            const uint8_t* p = image.At(x, row);
            const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
            (in ? check.inside : check.outside) += 1;
            check.wrong += black != in ? 1 : 0;
        }
    return check;
}

bool FileExists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

class VRHeadsetGame : public ShadowedLightGame
{
protected:
    ProgramResult RunHeadsetGame(const std::string& name, int frames = 11,
                                 const std::map<std::string, std::string>& environment = {},
                                 const std::string& capture = "10", bool splash = false, bool headTurn = false)
    {
        const std::string executable = m_Games.PathOf(name + ".x86_64");
        std::string error;
        EXPECT_TRUE(WriteVRHeadsetGame(m_Games.PathOf(name + "_Data"), HeadsetPluginPath(), &error, splash, headTurn))
            << error;
        if (!PlaceGoldenPlayer(executable))
            ADD_FAILURE() << "cannot place the player at " << executable;
        m_Mirrors = m_Games.PathOf(name + "-mirrors");
        mkdir(m_Mirrors.c_str(), 0755);
        ProgramOptions options = PlayerOptions();
        options.environment["VRHEADSET_SEPARATION"] = std::to_string(kHeadsetSeparation);
        options.environment["VRHEADSET_MIRROR_FOLDER"] = m_Mirrors;
        options.environment["VRHEADSET_MIRROR_FRAME"] = std::to_string(kHeadsetMirrorFrame);
        for (const auto& [key, value] : environment)
            options.environment[key] = value;
        const ProgramResult result =
            RunProgram(executable, GoldenStepArguments(std::to_string(frames), capture, FramesOf(name)), options);
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        return result;
    }
    std::string m_Mirrors;
};

TEST_F(VRHeadsetGame, TheHeadsetReadsBackEachEyeFromItsSideAndTheWindowShowsBoth)
{
    const ProgramResult result = RunHeadsetGame("VRHeadset");
    if (HasFailure())
        return;
    EXPECT_EQ(std::string::npos, result.output.find("Couldn't open")) << result.output;

    for (int eye = 0; eye < 2; ++eye)
    {
        GoldenImage mirror;
        ASSERT_TRUE(ReadMirror(m_Mirrors + "/eye-" + std::to_string(eye) + ".ppm", mirror)) << "eye " << eye << "\n"
                                                                                            << result.output;
        ASSERT_EQ(mirror.width, mirror.height) << eye;
        const HeadsetColumns red = HeadsetRedColumns(mirror, 0, mirror.width);
        const HeadsetColumns expected = ExpectedHeadsetColumns(eye, mirror.width);
        ASSERT_FALSE(red.Empty()) << eye;
        EXPECT_NEAR(expected.left, red.left, 1.5) << eye;
        EXPECT_NEAR(expected.right, red.right, 1.5) << eye;
        // Beside the cube, the grey background; the lens mask's black exactly where that eye's
        // occlusion mesh lies (the left eye's ring is centred towards the nose, the right one's
        // likewise), over the eye's whole texture.
        const uint8_t* beside = mirror.At(mirror.width / 4, mirror.height / 2);
        EXPECT_NEAR(128, int(beside[1]), 8) << eye;
        const LensMaskCheck mask = CheckLensMask(mirror, eye);
        EXPECT_GT(mask.inside, size_t(4 * mirror.width)) << eye;
        EXPECT_GT(mask.outside, size_t(mirror.width * mirror.height / 2)) << eye;
        EXPECT_EQ(0u, mask.wrong) << eye;
    }

    // The window: the left eye in the left half, the right eye in the right half, each eye's cube
    // to the other side of its half's middle than the other eye's.
    const GoldenImage frame = ReadFrame(FramesOf("VRHeadset"), 10);
    ASSERT_EQ(kGoldenWidth, frame.width);
    const int half = kGoldenWidth / 2;
    const HeadsetColumns left = HeadsetRedColumns(frame, 0, half), right = HeadsetRedColumns(frame, half, kGoldenWidth);
    ASSERT_FALSE(left.Empty());
    ASSERT_FALSE(right.Empty());
    EXPECT_GT(left.Centre() - 0.5 * half, 2.0);
    EXPECT_LT(right.Centre() - 1.5 * half, -2.0);
}

// A headset that loses its focus pauses the player: the frame it is lost in and the player's
// pausing frame end, then no frame runs (the player idles through the headset) until the focus is
// back, and the frames go on from where they stopped.
TEST_F(VRHeadsetGame, AFocusLossHoldsTheFramesUntilTheFocusIsBack)
{
    const int checks = 15;
    const ProgramResult result =
        RunHeadsetGame("VRHeadsetFocus", 20, {{"VRHEADSET_FOCUS_LOST", "6," + std::to_string(checks)}});
    if (HasFailure())
        return;
    // The frames the script saw, and where in the output the focus went and came back.
    std::vector<int> frames;
    int framesBeforeLoss = -1, framesBeforeReturn = -1, idles = -1;
    std::istringstream lines(result.output);
    const std::string back = "VRHeadset: focus back after ";
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("VRFrameLogger frame ", 0) == 0)
            frames.push_back(std::atoi(line.c_str() + 20));
        else if (line.rfind("VRHeadset: focus lost at frame ", 0) == 0)
            framesBeforeLoss = int(frames.size());
        else if (line.rfind(back, 0) == 0)
        {
            framesBeforeReturn = int(frames.size());
            idles = std::atoi(line.c_str() + back.size());
        }
    }
    ASSERT_GE(framesBeforeLoss, 1) << result.output;
    ASSERT_GE(framesBeforeReturn, framesBeforeLoss) << result.output;
    EXPECT_LE(framesBeforeReturn - framesBeforeLoss, 2) << result.output;
    // Every check that found the focus away idled a pass: the player waited on the headset.
    EXPECT_EQ(checks, idles) << result.output;
    EXPECT_LT(size_t(framesBeforeReturn), frames.size()) << result.output;
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_EQ(frames[i - 1] + 1, frames[i]) << i;
    EXPECT_EQ(std::string::npos, result.output.find("Exception")) << result.output;
}

// The headset asks the player to quit: the frame in progress ends, the scripts hear the quit, the
// engine stops rendering to the headset and gives back its eye textures, and the player exits
// with status 0 long before the frame count it was started with.
TEST_F(VRHeadsetGame, AQuitRequestEndsThePlayerCleanlyAfterTheFrameItCameIn)
{
    const ProgramResult result = RunHeadsetGame("VRHeadsetQuit", 40, {{"VRHEADSET_QUIT_FRAME", "6"}}, "2,30");
    if (HasFailure())
        return;
    const std::vector<HeadsetRunLine> run = ReadHeadsetRun(result.output);
    const int asked = FindHeadsetLine(run, "quit asked at frame 6");
    ASSERT_GE(asked, 0) << result.output;
    EXPECT_EQ(1, CountHeadsetLines(run, "quit asked")) << result.output;
    const std::vector<HeadsetRunLine> before = FramesBetween(run, 0, asked);
    const std::vector<HeadsetRunLine> after = FramesBetween(run, asked, int(run.size()));
    ASSERT_FALSE(before.empty()) << result.output;
    ASSERT_EQ(1u, after.size()) << result.output;
    EXPECT_EQ(before.back().frame + 1, after.front().frame);
    EXPECT_TRUE(after.front().active);
    // The scripts were told, at the frame that ran last; the frame limit was never reached.
    EXPECT_NE(std::string::npos,
              result.output.find("VRFrameLogger quit at frame " + std::to_string(after.front().frame)))
        << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("Closing after")) << result.output;
    const int stopped = FindHeadsetLine(run, "rendering stopped after ", asked);
    ASSERT_GE(stopped, 0) << result.output;
    EXPECT_EQ(1, CountHeadsetLines(run, "rendering stopped")) << result.output;
    EXPECT_NE(std::string::npos, run[size_t(stopped)].headset.find(", 0 eye textures held"))
        << run[size_t(stopped)].headset;
    EXPECT_EQ(std::string::npos, run[size_t(stopped)].headset.find("after 0 eye read-backs"))
        << run[size_t(stopped)].headset;
    // The window's frames: the second was captured, the thirtieth never came.
    EXPECT_TRUE(FileExists(FramesOf("VRHeadsetQuit") + "/frame-0002.png"));
    EXPECT_FALSE(FileExists(FramesOf("VRHeadsetQuit") + "/frame-0030.png"));
}

// Unplugged, the headset stops being rendered to at that frame's early update: its eye textures
// are given back, the script sees no device rendering and no model, the tracked camera goes back
// to its own pose (from the origin it sees nothing but the grey background) and the window goes on
// showing it. Plugged back in, the engine makes the device afresh and renders to it again: both
// eyes are back in the window.
TEST_F(VRHeadsetGame, UnpluggedItIsNoLongerRenderedToAndPluggedBackInItIsAgain)
{
    const int checks = 10;
    const ProgramResult result =
        RunHeadsetGame("VRHeadsetUnplug", 36, {{"VRHEADSET_UNPLUGGED", "6," + std::to_string(checks)}}, "4,14,30");
    if (HasFailure())
        return;
    const std::vector<HeadsetRunLine> run = ReadHeadsetRun(result.output);
    const int started = FindHeadsetLine(run, "rendering started");
    const int unplugged = FindHeadsetLine(run, "unplugged at frame 6", started);
    const int stopped = FindHeadsetLine(run, "rendering stopped after ", unplugged);
    const int back = FindHeadsetLine(run, "plugged back in after " + std::to_string(checks) + " checks", stopped);
    const int restarted = FindHeadsetLine(run, "rendering started", back);
    const int stoppedAtQuit = FindHeadsetLine(run, "rendering stopped after ", restarted);
    ASSERT_TRUE(started >= 0 && unplugged > started && stopped > unplugged && back > stopped && restarted > back &&
                stoppedAtQuit > restarted)
        << result.output;
    for (int stop : {stopped, stoppedAtQuit})
    {
        const std::string& line = run[size_t(stop)].headset;
        EXPECT_NE(std::string::npos, line.find(", 0 eye textures held")) << line;
        EXPECT_EQ(std::string::npos, line.find("after 0 eye read-backs")) << line;
    }
    // The device plugged back in is a new one, created between the two starts.
    int created = 0;
    for (int i = back; i < restarted; ++i)
        created += run[size_t(i)].engine == "Successfully created device VRHeadset." ? 1 : 0;
    EXPECT_EQ(1, created) << result.output;

    // The script's view: rendering and the model up to the unplugging, neither while unplugged,
    // both again after; every frame ran.
    const std::vector<HeadsetRunLine> frames = FramesBetween(run, 0, int(run.size()));
    ASSERT_FALSE(frames.empty());
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_EQ(frames[i - 1].frame + 1, frames[i].frame) << i;
    for (const HeadsetRunLine& frame : FramesBetween(run, started, unplugged))
    {
        EXPECT_TRUE(frame.active) << frame.frame;
        EXPECT_EQ("VRHeadset Simulator", frame.model) << frame.frame;
    }
    const std::vector<HeadsetRunLine> away = FramesBetween(run, stopped, back);
    EXPECT_EQ(size_t(checks), away.size()) << result.output;
    for (const HeadsetRunLine& frame : away)
    {
        EXPECT_FALSE(frame.active) << frame.frame;
        EXPECT_EQ("", frame.model) << frame.frame;
    }
    const std::vector<HeadsetRunLine> again = FramesBetween(run, restarted, stoppedAtQuit);
    ASSERT_FALSE(again.empty()) << result.output;
    for (const HeadsetRunLine& frame : again)
    {
        EXPECT_TRUE(frame.active) << frame.frame;
        EXPECT_EQ("VRHeadset Simulator", frame.model) << frame.frame;
    }
    EXPECT_NE(std::string::npos, result.output.find("Closing after 36 frames")) << result.output;

    // The window before, during and after.
    const std::string folder = FramesOf("VRHeadsetUnplug");
    const int half = kGoldenWidth / 2;
    for (int captured : {4, 30})
    {
        SCOPED_TRACE(captured);
        const GoldenImage frame = ReadFrame(folder, captured);
        ASSERT_EQ(kGoldenWidth, frame.width);
        EXPECT_FALSE(HeadsetRedColumns(frame, 0, half).Empty());
        EXPECT_FALSE(HeadsetRedColumns(frame, half, kGoldenWidth).Empty());
    }
    const GoldenImage alone = ReadFrame(folder, 14);
    ASSERT_EQ(kGoldenWidth, alone.width);
    size_t grey = 0;
    for (size_t i = 0; i < alone.rgb.size(); i += 3)
        grey += std::abs(int(alone.rgb[i]) - 128) <= 8 && std::abs(int(alone.rgb[i + 1]) - 128) <= 8 &&
                        std::abs(int(alone.rgb[i + 2]) - 128) <= 8
                    ? 1
                    : 0;
    EXPECT_EQ(alone.rgb.size() / 3, grey);
}

// Regression for two faults: the built-in splash texture was asked for as a Texture, never found as
// the Texture2D it is (no layer, no quad); and with the player's splash screen on, a player with a
// VR device waited for ever on the flat splash's fade, which it never draws.
// The splash (the player's splash screen is on): the headset is handed the built-in splash texture
// as a compositor layer three units ahead, as wide as its 2:1 aspect gives and half as high, for at
// least the splash's 4.5 s, before the scene runs; the layer is taken back as the scene comes in.
// Meanwhile the headset's eyes hold no scene but the layer it composes, and the window shows the
// splash's quad drawn by the splash camera alone.
TEST_F(VRHeadsetGame, TheSplashIsAHeadsetLayerUntilTheSceneIsIn)
{
    // Quit by the probe script after the scene's tenth frame; the frame limit only guards.
    // The eyes are mirrored at the headset's second frame, well inside the splash's time.
    const ProgramResult result =
        RunHeadsetGame("VRHeadsetSplash", 100000, {{"VRHEADSET_MIRROR_FRAME", "1"}}, "2", true);
    if (HasFailure())
        return;
    const std::vector<HeadsetRunLine> run = ReadHeadsetRun(result.output);
    const int started = FindHeadsetLine(run, "rendering started");
    const int set = FindHeadsetLine(run, "compositor layer set at frame ", started);
    const int reset = FindHeadsetLine(run, "compositor layer reset at frame ", set);
    ASSERT_TRUE(started >= 0 && set > started && reset > set) << result.output;
    EXPECT_EQ(1, CountHeadsetLines(run, "compositor layer set")) << result.output;
    EXPECT_EQ(1, CountHeadsetLines(run, "compositor layer reset")) << result.output;
    const std::string& layer = run[size_t(set)].headset;
    EXPECT_NE(std::string::npos, layer.find("texture given, position (0, 0, 3), scale (1, 0.5, 1)")) << layer;
    const std::string& taken = run[size_t(reset)].headset;
    const size_t after = taken.find(" after ");
    ASSERT_NE(std::string::npos, after) << taken;
    EXPECT_GE(std::atof(taken.c_str() + after + 7), 4.5) << taken;
    // No frame of the scene ran under the layer but the one its load completed in.
    EXPECT_TRUE(FramesBetween(run, 0, set).empty()) << result.output;
    EXPECT_LE(FramesBetween(run, set, reset).size(), 1u) << result.output;
    EXPECT_EQ(10u, FramesBetween(run, set, int(run.size())).size()) << result.output;

    // The headset's eyes under the splash: the splash camera draws for the window only, so the
    // eyes hold their clearing's black, with the layer composed over it: the splash texture's green
    // on the layer's quad (1 x 0.5 three units ahead) seen from each eye, half the separation aside,
    // through the headset's 100 degrees.
    const double spread = 0.5 / (3.0 * std::tan(50.0 * M_PI / 180.0));
    for (int e = 0; e < 2; ++e)
    {
        SCOPED_TRACE("eye " + std::to_string(e));
        GoldenImage eye;
        ASSERT_TRUE(ReadMirror(m_Mirrors + "/eye-" + std::to_string(e) + ".ppm", eye)) << result.output;
        const double eyeX = (e - 0.5) * double(kHeadsetSeparation);
        const double u0 = 0.5 + (-eyeX - 0.5) * spread, u1 = 0.5 + (-eyeX + 0.5) * spread;
        const double v0 = 0.5 - 0.25 * spread, v1 = 0.5 + 0.25 * spread;
        int left = eye.width, right = -1, top = eye.height, bottom = -1;
        size_t dark = 0, other = 0;
        for (int y = 0; y < eye.height; ++y)
            for (int x = 0; x < eye.width; ++x)
            {
                const uint8_t* p = eye.At(x, y);
                if (p[0] <= 8 && p[1] >= 247 && p[2] <= 8)
                    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                    bottom = std::max(bottom, y);
                else if (p[0] <= 8 && p[1] <= 8 && p[2] <= 8)
                    ++dark;
                else
                    ++other;
            }
        ASSERT_GE(right, left) << "no layer in the eye";
        EXPECT_NEAR(u0 * eye.width, double(left), 1.0);
        EXPECT_NEAR(u1 * eye.width, double(right + 1), 1.0);
        // Top row first in the file: the quad's upper edge v1 is nearer the top.
        EXPECT_NEAR((1.0 - v1) * eye.height, double(top), 1.0);
        EXPECT_NEAR((1.0 - v0) * eye.height, double(bottom + 1), 1.0);
        EXPECT_EQ(0u, other);
        EXPECT_EQ(size_t(eye.width) * size_t(eye.height), dark + size_t(right - left + 1) * size_t(bottom - top + 1));
    }
    // The window under the splash: its grey, and the quad in the middle in the texture's colour,
    // its width halved for the headset's layer (a quad of the texture's whole 2:1 would stand
    // twice as wide as high in any view).
    const GoldenImage window = ReadFrame(FramesOf("VRHeadsetSplash"), 2);
    ASSERT_EQ(kGoldenWidth, window.width);
    int left = kGoldenWidth, right = -1, top = kGoldenHeight, bottom = -1;
    size_t other = 0;
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x)
        {
            const uint8_t* p = window.At(x, y);
            if (p[0] < 40 && p[1] > 200 && p[2] < 40)
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                bottom = std::max(bottom, y);
            else if (std::abs(int(p[0]) - 77) > 8 || std::abs(int(p[1]) - 77) > 8 || std::abs(int(p[2]) - 77) > 8)
                ++other;
        }
    ASSERT_GE(right, left) << "no splash quad in the window";
    const int width = right - left + 1, height = bottom - top + 1;
    // Half a unit high two units ahead (the splash's root a unit ahead of the head, the quad a unit
    // further within it), under the splash camera's 60 degrees.
    EXPECT_NEAR(0.5 / (2.0 * 2.0 * std::tan(M_PI / 6.0)) * kGoldenHeight, double(height), 2.0);
    EXPECT_LT(double(width), 1.6 * double(height)) << width << " x " << height;
    EXPECT_NEAR(0.5 * kGoldenWidth, 0.5 * (left + right + 1), 1.5);
    EXPECT_NEAR(0.5 * kGoldenHeight, 0.5 * (top + bottom + 1), 1.5);
    // The quad's edges may blend; nothing else is drawn (no scene).
    EXPECT_LE(other, size_t(2 * (width + height))) << other;
}
} // namespace

// One frame's poses as the head-turn game's script read them through InputTracking.
struct LoggedPoses
{
    int frame = -1;
    Vector3f center, left;
    float rotation[4] = {0, 0, 0, 1};
};

std::vector<LoggedPoses> ReadLoggedPoses(const std::string& output)
{
    std::vector<LoggedPoses> poses;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
        LoggedPoses p;
        if (std::sscanf(line.c_str(), "VRPoseLogger frame %d center %f %f %f left %f %f %f rotation %f %f %f %f",
                        &p.frame, &p.center.x, &p.center.y, &p.center.z, &p.left.x, &p.left.y, &p.left.z,
                        &p.rotation[0], &p.rotation[1], &p.rotation[2], &p.rotation[3]) == 11)
            poses.push_back(p);
    }
    return poses;
}

bool IsHeadsetCubeBlue(const uint8_t* p)
{
    return p[0] < 40 && p[1] < 40 && p[2] > 200;
}

HeadsetColumns HeadsetBlueColumns(const GoldenImage& image)
{
    HeadsetColumns columns;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (IsHeadsetCubeBlue(image.At(x, y)))
                columns.left = std::min(columns.left, x), columns.right = std::max(columns.right, x);
    return columns;
}

constexpr int kHeadTurnDegrees = 90;
constexpr int kHeadTurnFrames = 60;

// The head turns 90 degrees to the right over 60 frames, from the red cube ahead to the blue one at
// its right. Each eye's read-back follows the head: early the red cube where the eye sees it ahead,
// a third of the way round the red cube moved out towards the left and the blue one not yet in,
// after the turn the blue cube exactly where the red one was (it is as far ahead now), each eye from
// its own side. Scripts read the headset's poses of each frame: the centre eye at the head, the left
// eye half the separation to the head's left, the rotation a step of the headset's turn.
TEST_F(VRHeadsetGame, AHeadTurnCarriesTheEyesRoundAndScriptsReadTheHeadsetsPoses)
{
    const std::string turn = std::to_string(kHeadTurnDegrees) + "," + std::to_string(kHeadTurnFrames);
    struct Capture
    {
        const char* name;
        int mirrorFrame;
        GoldenImage eyes[2];
    } captures[] = {{"VRHeadTurnStart", 2, {}}, {"VRHeadTurnThird", 20, {}}, {"VRHeadTurnEnd", 72, {}}};
    std::string lastOutput;
    for (Capture& capture : captures)
    {
        const ProgramResult result =
            RunHeadsetGame(capture.name, 75,
                           {{"VRHEADSET_TURN", turn}, {"VRHEADSET_MIRROR_FRAME", std::to_string(capture.mirrorFrame)}},
                           "10", false, true);
        if (HasFailure())
            return;
        for (int eye = 0; eye < 2; ++eye)
            ASSERT_TRUE(ReadMirror(m_Mirrors + "/eye-" + std::to_string(eye) + ".ppm", capture.eyes[eye]))
                << capture.name << " eye " << eye << "\n"
                << result.output;
        lastOutput = result.output;
    }

    for (int eye = 0; eye < 2; ++eye)
    {
        SCOPED_TRACE("eye " + std::to_string(eye));
        const GoldenImage& start = captures[0].eyes[eye];
        const GoldenImage& third = captures[1].eyes[eye];
        const GoldenImage& end = captures[2].eyes[eye];
        const HeadsetColumns startRed = HeadsetRedColumns(start, 0, start.width);
        const HeadsetColumns thirdRed = HeadsetRedColumns(third, 0, third.width);
        ASSERT_FALSE(startRed.Empty());
        EXPECT_TRUE(HeadsetBlueColumns(start).Empty());
        EXPECT_TRUE(HeadsetBlueColumns(third).Empty());
        // Turned 30 degrees, the red cube (about 15 degrees wide at 1.2) is at the view's edge.
        EXPECT_LT(thirdRed.Empty() ? 0.0 : thirdRed.Centre(), startRed.Centre() - 0.25 * start.width);
        EXPECT_TRUE(HeadsetRedColumns(end, 0, end.width).Empty());
        const HeadsetColumns endBlue = HeadsetBlueColumns(end);
        const HeadsetColumns expected = ExpectedHeadsetColumns(eye, end.width);
        ASSERT_FALSE(endBlue.Empty());
        EXPECT_NEAR(expected.left, endBlue.left, 1.5);
        EXPECT_NEAR(expected.right, endBlue.right, 1.5);
    }

    const std::vector<LoggedPoses> poses = ReadLoggedPoses(lastOutput);
    ASSERT_GE(poses.size(), size_t(70)) << lastOutput;
    const float step = float(kHeadTurnDegrees) / float(kHeadTurnFrames);
    float previousYaw = -1.0F;
    std::vector<float> yaws;
    for (const LoggedPoses& p : poses)
    {
        SCOPED_TRACE("frame " + std::to_string(p.frame));
        EXPECT_NEAR(0.0F, p.center.x, 1e-5F);
        EXPECT_NEAR(1.7F, p.center.y, 1e-5F);
        EXPECT_NEAR(0.0F, p.center.z, 1e-5F);
        EXPECT_NEAR(0.0F, p.rotation[0], 1e-6F);
        EXPECT_NEAR(0.0F, p.rotation[2], 1e-6F);
        const float yaw = 2.0F * std::atan2(p.rotation[1], p.rotation[3]) * 180.0F / float(M_PI);
        // A pose of the headset's path: a whole number of its steps, never turning back.
        EXPECT_NEAR(0.0F, std::remainder(yaw, step), 1e-3F) << yaw;
        EXPECT_GE(yaw, previousYaw - 1e-4F);
        EXPECT_LE(yaw, float(kHeadTurnDegrees) + 1e-3F);
        previousYaw = yaw;
        if (yaws.empty() || std::fabs(yaws.back() - yaw) > 1e-3F)
            yaws.push_back(yaw);
        const float radians = yaw * float(M_PI) / 180.0F, half = 0.5F * kHeadsetSeparation;
        EXPECT_NEAR(p.center.x - half * std::cos(radians), p.left.x, 1e-5F);
        EXPECT_NEAR(p.center.y, p.left.y, 1e-5F);
        EXPECT_NEAR(p.center.z + half * std::sin(radians), p.left.z, 1e-5F);
    }
    EXPECT_LT(yaws.front(), 10.0F);
    EXPECT_NEAR(float(kHeadTurnDegrees), yaws.back(), 1e-3F);
    // The turn is seen step by step, not as a jump.
    EXPECT_GE(yaws.size(), size_t(kHeadTurnFrames / 2));
}

namespace
{
bool IsHeadsetCubeYellow(const uint8_t* p)
{
    return p[0] > 200 && p[1] > 200 && p[2] < 40;
}
bool IsHeadsetCubeMagenta(const uint8_t* p)
{
    return p[0] > 200 && p[1] < 40 && p[2] > 200;
}

HeadsetColumns ColumnsOf(const GoldenImage& image, bool (*is)(const uint8_t*))
{
    HeadsetColumns columns;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (is(image.At(x, y)))
                columns.left = std::min(columns.left, x), columns.right = std::max(columns.right, x);
    return columns;
}

// The head turns to its left, and round to behind it: after the turn each eye sees the cube that
// was at the head's left (yellow) or behind it (magenta) exactly where the red one stood ahead, from
// its own side, and no other cube; the scripts' poses go round the same way, step by step, to the
// turn's yaw (negative to the left).
TEST_F(VRHeadsetGame, AHeadTurnedLeftOrRoundToBehindSeesTheCubeThere)
{
    struct Turn
    {
        const char* name;
        int degrees;
        bool (*seen)(const uint8_t*);
    } const turns[] = {{"VRHeadTurnLeft", -90, &IsHeadsetCubeYellow}, {"VRHeadTurnBehind", 180, &IsHeadsetCubeMagenta}};
    bool (*const all[])(const uint8_t*) = {&IsHeadsetCubeRed, &IsHeadsetCubeBlue, &IsHeadsetCubeYellow,
                                           &IsHeadsetCubeMagenta};
    for (const Turn& turn : turns)
    {
        SCOPED_TRACE(turn.name);
        const ProgramResult result =
            RunHeadsetGame(turn.name, 75,
                           {{"VRHEADSET_TURN", std::to_string(turn.degrees) + "," + std::to_string(kHeadTurnFrames)},
                            {"VRHEADSET_MIRROR_FRAME", "72"}},
                           "10", false, true);
        if (result.timedOut || result.exitCode != 0)
            continue;
        for (int eye = 0; eye < 2; ++eye)
        {
            SCOPED_TRACE("eye " + std::to_string(eye));
            GoldenImage image;
            ASSERT_TRUE(ReadMirror(m_Mirrors + "/eye-" + std::to_string(eye) + ".ppm", image)) << result.output;
            for (bool (*is)(const uint8_t*) : all)
                EXPECT_TRUE(is == turn.seen || ColumnsOf(image, is).Empty());
            const HeadsetColumns seen = ColumnsOf(image, turn.seen);
            const HeadsetColumns expected = ExpectedHeadsetColumns(eye, image.width);
            ASSERT_FALSE(seen.Empty());
            EXPECT_NEAR(expected.left, seen.left, 1.5);
            EXPECT_NEAR(expected.right, seen.right, 1.5);
        }
        const std::vector<LoggedPoses> poses = ReadLoggedPoses(result.output);
        ASSERT_GE(poses.size(), size_t(70)) << result.output;
        const float direction = turn.degrees < 0 ? -1.0F : 1.0F;
        float previous = 0.0F;
        int steps = 0;
        for (const LoggedPoses& p : poses)
        {
            // Unwound to the turn's side: behind is 180 whichever sign the quaternion takes.
            float yaw = 2.0F * std::atan2(p.rotation[1], p.rotation[3]) * 180.0F / float(M_PI);
            if (yaw * direction < -1.0F)
                yaw += 360.0F * direction;
            EXPECT_GE(yaw * direction, previous * direction - 1e-3F) << p.frame;
            steps += std::fabs(yaw - previous) > 1e-3F ? 1 : 0;
            previous = yaw;
        }
        EXPECT_NEAR(float(turn.degrees), previous, 1e-2F);
        EXPECT_GE(steps, kHeadTurnFrames / 2);
    }
}
} // namespace
