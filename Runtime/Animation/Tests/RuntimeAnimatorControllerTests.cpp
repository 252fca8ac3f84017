// The controller asset towards its users and its scripts: a clip's change reaches the users of
// every controller that plays it, a destroyed controller tells them once, names resolve only for
// identifiers of the table, the one-clip controller covers the whole body, and the behaviour
// query answers by script class.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Bindings/Tests/ObjectApiTestSupport.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/CountingAllocator.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

// Counts the controller notices it hears, as an Animator would act on them.
class ControllerNoticeListener : public NamedObject
{
    TAVLO_DECLARE_OBJECT(ControllerNoticeListener, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    // The node is built with this object as its target, so a notice a controller sends down its
    // user list arrives here.
    ControllerNoticeListener(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode), m_Node(this)
    {
    }
    ~ControllerNoticeListener() override { ThreadedCleanup(); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
    void ThreadedCleanup() {}
    // One node can stand in one list at a time, so each listener follows a single controller.
    // IsInList tells whether the link still holds.
    UserListNode m_Node;
    int m_Notices = 0;
};
TAVLO_IMPLEMENT_CLASS(ControllerNoticeListener, "ControllerNoticeListener", "", 1590, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(ControllerNoticeListener)

namespace
{
template<class T>
T* Make()
{
    // Produce returns the base type. The cast holds because the type asked for is T's own. Nothing
    // here resets or awakes the object; a caller that needs that does it itself.
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Objects made through Keep belong to the fixture and live until TearDown; one made with Make
// alone is the test's to destroy.
class RuntimeAnimatorControllerTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        // The receiver arrives as a void pointer, and the cast back is right because the handler
        // is registered for this listener type alone. Registration comes before ResolveCallbacks,
        // so the resolved table includes it.
        MessageHandler::Get().RegisterMessageCallback(
            TypeOf<ControllerNoticeListener>(), MessageIdentifier::kDidModifyAnimatorController,
            [](void* receiver, int, MessageData&) { ++static_cast<ControllerNoticeListener*>(receiver)->m_Notices; },
            nullptr);
        MessageHandler::Get().ResolveCallbacks();
    }
    void TearDown() override
    {
        // The list runs from newest to oldest: listeners go before the controllers they follow,
        // and controllers before the clips they play. This must happen before the base TearDown
        // takes the runtime away.
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        RuntimeStartupTest::TearDown();
    }
    template<class T>
    T& Keep()
    {
        T* object = Make<T>();
        m_Objects.insert(m_Objects.begin(), object); // latest first
        return *object;
    }
    ControllerNoticeListener& ListenTo(RuntimeAnimatorController& controller)
    {
        ControllerNoticeListener& listener = Keep<ControllerNoticeListener>();
        controller.AddObjectUser(listener.m_Node);
        return listener;
    }
    std::vector<Object*> m_Objects;
};

TEST_F(RuntimeAnimatorControllerTest, AClipsChangeReachesTheUsersOfEveryControllerThatPlaysIt)
{
    AnimationClip& shared = Keep<AnimationClip>();
    AnimationClip& alone = Keep<AnimationClip>();
    AnimationClip& unplayed = Keep<AnimationClip>();
    AnimatorController& first = Keep<AnimatorController>();
    AnimatorController& second = Keep<AnimatorController>();
    first.SetAnimationClips({&shared, &alone});
    // The null entry comes before the shared clip, so linking the controller to its clips has to
    // step over an empty slot and still reach the one behind it.
    second.SetAnimationClips({nullptr, &shared});
    ControllerNoticeListener& a = ListenTo(first);
    ControllerNoticeListener& b = ListenTo(first);
    ControllerNoticeListener& c = ListenTo(second);

    // One change goes clip to controllers to users: a and b hear it through the first controller,
    // c through the second, once each.
    shared.ClipWasModified();
    EXPECT_EQ(1, a.m_Notices);
    EXPECT_EQ(1, b.m_Notices);
    EXPECT_EQ(1, c.m_Notices);
    // Only the first controller lists this clip, so a goes from 1 to 2 while c stays at 1.
    alone.ClipWasModified();
    EXPECT_EQ(2, a.m_Notices);
    EXPECT_EQ(1, c.m_Notices) << "the second controller does not play it";
    unplayed.ClipWasModified();
    EXPECT_EQ(2, a.m_Notices);
    EXPECT_EQ(1, c.m_Notices);
}

TEST_F(RuntimeAnimatorControllerTest, ADestroyedControllerTellsItsUsersOnceAndLeavesNoLink)
{
    AnimationClip& clip = Keep<AnimationClip>();
    // Made without Keep because the test destroys it itself; in the fixture's list it would be
    // destroyed a second time in TearDown.
    AnimatorController* controller = Make<AnimatorController>();
    controller->SetAnimationClips({&clip});
    ControllerNoticeListener& listener = ListenTo(*controller);
    ASSERT_TRUE(listener.m_Node.IsInList());
    DestroySingleObject(controller);
    // The single notice comes from the destruction alone, as the clip has not changed up to here.
    EXPECT_EQ(1, listener.m_Notices);
    // The listener outlives the controller, so its node must be unlinked by now or it would still
    // point into a freed list.
    EXPECT_FALSE(listener.m_Node.IsInList());
    // The clip no longer reaches the controller that went.
    clip.ClipWasModified();
    EXPECT_EQ(1, listener.m_Notices);
}

TEST_F(RuntimeAnimatorControllerTest, ANameIsFoundOnlyForAnIdentifierOfTheTable)
{
    AnimatorController& controller = Keep<AnimatorController>();
    controller.SetIDName(10, "Base Layer");
    controller.SetIDName(30, "Base Layer.Idle");
    EXPECT_EQ("Base Layer", std::string(controller.StringFromID(10).c_str()));
    EXPECT_EQ("Base Layer.Idle", std::string(controller.StringFromID(30).c_str()));
    // The identifiers probe around the stored 10 and 30: 0 lies before the first, 20 between them,
    // 31 just past the last, and the largest value at the far end. A search that settled for the
    // nearest entry would fail here.
    for (uint32_t id : {0u, 20u, 31u, 0xFFFFFFFFu})
        EXPECT_TRUE(controller.StringFromID(id).empty()) << id;
}

TEST_F(RuntimeAnimatorControllerTest, TheOneClipControllerPlaysItOverTheWholeBodyWithTheSourcesParameters)
{
    // The source's data comes from its own allocator, so the block count taken of the other one at
    // the end covers the built tree alone. It is declared before the source and so outlives it.
    velkran::memory::ChainedAllocator table;
    velkran::animation::ControllerConstant source;
    source.m_Values.Assign(table, {velkran::ValueConstant()});
    // One float parameter with identifier 77 and default 0.5; both must turn up again in the built
    // controller.
    source.m_Values->m_ValueArray[0].m_ID = 77;
    source.m_Values->m_ValueArray[0].m_Type = velkran::kFloatType;
    velkran::ValueArray defaults;
    defaults.m_FloatValues = {0.5f};
    source.m_DefaultValues.Assign(table, defaults);
    velkran::memory::ChainedAllocator blocks;
    velkran::animation::ControllerConstant* made =
        velkran::animation::BuildCustomController(0x352441C2u, &source, blocks);
    ASSERT_NE(nullptr, made);
    const velkran::animation::ControllerConstant& built = *made;
    ASSERT_EQ(1u, built.m_LayerArray.size());
    const velkran::animation::LayerConstant& layer = built.m_LayerArray[0];
    // The mask is 66 bits in three words: 32 in the first, 32 in the second, and 0x3 for the last
    // two.
    EXPECT_EQ(0xFFFFFFFFu, layer.m_BodyMask[0]);
    EXPECT_EQ(0xFFFFFFFFu, layer.m_BodyMask[1]);
    EXPECT_EQ(0x3u, layer.m_BodyMask[2]) << "bits 64 and 65";
    EXPECT_EQ(0u, layer.m_Binding);
    EXPECT_EQ(0.0f, layer.m_DefaultWeight);
    EXPECT_TRUE(layer.m_IKPass);
    ASSERT_EQ(1u, built.m_StateMachineArray.size());
    ASSERT_EQ(1u, built.m_StateMachineArray[0].m_StateConstantArray.size());
    const velkran::statemachine::StateConstant& state = built.m_StateMachineArray[0].m_StateConstantArray[0];
    // The identifier passed to the build comes back as the path of the only state.
    EXPECT_EQ(0x352441C2u, state.m_FullPathID);
    EXPECT_TRUE(state.m_IKOnFeet);
    EXPECT_TRUE(state.m_Loop);
    EXPECT_EQ(1.0f, state.m_Speed);
    ASSERT_EQ(1u, built.m_Values->m_ValueArray.m_Count);
    EXPECT_EQ(77u, built.m_Values->m_ValueArray[0].m_ID);
    EXPECT_EQ(std::vector<float>{0.5f}, built.m_DefaultValues.Values().m_FloatValues);
    // Stays null unless the check gives a reason, hence the test before it is printed.
    const char* why = nullptr;
    EXPECT_TRUE(velkran::animation::IsValidStoredControllerConstant(built, 1, &why)) << (why ? why : "");
    EXPECT_EQ(1u, blocks.GetBlockCount()) << "the whole tree in the chain's one block";
    velkran::animation::DestroyCustomController(made, blocks);
}

TEST_F(RuntimeAnimatorControllerTest, DestroyingTheOneClipControllerHandsBackEveryBlockItsBuildTook)
{
    CountingAllocator allocator;
    velkran::memory::ChainedAllocator table;
    velkran::animation::ControllerConstant source;
    velkran::ValueArray defaults;
    defaults.m_FloatValues = {0.5f};
    source.m_DefaultValues.Assign(table, defaults);
    velkran::animation::ControllerConstant* built = velkran::animation::BuildCustomController(7u, &source, allocator);
    ASSERT_NE(nullptr, built);
    // Shows that the build really took many separate blocks from this allocator; without it the
    // zero below could pass with nothing counted.
    EXPECT_GT(allocator.Live(), 8);
    velkran::animation::DestroyCustomController(built, allocator);
    EXPECT_EQ(0, allocator.Live());
    // Destroying null is allowed and leaves the count at 0.
    velkran::animation::DestroyCustomController(nullptr, allocator);
    EXPECT_EQ(0, allocator.Live());
}

// The query by script class: the class itself and its subclasses, in stored order, never a null
// entry; a class that is no state machine behaviour is an error and gives nothing.
class ControllerBehaviourQueryTest : public ObjectApiScriptTest
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        ObjectApiScriptTest::TearDown();
    }
    // The script is set before AwakeFromLoad, so the behaviour already has its class when it
    // awakes.
    MonoBehaviour& Behaviour(const char* className)
    {
        MonoBehaviour* behaviour = Make<MonoBehaviour>();
        behaviour->Reset();
        MonoScript* script = CreateMonoScriptFromScriptingType(FixtureClass(className));
        behaviour->SetScript(PPtr<MonoScript>(script));
        behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Behaviours go to the front and scripts to the back, so TearDown destroys every behaviour
        // before any script. After three calls the order is third, second, first behaviour, then
        // the scripts in the order they were made.
        m_Objects.insert(m_Objects.begin(), behaviour);
        m_Objects.push_back(script);
        return *behaviour;
    }
    std::vector<Object*> m_Objects;
};

TEST_F(ControllerBehaviourQueryTest, BehavioursAreFoundByTheirScriptClassOrABaseOfIt)
{
    MonoBehaviour& first = Behaviour("RecordingStateBehaviour");
    MonoBehaviour& shared = Behaviour("SharedStateBehaviour");
    MonoBehaviour& second = Behaviour("RecordingStateBehaviour");
    AnimatorController* controller = Make<AnimatorController>();
    // Put at the front so that the controller goes before the behaviours it lists.
    m_Objects.insert(m_Objects.begin(), controller);
    controller->SetStateMachineBehaviours(StateMachineBehaviourVectorDescription(),
                                          {PPtr<MonoBehaviour>(&first), PPtr<MonoBehaviour>(),
                                           PPtr<MonoBehaviour>(&shared), PPtr<MonoBehaviour>(&second)});

    // Reduces a result to instance identifiers, so that one comparison checks members, order and
    // number.
    const auto ids = [](const std::vector<PPtr<MonoBehaviour>>& found)
    {
        std::vector<int> out;
        for (const PPtr<MonoBehaviour>& entry : found)
            out.push_back(entry.GetInstanceID());
        return out;
    };
    // Starts after the setup, so only the queries below can write to it.
    LogCapture log;
    // Two entries share this class and both come back, in stored order; the one between them is of
    // another class.
    EXPECT_EQ((std::vector<int>{first.GetInstanceID(), second.GetInstanceID()}),
              ids(controller->GetBehaviours(FixtureClass("RecordingStateBehaviour"))));
    // The base class matches three of the four stored entries; the null one is dropped without a
    // message.
    EXPECT_EQ((std::vector<int>{first.GetInstanceID(), shared.GetInstanceID(), second.GetInstanceID()}),
              ids(controller->GetBehaviours(GetCoreScriptingClasses().stateMachineBehaviour)));
    EXPECT_EQ("", log.Text());

    EXPECT_TRUE(controller->GetBehaviours(GetCoreScriptingClasses().monoBehaviour).empty());
    EXPECT_NE(std::string::npos, log.Text().find("'MonoBehaviour' is not a sub class of 'StateMachineBehaviour'"))
        << log.Text();
}
} // namespace
