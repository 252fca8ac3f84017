/*
 * Implements the recording components, the script-like behaviour and the builders that the
 * game-object tests share. Handlers and overrides append one text line per event to g_Calls, so a
 * test can compare the order of events with an expected list. EnsureMessagesReady has to run
 * before a test sends messages: it sets s_SupportReady, runs the InitializeClass hooks that wait
 * for that flag, and only then resolves the callback table. MakeGameObject and DestroyGameObject
 * build an object with its components and take it down again, children first.
 */
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include "Runtime/Objects/RectTransform.h"
#include "Tests/Support/LogCapture.h"

std::vector<std::string> g_Calls;
std::string g_ResolveLog;

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(RecordingComponent, "RecordingComponent", "", 1100, kClassNone,
                                 &RecordingComponent::InitializeClass, nullptr, nullptr);
TAVLO_IMPLEMENT_CLASS(DerivedRecordingComponent, "DerivedRecordingComponent", "", 1101, kClassNone);
TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(OwnHandlerComponent, "OwnHandlerComponent", "", 1102, kClassNone,
                                 &OwnHandlerComponent::InitializeClass, nullptr, nullptr);
TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(WrongParameterComponent, "WrongParameterComponent", "", 1103, kClassNone,
                                 &WrongParameterComponent::InitializeClass, nullptr, nullptr);
TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(TestScript, "TestScript", "", 1104, kClassNone, &TestScript::InitializeClass,
                                 nullptr, nullptr);

namespace
{
void RecordMessage(void* receiver, int messageID, MessageData& data)
{
    RecordingComponent& self = *static_cast<RecordingComponent*>(receiver);
    std::string line = self.m_Label + " " + MessageHandler::Get().MessageIDToName(messageID);
    // The payload is read as a RecordingComponent whatever its real class, so a test that removes
    // a component while a recorder listens must remove a RecordingComponent. A line then reads "b
    // OnDidRemoveComponent a".
    if (data.type == TypeOf<Tavlo::Component>())
        line += " " + std::string(data.GetData<RecordingComponent*>()->m_Label);
    // The line goes in before the hook runs, since hooks read g_Calls.back() to learn which
    // message they are in. The hook comes last because it may destroy self.
    g_Calls.push_back(line);
    if (self.m_OnMessage)
        self.m_OnMessage(self);
}

void OwnLayersChanged(void* receiver, int, MessageData&)
{
    g_Calls.push_back(static_cast<RecordingComponent*>(receiver)->m_Label + " own OnLayersChanged");
}

void UnusedHandler(void*, int, MessageData&) {}

void ScriptCatchAll(void* receiver, int messageID, MessageData&)
{
    g_Calls.push_back(static_cast<TestScript*>(receiver)->m_Label + " script " +
                      MessageHandler::Get().MessageIDToName(messageID));
}

// Logs the question itself, so a delivery that asks leaves a "can-handle" line; m_HasMethods
// decides the answer.
bool ScriptCanHandle(void* receiver, int messageID, MessageData&)
{
    TestScript& self = *static_cast<TestScript*>(receiver);
    g_Calls.push_back(self.m_Label + " can-handle " + MessageHandler::Get().MessageIDToName(messageID));
    return self.m_HasMethods;
}

// Classes register from InitializeClass, which the shared test environment ran before the handler
// existed; the hooks are therefore run again here, in the engine's order.
bool s_SupportReady = false;
} // namespace

void RecordingComponent::InitializeClass()
{
    if (!s_SupportReady)
        return;
    MessageHandler& handler = MessageHandler::Get();
    handler.RegisterMessageCallback(TypeOf<RecordingComponent>(), MessageIdentifier::kLayerChanged, RecordMessage,
                                    nullptr);
    handler.RegisterMessageCallback(TypeOf<RecordingComponent>(), MessageIdentifier::kDidRemoveComponent,
                                    RecordMessage, TypeOf<Tavlo::Component>());
}

void OwnHandlerComponent::InitializeClass()
{
    if (s_SupportReady)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<OwnHandlerComponent>(), MessageIdentifier::kLayerChanged,
                                                      OwnLayersChanged, nullptr);
}

