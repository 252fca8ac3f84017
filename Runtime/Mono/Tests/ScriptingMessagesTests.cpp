// Messages by name and engine messages reaching scripts, destroying and finding objects from
// scripts, on the real managed runtime and managers. Each test runs in its own process; the tests
// hold as well when the runtime is shared, as each makes its own objects and takes the log first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Strings/EnumTraits.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingMessages.h"
#include "Runtime/Mono/ScriptingObjectServices.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Support/Physics2DModuleDouble.h"

namespace
{
// SetUp fills this. It sits at file scope because AddReceiver is called from managed code as a
// plain function and has no fixture to ask.
MonoClass* s_ReceiverClass = nullptr;
// The class both converter doubles instantiate. A test has to set it before it sends a collision
// message, since SetUp leaves it alone.
MonoClass* s_CollisionClass = nullptr;

// The physics module's converter, as a test double: a managed stand-in for the contact.
MonoObject* ConvertContact(void*)
{
    // The native contact is ignored, so a caller may pass the address of anything. What a receiver
    // logs then depends only on the class chosen in s_CollisionClass.
    return scripting_object_new(s_CollisionClass);
}

// Body of an internal call: scripts pass the managed wrapper, and the native object behind it is
// destroyed before the call returns, while the calling script method is still running.
void DestroyNow(MonoObject* target)
{
    DestroyObjectHighLevel(Scripting::GetCachedPtrFromScriptingWrapper(target));
}

// Takes the behaviour rather than its game object, so the owner is reached through the component.
// The behaviour passed in goes down with its owner, so nothing here may touch it after the destroy
// call.
void DestroyOwner(MonoObject* behaviour)
{
    auto* component = dynamic_pptr_cast<Tavlo::Component>(Scripting::GetCachedPtrFromScriptingWrapper(behaviour));
    DestroyObjectHighLevel(component->GetGameObjectPtr());
}

// Builds a scripted component by hand in a fixed order. The class has to be set before
// AwakeFromLoad, and callers rely on a managed instance existing once this returns, as SetLabel
// writes into it straight away. A behaviour left without the last two steps has no instance, which
// ABehaviourWithoutAScriptInstanceHasNoWrapper relies on.
MonoBehaviour& AddBehaviour(GameObject& gameObject, MonoClass* klass, bool enabled = true)
{
    MonoBehaviour* behaviour =
        static_cast<MonoBehaviour*>(Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->Reset();
    // Switched off before it is attached and awakened, so a behaviour asked for as disabled is not
    // enabled first and disabled later.
    if (!enabled)
        behaviour->SetEnabled(false);
    GameObject::AddComponentInternal(gameObject, *behaviour);
    behaviour->SetClass(klass);
    behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
    return *behaviour;
}

// Writes the managed field directly in the object's memory. The offset counts from the start of
// the object, header included, so it is added to the instance pointer itself. The script class
// must have a 32-bit integer field called "label"; nothing here checks for it.
void SetLabel(MonoBehaviour& behaviour, int label)
{
    MonoObject* instance = behaviour.GetInstance();
    MonoClassField* field = scripting_class_get_field_from_name(scripting_object_get_class(instance), "label");
    *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(instance) + scripting_field_get_offset(field)) = label;
}

// Adds a component to the object whose components are being walked, when a receiver calls it from
// inside a message. The label 99 marks the newcomer in the expected text "Ping 99;".
void AddReceiver(MonoObject* behaviour)
{
    auto* component = dynamic_pptr_cast<Tavlo::Component>(Scripting::GetCachedPtrFromScriptingWrapper(behaviour));
    SetLabel(AddBehaviour(*component->GetGameObjectPtr(), s_ReceiverClass), 99);
}

// The runtime with every engine class registered, as the player starts: the message handler
// numbers the messages before the classes register their handlers.
class ScriptingMessagesTest : public ManagedRuntimeTest
{
protected:
    void SetUp() override
    {
        RuntimeInitialize();
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        RegisterAllClasses();
        // The types have to be registered before they can be initialized, and the message handler
        // below is given the finished type table.
        ASSERT_TRUE(TypeManager::Get().InitializeAllTypes());
        MessageHandler::Get().Initialize(&TypeManager::Get(), TypeOf<Object>());
        TypeManager::Get().CallInitializeTypes();
        TypeManager::Get().CallPostInitializeTypes();
        // Resolving comes after the type callbacks above, in which the classes register their
        // handlers; any handler registered later would miss this step.
        MessageHandler::Get().ResolveCallbacks();
        ManagedRuntimeTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
        // checked here before the managed runtime is used.
        if (HasFatalFailure())
            return;
        // The names are "Class::Method" as the managed side declares them, and the native
        // signatures must match those declarations. They are registered before any test runs a
        // script that calls them.
        scripting_add_internal_call("LifeCycleLog::DestroyNow", reinterpret_cast<const void*>(&DestroyNow));
        scripting_add_internal_call("MessageCalls::DestroyOwner", reinterpret_cast<const void*>(&DestroyOwner));
        scripting_add_internal_call("MessageCalls::AddReceiver", reinterpret_cast<const void*>(&AddReceiver));
        // Created only when the context has none, so tests sharing one process keep using the
        // manager that is already there.
        if (GetManagerPtrFromContext(ManagerContext::kDelayedCallManager) == nullptr)
        {
            Object* calls = Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault);
            SetManagerPtrInContext(ManagerContext::kDelayedCallManager, calls);
        }
        // Set again for each test, because the Destroy test switches it off to get the edit mode
        // refusal and does not switch it back.
        SetIsWorldPlaying(true);
        s_ReceiverClass = FixtureClass("MessageReceiver");
        // The result is dropped on purpose: this empties the script log of whatever an earlier
        // test in the same process left there.
        Calls();
    }

