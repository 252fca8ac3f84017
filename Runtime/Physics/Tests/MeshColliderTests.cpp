// Mesh colliders: the shared cooked mesh under a scale the kit holds and a private one where it
// cannot, raycasts that name the mesh's own triangle, the non-convex rules (no moving body, no
// trigger) with their queued errors, the setters' guards, what extraction refuses, and that every
// cooked mesh is freed with the shape or the mesh that holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Math/PolynomialTrig.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/MeshCooking.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class MeshColliderTest : public PhysicsManagerTest
{
protected:
    void SetUp() override
    {
        PhysicsManagerTest::SetUp();
        GetTimeManager().SetFixedDeltaTime(0.02f);
        m_LiveMeshes = physx::PxPhysics::getLiveMeshCount();
    }
    void TearDown() override
    {
        for (GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
        // Every cooked mesh went with its shape or its mesh.
        EXPECT_EQ(physx::PxPhysics::getLiveMeshCount(), m_LiveMeshes);
        PhysicsManagerTest::TearDown();
    }
    GameObject& Object(const char* name, const Vector3f& position)
    {
        GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "Transform", nullptr);
        m_Objects.push_back(&go);
        go.QueryComponentTransform()->SetPosition(position);
        return go;
    }
    // A 10 x 10 floor at y = 0 facing up in two triangles (0, 1, 2) and (0, 2, 3), or a unit cube
    // of twelve.
    Mesh& NewMesh(const char* name, bool cube = false)
    {
        Mesh& mesh = *static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(&mesh);
        mesh.SetName(name);
        if (!cube)
        {
            const Vector3f points[4] = {Vector3f(-5, 0, -5), Vector3f(-5, 0, 5), Vector3f(5, 0, 5), Vector3f(5, 0, -5)};
            const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0)};
            const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
            mesh.SetVertices(points, 4);
            mesh.SetUv(0, uvs, 4);
            EXPECT_TRUE(mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles));
            return mesh;
        }
        std::vector<Vector3f> points;
        for (int i = 0; i < 8; ++i)
            points.push_back(Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
        const uint16_t triangles[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                        2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        mesh.SetVertices(points.data(), 8);
        EXPECT_TRUE(mesh.SetIndices(triangles, 36, 0, kPrimitiveTriangles));
        return mesh;
    }
    MeshCollider& Collider(GameObject& go, Mesh& mesh, bool convex = false)
    {
        EXPECT_NE(AddComponent(go, "MeshCollider"), nullptr);
        MeshCollider& collider = *go.QueryComponent<MeshCollider>();
        if (convex)
            collider.SetConvex(true);
        collider.SetSharedMesh(&mesh);
        return collider;
    }
    static physx::PxVec3 ScaleOf(const MeshCollider& collider)
    {
        return collider.GetShape()->getGeometry().scale.scale;
    }

    std::vector<GameObject*> m_Objects;
    std::vector<Mesh*> m_Meshes;
    uint32_t m_LiveMeshes = 0;
};

TEST_F(MeshColliderTest, ARaycastNamesTheMeshsTriangleAndItsBarycentricCoordinates)
{
    Mesh& mesh = NewMesh("Floor");
    GameObject& ground = Object("Ground", Vector3f(0, 1, 0));
    MeshCollider& collider = Collider(ground, mesh);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getGeometry().type, physx::PxGeometryType::eTRIANGLEMESH);
    EXPECT_TRUE(collider.UsesSharedMesh());
    // (2, -3) lies in (0, 2, 3): 0.3 p0 + 0.2 p2 + 0.5 p3.
    RaycastHit hit;
    ASSERT_TRUE(collider.Raycast(Ray(Vector3f(2, 5, -3), Vector3f(0, -1, 0)), 10, hit));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
    EXPECT_EQ(hit.faceIndex, 1);
    EXPECT_NEAR(hit.textureCoord.x, 0.2f, 1e-4f);
    EXPECT_NEAR(hit.textureCoord.y, 0.5f, 1e-4f);
    ASSERT_TRUE(collider.Raycast(Ray(Vector3f(-2, 5, 3), Vector3f(0, -1, 0)), 10, hit));
    EXPECT_EQ(hit.faceIndex, 0);
    // Back faces only when the settings say so.
    EXPECT_FALSE(collider.Raycast(Ray(Vector3f(0, -5, 1), Vector3f(0, 1, 0)), 10, hit));
    m_Manager->SetQueriesHitBackfaces(true);
    EXPECT_TRUE(collider.Raycast(Ray(Vector3f(0, -5, 1), Vector3f(0, 1, 0)), 10, hit));
}

