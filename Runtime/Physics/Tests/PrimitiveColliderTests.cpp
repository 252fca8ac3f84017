// Boxes and capsules read back through the kit's geometry: sizes under the transform's scale, the
// capsule's axis and bounds, and the warning a box fitted to a statically batched mesh queues.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A box's size alone, as a file of today's layout stores it.
struct StoredBox
{
    Vector3f size = Vector3f(2, 4, 6);
    static const char* GetTypeString() { return "BoxCollider"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(size, "m_Size");
    }
};

class PrimitiveShapeTest : public PhysicsObjectsTest
{
protected:
    void TearDown() override
    {
        PhysicsObjectsTest::TearDown();
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
    }
    CapsuleCollider& Capsule(GameObject& go)
    {
        EXPECT_NE(AddComponent(go, "CapsuleCollider"), nullptr);
        return *go.QueryComponent<CapsuleCollider>();
    }
    static size_t Count(const std::string& text, const std::string& what)
    {
        size_t count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++count;
        return count;
    }
    std::vector<Mesh*> m_Meshes;
};

TEST_F(PrimitiveShapeTest, CapsulesTakeTheirRadiusAcrossAndTheirLengthAlongTheirAxis)
{
    struct Case
    {
        Vector3f scale;
        int direction;
        float radius, height;
        float kitRadius, kitHalfHeight;
        Vector3f extents; // of the world bounds, unturned
    };
    const Case cases[] = {
        // Radius by the larger of x and z, the length 3 - 2.
        {Vector3f(2, 3, 1), 1, 0.5f, 1.0f, 1.0f, 0.5f, Vector3f(1.0f, 1.5f, 1.0f)},
        // Along x: radius by y and z (negative scale counts by its size), length 4 * 2 - 2 * 0.5.
        {Vector3f(2, -0.5f, 1), 0, 0.5f, 4.0f, 0.5f, 3.5f, Vector3f(4.0f, 0.5f, 0.5f)},
        // Along z, shorter than its caps: a near-sphere with the smallest length.
        {Vector3f(1, 1, 1), 2, 0.5f, 0.5f, 0.5f, 0.5e-5f, Vector3f(0.5f, 0.5f, 0.5f)},
        // A zero radius is held at the smallest one, the length keeps the unheld radius.
        {Vector3f(1, 1, 1), 1, 0.0f, 2.0f, 1e-5f, 1.0f, Vector3f(1e-5f, 1.00001f, 1e-5f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "direction " << c.direction << " height " << c.height);
        GameObject& go = Object("Capsule", Vector3f(3, 4, 5));
        go.QueryComponentTransform()->SetLocalScale(c.scale);
        CapsuleCollider& capsule = Capsule(go);
        capsule.SetRadius(c.radius);
        capsule.SetHeight(c.height);
        capsule.SetDirection(c.direction);
        capsule.ReCreate();
        ASSERT_NE(capsule.GetShape(), nullptr);
        const physx::PxGeometry geometry = capsule.GetShape()->getGeometry();
        EXPECT_EQ(geometry.type, physx::PxGeometryType::eCAPSULE);
        EXPECT_NEAR(geometry.radius, c.kitRadius, 1e-6f);
        EXPECT_NEAR(geometry.halfHeight, c.kitHalfHeight, 1e-6f);
        float radius = 0.0f, length = 0.0f;
        capsule.GetGlobalExtents(Vector3f(1, 1, 1), radius, length);
        EXPECT_FLOAT_EQ(radius, geometry.radius);
        EXPECT_FLOAT_EQ(length, geometry.halfHeight * 2.0f);

        const AABB bounds = capsule.GetBounds();
        EXPECT_NEAR(bounds.m_Center.x, 3.0f, 1e-5f);
        EXPECT_NEAR(bounds.m_Center.z, 5.0f, 1e-5f);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(bounds.m_Extent[axis], c.extents[axis], 1e-5f) << axis;

        // The static actor stands where the capsule's own pose says, the kit's x axis on the
        // capsule's.
        const Matrix4x4f pose = capsule.CalculateTransform();
        const physx::PxTransform actor = capsule.GetShape()->getActor()->getGlobalPose();
        const physx::PxVec3 kitAxis = actor.q.rotate(physx::PxVec3(1, 0, 0));
        const Vector3f axis = pose.MultiplyVector3(Vector3f(1, 0, 0));
        EXPECT_NEAR(actor.p.y, pose.GetPosition().y, 1e-5f);
        EXPECT_NEAR(std::fabs(axis[c.direction]), 1.0f, 1e-5f);
        EXPECT_NEAR(kitAxis.x, axis.x, 1e-5f);
        EXPECT_NEAR(kitAxis.y, axis.y, 1e-5f);
        EXPECT_NEAR(kitAxis.z, axis.z, 1e-5f);
    }
}

TEST_F(PrimitiveShapeTest, ANewDirectionTurnsTheLiveCapsuleAndKeepsItsSize)
{
    GameObject& go = Object("Capsule", Vector3f(0, 0, 0));
    go.QueryComponentTransform()->SetRotation(Quaternionf(0, 0, 0.38268343f, 0.92387953f)); // 45 degrees about z
    CapsuleCollider& capsule = Capsule(go);
    capsule.SetHeight(3.0f);
    const physx::PxGeometry before = capsule.GetShape()->getGeometry();
    capsule.SetDirection(2);
    const physx::PxGeometry after = capsule.GetShape()->getGeometry();
    EXPECT_EQ(after.radius, before.radius);
    EXPECT_EQ(after.halfHeight, before.halfHeight);
    // Along the transform's z, which the turn about z leaves where it was.
    const physx::PxTransform actor = capsule.GetShape()->getActor()->getGlobalPose();
    const physx::PxVec3 axis = actor.q.rotate(physx::PxVec3(1, 0, 0));
    EXPECT_NEAR(std::fabs(axis.z), 1.0f, 1e-5f);
    // A tilted y capsule's bounds lean with it: the half height 1 turned 45 degrees, plus the radius.
    capsule.SetDirection(1);
    capsule.ReCreate();
    const AABB bounds = capsule.GetBounds();
    EXPECT_NEAR(bounds.m_Extent.x, std::sqrt(0.5f) + 0.5f, 1e-5f);
    EXPECT_NEAR(bounds.m_Extent.y, std::sqrt(0.5f) + 0.5f, 1e-5f);
    EXPECT_NEAR(bounds.m_Extent.z, 0.5f, 1e-5f);
    capsule.SetEnabled(false);
    EXPECT_EQ(capsule.GetBounds().m_Extent.x, 0.0f);
}

// Asked to build its shape again, an active and enabled collider takes its stored size (read
// over it without a wake); a disabled one stays without a shape.
TEST_F(PrimitiveShapeTest, AForcedRecreationBuildsTheShapeFromTheStoredSettings)
{
    GameObject& go = Object("Box", Vector3f(0, 0, 0));
    BoxCollider& box = Box(go, Vector3f(1, 1, 1));
    StoredBox stored;
    const TypeTree tree = StoredLayoutOf(stored);
    BlockedBytes bytes(WriteStreamed<false>(stored));
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, int64_t(bytes.Length()), kNoTransferInstructionFlags)
        .InitRead(bytes.Cacher(), 0, bytes.Length());
    box.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
    ASSERT_EQ(box.GetSize(), Vector3f(2, 4, 6));
    EXPECT_EQ(box.GetShape()->getGeometry().halfExtents.y, 0.5f);
    const uint32_t statics = GetDynamicsScene()->getNbActors(physx::PxActorTypeFlag::eRIGID_STATIC);
    MessageData none;
    go.SendMessageAny(MessageIdentifier::kForceRecreateCollider, none);
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(box.GetShape()->getGeometry().halfExtents.y, 2.0f);
    EXPECT_EQ(box.GetShape()->userData, &box);
    EXPECT_EQ(GetDynamicsScene()->getNbActors(physx::PxActorTypeFlag::eRIGID_STATIC), statics);
    box.SetEnabled(false);
    go.SendMessageAny(MessageIdentifier::kForceRecreateCollider, none);
    EXPECT_EQ(box.GetShape(), nullptr);
}

