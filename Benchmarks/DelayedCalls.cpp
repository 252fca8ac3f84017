// The delayed call manager's Update over 10^4 pending repeating calls with a quarter of them due,
// beside the same walk over a std::multimap keyed by due time (node extract and re-insert, the
// object looked up in the same identifier table).
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include "Benchmarks/ObjectModelStartup.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Objects/CommonStringTable.h"
#include "Runtime/Objects/DelayedCallManager.h"

namespace
{
const int kCallCount = 10000;
const double kSpan = 10.0;        // due times spread over this many seconds, the repeat rate
const double kStep = kSpan / 4.0; // each pass advances the clock by a quarter of the span

long g_Calls = 0;

CallObjectState Count(Object*, void*)
{
    ++g_Calls;
    return kCallObjectKeepUserData;
}

class SteppedClocks : public DelayedCallClocks
{
public:
    double GetFixedTime() const override { return now; }
    double GetDynamicTime() const override { return now; }
    double GetActiveTime() const override { return now; }
    int GetFrameCount() const override { return 0; }
    double now = 0;
};

struct PeerRecord
{
    int frame;
    uint32_t timeStamp;
    float repeatRate;
    int mode;
    int object;
    void* userData;
    DelayedCallManager::DelayedCall call;
};

struct Scene
{
    SteppedClocks clocks;
    DelayedCallManager* manager;
    std::multimap<double, PeerRecord> peer;
    double peerNow = 0;
    uint32_t peerPass = 0;

    Scene()
    {
        RegisterAndNumberAllClasses();
        TypeManager::Get().CallInitializeTypes();
        TypeManager::Get().CallPostInitializeTypes();
        SetDelayedCallClocks(&clocks);
        manager = static_cast<DelayedCallManager*>(
            Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        // Any live object serves as the calls' target.
        Object* target = Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault);
        for (int i = 0; i < kCallCount; ++i)
        {
            const float delay = float(kSpan * i / kCallCount) + 0.0001F;
            manager->CallDelayed(Count, PPtr<Object>(target), delay, nullptr, float(kSpan), nullptr,
                                 DelayedCallManager::kRunDynamicFrameRate);
            peer.emplace(double(delay), PeerRecord{-1, 0, float(kSpan), DelayedCallManager::kRunDynamicFrameRate,
                                                   target->GetInstanceID(), nullptr, Count});
        }
        // Both give the same count for one pass before anything is timed.
        g_Calls = 0;
        EngineStep();
        const long engine = g_Calls;
        g_Calls = 0;
        PeerStep();
        if (engine != kCallCount / 4 || g_Calls != kCallCount / 4 || manager->GetCallCount() != peer.size())
        {
            fprintf(stderr, "DelayedCalls: engine %ld, peer %ld, expected %d\n", engine, g_Calls, kCallCount / 4);
            abort();
        }
    }

    void EngineStep()
    {
        clocks.now += kStep;
        manager->Update(DelayedCallManager::kRunDynamicFrameRate);
    }

    void PeerStep()
    {
        peerNow += kStep;
        ++peerPass;
        const int frame = clocks.GetFrameCount();
        auto it = peer.begin();
        while (it != peer.end() && peerNow >= it->first)
        {
            auto next = std::next(it);
            PeerRecord& record = it->second;
            // The same skips as the manager: mode, scheduled in this pass, not before its frame.
            if ((record.mode & DelayedCallManager::kRunDynamicFrameRate) == 0 || record.timeStamp == peerPass ||
                record.frame > frame)
            {
                it = next;
                continue;
            }
            Object* object = Object::IDToPointer(record.object);
            if (object == nullptr)
            {
                peer.erase(it);
                it = next;
                continue;
            }
            auto node = peer.extract(it);
            node.key() += double(node.mapped().repeatRate);
            const PeerRecord copy = node.mapped();
            peer.insert(std::move(node));
            copy.call(object, copy.userData);
            it = next;
        }
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void BM_DelayedCallManagerUpdate(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        scene.EngineStep();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kCallCount / 4));
}
BENCHMARK(BM_DelayedCallManagerUpdate);

void BM_MultimapUpdate(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        scene.PeerStep();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kCallCount / 4));
}
BENCHMARK(BM_MultimapUpdate);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_DelayedCallManagerUpdate", "BM_MultimapUpdate", "<=1.0");
