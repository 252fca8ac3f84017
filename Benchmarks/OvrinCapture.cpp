// The companion bridge's frame exchange at the largest frame the segment holds (1280 x 720): the
// bridge's UpdateClient (lock, read-back into the segment, alpha made opaque, input and GUI events)
// beside the bare read-back into a private buffer and a copy of the frame into a second one. On the
// GL device of a private Xvfb (software driver), reading a render texture of that size; the segment
// is a real one this process owns. The set-up checks that both leave the same frame before
// anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/GLBenchWindow.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/OvrinBridge.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 4;

bool QuietLog(LogType type, const char* format, va_list args)
{
    if (type != kLogTypeLog && type != kLogTypeConsole)
        vfprintf(stderr, format, args);
    return true;
}

class FrameScreen : public ScreenManager
{
public:
    int GetWidth() const override { return kWidth; }
    int GetHeight() const override { return kHeight; }
};

struct Scene
{
    XvfbServer server;
    Display* display = nullptr;
    RenderTexture* frame = nullptr;
    std::unique_ptr<OvrinSharedMem> segment;
    std::unique_ptr<OvrinBridge> bridge;
    InputManager* input = nullptr;
    GUIEventManager events;
    FrameScreen screen;
    std::vector<uint8_t> readBack, copy;
};

void PeerCapture(Scene& scene)
{
    GetGfxDevice().CaptureScreenshot(0, 0, kWidth, kHeight, scene.readBack.data());
    memcpy(scene.copy.data(), scene.readBack.data(), kFrameBytes);
}

bool BuildScene(Scene& scene)
{
    SetLogEntryHandler(QuietLog);
    if (!StartBenchmarkGLDevice(scene.server, scene.display, "OvrinCapture"))
        return false;
    GfxDevice* device = &GetGfxDevice();
    scene.frame =
        static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    scene.frame->Reset();
    scene.frame->SetWidth(kWidth);
    scene.frame->SetHeight(kHeight);
    scene.frame->SetColorFormat(kRTFormatARGB32);
    scene.frame->SetDepthFormat(kDepthFormatNone);
    scene.frame->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (RenderTexture::EnsureRenderTextureIsCreated(scene.frame) == nullptr)
        return false;
    FillWithPattern(scene.frame, kWidth, kHeight);
    RenderTexture::SetActive(scene.frame);

    const int number = 90000 + int(getpid() % 9000);
    scene.segment = std::make_unique<OvrinSharedMem>(OvrinSharedMem::kImageSize, true,
                                                     "TavloRemoteGameOvrin" + std::to_string(number));
    if (!scene.segment->Init() || !scene.segment->Lock())
        return false;
    scene.segment->Write(OvrinSharedMem::kWidthOffset, kWidth);
    scene.segment->Write(OvrinSharedMem::kHeightOffset, kHeight);
    scene.segment->Write(OvrinSharedMem::kButtonStateOffset, 2);
    scene.segment->Unlock();
    scene.bridge = std::make_unique<OvrinBridge>(kMemBaseObject, kCreateObjectDefault);
    scene.input =
        static_cast<InputManager*>(Object::Produce(TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    scene.input->Reset();
    if (!scene.bridge->InitClient(number))
        return false;
    scene.readBack.resize(kFrameBytes);
    scene.copy.resize(kFrameBytes);

    // Both leave the same frame (the pattern is opaque, so the bridge's alpha changes nothing).
    scene.bridge->UpdateClient(scene.screen, device, *scene.input, scene.events);
    PeerCapture(scene);
    if (memcmp(scene.segment->GetPixels(), scene.copy.data(), kFrameBytes) != 0)
    {
        fprintf(stderr, "the bridge's frame differs from the read-back\n");
        return false;
    }
    return true;
}

bool Ready(benchmark::State& state)
{
    return SceneReady<Scene, BuildScene>(state, "no X server with GL, no segment, or the frames differ");
}

void BM_OvrinUpdateClient(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Scene& scene = TheScene<Scene>();
    for (auto _ : state)
    {
        scene.bridge->UpdateClient(scene.screen, &GetGfxDevice(), *scene.input, scene.events);
        scene.events.ClearEvents();
        scene.input->InputEndFrame();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_OvrinUpdateClient)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CaptureAndCopy(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Scene& scene = TheScene<Scene>();
    for (auto _ : state)
        PeerCapture(scene);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_CaptureAndCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_COMPARE("BM_OvrinUpdateClient/real_time", "BM_CaptureAndCopy/real_time", "<=1.1");