// A shape the kit refuses leaves its collider without one, its actor not left in the scene and its
// body without a shape of it; a sound size later gives it one.
TEST_F(PrimitiveShapeTest, AShapeTheKitRefusesLeavesTheColliderWithoutOne)
{
    physx::PxScene& scene = *GetDynamicsScene();
    const uint16_t statics = physx::PxActorTypeFlag::eRIGID_STATIC;
    for (const bool onBody : {false, true})
    {
        SCOPED_TRACE(onBody);
        GameObject& go = Object("Capsule", Vector3f(0, 2, 0));
        if (onBody)
        {
            ASSERT_NE(AddComponent(go, "Rigidbody"), nullptr);
        }
        CapsuleCollider& capsule = Capsule(go);
        ASSERT_NE(capsule.GetShape(), nullptr);
        const uint32_t before = scene.getNbActors(statics);
        capsule.SetRadius(std::nanf(""));
        capsule.ReCreate();
        EXPECT_EQ(capsule.GetShape(), nullptr);
        EXPECT_EQ(capsule.GetRigidbody(), nullptr);
        EXPECT_EQ(scene.getNbActors(statics), onBody ? before : before - 1);
        if (onBody)
        {
            EXPECT_EQ(go.QueryComponent<Rigidbody>()->GetActor()->getNbShapes(), 0u);
        }
        m_Manager->FixedUpdate();
        capsule.SetRadius(0.5f);
        capsule.CreatePhysXObjIfNeeded();
        ASSERT_NE(capsule.GetShape(), nullptr);
        EXPECT_EQ(capsule.GetShape()->userData, &capsule);
    }
}