TEST_F(MeshColliderTest, TheKitScalesTheSharedMeshWhereItCanAndAPrivateCopyIsBakedWhereItCannot)
{
    Mesh& mesh = NewMesh("Floor");
    GameObject& ground = Object("Ground", Vector3f(0, 0, 0));
    MeshCollider& collider = Collider(ground, mesh);
    Transform& transform = *ground.QueryComponentTransform();
    struct Case
    {
        Vector3f scale;
        bool shared;
        physx::PxVec3 kitScale;
        float rayFrom; // the height a downward or upward ray hits its front from
    };
    const Case cases[] = {
        {Vector3f(2, 2, 2), true, physx::PxVec3(2, 2, 2), 5.0f},
        {Vector3f(1, 2, 1), true, physx::PxVec3(1, 2, 1), 5.0f},
        // One negative axis under non-uniform scale: baked, its winding flipped, so that the
        // mirrored floor faces down as it draws.
        {Vector3f(1, -1, 2), false, physx::PxVec3(1, 1, 1), -5.0f},
        {Vector3f(3, 3, 3), true, physx::PxVec3(3, 3, 3), 5.0f},
    };
    for (const Case& c : cases)
    {
        transform.SetLocalScale(c.scale);
        ASSERT_NE(collider.GetShape(), nullptr);
        EXPECT_EQ(collider.UsesSharedMesh(), c.shared) << c.scale.y;
        EXPECT_EQ(collider.GetNonSharedMesh() == nullptr, c.shared);
        EXPECT_EQ(ScaleOf(collider).x, c.kitScale.x);
        EXPECT_EQ(ScaleOf(collider).y, c.kitScale.y);
        EXPECT_EQ(ScaleOf(collider).z, c.kitScale.z);
        RaycastHit hit;
        const float down = c.rayFrom > 0.0f ? -1.0f : 1.0f;
        EXPECT_TRUE(collider.Raycast(Ray(Vector3f(1, c.rayFrom, 1), Vector3f(0, down, 0)), 10, hit)) << c.scale.y;
        EXPECT_FALSE(collider.Raycast(Ray(Vector3f(1, -c.rayFrom, 1), Vector3f(0, -down, 0)), 10, hit)) << c.scale.y;
    }
    // A sheared hierarchy bakes too.
    GameObject& parent = Object("Parent", Vector3f(0, 0, 0));
    parent.QueryComponentTransform()->SetLocalScale(Vector3f(1, 3, 1));
    transform.SetLocalScale(Vector3f(1, 1, 1));
    transform.SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sin(0.3f), std::cos(0.3f)));
    transform.SetParent(parent.QueryComponentTransform());
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_FALSE(collider.UsesSharedMesh());
}

TEST_F(MeshColliderTest, ANonConvexMeshOnAMovingBodyOrAsATriggerHasNoShapeAndSaysWhy)
{
    Mesh& mesh = NewMesh("Rock", true);
    GameObject& go = Object("Boulder", Vector3f(0, 0, 0));
    ASSERT_NE(AddComponent(go, "Rigidbody"), nullptr);
    Rigidbody& body = *go.QueryComponent<Rigidbody>();
    MeshCollider& collider = Collider(go, mesh);
    EXPECT_EQ(collider.GetShape(), nullptr);
    LogCapture log;
    m_Manager->FixedUpdate();
    m_Manager->FixedUpdate();
    const std::string error = "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Tavlo "
                              "5.\nIf you want to use a non-convex mesh either make the Rigidbody kinematic or "
                              "remove the Rigidbody component. Scene hierarchy path \"Boulder\", Mesh asset path "
                              "\"\" Mesh name \"Rock\"";
    EXPECT_EQ(log.Count(), 1u) << log.Text();
    EXPECT_NE(log.Text().find(error), std::string::npos) << log.Text();
    // A kinematic body takes it, with a simulating shape; moving again takes it away.
    ASSERT_EQ(body.GetNonConvexMeshes().size(), 1u);
    body.SetIsKinematic(true);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_NE(collider.GetShape()->getFlags() & physx::PxShapeFlag::eSIMULATION_SHAPE, 0);
    EXPECT_EQ(collider.GetRigidbody(), &body);
    body.SetIsKinematic(false);
    EXPECT_EQ(collider.GetShape(), nullptr);
    // As a convex hull it rides the moving body.
    collider.SetConvex(true);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getGeometry().type, physx::PxGeometryType::eCONVEXMESH);

    // Triggers: a concave trigger is refused either way round.
    log.Clear();
    collider.SetIsTrigger(true);
    EXPECT_TRUE(collider.GetIsTrigger());
    collider.SetConvex(false);
    EXPECT_TRUE(collider.GetConvex());
    collider.SetIsTrigger(false);
    collider.SetConvex(false);
    collider.SetIsTrigger(true);
    EXPECT_FALSE(collider.GetIsTrigger());
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_NE(log.Text().find("Triggers on concave MeshColliders are not supported"), std::string::npos);
    collider.SetSkinWidth(0.0f);
    EXPECT_EQ(collider.GetSkinWidth(), 1e-20f);
    collider.SetSkinWidth(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(collider.GetSkinWidth(), 1e-20f);
}

