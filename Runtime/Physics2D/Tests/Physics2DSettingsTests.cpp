// The 2D settings: clamping setters and what they push to the solver, gravity waking, the layer
// matrix operations and their refusals, the stored form (short matrices completed, old field
// names) and the world they make.
#include <cstring>

#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using Physics2DSettingsTest = Physics2DFixture;

// Setters store the clamped value and some also write the solver's globals, in places in another
// form, so both sides are checked.
TEST_F(Physics2DSettingsTest, SettersClampAndPushTheSolverTuning)
{
    Physics2DSettings& s = GetPhysics2DSettings();
    s.SetVelocityIterations(0);
    EXPECT_EQ(1, s.GetVelocityIterations());
    s.SetPositionIterations(-7);
    EXPECT_EQ(1, s.GetPositionIterations());
    s.SetMinPenetrationForPenalty(5.0f);
    EXPECT_EQ(1.0f, s.GetMinPenetrationForPenalty());
    EXPECT_EQ(1.0f, b2_polygonRadius);
    s.SetMaxTranslationSpeed(5.0f);
    EXPECT_EQ(5.0f, s.GetMaxTranslationSpeed());
    EXPECT_EQ(25.0f, b2_maxTranslationSquared);
    s.SetTimeToSleep(0.0f);
    EXPECT_EQ(0.0001f, s.GetTimeToSleep());
    EXPECT_EQ(0.0001f, b2_timeToSleep);
    s.SetBaumgarteScale(std::nanf(""));
    // A NaN ends at the lower limit rather than being stored; a clamp that only tests for value <
    // limit would let it through, as that comparison is false.
    EXPECT_EQ(0.0001f, s.GetBaumgarteScale());
    s.SetMaxRotationSpeed(180.0f);
    // Set in degrees, held by the solver in radians: 180 becomes pi, and its square, about 9.8696,
    // must be renewed with it.
    EXPECT_FLOAT_EQ(3.14159265f, b2_maxRotation);
    EXPECT_NEAR(9.8696f, b2_maxRotationSquared, 1e-4f);
    s.SetAngularSleepTolerance(90.0f);
    EXPECT_FLOAT_EQ(1.5707963f, b2_angularSleepTolerance);
    s.SetContactArrowScale(0.0f);
    EXPECT_EQ(0.1f, s.GetContactArrowScale());
    s.SetContactArrowScale(3.0f);
    EXPECT_EQ(1.0f, s.GetContactArrowScale());

    // A reset keeps the default skin, whatever the stored penetration said.
    s.Reset();
    // The radius was 1 after the penetration setter above, so this shows that Reset writes to the
    // solver and not only to the stored settings.
    EXPECT_EQ(0.01f, b2_polygonRadius);
    EXPECT_EQ(8, s.GetVelocityIterations());
    EXPECT_EQ(Vector2f(0.0f, -9.81f), s.GetGravity());
}

TEST_F(Physics2DSettingsTest, NonZeroGravityWakesOnlyDynamicBodiesThatFeelIt)
{
    Rigidbody2D& feels = MakeBody(Vector3f(0, 0, 0));
    Rigidbody2D& floats = MakeBody(Vector3f(5, 0, 0));
    Rigidbody2D& kinematic = MakeBody(Vector3f(10, 0, 0));
    floats.SetGravityScale(0.0f);
    kinematic.SetBodyType(Rigidbody2D::kKinematic);
    for (Rigidbody2D* body : {&feels, &floats, &kinematic})
        body->Sleep();

    // Zero gravity comes first: the world takes the new value, but a sleeping body has nothing to
    // react to and stays asleep.
    GetPhysics2DSettings().SetGravity(Vector2f(0.0f, 0.0f));
    EXPECT_FALSE(feels.IsAwake());
    EXPECT_EQ(b2Vec2(0.0f, 0.0f), GetPhysicsWorld2D()->GetGravity());

    // Of the three, one has a scale of 0 and one is kinematic, which gravity does not move, so
    // only the first has a reason to wake.
    GetPhysics2DSettings().SetGravity(Vector2f(0.0f, -1.0f));
    EXPECT_TRUE(feels.IsAwake());
    EXPECT_FALSE(floats.IsAwake());
    EXPECT_FALSE(kinematic.IsAwake());
    EXPECT_EQ(b2Vec2(0.0f, -1.0f), GetPhysicsWorld2D()->GetGravity());
}