TEST_F(PrimitiveShapeTest, ABoxRefittedOnAStaticallyBatchedMeshIsWarnedOnce)
{
    const std::string warning =
        "BoxColliders created at Runtime does not work well with Statically Combined meshes.\nStatically Combined "
        "meshes cannot be expected to have the same size as the original Mesh.\nPlease either add the BoxColliders "
        "in the Editor or avoid setting the GameObject to Static.";
    Mesh& mesh = *static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Meshes.push_back(&mesh);
    const Vector3f points[4] = {Vector3f(-1, 0, -2), Vector3f(-1, 1, 2), Vector3f(3, 1, 2), Vector3f(3, 0, -2)};
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    mesh.SetVertices(points, 4);
    ASSERT_TRUE(mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles));
    struct Case
    {
        const char* name;
        bool batched;
    };
    for (const Case c : {Case{"Batched", true}, Case{"Loose", false}})
    {
        SCOPED_TRACE(c.name);
        GameObject& go = Object(c.name, Vector3f(0, 0, 0));
        ASSERT_NE(AddComponent(go, "MeshFilter"), nullptr);
        ASSERT_NE(AddComponent(go, "MeshRenderer"), nullptr);
        go.QueryComponent<MeshFilter>()->SetSharedMesh(&mesh);
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        if (c.batched)
        {
            renderer.SetStaticBatchInfo(0, 1);
            // Its own root: a batch without one is placed by the engine-wide identity transform,
            // which only the engine's shutdown frees.
            renderer.SetStaticBatchRoot(go.QueryComponentTransform());
        }
        ASSERT_EQ(renderer.GetStaticBatchIndex() != 0, c.batched);
        ASSERT_NE(AddComponent(go, "BoxCollider"), nullptr);
        BoxCollider& box = *go.QueryComponent<BoxCollider>();
        // Fitted to the mesh's box.
        EXPECT_EQ(box.GetSize(), Vector3f(4, 1, 4));
        EXPECT_EQ(box.GetCenter(), Vector3f(1, 0.5f, 0));
        LogCapture log;
        m_Manager->FixedUpdate();
        // Added, the box had no shape yet when it was fitted.
        EXPECT_EQ(Count(log.Text(), warning), 0u) << log.Text();
        box.SmartReset();
        box.SmartReset();
        m_Manager->FixedUpdate();
        m_Manager->FixedUpdate();
        const std::string named = warning + " Scene hierarchy path \"" + c.name + "\"";
        EXPECT_EQ(Count(log.Text(), named), c.batched ? 1u : 0u) << log.Text();
        // Queued, then the shape goes before the step: nothing is said.
        box.SmartReset();
        box.SetEnabled(false);
        m_Manager->FixedUpdate();
        EXPECT_EQ(Count(log.Text(), named), c.batched ? 1u : 0u) << log.Text();
        ASSERT_EQ(box.GetShape(), nullptr);
        // Without a shape the refit queues nothing.
        box.SmartReset();
        m_Manager->FixedUpdate();
        EXPECT_EQ(Count(log.Text(), named), c.batched ? 1u : 0u) << log.Text();
    }
}
} // namespace
