// A spring joint on a game object without a body, and one whose connected body is gone.
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SpringJoint.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class SpringJointTest : public PhysicsObjectsTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, because this override replaces its SetUp and nothing
        // else would run it.
        PhysicsObjectsTest::SetUp();
        // At 0.02 a step, the 250 updates of the hanging test cover 5 simulated seconds.
        GetTimeManager().SetFixedDeltaTime(0.02f);
    }
};

TEST_F(SpringJointTest, WithoutABodyNoDistanceJointIsMadeAndNothingIsLogged)
{
    GameObject& go = Object("Bodiless", Vector3f(0, 2, 0));
    // Capturing starts before the joint is added, so a message from its creation counts too.
    LogCapture log;
    auto* spring = static_cast<Tavlo::SpringJoint*>(AddComponentUnchecked(
        go, TypeOf<Tavlo::SpringJoint>()->GetPersistentTypeID(), static_cast<::Object*>(nullptr)));
    ASSERT_NE(spring, nullptr);
    EXPECT_EQ(spring->GetKitJoint(), nullptr);
    // With no kit joint to hold them, the settings must live in the component: the maximum
    // distance is read back below.
    spring->SetMaxDistance(2.0f);
    spring->SetSpring(50.0f);
    EXPECT_EQ(spring->GetKitJoint(), nullptr);
    EXPECT_EQ(spring->GetMaxDistance(), 2.0f);
    m_Manager->FixedUpdate();
    EXPECT_EQ(log.Count(), 0u) << log.Text();
}

TEST_F(SpringJointTest, ABodyHangsAtTheBandsEdgePlusItsWeightOverTheStiffness)
{
    // Connected to the world 3 above it with a band of 1 to 2: it settles 2 + m g / k below.
    GameObject& weight = Object("Weight", Vector3f(0, 5, 0));
    Box(weight, Vector3f(0.2f, 0.2f, 0.2f));
    ASSERT_NE(AddComponent(weight, "Rigidbody"), nullptr);
    weight.QueryComponent<Rigidbody>()->SetMass(2.0f);
    auto* spring = static_cast<Tavlo::SpringJoint*>(AddComponent(weight, "SpringJoint"));
    ASSERT_NE(spring, nullptr);
    spring->SetAutoConfigureConnectedAnchor(false);
    spring->SetConnectedAnchor(Vector3f(0, 8, 0));
    spring->SetMinDistance(1.0f);
    spring->SetMaxDistance(2.0f);
    spring->SetSpring(200.0f);
    spring->SetDamper(20.0f);
    spring->SetTolerance(0.001f);
    for (int i = 0; i < 250; ++i)
        m_Manager->FixedUpdate();
    // The sag is 2 × 9.81 / 200 = 0.0981, so the body should rest at about 5.902.
    const float expected = 8.0f - 2.0f - 2.0f * 9.81f / 200.0f;
    // The tolerance is 5 % of the sag, about 0.005, so a rest height of exactly 6, with the weight
    // ignored, fails.
    EXPECT_NEAR(weight.QueryComponentTransform()->GetPosition().y, expected, 0.05f * 2.0f * 9.81f / 200.0f);
}
} // namespace
