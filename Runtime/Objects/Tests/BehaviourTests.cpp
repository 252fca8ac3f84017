/*
 * Checks when scripts join and leave the behaviour manager, in what order Update calls them, and
 * what happens when a callback changes the set in the middle of a walk. The test objects append
 * lines such as "update n0" to the shared g_Calls log; a test clears the log, drives the manager
 * and compares what was written. The fixture's tests go through the global manager and real game
 * objects, while the last two tests own a manager and add and remove update nodes by hand.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using Calls = std::vector<std::string>;

class BehaviourTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureMessagesReady(); }
    void SetUp() override { g_Calls.clear(); }
    void TearDown() override
    {
        // Instance ids are resolved again here, so the fixture holds no game object pointers
        // between a test body and its cleanup.
        for (int id : m_Owned)
            DestroyGameObject(dynamic_pptr_cast<GameObject>(Object::IDToPointer(id)));
    }
    TestScript* Script(const char* label, int order = 0)
    {
        TestScript* script = ProduceTestObject<TestScript>(label);
        // Written before Holder can activate the script, so the order is in place when the script
        // is added to the manager.
        script->m_ExecutionOrder = order;
        return script;
    }
    GameObject* Holder(std::initializer_list<Tavlo::Component*> components, bool active = true)
    {
        GameObject* go = MakeGameObject("holder", components, active);
        m_Owned.push_back(go->GetInstanceID());
        return go;
    }
    static Calls Updates()
    {
        // Awake, add and remove lines are dropped and the 7 characters of the prefix are cut off,
        // so "update zero" comes back as "zero".
        Calls updates;
        for (const std::string& call : g_Calls)
            if (call.rfind("update ", 0) == 0)
                updates.push_back(call.substr(7));
        return updates;
    }
    std::vector<int> m_Owned;
};

TEST_F(BehaviourTest, UpdatesFollowExecutionOrderWhateverTheOrderOfAdding)
{
    // Added as 100, 0, -1, 0 but updated from the lowest order up. The two scripts with order 0
    // keep the order in which they were added.
    Holder({Script("hundred", 100), Script("zero", 0), Script("minus", -1), Script("zeroToo", 0)});
    GetBehaviourManager()->Update();
    EXPECT_EQ((Calls{"minus", "zero", "zeroToo", "hundred"}), Updates());
}

TEST_F(BehaviourTest, ChangesDuringTheWalkTakeEffectAsPromisedOverTwoFrames)
{
    TestScript* first = Script("first");
    TestScript* later = Script("later");
    TestScript* quitter = Script("quitter");
    // Order 5 puts this script behind the other three. When it is enabled by the first callback
    // the walk has not reached that order yet, and it must still wait a frame.
    TestScript* fresh = Script("fresh", 5);
    // Disabled before Holder activates the game object, so it starts outside the manager.
    fresh->SetEnabled(false);
    GameObject* go = Holder({first, quitter, later, fresh});
    int frame = 0;
    first->m_OnUpdate = [&](TestScript&)
    {
        if (frame == 0)
        {
            later->SetEnabled(false); // a later peer: no update this frame
            fresh->SetEnabled(true);  // enabled now: first update next frame
        }
    };
    quitter->m_OnUpdate = [&](TestScript& self)
    {
        if (frame == 0)
            self.SetEnabled(false); // removes itself safely
    };
    GetBehaviourManager()->Update();
    EXPECT_EQ((Calls{"first", "quitter"}), Updates());
    g_Calls.clear();
    // The callbacks read this variable by reference, so in the second walk they change nothing and
    // only the effects of frame 0 show.
    frame = 1;
    GetBehaviourManager()->Update();
    EXPECT_EQ((Calls{"first", "fresh"}), Updates());
    (void)go;
}

TEST_F(BehaviourTest, EnabledFlagAndActivationDecideWhetherTheBehaviourIsAdded)
{
    TestScript* script = Script("s");
    GameObject* go = Holder({script}, false);
    EXPECT_FALSE(script->IsAddedToManager());
    g_Calls.clear();
    script->SetEnabled(false);
    script->SetEnabled(false);
    script->SetEnabled(true); // inactive game object: flag only
    EXPECT_TRUE(g_Calls.empty());
    go->Activate();
    EXPECT_TRUE(script->IsAddedToManager());
    g_Calls.clear();
    // The second call finds the flag already off, so a single removal is logged.
    script->SetEnabled(false);
    script->SetEnabled(false);
    EXPECT_EQ(Calls{"remove s"}, g_Calls);
    g_Calls.clear();
    script->Deactivate(kNormalDeactivate); // not added: nothing
    EXPECT_TRUE(g_Calls.empty());
    script->SetEnabled(true);
    go->Deactivate(kNormalDeactivate);
    EXPECT_EQ((Calls{"add s", "remove s"}), g_Calls);
    EXPECT_FALSE(script->IsAddedToManager());
}

TEST_F(BehaviourTest, SwappingComponentsReaddsEnabledBehaviours)
{
    TestScript* a = Script("a");
    TestScript* b = Script("b");
    GameObject* go = Holder({a, b});
    g_Calls.clear();
    // Index 0 is the transform, so 1 and 2 are the two scripts. Re-adding puts a script last among
    // equals: the list goes from a, b to a, b (b re-added) and then to b, a, which matches the new
    // component order.
    go->SwapComponents(1, 2);
    EXPECT_EQ(b, go->GetComponentPtrAtIndex(1));
    EXPECT_EQ((Calls{"remove b", "add b", "remove a", "add a"}), g_Calls);
}

TEST_F(BehaviourTest, ComponentWithoutEnabledFlagWarnsOnSetEnabled)
{
    RecordingComponent* plain = ProduceTestObject<RecordingComponent>("plain");
    Holder({plain});
    LogCapture log;
    plain->SetEnabled(false);
    EXPECT_NE(std::string::npos, log.Text().find("Component of class 'RecordingComponent' does not support SetEnabled "
                                                 "calls. Do not call SetEnabled on this class."));
    EXPECT_TRUE(plain->GetEnabled());
}

TEST(BehaviourManagerTest, RemovingANodeFromTheLocalListDuringTheWalkSkipsIt)
{
    // A manager of its own with nodes that need no game object.
    BehaviourManager manager;
    TestScript* scripts[3];
    for (int i = 0; i < 3; ++i)
        scripts[i] = ProduceTestObject<TestScript>(("n" + std::to_string(i)).c_str());
    g_Calls.clear();
    for (TestScript* s : scripts)
        manager.AddBehaviour(s->m_UpdateNode, 0);
    // The first callback takes n2 out before the walk reaches it, and the second puts it back with
    // order 7 during the same walk. It still gets no call until the next Update, where it comes
    // last.
    scripts[0]->m_OnUpdate = [&](TestScript&) { manager.RemoveBehaviour(scripts[2]->m_UpdateNode); };
    scripts[1]->m_OnUpdate = [&](TestScript&) { manager.AddBehaviour(scripts[2]->m_UpdateNode, 7); };
    manager.Update();
    EXPECT_EQ((Calls{"update n0", "update n1"}), g_Calls);
    g_Calls.clear();
    scripts[0]->m_OnUpdate = nullptr;
    scripts[1]->m_OnUpdate = nullptr;
    manager.Update();
    EXPECT_EQ((Calls{"update n0", "update n1", "update n2"}), g_Calls);
    for (TestScript* s : scripts)
    {
        // The nodes leave the list before their scripts are destroyed, and the local manager is
        // left empty when it goes out of scope.
        manager.RemoveBehaviour(s->m_UpdateNode);
        DestroySingleObject(s);
    }
}
// A peer destroyed during the walk empties its slot: it is not called, and no later walk reads it.
// A dying manager leaves its members free, so they can be destroyed afterwards.
TEST(BehaviourManagerTest, DestroyedPeersAndADyingManagerLeaveNoStaleEntries)
{
    // Created on its own so that the test can destroy it while scripts are still in its list.
    BehaviourManager* manager = TAVLO_NEW(BehaviourManager, kMemBaseObject)();
    TestScript* scripts[4];
    for (int i = 0; i < 4; ++i)
    {
        scripts[i] = ProduceTestObject<TestScript>(("n" + std::to_string(i)).c_str());
        manager->AddBehaviour(scripts[i]->m_UpdateNode, 0);
    }
    scripts[0]->m_OnUpdate = [&](TestScript&)
    {
        DestroySingleObject(scripts[1]);
        // Nulled so that the cleanup loop at the end skips the destroyed script.
        scripts[1] = nullptr;
    };
    g_Calls.clear();
    manager->Update();
    EXPECT_EQ((Calls{"update n0", "update n2", "update n3"}), g_Calls);
    // Without this the next walk would run the callback again and try to destroy a script that is
    // already gone.
    scripts[0]->m_OnUpdate = nullptr;
    // Re-added after a removal: last in its order from the next frame on.
    manager->RemoveBehaviour(scripts[2]->m_UpdateNode);
    manager->AddBehaviour(scripts[2]->m_UpdateNode, 0);
    g_Calls.clear();
    manager->Update();
    EXPECT_EQ((Calls{"update n0", "update n3", "update n2"}), g_Calls);

    // n0, n2 and n3 are still in the list here; the loop below checks that their nodes were
    // released before it destroys them.
    TAVLO_DELETE(manager, kMemBaseObject);
    for (TestScript* s : scripts)
    {
        if (s == nullptr)
            continue;
        EXPECT_FALSE(s->m_UpdateNode.IsInList());
        DestroySingleObject(s);
    }
}
} // namespace
