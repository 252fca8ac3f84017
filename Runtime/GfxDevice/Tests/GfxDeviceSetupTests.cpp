/*
 * Pins down the decisions around device start-up: renderer names, which renderers may be threaded,
 * what the command line forces, when no device is made, and how a capability record is completed
 * and checked. The forced threading mode, renderer and level are globals that argument parsing
 * writes and device creation consults. Tests that touch them must put back 3, -1 and 0, or later
 * tests would run with a forced setting. The capability tests each work on their own local records
 * and share nothing.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The command line keeps the pointers it is given: they must outlive the test.
void SetArguments(const std::vector<const char*>& arguments)
{
    static std::vector<const char*> s_Arguments;
    s_Arguments = arguments;
    // Slot 0 stands for the program name, so the options start at 1. The insertion can move the
    // vector's storage, so it has to come before the pointer is handed over.
    s_Arguments.insert(s_Arguments.begin(), "player");
    SetupArgv(int(s_Arguments.size()), s_Arguments.data());
}

TEST(GfxDeviceTypes, Names)
{
    EXPECT_STREQ("OpenGL Core", GetGfxDeviceTypeName(17));
    EXPECT_STREQ("Null", GetGfxDeviceTypeName(4));
    EXPECT_STREQ("Vulkan", GetGfxDeviceTypeName(21));
    // A number inside the table can have an empty name. The fallback text is for numbers outside
    // it: 22 is the first past the end, and -1 must not be used as an index.
    EXPECT_STREQ("", GetGfxDeviceTypeName(3));
    EXPECT_STREQ("Unknown device type", GetGfxDeviceTypeName(22));
    EXPECT_STREQ("Unknown device type", GetGfxDeviceTypeName(1000));
    EXPECT_STREQ("Unknown device type", GetGfxDeviceTypeName(-1));
}

TEST(GfxDeviceSetup, ThreadableRenderers)
{
    std::string threadable;
    // Runs past both ends of the known numbers, so that a negative or too large renderer is also
    // shown to be refused.
    for (int r = -1; r <= 23; ++r)
        if (IsThreadableGfxDevice(r))
            threadable += std::to_string(r) + " ";
    EXPECT_EQ("1 2 8 11 12 13 14 16 17 20 21 ", threadable);
}

TEST(GfxDeviceSetup, CommandLineForcesThreadingRendererAndLevel)
{
    struct Case
    {
        std::vector<const char*> arguments;
        // The values 3, -1 and 0 are the presets, so a case that expects them shows that its
        // options left that setting alone.
        int threading, renderer, level;
    };
    const Case cases[] = {
        {{}, 3, -1, 0},
        {{"-force-gfx-direct", "-force-gfx-mt"}, 0, -1, 0},
        {{"-force-gfx-st", "-force-gfx-mt"}, 2, -1, 0},
        {{"-force-gfx-mt"}, 1, -1, 0},
        {{"-force-metal", "-force-glcore41"}, 3, 17, 8},
        {{"-force-glcore45", "-force-glcore33"}, 3, 17, 6}, // the first in table order wins
        {{"-force-opengl"}, 3, 17, 12},
    };
    for (const Case& c : cases)
    {
        // Parsing leaves a setting alone when no option names it, so without this reset a case
        // would see the result of the one before.
        g_ForcedGfxThreadingMode = 3;
        g_ForcedGfxRenderer = -1;
        g_ForcedGLLevel = 0;
        SetArguments(c.arguments);
        ParseGfxDeviceArgs();
        EXPECT_EQ(c.threading, g_ForcedGfxThreadingMode);
        EXPECT_EQ(c.renderer, g_ForcedGfxRenderer);
        EXPECT_EQ(c.level, g_ForcedGLLevel);
    }
    // Both the stored arguments and the forced values outlive this test.
    SetArguments({});
    g_ForcedGfxThreadingMode = 3;
    g_ForcedGfxRenderer = -1;
    g_ForcedGLLevel = 0;
}

TEST(GfxDeviceSetup, ARendererTheBuildDoesNotListMakesNoDevice)
{
    EXPECT_EQ(nullptr, CreateRealGfxDevice(16, false));
    EXPECT_EQ(nullptr, CreateRealGfxDevice(17, false)); // no OpenGL backend yet
    LogCapture log;
    // Forcing the renderer takes the path that logs the choice first and then reports that the
    // build lacks it.
    g_ForcedGfxRenderer = 17;
    EXPECT_EQ(nullptr, InitializeGfxDevice(0));
    EXPECT_NE(std::string::npos, log.Text().find("Forcing GfxDevice: OpenGL Core\n"));
    EXPECT_NE(
        std::string::npos,
        log.Text().find("Forced GfxDevice 'OpenGL Core' was not built from editor, shaders will not be available\n"));
    EXPECT_FALSE(IsGfxDevice());
    // The checks above are EXPECTs, which carry on after a failure, so this reset is reached even
    // then.
    g_ForcedGfxRenderer = -1;
}

// The tables a backend starts from: no texture format, render-texture formats 7 and 9 only, every
// render-texture format a random-write target, the backend's own table unset.
TEST(GraphicsCaps, AFreshRecordStartsFromTheBackendsDefaultTables)
{
    const GraphicsCaps caps;
    for (int format = 0; format < kTexFormatCount; ++format)
        EXPECT_FALSE(caps.supportsTextureFormat[format]) << format;
    for (int format = 0; format < kRTFormatCount; ++format)
    {
        EXPECT_EQ(format == 7 || format == 9, caps.supportsRenderTextureFormat[format]) << format;
        EXPECT_TRUE(caps.supportsRandomWriteFormat[format]) << format;
    }
    for (int i = 0; i < kBackendTableSize; ++i)
        EXPECT_EQ(-1, caps.backendTable[i]) << i;
}

TEST(GraphicsCaps, DeferredPathsFollowShaderLevelDepthFormatAndMemory)
{
    struct Case
    {
        int memory, targets;
        bool lighting, shading;
    };
    // 450 is the smallest amount of memory accepted and 449 just misses it, yet 0 passes too, so
    // the limit is not a plain "less than" test. With three targets instead of four, lighting
    // stays available and shading does not.
    const Case cases[] = {{449, 4, false, false}, {450, 4, true, true}, {0, 4, true, true}, {450, 3, true, false}};
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        caps.shaderCaps = 30;
        caps.supportsRenderTextureFormat[1] = true;
        caps.maxMRTs = c.targets;
        caps.SharedCapsPostInitialize(c.memory);
        EXPECT_EQ(c.lighting, caps.hasDeferredLighting) << c.memory;
        EXPECT_EQ(c.shading, caps.hasDeferredShading) << c.memory;
    }
    // Memory and the render-texture format are sufficient here, which leaves the default shader
    // level as the reason for the refusal.
    GraphicsCaps low;
    low.supportsRenderTextureFormat[1] = true;
    low.SharedCapsPostInitialize(1000);
    EXPECT_FALSE(low.hasDeferredLighting); // shader level 20
}

TEST(GraphicsCaps, LinearRenderingNeedsSupportExceptOnTheNullDevice)
{
    GraphicsCaps caps;
    caps.rendererString = "GPU X";
    // A version high enough for renderer 17, so that the only possible complaint is about linear
    // rendering. An empty string means supported.
    caps.gles.majorVersion = 4;
    caps.gles.minorVersion = 5;
    EXPECT_STREQ("Your GPU (GPU X) or driver doesn't support linear rendering", caps.CheckGPUSupported(17, 1).c_str());
    EXPECT_STREQ("", caps.CheckGPUSupported(17, 0).c_str());
    EXPECT_STREQ("", caps.CheckGPUSupported(4, 1).c_str());
    // The call that was refused at first now passes with only this flag changed.
    caps.hasSRGBReadWrite = true;
    EXPECT_STREQ("", caps.CheckGPUSupported(17, 1).c_str());
}

TEST(GraphicsCaps, OpenGLVersionsBelowTheLevelAreRefused)
{
    struct Case
    {
        int renderer, level, major, minor;
        const char* message;
    };
    // Most requirements are tried just below and exactly at the limit: renderer 11 at level 3
    // refuses 3.0, and at level 4 accepts 3.1. A version of 0.0 at level 2 gets the general
    // "doesn't support" message instead of a comparison of versions.
    const Case cases[] = {
        {17, 12, 3, 1, "OpenGL 3.2 is required. Your GPU (GPU X) or OpenGL drivers only supports OpenGL 3.1"},
        {17, 5, 3, 2, ""},
        {11, 3, 3, 0, "OpenGL ES 3.1 is required. Your GPU (GPU X) or OpenGL ES drivers only supports OpenGL 3.0"},
        {11, 4, 3, 1, ""},
        {8, 1, 1, 1, "OpenGL ES 2.0 is required. Your GPU (GPU X) or OpenGL ES drivers only supports OpenGL 1.1"},
        {8, 1, 2, 0, ""},
        {11, 2, 0, 0, "Your GPU (GPU X) or driver doesn't support OpenGL ES 3"},
        {11, 2, 2, 1, "OpenGL ES 3.0 is required. Your GPU (GPU X) or OpenGL ES drivers only supports OpenGL 2.1"},
        {11, 2, 3, 0, ""},
        {11, 7, 0, 0, ""}, // a level without an ES requirement
        {4, 0, 0, 0, ""},  // the null device has no version
    };
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        caps.rendererString = "GPU X";
        caps.gles.featureLevel = c.level;
        caps.gles.majorVersion = c.major;
        caps.gles.minorVersion = c.minor;
        // Passing 0 as the second argument keeps the linear rendering check out, so the message
        // can only come from the version.
        EXPECT_STREQ(c.message, caps.CheckGPUSupported(c.renderer, 0).c_str()) << c.renderer << " " << c.level;
    }
}
} // namespace
