// The raycast interface's batched casts and overlaps against boxes, spheres, a triangle mesh and a
// terrain height field: the same hits as the manager's own sphere casts, the broad phase's shape
// limit with terrain shapes kept, spheres that start inside, triggers, zero-length segments; the
// texture coordinates of mesh hits; and that a call made during a step is reported.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsBatchQueries.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class BatchQueryTest : public PhysicsObjectsTest
{
protected:
    void TearDown() override
    {
        PhysicsObjectsTest::TearDown();
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
    }
    SphereCollider& Sphere(GameObject& go, float radius)
    {
        EXPECT_NE(AddComponent(go, "SphereCollider"), nullptr);
        SphereCollider& sphere = *go.QueryComponent<SphereCollider>();
        sphere.SetRadius(radius);
        return sphere;
    }
    // A 10 x 10 quad at y = 0 facing up, triangles (0, 1, 2) and (0, 2, 3), with texture
    // coordinates 0 as its corners' (x, z) / 10 + 0.5 and channel 1 as twice those.
    Mesh& Quad(bool secondChannel)
    {
        Mesh& mesh = *static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(&mesh);
        mesh.SetName("Quad");
        const Vector3f points[4] = {Vector3f(-5, 0, -5), Vector3f(-5, 0, 5), Vector3f(5, 0, 5), Vector3f(5, 0, -5)};
        Vector2f uv0[4], uv1[4];
        for (int i = 0; i < 4; ++i)
        {
            uv0[i] = Vector2f(points[i].x / 10 + 0.5f, points[i].z / 10 + 0.5f);
            uv1[i] = uv0[i] * 2.0f;
        }
        const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        mesh.SetVertices(points, 4);
        mesh.SetUv(0, uv0, 4);
        if (secondChannel)
            mesh.SetUv(1, uv1, 4);
        EXPECT_TRUE(mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles));
        return mesh;
    }
    MeshCollider& MeshOn(GameObject& go, Mesh& mesh)
    {
        EXPECT_NE(AddComponent(go, "MeshCollider"), nullptr);
        MeshCollider& collider = *go.QueryComponent<MeshCollider>();
        collider.SetSharedMesh(&mesh);
        return collider;
    }
    // A flat 5 x 5 sample terrain at height h over [x, x + 4] x [0, 4], a kit actor of its own.
    physx::PxShape* Terrain(float x, float height)
    {
        physx::PxPhysics& sdk = *GetDynamicsSDK();
        std::vector<physx::PxHeightFieldSample> samples(25);
        for (physx::PxHeightFieldSample& sample : samples)
            sample.height = int16_t(height * 100);
        physx::PxHeightFieldDesc desc;
        desc.nbRows = desc.nbColumns = 5;
        desc.samples.data = samples.data();
        desc.samples.stride = sizeof(physx::PxHeightFieldSample);
        physx::PxHeightField* field = sdk.createHeightField(desc);
        EXPECT_NE(field, nullptr);
        physx::PxRigidStatic* actor = sdk.createRigidStatic(physx::PxTransform(physx::PxVec3(x, 0, 0)));
        physx::PxShape* shape = sdk.createShape(physx::PxGeometry::heightFieldGeometry(field, 0.01f, 1.0f, 1.0f),
                                                *m_Manager->GetDefaultPxMaterial());
        field->release();
        actor->attachShape(*shape);
        GetDynamicsScene()->addActor(*actor);
        m_Actors.push_back(actor);
        return shape;
    }
    struct Segment
    {
        Vector3f start, end;
        float radius;
    };
    // The segments four to a record, the last record padded with copies of its last segment.
    static dynamic_array<BatchedRaycast, 16> Records(const std::vector<Segment>& segments)
    {
        dynamic_array<BatchedRaycast, 16> records;
        EXPECT_TRUE(records.resize_uninitialized((segments.size() + 3) / 4));
        for (size_t i = 0; i < records.size() * 4; ++i)
        {
            const Segment& s = segments[std::min(i, segments.size() - 1)];
            BatchedRaycast& block = records[i / 4];
            const size_t lane = i % 4;
            block.index[lane] = uint32_t(i);
            block.startX[lane] = s.start.x, block.startY[lane] = s.start.y, block.startZ[lane] = s.start.z;
            block.endX[lane] = s.end.x, block.endY[lane] = s.end.y, block.endZ[lane] = s.end.z;
            block.radius[lane] = s.radius;
        }
        return records;
    }
    static dynamic_array<BatchedOverlaps> Overlaps(const std::vector<Segment>& segments)
    {
        dynamic_array<BatchedOverlaps> records;
        EXPECT_TRUE(records.resize_uninitialized((segments.size() + 3) / 4));
        for (size_t i = 0; i < records.size() * 4; ++i)
        {
            const Segment& s = segments[std::min(i, segments.size() - 1)];
            BatchedOverlaps& block = records[i / 4];
            const size_t lane = i % 4;
            block.tag[lane] = int32_t(i);
            block.firstX[lane] = s.start.x, block.firstY[lane] = s.start.y, block.firstZ[lane] = s.start.z;
            block.secondX[lane] = s.end.x, block.secondY[lane] = s.end.y, block.secondZ[lane] = s.end.z;
            block.radius[lane] = s.radius;
            block.result[lane] = -1;
        }
        return records;
    }

    PhysicsRaycast m_Raycast;
    std::vector<Mesh*> m_Meshes;
};

