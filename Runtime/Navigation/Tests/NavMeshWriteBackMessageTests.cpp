// Who hears an agent's write-back: a component of the agent's game object or of a child that
// handles the change message gets it every frame the agent moves; the agent itself never does, and
// an agent that no one else hears sends no message at all.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/Tests/NavMeshAgentTestFixture.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/NavMeshTileWriter.h"
#include "Tests/Support/RuntimeStartup.h"

// Counts the change messages it gets, with the last mask.
class AgentMoveListener : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(AgentMoveListener, Tavlo::Component)
public:
    AgentMoveListener(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    int heard = 0;
    int lastMask = 0;
};
TAVLO_IMPLEMENT_CLASS(AgentMoveListener, "AgentMoveListener", "", 2901, kClassNone);

namespace writebackmessagetests
{
void Heard(void* receiver, int, MessageData& data)
{
    auto* listener = static_cast<AgentMoveListener*>(receiver);
    ++listener->heard;
    listener->lastMask = data.GetData<int>();
}

class WriteBackMessageTest : public navtest::NavMeshAgentTest
{
protected:
    void SetUp() override
    {
        navtest::NavMeshAgentTest::SetUp();
        if (HasFatalFailure())
            return;
        MessageHandler::Get().RegisterMessageCallback(TypeOf<AgentMoveListener>(), MessageIdentifier::kTransformChanged,
                                                      &Heard, GetBuiltinTypeRecord("int"));
        MessageHandler::Get().ResolveCallbacks();
        LoadFloor();
    }
    GameObject& MakeObject(const Vector3f& position, Transform* parent = nullptr)
    {
        GameObject& go = CreateGameObject("Walker", "Transform", nullptr);
        m_Objects.push_back(go.GetInstanceID());
        if (parent != nullptr)
            go.QueryComponentTransform()->SetParent(parent);
        go.QueryComponentTransform()->SetPosition(position);
        return go;
    }
};

TEST_F(WriteBackMessageTest, ListenersBesideAndBelowAnAgentHearEachMoveAndALoneAgentStillWalks)
{
    // Agent 0 alone; agent 1 with a listener beside it; agent 2 with a listener on a child.
    std::vector<NavMeshAgent*> agents;
    std::vector<GameObject*> objects;
    for (int i = 0; i < 3; ++i)
    {
        objects.push_back(&MakeObject(Vector3f(5, 0, 5.0f + 5.0f * float(i))));
        agents.push_back(static_cast<NavMeshAgent*>(AddComponent(*objects.back(), "NavMeshAgent")));
        ASSERT_NE(nullptr, agents.back());
        ASSERT_TRUE(agents.back()->SetDestination(Vector3f(20, 0, 5.0f + 5.0f * float(i))));
    }
    auto* beside = static_cast<AgentMoveListener*>(AddComponent(*objects[1], "AgentMoveListener"));
    GameObject& child = MakeObject(Vector3f(5, 1, 15), objects[2]->QueryComponentTransform());
    auto* below = static_cast<AgentMoveListener*>(AddComponent(child, "AgentMoveListener"));
    ASSERT_NE(nullptr, beside);
    ASSERT_NE(nullptr, below);
    beside->heard = below->heard = 0;
    const int frames = 50;
    for (int step = 0; step < frames; ++step)
    {
        m_Manager->UpdateCrowdSystem(0.02f);
        // The three first requests are served within a few steps; a move heard by the agent would
        // ask again.
        for (NavMeshAgent* agent : agents)
        {
            if (step >= 5)
            {
                EXPECT_EQ(0, m_Manager->GetCrowd()->getAgent(agent->GetAgentHandle())->flags & kCrowdAgentMoveRequest)
                    << "an agent heard its own move at step " << step;
            }
        }
    }
    EXPECT_EQ(frames, beside->heard);
    EXPECT_EQ(3, beside->lastMask) << "position and rotation";
    EXPECT_EQ(frames, below->heard);
    EXPECT_NE(0, below->lastMask & 0x10) << "the parent moved";
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_GT(objects[size_t(i)]->QueryComponentTransform()->GetPosition().x, 6.0f);
    }
    EXPECT_GT(child.QueryComponentTransform()->GetPosition().x, 6.0f) << "the child moves with its agent";
}
} // namespace writebackmessagetests