    // Returns what the scripts logged since the last call and empties their log. Each check
    // therefore sees only the calls made after the previous one, and calling this twice in a row
    // gives "" the second time.
    std::string Calls()
    {
        ScriptingInvocation take(FixtureClass("LifeCycleLog"), "Take");
        return MonoStringToCpp(take.Invoke<MonoString*>());
    }

    // The label is written after the behaviour has awakened, so it is in place for messages sent
    // later but not for anything the script does while awakening.
    MonoBehaviour& Receiver(GameObject& gameObject, int label, bool enabled = true)
    {
        MonoBehaviour& behaviour = AddBehaviour(gameObject, s_ReceiverClass, enabled);
        SetLabel(behaviour, label);
        return behaviour;
    }

    static GameObject& Child(GameObject& parent, const char* name)
    {
        GameObject* child = MonoCreateGameObject(name);
        child->QueryComponent<Transform>()->SetParent(parent.QueryComponent<Transform>());
        return *child;
    }

    // The System.Type object for a fixture class, which is what a script passes when it writes
    // typeof.
    MonoObject* SystemType(const char* fixtureClass) const
    {
        return scripting_class_get_system_type_object(FixtureClass(fixtureClass));
    }

    // Searches everything captured since the fixture was made, without regard to order or count. A
    // check that something was not logged must therefore come before the step that does log it.
    bool Logged(const std::string& text) const { return m_Log.Text().find(text) != std::string::npos; }

    // Built with the fixture, before SetUp runs, so it also holds what start-up logs.
    LogCapture m_Log;
};

TEST_F(ScriptingMessagesTest, EveryComponentGetsAMessageOnceWhileReceiversChangeTheList)
{
    // A receiver removing itself moved the next component into its slot, and a walk by index that
    // re-read the count stepped past that component.
    struct Case
    {
        const char* first;
        const char* expected;
    };
    // The component that changes the list comes first, with receivers 1 and 2 behind it. In the
    // second case the receiver added during the walk, 99, still gets the same message, after the
    // ones already there.
    const Case cases[] = {
        {"SelfRemovingReceiver", "Ping remover;Ping 1;Ping 2;"},
        {"AddingReceiver", "Ping adder;Ping 1;Ping 2;Ping 99;"},
    };
    for (const Case& c : cases)
    {
        GameObject& holder = *MonoCreateGameObject("Holder");
        AddBehaviour(holder, FixtureClass(c.first));
        Receiver(holder, 1);
        Receiver(holder, 2);
        EXPECT_TRUE(Scripting::SendScriptingMessage(holder, "Ping", nullptr)) << c.first;
        // Taking the log here also clears it for the next case.
        EXPECT_EQ(c.expected, Calls()) << c.first;
        DestroyObjectHighLevel(&holder);
    }

    // A receiver destroying the game object ends the walk and still counts as a receiver.
    GameObject& doomed = *MonoCreateGameObject("Doomed");
    // Kept as a number because the reference dangles once the message has been sent; the ID can
    // still be looked up safely.
    const int doomedID = doomed.GetInstanceID();
    Receiver(doomed, 1);
    AddBehaviour(doomed, FixtureClass("GameObjectDestroyingReceiver"));
    // Stands behind the destroyer, so a missing "Ping 2;" in the log shows that the walk stopped
    // when the object went away.
    Receiver(doomed, 2);
    EXPECT_TRUE(Scripting::SendScriptingMessage(doomed, "Ping", nullptr));
    EXPECT_EQ("Ping 1;Ping destroyer;", Calls());
    EXPECT_EQ(nullptr, Object::IDToPointer(doomedID));
}

