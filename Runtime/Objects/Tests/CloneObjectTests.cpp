// Cloning objects and hierarchies: reference redirection inside the copied set, names, hide flags,
// production order, placement (under a parent, world position kept, instantiate before awake),
// and classes that cannot be produced.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Tests/ObjectTestSupport.h"
#include "Runtime/Objects/Tests/TransformTestSupport.h"
#include "Runtime/Objects/TransformSpatial.h"
#include "Runtime/Objects/TransformUtility.h"
#include "Tests/Support/LogCapture.h"

// A component with references and a value, recording its awake with where its transform stood.
class CloneLinkComponent : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(CloneLinkComponent, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    CloneLinkComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    // Logs one line per awake in the form "name mode at x,y,z", for example "B 4 at 1,2,3". The
    // position shows whether the object was already placed when it awoke.
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Tavlo::Component::AwakeFromLoad(mode);
        Transform* t = GetTransformFromComponentOrGameObject(this);
        // A component may awake with no transform, or with one that has no hierarchy yet. Its
        // position cannot be read then, so the origin is logged instead.
        const Vector3f p = t != nullptr && t->HasHierarchy() ? t->GetPosition() : Vector3f(0, 0, 0);
        // Rounding to whole numbers keeps small floating-point errors out of the text, so the
        // tests can compare lines exactly.
        s_Awakes.push_back(std::string(GetName()) + " " + std::to_string(mode) + " at " +
                           std::to_string(std::lround(p.x)) + "," + std::to_string(std::lround(p.y)) + "," +
                           std::to_string(std::lround(p.z)));
    }
    // Cloning carries over what is transferred here. A new field must be added to this list, or
    // its copy would keep the default value.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Target, "m_Target");
        transfer.Transfer(m_Owner, "m_Owner");
        transfer.Transfer(m_Value, "m_Value");
    }

    // Can refer to any object, so the tests aim it at an asset, a game object or another
    // component.
    PPtr<Object> m_Target;
    PPtr<GameObject> m_Owner;
    int32_t m_Value = 0;
    // Shared by all instances, sources and copies alike. It has to be cleared after the sources
    // are built, or their own awakes would be mixed with those of the copies.
    static std::vector<std::string> s_Awakes;
};
std::vector<std::string> CloneLinkComponent::s_Awakes;

// A class whose factory the tests take away, as stripping would.
class CloneStrippableComponent : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(CloneStrippableComponent, Tavlo::Component)
public:
    CloneStrippableComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
};

