// A VR frame's flush: the engine's double-wide eye texture (both eyes side by side, 1536 x 1600 each:
// a double-wide width is rounded up to a multiple of 256, so that 1440 would be stretched)
// copied into a device that takes separate textures, one per eye, through the eye texture manager,
// beside one glBlitFramebuffer of the same pixels into a texture of the engine's size. On the GL
// device of a private Xvfb (software driver). The set-up checks that each device texture holds its
// half of the engine's texture, and the peer's copy the whole, before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/GLBenchWindow.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/VR/VREyeTextureManager.h"
#include "Tests/Support/SkyAndFilterAssets.h"

namespace
{
constexpr int kEyeWidth = 1536;
constexpr int kEyeHeight = 1600;

bool QuietLog(LogType type, const char* format, va_list args)
{
    if (type != kLogTypeLog && type != kLogTypeConsole)
        vfprintf(stderr, format, args);
    return true;
}

struct Scene
{
    XvfbServer server;
    Display* display = nullptr;
    VREyeTextureManager manager;
    RenderTexture* engine = nullptr; // double-wide
    RenderTexture* devices[2] = {nullptr, nullptr};
    RenderTexture* peer = nullptr; // of the engine's size
    GLuint engineFramebuffer = 0;
    GLuint peerFramebuffer = 0;
};

void Clear(RenderTexture* texture)
{
    RenderTexture::SetActive(texture);
    const float colour[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    GetGfxDevice().Clear(1, colour, 1.0f, 0);
}

void PeerCopy(const Scene& scene)
{
    gGL.glBindFramebuffer(GL_READ_FRAMEBUFFER, scene.engineFramebuffer);
    gGL.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scene.peerFramebuffer);
    gGL.glBlitFramebuffer(0, 0, 2 * kEyeWidth, kEyeHeight, 0, 0, 2 * kEyeWidth, kEyeHeight, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
}

// Whether the eye's device texture holds its half of the engine's texture, row by row.
bool HoldsHalf(const std::vector<uint8_t>& engine, const std::vector<uint8_t>& device, int eye)
{
    const size_t row = size_t(kEyeWidth) * 4;
    for (int y = 0; y < kEyeHeight; ++y)
        if (std::memcmp(&engine[size_t(y) * 2 * row + size_t(eye) * row], &device[size_t(y) * row], row) != 0)
        {
            fprintf(stderr, "eye %d differs from its half at row %d\n", eye, y);
            return false;
        }
    return true;
}

bool BuildScene(Scene& scene)
{
    SetLogEntryHandler(QuietLog);
    if (!StartBenchmarkGLDevice(scene.server, scene.display, "VREyeFlush"))
        return false;
    // The flush draws with the blit-copy shader, found by name.
    auto* mapper =
        static_cast<ScriptMapper*>(Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerPtrInContext(ManagerContext::kScriptMapper, mapper);
    SampleScene::StoredShader stored = SkyAndFilter::MakeBlitCopyShader();
    Shader* copy = SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored));
    if (mapper == nullptr || copy == nullptr || !copy->IsSupported())
        return false;
    copy->SetName("Hidden/BlitCopy");
    mapper->AddShader(*copy);

    TavloVREyeTextureConfiguration device = {};
    device.supportedLayouts = kTavloVRTextureLayoutSeparate;
    device.textureWidth = kEyeWidth;
    device.textureHeight = kEyeHeight;
    device.stageCount = 1;
    scene.manager.SetTavloTextureFormat(kTavloVRTextureLayoutDoubleWide, false, 1);
    scene.manager.SetDeviceTextureFormat(device);
    if (!scene.manager.CreateEyeTextures(1.0f) || !scene.manager.GetUseSeparateTavloStage())
    {
        fprintf(stderr, "no double-wide engine stage beside separate device textures\n");
        return false;
    }
    scene.manager.UpdateFrameCount(0);
    scene.engine = scene.manager.GetTavloStage().textures[0];
    const VREyeTextureManager::TextureStage* stage = scene.manager.GetCurrentDeviceStage();
    if (scene.engine == nullptr || stage == nullptr || stage->textures[0] == nullptr || stage->textures[1] == nullptr ||
        scene.engine->GetWidth() != 2 * kEyeWidth || scene.engine->GetHeight() != kEyeHeight)
    {
        fprintf(stderr, "the eye textures are not of the expected sizes (engine %d x %d)\n",
                scene.engine != nullptr ? scene.engine->GetWidth() : 0,
                scene.engine != nullptr ? scene.engine->GetHeight() : 0);
        return false;
    }
    scene.devices[0] = stage->textures[0];
    scene.devices[1] = stage->textures[1];
    scene.engine->SetFilterMode(0);
    scene.peer = MakeBenchmarkTarget(2 * kEyeWidth, kEyeHeight);
    if (scene.peer == nullptr)
        return false;
    scene.engineFramebuffer = FramebufferOf(scene.engine);
    scene.peerFramebuffer = FramebufferOf(scene.peer);
    FillWithPattern(scene.engine, 2 * kEyeWidth, kEyeHeight);
    const std::vector<uint8_t> want = ReadBack(scene.engine);

    Clear(scene.devices[0]);
    Clear(scene.devices[1]);
    Clear(scene.peer);
    scene.manager.FlushToDeviceTexture(1.0f);
    {
        SavedFramebuffers saved;
        PeerCopy(scene);
    }
    const bool left = HoldsHalf(want, ReadBack(scene.devices[0]), 0);
    const bool right = HoldsHalf(want, ReadBack(scene.devices[1]), 1);
    const bool peer = ReadBack(scene.peer) == want;
    if (!left || !right || !peer)
    {
        fprintf(stderr, "the copies differ from the engine's texture (left %d, right %d, peer %d)\n", int(left),
                int(right), int(peer));
        return false;
    }
    return true;
}

bool Ready(benchmark::State& state)
{
    return SceneReady<Scene, BuildScene>(state, "no X server with GL, or the copies differ");
}

void BM_VREyeFlush(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Scene& scene = TheScene<Scene>();
    for (auto _ : state)
    {
        scene.manager.FlushToDeviceTexture(1.0f);
        gGL.glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * kEyeWidth * kEyeHeight * 4);
}
BENCHMARK(BM_VREyeFlush)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VREyeFlushBlitFramebuffer(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Scene& scene = TheScene<Scene>();
    SavedFramebuffers saved;
    for (auto _ : state)
    {
        PeerCopy(scene);
        gGL.glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * kEyeWidth * kEyeHeight * 4);
}
BENCHMARK(BM_VREyeFlushBlitFramebuffer)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_VREyeFlush/real_time", "BM_VREyeFlushBlitFramebuffer/real_time", "<=1.2");