// Every segment's batched hit is the manager's own sphere cast of it: the same collider, the
// contact point one radius off the surface, the surface normal; misses miss in both.
TEST_F(BatchQueryTest, BatchedHitsAreTheManagersSphereCastsOfTheSameSegments)
{
    GameObject& ground = Object("Ground", Vector3f(0, -0.5f, 0));
    Box(ground, Vector3f(20, 1, 20));
    GameObject& ball = Object("Ball", Vector3f(-4, 1, 0));
    Sphere(ball, 1.0f);
    GameObject& crate = Object("Crate", Vector3f(4, 1, 0));
    Box(crate, Vector3f(2, 2, 2));
    crate.QueryComponentTransform()->SetLocalEulerAngles(Vector3f(0, 30, 0));
    GameObject& floor = Object("Floor", Vector3f(0, 3, 8));
    MeshOn(floor, Quad(false));
    const std::vector<Segment> segments = {
        {Vector3f(0, 3, 0), Vector3f(0, -1, 0), 0.25f},     // the ground from above
        {Vector3f(-4, 4, 0), Vector3f(-4, 0, 0), 0.5f},     // the top of the ball
        {Vector3f(-8, 1, 0), Vector3f(0, 1, 0), 0.1f},      // the side of the ball
        {Vector3f(4, 5, 0.3f), Vector3f(4, 0, 0.3f), 0.2f}, // the turned crate's top
        {Vector3f(1, 6, 9), Vector3f(1, 0, 9), 0.3f},       // the mesh floor before the ground
        {Vector3f(1, 1, 9), Vector3f(1, 6, 9), 0.3f},       // the mesh floor's back: passes through
        {Vector3f(30, 2, 0), Vector3f(30, -2, 0), 0.5f},    // beside everything
        {Vector3f(0, 5, 0), Vector3f(0, 3, 0), 0.5f},       // short of the ground
        {Vector3f(-7, 1, 3), Vector3f(7, 1, 3), 0.4f},      // along, above the ground, beside everything
    };
    const dynamic_array<BatchedRaycast, 16> records = Records(segments);
    dynamic_array<BatchedRaycastResult, 16> results;
    m_Raycast.BatchIntersect(records, segments.size(), results, ~0u, true, 256, kQueryTriggerInteractionIgnore, false);
    size_t next = 0;
    for (size_t i = 0; i < segments.size(); ++i)
    {
        SCOPED_TRACE(i);
        const Segment& s = segments[i];
        const Vector3f delta = s.end - s.start;
        RaycastHit cast;
        const bool hit = m_Manager->CapsuleCast(s.start, s.start, s.radius, delta, Magnitude(delta), cast, ~0u,
                                                kQueryTriggerInteractionIgnore);
        const bool batched = next < results.size() && results[next].index == i;
        ASSERT_EQ(hit, batched);
        if (!hit)
            continue;
        const BatchedRaycastResult& r = results[next++];
        EXPECT_EQ(r.colliderInstanceID, cast.collider->GetInstanceID());
        EXPECT_EQ(r.rigidBodyOrColliderInstanceID, cast.collider->GetInstanceID());
        const Vector3f expected = cast.point + cast.normal * (s.radius + 0.000001f);
        EXPECT_NEAR(Magnitude(r.contact - expected), 0.0f, 2e-3f);
        EXPECT_NEAR(Dot(r.normal, cast.normal), 1.0f, 1e-3f);
        EXPECT_EQ(r.origin, s.start);
        EXPECT_NEAR(Magnitude(r.direction - delta / Magnitude(delta)), 0.0f, 1e-6f);
    }
    EXPECT_EQ(next, results.size());
    EXPECT_GE(results.size(), 5u);
}