TEST_F(ScriptingMessagesTest, AMessageReachesOnlyActiveObjectsAndWarnsDuringAwake)
{
    GameObject& holder = *MonoCreateGameObject("Holder");
    Receiver(holder, 1);
    // A send reports whether a receiver was found: no method of that name gives false, and so does
    // an inactive object below, even though its receiver has the method.
    EXPECT_FALSE(Scripting::SendScriptingMessage(holder, "NoSuchMethod", nullptr));
    holder.Deactivate(kNormalDeactivate);
    EXPECT_FALSE(Scripting::SendScriptingMessage(holder, "Ping", nullptr));
    EXPECT_EQ("", Calls());
    holder.Activate();

    // With this restriction set the send warns but still delivers, so both the result and the log
    // entry are checked. The former value is put back at once so that later calls are not
    // affected.
    const ExecutionRestrictions before = SetExecutionRestrictions(4);
    EXPECT_TRUE(Scripting::SendScriptingMessage(holder, "Ping", nullptr));
    SetExecutionRestrictions(before);
    EXPECT_EQ("Ping 1;", Calls());
    EXPECT_TRUE(Logged("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate."));
}

TEST_F(ScriptingMessagesTest, ArgumentsAreFittedToTheParameterOrPassedByReflection)
{
    GameObject& holder = *MonoCreateGameObject("Holder");
    MonoBehaviour& receiver = Receiver(holder, 1);
    int three = 3;
    float half = 2.5f;
    double big = 7.75;
    long long wide = 5;
    // These class look-ups go to the runtime's own exported functions by name; boxing needs the
    // exact class of the native value it copies.
    MonoClass* intClass = RuntimeEntry<MonoClass* (*)()>("mono_get_int32_class")();
    MonoClass* floatClass = RuntimeEntry<MonoClass* (*)()>("mono_get_single_class")();
    MonoClass* doubleClass = RuntimeEntry<MonoClass* (*)()>("mono_get_double_class")();
    MonoClass* longClass = RuntimeEntry<MonoClass* (*)()>("mono_get_int64_class")();
    struct Case
    {
        const char* method;
        MonoObject* argument;
        const char* expected;
    };
    // Each row pairs a parameter type with a boxed argument. The float and double receivers log
    // ten times their value, so 3 reads "float 30;" and 2.5 reads "double 25;", which shows the
    // fraction survived. The integer receivers log the value itself.
    const Case cases[] = {
        {"TakeFloat", scripting_value_box(intClass, &three), "float 30;"},
        {"TakeDouble", scripting_value_box(floatClass, &half), "double 25;"},
        {"TakeInt", scripting_value_box(doubleClass, &big), "int 7;"}, // truncated
        {"TakeInt", scripting_value_box(floatClass, &half), "int 2;"},
        {"TakeLong", scripting_value_box(longClass, &wide), "long 5;"},
        // No conversion to a long: reflection widens the int.
        {"TakeLong", scripting_value_box(intClass, &three), "long 3;"},
        {"TakeString", reinterpret_cast<MonoObject*>(MonoStringNew("text")), "string text;"},
        {"TakeNothing", scripting_value_box(intClass, &three), "nothing;"},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(Scripting::SendScriptingMessage(holder, c.method, c.argument)) << c.method;
        EXPECT_EQ(c.expected, Calls()) << c.method;
    }
    // Checked before the sends below, which log exactly such a failure.
    EXPECT_FALSE(Logged("Failed to call")) << m_Log.Text();
    EXPECT_FALSE(Logged("Exception")) << m_Log.Text();

    // Both sends return true although no script code runs: a method found by name counts as a
    // receiver even when its parameter count does not fit. The failure shows only in the log.
    EXPECT_TRUE(Scripting::SendScriptingMessage(holder, "TakeTwo", scripting_value_box(intClass, &three)));
    EXPECT_TRUE(Scripting::SendScriptingMessage(holder, "TakeInt", nullptr));
    EXPECT_EQ("", Calls());
    EXPECT_TRUE(Logged("Failed to call function TakeTwo of class MessageReceiver\n"
                       "Calling function TakeTwo with 1 parameter but the function requires 2."));
    EXPECT_TRUE(Logged("Failed to call function TakeInt of class MessageReceiver\n"
                       "Calling function TakeInt with no parameters but the function requires 1."));
    (void)receiver;
}

