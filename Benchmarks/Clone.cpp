// Cloning a 1000-object hierarchy (250 game objects, each with a transform and two components that
// hold references and values) in objects per second, beside memcpy of the same serialized bytes.
// The jobs differ (the clone also produces, remaps and awakes); the ratio is what is reported.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include "Benchmarks/ObjectModelStartup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/CommonStringTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/TransferUtility.h"

namespace
{
class LinkedComponent : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(LinkedComponent, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    LinkedComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Other, "m_Other");
        transfer.Transfer(m_Owner, "m_Owner");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Weight, "m_Weight");
    }
    PPtr<Object> m_Other;
    PPtr<GameObject> m_Owner;
    std::vector<int32_t> m_Values;
    float m_Weight = 0;
};
} // namespace
TAVLO_IMPLEMENT_CLASS(LinkedComponent, "LinkedComponent", "", 1130, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(LinkedComponent)

namespace
{
const int kGameObjects = 250;
const int kObjectsPerGameObject = 4;
const int kObjects = kGameObjects * kObjectsPerGameObject;

LinkedComponent* MakeLinked(int seed)
{
    auto* c = static_cast<LinkedComponent*>(
        Object::Produce(TypeOf<LinkedComponent>(), 0, kMemBaseObject, kCreateObjectDefault));
    for (int i = 0; i < 8; ++i)
        c->m_Values.push_back(seed * 8 + i);
    c->m_Weight = float(seed);
    return c;
}

GameObject* MakeNode(int index)
{
    GameObject* go =
        static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    go->SetName("node");
    go->AddComponentInternal(
        static_cast<Tavlo::Component*>(Object::Produce(TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault)));
    go->AddComponentInternal(MakeLinked(2 * index));
    go->AddComponentInternal(MakeLinked(2 * index + 1));
    return go;
}

// The data the clone copies, object by object in the order of the source identifiers.
std::vector<uint8_t> SerializedBytes(GameObject& root)
{
    std::vector<uint8_t> bytes;
    std::vector<Object*> objects;
    std::vector<Transform*> stack{root.QueryComponentTransform()};
    while (!stack.empty())
    {
        Transform* t = stack.back();
        stack.pop_back();
        GameObject& go = t->GetGameObject();
        for (int i = 0; i < go.GetComponentCount(); ++i)
            if (!go.GetComponentPtrAtIndex(i)->Is<Transform>())
                objects.push_back(go.GetComponentPtrAtIndex(i));
        for (int i = 0; i < t->GetChildrenCount(); ++i)
            stack.push_back(&t->GetChild(i));
    }
    std::sort(objects.begin(), objects.end(),
              [](Object* a, Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    for (Object* object : objects)
    {
        dynamic_array<uint8_t> one(kMemTempAlloc);
        WriteObjectToVector(*object, one, kTransferCloning);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

void DestroyTree(GameObject* go)
{
    Transform* t = go->QueryComponentTransform();
    while (t->GetChildrenCount() > 0)
        DestroyTree(&t->GetChild(t->GetChildrenCount() - 1).GetGameObject());
    t->SetParent(nullptr);
    go->Deactivate(kWillDestroyGameObjectDeactivate);
    go->WillDestroyGameObject();
    while (go->GetComponentCount() > 0)
    {
        Tavlo::Component* c = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
        GameObject::RemoveComponentFromGameObjectInternal(*c);
        DestroySingleObject(c);
    }
    DestroySingleObject(go);
}

int CountObjects(GameObject& root)
{
    int count = 1 + root.GetComponentCount();
    Transform* t = root.QueryComponentTransform();
    for (int i = 0; i < t->GetChildrenCount(); ++i)
        count += CountObjects(t->GetChild(i).GetGameObject());
    return count;
}

struct Scene
{
    GameObject* root = nullptr;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> target;

    Scene()
    {
        StartObjectModelWithMessages();

        // A tree five wide at each level: root, its children, their children, ...
        std::vector<GameObject*> nodes;
        for (int i = 0; i < kGameObjects; ++i)
        {
            nodes.push_back(MakeNode(i));
            if (i > 0)
                nodes[size_t(i)]->QueryComponentTransform()->SetParent(
                    nodes[size_t((i - 1) / 5)]->QueryComponentTransform());
        }
        for (int i = 0; i < kGameObjects; ++i)
        {
            LinkedComponent* a = nodes[size_t(i)]->QueryComponent<LinkedComponent>();
            a->m_Owner = nodes[size_t(i)];
            a->m_Other = nodes[size_t((i * 7 + 3) % kGameObjects)]->QueryComponentTransform();
        }
        root = nodes[0];
        bytes = SerializedBytes(*root);
        target.resize(bytes.size());

        // The clone holds as many objects as the source and carries the same data.
        GameObject* clone = static_cast<GameObject*>(CloneObject(*root));
        const int count = CountObjects(*clone);
        const std::vector<uint8_t> cloneBytes = SerializedBytes(*clone);
        DestroyTree(clone);
        if (count != kObjects || CountObjects(*root) != kObjects || cloneBytes.size() != bytes.size())
        {
            fprintf(stderr, "Clone: %d objects (expected %d), %zu bytes (expected %zu)\n", count, kObjects,
                    cloneBytes.size(), bytes.size());
            abort();
        }
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void BM_CloneHierarchy(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        Object* clone = CloneObject(*scene.root);
        benchmark::DoNotOptimize(clone);
        state.PauseTiming();
        DestroyTree(static_cast<GameObject*>(clone));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_CloneHierarchy)->Unit(benchmark::kMicrosecond);

void BM_MemcpySerializedBytes(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        memcpy(scene.target.data(), scene.bytes.data(), scene.bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.SetBytesProcessed(state.iterations() * int64_t(scene.bytes.size()));
}
BENCHMARK(BM_MemcpySerializedBytes)->Unit(benchmark::kMicrosecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The jobs differ: memcpy moves the components' serialized bytes, a few dozen an object, in about a
// third of a nanosecond an object, where the clone makes each of the 1,000 objects (an allocation and
// an entry in the object table), writes and reads its fields through its transfer, remaps each
// reference through a look-up and awakes it: five steps of tens of nanoseconds each (a look-up in the
// object table alone is about 60 ns in ObjectLookup), some 100 ns an object, 300 times the peer.
BENCHMARK_COMPARE("BM_CloneHierarchy", "BM_MemcpySerializedBytes", "<=300");