// The broad phase keeps at most its capacity of shapes and writes no entry past it; terrain
// shapes keep their place at the end, in reverse, over the others that do not fit.
TEST_F(BatchQueryTest, TheShapeLimitKeepsTerrainsLastInReverseAndWritesNothingPastIt)
{
    // Three boxes and two terrains in one box, boxes first in the scene's order.
    physx::PxShape* boxes[3];
    for (int i = 0; i < 3; ++i)
    {
        GameObject& go = Object("Box", Vector3f(float(i) * 3, 1, 2));
        boxes[i] = Box(go, Vector3f(1, 1, 1)).GetShape();
    }
    physx::PxShape* first = Terrain(-5, 0.5f);
    physx::PxShape* second = Terrain(10, 0.5f);
    const AABB all(Vector3f(4, 1, 2), Vector3f(12, 2, 3));
    struct Case
    {
        int capacity;
        std::vector<const physx::PxShape*> shapes;
    } const cases[] = {
        {4, {boxes[0], boxes[1], second, first}},
        {5, {boxes[0], boxes[1], boxes[2], second, first}},
        {8, {boxes[0], boxes[1], boxes[2], second, first}},
        {1, {first}},
        {0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.capacity);
        physx::PxOverlapHit hits[10];
        physx::PxShape* const untouched = reinterpret_cast<physx::PxShape*>(uintptr_t(0x5A5A5A5A));
        for (physx::PxOverlapHit& hit : hits)
            hit.shape = untouched;
        const int found = PhysicsRaycast::GetShapes(all, ~0u, hits, c.capacity, false, kQueryTriggerInteractionIgnore);
        ASSERT_EQ(size_t(found), c.shapes.size());
        for (int i = 0; i < found; ++i)
        {
            EXPECT_EQ(hits[i].shape, c.shapes[size_t(i)]) << i;
            EXPECT_EQ(hits[i].actor, hits[i].shape->getActor()) << i;
        }
        for (int i = std::max(c.capacity, 0); i < 10; ++i)
            EXPECT_EQ(hits[i].shape, untouched) << "written past the capacity at " << i;
    }
    // The boxes found are the shapes' world boxes, each grown by the epsilon.
    dynamic_array<physx::PxOverlapHit> hits(kMemTempAlloc);
    dynamic_array<AABB> boxesFound(kMemTempAlloc);
    ASSERT_TRUE(hits.resize_uninitialized(8) && boxesFound.resize_uninitialized(8));
    ASSERT_EQ(PhysicsRaycast::BroadPhaseCulling(hits, boxesFound, MinMaxAABB(all), 8, false, ~0u,
                                                kQueryTriggerInteractionIgnore),
              5);
    EXPECT_NEAR(boxesFound[1].m_Center.x, 3.0f, 1e-5f);
    EXPECT_NEAR(boxesFound[1].m_Extent.x, 0.5f + kAABBEpsilon, 1e-7f);
    EXPECT_NEAR(boxesFound[4].m_Center.x, -3.0f, 1e-5f) << "the first terrain spans x -5 to -1";
    EXPECT_NEAR(boxesFound[4].m_Extent.z, 2.0f + kAABBEpsilon, 1e-6f);
}

