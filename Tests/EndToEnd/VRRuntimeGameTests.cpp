// The VR runtime adapters through the windowed player: a data folder whose plug-in folder holds a
// simulated runtime library, "-vrmode" naming its device. The player loads the library by name,
// renders each eye into the runtime's textures at the size a script asked for and submits them; the
// script reads the runtime's model and tracked poses. Without the library the player runs flat.
#include <unistd.h>

#include <algorithm>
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
std::string SimulatedRuntimePath(const std::string& target, const std::string& file)
{
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    const std::string program(path, length > 0 ? size_t(length) : 0);
    return program.substr(0, program.rfind('/')) + "/VRPlugins/" + target + "/Plugins/" + file;
}

// A binary PPM as the simulated runtime writes it (top row first); false when it is not one.
bool ReadRuntimeMirror(const std::string& path, GoldenImage& image)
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

struct RuntimeProbeFrame
{
    int frame = -1;
    bool active = false;
    std::string model;
    float scale = 0.0F;
    Vector3f position;
};

std::vector<RuntimeProbeFrame> ReadProbeFrames(const std::string& output)
{
    std::vector<RuntimeProbeFrame> frames;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
        const std::string prefix = "VRRuntimeProbe frame ";
        if (line.rfind(prefix, 0) != 0)
            continue;
        RuntimeProbeFrame f;
        f.frame = std::atoi(line.c_str() + prefix.size());
        f.active = line.find(" active True ") != std::string::npos;
        const size_t open = line.find('\''), close = line.rfind('\'');
        if (open == std::string::npos || close <= open)
            continue;
        f.model = line.substr(open + 1, close - open - 1);
        if (std::sscanf(line.c_str() + close + 1, " scale %f position %f %f %f", &f.scale, &f.position.x,
                        &f.position.y, &f.position.z) != 4)
            continue;
        frames.push_back(f);
    }
    return frames;
}

struct RedColumns
{
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    bool Empty() const { return right < left; }
    double Centre() const { return 0.5 * (left + right + 1); }
};

RedColumns RedOf(const GoldenImage& image)
{
    RedColumns red;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const uint8_t* p = image.At(x, y);
            if (p[0] > 200 && p[1] < 40 && p[2] < 40)
                red.left = std::min(red.left, x), red.right = std::max(red.right, x),
                red.top = std::min(red.top, y), red.bottom = std::max(red.bottom, y);
        }
    return red;
}

class VRRuntimeGame : public ShadowedLightGame
{
protected:
    ProgramResult RunRuntimeGame(const std::string& name, const std::string& runtimePath,
                                 const std::string& runtimeFile, const std::string& mode,
                                 const std::map<std::string, std::string>& environment = {},
                                 const std::string& graphicsMode = "")
    {
        const std::string executable = m_Games.PathOf(name + ".x86_64");
        std::string error;
        EXPECT_TRUE(WriteVRRuntimeGame(m_Games.PathOf(name + "_Data"), runtimePath, runtimeFile, &error)) << error;
        if (!PlaceGoldenPlayer(executable))
            ADD_FAILURE() << "cannot place the player at " << executable;
        m_Mirrors = m_Games.PathOf(name + "-mirrors");
        mkdir(m_Mirrors.c_str(), 0755);
        ProgramOptions options = PlayerOptions();
        options.environment["OPENVRSIM_MIRROR_FOLDER"] = m_Mirrors;
        options.environment["OPENVRSIM_MIRROR_FRAME"] = "6";
        options.environment["OVRPSIM_MIRROR_FOLDER"] = m_Mirrors;
        options.environment["OVRPSIM_MIRROR_FRAME"] = "6";
        for (const auto& [key, value] : environment)
            options.environment[key] = value;
        std::vector<std::string> arguments = GoldenStepArguments("10", "9", FramesOf(name));
        arguments.push_back("-vrmode");
        arguments.push_back(mode);
        if (!graphicsMode.empty())
            arguments.push_back(graphicsMode);
        const ProgramResult result = RunProgram(executable, arguments, options);
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        return result;
    }
    std::string m_Mirrors;
};

// The left eye of the simulated headset both runtimes follow (its defaults: no environment), in
// the engine's space.
Vector3f HeadsetLeftEye()
{
    const VRHeadsetScript script;
    return Vector3f(script.headPosition[0] - 0.5F * script.separation, script.headPosition[1], script.headPosition[2]);
}

