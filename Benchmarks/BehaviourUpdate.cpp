// The behaviour manager's update over 10^4 enabled behaviours beside virtual Update calls over a
// std::vector of the same count.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include "Benchmarks/ObjectModelStartup.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/CommonStringTable.h"
#include "Runtime/Objects/MessageHandler.h"

namespace
{
long g_Updates = 0;

class CountingBehaviour : public Behaviour
{
    TAVLO_DECLARE_OBJECT(CountingBehaviour, Behaviour)
public:
    CountingBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode), m_Node(this) {}
    void Update() override { ++g_Updates; }
    void AddToManager() override { GetBehaviourManager()->AddBehaviour(m_Node, 0); }
    void RemoveFromManager() override { GetBehaviourManager()->RemoveBehaviour(m_Node); }
    BehaviourListNode m_Node;
};

// Two peer classes, mixed, so that the compiler cannot turn the virtual calls into a plain loop; each
// as large as a behaviour, so that both walks touch the same amount of memory.
struct PeerBehaviour
{
    virtual ~PeerBehaviour() = default;
    virtual void Update() { ++g_Updates; }
    char payload[sizeof(CountingBehaviour) - sizeof(void*)];
};
struct OtherPeerBehaviour : PeerBehaviour
{
    void Update() override { g_Updates += 1; }
};
} // namespace
TAVLO_IMPLEMENT_CLASS(CountingBehaviour, "CountingBehaviour", "", 1122, kClassNone);

namespace
{
const int kBehaviourCount = 10000;

struct Scene
{
    std::vector<PeerBehaviour*> peer;

    Scene()
    {
        RegisterAndNumberAllClasses();
        TypeManager::Get().CallInitializeTypes();
        TypeManager::Get().CallPostInitializeTypes();
        for (int i = 0; i < kBehaviourCount; ++i)
        {
            Object* object = Object::Produce(TypeOf<CountingBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault);
            static_cast<CountingBehaviour*>(object)->AddToManager();
            peer.push_back(i % 2 == 0 ? new PeerBehaviour : new OtherPeerBehaviour);
        }
        g_Updates = 0;
        GetBehaviourManager()->Update();
        const long engine = g_Updates;
        g_Updates = 0;
        for (PeerBehaviour* b : peer)
            b->Update();
        if (engine != kBehaviourCount || g_Updates != kBehaviourCount)
        {
            fprintf(stderr, "BehaviourUpdate: engine %ld, peer %ld, expected %d\n", engine, g_Updates, kBehaviourCount);
            abort();
        }
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void BM_BehaviourManagerUpdate(benchmark::State& state)
{
    GetScene();
    for (auto _ : state)
    {
        GetBehaviourManager()->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}
BENCHMARK(BM_BehaviourManagerUpdate);

void BM_VirtualUpdateOverVector(benchmark::State& state)
{
    std::vector<PeerBehaviour*>& peer = GetScene().peer;
    for (auto _ : state)
    {
        for (PeerBehaviour* b : peer)
            b->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}
BENCHMARK(BM_VirtualUpdateOverVector);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_BehaviourManagerUpdate", "BM_VirtualUpdateOverVector", "<=1.0");