// The edge cases of the two batched forms: a sphere starting inside counts only when asked and is
// pushed out from the contact point towards its start; a zero-length segment has no direction in
// a cast; a trigger is never cast against but counts for overlaps; lanes far from every collider
// keep their results.
TEST_F(BatchQueryTest, InteriorStartsTriggersAndZeroLengthSegments)
{
    GameObject& ground = Object("Ground", Vector3f(0, -0.5f, 0));
    BoxCollider& groundBox = Box(ground, Vector3f(20, 1, 20));
    GameObject& zone = Object("Zone", Vector3f(8, 3, 0));
    BoxCollider& zoneBox = Box(zone, Vector3f(2, 2, 2));
    zoneBox.SetIsTrigger(true);
    GameObject& body = Object("Crate", Vector3f(-8, 3, 0));
    BoxCollider& crateBox = Box(body, Vector3f(2, 2, 2));
    EXPECT_NE(AddComponent(body, "Rigidbody"), nullptr);
    Rigidbody& crateBody = *body.QueryComponent<Rigidbody>();
    crateBody.SetIsKinematic(true);
    const std::vector<Segment> segments = {
        {Vector3f(0, -0.3f, 0), Vector3f(0, -0.3f, 2), 0.5f}, // starts inside the ground, 0.3 deep
        {Vector3f(0, 2, 0), Vector3f(0, 2, 0), 0.5f},         // zero length, above the ground
        {Vector3f(8, 6, 0), Vector3f(8, 3, 0), 0.5f},         // into the trigger, stops in it
        {Vector3f(-8, 6, 0), Vector3f(-8, 0, 0), 0.25f},      // onto the kinematic crate
    };
    for (bool interior : {false, true})
    {
        SCOPED_TRACE(interior ? "interior hits" : "no interior hits");
        dynamic_array<BatchedRaycastResult, 16> results;
        m_Raycast.BatchIntersect(Records(segments), segments.size(), results, ~0u, true, 256,
                                 kQueryTriggerInteractionCollide, interior);
        ASSERT_EQ(results.size(), interior ? 2u : 1u);
        const BatchedRaycastResult& crate = results[interior ? 1 : 0];
        EXPECT_EQ(crate.index, 3u);
        EXPECT_EQ(crate.colliderInstanceID, crateBox.GetInstanceID());
        EXPECT_EQ(crate.rigidBodyOrColliderInstanceID, crateBody.GetInstanceID());
        EXPECT_NEAR(crate.contact.y, 4.25f, 1e-3f);
        if (!interior)
            continue;
        const BatchedRaycastResult& inside = results[0];
        EXPECT_EQ(inside.index, 0u);
        EXPECT_EQ(inside.colliderInstanceID, groundBox.GetInstanceID());
        // The centre lies 0.3 below the ground's top, the nearest way out: the contact is on the top
        // above it and the normal points down from there to the start.
        EXPECT_NEAR(inside.normal.x, 0.0f, 1e-4f);
        EXPECT_NEAR(inside.normal.y, -1.0f, 1e-4f) << "from the contact point to the start";
        EXPECT_NEAR(inside.contact.y, 0.0f - 0.5f, 1e-3f);
    }
    // A sphere resting on the ground at its start stays where it is, not a radius nor a hair above:
    // a contact above its start lies behind the particles' next move, so resting particles sank
    // through the ground at medium collision quality.
    {
        const std::vector<Segment> resting = {{Vector3f(0, 0.25f, 0), Vector3f(0, -1.75f, 0), 0.25f}};
        dynamic_array<BatchedRaycastResult, 16> results;
        m_Raycast.BatchIntersect(Records(resting), 1, results, ~0u, true, 256, kQueryTriggerInteractionIgnore, true);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].contact, Vector3f(0, 0.25f, 0));
        EXPECT_NEAR(results[0].normal.y, 1.0f, 1e-4f);
    }
    // A zero-length cast above the ground's top: direction zero, and it touches nothing.
    {
        const std::vector<Segment> still = {{Vector3f(0, 0.4f, 0), Vector3f(0, 0.4f, 0), 0.5f}};
        dynamic_array<BatchedRaycastResult, 16> results;
        m_Raycast.BatchIntersect(Records(still), 1, results, ~0u, true, 256, kQueryTriggerInteractionIgnore, true);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].direction, Vector3f(0, 0, 0));
        EXPECT_EQ(results[0].colliderInstanceID, groundBox.GetInstanceID());
    }
    // Overlaps: the trigger counts, a zero-length sphere touching the ground counts, one in the air
    // does not, and lanes of a record far from every collider keep what the caller put there.
    const std::vector<Segment> overlaps = {
        {Vector3f(8, 6, 0), Vector3f(8, 3.5f, 0), 0.1f},    // into the trigger
        {Vector3f(0, 0.4f, 0), Vector3f(0, 0.4f, 0), 0.5f}, // zero length, touching the ground
        {Vector3f(0, 2, 0), Vector3f(0, 2, 0), 0.5f},       // zero length, in the air
        {Vector3f(2, 3, 0), Vector3f(5, 3, 0), 0.5f},       // short of the trigger
        {Vector3f(60, 3, 0), Vector3f(61, 3, 0), 0.5f},     // far away: a record of its own
    };
    dynamic_array<BatchedOverlaps> records = Overlaps(overlaps);
    Collider* colliders[] = {&groundBox, &zoneBox, nullptr};
    m_Raycast.BatchOverlap(records, colliders, 3);
    const int expected[8] = {1, 1, 0, 0, -1, -1, -1, -1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(records[size_t(i / 4)].result[i % 4], expected[i]) << i;
    // Without the trigger among the colliders, the first lane meets nothing.
    records = Overlaps(overlaps);
    m_Raycast.BatchOverlap(records, colliders, 1);
    EXPECT_EQ(records[0].result[0], 0);
    EXPECT_EQ(records[0].result[1], 1);
    // An inactive collider is no candidate; with none, no result is written at all.
    records = Overlaps(overlaps);
    ground.Deactivate(kNormalDeactivate);
    m_Raycast.BatchOverlap(records, colliders, 1);
    EXPECT_EQ(records[0].result[1], -1);
}