// Both eyes a runtime read back hold the scene: the red cube, the grey beside it, and the left eye,
// further left, sees the cube further right than the right eye does.
void ExpectBothEyesSeeTheCube(const GoldenImage (&eyes)[2])
{
    for (int eye = 0; eye < 2; ++eye)
    {
        SCOPED_TRACE("eye " + std::to_string(eye));
        const RedColumns red = RedOf(eyes[eye]);
        ASSERT_FALSE(red.Empty());
        const uint8_t* corner = eyes[eye].At(eyes[eye].width / 8, eyes[eye].height / 2);
        EXPECT_NEAR(128, int(corner[1]), 8);
    }
    EXPECT_GT(RedOf(eyes[0]).Centre(), RedOf(eyes[1]).Centre() + 2.0);
}

TEST_F(VRRuntimeGame, OverTheRoomScaleRuntimeEachEyeIsSubmittedAtTheScriptsScaleWithTheRuntimesPoses)
{
    const ProgramResult result =
        RunRuntimeGame("VROpenVR", SimulatedRuntimePath("SimOpenVRFull", "libopenvr_api.so"), "libopenvr_api.so",
                       "OpenVR", {{"OPENVRSIM_REPORT", "1"}});
    if (HasFailure())
        return;
    // Every pose wait on the render thread was held until the runtime's next vertical sync.
    const size_t report = result.output.find("OpenVRSim: shut down after ");
    ASSERT_NE(std::string::npos, report) << result.output;
    int waits = 0, held = -1;
    ASSERT_EQ(2, std::sscanf(result.output.c_str() + report, "OpenVRSim: shut down after %d pose waits, %d held",
                             &waits, &held));
    EXPECT_GE(waits, 10);
    EXPECT_EQ(waits, held);
    // The runtime recommends 1512 x 1680 an eye; at the script's scale 0.5 each eye is 756 x 840.
    GoldenImage eyes[2];
    for (int eye = 0; eye < 2; ++eye)
    {
        SCOPED_TRACE("eye " + std::to_string(eye));
        EXPECT_NE(std::string::npos,
                  result.output.find("OpenVRSim: eye " + std::to_string(eye) + " of frame 6: texture ")) << result.output;
        ASSERT_TRUE(ReadRuntimeMirror(m_Mirrors + "/eye-" + std::to_string(eye) + ".ppm", eyes[eye]))
            << result.output;
        EXPECT_EQ(756, eyes[eye].width);
        EXPECT_EQ(840, eyes[eye].height);
    }
    ExpectBothEyesSeeTheCube(eyes);

    const std::vector<RuntimeProbeFrame> frames = ReadProbeFrames(result.output);
    ASSERT_GE(frames.size(), size_t(8)) << result.output;
    for (const RuntimeProbeFrame& f : frames)
    {
        SCOPED_TRACE("frame " + std::to_string(f.frame));
        EXPECT_TRUE(f.active);
        EXPECT_EQ("Simulated Headset", f.model);
        EXPECT_EQ(0.5F, f.scale);
        // The runtime's left eye is the simulated headset's.
        EXPECT_NEAR(HeadsetLeftEye().x, f.position.x, 1e-5F);
        EXPECT_NEAR(HeadsetLeftEye().y, f.position.y, 1e-5F);
        EXPECT_NEAR(HeadsetLeftEye().z, f.position.z, 1e-5F);
    }
}

// The submits come from the thread that renders, after each eye's rendering: with graphics on a
// render thread and directly on the main thread the runtime is handed the same two images.
TEST_F(VRRuntimeGame, ARenderThreadAndDirectGraphicsSubmitTheSameImages)
{
    const std::string runtime = SimulatedRuntimePath("SimOpenVRFull", "libopenvr_api.so");
    GoldenImage images[2][2];
    const char* modes[2] = {"-force-gfx-direct", "-force-gfx-mt"};
    for (int m = 0; m < 2; ++m)
    {
        const std::string name = std::string("VROpenVR") + (m == 0 ? "Direct" : "Threaded");
        const ProgramResult result = RunRuntimeGame(name, runtime, "libopenvr_api.so", "OpenVR", {}, modes[m]);
        if (HasFailure())
            return;
        // Direct graphics have no device client; the threaded one says so.
        const bool threaded = result.output.find("GfxDevice: creating device client; threaded=1\n") != std::string::npos;
        const bool client = result.output.find("GfxDevice: creating device client") != std::string::npos;
        EXPECT_EQ(m == 1, threaded) << result.output;
        EXPECT_EQ(m == 1, client) << result.output;
        for (int eye = 0; eye < 2; ++eye)
            ASSERT_TRUE(ReadRuntimeMirror(m_Mirrors + "/eye-" + std::to_string(eye) + ".ppm", images[m][eye]))
                << modes[m] << " eye " << eye << "\n"
                << result.output;
    }
    for (int eye = 0; eye < 2; ++eye)
    {
        EXPECT_FALSE(RedOf(images[0][eye]).Empty()) << eye;
        EXPECT_EQ(images[0][eye].width, images[1][eye].width) << eye;
        EXPECT_EQ(images[0][eye].height, images[1][eye].height) << eye;
        EXPECT_TRUE(images[0][eye].rgb == images[1][eye].rgb) << "eye " << eye << " differs";
    }
}

