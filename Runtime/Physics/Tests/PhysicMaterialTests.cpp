// Physic materials: their two numberings of combine modes, the values they refuse, the default
// material's values in the SDK's material 0, a stored form read under its old name, and a collider
// that bounces off the ground on a bouncy material.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Older data spelled the bounciness "bouncyness".
struct StoredOldMaterial
{
    // The numbers differ from each other, so a value read into the wrong field shows up, and 0.25,
    // 0.5 and 0.75 are exact in binary, so the test can compare them with EXPECT_EQ. The combine
    // modes here are in the stored numbering: 1 is minimum, 3 maximum.
    float dynamicFriction = 0.25f, staticFriction = 0.5f, bouncyness = 0.75f;
    int frictionCombine = 1, bounceCombine = 3;
    static const char* GetTypeString() { return "PhysicMaterial"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(dynamicFriction, "dynamicFriction");
        transfer.Transfer(staticFriction, "staticFriction");
        // This misspelled name is the point of the struct: the reader has to match it to the
        // material's bounciness.
        transfer.Transfer(bouncyness, "bouncyness");
        transfer.Transfer(frictionCombine, "frictionCombine");
        transfer.Transfer(bounceCombine, "bounceCombine");
    }
};

// Tests hand whatever they create to the two lists below, and TearDown destroys it. An object
// destroyed earlier by a test must also leave its list, or it would be destroyed twice.
class PhysicMaterialTest : public PhysicsManagerTest
{
protected:
    void TearDown() override
    {
        // Game objects go first, so no collider still refers to a material when the materials are
        // destroyed.
        for (GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        for (PhysicMaterial* material : m_Materials)
            DestroySingleObject(material);
        // The base fixture is torn down last, after the objects that live in its physics scene.
        PhysicsManagerTest::TearDown();
    }
    // Makes a material with default values and registers it for TearDown. The name "Ice" matters:
    // the log messages and the names of private copies are checked against it.
    PhysicMaterial& Material()
    {
        auto* material = static_cast<PhysicMaterial*>(
            ::Object::Produce(TypeOf<PhysicMaterial>(), 0, kMemBaseObject, kCreateObjectDefault));
        material->Reset();
        material->SetName("Ice");
        // Waking comes after Reset, so the material wakes with its default values in place; the
        // tests rely on a kit material existing from here on.
        material->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Materials.push_back(material);
        return *material;
    }
    std::vector<GameObject*> m_Objects;
    std::vector<PhysicMaterial*> m_Materials;
};

TEST_F(PhysicMaterialTest, CombineModesRefusedValuesAndTheKitMaterial)
{
    PhysicMaterial& material = Material();
    // An assertion, since the loop below dereferences this pointer.
    ASSERT_NE(material.GetPxMaterial(), nullptr);
    struct Case
    {
        int script, kit;
    };
    // Scripts: 0 average, 1 multiply, 2 minimum, 3 maximum; stored and the kit: 0, 2, 1, 3.
    for (const Case c : {Case{1, physx::PxCombineMode::eMULTIPLY}, Case{2, physx::PxCombineMode::eMIN},
                         Case{3, physx::PxCombineMode::eMAX}, Case{7, physx::PxCombineMode::eAVERAGE}})
    {
        SCOPED_TRACE(c.script);
        material.SetFrictionCombine(c.script);
        material.SetBounceCombine(c.script);
        EXPECT_EQ(material.GetPxMaterial()->getFrictionCombineMode(), c.kit);
        EXPECT_EQ(material.GetPxMaterial()->getRestitutionCombineMode(), c.kit);
        // Mode 2 goes out as the kit's minimum and must read back as 2, not as the stored 1. Mode
        // 7 is out of range: it falls back to average and reads back as 0.
        EXPECT_EQ(material.GetFrictionCombine(), c.script > 3 ? 0 : c.script);
    }
    LogCapture log;
    material.SetBounciness(1.5f);
    // Values out of range are clamped to the nearest bound rather than ignored: 1.5 gives 1 and
    // -0.1 gives 0.
    EXPECT_EQ(material.GetBounciness(), 1.0f);
    material.SetBounciness(-0.1f);
    EXPECT_EQ(material.GetBounciness(), 0.0f);
    material.SetDynamicFriction(-2.0f);
    EXPECT_EQ(material.GetDynamicFriction(), 0.0f);
    // The kit material receives the clamped value too, not the -2 passed in.
    EXPECT_EQ(material.GetPxMaterial()->getDynamicFriction(), 0.0f);
    // The message quotes the refused value, not the clamped one, with the object's name and six
    // decimals.
    EXPECT_NE(log.Text().find("Physics material Ice cannot have bounciness = 1.500000"), std::string::npos)
        << log.Text();
    EXPECT_NE(log.Text().find("Physics material Ice cannot have bounciness = -0.100000"), std::string::npos);
    EXPECT_NE(log.Text().find("Physics material Ice cannot have dynamicFriction = -2.000000"), std::string::npos);
}

TEST_F(PhysicMaterialTest, TheOldNameIsReadAndTheDefaultMaterialFillsMaterialZero)
{
    PhysicMaterial& material = Material();
    StoredOldMaterial old;
    // The layout and the bytes are both made from the same old struct, so the reader sees
    // consistent data that names the field "bouncyness".
    const TypeTree tree = StoredLayoutOf(old);
    BlockedBytes bytes(WriteStreamed<false>(old));
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, int64_t(bytes.Length()), kNoTransferInstructionFlags)
        .InitRead(bytes.Cacher(), 0, bytes.Length());
    material.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
    EXPECT_EQ(material.GetBounciness(), 0.75f);
    // The default dynamic friction is 0.6, so 0.25 can only have come from the stored data.
    EXPECT_EQ(material.GetDynamicFriction(), 0.25f);
    EXPECT_EQ(material.GetFrictionCombine(), 2); // stored 1, minimum

