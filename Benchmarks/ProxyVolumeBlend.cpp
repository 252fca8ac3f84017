// A light probe proxy volume's 32 x 32 x 32 rebuild over 5,000 baked probes: the manager's blend
// jobs beside the tetrahedralizer's own hinted point location and barycentric blend of the same
// grid points into the same texel layout. The texels of the two are compared before anything is
// timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#if HAVE_PROBE_CELLS
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Textures/ArrayTextures.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/LightProbeCells.h"

namespace
{
constexpr int kProbes = 5000;
constexpr uint32_t kResolution = 32;
constexpr float kBoxSize = 80.0F;

// The probes' lighting: every coefficient of channel k linear in the probe's position, so that the
// blend of any four is the field at the point.
SphericalHarmonicsL2 FieldAt(const Vector3f& p)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    for (int k = 0; k < 3; ++k)
    {
        float* c = sh.GetPtr(k);
        for (int i = 0; i < 9; ++i)
            c[i] = float(k + 1) * (0.5F * p.x - 0.25F * p.y + 0.125F * p.z) + float(i);
    }
    return sh;
}

struct VolumeScene
{
    std::vector<Vector3f> positions;
    std::vector<SphericalHarmonicsL2> lighting;
    LightProbes::LightProbeData cells;
    LightProbes* probes = nullptr;
    LightmapSettings* lightmaps = nullptr;
    LightProbeProxyVolume* volume = nullptr;
    std::vector<Vector3f> gridPoints; // x fastest, as the blend writes them

    VolumeScene()
    {
        RuntimeInitialize();
        if (!InitializeEngineNoGraphics())
        {
            fprintf(stderr, "the engine does not start\n");
            abort();
        }
        MessageHandler::Get().ResolveCallbacks();
        if (!JobQueueCreated())
            CreateJobQueue("Proxy volume benchmark", "Proxy volume worker", 4);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.shaderCaps = 40;
        caps.has3DTexture = true;
        caps.supportsTextureFormat[kTexFormatARGBFloat] = true;

        // Probes over a cube a little larger than the volume, its corners included so that the hull
        // holds every grid point.
        std::mt19937 random(23);
        std::uniform_real_distribution<float> coordinate(-50.0F, 50.0F);
        for (int corner = 0; corner < 8; ++corner)
            positions.emplace_back(corner & 1 ? 50.0F : -50.0F, corner & 2 ? 50.0F : -50.0F,
                                   corner & 4 ? 50.0F : -50.0F);
        while (positions.size() < size_t(kProbes))
            positions.emplace_back(coordinate(random), coordinate(random), coordinate(random));
        for (const Vector3f& p : positions)
            lighting.push_back(FieldAt(p));
        cells = MakeLightProbeCells(positions);
        probes = static_cast<LightProbes*>(Object::Produce(TypeOf<LightProbes>(), 0, kMemDefault, kCreateObjectDefault));
        probes->SetData(cells);
        probes->SetBakedCoefficients(lighting.data(), uint32_t(lighting.size()));
        lightmaps = static_cast<LightmapSettings*>(
            Object::Produce(TypeOf<LightmapSettings>(), 0, kMemDefault, kCreateObjectDefault));
        lightmaps->Reset();
        lightmaps->SetLightProbes(probes);
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, lightmaps);

        GameObject& go = CreateGameObject("Volume", "Transform", "LightProbeProxyVolume", nullptr);
        volume = go.QueryComponent<LightProbeProxyVolume>();
        volume->SetBoundingBoxMode(2);
        volume->SetBoundingBoxSize(Vector3f(kBoxSize, kBoxSize, kBoxSize));
        volume->SetBoundingBoxOrigin(Vector3f(0.0F, 0.0F, 0.0F));
        volume->SetResolutionMode(1);
        volume->SetResolutionX(kResolution);
        volume->SetResolutionY(kResolution);
        volume->SetResolutionZ(kResolution);
        volume->SetRefreshMode(1); // every update rebuilds

        // The grid's points: cell corners spanning the box (probe position mode 0).
        const float half = 0.5F * kBoxSize;
        const float extent = half * float(kResolution) / float(kResolution - 1);
        for (uint32_t z = 0; z < kResolution; ++z)
            for (uint32_t y = 0; y < kResolution; ++y)
                for (uint32_t x = 0; x < kResolution; ++x)
                {
                    const uint32_t at[3] = {x, y, z};
                    Vector3f p;
                    for (int axis = 0; axis < 3; ++axis)
                        p[axis] = (float(at[axis]) + 0.5F) * (2.0F * extent) * (1.0F / float(kResolution)) - extent;
                    gridPoints.push_back(p);
                }
    }
};

