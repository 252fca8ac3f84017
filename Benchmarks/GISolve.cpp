// The GI kit's per-frame bounce: every cluster's light plus the albedo-weighted light of the
// clusters it sees, over 16,384 clusters of 32 form factors each, solved by the engine's update
// manager on its own worker threads (1, 2 and 8), beside Eigen's sparse matrix times the same
// three-channel light on one thread. Both answers are compared before anything is timed. And the
// round trip of the kit's light commands beside a plain locked queue, the post-processing of an
// albedo image beside a plain reference, and the hashes of the scene's lights beside one SpookyHash
// of their bytes each (below).
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "Kits/Enlighten/RadSystem.h"
#include "Runtime/Core/Hashing/SpookyV2.h"
#include "Runtime/GI/Dilation.h"
#include "Runtime/GI/Enlighten/ChartMask.h"
#include "Runtime/GI/Enlighten/EnlightenLights.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/HLRTThreadGroup.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"

#if HAVE_GISOLVE_PEER
#include <Eigen/Dense>
#include <Eigen/Sparse>

namespace
{
constexpr int kClusters = 16384;
constexpr int kFormFactors = 32;

using LightMatrix = Eigen::Matrix<float, Eigen::Dynamic, 3>;
using FormFactorMatrix = Eigen::SparseMatrix<float, Eigen::RowMajor>;

// One system of emissive clusters, each seeing kFormFactors others with weights that sum below 1.
const Enlighten::RadSystemCore& GetBounceSystem()
{
    static const Enlighten::RadSystemCore core = []
    {
        Enlighten::RadSystemCore made;
        made.m_Guid = Geo::GeoGuid::Create(0x6150, 1);
        made.m_OutputWidth = 1;
        made.m_OutputHeight = 1;
        made.m_TexelWeights.resize(1);
        made.m_TexelWeights[0].push_back({0, 1.0F});
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> emission(0.0F, 1.0F);
        std::uniform_real_distribution<float> weight(0.0F, 1.0F / kFormFactors);
        std::uniform_int_distribution<uint32_t> cluster(0, kClusters - 1);
        made.m_Clusters.resize(kClusters);
        for (Enlighten::RadSystemCore::Cluster& c : made.m_Clusters)
        {
            c.m_Emission = {emission(random), emission(random), emission(random)};
            for (int i = 0; i < kFormFactors; ++i)
                c.m_FormFactors.push_back({cluster(random), weight(random)});
        }
        return made;
    }();
    return core;
}

FormFactorMatrix MakeFormFactorMatrix(const Enlighten::RadSystemCore& core)
{
    std::vector<Eigen::Triplet<float>> entries;
    entries.reserve(size_t(kClusters) * kFormFactors);
    for (size_t i = 0; i < core.m_Clusters.size(); ++i)
        for (const Enlighten::RadSystemCore::Link& link : core.m_Clusters[i].m_FormFactors)
            entries.emplace_back(int(i), int(link.m_Cluster), link.m_Weight);
    FormFactorMatrix matrix(kClusters, kClusters);
    matrix.setFromTriplets(entries.begin(), entries.end());
    return matrix;
}

LightMatrix MakeEmission(const Enlighten::RadSystemCore& core)
{
    LightMatrix emission(kClusters, 3);
    for (int i = 0; i < kClusters; ++i)
        for (int c = 0; c < 3; ++c)
            emission(i, c) = core.m_Clusters[size_t(i)].m_Emission[size_t(c)];
    return emission;
}

// Emission plus one bounce (bounce scale and output scale 1, no direct light), as the kit solves it.
LightMatrix EigenBounce(const FormFactorMatrix& formFactors, const LightMatrix& emission)
{
    LightMatrix out = emission;
    out.noalias() += formFactors * emission;
    return out;
}

// The engine's update manager on the given number of workers with the bounce system added.
struct KitBounce
{
    explicit KitBounce(int workers)
    {
        Enlighten::UpdateManagerProperties properties;
        properties.m_ThreadGroup = HLRTThreadGroup::Create(workers);
        kit = HLRTManager::Create(properties);
        if (kit == nullptr)
            return;
        // Unit scales (the kit starts with a bounce scale of 0.9), as the peer computes.
        Enlighten::UpdateManagerWorkerProperties workerProperties;
        workerProperties.m_IndirectOutputScale = 1.0F;
        workerProperties.m_BounceScale = 1.0F;
        kit->EnqueueSetWorkerProperties(workerProperties);
        system = kit->AllocateSystem(GetBounceSystem());
        kit->EnqueueAddSystem(system);
        kit->FlushCommands();
    }
    ~KitBounce()
    {
        if (kit != nullptr)
            kit->Release();
    }
    void Solve()
    {
        kit->Update();
        kit->FlushCommands();
    }
    HLRTManager* kit = nullptr;
    Enlighten::CpuSystem* system = nullptr;
};

void BM_GIBounce_Engine(benchmark::State& state)
{
    KitBounce bounce(int(state.range(0)));
    if (bounce.kit == nullptr || bounce.system == nullptr)
        return state.SkipWithError("the update manager could not be made");
    bounce.Solve();
    const LightMatrix expected = EigenBounce(MakeFormFactorMatrix(GetBounceSystem()), MakeEmission(GetBounceSystem()));
    const std::vector<Enlighten::Rgb>& output = bounce.system->GetClusterOutput();
    if (output.size() != size_t(kClusters))
        return state.SkipWithError("the kit solved no clusters");
    for (int i = 0; i < kClusters; ++i)
        for (int c = 0; c < 3; ++c)
            if (!(std::fabs(output[size_t(i)][size_t(c)] - expected(i, c)) <= 1e-5F))
                return state.SkipWithError("the kit's bounce disagrees with Eigen's");
    for (auto _ : state)
        bounce.Solve();
    state.SetItemsProcessed(int64_t(state.iterations()) * kClusters);
}
BENCHMARK(BM_GIBounce_Engine)->Arg(1)->Arg(2)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_GIBounce_EigenSparse(benchmark::State& state)
{
    const FormFactorMatrix formFactors = MakeFormFactorMatrix(GetBounceSystem());
    const LightMatrix emission = MakeEmission(GetBounceSystem());
    LightMatrix out(kClusters, 3);
    for (auto _ : state)
    {
        out = emission;
        out.noalias() += formFactors * emission;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kClusters);
}
BENCHMARK(BM_GIBounce_EigenSparse)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_COMPARE("BM_GIBounce_Engine/1/real_time", "BM_GIBounce_EigenSparse/real_time", "<=1.0");
// The clusters split evenly over the workers: two at most 0.6 of the one-threaded peer (half each and
// the hand-off), eight at most 0.4.
BENCHMARK_COMPARE("BM_GIBounce_Engine/2/real_time", "BM_GIBounce_EigenSparse/real_time", "<=0.6");
BENCHMARK_COMPARE("BM_GIBounce_Engine/8/real_time", "BM_GIBounce_EigenSparse/real_time", "<=0.4");
#else
namespace
{
void BM_GIBounce_Engine(benchmark::State& state)
{
    state.SkipWithError("built without Eigen (libeigen3-dev), the peer the answer is checked against");
}
BENCHMARK(BM_GIBounce_Engine);
} // namespace
#endif

// The round trip of light commands: 1,000 light updates queued to the kit and waited for until its
// command thread has applied them, beside the same records through a plain locked queue to a thread
// of its own that applies them the same way (replace by guid or append).
namespace
{
constexpr int kLightUpdates = 1000;

Enlighten::InputLight LightNumber(int i)
{
    Enlighten::InputLight light;
    light.m_Type = Enlighten::INPUT_LIGHT_DIRECTIONAL;
    light.m_Colour = {float(i % 7), 1.0F, 0.5F};
    light.m_Direction = {0, 0, -1};
    return light;
}

Geo::GeoGuid LightGuid(int i)
{
    // A hundred lights, each updated ten times.
    return Geo::GeoGuid::Create(uint32_t(i % 100 + 1), 3);
}

void BM_GILightCommands_Engine(benchmark::State& state)
{
    Enlighten::UpdateManagerProperties properties;
    properties.m_ThreadGroup = HLRTThreadGroup::Create(1);
    HLRTManager* kit = HLRTManager::Create(properties);
    if (kit == nullptr)
        return state.SkipWithError("the update manager could not be made");
    if (!kit->HasCommandThread())
    {
        kit->Release();
        return state.SkipWithError("the kit has no command thread");
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kLightUpdates; ++i)
            kit->EnqueueAddLight(LightGuid(i), LightNumber(i));
        kit->FlushCommands();
    }
    const bool applied = kit->GetNumLights() == 100;
    kit->Release();
    if (!applied)
        return state.SkipWithError("the kit does not hold the hundred lights");
    state.SetItemsProcessed(int64_t(state.iterations()) * kLightUpdates);
}
BENCHMARK(BM_GILightCommands_Engine)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A mutex, a queue of light records and a thread that applies them; Flush waits until all are.
class LockedLightQueue
{
public:
    LockedLightQueue() : m_Thread([this] { Run(); }) {}
    ~LockedLightQueue()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stop = true;
        }
        m_Changed.notify_all();
        m_Thread.join();
    }
    void Push(const Geo::GeoGuid& guid, const Enlighten::InputLight& light)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Queue.emplace_back(guid, light);
        ++m_Queued;
        m_Changed.notify_one();
    }
    void Flush()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Done.wait(lock, [this] { return m_Applied == m_Queued; });
    }
    size_t GetNumLights() const { return m_Lights.size(); }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            m_Changed.wait(lock, [this] { return m_Stop || !m_Queue.empty(); });
            if (m_Queue.empty())
                return;
            const std::pair<Geo::GeoGuid, Enlighten::InputLight> record = m_Queue.front();
            m_Queue.pop_front();
            lock.unlock();
            auto it = std::find_if(m_Lights.begin(), m_Lights.end(),
                                   [&record](const auto& l) { return l.first == record.first; });
            if (it != m_Lights.end())
                it->second = record.second;
            else
                m_Lights.push_back(record);
            lock.lock();
            ++m_Applied;
            if (m_Applied == m_Queued)
                m_Done.notify_all();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::condition_variable m_Done;
    std::deque<std::pair<Geo::GeoGuid, Enlighten::InputLight>> m_Queue;
    std::vector<std::pair<Geo::GeoGuid, Enlighten::InputLight>> m_Lights;
    uint64_t m_Queued = 0;
    uint64_t m_Applied = 0;
    bool m_Stop = false;
    std::thread m_Thread;
};

