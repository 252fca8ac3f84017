// The render-event dispatch to native plug-ins: PluginsRenderMarker over four loaded plug-ins,
// beside a plain loop over the same four entry points with the same device calls around each.
// Both must deliver the same events before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/Plugins.h"
#include "Runtime/Player/RuntimeInitialize.h"

// The shell's runtime folder of native libraries, here the build's test plug-ins.
std::string GetApplicationNativeLibsPath()
{
    return TAVLO_TEST_PLUGIN_DIR;
}

namespace
{
const char* const kNames[4] = {"A", "B", "C", "D"};

struct Scene
{
    GfxDevice* device = nullptr;
    TavloRenderEventFunc events[4] = {};
    int (*counts[4])() = {};

    Scene()
    {
        RuntimeInitialize();
        g_ForcedGfxRenderer = kGfxRendererNull;
        device = InitializeGfxDevice(0);
        for (int i = 0; i < 4; ++i)
        {
            const std::string file = std::string("libPlugin") + kNames[i] + ".so";
            void* handle = nullptr;
            FindAndLoadTavloPlugin(file.c_str(), &handle);
            if (handle == nullptr)
                Fail("a test plug-in did not load");
            events[i] = reinterpret_cast<TavloRenderEventFunc>(dlsym(handle, "TavloRenderEvent"));
            counts[i] = reinterpret_cast<int (*)()>(dlsym(handle, "TestPluginRenderEvents"));
        }
        if (device == nullptr || PluginsGetCount() != 4)
            Fail("no device, or not four plug-ins");
        // The two dispatches deliver the same events.
        int before[4];
        for (int i = 0; i < 4; ++i)
            before[i] = counts[i]();
        PluginsRenderMarker(7);
        PlainLoop(7);
        for (int i = 0; i < 4; ++i)
            if (counts[i]() != before[i] + 2)
                Fail("the dispatches disagree");
    }
    void PlainLoop(int eventID) const
    {
        for (TavloRenderEventFunc function : events)
        {
            device->BeforePluginRender();
            function(eventID);
            device->AfterPluginRender();
        }
    }
    static void Fail(const char* why)
    {
        fprintf(stderr, "Plugins benchmark: %s\n", why);
        exit(1);
    }
};

Scene& GetScene()
{
    static Scene s_Scene;
    return s_Scene;
}

void BM_PluginsRenderMarker(benchmark::State& state)
{
    GetScene();
    int eventID = 0;
    for (auto _ : state)
        PluginsRenderMarker(++eventID);
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_PluginsRenderMarker);

void BM_PlainLoopOverTheEntryPoints(benchmark::State& state)
{
    const Scene& scene = GetScene();
    int eventID = 0;
    for (auto _ : state)
        scene.PlainLoop(++eventID);
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_PlainLoopOverTheEntryPoints);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_PluginsRenderMarker", "BM_PlainLoopOverTheEntryPoints", "<=1.1");
