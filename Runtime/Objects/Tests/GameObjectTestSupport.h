#pragma once
// Test classes of the game-object tests: components that record what they receive, a script-like
// behaviour with a catch-all handler, and the message set-up the engine does at start-up.
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"

extern std::vector<std::string> g_Calls;
// What ResolveCallbacks logged at set-up.
extern std::string g_ResolveLog;

// Numbers the messages, registers the test handlers and builds the table, once per process.
void EnsureMessagesReady();

class RecordingComponent : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(RecordingComponent, Tavlo::Component)
public:
    RecordingComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    static void InitializeClass();
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    uint32_t CalculateSupportedMessages() override { return m_Mask; }
    void SupportedMessagesDidChange(int mask) override;

    std::string m_Label;
    uint32_t m_Mask = 0;
    std::function<void(RecordingComponent&)> m_OnMessage;
    std::function<void(RecordingComponent&)> m_OnDeactivate;
};

// Inherits every handler of RecordingComponent.
class DerivedRecordingComponent : public RecordingComponent
{
    TAVLO_DECLARE_OBJECT(DerivedRecordingComponent, RecordingComponent)
public:
    DerivedRecordingComponent(MemLabelIdentifier label, ObjectCreationMode mode) : RecordingComponent(label, mode) {}
};

// Has its own handler for "OnLayersChanged".
class OwnHandlerComponent : public RecordingComponent
{
    TAVLO_DECLARE_OBJECT(OwnHandlerComponent, RecordingComponent)
public:
    OwnHandlerComponent(MemLabelIdentifier label, ObjectCreationMode mode) : RecordingComponent(label, mode) {}
    static void InitializeClass();
};

// Registers "OnDidRemoveComponent" with the wrong parameter type.
class WrongParameterComponent : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(WrongParameterComponent, Tavlo::Component)
public:
    WrongParameterComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    static void InitializeClass();
};

// Stands in for a script behaviour: one catch-all handler, a can-handle test, the update manager.
class TestScript : public Behaviour
{
    TAVLO_DECLARE_OBJECT(TestScript, Behaviour)
public:
    TestScript(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode), m_UpdateNode(this) {}
    static void InitializeClass();
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Update() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    std::string m_Label;
    int m_ExecutionOrder = 0;
    bool m_HasMethods = true;
    std::function<void(TestScript&)> m_OnUpdate;
    BehaviourListNode m_UpdateNode;
};

template<typename T>
T* ProduceTestObject(const char* label = "")
{
    T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    if constexpr (!std::is_same_v<T, GameObject> && !std::is_same_v<T, Transform>)
        object->m_Label = label;
    else if constexpr (std::is_same_v<T, GameObject>)
        object->SetName(label);
    return object;
}

// A game object with a Transform first, then the given components.
GameObject* MakeGameObject(const char* name, std::initializer_list<Tavlo::Component*> components = {},
                           bool active = false);
// Destroys the game object and its components.
void DestroyGameObject(GameObject* go);