TAVLO_IMPLEMENT_CLASS(CloneLinkComponent, "CloneLinkComponent", "", 1400, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(CloneLinkComponent)
TAVLO_IMPLEMENT_CLASS(CloneStrippableComponent, "CloneStrippableComponent", "", 1401, kClassNone);

namespace
{
// Returns a component that belongs to no game object yet; the caller hands it to MakeGameObject.
// The value marks its source: 10 for R, 11 for A and 12 for B.
CloneLinkComponent* Link(int value)
{
    auto* c = static_cast<CloneLinkComponent*>(
        Object::Produce(TypeOf<CloneLinkComponent>(), 0, kMemBaseObject, kCreateObjectDefault));
    c->m_Value = value;
    return c;
}

// Dereferences without a check, so the game object must already have a transform.
Transform& TransformOf(GameObject* go)
{
    return *go->QueryComponentTransform();
}

CloneLinkComponent* LinkOf(GameObject* go)
{
    return go->QueryComponent<CloneLinkComponent>();
}

// A clone call returns the counterpart of the object it was given. This cast therefore fits when a
// game object was cloned; cloning a component gives back a component.
GameObject* GO(Object* object)
{
    return dynamic_pptr_cast<GameObject>(object);
}

// An eps of 0 demands exact equality, which the tests use where values are copied or added without
// rounding.
void ExpectNearPosition(const Vector3f& a, const Vector3f& b, float eps, const char* what)
{
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

void ExpectSameClonedRotation(const Quaternionf& a, const Quaternionf& b, float eps)
{
    // A quaternion and its negation describe the same rotation. When the dot product is negative
    // one side is flipped: (0, 0, 0, 1) against (0, 0, 0, -1) gives -1, and the two then compare
    // equal.
    const float sign = Dot(a, b) < 0.0F ? -1.0F : 1.0F;
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], sign * b[i], eps) << "rotation component " << i;
}

// Builds a quaternion from an axis and an angle in degrees. It uses half the angle in radians: 90
// degrees about z gives h = 0.785 and the result (0, 0, 0.707, 0.707).
Quaternionf RotationAbout(const Vector3f& axis, float degrees)
{
    // Callers pass axes of any length except zero, such as (1, 2, 0.5), and the formula below
    // needs a unit vector.
    const Vector3f n = Normalize(axis);
    const float h = degrees * 0.017453292F * 0.5F;
    return Quaternionf(n.x * std::sin(h), n.y * std::sin(h), n.z * std::sin(h), std::cos(h));
}

// R (link 0 -> material) with children A (link 1 -> own game object) and C; A has child B
// (link 2 -> sibling C).
class CloneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureMessagesReady();
        CloneLinkComponent::s_Awakes.clear();
        g_Calls.clear();
        m_Material = static_cast<TestNamedObject*>(
            Object::Produce(TypeOf<TestNamedObject>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Material->SetName("Material");
        m_R = MakeGameObject("R", {Link(10)});
        // The second component gives A three in all with its transform, so the order of components
        // in the copy can be checked.
        m_A = MakeGameObject("A", {Link(11), ProduceTestObject<RecordingComponent>("rec")});
        m_B = MakeGameObject("B", {Link(12)});
        m_C = MakeGameObject("C");
        // Only R is listed, since A, B and C become its descendants below and are destroyed along
        // with it.
        m_Roots.push_back(m_R);
        // A is attached before C, which makes A child 0 and C child 1 of R. The tests find the
        // copies by these indices.
        TransformOf(m_A).SetParent(&TransformOf(m_R));
        TransformOf(m_C).SetParent(&TransformOf(m_R));
        TransformOf(m_B).SetParent(&TransformOf(m_A));
        // The three links cover the cases of redirection: an asset outside the hierarchy, the
        // component's own game object, and a game object in another branch of the same tree.
        LinkOf(m_R)->m_Target = m_Material;
        LinkOf(m_A)->m_Owner = m_A;
        LinkOf(m_B)->m_Target = m_C;
        TransformOf(m_A).SetLocalPosition(Vector3f(1, 2, 3));
        // Set to a nonzero value so that the zero expected on the copies shows the flags were
        // reset and not merely left at their default.
        m_R->SetHideFlags(1);
        m_A->SetHideFlags(1);
        // Building the sources may have logged awakes, so the list is emptied again for the test
        // body.
        CloneLinkComponent::s_Awakes.clear();
    }
    void TearDown() override
    {
        for (GameObject* go : m_Roots)
            DestroyGameObject(go);
        // Destroyed after the game objects, because links in the sources and in their copies refer
        // to it.
        DestroySingleObject(m_Material);
    }

    TestNamedObject* m_Material = nullptr;
    GameObject *m_R = nullptr, *m_A = nullptr, *m_B = nullptr, *m_C = nullptr;
    // Game objects that TearDown destroys. A test adds each root it creates, but not a clone
    // placed under a listed root, since that goes down with its parent.
    std::vector<GameObject*> m_Roots;
};

TEST_F(CloneTest, HierarchyReferencesPointAtTheCopies)
{
    GameObject* r = GO(CloneObject(*m_R));
    ASSERT_NE(nullptr, r);
    // Registered right after the null check, so a later ASSERT that leaves the test early does not
    // skip its destruction.
    m_Roots.push_back(r);
    EXPECT_STREQ("R(Clone)", r->GetName());
    ASSERT_EQ(2, TransformOf(r).GetChildrenCount());
    GameObject* a = &TransformOf(r).GetChild(0).GetGameObject();
    GameObject* c = &TransformOf(r).GetChild(1).GetGameObject();
    ASSERT_EQ(1, TransformOf(a).GetChildrenCount());
    GameObject* b = &TransformOf(a).GetChild(0).GetGameObject();
    // Only the object that was passed to the clone call gets the "(Clone)" suffix; its descendants
    // keep their names.
    EXPECT_STREQ("A", a->GetName());
    EXPECT_STREQ("C", c->GetName());
    EXPECT_NE(m_A, a);

    // Internal references point at the copies, the external one is unchanged.
    EXPECT_EQ(m_Material, LinkOf(r)->m_Target.GetPtr());
    EXPECT_EQ(a, LinkOf(a)->m_Owner.GetPtr());
    EXPECT_EQ(c, LinkOf(b)->m_Target.GetPtr());
    EXPECT_EQ(11, LinkOf(a)->m_Value);
    // Component order, back references, hide flags, local values.
    ASSERT_EQ(3, a->GetComponentCount());
    EXPECT_TRUE(a->GetComponentPtrAtIndex(0)->Is<Transform>());
    EXPECT_TRUE(a->GetComponentPtrAtIndex(1)->Is<CloneLinkComponent>());
    EXPECT_TRUE(a->GetComponentPtrAtIndex(2)->Is<RecordingComponent>());
    for (GameObject* go : {r, a, b, c})
    {
        EXPECT_EQ(0, go->GetHideFlags()) << go->GetName();
        for (int i = 0; i < go->GetComponentCount(); ++i)
        {
            // The copied component must name the copy as its owner. A pointer still leading to the
            // source game object would show up here.
            EXPECT_EQ(go, go->GetComponentPtrAtIndex(i)->GetGameObjectPtr());
            EXPECT_EQ(0, go->GetComponentPtrAtIndex(i)->GetHideFlags());
        }
    }
    ExpectNearPosition(Vector3f(1, 2, 3), TransformOf(a).GetLocalPosition(), 0, "local position");
    EXPECT_EQ(nullptr, TransformOf(r).GetParent());
    EXPECT_EQ(&TransformOf(a), TransformOf(b).GetParent());
    EXPECT_EQ("", ValidateHierarchy(TransformOf(r)));

    // Identifiers decrease depth first, each game object before its components.
    std::vector<int> ids;
    // The order r, a, b, c is depth first, because b is a child of a and so comes before a's
    // sibling c.
    for (GameObject* go : {r, a, b, c})
    {
        ids.push_back(go->GetInstanceID());
        for (int i = 0; i < go->GetComponentCount(); ++i)
            ids.push_back(go->GetComponentPtrAtIndex(i)->GetInstanceID());
    }
    // The comparison is strict, so it also fails if two copies share an identifier.
    for (size_t i = 1; i < ids.size(); ++i)
        EXPECT_LT(ids[i], ids[i - 1]) << i;
    // Every copy was awoken (the whole set together): components in the order of their sources'
    // identifiers, the latest made first.
    EXPECT_EQ((std::vector<std::string>{"B 4 at 1,2,3", "A 4 at 1,2,3", "R(Clone) 4 at 0,0,0"}),
              CloneLinkComponent::s_Awakes);
}

TEST_F(CloneTest, ReferencesOutsideTheCopiedSetStay)
{
    // Cloning A by one of its components copies A's subtree; B's reference to C (outside) stays.
    Object* clone = CloneObject(*LinkOf(m_A));
    ASSERT_NE(nullptr, clone);
    // The component was the argument, so the result is its copy, even though the whole game object
    // was copied with it.
    CloneLinkComponent* link = dynamic_pptr_cast<CloneLinkComponent>(clone);
    ASSERT_NE(nullptr, link);
    // The copied game object has no parent, so it is reached through its component and registered
    // as a root.
    GameObject* a = link->GetGameObjectPtr();
    m_Roots.push_back(a);
    EXPECT_STREQ("A(Clone)", a->GetName());
    EXPECT_EQ(a, link->m_Owner.GetPtr());
    GameObject* b = &TransformOf(a).GetChild(0).GetGameObject();
    // C is a sibling of A and lies outside the copied subtree, so the copy of B still refers to
    // the source C.
    EXPECT_EQ(m_C, LinkOf(b)->m_Target.GetPtr());

    // An asset is copied alone.
    const size_t before = Object::GetLoadedObjectCount();
    Object* material = CloneObject(*m_Material);
    EXPECT_EQ(before + 1, Object::GetLoadedObjectCount());
    EXPECT_STREQ("Material(Clone)", material->GetName());
    EXPECT_TRUE(material->Is<TestNamedObject>());
    DestroySingleObject(material);
}

TEST_F(CloneTest, UnderAParentTheCloneIsTheLastChildAndTheParentIsToldOnceAfterAwake)
{
    TestScript* script = ProduceTestObject<TestScript>("P");
    GameObject* p = MakeGameObject("P", {script});
    m_Roots.push_back(p);
    // An existing child makes the position testable: the clone has to land at index 1, after X.
    GameObject* existing = MakeGameObject("X");
    TransformOf(existing).SetParent(&TransformOf(p));
    TransformOf(p).SetLocalPosition(Vector3f(5, 0, 0));
    // Drops what the setup logged, including any notification caused by attaching X, so that only
    // those of the clone are counted.
    g_Calls.clear();

    GameObject* r = GO(CloneObject(*m_R, TransformOf(p), false));
    ASSERT_NE(nullptr, r);
    ASSERT_EQ(2, TransformOf(p).GetChildrenCount());
    EXPECT_EQ(&TransformOf(r), &TransformOf(p).GetChild(1));
    EXPECT_EQ(&TransformOf(p), TransformOf(r).GetParent());
    // Without world position stays the local values are the source's.
    ExpectNearPosition(Vector3f(0, 0, 0), TransformOf(r).GetLocalPosition(), 0, "local position");
    ExpectNearPosition(Vector3f(5, 0, 0), TransformOf(r).GetPosition(), 0, "world position");
    // The copy of A has local position (1, 2, 3), and its only offset parent is P at (5, 0, 0),
    // which gives (6, 2, 3).
    ExpectNearPosition(Vector3f(6, 2, 3), TransformOf(r).GetChild(0).GetPosition(), 0, "child world position");

    EXPECT_EQ("", ValidateHierarchy(TransformOf(p)));
    EXPECT_EQ("", ValidateHierarchy(TransformOf(m_R)));
    int notifications = 0;
    for (const std::string& call : g_Calls)
        notifications += call == "P script OnTransformChildrenChanged" ? 1 : 0;
    EXPECT_EQ(1, notifications);
    // Being the last line in the log places the notification after everything the copies logged
    // while they awoke.
    EXPECT_EQ("P script OnTransformChildrenChanged", g_Calls.empty() ? "" : g_Calls.back());
    // One awake each for the links on R, A and B; C has none.
    EXPECT_EQ(3u, CloneLinkComponent::s_Awakes.size());
}

TEST_F(CloneTest, ACloneUnderAParentInItsOwnTreeSharesTheBlock)
{
    // The parent's block is the source's: growing it moves both.
    TransformOf(m_R).SetHierarchyCapacity(TransformOf(m_R).GetHierarchyCount());
    // The capacity was just cut to the four transforms in use, so there is no room for the two
    // copies of A and B. The block has to grow while the source being cloned lives in it.
    GameObject* a = GO(CloneObject(*m_A, TransformOf(m_R), false));
    ASSERT_NE(nullptr, a);
    ASSERT_EQ(3, TransformOf(m_R).GetChildrenCount());
    EXPECT_EQ(&TransformOf(a), &TransformOf(m_R).GetChild(2));
    // Four transforms of the source tree plus the copies of A and B.
    EXPECT_EQ(6u, TransformOf(m_R).GetHierarchyCount());
    EXPECT_EQ("", ValidateHierarchy(TransformOf(m_R)));
    // Both branches hang under R with the same local values, so the copy of B must stand at the
    // same height as B itself.
    EXPECT_EQ(TransformOf(m_B).GetPosition().y, TransformOf(a).GetChild(0).GetPosition().y);
    EXPECT_EQ(a, LinkOf(a)->m_Owner.GetPtr());
    // C is now in the same tree as the clone but was not part of the copied set, so the reference
    // is not redirected.
    EXPECT_EQ(m_C, LinkOf(&TransformOf(a).GetChild(0).GetGameObject())->m_Target.GetPtr());
}

TEST_F(CloneTest, WorldPositionStaysUnderARotatedNonUniformlyScaledParent)
{
    GameObject* p = MakeGameObject("P");
    m_Roots.push_back(p);
    TransformOf(p).SetLocalPosition(Vector3f(3, -1, 2));
    TransformOf(p).SetLocalRotation(RotationAbout(Vector3f(1, 2, 0.5F), 40));
    // Unequal scale combined with the rotation above is what makes an exact match of the world
    // scale impossible for the clone.
    TransformOf(p).SetLocalScale(Vector3f(2, 1, 0.5F));
    TransformOf(m_R).SetLocalPosition(Vector3f(-2, 4, 1));
    TransformOf(m_R).SetLocalRotation(RotationAbout(Vector3f(0, 1, 1), 25));
    TransformOf(m_R).SetLocalScale(Vector3f(1, 3, 1));

    // With the last argument true the world placement is kept and new local values are worked out
    // under P, instead of copying those of the source.
    GameObject* r = GO(CloneObject(*m_R, TransformOf(p), true));
    ASSERT_NE(nullptr, r);
    ExpectNearPosition(TransformOf(m_R).GetPosition(), TransformOf(r).GetPosition(), 1e-5F, "world position");
    ExpectSameClonedRotation(TransformOf(m_R).GetRotation(), TransformOf(r).GetRotation(), 1e-5F);
    // The scale is the diagonal of the source's world scale seen from the new frame; the shear a
    // rotated, non-uniformly scaled parent would need is dropped.
    const Matrix3x3f world = GetWorldScale(TransformOf(m_R).GetTransformAccess());
    const Matrix3x3f clone = GetWorldScale(TransformOf(r).GetTransformAccess());
    // Takes the largest of the nine absolute differences between the two matrices. The test
    // demands a visible difference, so it pins down the loss of the shear; position and rotation
    // were compared above and must match.
    float largestDifference = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            largestDifference = std::max(largestDifference, std::fabs(world.Get(i, j) - clone.Get(i, j)));
    EXPECT_GT(largestDifference, 1e-3F);
}

TEST_F(CloneTest, InstantiatePlacesTheCloneBeforeAnyAwake)
{
    // The quarter turn sends A's local (1, 2, 3) to (-2, 1, 3), and adding (7, 8, 9) gives (5, 9,
    // 12). The awake log can only hold these numbers if the clone was placed first.
    GameObject* r = GO(InstantiateObject(*m_R, Vector3f(7, 8, 9), RotationAbout(Vector3f(0, 0, 1), 90)));
    ASSERT_NE(nullptr, r);
    m_Roots.push_back(r);
    EXPECT_STREQ("R(Clone)", r->GetName());
    ExpectNearPosition(Vector3f(7, 8, 9), TransformOf(r).GetPosition(), 1e-4F, "position");
    // A (local 1, 2, 3) turned a quarter about z lands at 5, 9, 12 before anything awakes.
    EXPECT_EQ((std::vector<std::string>{"B 4 at 5,9,12", "A 4 at 5,9,12", "R(Clone) 4 at 7,8,9"}),
              CloneLinkComponent::s_Awakes);
}

TEST_F(CloneTest, AnActiveSourceGivesActiveCopiesWhoseBehavioursJoinTheirManager)
{
    GameObject* live = MakeGameObject("live", {ProduceTestObject<TestScript>("s")}, true);
    m_Roots.push_back(live);
    g_Calls.clear();
    GameObject* copy = GO(CloneObject(*live));
    ASSERT_NE(nullptr, copy);
    // The copy has no parent and is a root of its own, so it is registered next to its source.
    m_Roots.push_back(copy);
    EXPECT_TRUE(copy->IsActive());
    // (The test label is not part of the stored form, so the copy's is empty.)
    EXPECT_EQ((std::vector<std::string>{"awake  4", "add "}), g_Calls);
    EXPECT_TRUE(copy->QueryComponent<TestScript>()->m_UpdateNode.IsInList());
}

TEST_F(CloneTest, RectTransformsAwakeBeforePlacingAndKeepTheirWorldRectangle)
{
    GameObject* ui = ProduceTestObject<GameObject>("ui");
    // Made by hand so that the game object has a RectTransform in the place of a plain transform.
    auto* rect = static_cast<UI::RectTransform*>(
        Object::Produce(TypeOf<UI::RectTransform>(), 0, kMemBaseObject, kCreateObjectDefault));
    ui->AddComponentInternal(rect);
    rect->SetSizeDelta(Vector2f(30, 40));
    rect->AwakeFromLoad(kDefaultAwakeFromLoad);
    m_Roots.push_back(ui);
    GameObject* p = MakeGameObject("P");
    m_Roots.push_back(p);
    TransformOf(p).SetLocalPosition(Vector3f(5, 0, 0));

    // Laid out (awake 0) before it is placed, the placement moves the anchored position with it, so
    // the later awake keeps the place.
    GameObject* placed = GO(InstantiateObject(*ui, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1)));
    ASSERT_NE(nullptr, placed);
    m_Roots.push_back(placed);
    auto& placedRect = static_cast<UI::RectTransform&>(TransformOf(placed));
    ExpectNearPosition(Vector3f(1, 2, 3), placedRect.GetPosition(), 0, "position");
    // With no parent the anchored position equals x and y of the requested place; z is not part of
    // it.
    EXPECT_EQ(Vector2f(1, 2), placedRect.GetAnchoredPosition());

    // Under P (at x 5) the copy keeps the source's world rectangle: its anchored position makes up
    // for the parent's offset.
    GameObject* kept = GO(CloneObject(*ui, TransformOf(p), true));
    ASSERT_NE(nullptr, kept);
    auto& keptRect = static_cast<UI::RectTransform&>(TransformOf(kept));
    ExpectNearPosition(Vector3f(0, 0, 0), keptRect.GetPosition(), 0, "world position");
    EXPECT_EQ(Vector2f(-5, 0), keptRect.GetAnchoredPosition());
    // The size of 30 by 40 is kept and centred on the pivot, so the corner lies at -30 / 2 = -15
    // and -40 / 2 = -20.
    EXPECT_EQ(Rectf(-15, -20, 30, 40), keptRect.GetRect());
}

