// Vertex block copies and declaration lookups beside their natural peers, each checked before it is
// timed:
// - CopyChannels re-laying 65,535 vertices (position, normal, colour, uv, tangent in one stream) into
//   the hot/cold split, beside memcpy of the same bytes (checked: copying back gives the source);
// - a cache-hit GetVertexDeclaration on 1 and 8 threads, beside std::shared_mutex over a sorted
//   array of the same keys (checked: both give the same declaration for every request).
// The half-float peer of the plan is not installed, so float to half conversion has no peer yet.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/VertexData.h"

namespace
{
const uint32_t kVertices = 65535;
const uint32_t kChannels = 0x8F | (1u << kShaderChannelTexCoord0);

VertexData& Source()
{
    static VertexData* source = []
    {
        VertexData* data = new VertexData();
        data->Resize(kVertices, kChannels, 0, VertexLayouts::kVertexStreamsDefault,
                     VertexLayouts::kVertexChannelsDefault);
        for (uint32_t i = 0; i < data->GetDataSize(); ++i)
            data->GetDataPtr()[i] = uint8_t(i * 31 + 7);
        return data;
    }();
    return *source;
}

bool RelayoutRoundTrips()
{
    const VertexData& source = Source();
    VertexData split(source, kChannels, VertexLayouts::kVertexStreamsSkinnedHotColdSplit, source.GetChannelsLayout());
    VertexData back(split, kChannels, VertexLayouts::kVertexStreamsDefault, source.GetChannelsLayout());
    return back.GetDataSize() == source.GetDataSize() &&
           memcmp(back.GetDataPtr(), source.GetDataPtr(), source.GetDataSize()) == 0;
}

void BM_CopyChannelsRelayout(benchmark::State& state)
{
    if (!RelayoutRoundTrips())
    {
        state.SkipWithError("re-laying out and back does not give the source");
        return;
    }
    const VertexData& source = Source();
    VertexData split;
    split.Resize(kVertices, kChannels, 0, VertexLayouts::kVertexStreamsSkinnedHotColdSplit, source.GetChannelsLayout());
    for (auto _ : state)
    {
        CopyVertexDataChannels(kVertices, kChannels, source, split);
        benchmark::DoNotOptimize(split.GetDataPtr());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * source.GetDataSize());
}
BENCHMARK(BM_CopyChannelsRelayout);

void BM_MemcpySameBytes(benchmark::State& state)
{
    const VertexData& source = Source();
    std::vector<uint8_t> destination(source.GetDataSize());
    for (auto _ : state)
    {
        memcpy(destination.data(), source.GetDataPtr(), source.GetDataSize());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * source.GetDataSize());
}
BENCHMARK(BM_MemcpySameBytes);

// ---- declaration lookups

const uint32_t kRequests = 64;

// No graphics device runs here: declarations are one per channel description, as a device keeps
// them, and no channel has a default stream.
std::map<VertexChannelsInfo, VertexChannelsInfo> s_BenchDeclarations;
std::mutex s_BenchDeclarationsMutex;
VertexDeclaration* BenchVertexDeclaration(const VertexChannelsInfo& channels, bool)
{
    std::lock_guard<std::mutex> lock(s_BenchDeclarationsMutex);
    return reinterpret_cast<VertexDeclaration*>(&s_BenchDeclarations.emplace(channels, channels).first->second);
}
uint32_t BenchNoDefaultStreams()
{
    return 0;
}
VertexStreamSource BenchNoDefaultBuffer(GfxDevice&, int, uint32_t)
{
    return VertexStreamSource();
}

struct Lookups
{
    MeshVertexFormatManager manager;
    MeshVertexFormat* format = nullptr;
    std::vector<std::pair<uint64_t, VertexDeclaration*>> sorted;
    std::shared_mutex mutex;

    Lookups()
    {
        SetMeshVertexFormatDevice({&BenchVertexDeclaration, &BenchNoDefaultStreams, &BenchNoDefaultBuffer});
        VertexDataInfo info;
        info.UpdateStreams(1, kChannels, 0, VertexLayouts::kVertexStreamsSkinnedHotColdSplit,
                           VertexLayouts::kVertexChannelsDefault);
        format = manager.GetMeshVertexFormat(info.GetChannelsInfo());
        for (uint32_t r = 0; r < kRequests; ++r)
        {
            const uint32_t mask = Request(r) & (format->GetAvailableChannels() | kShaderChannelTexCoordsMask);
            if (std::none_of(sorted.begin(), sorted.end(), [&](const auto& e) { return e.first == mask; }))
                sorted.emplace_back(mask, format->CreateVertexDeclaration(mask, nullptr));
        }
        std::sort(sorted.begin(), sorted.end());
    }
    static uint32_t Request(uint32_t r) { return (r * 0x25u) & 0xFF; }
    VertexDeclaration* Peer(uint32_t r)
    {
        const uint64_t key = Request(r) & (format->GetAvailableChannels() | kShaderChannelTexCoordsMask);
        std::shared_lock<std::shared_mutex> lock(mutex);
        const auto found = std::lower_bound(sorted.begin(), sorted.end(), key,
                                            [](const auto& entry, uint64_t k) { return entry.first < k; });
        return found != sorted.end() && found->first == key ? found->second : nullptr;
    }
};

Lookups& GetLookups()
{
    static Lookups* lookups = []
    {
        Lookups* made = new Lookups();
        for (uint32_t r = 0; r < kRequests; ++r)
            made->format->GetVertexDeclaration(Lookups::Request(r));
        return made;
    }();
    return *lookups;
}

bool LookupsAgree()
{
    Lookups& lookups = GetLookups();
    for (uint32_t r = 0; r < kRequests; ++r)
    {
        if (lookups.format->GetVertexDeclaration(Lookups::Request(r)) != lookups.Peer(r))
            return false;
    }
    return true;
}

void BM_GetVertexDeclarationHit(benchmark::State& state)
{
    if (state.thread_index() == 0 && !LookupsAgree())
        state.SkipWithError("the cache and the peer give different declarations");
    Lookups& lookups = GetLookups();
    uint32_t r = uint32_t(state.thread_index());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(lookups.format->GetVertexDeclaration(Lookups::Request(r)));
        r = (r + 1) % kRequests;
    }
}
BENCHMARK(BM_GetVertexDeclarationHit)->Threads(1)->Threads(8);

void BM_SharedMutexSortedArray(benchmark::State& state)
{
    Lookups& lookups = GetLookups();
    uint32_t r = uint32_t(state.thread_index());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(lookups.Peer(r));
        r = (r + 1) % kRequests;
    }
}
BENCHMARK(BM_SharedMutexSortedArray)->Threads(1)->Threads(8);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_CopyChannelsRelayout", "BM_MemcpySameBytes", ">=0.5");
BENCHMARK_COMPARE("BM_GetVertexDeclarationHit", "BM_SharedMutexSortedArray", "<=1.0");