// The same game over the simulated headset runtime: its eye textures (separate, 1000 x 1200, three
// stages) are set up, the script's render scale reaches the runtime as its texture scale, each
// frame ends both eyes, and the stage of the sixth frame it reads back shows the scene from each
// eye; the script reads the runtime's model and its eye pose, the simulated headset's.
TEST_F(VRRuntimeGame, OverTheHeadsetRuntimeTheScriptsScaleReachesTheRuntimeAndEachFrameEndsBothEyes)
{
    const ProgramResult result =
        RunRuntimeGame("VROculus", SimulatedRuntimePath("SimOVRPluginFull", "libOVRPlugin.so"), "libOVRPlugin.so",
                       "Oculus", {{"OVRPSIM_REPORT", "1"}});
    if (HasFailure())
        return;
    for (int eye = 0; eye < 2; ++eye)
        for (int stage = 0; stage < 3; ++stage)
            EXPECT_NE(std::string::npos, result.output.find("OVRPluginSim: eye " + std::to_string(eye) + " stage " +
                                                            std::to_string(stage) + " texture 1000x1200\n"))
                << eye << " " << stage << "\n"
                << result.output;
    EXPECT_NE(std::string::npos, result.output.find("OVRPluginSim: texture scale 0.5\n")) << result.output;
    // Six frames, each eye ended once in each (the device may start a frame before the first scene).
    const size_t ended = result.output.find("OVRPluginSim: frame 6 ended after ");
    ASSERT_NE(std::string::npos, ended) << result.output;
    int left = 0, right = 0;
    ASSERT_EQ(2, std::sscanf(result.output.c_str() + ended, "OVRPluginSim: frame 6 ended after %d left and %d right",
                             &left, &right));
    EXPECT_EQ(6, left);
    EXPECT_EQ(6, right);
    EXPECT_EQ(std::string::npos, result.output.find("OpenVRSim:"));
    GoldenImage eyes[2];
    for (int eye = 0; eye < 2; ++eye)
    {
        // Remade at the script's scale 0.5: half the runtime's 1000 x 1200.
        EXPECT_NE(std::string::npos, result.output.find("OVRPluginSim: eye " + std::to_string(eye) +
                                                        " of frame 6: stage 0, texture 500x600\n"))
            << result.output;
        ASSERT_TRUE(ReadRuntimeMirror(m_Mirrors + "/eye-" + std::to_string(eye) + ".ppm", eyes[eye]))
            << eye << "\n"
            << result.output;
    }
    ExpectBothEyesSeeTheCube(eyes);

    const std::vector<RuntimeProbeFrame> frames = ReadProbeFrames(result.output);
    ASSERT_GE(frames.size(), size_t(8)) << result.output;
    for (const RuntimeProbeFrame& f : frames)
    {
        SCOPED_TRACE("frame " + std::to_string(f.frame));
        EXPECT_TRUE(f.active);
        EXPECT_EQ("Simulated Headset", f.model);
        EXPECT_EQ(0.5F, f.scale);
        EXPECT_NEAR(HeadsetLeftEye().x, f.position.x, 1e-5F);
        EXPECT_NEAR(HeadsetLeftEye().y, f.position.y, 1e-5F);
        EXPECT_NEAR(HeadsetLeftEye().z, f.position.z, 1e-5F);
    }
}

// Without the runtime's library in the plug-in folder the device is not made and the player goes
// on flat: the camera draws the window, scripts see no device.
TEST_F(VRRuntimeGame, WithoutTheRuntimeLibraryThePlayerRunsFlat)
{
    const ProgramResult result = RunRuntimeGame("VRNoRuntime", "", "", "OpenVR");
    if (HasFailure())
        return;
    EXPECT_EQ(std::string::npos, result.output.find("Successfully created device")) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("OpenVRSim:")) << result.output;
    const std::vector<RuntimeProbeFrame> frames = ReadProbeFrames(result.output);
    ASSERT_GE(frames.size(), size_t(8)) << result.output;
    for (const RuntimeProbeFrame& f : frames)
    {
        EXPECT_FALSE(f.active) << f.frame;
        EXPECT_EQ("", f.model) << f.frame;
    }
    // The camera itself draws the window: its grey background (the cube is above its view).
    const GoldenImage frame = ReadFrame(FramesOf("VRNoRuntime"), 9);
    ASSERT_EQ(kGoldenWidth, frame.width);
    const uint8_t* middle = frame.At(frame.width / 2, frame.height / 2);
    EXPECT_NEAR(128, int(middle[0]), 8);
    EXPECT_NEAR(128, int(middle[1]), 8);
}
} // namespace