// Lanes without numbers, of a negative or a huge radius meet nothing and leave the others' hits
// as they are.
TEST_F(BatchQueryTest, LanesWithoutNumbersOrWithAbsurdRadiiLeaveTheOthersAlone)
{
    GameObject& ground = Object("Ground", Vector3f(0, -0.5f, 0));
    BoxCollider& groundBox = Box(ground, Vector3f(20, 1, 20));
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<Segment> segments = {
        {Vector3f(nan, 2, 0), Vector3f(0, -1, 0), 0.25f}, {Vector3f(1, 2, 0), Vector3f(1, -inf, 0), 0.25f},
        {Vector3f(2, 2, 0), Vector3f(2, -1, 0), -0.25f},  {Vector3f(3, 2, 0), Vector3f(3, -1, 0), 1e30f},
        {Vector3f(4, 2, 0), Vector3f(4, -1, 0), nan},     {Vector3f(5, 2, 0), Vector3f(5, -1, 0), 0.25f},
    };
    for (bool interior : {false, true})
    {
        dynamic_array<BatchedRaycastResult, 16> results;
        m_Raycast.BatchIntersect(Records(segments), segments.size(), results, ~0u, true, 256,
                                 kQueryTriggerInteractionIgnore, interior);
        ASSERT_EQ(results.size(), 1u) << interior;
        EXPECT_EQ(results[0].index, 5u);
        EXPECT_EQ(results[0].colliderInstanceID, groundBox.GetInstanceID());
        EXPECT_NEAR(results[0].contact.y, 0.25f, 1e-3f);
    }
    dynamic_array<BatchedOverlaps> records = Overlaps(segments);
    Collider* colliders[] = {&groundBox};
    m_Raycast.BatchOverlap(records, colliders, 1);
    const int expected[8] = {0, 0, 0, 0, 0, 1, 1, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(records[size_t(i / 4)].result[i % 4] == expected[i] || records[size_t(i / 4)].result[i % 4] == -1)
            << i << " " << records[size_t(i / 4)].result[i % 4];
    EXPECT_EQ(records[1].result[1], 1);
}

// Texture coordinates of mesh hits are the triangle's channel interpolated at the hit: channel 1
// when asked for and there, else channel 0; other colliders, missing triangles and channels not
// stored as at least two 32-bit floats give (0, 0).
TEST_F(BatchQueryTest, MeshHitsInterpolateTheirTexcoordChannels)
{
    GameObject& both = Object("Both", Vector3f(0, 0, 0));
    MeshCollider& withTwo = MeshOn(both, Quad(true));
    GameObject& one = Object("One", Vector3f(20, 0, 0));
    MeshCollider& withOne = MeshOn(one, Quad(false));
    GameObject& box = Object("Box", Vector3f(-20, 0, 0));
    BoxCollider& plain = Box(box, Vector3f(1, 1, 1));
    struct Case
    {
        const char* what;
        const Collider* collider;
        Vector3f from;
        int channel;
        Vector2f uv;
    } const cases[] = {
        {"channel 0", &withTwo, Vector3f(2, 5, -3), 0, Vector2f(0.7f, 0.2f)},
        {"channel 1", &withTwo, Vector3f(2, 5, -3), 1, Vector2f(1.4f, 0.4f)},
        {"channel 1 on the other triangle", &withTwo, Vector3f(-1, 5, 4), 1, Vector2f(0.8f, 1.8f)},
        {"channel 1 missing: channel 0", &withOne, Vector3f(21, 5, 1), 1, Vector2f(0.6f, 0.6f)},
        {"no mesh collider", &plain, Vector3f(-20, 5, 0), 0, Vector2f(0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RaycastHit hit;
        ASSERT_TRUE(m_Raycast.Raycast(Ray(c.from, Vector3f(0, -1, 0)), 10, ~0u, kQueryTriggerInteractionIgnore, hit));
        ASSERT_EQ(hit.collider, c.collider);
        const Vector2f uv =
            CalculateRaycastTexcoord(hit.collider, hit.textureCoord, hit.point, uint32_t(hit.faceIndex), c.channel);
        EXPECT_NEAR(uv.x, c.uv.x, 1e-5f);
        EXPECT_NEAR(uv.y, c.uv.y, 1e-5f);
    }
    EXPECT_EQ(CalculateRaycastTexcoord(&withTwo, Vector2f(0.2f, 0.2f), Vector3f(0, 0, 0), 2, 0), Vector2f(0, 0))
        << "past the last triangle";
    EXPECT_EQ(CalculateRaycastTexcoord(nullptr, Vector2f(0.2f, 0.2f), Vector3f(0, 0, 0), 0, 0), Vector2f(0, 0));
}

// A texcoord channel stored as half floats or with one component is not read as two floats: the
// coordinate is (0, 0), as for a missing channel.
TEST_F(BatchQueryTest, ATexcoordChannelNotStoredAsTwoFloatsGivesZero)
{
    struct Case
    {
        const char* what;
        VertexChannelFormat format;
        uint8_t dimension;
    } const cases[] = {{"half floats", kChannelFormatFloat16, 2}, {"one float", kChannelFormatFloat, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Mesh& mesh = Quad(false);
        mesh.CreateCustomFormatChannel(kShaderChannelTexCoord1, c.format, c.dimension);
        // Bytes that read as large floats if the channel were taken for two floats.
        const VertexData& data = mesh.GetVertexData();
        uint8_t* bytes = data.GetChannelDataPtr(kShaderChannelTexCoord1);
        ASSERT_NE(bytes, nullptr);
        for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
            memset(bytes + v * data.GetChannelStride(kShaderChannelTexCoord1), 0x47,
                   GetChannelFormatSize(c.format) * c.dimension);
        GameObject& go = Object("Floor", Vector3f(0, 0, 0));
        MeshCollider& collider = MeshOn(go, mesh);
        // The first triangle: its vertices 0, 1 and 2 have vertex data after them.
        RaycastHit hit;
        ASSERT_TRUE(m_Raycast.Raycast(Ray(Vector3f(-2, 5, 3), Vector3f(0, -1, 0)), 10, ~0u,
                                      kQueryTriggerInteractionIgnore, hit));
        ASSERT_EQ(hit.collider, &collider);
        ASSERT_EQ(hit.faceIndex, 0);
        EXPECT_EQ(CalculateRaycastTexcoord(hit.collider, hit.textureCoord, hit.point, uint32_t(hit.faceIndex), 1),
                  Vector2f(0, 0));
        EXPECT_NEAR(CalculateRaycastTexcoord(hit.collider, hit.textureCoord, hit.point, uint32_t(hit.faceIndex), 0).x,
                    0.3f, 1e-5f);
        DestroyObjectHighLevel(&go);
        m_Objects.pop_back();
    }
}

// Single rays: RaycastAll appends to what the array holds; a hit's game object is its body's.
TEST_F(BatchQueryTest, RaycastAllAppendsAndAHitBelongsToItsBodysGameObject)
{
    GameObject& ground = Object("Ground", Vector3f(0, -0.5f, 0));
    Box(ground, Vector3f(20, 1, 20));
    GameObject& crate = Object("Crate", Vector3f(0, 3, 0));
    EXPECT_NE(AddComponent(crate, "Rigidbody"), nullptr);
    crate.QueryComponent<Rigidbody>()->SetIsKinematic(true);
    GameObject& lid = Object("Lid", Vector3f(0, 3.5f, 0), &crate);
    BoxCollider& lidBox = Box(lid, Vector3f(1, 0.2f, 1));
    dynamic_array<RaycastHit, 8> hits;
    RaycastHit kept;
    kept.distance = 42.0f;
    ASSERT_TRUE(hits.push_back(kept));
    EXPECT_EQ(m_Raycast.RaycastAll(Ray(Vector3f(0, 10, 0), Vector3f(0, -1, 0)), 20, ~0u, kQueryTriggerInteractionIgnore,
                                   hits),
              2);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].distance, 42.0f);
    EXPECT_EQ(hits[1].collider, &lidBox);
    EXPECT_EQ(m_Raycast.GetGameObjectForRaycastHit(hits[1]), &crate) << "the body's game object, not the lid's";
    EXPECT_EQ(m_Raycast.GetGameObjectForRaycastHit(hits[2]), &ground);
    EXPECT_EQ(m_Raycast.GetGameObjectForRaycastHit(hits[0]), nullptr);
}

// Queries read what a step writes: one made while a step runs is reported, once.
TEST_F(BatchQueryTest, AQueryDuringAStepIsReported)
{
    GameObject& crate = Object("Crate", Vector3f(0, 3, 0));
    Box(crate, Vector3f(1, 1, 1));
    EXPECT_NE(AddComponent(crate, "Rigidbody"), nullptr);
    physx::PxScene& scene = *GetDynamicsScene();
    RaycastHit hit;
    {
        LogCapture log;
        m_Raycast.Raycast(Ray(Vector3f(0, 10, 0), Vector3f(0, -1, 0)), 20, ~0u, kQueryTriggerInteractionIgnore, hit);
        EXPECT_EQ(log.Count(), 0u) << log.Text();
    }
    // A step started as the manager starts one: its tasks wait for this thread, so it is in flight
    // until the thread runs them.
    CompletionTask step;
    step.Init(scene);
    ASSERT_TRUE(scene.simulate(0.02f, &step));
    step.removeReference();
    ASSERT_TRUE(scene.isSimulating());
    LogCapture log;
    m_Raycast.Raycast(Ray(Vector3f(0, 10, 0), Vector3f(0, -1, 0)), 20, ~0u, kQueryTriggerInteractionIgnore, hit);
    dynamic_array<BatchedRaycastResult, 16> results;
    m_Raycast.BatchIntersect(Records({{Vector3f(0, 9, 0), Vector3f(0, 0, 0), 0.5f}}), 1, results, ~0u, true, 16,
                             kQueryTriggerInteractionIgnore, false);
    step.ProcessAllPhysicsTasks();
    scene.fetchResults(true);
    ASSERT_EQ(log.Count(), 1u) << log.Text();
    EXPECT_NE(log.Text().find("IRaycast queries must not run while the physics scene simulates a step"),
              std::string::npos)
        << log.Text();
}
} // namespace
