#pragma once
// Active game-object trees for the destruction benchmarks: each game object has a transform and two
// components whose destructors are counted, so a benchmark can check that every object was freed.
#include <atomic>
#include <vector>

#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
std::atomic<int> s_Destructed{0};

class CountedComponent : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(CountedComponent, Tavlo::Component)
public:
    CountedComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    ~CountedComponent() override { s_Destructed.fetch_add(1, std::memory_order_relaxed); }
    int m_Payload[8] = {};
};
} // namespace
TAVLO_IMPLEMENT_CLASS(CountedComponent, "CountedComponent", "", 1540, kClassNone);

namespace
{
Tavlo::Component* ProduceComponent(const Tavlo::Type* type)
{
    return static_cast<Tavlo::Component*>(Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault));
}

// A tree of count game objects, fanout wide at each level, activated; its root.
GameObject* MakeCountedTree(int count, int fanout)
{
    std::vector<GameObject*> nodes;
    nodes.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        GameObject* go =
            static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
        go->SetName("node");
        go->AddComponentInternal(ProduceComponent(TypeOf<Transform>()));
        go->AddComponentInternal(ProduceComponent(TypeOf<CountedComponent>()));
        go->AddComponentInternal(ProduceComponent(TypeOf<CountedComponent>()));
        if (i > 0)
            go->QueryComponentTransform()->SetParent(nodes[size_t((i - 1) / fanout)]->QueryComponentTransform());
        nodes.push_back(go);
    }
    nodes[0]->Activate();
    return nodes[0];
}
} // namespace