TEST_F(Physics2DSettingsTest, LayerMatrixOperationsAndTheirRefusals)
{
    Physics2DSettings& s = GetPhysics2DSettings();
    s.IgnoreLayerCollision(3, 5, true);
    // A pair is kept in both rows: ignoring 3 and 5 clears bit 5 of row 3, giving 0xFFFFFFDF, and
    // bit 3 of row 5, giving 0xFFFFFFF7.
    EXPECT_EQ(~(1u << 5), s.GetLayerCollisionMask(3));
    EXPECT_EQ(~(1u << 3), s.GetLayerCollisionMask(5));
    EXPECT_TRUE(s.GetIgnoreLayerCollision(5, 3));
    s.IgnoreLayerCollision(3, 5, false);
    EXPECT_FALSE(s.GetIgnoreLayerCollision(3, 5));
    // Unlike IgnoreLayerCollision this writes one row only: row 7 still has bit 2 set, although
    // row 2 is now 0.
    s.SetLayerCollisionMask(2, 0);
    EXPECT_EQ(0u, s.GetLayerCollisionMask(2));
    EXPECT_EQ(0xFFFFFFFFu, s.GetLayerCollisionMask(7));

    // Lambdas without captures convert to plain function pointers, so the settings come in as a
    // parameter. A refused read gives the permissive answer: false for ignored, all bits set for
    // the mask.
    struct Refusal
    {
        void (*call)(Physics2DSettings&);
        const char* message;
    };
    const Refusal refusals[] = {
        {[](Physics2DSettings& p) { p.IgnoreLayerCollision(0, 32, true); },
         "Failed IgnoreLayerCollision : layer numbers must be between 0 and 31"},
        {[](Physics2DSettings& p) { EXPECT_FALSE(p.GetIgnoreLayerCollision(-1, 0)); },
         "Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31"},
        {[](Physics2DSettings& p) { p.SetLayerCollisionMask(32, 0); },
         "Failed SetLayerCollisionMask : layer numbers must be between 0 and 31"},
        {[](Physics2DSettings& p) { EXPECT_EQ(0xFFFFFFFFu, p.GetLayerCollisionMask(-1)); },
         "Failed GetLayerCollisionMask : layer numbers must be between 0 and 31"},
    };
    for (const Refusal& refusal : refusals)
    {
        // A new capture for each case, so that a message logged by an earlier one cannot satisfy
        // the search.
        LogCapture log;
        refusal.call(s);
        EXPECT_NE(std::string::npos, log.Text().find(refusal.message)) << log.Text();
    }
    // None of the refused calls may have changed a row; only row 2 differs, from the write above.
    for (int layer = 0; layer < 32; ++layer)
    {
        if (layer != 2)
        {
            EXPECT_EQ(0xFFFFFFFFu, s.GetLayerCollisionMask(layer)) << layer;
        }
    }
}

