// A blit of a 1024 x 1024 RGBA render texture into another through the copy material (a full
// quad drawn with "Hidden/BlitCopy", point sampled), beside glBlitFramebuffer between the same two
// textures' framebuffers. On the GL device of a private Xvfb (software driver). The set-up checks
// that both leave the same pixels in the destination before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/GLBenchWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Linux/GraphicsContextLinux.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Platform/Linux/X11Window.h"
#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTextureMap.h"
#include "Tests/Support/SkyAndFilterAssets.h"

namespace
{
// Width and height of both textures. One copy at 4 bytes a pixel is 1024 * 1024 * 4 = 4,194,304
// bytes.
constexpr int kSize = 1024;

// Errors and warnings still reach stderr, so that a set-up that fails says why.
bool QuietLog(LogType type, const char* format, va_list args)
{
    if (type != kLogTypeLog && type != kLogTypeConsole)
        vfprintf(stderr, format, args);
    return true;
}

// What the check and both timed runs share. BuildScene fills it and the benchmarks reach it
// through TheScene, so the timed copies use the very textures that were checked.
struct Scene
{
    XvfbServer server;
    Display* display = nullptr;
    RenderTexture* source = nullptr;
    RenderTexture* destination = nullptr;
    Material* copy = nullptr;
    ShaderPassContext pass;
    GLuint sourceFramebuffer = 0;
    GLuint destinationFramebuffer = 0;
};

// Makes the texture the active target and leaves it so. The check uses it to wipe the destination
// before each copy.
void Clear(RenderTexture* texture, float r, float g, float b)
{
    RenderTexture::SetActive(texture);
    const float colour[4] = {r, g, b, 1.0f};
    GetGfxDevice().Clear(1, colour, 1.0f, 0);
}

// Leaves its two framebuffers bound, so callers hold a SavedFramebuffers around it. The rectangles
// are equal, so no pixel is scaled, and only colour is copied.
void PeerBlit(const Scene& scene)
{
    gGL.glBindFramebuffer(GL_READ_FRAMEBUFFER, scene.sourceFramebuffer);
    gGL.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scene.destinationFramebuffer);
    gGL.glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// Returns false at the first step that fails, or when either copy differs from the source. The
// order matters: the log handler goes in first so that messages from the later steps reach stderr,
// and the device must exist before the shader, material and textures are made.
bool BuildScene(Scene& scene)
{
    SetLogEntryHandler(QuietLog);
    if (!StartBenchmarkGLDevice(scene.server, scene.display, "Blit"))
        return false;
    SampleScene::StoredShader stored = SkyAndFilter::MakeBlitCopyShader();
    Shader* shader = SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(stored));
    if (shader == nullptr || !shader->IsSupported())
        return false;
    scene.copy = Material::CreateMaterial(*shader, 61);
    scene.source = MakeBenchmarkTarget(kSize, kSize);
    scene.destination = MakeBenchmarkTarget(kSize, kSize);
    if (scene.source == nullptr || scene.destination == nullptr)
        return false;
    scene.source->SetFilterMode(0);
    // Fetched once here, so that the timed peer loop holds only the binds and the blit.
    scene.sourceFramebuffer = FramebufferOf(scene.source);
    scene.destinationFramebuffer = FramebufferOf(scene.destination);
    FillWithPattern(scene.source, kSize, kSize);
    // The expected pixels are read back from the source texture rather than taken from the
    // pattern's generator, so all three images compared come through the same ReadBack.
    const std::vector<uint8_t> want = ReadBack(scene.source);

    // Both copies give the source's pixels exactly.
    Clear(scene.destination, 1, 0, 0);
    ImageFilters::Blit(scene.pass, scene.source, scene.destination, scene.copy, -1);

    const std::vector<uint8_t> engine = ReadBack(scene.destination);
    // The engine's pixels are already saved in engine. Clearing to green, where the first clear
    // was red, wipes them from the texture, so a peer blit that wrote nothing would leave green
    // and fail the comparison.
    Clear(scene.destination, 0, 1, 0);
    {
        // The inner block ends the life of saved before ReadBack is called on the destination.
        SavedFramebuffers saved;
        PeerBlit(scene);
    }
    const std::vector<uint8_t> peer = ReadBack(scene.destination);
    if (engine != want || peer != want)
    {
        // Prints 1 for a copy that matches the source and 0 for one that does not.
        fprintf(stderr, "the copies differ from the source (engine %d, peer %d)\n", int(engine == want),
                int(peer == want));
        int shown = 0;
        // Lists at most the first four texels the engine's copy got wrong; if only the peer
        // differs, none are listed. i is a byte offset that steps by whole texels, so i = 4100 is
        // printed as texel 1025.
        for (size_t i = 0; i < want.size() && shown < 4; i += 4)
            if (memcmp(&engine[i], &want[i], 4) != 0)
            {
                fprintf(stderr, "  texel %zu: %d %d %d %d, want %d %d %d %d\n", i / 4, engine[i], engine[i + 1],
                        engine[i + 2], engine[i + 3], want[i], want[i + 1], want[i + 2], want[i + 3]);
                ++shown;
            }
        return false;
    }
    return true;
}

// Both benchmarks call this before touching the scene, so either can be run alone from the command
// line.
bool Ready(benchmark::State& state)
{
    return SceneReady<Scene, BuildScene>(state, "no X server with GL, or the copies differ");
}

void BM_ImageFiltersBlit(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Scene& scene = TheScene<Scene>();
    for (auto _ : state)
    {
        ImageFilters::Blit(scene.pass, scene.source, scene.destination, scene.copy, -1);
        // GL may return before the commands have run. Waiting here puts the drawing itself inside
        // the iteration that asked for it, and the peer waits in the same way.
        gGL.glFinish();
    }
    // Counts the bytes written to the destination, not the reads from the source as well.
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}
// Wall time is used because the driver may draw on other threads, whose work the calling thread's
// CPU time would miss. It also adds "/real_time" to the reported name, which the comparison at the
// end has to spell out.
BENCHMARK(BM_ImageFiltersBlit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlitFramebuffer(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Scene& scene = TheScene<Scene>();
    // Held across the whole loop rather than made per iteration, so its own cost stays out of the
    // peer's time.
    SavedFramebuffers saved;
    for (auto _ : state)
    {
        PeerBlit(scene);
        gGL.glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}
BENCHMARK(BM_BlitFramebuffer)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_ImageFiltersBlit/real_time", "BM_BlitFramebuffer/real_time", "<=1.2");
