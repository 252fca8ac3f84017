// Character controllers: moves that stop at walls and climb steps with the transform following the
// capsule's centre, their settings' corrections and messages, colliders of their own object never
// hit, root motion, and the kit controller going with the component.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RootMotionMessage.h"

namespace
{
class CharacterControllerTest : public PhysicsObjectsTest
{
protected:
    void TearDown() override
    {
        PhysicsObjectsTest::TearDown();
        EXPECT_EQ(CharacterController::GetControllerCount(), 0u);
    }
    CharacterController& Controller(GameObject& go)
    {
        EXPECT_NE(AddComponent(go, "CharacterController"), nullptr);
        CharacterController& controller = *go.QueryComponent<CharacterController>();
        // Added to an object that draws nothing it wraps a radius of 0.5.
        EXPECT_EQ(controller.GetRadius(), 0.5f);
        controller.SetRadius(0.3f);
        return controller;
    }
    static Vector3f Position(const GameObject& go) { return go.QueryComponentTransform()->GetPosition(); }
};

// Ground top at 0; a wall face at x = 3; a step 0.2 high from x = -2 towards -x.
TEST_F(CharacterControllerTest, MovesStopAtAWallClimbALowStepAndTheTransformFollowsTheCentre)
{
    Box(Object("Ground", Vector3f(0, -0.5f, 0)), Vector3f(40, 1, 40));
    Box(Object("Wall", Vector3f(3.5f, 2, 0)), Vector3f(1, 4, 2));
    Box(Object("Step", Vector3f(-3, 0.1f, 0)), Vector3f(2, 0.2f, 2));
    // The capsule's centre 1 above the transform: its bottom stands on the transform.
    GameObject& go = Object("Walker", Vector3f(0, 0.1f, 0));
    CharacterController& controller = Controller(go);
    controller.SetCenter(Vector3f(0, 1, 0));
    ASSERT_NE(controller.GetController(), nullptr);
    EXPECT_EQ(controller.GetShape()->userData, static_cast<Collider*>(&controller));

    int flags = 0;
    for (int i = 0; i < 50; ++i)
        flags = controller.Move(Vector3f(0.1f, -0.1f, 0));
    EXPECT_EQ(flags, CharacterController::kCollidedSides | CharacterController::kCollidedBelow);
    EXPECT_TRUE(controller.IsGrounded());
    EXPECT_NEAR(Position(go).x, 3.0f - 0.3f - 0.08f, 0.01f);
    EXPECT_NEAR(Position(go).y, 0.08f, 0.01f);
    const Vector3f centre = controller.GetWorldCenterPosition();
    EXPECT_NEAR(float(controller.GetController()->getPosition().y), centre.y, 1e-4f);

    for (int i = 0; i < 60; ++i)
        flags = controller.Move(Vector3f(-0.1f, -0.1f, 0));
    EXPECT_EQ(flags, CharacterController::kCollidedBelow);
    EXPECT_LT(Position(go).x, -2.5f);
    EXPECT_NEAR(Position(go).y, 0.2f + 0.08f, 0.01f);

    // Moving the transform teleports the capsule.
    go.QueryComponentTransform()->SetPosition(Vector3f(0, 5, 0));
    EXPECT_NEAR(float(controller.GetController()->getPosition().y), 6.0f, 1e-4f);
    // Disabled, it has no kit controller and does not move.
    controller.SetEnabled(false);
    EXPECT_EQ(controller.GetController(), nullptr);
    EXPECT_EQ(controller.Move(Vector3f(1, 0, 0)), 0);
    EXPECT_EQ(Position(go).x, 0.0f);
}

TEST_F(CharacterControllerTest, SettingsAreCorrectedWithTheirMessagesAndUnsoundOnesMakeNoController)
{
    GameObject& go = Object("Walker", Vector3f(0, 5, 0));
    CharacterController& controller = Controller(go);
    struct Case
    {
        float offset;
        float stored;
        const char* message;
    };
    for (const Case& c : {Case{-1.0f, 0.0f, "Step offset can't be negative"},
                          Case{5.0f, 2.0f, "Step offset can't be greater than the height of the character controller"},
                          Case{0.5f, 0.5f, nullptr}})
    {
        LogCapture log;
        controller.SetStepOffset(c.offset);
        EXPECT_EQ(controller.GetStepOffset(), c.stored);
        EXPECT_EQ(c.message != nullptr, log.Text().find(c.message != nullptr ? c.message : "@") != std::string::npos)
            << log.Text();
    }
    {
        LogCapture log;
        controller.SetIsTrigger(true);
        EXPECT_FALSE(controller.GetIsTrigger());
        EXPECT_NE(log.Text().find("A Character Controller cannot be a trigger."), std::string::npos);
    }
    // Under scale (2, 1, 1): radius 0.6, cylinder 2 - 1.2.
    go.QueryComponentTransform()->SetLocalScale(Vector3f(2, 1, 1));
    EXPECT_NEAR(controller.GetGlobalExtents().x, 0.6f, 1e-6f);
    EXPECT_NEAR(controller.GetGlobalExtents().y, 0.8f, 1e-6f);
    EXPECT_NEAR(controller.GetController()->getRadius(), 0.6f, 1e-6f);
    go.QueryComponentTransform()->SetLocalScale(Vector3f(1, 1, 1));

    // No skin: no controller. A step offset of 2 over a capsule squashed to 1 high: none either.
    {
        LogCapture log;
        controller.SetSkinWidth(0.0f);
        controller.Create(nullptr);
        EXPECT_EQ(controller.GetController(), nullptr);
        EXPECT_NE(log.Text().find("Skin Width must be positive."), std::string::npos) << log.Text();
    }
    controller.SetSkinWidth(0.08f);
    controller.SetStepOffset(2.0f);
    go.QueryComponentTransform()->SetLocalScale(Vector3f(1, 0.5f, 1));
    {
        LogCapture log;
        controller.Create(nullptr);
        EXPECT_EQ(controller.GetController(), nullptr);
        EXPECT_NE(log.Text().find("Step Offset must be less or equal to 0.4 + 0.3 * 2"), std::string::npos)
            << log.Text();
    }
    go.QueryComponentTransform()->SetLocalScale(Vector3f(1, 1, 1));
    controller.Create(nullptr);
    EXPECT_NE(controller.GetController(), nullptr);
}

TEST_F(CharacterControllerTest, ItsOwnObjectsCollidersAreNeverHitAndRootMotionMovesIt)
{
    Box(Object("Ground", Vector3f(0, -0.5f, 0)), Vector3f(40, 1, 40));
    GameObject& go = Object("Walker", Vector3f(0, 1.1f, 0));
    CharacterController& controller = Controller(go);
    // A box on a child, right in the way: passed through.
    GameObject& child = Object("Shield", Vector3f(1, 1.1f, 0), &go);
    Box(child, Vector3f(0.5f, 2, 2));
    for (int i = 0; i < 20; ++i)
        controller.Move(Vector3f(0.1f, -0.05f, 0));
    EXPECT_NEAR(Position(go).x - 0.0f, 2.0f, 0.01f);

    RootMotionData motion;
    motion.m_DeltaPosition = Vector3f(0, 0, 0.5f);
    motion.m_TargetRotation = Quaternionf(0, 0.70710678f, 0, 0.70710678f);
    motion.m_GravityWeight = 1.0f;
    const Vector3f before = Position(go);
    EXPECT_TRUE(SendRootMotion(controller, motion));
    EXPECT_NEAR(Position(go).z - before.z, 0.5f, 1e-4f);
    EXPECT_NEAR(go.QueryComponentTransform()->GetRotation().y, 0.70710678f, 1e-5f);
    controller.SetEnabled(false);
    RootMotionData ignored;
    ignored.m_DeltaPosition = Vector3f(0, 0, 1);
    EXPECT_FALSE(SendRootMotion(controller, ignored));
}
// SimpleMove on the ground goes 3 a second along x and leaves y to gravity; off the ledge at x = 5
// it keeps its momentum while it falls, and landing stops the fall.
TEST_F(CharacterControllerTest, SimpleMoveWalksAtItsSpeedAndKeepsItsMomentumOffALedge)
{
    TimeManager::SetFrameStep(0.02);
    auto frame = [] { GetTimeManager().Update(); };
    frame();
    ASSERT_FLOAT_EQ(GetTimeManager().GetDeltaTime(), 0.02f);
    Box(Object("Ledge", Vector3f(0, -0.5f, 0)), Vector3f(10, 1, 10));
    Box(Object("Floor", Vector3f(0, -10.5f, 0)), Vector3f(100, 1, 100));
    GameObject& go = Object("Walker", Vector3f(3, 1.08f, 0));
    CharacterController& controller = Controller(go);
    // The first call is not grounded yet: it only falls onto the ground.
    frame();
    EXPECT_TRUE(controller.SimpleMove(Vector3f(3, 100, 0)));
    EXPECT_NEAR(Position(go).x, 3.0f, 1e-4f);
    for (int i = 0; i < 10; ++i)
    {
        frame();
        EXPECT_TRUE(controller.SimpleMove(Vector3f(3, 100, 0)));
    }
    EXPECT_NEAR(Position(go).x, 3.6f, 1e-3f);
    EXPECT_NEAR(Position(go).y, 1.08f, 0.01f);
    EXPECT_NEAR(controller.GetVelocity().x, 3.0f, 1e-2f);
    // Past the ledge, airborne: the speed given no longer steers, the last grounded one carries on.
    int airborne = 0;
    float lastX = Position(go).x;
    for (int i = 0; i < 100 && airborne < 10; ++i)
    {
        frame();
        if (!controller.SimpleMove(Vector3f(airborne > 0 ? -3.0f : 3.0f, 0, 0)))
        {
            ++airborne;
            EXPECT_NEAR(Position(go).x - lastX, 0.06f, 1e-3f);
        }
        lastX = Position(go).x;
    }
    EXPECT_EQ(airborne, 10);
    EXPECT_LT(Position(go).y, 1.0f);
    EXPECT_LT(controller.GetVelocity().y, -1.0f);
    for (int i = 0; i < 200 && !controller.IsGrounded(); ++i)
    {
        frame();
        controller.SimpleMove(Vector3f(0, 0, 0));
    }
    EXPECT_TRUE(controller.IsGrounded());
    EXPECT_NEAR(Position(go).y, -10.0f + 1.08f, 0.01f);
    TimeManager::SetFrameStep(0.0);
}

// Walking +x along lanes of the ground (top at 0), each with one obstacle from x = 1: steps of 0.2
// and 0.5 under a step offset of 0.3, ramps of 30 and 60 degrees under a slope limit of 45, and a
// wall turned 45 degrees about y that the walker slides along.
TEST_F(CharacterControllerTest, StepsSlopesAndATurnedWallAgainstTheOffsetAndTheLimit)
{
    Box(Object("Ground", Vector3f(0, -0.5f, 0)), Vector3f(60, 1, 60));
    const auto ramp = [&](const char* name, float degrees, float z)
    {
        const float theta = degrees * float(M_PI) / 180.0f;
        GameObject& go = Object(name, Vector3f(1 + 3 * std::cos(theta) + 0.1f * std::sin(theta),
                                               3 * std::sin(theta) - 0.1f * std::cos(theta), z));
        go.QueryComponentTransform()->SetRotation(Quaternionf(0, 0, std::sin(theta / 2), std::cos(theta / 2)));
        Box(go, Vector3f(6, 0.2f, 2));
    };
    Box(Object("Low step", Vector3f(3, 0.1f, 0)), Vector3f(4, 0.2f, 2));
    Box(Object("High step", Vector3f(3, 0.25f, 5)), Vector3f(4, 0.5f, 2));
    ramp("Gentle ramp", 30.0f, 10);
    ramp("Steep ramp", 60.0f, 15);
    GameObject& wall = Object("Turned wall", Vector3f(3, 2, 20));
    wall.QueryComponentTransform()->SetRotation(
        Quaternionf(0, std::sin(float(M_PI) / 8), 0, std::cos(float(M_PI) / 8)));
    Box(wall, Vector3f(0.5f, 4, 10));

    const int below = CharacterController::kCollidedBelow, sides = CharacterController::kCollidedSides;
    const struct
    {
        float z;
        float minX, maxX, minY, maxY;
        int flags;
    } cases[] = {
        {0, 2.5f, 10.0f, 0.27f, 0.29f, below},          // climbs the low step and walks on it
        {5, 0.6f, 0.7f, 0.07f, 0.09f, sides | below},   // stopped by the high one
        {10, 2.5f, 10.0f, 1.0f, 10.0f, below},          // walks up the gentle ramp
        {15, 0.0f, 1.3f, 0.0f, 0.5f, below | sides},    // held at the foot of the steep one
        {20, 1.0f, 10.0f, 0.07f, 0.09f, sides | below}, // slides along the turned wall
    };
    for (const auto& c : cases)
    {
        GameObject& go = Object("Walker", Vector3f(0, 0.1f, c.z));
        CharacterController& controller = Controller(go);
        controller.SetCenter(Vector3f(0, 1, 0));
        ASSERT_NE(controller.GetController(), nullptr);
        int flags = 0;
        for (int i = 0; i < 40; ++i)
            flags = controller.Move(Vector3f(0.1f, -0.1f, 0));
        const Vector3f at = Position(go);
        EXPECT_GE(at.x, c.minX) << c.z;
        EXPECT_LE(at.x, c.maxX) << c.z;
        EXPECT_GE(at.y, c.minY) << c.z;
        EXPECT_LE(at.y, c.maxY) << c.z;
        EXPECT_EQ(flags, c.flags) << c.z;
        if (c.z == 20)
        {
            // Along the wall, on its near side: a radius and the skin off its face (half width 0.25).
            const Vector3f normal(std::sqrt(0.5f), 0, -std::sqrt(0.5f));
            EXPECT_GT(std::fabs(at.z - c.z), 0.5f);
            EXPECT_NEAR(Dot(at - Vector3f(3, 0, 20), normal), -(0.25f + 0.3f + 0.08f), 0.03f);
        }
        controller.SetEnabled(false);
    }
}

// A controller of version 1 stored a slope limit of 60: it loads as 45; the current form keeps 60.
struct StoredControllerV1
{
    float slopeLimit = 60.0f;
    static const char* GetTypeString() { return "CharacterController"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(slopeLimit, "m_SlopeLimit");
    }
};

TEST_F(CharacterControllerTest, AnOldStoredSlopeLimitLoadsAtMost45)
{
    GameObject& go = Object("Walker", Vector3f(0, 5, 0));
    CharacterController& controller = Controller(go);
    StoredControllerV1 old;
    const TypeTree tree = StoredLayoutOf(old);
    BlockedBytes bytes(WriteStreamed<false>(old));
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, int64_t(bytes.Length()), kNoTransferInstructionFlags)
        .InitRead(bytes.Cacher(), 0, bytes.Length());
    controller.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
    EXPECT_EQ(controller.GetSlopeLimit(), 45.0f);
    EXPECT_EQ(controller.GetRadius(), 0.3f); // missing fields keep their values