TEST_F(MeshColliderTest, AnInflatedHullIsAPrivateCookAndADeletedMeshTakesTheShape)
{
    Mesh& mesh = NewMesh("Cube", true);
    GameObject& go = Object("Crate", Vector3f(0, 0, 0));
    MeshCollider& collider = Collider(go, mesh, true);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_TRUE(collider.UsesSharedMesh());
    collider.SetSkinWidth(0.25f);
    collider.SetInflateMesh(true);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_FALSE(collider.UsesSharedMesh());
    const physx::PxGeometry geometry = collider.GetShape()->getGeometry();
    EXPECT_EQ(geometry.convexMesh->getInflation(), 0.25f);
    EXPECT_NEAR(collider.GetBounds().m_Extent.x, 0.75f, 1e-3f);
    // The mesh's deletion tells the collider, which lets go of its shape.
    m_Meshes.clear();
    DestroySingleObject(&mesh);
    EXPECT_EQ(collider.GetShape(), nullptr);
}

TEST_F(MeshColliderTest, ExtractionRefusesWhatItCannotCookAndNamesTheMesh)
{
    struct Case
    {
        const char* what;
        GfxPrimitiveType topology;
        float x;
        const char* message;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"quads", kPrimitiveQuads, 1.0f,
         "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Quads\". Please use either "
         "\"TriangleStrip\" or \"Triangles\". Please make sure you have unchecked \"Keep Quads\" on your model's "
         "Import Settings. Mesh asset path \"\" Mesh name \"Bad\""},
        {"lines", kPrimitiveLines, 1.0f,
         "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Lines\". Please use either "
         "\"TriangleStrip\" or \"Triangles\". Mesh asset path \"\" Mesh name \"Bad\""},
        {"a vertex not a number", kPrimitiveTriangles, nan,
         "Failed extracting collision mesh because vertex at index 2 contains a non-finite value (nan, 0.000000, "
         "1.000000). Mesh asset path \"\" Mesh name \"Bad\""},
    };
    for (const Case& c : cases)
    {
        Mesh& mesh = *static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(&mesh);
        mesh.SetName("Bad");
        const Vector3f points[4] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(c.x, 0, 1), Vector3f(1, 0, 0)};
        const uint16_t indices[6] = {0, 1, 2, 3, 0, 2};
        mesh.SetVertices(points, 4);
        ASSERT_TRUE(mesh.SetIndices(indices, c.topology == kPrimitiveTriangles ? 6 : 4, 0, c.topology)) << c.what;
        LogCapture log;
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        dynamic_array<uint16_t> triangles(kMemTempAlloc), remap(kMemTempAlloc);
        EXPECT_FALSE(ExtractDataFromMesh(mesh, positions, triangles, remap)) << c.what;
        ASSERT_EQ(log.Count(), 1u) << c.what;
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
        // A collider on it has no shape and tries again at its next transform change.
        GameObject& go = Object("Holder", Vector3f(0, 0, 0));
        MeshCollider& collider = Collider(go, mesh);
        EXPECT_EQ(collider.GetShape(), nullptr);
    }
}

