// SendMessageAny over a game object with 10 components, none or one of which handles the message,
// beside the plain alternative: one virtual call per component through a std::vector.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include "Benchmarks/ObjectModelStartup.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Objects/CommonStringTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"

namespace
{
int g_Handled = 0;

class SilentComponent : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(SilentComponent, Tavlo::Component)
public:
    SilentComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
};
class ListeningComponent : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(ListeningComponent, Tavlo::Component)
public:
    ListeningComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
};

// The peer: every component is asked through a virtual call; only the listener acts.
struct PeerComponent
{
    virtual ~PeerComponent() = default;
    virtual void OnMessage(int) {}
};
struct PeerSilent : PeerComponent
{
    void OnMessage(int) override { benchmark::ClobberMemory(); }
};
struct PeerListener : PeerComponent
{
    void OnMessage(int) override { ++g_Handled; }
};

void Handle(void*, int, MessageData&)
{
    ++g_Handled;
}
} // namespace
TAVLO_IMPLEMENT_CLASS(SilentComponent, "SilentComponent", "", 1120, kClassNone);
TAVLO_IMPLEMENT_CLASS(ListeningComponent, "ListeningComponent", "", 1121, kClassNone);

namespace
{
struct Scene
{
    GameObject* gameObject[2];                 // 0: no handler, 1: one handler
    std::vector<PeerComponent*> peer[2];

    Scene()
    {
        RegisterAndNumberAllClasses();
        MessageIdentifier::StaticInitialize(nullptr);
        MessageHandler::Get().Initialize(&TypeManager::Get(), TypeOf<Object>());
        TypeManager::Get().CallInitializeTypes();
        MessageHandler::Get().RegisterMessageCallback(TypeOf<ListeningComponent>(), MessageIdentifier::kLayerChanged,
                                                      Handle, nullptr);
        TypeManager::Get().CallPostInitializeTypes();
        MessageHandler::Get().ResolveCallbacks();
        for (int handlers = 0; handlers < 2; ++handlers)
        {
            GameObject* go = static_cast<GameObject*>(
                Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
            for (int i = 0; i < 10; ++i)
            {
                const bool listens = handlers == 1 && i == 5;
                const Tavlo::Type* type = listens ? TypeOf<ListeningComponent>() : TypeOf<SilentComponent>();
                go->AddComponentInternal(static_cast<Tavlo::Component*>(
                    Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault)));
                peer[handlers].push_back(listens ? static_cast<PeerComponent*>(new PeerListener)
                                                 : i % 2 == 0 ? new PeerComponent : new PeerSilent);
            }
            gameObject[handlers] = go;
            // Both ways must reach the same receivers before anything is timed.
            g_Handled = 0;
            MessageData data;
            go->SendMessageAny(MessageIdentifier::kLayerChanged, data);
            const int engine = g_Handled;
            g_Handled = 0;
            for (PeerComponent* c : peer[handlers])
                c->OnMessage(0);
            if (engine != handlers || g_Handled != handlers)
            {
                fprintf(stderr, "Messages: engine reached %d, peer %d, expected %d\n", engine, g_Handled, handlers);
                abort();
            }
        }
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void BM_SendMessageAny(benchmark::State& state)
{
    GameObject* go = GetScene().gameObject[state.range(0)];
    MessageData data;
    for (auto _ : state)
    {
        go->SendMessageAny(MessageIdentifier::kLayerChanged, data);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SendMessageAny)->Arg(0)->Arg(1);

void BM_VirtualCallPerComponent(benchmark::State& state)
{
    std::vector<PeerComponent*>& components = GetScene().peer[state.range(0)];
    for (auto _ : state)
    {
        for (PeerComponent* c : components)
            c->OnMessage(0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VirtualCallPerComponent)->Arg(0)->Arg(1);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The same message to the same ten components: at or better than a virtual call on each.
BENCHMARK_COMPARE("BM_SendMessageAny", "BM_VirtualCallPerComponent", "<=1.0");