    controller.SetSlopeLimit(60.0f);
    TypeTree current;
    GenerateTypeTree(static_cast<::Object&>(controller), current, kNoTransferInstructionFlags);
    const std::string layout = TransferTest::DescribeTree(current);
    size_t at = 0;
    for (const char* field : {"float m_Height", "float m_Radius", "float m_SlopeLimit", "float m_StepOffset",
                              "float m_SkinWidth", "float m_MinMoveDistance", "Vector3f m_Center"})
    {
        const size_t found = layout.find(field, at);
        EXPECT_NE(found, std::string::npos) << field << "\n" << layout;
        at = found == std::string::npos ? at : found;
    }
    EXPECT_EQ(controller.GetSlopeLimit(), 60.0f);
}

// The current stored form, every field written.
struct StoredController
{
    float height = 3.0f, radius = 0.4f, slopeLimit = 30.0f, stepOffset = 0.2f, skinWidth = 0.05f,
          minMoveDistance = 0.002f;
    Vector3f center = Vector3f(0, 0.5f, 0);
    static const char* GetTypeString() { return "CharacterController"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(slopeLimit, "m_SlopeLimit");
        transfer.Transfer(stepOffset, "m_StepOffset");
        transfer.Transfer(skinWidth, "m_SkinWidth");
        transfer.Transfer(minMoveDistance, "m_MinMoveDistance");
        transfer.Transfer(center, "m_Center");
    }
};