// Each refused mesh is named by one error whose first line is exactly the extraction's text and the
// mesh's location; a strip sub-mesh is cooked as its triangles, in strip order, and beside a
// triangle sub-mesh. No collider keeps a shape of a refused mesh, and no cooked mesh outlives them.
TEST_F(MeshColliderTest, ExtractionTextsAreExactAndStripsCookAsTheirTriangles)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3f floor[4] = {Vector3f(-5, 0, -5), Vector3f(-5, 0, 5), Vector3f(5, 0, 5), Vector3f(5, 0, -5)};
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    const uint16_t strip[4] = {0, 1, 3, 2};
    struct Case
    {
        const char* what;
        std::function<void(Mesh&)> make;
        const char* message; // null: cooks
    };
    const Case cases[] = {
        {"a vertex not a number",
         [&](Mesh& mesh)
         {
             Vector3f points[4] = {floor[0], floor[1], floor[2], floor[3]};
             points[3].y = nan;
             mesh.SetVertices(points, 4);
             mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles);
         },
         "Failed extracting collision mesh because vertex at index 3 contains a non-finite value (5.000000, nan, "
         "-5.000000). Mesh asset path \"\" Mesh name \"Bad\""},
        {"a sub-mesh without indices",
         [&](Mesh& mesh)
         {
             mesh.SetVertices(floor, 4);
             mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles);
             mesh.SetSubMeshCount(2);
         },
         "Failed getting triangles. Submesh 1 has no indices. Mesh asset path \"\" Mesh name \"Bad\""},
        {"points",
         [&](Mesh& mesh)
         {
             mesh.SetVertices(floor, 4);
             mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles);
             mesh.SetSubMeshCount(2);
             mesh.SetIndices(strip, 4, 1, kPrimitivePoints);
         },
         "Failed to extract collision data: Submesh 1 uses unsupported primitive type \"Points\". Please use either "
         "\"TriangleStrip\" or \"Triangles\". Mesh asset path \"\" Mesh name \"Bad\""},
        {"a strip",
         [&](Mesh& mesh)
         {
             mesh.SetVertices(floor, 4);
             mesh.SetIndices(strip, 4, 0, kPrimitiveTriangleStrip);
         },
         nullptr},
        {"a strip after triangles",
         [&](Mesh& mesh)
         {
             const Vector3f points[8] = {floor[0],
                                         floor[1],
                                         floor[2],
                                         floor[3],
                                         floor[0] + Vector3f(20, 0, 0),
                                         floor[1] + Vector3f(20, 0, 0),
                                         floor[2] + Vector3f(20, 0, 0),
                                         floor[3] + Vector3f(20, 0, 0)};
             const uint16_t shifted[4] = {4, 5, 7, 6};
             mesh.SetVertices(points, 8);
             mesh.SetSubMeshCount(2);
             mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles);
             mesh.SetIndices(shifted, 4, 1, kPrimitiveTriangleStrip);
         },
         nullptr},
    };
    m_Manager->SetQueriesHitBackfaces(true);
    for (const Case& c : cases)
    {
        Mesh& mesh = *static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(&mesh);
        mesh.SetName("Bad");
        c.make(mesh);
        GameObject& go = Object("Holder", Vector3f(0, 0, 0));
        LogCapture log;
        MeshCollider& collider = Collider(go, mesh);
        if (c.message != nullptr)
        {
            ASSERT_EQ(log.Count(), 1u) << c.what << log.Text();
            const std::string line = log.Lines()[0].text;
            EXPECT_EQ(line.substr(0, line.find('\n')), c.message) << c.what;
            EXPECT_EQ(log.Lines()[0].type, kLogTypeError) << c.what;
            EXPECT_EQ(collider.GetShape(), nullptr) << c.what;
        }
        else
        {
            EXPECT_EQ(log.Count(), 0u) << c.what << log.Text();
            ASSERT_NE(collider.GetShape(), nullptr) << c.what;
            // (0, 1, 3) then, turned by the strip, (3, 1, 2); the triangles first when both are there.
            const int first = std::string(c.what) == "a strip" ? 0 : 2;
            const float x = first == 0 ? 0.0f : 20.0f;
            RaycastHit hit;
            ASSERT_TRUE(collider.Raycast(Ray(Vector3f(x - 2, 5, -3), Vector3f(0, -1, 0)), 10, hit)) << c.what;
            EXPECT_EQ(hit.faceIndex, first) << c.what;
            ASSERT_TRUE(collider.Raycast(Ray(Vector3f(x + 2, 5, 3), Vector3f(0, -1, 0)), 10, hit)) << c.what;
            EXPECT_EQ(hit.faceIndex, first + 1) << c.what;
            if (first == 2)
            {
                ASSERT_TRUE(collider.Raycast(Ray(Vector3f(2, 5, -3), Vector3f(0, -1, 0)), 10, hit));
                EXPECT_EQ(hit.faceIndex, 1);
            }
        }
        DestroyObjectHighLevel(&go);
        m_Objects.pop_back();
    }
}

// A stream over a caller's 100 bytes reads at most those 100 and writes no further; an owned one
// grows by 4,096 bytes for a small write and by twice the write for a large one, keeping what was
// written.
TEST(MemoryStreamTest, AWrappedStreamKeepsToItsBytesAndAnOwnedOneGrowsByItsRule)
{
    uint8_t caller[104];
    for (int i = 0; i < 104; ++i)
        caller[i] = uint8_t(i);
    {
        MemoryStream wrapped(caller, 100);
        uint8_t out[80];
        EXPECT_EQ(wrapped.read(out, 60), 60u);
        EXPECT_EQ(out[59], 59);
        EXPECT_EQ(wrapped.read(out, 60), 40u);
        EXPECT_EQ(out[39], 99);
        EXPECT_EQ(wrapped.read(out, 60), 0u);
        const std::vector<uint8_t> ones(150, 0xEE);
        EXPECT_EQ(wrapped.write(ones.data(), 150), 100u);
        EXPECT_EQ(wrapped.GetData(), caller);
    }
    EXPECT_EQ(caller[99], 0xEE);
    EXPECT_EQ(caller[100], 100); // nothing past the given size
    EXPECT_EQ(caller[103], 103);

    MemoryStream owned(nullptr, 0);
    std::vector<uint8_t> bytes(5010);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    EXPECT_EQ(owned.write(bytes.data(), 10), 10u);          // 0 -> 4,096
    EXPECT_EQ(owned.write(bytes.data() + 10, 5000), 5000u); // 4,096 -> 4,096 + 10,000
    EXPECT_EQ(owned.GetWrittenLength(), 5010u);
    EXPECT_EQ(std::memcmp(owned.GetData(), bytes.data(), bytes.size()), 0);
    std::vector<uint8_t> back(1 << 16);
    EXPECT_EQ(owned.read(back.data(), uint32_t(back.size())), 14096u);
    EXPECT_EQ(std::memcmp(back.data(), bytes.data(), bytes.size()), 0);
}

