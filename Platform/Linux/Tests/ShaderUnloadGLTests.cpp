// Shaders loaded and destroyed again and again on the OpenGL device over Xvfb's software renderer,
// driven directly and through the client with its render thread: every unload gives its GL programs
// and shaders back, so the live GL objects and the resident memory stay flat. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <GL/glx.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "Platform/Linux/Tests/GLCameraFixture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
constexpr int kUnloadRounds = 400;
// Rounds before the first count: the driver's own caches fill on the first programs it builds.
constexpr int kUnloadWarmUpRounds = 40;
// What the resident size may grow by over the counted rounds: a leak of one load's programs
// (two linked programs on this driver, about 2 MiB) comes to several hundred MiB.
constexpr long kUnloadResidentSlackBytes = 48L << 20;

// The GL programs and shaders that exist in the device's context, counted where that context is
// current: every name up to a fresh one is asked about.
struct LiveGLObjects
{
    int programs = -1;
    int shaders = -1;
};
LiveGLObjects s_Counted;

void CountLiveGLObjects(int)
{
    using IsObject = GLboolean (*)(GLuint);
    const auto isProgram =
        reinterpret_cast<IsObject>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glIsProgram")));
    const auto isShader =
        reinterpret_cast<IsObject>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glIsShader")));
    if (isProgram == nullptr || isShader == nullptr)
        return;
    // Programs and shaders share one space of names: a new program is past every live one.
    const GLuint probe = gGL.glCreateProgram();
    LiveGLObjects counted{0, 0};
    for (GLuint name = 1; name < probe; ++name)
    {
        counted.programs += isProgram(name) ? 1 : 0;
        counted.shaders += isShader(name) ? 1 : 0;
    }
    gGL.glDeleteProgram(probe);
    s_Counted = counted;
}

// Resident once the C library has given back the pages it holds free: behind a render thread its
// per-thread heaps keep freed driver blocks resident, which is no leak.
long ResidentBytes()
{
    malloc_trim(0);
    long pages = 0, resident = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return -1;
    const bool read = fscanf(statm, "%ld %ld", &pages, &resident) == 2;
    fclose(statm);
    return read ? resident * sysconf(_SC_PAGESIZE) : -1;
}

class ShaderUnloadGLTest : public GLCameraFixture, public testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        GLOptions options;
        options.title = "ShaderUnload";
        options.builtinTextures = true;
        options.threaded = GetParam();
        StartGL(options);
    }

    // Counted on the thread that owns the device's context, after everything written before.
    LiveGLObjects Count()
    {
        s_Counted = LiveGLObjects();
        GfxDevice& device = GetGfxDevice();
        device.InsertCustomMarkerCallback(&CountLiveGLObjects, 0);
        device.FinishRendering();
        return s_Counted;
    }

    // One load of the lit shader (two passes, each a linked program of two stages) and its destroy.
    static bool LoadAndDestroy(const std::vector<uint8_t>& bytes)
    {
        Shader* shader = SampleScene::LoadStoredShader(bytes);
        const bool supported = shader != nullptr && shader->IsSupported();
        if (shader != nullptr)
            DestroySingleObject(shader);
        return supported;
    }
};

// Unloading a shader destroyed nothing of its variants on the GL device: each load left its two
// linked programs, their four shaders and about 2 MiB behind, until the driver ran out.
TEST_P(ShaderUnloadGLTest, EveryUnloadGivesItsGLProgramsAndMemoryBack)
{
    GfxDeviceClient* client = GfxDeviceClient::FromDevice(GetGfxDevice());
    ASSERT_EQ(GetParam(), client != nullptr && client->IsThreaded());
    SampleScene::StoredShader stored = SampleScene::MakeLitTexturedShader();
    const std::vector<uint8_t> bytes = SampleScene::WriteStoredShader(stored);

    for (int round = 0; round < kUnloadWarmUpRounds; ++round)
        ASSERT_TRUE(LoadAndDestroy(bytes)) << round;
    const LiveGLObjects before = Count();
    ASSERT_GE(before.programs, 0) << "the GL objects cannot be counted here";
    const long residentBefore = ResidentBytes();
    ASSERT_GT(residentBefore, 0);

    // The count sees a loaded shader's programs.
    Shader* loaded = SampleScene::LoadStoredShader(bytes);
    ASSERT_TRUE(loaded != nullptr && loaded->IsSupported());
    const LiveGLObjects whileLoaded = Count();
    EXPECT_EQ(before.programs + 2, whileLoaded.programs);
    EXPECT_EQ(before.shaders + 4, whileLoaded.shaders);
    DestroySingleObject(loaded);

    for (int round = kUnloadWarmUpRounds + 1; round < kUnloadRounds; ++round)
        ASSERT_TRUE(LoadAndDestroy(bytes)) << round;
    const LiveGLObjects after = Count();
    EXPECT_EQ(before.programs, after.programs);
    EXPECT_EQ(before.shaders, after.shaders);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // A sanitizer keeps freed blocks in its quarantine, so the resident size says nothing there;
    // the live GL objects above still do.
    const long residentAfter = ResidentBytes();
    EXPECT_LT(residentAfter - residentBefore, kUnloadResidentSlackBytes)
        << "resident " << (residentBefore >> 20) << " MiB before, " << (residentAfter >> 20) << " MiB after";
#endif
}

INSTANTIATE_TEST_SUITE_P(DirectAndRenderThread, ShaderUnloadGLTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info)
                         { return info.param ? "RenderThread" : "Direct"; });
} // namespace