void WrongParameterComponent::InitializeClass()
{
    // Gives int where RecordingComponent gives Component for the same message, so resolving the
    // callbacks meets a mismatch.
    if (s_SupportReady)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<WrongParameterComponent>(),
                                                      MessageIdentifier::kDidRemoveComponent, UnusedHandler,
                                                      GetBuiltinTypeRecord("int"));
}

void TestScript::InitializeClass()
{
    if (s_SupportReady)
        MessageHandler::Get().RegisterAllMessagesCallback(TypeOf<TestScript>(), ScriptCatchAll, ScriptCanHandle);
}

void EnsureMessagesReady()
{
    if (s_SupportReady)
        return;
    if (MessageIdentifier::GetRegisteredMessages() == nullptr)
        MessageIdentifier::StaticInitialize(nullptr);
    MessageHandler::Get().Initialize(&TypeManager::Get(), TypeOf<Object>());
    // The flag must be set before the hooks below, which register nothing while it is false. They
    // in turn must run before ResolveCallbacks, which works on what is registered by then.
    s_SupportReady = true;
    RecordingComponent::InitializeClass();
    OwnHandlerComponent::InitializeClass();
    WrongParameterComponent::InitializeClass();
    TestScript::InitializeClass();
    UI::RectTransform::InitializeClass();
    // Capturing starts only here, so g_ResolveLog holds the output of resolving and nothing from
    // the registrations.
    LogCapture capture;
    MessageHandler::Get().ResolveCallbacks();
    g_ResolveLog = capture.Text();
}

void RecordingComponent::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Tavlo::Component::AwakeFromLoad(mode);
    g_Calls.push_back("awake " + m_Label + " " + std::to_string(mode));
}

void RecordingComponent::Deactivate(DeactivateOperation operation)
{
    // The hook runs inside the deactivation pass, which lets a test try to switch activation
    // halfway through.
    g_Calls.push_back("deactivate " + m_Label + " " + std::to_string(int(operation)));
    if (m_OnDeactivate)
        m_OnDeactivate(*this);
}

void RecordingComponent::SupportedMessagesDidChange(int mask)
{
    g_Calls.push_back(m_Label + " mask " + std::to_string(mask));
}

void TestScript::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Written before the base call, so an "add" line that the base call causes comes after it, as
    // in "awake early 8", "add early".
    g_Calls.push_back("awake " + m_Label + " " + std::to_string(mode));
    Behaviour::AwakeFromLoad(mode);
}

void TestScript::Update()
{
    g_Calls.push_back("update " + m_Label);
    if (m_OnUpdate)
        m_OnUpdate(*this);
}

void TestScript::AddToManager()
{
    g_Calls.push_back("add " + m_Label);
    GetBehaviourManager()->AddBehaviour(m_UpdateNode, m_ExecutionOrder);
}

void TestScript::RemoveFromManager()
{
    g_Calls.push_back("remove " + m_Label);
    GetBehaviourManager()->RemoveBehaviour(m_UpdateNode);
}

GameObject* MakeGameObject(const char* name, std::initializer_list<Tavlo::Component*> components, bool active)
{
    GameObject* go = ProduceTestObject<GameObject>(name);
    // The Transform takes index 0, so the first given component is at index 1. Components join
    // while the object is inactive and log "awake x 0"; Activate makes them log it again with 8.
    go->AddComponentInternal(ProduceTestObject<Transform>());
    for (Tavlo::Component* component : components)
        go->AddComponentInternal(component);
    if (active)
        go->Activate();
    return go;
}

void DestroyGameObject(GameObject* go)
{
    if (go == nullptr)
        return;
    if (Transform* transform = go->QueryComponentTransform())
    {
        // Each recursive call unparents the child it destroys, which shortens this list and ends
        // the loop.
        while (transform->GetChildrenCount() > 0)
            DestroyGameObject(transform->GetChild(transform->GetChildrenCount() - 1).GetGameObjectPtr());
        transform->SetParent(nullptr);
    }
    // Components are deactivated while they are still attached. Removal then goes from the last
    // index down, so the Transform at index 0 stays until the end.
    go->Deactivate(kWillDestroyGameObjectDeactivate);
    go->WillDestroyGameObject();
    while (go->GetComponentCount() > 0)
    {
        Tavlo::Component* component = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
        GameObject::RemoveComponentFromGameObjectInternal(*component);
        DestroySingleObject(component);
    }
    DestroySingleObject(go);
}