TEST_F(MeshColliderTest, ABallLandsOnAMeshGroundAndRestsOnIt)
{
    Mesh& mesh = NewMesh("Floor");
    GameObject& ground = Object("Ground", Vector3f(0, 0, 0));
    Collider(ground, mesh);
    GameObject& ball = Object("Ball", Vector3f(0.5f, 3, 0.5f));
    ASSERT_NE(AddComponent(ball, "SphereCollider"), nullptr);
    ASSERT_NE(AddComponent(ball, "Rigidbody"), nullptr);
    for (int i = 0; i < 150; ++i)
        m_Manager->FixedUpdate();
    EXPECT_NEAR(ball.QueryComponentTransform()->GetPosition().y, 0.5f, 0.02f);
}

// A hull of more than 256 vertices was refused, so a detailed mesh got no convex collider: a ball
// of 2,000 vertices (radius 0.5) now gets a hull reduced to the limit and rolls down a mesh ramp
// tilted 20 degrees, staying on its surface.
TEST_F(MeshColliderTest, ADetailedConvexMeshRollsDownAMeshRamp)
{
    Mesh& ramp = NewMesh("Ramp");
    GameObject& rampObject = Object("Ramp", Vector3f(0, 0, 0));
    const float tilt = 20.0f * PolynomialTrig::kPi / 180.0f;
    rampObject.QueryComponentTransform()->SetRotation(Quaternionf(0, 0, std::sin(tilt / 2), std::cos(tilt / 2)));
    Collider(rampObject, ramp);

    Mesh& ballMesh = *static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Meshes.push_back(&ballMesh);
    ballMesh.SetName("Ball");
    // 40 rings of 50 points between the poles, and a fan of triangles between neighbouring rings.
    const int rings = 40, around = 50;
    std::vector<Vector3f> points;
    for (int r = 0; r < rings; ++r)
    {
        const float polar = PolynomialTrig::kPi * (float(r) + 0.5f) / float(rings);
        for (int a = 0; a < around; ++a)
        {
            const float longitude = 2.0f * PolynomialTrig::kPi * float(a) / float(around);
            points.push_back(Vector3f(std::sin(polar) * std::cos(longitude), std::cos(polar),
                                      std::sin(polar) * std::sin(longitude)) *
                             0.5f);
        }
    }
    std::vector<uint16_t> triangles;
    for (int r = 0; r + 1 < rings; ++r)
        for (int a = 0; a < around; ++a)
        {
            const uint16_t i = uint16_t(r * around + a), j = uint16_t(r * around + (a + 1) % around);
            for (const uint16_t index : {i, j, uint16_t(i + around), j, uint16_t(j + around), uint16_t(i + around)})
                triangles.push_back(index);
        }
    ASSERT_EQ(points.size(), 2000u);
    ballMesh.SetVertices(points.data(), uint32_t(points.size()));
    ASSERT_TRUE(ballMesh.SetIndices(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles));

    // Above the ramp's point at x = 2 (the surface there is 2 tan 20 up), clear of it.
    GameObject& ball = Object("Ball", Vector3f(2, 2 * std::tan(tilt) + 0.6f / std::cos(tilt), 0));
    LogCapture log;
    MeshCollider& collider = Collider(ball, ballMesh, true);
    ASSERT_NE(AddComponent(ball, "Rigidbody"), nullptr);
    ASSERT_NE(collider.GetShape(), nullptr) << log.Text();
    EXPECT_EQ(log.Count(), 0u) << log.Text();
    const physx::PxGeometry& geometry = collider.GetShape()->getGeometry();
    ASSERT_EQ(geometry.type, physx::PxGeometryType::eCONVEXMESH);
    EXPECT_LE(geometry.convexMesh->getNbVertices(), 256u);
    EXPECT_GT(geometry.convexMesh->getNbVertices(), 192u);

    const Vector3f start = ball.QueryComponentTransform()->GetPosition();
    for (int i = 0; i < 50; ++i)
        m_Manager->FixedUpdate();
    const Vector3f end = ball.QueryComponentTransform()->GetPosition();
    // Downhill is -x; the centre stays a radius above the ramp's plane.
    EXPECT_LT(end.x, start.x - 0.5f);
    const Vector3f normal(-std::sin(tilt), std::cos(tilt), 0);
    EXPECT_NEAR(Dot(end, normal), 0.5f, 0.03f);
}