    // As the project's default material its values reach the SDK's material 0 when it wakes.
    m_Manager->SetDefaultMaterialInstanceID(material.GetInstanceID());
    material.AwakeFromLoad(kDefaultAwakeFromLoad);
    // The reference stays in use to the end of the test: material 0 is rewritten in place, not
    // replaced.
    physx::PxMaterial& zero = *m_Manager->GetDefaultPxMaterial();
    EXPECT_EQ(zero.getRestitution(), 0.75f);
    EXPECT_EQ(zero.getStaticFriction(), 0.5f);
    EXPECT_EQ(zero.getFrictionCombineMode(), physx::PxCombineMode::eMIN);
    // Its bounciness follows, its friction does not.
    material.SetBounciness(0.5f);
    material.SetDynamicFriction(0.9f);
    EXPECT_EQ(zero.getRestitution(), 0.5f);
    EXPECT_EQ(zero.getDynamicFriction(), 0.25f);
    // Clearing the ID before TearDown keeps the manager from naming a destroyed material, and
    // setting up again puts the default values back into material 0.
    m_Manager->SetDefaultMaterialInstanceID(0);
    m_Manager->SetupDefaultMaterial();
    EXPECT_EQ(zero.getRestitution(), 0.0f);
}

// A box dropped onto the ground bounces back up on a bouncy material (combined by the higher mode)
// and stays down on the default one.
TEST_F(PhysicMaterialTest, ABoxOnABouncyMaterialBouncesOffTheGround)
{
    GetTimeManager().SetFixedDeltaTime(0.02f);
    GameObject& ground = CreateGameObjectWithHideFlags("Ground", true, 0, "Transform", "BoxCollider", nullptr);
    m_Objects.push_back(&ground);
    // The ground is centred on the origin and 1 high, so its top is at y = 0.5 and a unit box
    // rests with its centre at 1.0.
    ground.QueryComponent<BoxCollider>()->SetSize(Vector3f(40, 1, 40));
    PhysicMaterial& bouncy = Material();
    bouncy.SetBounciness(1.0f);
    // Maximum takes the box's 1.0 over the ground's 0. Averaging would give 0.5, a rebound of a
    // quarter of the 3 m fall, to about 1.75, and miss the limit of 3 below.
    bouncy.SetBounceCombine(3);
    for (const bool onBouncy : {false, true})
    {
        SCOPED_TRACE(onBouncy);
        GameObject& go = CreateGameObjectWithHideFlags("Box", true, 0, "Transform", nullptr);
        m_Objects.push_back(&go);
        // The first box stays in the scene during the second pass, so the two are placed 10 m
        // apart.
        go.QueryComponentTransform()->SetPosition(Vector3f(onBouncy ? 5.0f : -5.0f, 4, 0));
        ASSERT_NE(AddComponent(go, "BoxCollider"), nullptr);
        ASSERT_NE(AddComponent(go, "Rigidbody"), nullptr);
        BoxCollider& box = *go.QueryComponent<BoxCollider>();
        if (onBouncy)
            box.SetMaterial(bouncy.GetInstanceID());
        // The shape must carry the right material at once, before any step has run.
        EXPECT_EQ(box.GetShape()->getMaterial(), onBouncy ? bouncy.GetPxMaterial() : m_Manager->GetDefaultPxMaterial());
        float highest = 0.0f;
        bool landed = false;
        // 150 steps of 0.02 s are 3 s, enough for the fall and the whole first rebound.
        for (int i = 0; i < 150; ++i)
        {
            m_Manager->FixedUpdate();
            const float y = go.QueryComponentTransform()->GetPosition().y;
            landed = landed || y < 1.1f;
            // Heights count only after landing; otherwise the start at y = 4 would pass for a
            // bounce.
            if (landed)
                highest = std::max(highest, y);
        }
        if (onBouncy)
            EXPECT_GT(highest, 3.0f);
        else
            EXPECT_LT(highest, 1.1f);
    }
}