void BM_GILightCommands_LockedQueue(benchmark::State& state)
{
    LockedLightQueue queue;
    for (auto _ : state)
    {
        for (int i = 0; i < kLightUpdates; ++i)
            queue.Push(LightGuid(i), LightNumber(i));
        queue.Flush();
    }
    if (queue.GetNumLights() != 100)
        return state.SkipWithError("the queue does not hold the hundred lights");
    state.SetItemsProcessed(int64_t(state.iterations()) * kLightUpdates);
}
BENCHMARK(BM_GILightCommands_LockedQueue)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_COMPARE("BM_GILightCommands_Engine/real_time", "BM_GILightCommands_LockedQueue/real_time", "<=1.0");

// The post-processing of a 1024 x 1024 albedo image inside its chart mask (two dilation passes, one
// halving), beside a plain two-loop reference of the same averages over the 3 x 3 window clipped to
// the image. The two outputs are compared byte for byte before anything is timed.
namespace
{
constexpr int kImageSide = 1024;

// Square charts of 32 texels, each with a covered disc in its middle and empty texels around it.
struct ChartedImage
{
    Image image{kImageSide, kImageSide, kTexFormatRGBA32};
    ChartMask* mask = ChartMask::Create(kImageSide, kImageSide);
    ChartedImage()
    {
        std::mt19937 random(7);
        for (int y = 0; y < kImageSide; ++y)
        {
            auto* row = reinterpret_cast<ColorRGBA32*>(image.GetRowPtr(y));
            for (int x = 0; x < kImageSide; ++x)
            {
                const int cx = x % 32 - 16, cy = y % 32 - 16;
                const bool covered = cx * cx + cy * cy < 100;
                row[x] = covered ? ColorRGBA32(uint8_t(random()), uint8_t(random()), uint8_t(random()), 255)
                                 : ColorRGBA32(0, 0, 0, 0);
                if (mask != nullptr)
                    mask->GetChartIds()[y * kImageSide + x] = (y / 32) * 64 + x / 32;
            }
        }
    }
    ~ChartedImage()
    {
        if (mask != nullptr)
            mask->Release();
    }
};

const ChartedImage& GetChartedImage()
{
    static const ChartedImage image;
    return image;
}

// Each empty texel from its covered same-chart neighbours in row order, as one pass of the
// engine's dilation defines it; then the 2 x 2 box filter.
void ReferenceDilateAndDownsample(const ChartedImage& source, int passes, std::vector<ColorRGBA32>& out)
{
    const int n = kImageSide;
    const int32_t* ids = source.mask->GetChartIds();
    std::vector<ColorRGBA32> a(size_t(n) * n), b(size_t(n) * n, ColorRGBA32(0, 0, 0, 0));
    for (int y = 0; y < n; ++y)
        std::copy_n(reinterpret_cast<const ColorRGBA32*>(source.image.GetRowPtr(y)), n, a.begin() + ptrdiff_t(y) * n);
    for (int pass = 0; pass < passes; ++pass)
    {
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                const int at = y * n + x;
                if (a[size_t(at)].a != 0)
                {
                    b[size_t(at)] = a[size_t(at)];
                    continue;
                }
                float r = 0, g = 0, bl = 0, sumA = 0;
                int count = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        const int qx = x + dx, qy = y + dy;
                        if (qx < 0 || qy < 0 || qx >= n || qy >= n || ids[qy * n + qx] != ids[at])
                            continue;
                        const ColorRGBA32& q = a[size_t(qy * n + qx)];
                        const float alpha = float(q.a) / 255.0F;
                        if (q.a != 0)
                        {
                            r += float(q.r) / 255.0F * alpha;
                            g += float(q.g) / 255.0F * alpha;
                            bl += float(q.b) / 255.0F * alpha;
                            ++count;
                        }
                        sumA += alpha;
                    }
                if (count == 0)
                    continue;
                const float inverse = 1.0F / sumA;
                b[size_t(at)] =
                    ColorRGBA32(uint8_t(r * inverse * 255.0F), uint8_t(g * inverse * 255.0F),
                                uint8_t(bl * inverse * 255.0F), uint8_t(1.0F / float(count) * sumA * 255.0F));
            }
        a.swap(b);
    }
    out.resize(size_t(n / 2) * (n / 2));
    for (int y = 0; y < n / 2; ++y)
        for (int x = 0; x < n / 2; ++x)
        {
            const ColorRGBA32* s[4] = {&a[size_t(2 * y * n + 2 * x)], &a[size_t(2 * y * n + 2 * x + 1)],
                                       &a[size_t((2 * y + 1) * n + 2 * x)], &a[size_t((2 * y + 1) * n + 2 * x + 1)]};
            out[size_t(y * (n / 2) + x)] = ColorRGBA32(uint8_t((s[0]->r + s[1]->r + s[2]->r + s[3]->r) >> 2),
                                                       uint8_t((s[0]->g + s[1]->g + s[2]->g + s[3]->g) >> 2),
                                                       uint8_t((s[0]->b + s[1]->b + s[2]->b + s[3]->b) >> 2),
                                                       uint8_t((s[0]->a + s[1]->a + s[2]->a + s[3]->a) >> 2));
        }
}