// The point of triangle abc nearest p.
Vector3f ClosestOnTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f ab = b - a, ac = c - a, ap = p - a;
    const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const Vector3f bp = p - b;
    const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    const Vector3f cp = p - c;
    const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// The manager's rays and sphere overlaps against a ground, a wall (layer 8), a trigger zone
// (layer 9) and a mesh ramp turned 20 degrees (layer 31), for every trigger rule and several masks,
// equal the brute-force answers over the same shapes: each collider's own ray (the nearest hits in
// order, the array forms their first entries) and the distance of each box or triangle from the
// sphere's centre.
TEST_F(MeshColliderTest, RaysAndOverlapsEqualABruteForceReferenceOverTheSameShapes)
{
    struct Shape
    {
        ::Collider* collider;
        bool trigger;
        int layer;
        Vector3f centre, half; // boxes
    };
    std::vector<Shape> shapes;
    const auto box = [&](const char* name, const Vector3f& centre, const Vector3f& size, int layer, bool trigger)
    {
        GameObject& go = Object(name, centre);
        go.SetLayer(layer);
        EXPECT_NE(AddComponent(go, "BoxCollider"), nullptr);
        BoxCollider& collider = *go.QueryComponent<BoxCollider>();
        collider.SetSize(size);
        collider.SetIsTrigger(trigger);
        shapes.push_back({&collider, trigger, layer, centre, size * 0.5f});
    };
    box("Ground", Vector3f(0, -0.5f, 0), Vector3f(20, 1, 20), 0, false);
    box("Wall", Vector3f(5, 2, 0), Vector3f(1, 4, 4), 8, false);
    box("Zone", Vector3f(8, 2, 0), Vector3f(2, 4, 4), 9, true);
    Mesh& mesh = NewMesh("Ramp");
    GameObject& rampObject = Object("Ramp", Vector3f(-6, 1, 0));
    rampObject.SetLayer(31);
    const float tilt = 20.0f * PolynomialTrig::kPi / 180.0f;
    rampObject.QueryComponentTransform()->SetRotation(Quaternionf(0, 0, std::sin(tilt / 2), std::cos(tilt / 2)));
    MeshCollider& ramp = Collider(rampObject, mesh);
    ASSERT_NE(ramp.GetShape(), nullptr);
    shapes.push_back({&ramp, false, 31, Vector3f(0, 0, 0), Vector3f(0, 0, 0)});
    const Transform& rampTransform = *rampObject.QueryComponentTransform();
    const Vector3f corners[4] = {
        rampTransform.TransformPoint(Vector3f(-5, 0, -5)), rampTransform.TransformPoint(Vector3f(-5, 0, 5)),
        rampTransform.TransformPoint(Vector3f(5, 0, 5)), rampTransform.TransformPoint(Vector3f(5, 0, -5))};

    const struct
    {
        QueryTriggerInteraction interaction;
        bool managerHitsTriggers;
        bool hitsTriggers;
    } rules[] = {{kQueryTriggerInteractionUseGlobal, false, false},
                 {kQueryTriggerInteractionUseGlobal, true, true},
                 {kQueryTriggerInteractionIgnore, true, false},
                 {kQueryTriggerInteractionCollide, false, true}};
    const uint32_t masks[] = {~0u, 0u, ~(1u << 8), 1u << 31, (1u << 9) | 1u};
    const Vector3f directions[] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0.3f, -1, 0.2f),
                                   Vector3f(-1, -0.5f, 0)};
    int rays = 0, rayHits = 0, overlaps = 0, overlapHits = 0;
    for (const auto& rule : rules)
        for (const uint32_t mask : masks)
        {
            m_Manager->SetQueriesHitTriggers(rule.managerHitsTriggers);
            const auto counts = [&](const Shape& shape)
            { return (mask & (1u << shape.layer)) != 0 && (!shape.trigger || rule.hitsTriggers); };
            for (float x = -9; x <= 9; x += 3)
                for (const float y : {0.5f, 3.0f, 8.0f})
                    for (const float z : {-1.0f, 0.5f})
                    {
                        for (const Vector3f& direction : directions)
                        {
                            const Ray ray(Vector3f(x, y, z), direction);
                            std::vector<RaycastHit> expected;
                            for (const Shape& shape : shapes)
                            {
                                RaycastHit own;
                                if (counts(shape) && shape.collider->Raycast(ray, 30.0f, own))
                                    expected.push_back(own);
                            }
                            std::sort(expected.begin(), expected.end(),
                                      [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
                            const std::string where = std::to_string(x) + " " + std::to_string(y) + " " +
                                                      std::to_string(z) + " mask " + std::to_string(mask);
                            RaycastHit hit;
                            const bool found = m_Manager->Raycast(ray, 30.0f, hit, mask, rule.interaction);
                            ASSERT_EQ(found, !expected.empty()) << where;
                            EXPECT_EQ(m_Manager->RaycastTest(ray, 30.0f, mask, rule.interaction), found) << where;
                            if (found)
                            {
                                EXPECT_EQ(hit.collider, expected[0].collider) << where;
                                EXPECT_NEAR(hit.distance, expected[0].distance, 1e-4f) << where;
                                EXPECT_EQ(hit.faceIndex, expected[0].faceIndex) << where;
                                EXPECT_NEAR(hit.textureCoord.x, expected[0].textureCoord.x, 1e-4f) << where;
                                EXPECT_NEAR(hit.normal.y, expected[0].normal.y, 1e-4f) << where;
                            }
                            const std::vector<RaycastHit> all =
                                m_Manager->RaycastAll(ray, 30.0f, mask, rule.interaction);
                            ASSERT_EQ(all.size(), expected.size()) << where;
                            for (size_t i = 0; i < all.size(); ++i)
                            {
                                EXPECT_EQ(all[i].collider, expected[i].collider) << where << " " << i;
                                EXPECT_NEAR(all[i].distance, expected[i].distance, 1e-4f) << where << " " << i;
                            }
                            RaycastHit array[8];
                            for (const int capacity : {0, 1, 8})
                            {
                                const int count =
                                    m_Manager->RaycastNonAlloc(ray, array, capacity, 30.0f, mask, rule.interaction);
                                ASSERT_EQ(count, std::min<int>(capacity, int(expected.size()))) << where;
                                for (int i = 0; i < count; ++i)
                                    EXPECT_EQ(array[i].collider, expected[size_t(i)].collider) << where;
                            }
                            EXPECT_EQ(m_Manager->RaycastNonAlloc(ray, nullptr, 8, 30.0f, mask, rule.interaction), 0);
                            ++rays;
                            rayHits += found ? 1 : 0;
                        }
                        for (const float radius : {0.7f, 2.2f})
                        {
                            const Vector3f centre(x, y, z);
                            std::vector<::Collider*> expected;
                            bool borderline = false;
                            for (const Shape& shape : shapes)
                            {
                                float distance = 0.0f;
                                if (shape.collider == &ramp)
                                    distance = std::min(Magnitude(centre - ClosestOnTriangle(centre, corners[0],
                                                                                             corners[1], corners[2])),
                                                        Magnitude(centre - ClosestOnTriangle(centre, corners[0],
                                                                                             corners[2], corners[3])));
                                else
                                {
                                    const Vector3f offset = centre - shape.centre;
                                    const Vector3f outside(std::max(0.0f, std::fabs(offset.x) - shape.half.x),
                                                           std::max(0.0f, std::fabs(offset.y) - shape.half.y),
                                                           std::max(0.0f, std::fabs(offset.z) - shape.half.z));
                                    distance = Magnitude(outside);
                                }
                                borderline = borderline || std::fabs(distance - radius) < 1e-2f;
                                if (counts(shape) && distance <= radius)
                                    expected.push_back(shape.collider);
                            }
                            if (borderline)
                                continue;
                            const std::string where = std::to_string(x) + " " + std::to_string(y) + " " +
                                                      std::to_string(z) + " r " + std::to_string(radius) + " mask " +
                                                      std::to_string(mask);
                            std::vector<::Collider*> found =
                                m_Manager->OverlapSphere(centre, radius, mask, rule.interaction);
                            std::sort(found.begin(), found.end());
                            std::sort(expected.begin(), expected.end());
                            EXPECT_EQ(found, expected) << where;
                            EXPECT_EQ(m_Manager->SphereTest(centre, radius, mask, rule.interaction), !expected.empty())
                                << where;
                            ::Collider* one[8] = {};
                            for (const int capacity : {0, 1, 8})
                            {
                                const int count = m_Manager->OverlapSphereNonAlloc(centre, radius, one, capacity, mask,
                                                                                   rule.interaction);
                                ASSERT_EQ(count, std::min<int>(capacity, int(expected.size()))) << where;
                                for (int i = 0; i < count; ++i)
                                    EXPECT_TRUE(std::binary_search(expected.begin(), expected.end(), one[i])) << where;
                            }
                            ++overlaps;
                            overlapHits += expected.empty() ? 0 : 1;
                        }
                    }
        }
    // The table met something often enough to mean something, and missed often enough too.
    EXPECT_GT(rayHits, rays / 4);
    EXPECT_LT(rayHits, rays);
    EXPECT_GT(overlapHits, overlaps / 4);
    EXPECT_LT(overlapHits, overlaps);
}

TEST_F(MeshColliderTest, TheStoredFormFollowsTheLayoutAndASkinWidthIsClampedWhenLoaded)
{
    GameObject& go = Object("Stored", Vector3f(0, 0, 0));
    ASSERT_NE(AddComponent(go, "MeshCollider"), nullptr);
    MeshCollider& collider = *go.QueryComponent<MeshCollider>();
    collider.SetConvex(true);
    collider.SetInflateMesh(true);
    collider.SetSkinWidth(0.5f);
    MemoryBlockWriter cacher(64);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    collider.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    const std::vector<uint8_t> bytes = cacher.Bytes();
    // After the collider's fields: two flags, two bytes of padding, the width and the reference.
    ASSERT_GE(bytes.size(), 20u);
    const size_t at = bytes.size() - 20;
    EXPECT_EQ(bytes[at], 1);
    EXPECT_EQ(bytes[at + 1], 1);
    float width;
    std::memcpy(&width, &bytes[at + 4], 4);
    EXPECT_EQ(width, 0.5f);
    std::vector<uint8_t> negative = bytes;
    const float below = -3.0f;
    std::memcpy(&negative[at + 4], &below, 4);
    BlockedBytes blocks(negative);
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
    collider.VirtualRedirectTransfer(reader);
    EXPECT_EQ(reader.GetCachedReader().End(), negative.size());
    collider.CheckConsistency();
    EXPECT_EQ(collider.GetSkinWidth(), 1e-20f);
}
TEST_F(MeshColliderTest, BakedBytesLoadBackAndLyingCountsInThemCostNoMoreThanTheBytes)
{
    Mesh& mesh = NewMesh("Floor");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    BakePxMeshStreamFromTavloMesh(mesh, false, false, false, bytes);
    ASSERT_FALSE(bytes.empty());
    void* loaded = CreateNxMeshFromNxStream(false, bytes.data(), uint32_t(bytes.size()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(static_cast<physx::PxTriangleMesh*>(loaded)->getNbTriangles(), 2u);
    ReleaseNxTriangleMesh(loaded);
    // A flat floor has no hull: the bake is empty.
    dynamic_array<uint8_t> hull(kMemTempAlloc);
    BakePxMeshStreamFromTavloMesh(mesh, true, false, false, hull);
    EXPECT_TRUE(hull.empty());
    // Vertex and triangle counts near the largest: read in bounded chunks, they fail at the end of
    // the bytes within a small ceiling.
    const std::vector<uint8_t> sound(bytes.begin(), bytes.end());
    const int result = RunUnderAddressSpaceCeiling(
        64u << 20,
        [&]()
        {
            for (const size_t offset : {size_t(12), size_t(16)})
            {
                std::vector<uint8_t> lying = sound;
                const uint32_t huge = 0x55555555u;
                std::memcpy(&lying[offset], &huge, 4);
                if (CreateNxMeshFromNxStream(false, lying.data(), uint32_t(lying.size())) != nullptr)
                    return 1;
            }
            return 0;
        });
    EXPECT_EQ(result, 0);
}
// Added beside a mesh filter, a mesh collider takes the filter's mesh and collides with it at once;
// without one it has no mesh.
TEST_F(MeshColliderTest, ResetTakesTheMeshFiltersMesh)
{
    Mesh& floor = NewMesh("Floor");
    GameObject& go = Object("Ground", Vector3f(0, 1, 0));
    ASSERT_NE(AddComponent(go, "MeshFilter"), nullptr);
    go.QueryComponent<MeshFilter>()->SetSharedMesh(&floor);
    ASSERT_NE(AddComponent(go, "MeshCollider"), nullptr);
    MeshCollider& collider = *go.QueryComponent<MeshCollider>();
    EXPECT_EQ(collider.GetSharedMesh().GetInstanceID(), floor.GetInstanceID());
    ASSERT_NE(collider.GetShape(), nullptr);
    RaycastHit hit;
    EXPECT_TRUE(collider.Raycast(Ray(Vector3f(2, 5, 2), Vector3f(0, -1, 0)), 10, hit));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
    GameObject& bare = Object("Bare", Vector3f(0, 0, 0));
    ASSERT_NE(AddComponent(bare, "MeshCollider"), nullptr);
    EXPECT_EQ(bare.QueryComponent<MeshCollider>()->GetSharedMesh().GetInstanceID(), 0);
    EXPECT_EQ(bare.QueryComponent<MeshCollider>()->GetShape(), nullptr);
}
} // namespace