// A ball dropped 2 m onto a ground box rises again to e^2 times the drop, e the two bouncinesses
// combined by the ball's mode (the ground averages, and the higher mode of the two decides).
TEST_F(PhysicMaterialTest, ABallReboundsToTheCombinedBouncinessSquaredTimesTheDrop)
{
    GetTimeManager().SetFixedDeltaTime(0.02f);
    struct Case
    {
        float ball, ground;
        int scriptMode; // 0 average, 1 multiply, 2 minimum, 3 maximum
        // Worked out by hand from the two bouncinesses and the mode, for example (1.0 + 0.5) / 2 =
        // 0.75.
        float combined;
    };
    // The pair 0.5 and 0.8 tells minimum (0.5) from multiply (0.4), which 1.0 and 0.5 cannot, as
    // both give 0.5.
    const Case cases[] = {{1.0f, 0.5f, 0, 0.75f}, {1.0f, 0.5f, 1, 0.5f}, {1.0f, 0.5f, 2, 0.5f}, {1.0f, 0.5f, 3, 1.0f},
                          {0.0f, 0.5f, 1, 0.0f},  {0.0f, 0.5f, 3, 0.5f}, {0.5f, 0.8f, 2, 0.5f}, {0.5f, 0.8f, 0, 0.65f}};
    const float drop = 2.0f, radius = 0.25f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.ball << " on " << c.ground << " mode " << c.scriptMode);
        PhysicMaterial& groundMaterial = Material();
        groundMaterial.SetBounciness(c.ground);
        PhysicMaterial& ballMaterial = Material();
        ballMaterial.SetBounciness(c.ball);
        ballMaterial.SetBounceCombine(c.scriptMode);
        GameObject& ground = CreateGameObjectWithHideFlags("Ground", true, 0, "Transform", "BoxCollider", nullptr);
        m_Objects.push_back(&ground);
        // Lowers the 1 m high box by half its height, so its top is at y = 0.
        ground.QueryComponentTransform()->SetPosition(Vector3f(0, -0.5f, 0));
        ground.QueryComponent<BoxCollider>()->SetSize(Vector3f(10, 1, 10));
        ground.QueryComponent<BoxCollider>()->SetMaterial(groundMaterial.GetInstanceID());
        GameObject& ball = CreateGameObjectWithHideFlags("Ball", true, 0, "Transform", nullptr);
        m_Objects.push_back(&ball);
        // The drop is measured from the ball's underside: the centre starts at 2.25, the underside
        // at 2.
        ball.QueryComponentTransform()->SetPosition(Vector3f(0, drop + radius, 0));
        ASSERT_NE(AddComponent(ball, "SphereCollider"), nullptr);
        ball.QueryComponent<SphereCollider>()->SetRadius(radius);
        ball.QueryComponent<SphereCollider>()->SetMaterial(ballMaterial.GetInstanceID());
        ASSERT_NE(AddComponent(ball, "Rigidbody"), nullptr);
        const Rigidbody& body = *ball.QueryComponent<Rigidbody>();
        bool landed = false, rising = false;
        float apex = 0.0f;
        for (int i = 0; i < 200; ++i)
        {
            m_Manager->FixedUpdate();
            const float y = ball.QueryComponentTransform()->GetPosition().y - radius;
            const float velocity = body.GetVelocity().y;
            landed = landed || y < 0.05f;
            // An upward velocity counts only after landing, and the apex is taken only from then
            // on, so the fall itself never enters it.
            rising = rising || (landed && velocity > 0.0f);
            if (rising)
                apex = std::max(apex, y);
            // Once the ball has fallen below half its apex the first rebound is over, and the
            // remaining steps can be skipped.
            if (rising && velocity < 0.0f && y < 0.5f * apex)
                break;
        }
        // Without this check a ball that never reached the ground would pass the case with
        // combined bounciness 0, since its apex stays 0.
        EXPECT_TRUE(landed);
        // The rebound speed is e times the impact speed and height goes with the square of speed:
        // e = 0.75 gives 0.5625 * 2 = 1.125 m.
        const float expected = c.combined * c.combined * drop;
        // The tolerance is 5 percent, but at least 2 cm, so that an expected height of 0 still
        // leaves some room.
        EXPECT_NEAR(apex, expected, std::max(0.05f * expected, 0.02f));
        // The next case builds its ground and ball in the same places, so this pair must go first.
        // The materials wait for TearDown.
        DestroyObjectHighLevel(&ball);
        DestroyObjectHighLevel(&ground);
        // Removes the two entries just destroyed, which were the last added, so TearDown does not
        // destroy them again.
        m_Objects.resize(m_Objects.size() - 2);
    }
}

