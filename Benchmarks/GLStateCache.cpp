// The GL wrapper's state cache beside the same GL calls issued straight to the driver: redundant
// sequences (the cache drops them) and changing ones (the cache only adds its comparison).
// Runs on a private Xvfb with the software GL driver. The figures of a loaded machine are not
// results; the set-up checks that the cache leaves GL in the state the calls ask for.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/GLBenchWindow.h"

#include <cstdio>
#include <cstdlib>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

namespace
{
struct Scene
{
    XvfbServer server;
    Display* display = nullptr;
    GLuint textures[2] = {};
    GLuint buffers[2] = {};
};

bool QuietLog(LogType, const char*, va_list)
{
    return true;
}

bool BuildScene(Scene& scene)
{
    SetLogEntryHandler(QuietLog);
    if (!OpenBenchmarkGLWindow(scene.server, scene.display, "GL"))
        return false;
    int level = 12;
    if (!gGL.Init(level))
        return false;
    gGL.Invalidate(gl::Handle{0, gGL.GetContext()}, gl::Handle{0, gGL.GetContext()});
    gGL.glGenTextures(2, scene.textures);
    gGL.glGenBuffers(2, scene.buffers);
    // The answers first: what the cache lets through must be what GL ends up with.
    gGL.BindTexture(0, scene.textures[1], 2);
    gGL.BindTexture(0, scene.textures[1], 2);
    gGL.BindArrayBuffer(scene.buffers[0]);
    gGL.Enable(gl::kBlend);
    gGL.Enable(gl::kBlend);
    if (gGL.Get(GL_TEXTURE_BINDING_2D) != int(scene.textures[1]) ||
        gGL.Get(GL_ARRAY_BUFFER_BINDING) != int(scene.buffers[0]) || gGL.glIsEnabled(GL_BLEND) != GL_TRUE)
    {
        fprintf(stderr, "the cached state differs from GL's\n");
        return false;
    }
    return true;
}

bool Ready(benchmark::State& state)
{
    return SceneReady<Scene, BuildScene>(state, "no X server with GL");
}

// Kinds: 0 texture binds, 1 capability enables, 2 array-buffer binds; redundant repeats one value.
void BM_Cached(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Scene& scene = TheScene<Scene>();
    const int kind = int(state.range(0));
    const bool redundant = state.range(1) != 0;
    unsigned i = 0;
    for (auto _ : state)
    {
        const unsigned pick = redundant ? 0 : (++i & 1);
        if (kind == 0)
            gGL.BindTexture(0, scene.textures[pick], 2);
        else if (kind == 1)
            pick ? gGL.Disable(gl::kBlend) : gGL.Enable(gl::kBlend);
        else
            gGL.BindArrayBuffer(scene.buffers[pick]);
    }
}

void BM_Raw(benchmark::State& state)
{
    if (!Ready(state))
        return;
    Scene& scene = TheScene<Scene>();
    const int kind = int(state.range(0));
    const bool redundant = state.range(1) != 0;
    unsigned i = 0;
    for (auto _ : state)
    {
        const unsigned pick = redundant ? 0 : (++i & 1);
        if (kind == 0)
            gGL.glBindTexture(GL_TEXTURE_2D, scene.textures[pick]);
        else if (kind == 1)
            pick ? gGL.glDisable(GL_BLEND) : gGL.glEnable(GL_BLEND);
        else
            gGL.glBindBuffer(GL_ARRAY_BUFFER, scene.buffers[pick]);
    }
    // The raw calls moved GL behind the cache's back.
    gGL.Invalidate(gl::Handle{0, gGL.GetContext()}, gl::Handle{0, gGL.GetContext()});
}

BENCHMARK(BM_Cached)->ArgsProduct({{0, 1, 2}, {1, 0}});
BENCHMARK(BM_Raw)->ArgsProduct({{0, 1, 2}, {1, 0}});
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// Redundant sequences (second argument 1) at least ten times faster, changing ones within 1.1x.
BENCHMARK_COMPARE("BM_Cached/0/1", "BM_Raw/0/1", "<=0.1");
BENCHMARK_COMPARE("BM_Cached/0/0", "BM_Raw/0/0", "<=1.1");
BENCHMARK_COMPARE("BM_Cached/1/1", "BM_Raw/1/1", "<=0.1");
BENCHMARK_COMPARE("BM_Cached/1/0", "BM_Raw/1/0", "<=1.1");
BENCHMARK_COMPARE("BM_Cached/2/1", "BM_Raw/2/1", "<=0.1");
BENCHMARK_COMPARE("BM_Cached/2/0", "BM_Raw/2/0", "<=1.1");