TEST_F(ScriptingMessagesTest, BroadcastGoesDownAndUpwardsGoesUpTheHierarchy)
{
    // Root has the children Middle and Sibling, and Leaf hangs under Middle, so depth-first order
    // and level order give different logs.
    GameObject& root = *MonoCreateGameObject("Root");
    GameObject& middle = Child(root, "Middle");
    GameObject& leaf = Child(middle, "Leaf");
    GameObject& sibling = Child(root, "Sibling");
    Receiver(root, 1);
    Receiver(middle, 2);
    Receiver(leaf, 3);
    Receiver(sibling, 4);
    EXPECT_TRUE(Scripting::BroadcastScriptingMessage(root, "Ping", nullptr));
    // Depth first: 3, the leaf under Middle, comes before 4, the sibling. Level by level would
    // have logged 4 before 3.
    EXPECT_EQ("Ping 1;Ping 2;Ping 3;Ping 4;", Calls());
    // Starts with the leaf itself and follows the parents only, so the sibling is not reached.
    EXPECT_TRUE(Scripting::SendScriptingMessageUpwards(leaf, "Ping", nullptr));
    EXPECT_EQ("Ping 3;Ping 2;Ping 1;", Calls());
    EXPECT_FALSE(Scripting::BroadcastScriptingMessage(root, "NoSuchMethod", nullptr));
}

TEST_F(ScriptingMessagesTest, EngineMessagesCarryTheirValueAndSkipDisabledReceiversWhenAsked)
{
    GameObject& holder = *MonoCreateGameObject("Holder");
    Receiver(holder, 1);
    Receiver(holder, 2, false);
    MessageData none;
    holder.SendMessageAny(MessageIdentifier::kOnWillRenderObject, none);
    // Receiver 2 is disabled and left out here, whereas the controller hit further down reaches
    // both.
    EXPECT_EQ("render 1;", Calls());

    MessageData layer;
    // The value travels with the parameter type the message declares, so the type is taken from
    // the message identifier and not written out.
    layer.SetData(3, MessageIdentifier::kAnimatorIK.parameterType);
    holder.SendMessageAny(MessageIdentifier::kAnimatorIK, layer);
    EXPECT_EQ("ik 3;", Calls());

    MessageData wrong;
    // The type is right for the message while the managed object is of another class, so the
    // mismatch can only be noticed by comparing the object's class with the script's parameter.
    wrong.type = MessageIdentifier::kControllerColliderHit.parameterType;
    wrong.scriptingObjectData = scripting_object_new(FixtureClass("OtherHitInfo"));
    holder.SendMessageAny(MessageIdentifier::kControllerColliderHit, wrong);
    EXPECT_EQ("", Calls());
    EXPECT_TRUE(Logged("OnControllerColliderHit couldn't be called because the expected parameter HitInfo "
                       "doesn't match OtherHitInfo."));
    // Copying keeps the message type and swaps only the managed object, so the class of that
    // object is the one difference between the refused and the accepted send.
    MessageData right = wrong;
    right.scriptingObjectData = scripting_object_new(FixtureClass("HitInfo"));
    holder.SendMessageAny(MessageIdentifier::kControllerColliderHit, right);
    // Logged twice because the disabled receiver is called as well.
    EXPECT_EQ("hit;hit;", Calls());

    // Collisions reach disabled receivers too, as the managed collision the physics module makes.
    s_CollisionClass = FixtureClass("OtherHitInfo");
    // The converters are set for the class as a whole, not for one behaviour. They are cleared
    // right after the send so that they do not stay installed for later tests.
    MonoBehaviour::SetCollisionConverters(&ConvertContact, nullptr);
    MessageData contact;
    // Only the address matters: ConvertContact does not read the contact.
    int nativeContact = 0;
    contact.SetData(static_cast<void*>(&nativeContact), MessageIdentifier::kEnterContact.parameterType);
    holder.SendMessageAny(MessageIdentifier::kEnterContact, contact);
    MonoBehaviour::SetCollisionConverters(nullptr, nullptr);
    EXPECT_EQ("collision OtherHitInfo;collision OtherHitInfo;", Calls());
    // Index 0 is the transform, so the first receiver is at index 1. Of the two lowest bits only
    // the second may be set; the mask leaves the others unchecked.
    EXPECT_EQ(0x2u, static_cast<MonoBehaviour*>(holder.GetComponentPtrAtIndex(1))->CalculateSupportedMessages() & 0x3u);
}

