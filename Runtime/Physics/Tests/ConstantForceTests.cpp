// Constant forces: each fixed step, before the physics step, the body of the game object takes the
// world force, the body-space force, the world torque and the body-space torque; a zero vector
// wakes nothing, a kinematic body is not moved, and without a body each step logs an error.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class ConstantForceTest : public PhysicsManagerTest
{
protected:
    void SetUp() override
    {
        PhysicsManagerTest::SetUp();
        GetTimeManager().SetFixedDeltaTime(0.02f);
        m_Manager->SetGravity(Vector3f(0, 0, 0));
        ASSERT_NE(GetFixedBehaviourManager(), nullptr);
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectHighLevel(object);
        PhysicsManagerTest::TearDown();
    }
    // A unit cube of 1 kg without drag, turned by rotation.
    GameObject& Pushed(const char* name, const Quaternionf& rotation = Quaternionf(0, 0, 0, 1))
    {
        GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "Transform", nullptr);
        // Apart from the others, so that none touches another.
        go.QueryComponentTransform()->SetPosition(Vector3f(10.0f * float(m_Objects.size()), 0, 0));
        m_Objects.push_back(go.GetInstanceID());
        go.QueryComponentTransform()->SetRotation(rotation);
        EXPECT_NE(AddComponent(go, "BoxCollider"), nullptr);
        EXPECT_NE(AddComponent(go, "Rigidbody"), nullptr);
        Rigidbody& body = *go.QueryComponent<Rigidbody>();
        body.SetMass(1.0f);
        body.SetDrag(0.0f);
        body.SetAngularDrag(0.0f);
        EXPECT_NE(AddComponent(go, "ConstantForce"), nullptr);
        return go;
    }
    // The player loop's order: the fixed behaviours, then the physics step.
    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            GetFixedBehaviourManager()->Update();
            m_Manager->FixedUpdate();
        }
    }
    std::vector<int> m_Objects;
};

// Over one second (50 steps) a 1 kg unit cube (inertia 1/6 about each axis) reaches F t / m and
// T t / I. The body-space vectors turn with the body: turned 90 degrees about y, its z is world x.
TEST_F(ConstantForceTest, EachVectorPushesTheBodyInItsOwnSpace)
{
    const float h = 0.70710677f;
    const struct
    {
        const char* name;
        Vector3f force, relativeForce, torque, relativeTorque;
        Vector3f velocity, angularVelocity;
    } cases[] = {
        {"world force", {0, 2, 0}, {}, {}, {}, {0, 2, 0}, {}},
        {"body force", {}, {0, 0, 1}, {}, {}, {1, 0, 0}, {}},
        {"world torque", {}, {}, {0, 0.1f, 0}, {}, {}, {0, 0.6f, 0}},
        {"body torque", {}, {}, {}, {0, 0, 0.1f}, {}, {0.6f, 0, 0}},
        {"both forces", {0, 2, 0}, {0, 0, 1}, {}, {}, {1, 2, 0}, {}},
        {"both torques", {}, {}, {0, 0.1f, 0}, {0, 0.1f, 0}, {}, {0, 1.2f, 0}}, // y stays y
    };
    for (const auto& c : cases)
    {
        GameObject& go = Pushed(c.name, Quaternionf(0, h, 0, h));
        ConstantForce& force = *go.QueryComponent<ConstantForce>();
        EXPECT_TRUE(force.IsInFixedUpdateList());
        force.SetForce(c.force);
        force.SetRelativeForce(c.relativeForce);
        force.SetTorque(c.torque);
        force.SetRelativeTorque(c.relativeTorque);
        Step(50);
        const Rigidbody& body = *go.QueryComponent<Rigidbody>();
        const Vector3f v = body.GetVelocity(), w = body.GetAngularVelocity();
        EXPECT_NEAR(v.x, c.velocity.x, 0.01f) << c.name;
        EXPECT_NEAR(v.y, c.velocity.y, 0.01f) << c.name;
        EXPECT_NEAR(v.z, c.velocity.z, 0.01f) << c.name;
        EXPECT_NEAR(w.x, c.angularVelocity.x, 0.01f) << c.name;
        EXPECT_NEAR(w.y, c.angularVelocity.y, 0.01f) << c.name;
        EXPECT_NEAR(w.z, c.angularVelocity.z, 0.01f) << c.name;
        DestroyObjectHighLevel(&go);
        m_Objects.pop_back();
    }
}