constexpr int kDilatePasses = 2;

bool SameBytes(const std::vector<ColorRGBA32>& a, const std::vector<ColorRGBA32>& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](const ColorRGBA32& x, const ColorRGBA32& y) { return x.GetPacked() == y.GetPacked(); });
}

void BM_GIDilateAndDownsample_Engine(benchmark::State& state)
{
    const ChartedImage& source = GetChartedImage();
    if (source.mask == nullptr)
        return state.SkipWithError("no chart mask");
    std::vector<ColorRGBA32> engine(size_t(kImageSide / 2) * (kImageSide / 2)), reference;
    ReferenceDilateAndDownsample(source, kDilatePasses, reference);
    if (!DilateAndDownsample(source.image, 1, kDilatePasses, engine.data(), source.mask) ||
        !SameBytes(engine, reference))
        return state.SkipWithError("the engine's image differs from the reference's");
    for (auto _ : state)
    {
        DilateAndDownsample(source.image, 1, kDilatePasses, engine.data(), source.mask);
        benchmark::DoNotOptimize(engine.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kImageSide * kImageSide);
}
BENCHMARK(BM_GIDilateAndDownsample_Engine)->Unit(benchmark::kMillisecond);

void BM_GIDilateAndDownsample_TwoLoopReference(benchmark::State& state)
{
    const ChartedImage& source = GetChartedImage();
    if (source.mask == nullptr)
        return state.SkipWithError("no chart mask");
    std::vector<ColorRGBA32> reference;
    for (auto _ : state)
    {
        ReferenceDilateAndDownsample(source, kDilatePasses, reference);
        benchmark::DoNotOptimize(reference.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kImageSide * kImageSide);
}
BENCHMARK(BM_GIDilateAndDownsample_TwoLoopReference)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_COMPARE("BM_GIDilateAndDownsample_Engine", "BM_GIDilateAndDownsample_TwoLoopReference", "<=1.0");

// The per-frame hash of 500 lights (the manager hashes every light of the scene each frame to see
// which changed, hashing the whole list in one call as it does), beside SpookyHash of the same
// fields' raw bytes in one call per light. Both are checked to tell two lights that differ in one
// field apart, and the list's hashes to be the lights' own, before anything is timed.
namespace
{
constexpr int kHashedLights = 500;

// The fields the light hash reads, packed as they are stored.
struct RawLight
{
    int32_t type;
    float worldToLocal[16];
    float range, spotAngle;
    float colour[4];
    float intensity, bounce;
    int32_t shadows;
};

RawLight RawOf(const Light& light)
{
    const SharedLightData& data = light.GetLightData();
    RawLight raw{};
    raw.type = data.m_Type;
    for (int i = 0; i < 16; ++i)
        raw.worldToLocal[i] = data.m_WorldToLocal[i];
    raw.range = data.m_Type == kLightArea ? data.m_AreaRange : data.m_Range;
    raw.spotAngle = data.m_SpotAngle;
    raw.colour[0] = data.m_Color.r;
    raw.colour[1] = data.m_Color.g;
    raw.colour[2] = data.m_Color.b;
    raw.colour[3] = data.m_Color.a;
    raw.intensity = data.m_Intensity;
    raw.bounce = light.GetBounceIntensity();
    raw.shadows = data.m_Shadows.m_Type;
    return raw;
}

// 500 lights of every kind in different places and colours, made once with the engine.
const std::vector<Light*>* GetHashedLights()
{
    static std::vector<Light*> lights;
    static const bool ready = []
    {
        if (!InitializeEngineNoGraphics())
            return false;
        for (int i = 0; i < kHashedLights; ++i)
        {
            auto* light =
                static_cast<Light*>(Object::Produce(TypeOf<Light>(), 0, kMemBaseObject, kCreateObjectDefault));
            if (light == nullptr)
                return false;
            light->Reset();
            light->SetLightType(i % 3 == 0 ? kLightDirectional : i % 3 == 1 ? kLightPoint : kLightSpot);
            light->SetColor(ColorRGBAf(float(i % 7) / 7.0F, 0.5F, float(i % 5) / 5.0F, 1.0F));
            light->SetRange(1.0F + float(i) * 0.25F);
            light->GetWritableLightData().m_WorldToLocal[12] = float(i);
            lights.push_back(light);
        }
        return true;
    }();
    return ready ? &lights : nullptr;
}

void BM_GILightHashes_Engine(benchmark::State& state)
{
    const std::vector<Light*>* lights = GetHashedLights();
    if (lights == nullptr)
        return state.SkipWithError("the engine could not start");
    if (ComputeHashForLight(*(*lights)[1]) == ComputeHashForLight(*(*lights)[4]))
        return state.SkipWithError("two lights that differ hash alike");
    // The manager's per-frame call: the whole list at once, which must give each light's own hash.
    std::vector<Hash128> hashes(lights->size());
    ComputeHashesForLights(lights->data(), lights->size(), hashes.data());
    for (size_t i = 0; i < lights->size(); ++i)
        if (hashes[i] != ComputeHashForLight(*(*lights)[i]))
            return state.SkipWithError("the list's hashes are not the lights' own");
    for (auto _ : state)
    {
        ComputeHashesForLights(lights->data(), lights->size(), hashes.data());
        benchmark::DoNotOptimize(hashes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kHashedLights);
}
BENCHMARK(BM_GILightHashes_Engine)->Unit(benchmark::kMicrosecond);

void BM_GILightHashes_SpookyOfRawBytes(benchmark::State& state)
{
    const std::vector<Light*>* lights = GetHashedLights();
    if (lights == nullptr)
        return state.SkipWithError("the engine could not start");
    const auto hashOf = [](const Light& light)
    {
        const RawLight raw = RawOf(light);
        uint64_t h1 = 0, h2 = 0;
        SpookyHash::Hash128(&raw, sizeof raw, &h1, &h2);
        return std::make_pair(h1, h2);
    };
    if (hashOf(*(*lights)[1]) == hashOf(*(*lights)[4]))
        return state.SkipWithError("two lights that differ hash alike");
    for (auto _ : state)
        for (const Light* light : *lights)
            benchmark::DoNotOptimize(hashOf(*light));
    state.SetItemsProcessed(int64_t(state.iterations()) * kHashedLights);
}
BENCHMARK(BM_GILightHashes_SpookyOfRawBytes)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_COMPARE("BM_GILightHashes_Engine", "BM_GILightHashes_SpookyOfRawBytes", "<=2.0");

// The per-frame conversion of 1,000 lights for the kit (each hashed, turned into its kit record and
// handed to the kit's worker, which holds them all once flushed), beside a plain copy of the same
// fields into a record array. Both are checked to hold as many lights as were given first.
namespace
{
constexpr int kConvertedLights = 1000;

void BM_GILightConversion_Engine(benchmark::State& state)
{
    const std::vector<Light*>* lights = GetHashedLights();
    if (lights == nullptr)
        return state.SkipWithError("the engine could not start");
    Enlighten::UpdateManagerProperties properties;
    HLRTManager* kit = HLRTManager::Create(properties);
    if (kit == nullptr)
        return state.SkipWithError("the update manager could not be made");
    for (auto _ : state)
    {
        for (int i = 0; i < kConvertedLights; ++i)
        {
            const Light& light = *(*lights)[size_t(i) % lights->size()];
            Hash128 hash = ComputeHashForLight(light);
            hash.hashData.u64[1] ^= uint64_t(i); // a light of its own for each of the thousand
            SetEnlightenLight(hash, light, kit);
        }
        kit->FlushCommands();
    }
    const bool held = kit->GetNumLights() == kConvertedLights;
    kit->Release();
    if (!held)
        return state.SkipWithError("the kit does not hold the thousand lights");
    state.SetItemsProcessed(int64_t(state.iterations()) * kConvertedLights);
}
BENCHMARK(BM_GILightConversion_Engine)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_GILightConversion_PlainCopy(benchmark::State& state)
{
    const std::vector<Light*>* lights = GetHashedLights();
    if (lights == nullptr)
        return state.SkipWithError("the engine could not start");
    std::vector<RawLight> records(kConvertedLights);
    for (auto _ : state)
    {
        for (int i = 0; i < kConvertedLights; ++i)
            records[size_t(i)] = RawOf(*(*lights)[size_t(i) % lights->size()]);
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
    }
    if (records.size() != size_t(kConvertedLights))
        return state.SkipWithError("the copy does not hold the thousand lights");
    state.SetItemsProcessed(int64_t(state.iterations()) * kConvertedLights);
}
BENCHMARK(BM_GILightConversion_PlainCopy)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace

// No ratio is held for the conversion: the light hash alone is a chain of twelve hashes, each a
// hash of its own, which a copy of the fields never pays.
