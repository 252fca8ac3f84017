// The camera texture's per-frame update of a 640 x 480 RGB32 frame through the fake driver,
// beside memcpy of the same frame: the update's job is one copy from the driver's buffer.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include "Platform/Linux/Tests/FakeCamera.h"
#include "Platform/Linux/WebCamTexture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t kWidth = 640, kHeight = 480, kBytes = kWidth * kHeight * 4;

void Pattern(uint8_t* frame)
{
    for (uint32_t i = 0; i < kBytes; ++i)
        frame[i] = uint8_t(i * 131u + 7u);
}

struct Scene
{
    FakeCameras fake;
    WebCamTexture texture;

    Scene()
    {
        FakeCameras::Cameras().emplace_back();
        FakeCamera& camera = FakeCameras::Cameras().back();
        camera.yuyv = false;
        camera.pixelFormat = 0x34424752u; // "RGB4"
        std::vector<MonoWebCamDevice> devices;
        WebCamTexture::GetDeviceNames(devices, true);
        texture.SetDevice("Cam");
        texture.SetRequestedWidth(int(kWidth));
        texture.SetRequestedHeight(int(kHeight));
        texture.Play();
        // Every buffer carries the pattern; the sequence 0 frame is never shown.
        for (auto& buffer : camera.buffers)
            Pattern(buffer.data());
        Deliver();
        texture.Update();
    }
    static void Deliver()
    {
        FakeCameras::Cameras()[0].Deliver([](uint8_t*) {});
    }
};

// The update's result is the frame as the driver delivered it, before anything is timed.
bool Agrees(Scene& scene)
{
    Scene::Deliver();
    const uint32_t uploads = scene.texture.GetUploadCount();
    scene.texture.Update();
    std::vector<uint8_t> expected(kBytes);
    Pattern(expected.data());
    return scene.texture.GetUploadCount() == uploads + 1 && scene.texture.GetDataWidth() == int(kWidth) &&
           memcmp(expected.data(), scene.texture.GetImageBuffer(), kBytes) == 0;
}

void BM_WebCamUpdate(benchmark::State& state)
{
    Scene scene;
    if (!Agrees(scene))
    {
        state.SkipWithError("the update does not reproduce the frame");
        return;
    }
    for (auto _ : state)
    {
        Scene::Deliver();
        scene.texture.Update();
        benchmark::DoNotOptimize(scene.texture.GetImageBuffer());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_WebCamUpdate);

void BM_MemcpyFrame(benchmark::State& state)
{
    // The same sizes and the same eight rotating source buffers as the driver's.
    std::vector<std::vector<uint8_t>> sources(8, std::vector<uint8_t>(kBytes));
    for (auto& source : sources)
        Pattern(source.data());
    std::vector<uint8_t> destination(kBytes);
    size_t next = 0;
    for (auto _ : state)
    {
        memcpy(destination.data(), sources[next].data(), kBytes);
        next = (next + 1) % sources.size();
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}
BENCHMARK(BM_MemcpyFrame);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The update is the frame's copy plus taking the buffer from the driver, giving it back and
// handing the image to the device, a few calls beside a copy of 1.2 MB: within a tenth of the copy.
BENCHMARK_COMPARE("BM_WebCamUpdate", "BM_MemcpyFrame", "<=1.1");