TEST_F(ScriptingMessagesTest, DestroyWithoutDelayDisablesOneLevelOfChildrenAtOnce)
{
    GameObject& root = *MonoCreateGameObject("Root");
    GameObject& child = Child(root, "Child");
    GameObject& grandchild = Child(child, "Grandchild");
    MonoBehaviour& own = Receiver(root, 1);
    MonoBehaviour& childs = Receiver(child, 2);
    MonoBehaviour& grandchilds = Receiver(grandchild, 3);
    Scripting::DestroyObjectFromScripting(&root, 0.0f);
    // The effect shows at once, before any delayed work runs: the object's own behaviour and its
    // direct child's are off, while the one two levels down stays on.
    EXPECT_FALSE(own.GetEnabled());
    EXPECT_FALSE(childs.GetEnabled());
    EXPECT_TRUE(grandchilds.GetEnabled());

    SetIsWorldPlaying(false);
    Scripting::DestroyObjectFromScripting(&child, 0.0f);
    EXPECT_TRUE(Logged("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think "
                       "twice if you really want to destroy something in edit mode. Since this will destroy "
                       "objects permanently."));
    // The grandchild is a direct child of the object just passed to Destroy, so an accepted call
    // would have disabled it. That it is still enabled shows the call was refused before it
    // changed anything.
    EXPECT_TRUE(grandchilds.GetEnabled());
}

TEST_F(ScriptingMessagesTest, FindObjectsOfTypeSelectsByMode)
{
    GameObject& active = *MonoCreateGameObject("Active");
    GameObject& inactive = *MonoCreateGameObject("Inactive");
    MonoBehaviour& shown = AddBehaviour(active, FixtureClass("QueriedScript"));
    MonoBehaviour& hidden = AddBehaviour(inactive, FixtureClass("QueriedDerived"));
    // Separates the modes: an inactive object's script is still returned by kFindAnything but not
    // by kFindSceneObjects.
    inactive.Deactivate(kNormalDeactivate);
    MonoObject* asset = Scripting::CreateScriptableObjectWithType(SystemType("FoundAsset"), true);
    ASSERT_NE(nullptr, asset);

    // Gives the managed instances in the order of the returned array, so the comparisons below
    // check the order as well as the contents.
    auto found = [&](const char* className, Scripting::FindMode mode)
    {
        MonoArray* array = Scripting::FindObjectsOfType(SystemType(className), mode);
        std::vector<MonoObject*> result;
        for (uint32_t i = 0; i < scripting_array_length_safe(array); ++i)
            result.push_back(Scripting::GetScriptingArrayObjectElementNoRefImpl(array, int(i)));
        return result;
    };
    // The second script is of class QueriedDerived, so asking for the base class also returns
    // instances of derived ones.
    EXPECT_EQ((std::vector<MonoObject*>{shown.GetInstance(), hidden.GetInstance()}),
              found("QueriedScript", Scripting::kFindAnything));
    EXPECT_EQ((std::vector<MonoObject*>{shown.GetInstance()}), found("QueriedScript", Scripting::kFindSceneObjects));
    // The scriptable object belongs to no game object, yet the scene mode returns it.
    EXPECT_EQ((std::vector<MonoObject*>{asset}), found("FoundAsset", Scripting::kFindSceneObjects));
    EXPECT_TRUE(found("UnqueriedScript", Scripting::kFindAssets).empty());

    // A class outside the engine's objects gives null and a log entry, as does a missing type
    // below.
    EXPECT_EQ(nullptr, Scripting::FindObjectsOfType(SystemType("HitInfo"), Scripting::kFindAssets));
    EXPECT_TRUE(Logged("FindAllObjectsOfType: The type has to be derived from TavloEngine.Object. Type is HitInfo."));
    EXPECT_EQ(nullptr, Scripting::FindObjectsOfType(nullptr, Scripting::kFindAssets));
    EXPECT_TRUE(Logged("FindAllObjectsOfType: Invalid Type"));
}