TEST_F(Physics2DSettingsTest, StoredFormRoundTripsAndShortMatricesAreCompleted)
{
    Physics2DSettings& s = GetPhysics2DSettings();
    s.SetGravity(Vector2f(1.5f, -3.0f));
    s.SetVelocityIterations(12);
    s.SetChangeStopsCallbacks(true);
    s.IgnoreLayerCollision(1, 9, true);
    const std::vector<uint8_t> bytes = TransferTest::Write(s);

    auto* copy = static_cast<Physics2DSettings*>(
        Object::Produce(TypeOf<Physics2DSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(TransferTest::Read(*copy, bytes));
    EXPECT_EQ(bytes, TransferTest::Write(*copy));
    EXPECT_EQ(Vector2f(1.5f, -3.0f), copy->GetGravity());
    EXPECT_EQ(12, copy->GetVelocityIterations());
    EXPECT_TRUE(copy->GetChangeStopsCallbacks());
    EXPECT_TRUE(copy->GetIgnoreLayerCollision(9, 1));

    // The same data with a 20-row matrix: rows 20..31 collide with everything once loaded.
    std::vector<uint8_t> shortMatrix(bytes.begin(), bytes.end() - 4 * 32 - 4);
    // Cutting 4 * 32 + 4 bytes takes off the 32 rows and their count, which works only while the
    // matrix is the last thing stored. A count of 20 and 20 rows follow in its place.
    TransferTest::AppendInt32(shortMatrix, 20);
    for (int row = 0; row < 20; ++row)
        TransferTest::AppendInt32(shortMatrix, int32_t(0x0F0F0F0F));
    ASSERT_TRUE(TransferTest::Read(*copy, shortMatrix));
    copy->CheckConsistency();
    ASSERT_EQ(32u, copy->GetLayerCollisionMatrixRows());
    EXPECT_EQ(0x0F0F0F0Fu, copy->GetLayerCollisionMask(19));
    EXPECT_EQ(0xFFFFFFFFu, copy->GetLayerCollisionMask(31));
    DestroySingleObject(copy);
}

TEST_F(Physics2DSettingsTest, OlderFieldNamesAreRead)
{
    Physics2DSettings& s = GetPhysics2DSettings();
    s.SetQueriesHitTriggers(false);
    s.SetQueriesStartInColliders(false);
    s.SetChangeStopsCallbacks(true);
    const std::vector<uint8_t> bytes = TransferTest::Write(s);
    TypeTree tree;
    GenerateTypeTree(s, tree, kNoTransferInstructionFlags);
    // Only the names in the tree change; the bytes stay as written. The reader finds fields by
    // name, so the data now looks as if stored under the former names.
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
    {
        if (strcmp(it.Name(), "m_QueriesHitTriggers") == 0)
            tree.AssignNameString(it, "m_RaycastsHitTriggers");
        else if (strcmp(it.Name(), "m_QueriesStartInColliders") == 0)
            tree.AssignNameString(it, "m_RaycastsStartInColliders");
        else if (strcmp(it.Name(), "m_ChangeStopsCallbacks") == 0)
            tree.AssignNameString(it, "m_DeleteStopsCallbacks");
    }
    // Both query flags were stored as false. Version 1 therefore yields false, while version 2
    // keeps the true that a new object starts with. The callbacks flag is found under its former
    // name in both.
    struct Case
    {
        int version;
        bool queryFlags;
    };
    // Version 1 reads the query flags under their former names; later versions ignore those.
    for (const Case c : {Case{1, false}, Case{2, true}})
    {
        tree.GetNode(0).m_Version = int16_t(c.version);
        auto* copy = static_cast<Physics2DSettings*>(
            Object::Produce(TypeOf<Physics2DSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_TRUE(TransferTest::SafeReadObject(*copy, tree, bytes));
        EXPECT_EQ(c.queryFlags, copy->GetQueriesHitTriggers()) << c.version;
        EXPECT_EQ(c.queryFlags, copy->GetQueriesStartInColliders()) << c.version;
        EXPECT_TRUE(copy->GetChangeStopsCallbacks()) << c.version;
        DestroySingleObject(copy);
    }
}

TEST_F(Physics2DSettingsTest, WorldIsRenewedOnlyWhenBareAndCleanupClearsTheLoopSlots)
{
    b2World* first = GetPhysicsWorld2D();
    GetPhysics2DSettings().SetGravity(Vector2f(0.0f, -2.0f));
    Rigidbody2D& body = MakeBody(Vector3f(0, 0, 0));
    RecreatePhysicsWorld2D();
    EXPECT_EQ(first, GetPhysicsWorld2D());

    DestroyObjectHighLevel(&body.GetGameObject());
    m_GameObjects.clear();
    GetPhysics2DSettings().SetGravity(Vector2f(0.0f, -4.0f));
    RecreatePhysicsWorld2D();
    ASSERT_NE(nullptr, GetPhysicsWorld2D());
    // A bare world still has one body, so bare does not mean a count of 0. Comparing the address
    // with the first would prove nothing, as a new world may be given the same one.
    EXPECT_EQ(1, GetPhysicsWorld2D()->GetBodyCount());
    EXPECT_EQ(b2Vec2(0.0f, -4.0f), GetPhysicsWorld2D()->GetGravity());

    EXPECT_NE(nullptr, gPlayerLoopCallbacks.FixedUpdatePhysics2DFixedUpdate);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.PreUpdatePhysics2DUpdate);
    CleanupPhysicsManager2D();
    EXPECT_EQ(nullptr, GetPhysicsWorld2D());
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.FixedUpdatePhysics2DFixedUpdate);
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.PreUpdatePhysics2DUpdate);
    // Sets the manager up again, as code that runs after this test may rely on it.
    InitializePhysicsManager2D();
}
} // namespace
