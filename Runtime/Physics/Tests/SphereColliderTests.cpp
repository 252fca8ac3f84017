// Sphere colliders: the scaled radius under any scale and factor, the bounds, the shape's pose in
// its body after centre changes, and the stored form.
#include <gtest/gtest.h>

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

namespace
{
class SphereColliderTest : public PhysicsObjectsTest
{
protected:
    SphereCollider& Sphere(GameObject& go)
    {
        EXPECT_NE(AddComponent(go, "SphereCollider"), nullptr);
        return *go.QueryComponent<SphereCollider>();
    }
};

TEST_F(SphereColliderTest, TheRadiusFollowsTheLargestScaleAxisWhateverItsSignAndNeverVanishes)
{
    struct Case
    {
        Vector3f scale;
        float radius;
        Vector3f factor;
        float shape, scaled;
    };
    const Case cases[] = {
        {Vector3f(1, 3, -2), 0.5f, Vector3f(1, 1, 1), 1.5f, 1.5f},
        {Vector3f(1, 3, -2), 0.5f, Vector3f(1, 1, 4), 1.5f, 4.0f},
        {Vector3f(1, 1, 1), -0.5f, Vector3f(1, 1, 1), 0.5f, 0.5f},
        {Vector3f(0, 0, 0), 0.5f, Vector3f(1, 1, 1), 0.00001f, 0.00001f},
        {Vector3f(2, 2, 2), 0.5f, Vector3f(0, 0, 0), 1.0f, 0.00001f},
    };
    for (const Case& c : cases)
    {
        GameObject& go = Object("Ball", Vector3f(1, 2, 3));
        go.QueryComponentTransform()->SetLocalScale(c.scale);
        SphereCollider& sphere = Sphere(go);
        sphere.SetRadius(c.radius);
        EXPECT_EQ(sphere.GetRadius(), c.radius);
        ASSERT_NE(sphere.GetShape(), nullptr);
        EXPECT_NEAR(sphere.GetShape()->getGeometry().radius, c.shape, 1e-6f) << c.scale.x << " " << c.radius;
        EXPECT_NEAR(sphere.GetScaledRadius(c.factor), c.scaled, 1e-6f);
        const AABB bounds = sphere.GetBounds();
        EXPECT_NEAR(bounds.m_Extent.x, c.shape, 1e-6f);
        EXPECT_NEAR(bounds.m_Extent.z, c.shape, 1e-6f);
        EXPECT_NEAR(bounds.m_Center.y, 2.0f, 1e-6f);
    }
}

// Setting a sphere's centre to the value it already held left a stale shape pose and mass frame.
TEST_F(SphereColliderTest, SettingAnUnchangedCentreStillPosesTheShapeInItsBody)
{
    GameObject& car = Object("Body", Vector3f(0, 5, 0));
    ASSERT_NE(AddComponent(car, "Rigidbody"), nullptr);
    GameObject& child = Object("Child", Vector3f(0, 0, 0), &car);
    child.QueryComponentTransform()->SetLocalPosition(Vector3f(2, 0, 0));
    SphereCollider& sphere = Sphere(child);
    sphere.SetCenter(Vector3f(0, 1, 0));
    ASSERT_NE(sphere.GetShape(), nullptr);
    EXPECT_NEAR(sphere.GetShape()->getLocalPose().p.x, 2.0f, 1e-5f);
    EXPECT_NEAR(sphere.GetShape()->getLocalPose().p.y, 1.0f, 1e-5f);
    // Something else moved the shape: the same centre puts it back.
    sphere.GetShape()->setLocalPose(physx::PxTransform(physx::PxVec3(7, 7, 7)));
    sphere.SetCenter(Vector3f(0, 1, 0));
    EXPECT_NEAR(sphere.GetShape()->getLocalPose().p.x, 2.0f, 1e-5f);
    EXPECT_NEAR(sphere.GetShape()->getLocalPose().p.y, 1.0f, 1e-5f);
    // And the same radius gives the shape its geometry again.
    physx::PxGeometry wrong = physx::PxGeometry::sphere(3.0f);
    sphere.GetShape()->setGeometry(wrong);
    sphere.SetRadius(sphere.GetRadius());
    EXPECT_NEAR(sphere.GetShape()->getGeometry().radius, 0.5f, 1e-6f);
    // The body's centre of mass is the sphere's centre.
    const Vector3f centre = car.QueryComponent<Rigidbody>()->GetCenterOfMass();
    EXPECT_NEAR(centre.x, 2.0f, 1e-4f);
    EXPECT_NEAR(centre.y, 1.0f, 1e-4f);
}

// The sphere collider's stored form said version 1 where the data it reads carry version 2.
TEST_F(SphereColliderTest, AnEmptyObjectGetsTheDefaultSphereAndTheStoredFormIsVersionTwo)
{
    GameObject& go = Object("Ball", Vector3f(0, 0, 0));
    SphereCollider& sphere = Sphere(go);
    EXPECT_EQ(sphere.GetRadius(), 0.5f);
    EXPECT_EQ(sphere.GetCenter().x, 0.0f);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeTransfer transfer(tree, kNoTransferInstructionFlags, &sphere, int(sizeof(SphereCollider)));
    sphere.VirtualRedirectTransfer(transfer);
    ASSERT_GT(tree.GetNodeCount(), 0u);
    EXPECT_EQ(tree.Root().GetNode()->m_Version, 2);
}
} // namespace