// Stored sizes that were not finite reached the kit's description: a NaN slope limit became a
// cosine of 0, so the controller climbed any slope, and a NaN height or centre left no controller
// and only "Uncaught error". Each now takes its default with an error naming it, the others keep
// their stored values, and the controller is made; the setters refuse such values likewise.
TEST_F(CharacterControllerTest, StoredSizesThatAreNotFiniteTakeTheirDefaults)
{
    struct Case
    {
        const char* name;
        float StoredController::*field;
        float (CharacterController::*get)() const;
        float fallback;
    };
    const Case cases[] = {
        {"Height", &StoredController::height, &CharacterController::GetHeight, 2.0f},
        {"Radius", &StoredController::radius, &CharacterController::GetRadius, 0.3f},
        {"Slope Limit", &StoredController::slopeLimit, &CharacterController::GetSlopeLimit, 45.0f},
        {"Step Offset", &StoredController::stepOffset, &CharacterController::GetStepOffset, 0.3f},
        {"Skin Width", &StoredController::skinWidth, &CharacterController::GetSkinWidth, 0.08f},
        {"Min Move Distance", &StoredController::minMoveDistance, &CharacterController::GetMinMoveDistance, 0.001f},
    };
    const StoredController sound;
    for (const Case& c : cases)
        for (const float bad : {NAN, INFINITY})
        {
            GameObject& go = Object("Walker", Vector3f(0, 5, 0));
            CharacterController& controller = Controller(go);
            StoredController stored;
            stored.*c.field = bad;
            const TypeTree tree = StoredLayoutOf(stored);
            BlockedBytes bytes(WriteStreamed<false>(stored));
            SafeBinaryRead reader;
            reader.Init(tree.Root(), 0, int64_t(bytes.Length()), kNoTransferInstructionFlags)
                .InitRead(bytes.Cacher(), 0, bytes.Length());
            controller.VirtualRedirectTransfer(reader);
            reader.GetCachedReader().End();
            LogCapture log;
            controller.CheckConsistency();
            controller.AwakeFromLoad(kDefaultAwakeFromLoad);
            EXPECT_EQ((controller.*c.get)(), c.fallback) << c.name << " " << bad;
            for (const Case& other : cases)
            {
                if (&other != &c)
                {
                    EXPECT_EQ((controller.*other.get)(), sound.*other.field) << other.name;
                }
            }
            ASSERT_EQ(log.Count(), 1u) << log.Text();
            EXPECT_EQ(log.Lines()[0].text.rfind(std::string(c.name) + " of a Character Controller must be a finite "
                                                                      "number.",
                                                0),
                      0u)
                << log.Text();
            ASSERT_NE(controller.GetController(), nullptr) << c.name;
            EXPECT_TRUE(std::isfinite(controller.GetController()->getSlopeLimit()));
            EXPECT_NEAR(controller.GetController()->getSlopeLimit(),
                        std::cos(controller.GetSlopeLimit() * float(M_PI) / 180.0f), 1e-6f);
        }
    // A centre that is not finite, stored or set, is refused the same way.
    GameObject& go = Object("Centred", Vector3f(0, 5, 0));
    CharacterController& controller = Controller(go);
    const float before[] = {controller.GetHeight(),     controller.GetRadius(),    controller.GetSlopeLimit(),
                            controller.GetStepOffset(), controller.GetSkinWidth(), controller.GetMinMoveDistance()};
    LogCapture log;
    controller.SetCenter(Vector3f(0, NAN, 0));
    controller.SetHeight(NAN);
    controller.SetRadius(INFINITY);
    controller.SetSlopeLimit(NAN);
    controller.SetStepOffset(NAN);
    controller.SetSkinWidth(-INFINITY);
    controller.SetMinMoveDistance(NAN);
    EXPECT_EQ(log.Count(), 7u) << log.Text();
    const float after[] = {controller.GetHeight(),     controller.GetRadius(),    controller.GetSlopeLimit(),
                           controller.GetStepOffset(), controller.GetSkinWidth(), controller.GetMinMoveDistance()};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_EQ(controller.GetCenter().y, 0.0f);
    EXPECT_NEAR(controller.GetController()->getPosition().y, 5.0, 1e-6);
}
} // namespace