// Zero vectors leave a sleeping body asleep; a kinematic body is not moved by any; a disabled
// component leaves the fixed update list and pushes nothing.
TEST_F(ConstantForceTest, NothingMovesASleeperWithZeroVectorsAKinematicBodyOrWhenDisabled)
{
    GameObject& sleeper = Pushed("sleeper");
    sleeper.QueryComponent<Rigidbody>()->Sleep();
    Step(10);
    EXPECT_TRUE(sleeper.QueryComponent<Rigidbody>()->IsSleeping());
    sleeper.QueryComponent<ConstantForce>()->SetRelativeTorque(Vector3f(0, 0.1f, 0));
    Step(1);
    EXPECT_FALSE(sleeper.QueryComponent<Rigidbody>()->IsSleeping()); // the control: a push wakes it

    GameObject& kinematic = Pushed("kinematic");
    kinematic.QueryComponent<Rigidbody>()->SetIsKinematic(true);
    ConstantForce& pushing = *kinematic.QueryComponent<ConstantForce>();
    pushing.SetForce(Vector3f(10, 0, 0));
    pushing.SetRelativeForce(Vector3f(0, 10, 0));
    pushing.SetTorque(Vector3f(1, 1, 1));
    pushing.SetRelativeTorque(Vector3f(1, 0, 0));
    const Vector3f start = kinematic.QueryComponentTransform()->GetPosition();
    Step(20);
    EXPECT_EQ(kinematic.QueryComponentTransform()->GetPosition(), start);
    EXPECT_EQ(kinematic.QueryComponentTransform()->GetRotation(), Quaternionf(0, 0, 0, 1));

    GameObject& disabled = Pushed("disabled");
    ConstantForce& off = *disabled.QueryComponent<ConstantForce>();
    off.SetForce(Vector3f(0, 0, 5));
    off.SetEnabled(false);
    EXPECT_FALSE(off.IsInFixedUpdateList());
    Step(10);
    EXPECT_EQ(disabled.QueryComponent<Rigidbody>()->GetVelocity(), Vector3f(0, 0, 0));
    off.SetEnabled(true);
    Step(10);
    EXPECT_NEAR(disabled.QueryComponent<Rigidbody>()->GetVelocity().z, 1.0f, 0.01f);
}

// Without a body on its game object (one loaded so, or whose body went) each step logs the error.
TEST_F(ConstantForceTest, WithoutABodyEachStepLogsTheError)
{
    GameObject& go = CreateGameObjectWithHideFlags("bodiless", true, 0, "Transform", nullptr);
    m_Objects.push_back(go.GetInstanceID());
    ASSERT_NE(AddComponentUnchecked(go, TypeOf<ConstantForce>()->GetPersistentTypeID(), static_cast<Object*>(nullptr)),
              nullptr);
    go.QueryComponent<ConstantForce>()->SetForce(Vector3f(1, 0, 0));
    LogCapture log;
    Step(3);
    const std::vector<LogCapture::Line> lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u) << log.Text();
    for (const LogCapture::Line& line : lines)
        EXPECT_EQ(line.text.substr(0, line.text.find('\n')),
                  "ConstantForce requires a Rigidbody component, but non is present.");
}

// The stored form: the behaviour's part, then the four vectors in order, with no version.
TEST_F(ConstantForceTest, TheFourVectorsRoundTripInTheirOrder)
{
    GameObject& go = Pushed("stored");
    ConstantForce& force = *go.QueryComponent<ConstantForce>();
    force.SetForce(Vector3f(1, 2, 3));
    force.SetRelativeForce(Vector3f(4, 5, 6));
    force.SetTorque(Vector3f(7, 8, 9));
    force.SetRelativeTorque(Vector3f(10, 11, 12));
    TypeTree tree;
    GenerateTypeTree(force, tree, kNoTransferInstructionFlags);
    const TypeTreeIterator root = tree.Root();
    std::vector<std::string> names;
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    const std::vector<std::string> expected = {"m_GameObject",    "m_Enabled", "m_Force",
                                               "m_RelativeForce", "m_Torque",  "m_RelativeTorque"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(root.GetNode()->m_Version, 1);

    GameObject& copy = Pushed("copy");
    ConstantForce& read = *copy.QueryComponent<ConstantForce>();
    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    force.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    SafeReadObject(read, tree, cacher.Bytes());
    EXPECT_EQ(read.GetForce(), Vector3f(1, 2, 3));
    EXPECT_EQ(read.GetRelativeForce(), Vector3f(4, 5, 6));
    EXPECT_EQ(read.GetTorque(), Vector3f(7, 8, 9));
    EXPECT_EQ(read.GetRelativeTorque(), Vector3f(10, 11, 12));
    read.Reset();
    EXPECT_EQ(read.GetRelativeTorque(), Vector3f(0, 0, 0));
}
} // namespace