// A private copy carries the values (in the stored numbering) and the owner, is made once per
// owner, and a collider reading its material twice gets the same copy on its shape.
TEST_F(PhysicMaterialTest, PrivateCopiesAreNamedForTheirSourceAndKeptByTheirOwner)
{
    PhysicMaterial& ice = Material();
    ice.SetFrictionCombine(1); // multiply, stored 2
    ice.SetBounceCombine(3);
    ice.SetDynamicFriction(0.05f);
    ice.SetStaticFriction(0.1f);
    ice.SetBounciness(0.25f);
    GameObject& go = CreateGameObjectWithHideFlags("Puck", true, 0, "Transform", "BoxCollider", nullptr);
    m_Objects.push_back(&go);
    BoxCollider& box = *go.QueryComponent<BoxCollider>();

    // Without a material the copy has the default values.
    PhysicMaterial* fresh = PhysicMaterial::GetInstantiatedMaterial(nullptr, box);
    ASSERT_NE(fresh, nullptr);
    m_Materials.push_back(fresh);
    EXPECT_STREQ(fresh->GetName(), "Default (Instance)");
    EXPECT_EQ(fresh->GetOwnerInstanceID(), box.GetInstanceID());
    EXPECT_EQ(fresh->GetDynamicFriction(), 0.6f);
    EXPECT_NE(fresh->GetPxMaterial(), nullptr);
    // Asking with a copy that the collider already owns returns that copy; the owner's ID is what
    // tells it from a shared material.
    EXPECT_EQ(PhysicMaterial::GetInstantiatedMaterial(fresh, box), fresh);
    // Making copies leaves the source without an owner: 0 marks a shared material.
    EXPECT_EQ(ice.GetOwnerInstanceID(), 0);

    box.SetMaterial(ice.GetInstanceID());
    PhysicMaterial* own = box.GetInstantiatedMaterial();
    ASSERT_NE(own, nullptr);
    m_Materials.push_back(own);
    ASSERT_NE(own, &ice);
    EXPECT_STREQ(own->GetName(), "Ice (Instance)");
    EXPECT_EQ(box.GetInstantiatedMaterial(), own);
    // The collider now refers to its copy instead of the shared material, which is why the second
    // call above finds the copy and makes no other.
    EXPECT_EQ(box.GetMaterialInstanceID(), own->GetInstanceID());
    EXPECT_EQ(box.GetShape()->getMaterial(), own->GetPxMaterial());
    PhysicMaterial::PhysicMaterialDesc copied, source;
    own->DumpDesc(copied);
    ice.DumpDesc(source);
    // The record holds the stored numbering, so the script's multiply, 1, appears as 2.
    EXPECT_EQ(copied.frictionCombine, 2);
    EXPECT_EQ(copied.bounceCombine, 3);
    EXPECT_EQ(copied.dynamicFriction, 0.05f);
    EXPECT_EQ(copied.staticFriction, 0.1f);
    EXPECT_EQ(copied.bounciness, 0.25f);
    EXPECT_EQ(own->GetPxMaterial()->getFrictionCombineMode(), physx::PxCombineMode::eMULTIPLY);
    EXPECT_EQ(own->GetPxMaterial()->getRestitution(), 0.25f);

    // Another owner gets a copy of its own, even of a copy.
    GameObject& other = CreateGameObjectWithHideFlags("Other", true, 0, "Transform", "BoxCollider", nullptr);
    m_Objects.push_back(&other);
    // The source is owned by the first box, not by this collider, so it is copied again and the
    // suffix is added a second time.
    PhysicMaterial* second = PhysicMaterial::GetInstantiatedMaterial(own, *other.QueryComponent<BoxCollider>());
    ASSERT_NE(second, nullptr);
    m_Materials.push_back(second);
    EXPECT_NE(second, own);
    EXPECT_STREQ(second->GetName(), "Ice (Instance) (Instance)");

    // Loading a record takes the values and leaves the kit material as it was.
    PhysicMaterial::PhysicMaterialDesc desc;
    desc.bounciness = 0.75f;
    desc.frictionCombine = 3;
    own->LoadDesc(desc);
    EXPECT_EQ(own->GetBounciness(), 0.75f);
    // Maximum is 3 in both numberings, so the record's value reads back unchanged.
    EXPECT_EQ(own->GetFrictionCombine(), 3);
    // Still the 0.25 copied from the source, although the object itself now says 0.75.
    EXPECT_EQ(own->GetPxMaterial()->getRestitution(), 0.25f);
}
} // namespace
