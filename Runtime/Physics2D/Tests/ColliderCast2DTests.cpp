// Casts of colliders and bodies: a collider's own shapes swept from its body's pose, each other
// collider once at its nearest touch, siblings and the caster left out; a ray from a collider's
// offset point that reports colliders holding its start; and a body cast over all its colliders.
#include <limits>

#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

namespace
{
class ColliderCast2DTest : public Physics2DFixture
{
protected:
    template<class T>
    T& AddCollider(GameObject& go)
    {
        std::string error;
        auto* collider = static_cast<T*>(AddComponent(go, TypeOf<T>()->GetName(), &error));
        EXPECT_NE(nullptr, collider) << error;
        go.SetSupportedMessagesDirty();
        return *collider;
    }
    BoxCollider2D& Wall(const char* name, const Vector3f& position, int layer = 0)
    {
        GameObject& go = MakeObject(name, position, Quaternionf::identity());
        go.SetLayer(layer);
        BoxCollider2D& box = AddCollider<BoxCollider2D>(go);
        box.SetSize(Vector2f(1.0f, 4.0f));
        return box;
    }
    static Physics2DManager& Manager() { return *GetPhysicsManager2D(); }
};

TEST_F(ColliderCast2DTest, AColliderSweptAlongReportsEachOtherColliderOnceNearestFirstLeavingItsSiblingsOut)
{
    Rigidbody2D& body = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    body.SetGravityScale(0.0f);
    BoxCollider2D& box = AddCollider<BoxCollider2D>(body.GetGameObject()); // a unit box
    // A second collider on the same body, reaching further right: a sibling.
    CircleCollider2D& sibling = AddCollider<CircleCollider2D>(body.GetGameObject());
    sibling.SetOffset(Vector2f(1.0f, 0.0f));
    sibling.SetRadius(0.5f);
    BoxCollider2D& near = Wall("Near", Vector3f(3.0f, 0.0f, 5.0f)); // depth does not matter to a cast
    BoxCollider2D& far = Wall("Far", Vector3f(6.0f, 0.0f, 0.0f));
    Wall("Behind", Vector3f(-3.0f, 0.0f, 0.0f));
    Physics2DManager::HitArray hits;
    hits.push_back(RaycastHit2D()); // the All form appends
    ASSERT_EQ(2, Manager().ColliderCastAll(&box, Vector2f(3.0f, 0.0f), 10.0f, -1, true, hits));
    ASSERT_EQ(3u, hits.size());
    EXPECT_EQ(&near, hits[1].collider);
    EXPECT_EQ(&far, hits[2].collider);
    EXPECT_NEAR(2.0f, hits[1].distance, 0.01f); // the box's right edge 0.5 meets the wall's left 2.5
    EXPECT_NEAR(-1.0f, hits[1].normal.x, 1e-3f);
    EXPECT_NEAR(2.0f, hits[1].centroid.x, 0.01f);
    EXPECT_NEAR(0.2f, hits[1].fraction, 1e-3f);
    // The sibling is not hit; cast itself it reaches the wall sooner, the box being ignored.
    RaycastHit2D first;
    ASSERT_EQ(1, Manager().ColliderCast(&sibling, Vector2f(1.0f, 0.0f), 10.0f, -1, true, &first, 1));
    EXPECT_EQ(&near, first.collider);
    EXPECT_NEAR(1.0f, first.distance, 0.01f);
    // Without ignoring siblings the box, under the circle at the start, is reported too.
    hits.clear();
    Manager().ColliderCastAll(&sibling, Vector2f(1.0f, 0.0f), 10.0f, -1, false, hits);
    EXPECT_EQ(hits.end(),
              std::find_if(hits.begin(), hits.end(), [&](const RaycastHit2D& h) { return h.collider == &sibling; }));
    // An unlimited cast's fraction is the distance; capacity 0 asks for nothing.
    ASSERT_EQ(1, Manager().ColliderCast(&box, Vector2f(1.0f, 0.0f), std::numeric_limits<float>::infinity(), -1, true,
                                        &first, 1));
    EXPECT_NEAR(2.0f, first.fraction, 0.01f);
    EXPECT_EQ(0, Manager().ColliderCast(&box, Vector2f(1.0f, 0.0f), 10.0f, -1, true, &first, 0));
}

TEST_F(ColliderCast2DTest, AColliderCastsOnTheLayersItsLayerMeetsAndItsRayReportsWhatHoldsItsStart)
{
    Rigidbody2D& body = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    body.SetGravityScale(0.0f);
    BoxCollider2D& box = AddCollider<BoxCollider2D>(body.GetGameObject());
    box.SetOffset(Vector2f(0.0f, 1.0f));
    Wall("OnEight", Vector3f(3.0f, 0.0f, 0.0f), 8);
    BoxCollider2D& far = Wall("Far", Vector3f(6.0f, 0.0f, 0.0f));
    GetPhysics2DSettings().IgnoreLayerCollision(0, 8, true);
    RaycastHit2D hits[4];
    ASSERT_EQ(1, box.Cast(Vector2f(1.0f, 0.0f), 10.0f, true, hits, 4));
    EXPECT_EQ(&far, hits[0].collider);
    EXPECT_EQ(0, box.Cast(Vector2f(1.0f, 0.0f), 10.0f, true, hits, 0));
    // The ray starts at the offset point (0, 1), inside an overlapping box, which is reported first
    // with distance 0; the collider's own box is not.
    GameObject& holder = MakeObject("Holder", Vector3f(0.0f, 1.0f, 0.0f), Quaternionf::identity());
    BoxCollider2D& holding = AddCollider<BoxCollider2D>(holder);
    ASSERT_EQ(3, box.Raycast(Vector2f(1.0f, 0.0f), 10.0f, -1, -1.0f, 1.0f, hits, 4));
    EXPECT_EQ(&holding, hits[0].collider);
    EXPECT_EQ(0.0f, hits[0].distance);
    EXPECT_STREQ("OnEight", hits[1].collider->GetGameObject().GetName());
    EXPECT_NEAR(2.5f, hits[1].distance, 1e-4f);
    EXPECT_EQ(&far, hits[2].collider);
}

TEST_F(ColliderCast2DTest, ABodyCastsAllItsCollidersAndGivesTheNearestHitsOfAll)
{
    Rigidbody2D& body = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    body.SetGravityScale(0.0f);
    RaycastHit2D hits[4];
    EXPECT_EQ(0, body.Cast(Vector2f(1.0f, 0.0f), 10.0f, hits, 4)); // no colliders
    BoxCollider2D& low = AddCollider<BoxCollider2D>(body.GetGameObject());
    low.SetOffset(Vector2f(0.0f, -1.5f));
    BoxCollider2D& high = AddCollider<BoxCollider2D>(body.GetGameObject());
    high.SetOffset(Vector2f(2.0f, 1.5f)); // reaches further right, above
    GameObject& lowWall = MakeObject("LowWall", Vector3f(5.0f, -1.5f, 0.0f), Quaternionf::identity());
    AddCollider<BoxCollider2D>(lowWall);
    GameObject& highWall = MakeObject("HighWall", Vector3f(5.0f, 1.5f, 0.0f), Quaternionf::identity());
    AddCollider<BoxCollider2D>(highWall);
    ASSERT_EQ(2, body.Cast(Vector2f(1.0f, 0.0f), 10.0f, hits, 4));
    EXPECT_STREQ("HighWall", hits[0].collider->GetGameObject().GetName());
    EXPECT_NEAR(2.0f, hits[0].distance, 0.01f);
    EXPECT_STREQ("LowWall", hits[1].collider->GetGameObject().GetName());
    EXPECT_NEAR(4.0f, hits[1].distance, 0.01f);
    ASSERT_EQ(1, body.Cast(Vector2f(1.0f, 0.0f), 10.0f, hits, 1));
    EXPECT_STREQ("HighWall", hits[0].collider->GetGameObject().GetName());
}
} // namespace