VolumeScene& GetScene()
{
    static VolumeScene scene;
    return scene;
}

// The peer: each grid point located by the tetrahedralizer from the last answer's cell, its four
// probes' coefficients blended by the barycentric weights, written as the manager writes texels
// (three texels a point, rx apart, in the four-channel float layout c3, c1, c2, c0 - c6).
void BlendWithReference(ReferenceProbeLocator& locator, const VolumeScene& scene, std::vector<float>& texels)
{
    const uint32_t rx = kResolution;
    texels.assign(size_t(4 * rx) * kResolution * kResolution * 4, 0.0F);
    for (size_t i = 0; i < scene.gridPoints.size(); ++i)
    {
        std::array<int, 4> cell;
        std::array<double, 4> weights;
        if (!locator.Locate(scene.gridPoints[i], cell, weights))
            continue;
        const uint32_t x = uint32_t(i % rx), y = uint32_t(i / rx % kResolution), z = uint32_t(i / (rx * kResolution));
        const uint32_t base = z * 4 * rx * kResolution + y * 4 * rx + x;
        for (int k = 0; k < 3; ++k)
        {
            double c[9] = {};
            for (int corner = 0; corner < 4; ++corner)
            {
                const float* probe = scene.lighting[size_t(cell[size_t(corner)])].GetPtr(k);
                for (int j = 0; j < 9; ++j)
                    c[j] += weights[size_t(corner)] * double(probe[j]);
            }
            float* texel = texels.data() + size_t(base + uint32_t(k) * rx) * 4;
            texel[0] = float(c[3]);
            texel[1] = float(c[1]);
            texel[2] = float(c[2]);
            texel[3] = float(c[0] - c[6]);
        }
    }
}

const float* EngineTexels(VolumeScene& scene)
{
    const Texture3D* texture = scene.volume->GetSHCoefficientsTexture();
    return texture != nullptr ? reinterpret_cast<const float*>(texture->GetRawData()) : nullptr;
}

// The manager's texels equal the reference's at every written texel, within float rounding of
// values up to about 60.
bool TexelsAgree(VolumeScene& scene)
{
    GetLightProbeProxyVolumeManager().Update();
    const float* engine = EngineTexels(scene);
    if (engine == nullptr)
        return false;
    ReferenceProbeLocator locator(scene.positions);
    std::vector<float> peer;
    BlendWithReference(locator, scene, peer);
    const uint32_t rx = kResolution;
    for (size_t row = 0; row < size_t(kResolution) * kResolution; ++row)
        for (size_t t = 0; t < size_t(3 * rx) * 4; ++t) // the last quarter of each row is never written
        {
            const size_t at = row * size_t(4 * rx) * 4 + t;
            if (!(std::fabs(engine[at] - peer[at]) <= 2e-3F))
            {
                fprintf(stderr, "texel float %zu: %g beside %g\n", at, double(engine[at]), double(peer[at]));
                return false;
            }
        }
    return true;
}

void BM_ProxyVolumeBlend_Engine(benchmark::State& state)
{
    VolumeScene& scene = GetScene();
    if (!TexelsAgree(scene))
        return state.SkipWithError("the volume's texels differ from the tetrahedralizer's blend");
    LightProbeProxyVolumeManager& manager = GetLightProbeProxyVolumeManager();
    for (auto _ : state)
    {
        manager.Update();
        benchmark::DoNotOptimize(EngineTexels(scene));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.gridPoints.size()));
}
BENCHMARK(BM_ProxyVolumeBlend_Engine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProxyVolumeBlend_CGAL(benchmark::State& state)
{
    VolumeScene& scene = GetScene();
    ReferenceProbeLocator locator(scene.positions);
    std::vector<float> texels;
    for (auto _ : state)
    {
        BlendWithReference(locator, scene, texels);
        benchmark::DoNotOptimize(texels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.gridPoints.size()));
}
BENCHMARK(BM_ProxyVolumeBlend_CGAL)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_COMPARE("BM_ProxyVolumeBlend_Engine/real_time", "BM_ProxyVolumeBlend_CGAL/real_time", "<=1.0");
#else
namespace
{
void BM_ProxyVolumeBlend_Engine(benchmark::State& state)
{
    state.SkipWithError("built without CGAL (libcgal-dev), the peer the texels are checked against");
}
BENCHMARK(BM_ProxyVolumeBlend_Engine);
} // namespace
#endif
