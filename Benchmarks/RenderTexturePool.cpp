// The temporary render-texture pool beside making the textures anew, on the null device: 32 live
// descriptions taken and given back each iteration, against 32 textures created, made and
// destroyed. Both sides are checked to hand out textures of the requested sizes before anything is
// timed. The figures are only meaningful on an otherwise idle machine.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <vector>

#include "Benchmarks/ObjectModelStartup.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTextureMap.h"

namespace
{
const int kDescriptions = 32;

void StartOnce()
{
    static bool s_Started = []
    {
        RegisterAndNumberAllClasses();
        TypeManager::Get().CallInitializeTypes();
        SetGfxDevice(new NullGfxDevice());
        RenderTextureMap::Initialize();
        for (bool& supported : GetGraphicsCaps().supportsRenderTextureFormat)
            supported = true;
        GetGraphicsCaps().npotRT = 1;
        GetGraphicsCaps().maxRenderTextureSize = 4096;
        return true;
    }();
    (void)s_Started;
}

int WidthOf(int i)
{
    return 64 + 16 * i;
}

RenderTexture* MakeAnew(int width, int height)
{
    RenderTexture* texture =
        static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->AwakeFromLoad(4);
    texture->Create();
    return texture;
}

void BM_RenderTexturePoolGetRelease(benchmark::State& state)
{
    StartOnce();
    RenderBufferManager pool;
    std::vector<RenderTexture*> taken(kDescriptions);
    for (int i = 0; i < kDescriptions; ++i)
    {
        taken[size_t(i)] = pool.GetTempBuffer(WidthOf(i), 64, 2, 0, 0, 0, 0, 1);
        if (taken[size_t(i)] == nullptr || taken[size_t(i)]->GetWidth() != WidthOf(i) || !taken[size_t(i)]->IsCreated())
            state.SkipWithError("the pool handed out a wrong texture");
    }
    for (RenderTexture* texture : taken)
        pool.ReleaseTempBuffer(texture);
    for (auto _ : state)
    {
        for (int i = 0; i < kDescriptions; ++i)
            taken[size_t(i)] = pool.GetTempBuffer(WidthOf(i), 64, 2, 0, 0, 0, 0, 1);
        for (RenderTexture* texture : taken)
            pool.ReleaseTempBuffer(texture);
        pool.GarbageCollectFrames(15);
    }
    pool.Cleanup();
}
BENCHMARK(BM_RenderTexturePoolGetRelease);

void BM_RenderTextureCreateAnew(benchmark::State& state)
{
    StartOnce();
    std::vector<RenderTexture*> made(kDescriptions);
    for (int i = 0; i < kDescriptions; ++i)
    {
        made[size_t(i)] = MakeAnew(WidthOf(i), 64);
        if (made[size_t(i)]->GetWidth() != WidthOf(i) || !made[size_t(i)]->IsCreated())
            state.SkipWithError("a new texture is not what was asked for");
        DestroySingleObject(made[size_t(i)]);
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kDescriptions; ++i)
            made[size_t(i)] = MakeAnew(WidthOf(i), 64);
        for (RenderTexture* texture : made)
            DestroySingleObject(texture);
    }
}
BENCHMARK(BM_RenderTextureCreateAnew);
} // namespace

// Taking a pooled texture and giving it back costs at most making and destroying one, even on the
// null device, where making one is cheapest.
BENCHMARK_COMPARE("BM_RenderTexturePoolGetRelease", "BM_RenderTextureCreateAnew", "<=1.0");