TEST_F(CloneTest, AClassThatCannotBeProducedIsLeftOutAndReferencesToItBecomeNull)
{
    // Regression: a null copy was written into the component list and transferred into.
    CloneStrippableComponent* strippable = static_cast<CloneStrippableComponent*>(
        Object::Produce(TypeOf<CloneStrippableComponent>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_C->AddComponentInternal(strippable);
    // This reference lies inside the copied set, so it would normally be redirected to a copy, and
    // here that copy does not exist.
    LinkOf(m_B)->m_Target = strippable;

    Tavlo::Type& type = TypeInfoContainer<CloneStrippableComponent>::rtti;
    // The factory belongs to the type and is shared by the whole test program, so it is saved here
    // and removed only for the clone call.
    const RTTI::FactoryFunction factory = type.factory;
    type.factory = nullptr;
    LogCapture log;
    GameObject* r = GO(CloneObject(*m_R));
    // Restored before the first ASSERT, which could leave the test early and keep the class
    // unproducible for later tests.
    type.factory = factory;
    ASSERT_NE(nullptr, r);
    m_Roots.push_back(r);

    ASSERT_EQ(1u, log.Count());
    // A result of 0 from find means that the logged text starts with this message; anything after
    // it is ignored.
    EXPECT_EQ(0u, log.Lines()[0].text.find("Could not clone object 'C' of class 'CloneStrippableComponent': the class "
                                           "cannot be created. The clone leaves it out.\n"));
    GameObject* c = &TransformOf(r).GetChild(1).GetGameObject();
    // The list holds just the transform, so the component left out leaves no empty slot behind.
    ASSERT_EQ(1, c->GetComponentCount());
    EXPECT_TRUE(c->GetComponentPtrAtIndex(0)->Is<Transform>());
    GameObject* b = &TransformOf(r).GetChild(0).GetChild(0).GetGameObject();
    // The link must not keep pointing at the source component, which would tie the clone to the
    // original hierarchy.
    EXPECT_TRUE(LinkOf(b)->m_Target.IsNull());
}
} // namespace