TEST_F(ScriptingMessagesTest, ComponentsByNameFindEngineTypesAndScriptsByFullName)
{
    GameObject& holder = *MonoCreateGameObject("Holder");
    // The class look-up takes namespace and name apart, while the component look-up below wants
    // them joined as "Queries.Named".
    MonoBehaviour& named = AddBehaviour(holder, scripting_class_from_name(m_FixtureImage, "Queries", "Named"));
    // Compares pointers: the look-up by name has to hand out the same wrapper as the component
    // itself, not a second one for the same native object.
    EXPECT_EQ(Scripting::ScriptingWrapperFor(holder.QueryComponent<Transform>()),
              Scripting::GetScriptingWrapperOfComponentOfGameObject(holder, "Transform"));
    EXPECT_EQ(named.GetInstance(), Scripting::GetScriptingWrapperOfComponentOfGameObject(holder, "Queries.Named"));
    EXPECT_EQ(nullptr, Scripting::GetScriptingWrapperOfComponentOfGameObject(holder, "Queries.Other"));
    EXPECT_EQ(nullptr, Scripting::GetScriptingWrapperOfComponentOfGameObject(holder, ""));
}
TEST_F(ScriptingMessagesTest, ABehaviourWithoutAScriptInstanceHasNoWrapper)
{
    // A behaviour without a script instance was handed a new wrapper of the engine's behaviour class.
    GameObject& holder = *MonoCreateGameObject("Holder");
    MonoBehaviour* unbound =
        static_cast<MonoBehaviour*>(Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Set up like AddBehaviour but stopped before SetClass and AwakeFromLoad, which leaves a
    // component without a managed instance.
    unbound->Reset();
    GameObject::AddComponentInternal(holder, *unbound);
    EXPECT_EQ(nullptr, Scripting::ScriptingWrapperFor(unbound));
    // Asked after the wrapper request above, so it also shows that the request did not create and
    // store one on the side.
    EXPECT_EQ(nullptr, unbound->GetCachedScriptingObject());
    EXPECT_EQ(nullptr, Scripting::GetScriptingWrapperForInstanceID(unbound->GetInstanceID()));
}
TEST_F(ScriptingMessagesTest, ScriptableObjectsAreCreatedByNameOnlyFromScriptableObjectScripts)
{
    ASSERT_NE(nullptr, CreateMonoScriptFromScriptingType(FixtureClass("SettingsAsset")));
    // MessageReceiver gets a script too, so that its refusal below comes from its base class and
    // not from a missing script.
    ASSERT_NE(nullptr, CreateMonoScriptFromScriptingType(s_ReceiverClass));
    MonoObject* created = Scripting::CreateScriptableObject("SettingsAsset");
    ASSERT_NE(nullptr, created);
    EXPECT_EQ(FixtureClass("SettingsAsset"), scripting_object_get_class(created));
    // A nonzero ID means the managed object is tied to a native one.
    EXPECT_NE(0, Scripting::GetInstanceIDFor(created));
    EXPECT_EQ("Awake;OnEnable;", Calls());

    EXPECT_EQ(nullptr, Scripting::CreateScriptableObject("NoSuchScript"));
    EXPECT_TRUE(Logged("Instance of NoSuchScript couldn't be created because there is no script with that name."));
    EXPECT_EQ(nullptr, Scripting::CreateScriptableObject("MessageReceiver"));
    EXPECT_TRUE(Logged("Instance of MessageReceiver couldn't be created. The the script class needs to derive from "
                       "ScriptableObject."));

    // One made with new in a script is bound on the spot, with a warning.
    MonoObject* made = scripting_object_new(FixtureClass("FoundAsset"));
    Scripting::CreateEngineScriptableObject(made);
    EXPECT_NE(0, Scripting::GetInstanceIDFor(made));
    EXPECT_TRUE(Logged("FoundAsset must be instantiated using the ScriptableObject.CreateInstance method instead of "
                       "new FoundAsset."));
}
TEST_F(ScriptingMessagesTest, CallsThatIgnoreTheEnabledStateReachDisabledAndInactiveBehaviours)
{
    GameObject& holder = *MonoCreateGameObject("Holder");
    MonoBehaviour& receiver = Receiver(holder, 5, false);
    // The behaviour is now both disabled itself and on an inactive object, and the call by name
    // still has to reach it.
    holder.Deactivate(kNormalDeactivate);
    EXPECT_TRUE(receiver.CallMethodInactive("Ping"));
    EXPECT_EQ("Ping 5;", Calls());
    // Only methods without parameters are found by name.
    EXPECT_FALSE(receiver.CallMethodInactive("TakeInt"));
    EXPECT_FALSE(receiver.CallMethodInactive("NoSuchMethod"));
    EXPECT_EQ("", Calls());
    // The overload that takes a method already looked up, so no search by name happens inside the
    // call.
    EXPECT_TRUE(receiver.CallMethodInactive(receiver.FindMethod("TakeNothing")));
    EXPECT_EQ("nothing;", Calls());
    EXPECT_EQ(nullptr, receiver.FindMethod("NoSuchMethod").method);
}
TEST_F(ScriptingMessagesTest, DestroyGoesOnWhenADisabledScriptDestroysTheObjectFirst)
{
    // A behaviour's OnDisable destroying its game object while Destroy disabled it left Destroy
    // working on the freed game object.
    GameObject& root = *MonoCreateGameObject("Root");
    // Read now because root is gone by the time it is checked.
    const int rootID = root.GetInstanceID();
    GameObject& child = Child(root, "Child");
    // Added before the plain receivers so that it stands first among the scripts Destroy disables,
    // with more components and a child still to go when the object disappears.
    AddBehaviour(root, FixtureClass("DisablingDestroyer"));
    Receiver(root, 1);
    Receiver(child, 2);
    // Drops whatever was logged while the behaviours were added, leaving only what Destroy causes.
    Calls();
    Scripting::DestroyObjectFromScripting(&root, 0.0f);
    EXPECT_EQ("OnDisable destroyer;", Calls());
    // Already gone without any delayed work having run, because the script's OnDisable destroyed
    // it on the spot.
    EXPECT_EQ(nullptr, Object::IDToPointer(rootID));
}
TEST_F(ScriptingMessagesTest, NativeEnumerationsReachScriptsWithNamesValuesAndAnnotations)
{
    // Returns the address of a field inside the managed object; the caller has to read it as the
    // type the managed class declares.
    const auto field = [](MonoObject* info, const char* name)
    {
        MonoClassField* found = scripting_class_get_field_from_name(scripting_object_get_class(info), name);
        return reinterpret_cast<char*>(info) + scripting_field_get_offset(found);
    };
    const auto strings = [&](MonoObject* info, const char* name)
    {
        MonoArray* array = *reinterpret_cast<MonoArray**>(field(info, name));
        std::vector<std::string> texts;
        for (uint32_t i = 0; i < scripting_array_length_safe(array); ++i)
        {
            // Null elements become "<null>" so that a missing annotation can be told from an empty
            // one.
            MonoString* text = Scripting::GetScriptingArrayStringElementNoRefImpl(array, int(i));
            texts.push_back(text != nullptr ? MonoStringToCpp(text) : "<null>");
        }
        return texts;
    };
    const auto values = [&](MonoObject* info)
    {
        MonoArray* array = *reinterpret_cast<MonoArray**>(field(info, "values"));
        const int32_t* first = static_cast<const int32_t*>(scripting_array_element_ptr(array, 0, sizeof(int32_t)));
        return std::vector<int32_t>(first, first + scripting_array_length_safe(array));
    };

    const char* const kNames[] = {"None", "Left", "Right"};
    // The values leave a gap, so handing over the index instead of the value would show: "Right"
    // has index 2 but value 4.
    const int32_t kValues[] = {0, 1, 4};
    const char* const kAnnotations[] = {nullptr, "to the left", "to the right"};
    EnumTraits::ReflectionInfo flags = {3, kNames, kValues};
    flags.annotations = kAnnotations;
    flags.isFlags = true;
    MonoObject* described = Scripting::CreateEnumInfoFromNativeEnum(flags);
    ASSERT_NE(nullptr, described);
    EXPECT_EQ(EngineClass("EnumInfo"), scripting_object_get_class(described));
    EXPECT_EQ((std::vector<std::string>{"None", "Left", "Right"}), strings(described, "names"));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 4}), values(described));
    EXPECT_EQ((std::vector<std::string>{"<null>", "to the left", "to the right"}), strings(described, "annotations"));
    EXPECT_TRUE(*reinterpret_cast<bool*>(field(described, "isFlags")));

    // No values and no annotations: an empty value array, a null annotation for every name.
    const EnumTraits::ReflectionInfo plain = {2, kNames, nullptr};
    described = Scripting::CreateEnumInfoFromNativeEnum(plain);
    ASSERT_NE(nullptr, described);
    // The count of 2 decides how much is read, so the third entry of the shared name table stays
    // out.
    EXPECT_EQ((std::vector<std::string>{"None", "Left"}), strings(described, "names"));
    EXPECT_TRUE(values(described).empty());
    EXPECT_EQ((std::vector<std::string>{"<null>", "<null>"}), strings(described, "annotations"));
    EXPECT_FALSE(*reinterpret_cast<bool*>(field(described, "isFlags")));
}
TEST_F(ScriptingMessagesTest, AReceiverReturningAnEnumeratorRunsItAsACoroutine)
{
    GameObject& holder = *MonoCreateGameObject("Holder");
    MonoBehaviour& script = AddBehaviour(holder, FixtureClass("CoroutineScript"));
    // Clears anything logged while the script was added, so the next check holds only the
    // coroutine's own entries.
    Calls();
    // The first step runs at once; one that ends there leaves nothing running.
    EXPECT_TRUE(Scripting::SendScriptingMessage(holder, "Nothing", nullptr));
    EXPECT_EQ("nothing;", Calls());
    EXPECT_FALSE(script.HasCoroutines());
    EXPECT_TRUE(Scripting::SendScriptingMessage(holder, "YieldNull", nullptr));
    // The first step runs inside the send, up to its first yield, which is why its entry is
    // already there. Having yielded, the coroutine is still pending, unlike the one above that ran
    // to its end.
    EXPECT_EQ("null0;", Calls());
    EXPECT_TRUE(script.HasCoroutines());
}
// The 2D physics module as its slot holds it, as a test double: it converts each record it is
// given into a managed stand-in and remembers the record.
class ConvertingPhysics2D : public Physics2DModuleDouble
{
public:
    MonoObject* ConvertCollision2DToScripting(Collision2D* collision) override
    {
        // Keeps the pointer only, so the test can check that the record came through unchanged.
        converted = collision;
        return scripting_object_new(s_CollisionClass);
    }

