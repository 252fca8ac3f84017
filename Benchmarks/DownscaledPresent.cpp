// Presenting a downscaled fullscreen frame: the 1280 x 720 render target stretched onto a
// 1920 x 1080 window by PreBlit and swapped, beside the swap alone and beside a memcpy of one
// 1920 x 1080 frame (the software renderer's bound: it moves every window pixel through memory).
// Runs on a private Xvfb with the software GL driver and openbox.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Platform/Linux/GraphicsContextLinux.h"
#include "Platform/Linux/ScreenManagerLinux.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
struct Scene
{
    XvfbServer server;
    std::unique_ptr<ScreenManagerLinux> manager;
    bool ready = false;
};

bool QuietLog(LogType, const char*, va_list)
{
    return true;
}

// Counts window pixels (every 5th in both directions) that are not the cleared green.
int WrongPixels(Display* display, Window window)
{
    glXWaitGL();
    XImage* image = XGetImage(display, window, 0, 0, 1920, 1080, AllPlanes, ZPixmap);
    if (image == nullptr)
        return -1;
    int wrong = 0;
    for (int y = 0; y < 1080; y += 5)
        for (int x = 0; x < 1920; x += 5)
            wrong += (XGetPixel(image, x, y) & 0xFFFFFF) != 0x00FF00;
    XDestroyImage(image);
    return wrong;
}

void ClearFrame()
{
    const float green[4] = {0, 1, 0, 1};
    RenderTexture::SetActive(nullptr);
    GetGfxDevice().SetViewport(RectInt(0, 0, 1280, 720));
    GetGfxDevice().Clear(1, green, 1.0f, 0);
}

Scene& GetScene()
{
    static Scene scene;
    static bool tried = false;
    if (tried)
        return scene;
    tried = true;
    std::string reason;
    if (!XvfbServer::IsAvailable() || !scene.server.Start(1920, 1080, true, &reason))
        return scene;
    setenv("DISPLAY", scene.server.GetDisplayName().c_str(), 1);
    SetLogEntryHandler(QuietLog);
    scene.manager = std::make_unique<ScreenManagerLinux>();
    ScreenManagerLinux& manager = *scene.manager;
    if (!manager.Init(false, 800, 600, false, -1, -1, false))
        return scene;
    CreateMasterGraphicsContext(12, manager.GetDisplay(), manager.GetWindow());
    GfxDevice* device = CreateRealGfxDevice(kGfxRendererOpenGLCore, false);
    if (device == nullptr)
        return scene;
    SetGfxDevice(device);
    GraphicsContextHandle main =
        CreateGraphicsContext(GetMasterContextLevel(), manager.GetDisplay(), manager.GetWindow(), true);
    SetMainGraphicsContext(main);
    ActivateMainContextGL();
    manager.SetResolutionImmediate(1280, 720, true, 0);
    const bool downscaled = WaitForEvent(
        manager.GetDisplay(),
        [&](const XEvent& event)
        {
            if (event.type == ConfigureNotify && event.xconfigure.window == manager.GetWindow())
                manager.WindowSizeChanged(event.xconfigure.width, event.xconfigure.height, event.xconfigure.serial);
            return manager.IsDownscaled();
        });
    if (!downscaled)
        return scene;
    // The stretched frame must cover the whole window before anything is timed (the driver sees
    // the new window size at its first swap).
    for (int frame = 0; frame < 2; ++frame)
    {
        ClearFrame();
        PresentContextGL(GetMainGraphicsContext());
    }
    const int wrong = WrongPixels(manager.GetDisplay(), manager.GetWindow());
    if (wrong != 0)
    {
        fprintf(stderr, "stretched frame wrong in %d sampled pixels\n", wrong);
        return scene;
    }
    scene.ready = true;
    return scene;
}

void BM_PreBlitAndSwap(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready)
    {
        state.SkipWithError("no X server with GL");
        return;
    }
    GraphicsContextHandle main = GetMainGraphicsContext();
    for (auto _ : state)
    {
        PresentContextGL(main);
        glXWaitGL();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1920 * 1080 * 4);
}
BENCHMARK(BM_PreBlitAndSwap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SwapAlone(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready)
    {
        state.SkipWithError("no X server with GL");
        return;
    }
    Display* display = scene.manager->GetDisplay();
    const Window window = scene.manager->GetWindow();
    for (auto _ : state)
    {
        glXSwapBuffers(display, window);
        glXWaitGL();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1920 * 1080 * 4);
}
BENCHMARK(BM_SwapAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The swap of a window whose whole default framebuffer was just written (a clear): what a frame
// drawn straight into the window costs to present.
void BM_ClearWindowAndSwap(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready)
    {
        state.SkipWithError("no X server with GL");
        return;
    }
    Display* display = scene.manager->GetDisplay();
    const Window window = scene.manager->GetWindow();
    const float green[4] = {0, 1, 0, 1};
    for (auto _ : state)
    {
        gGL.BindFramebuffer(kGLFramebufferDraw, 0);
        gGL.Viewport(0, 0, 1920, 1080);
        gGL.Clear(0x4000, green, 1.0f, 0); // colour
        glXSwapBuffers(display, window);
        glXWaitGL();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1920 * 1080 * 4);
}
BENCHMARK(BM_ClearWindowAndSwap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyFrame(benchmark::State& state)
{
    const size_t bytes = size_t(1920) * 1080 * 4;
    std::vector<uint8_t> source(bytes, 0x5A), destination(bytes);
    for (auto _ : state)
    {
        memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    if (destination[bytes - 1] != 0x5A)
        state.SkipWithError("copy differs");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_PreBlitAndSwap/real_time", "BM_MemcpyFrame/real_time", "<=2.0");
// Before the same swap, PreBlit reads the render target (under half the window's pixels) and writes
// every pixel of the window from a filtered sample: two more passes, neither larger than the swap's
// own pass over the window, so at most three times the swap alone.
BENCHMARK_COMPARE("BM_PreBlitAndSwap/real_time", "BM_SwapAlone/real_time", "<=3.0");