    Collision2D* converted = nullptr;
};

TEST_F(ScriptingMessagesTest, A2DCollisionReachesScriptsAsTheInstalledModuleConvertsItAndAsNullWithoutOne)
{
    GameObject& holder = *MonoCreateGameObject("Holder");
    AddBehaviour(holder, FixtureClass("Collision2DReceiver"));
    s_CollisionClass = FixtureClass("OtherHitInfo");
    int nativeRecord = 0;
    MessageData data;
    data.SetData(static_cast<void*>(&nativeRecord), MessageIdentifier::kCollisionEnter2D.parameterType);

    // The module slot is shared by the whole process, so its content is saved here and put back
    // before the checks. The double lives on the stack and must not stay in the slot after this
    // test returns.
    IPhysics2D* const installed = GetIPhysics2D();
    ConvertingPhysics2D module;
    SetIPhysics2D(&module);
    holder.SendMessageAny(MessageIdentifier::kCollisionEnter2D, data);
    SetIPhysics2D(nullptr);
    // With the slot empty the receiver is still called, but with null, which it logs as
    // "collision2D none;".
    holder.SendMessageAny(MessageIdentifier::kCollisionEnter2D, data);
    SetIPhysics2D(installed);

    EXPECT_EQ("collision2D OtherHitInfo;collision2D none;", Calls());
    EXPECT_EQ(static_cast<void*>(&nativeRecord), static_cast<void*>(module.converted));
}
} // namespace
