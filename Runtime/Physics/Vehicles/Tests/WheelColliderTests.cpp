// Wheel colliders: how they make, reuse, rebuild and remove their body's vehicle, what they write
// into it, and what the scripts read back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Physics/Vehicles/Tests/VehiclesTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// NaN is unequal to itself, so no test compares against it directly: a stored NaN is checked with
// std::isnan, and the vehicle's side by the default that takes its place.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

// Slots are handed out from 0 upwards while the vehicle grows by a rebuild for each new wheel.
// Destroying a wheel only disables its slot, so the vehicle's address, its size of four and the
// other wheels' indices stay as they are until the last wheel goes.
TEST_F(VehiclesManagerTest, FourWheelsFillSlotsInOrderAndAFreedSlotIsReusedWithoutARebuild)
{
    GameObject& car = Object("Car", Vector3f(0, 2, 0));
    Rigidbody& body = Body(car, 1000.0f);
    const Vector3f places[4] = {Vector3f(-1, 0, 1), Vector3f(1, 0, 1), Vector3f(-1, 0, -1), Vector3f(1, 0, -1)};
    // The fifth entry is for the wheel that replaces wheels[1]. After that replacement wheels[1]
    // points at a destroyed object, which is why the last loop names 0, 2, 3 and 4.
    WheelCollider* wheels[5] = {};
    // Starting at null makes the first pass check that a vehicle exists at all; each later pass
    // checks that the address differs from the pass before.
    void* previous = nullptr;
    for (int i = 0; i < 4; ++i)
    {
        wheels[i] = &WheelAt(car, places[i]);
        EXPECT_EQ(wheels[i]->GetWheelIndex(), i);
        // Created once and rebuilt three times, always at index 0.
        EXPECT_NE(body.GetVehicle(), previous) << i;
        EXPECT_EQ(VehicleOf(body)->getNbWheels(), uint32_t(i + 1));
        previous = body.GetVehicle();
    }
    EXPECT_EQ(GetVehicleCount(), 1u);
    EXPECT_EQ(body.GetVehicleIndex(), 0);
    EXPECT_EQ(VehicleOf(body)->getNbWheels(), 4u);
    // Mass 1000 over four wheels placed symmetrically about the centre of mass.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(wheels[i]->GetSprungMass(), 250.0f, 1e-3f) << i;

    void* before = body.GetVehicle();
    // Fetched while the wheel is still alive, since the pointer to it can't be followed once it is
    // destroyed. The game object outlives its component and takes the new wheel at the same place.
    GameObject& second = wheels[1]->GetGameObject();
    DestroyObjectHighLevel(wheels[1]);
    EXPECT_EQ(body.GetVehicle(), before);
    EXPECT_TRUE(VehicleOf(body)->mWheelsSimData.getIsWheelDisabled(1));
    // Filter data of all zeros is the mark of a removed wheel: the raycast pre-filter answers
    // eNONE for such a query, so the slot's ray can't hit anything.
    EXPECT_EQ(VehicleOf(body)->mWheelsSimData.getSceneQueryFilterData(1), physx::PxFilterData());
    wheels[4] = &Wheel(second);
    EXPECT_EQ(wheels[4]->GetWheelIndex(), 1);
    EXPECT_EQ(body.GetVehicle(), before);
    // A reused slot has to point at the new wheel. The tire function reads its friction curve
    // through the shader data, and a pointer left from the old wheel would lead into a destroyed
    // object.
    EXPECT_EQ(VehicleOf(body)->mWheelsDynData.getUserData(1), wheels[4]);
    EXPECT_EQ(VehicleOf(body)->mWheelsDynData.getTireForceShaderData(1), &wheels[4]->GetForwardFriction());

    // The last wheel takes the vehicle with it.
    for (int i : {0, 2, 3, 4})
        DestroyObjectHighLevel(wheels[i]);
    EXPECT_EQ(body.GetVehicle(), nullptr);
    EXPECT_EQ(body.GetVehicleIndex(), -1);
    EXPECT_EQ(GetVehicleCount(), 0u);
    EXPECT_EQ(GetNumVehicleWheels(), 0u);
}

// The limit holds per body. The wheel over it stays a component without a slot, at index -1, and
// the vehicle of twenty goes on unchanged.
TEST_F(VehiclesManagerTest, ATwentyFirstWheelIsRefusedAndTheOthersStayLive)
{
    GameObject& car = Object("Car", Vector3f(0, 2, 0));
    Rigidbody& body = Body(car, 500.0f);
    // Ten rows of two: x alternates between -1 and 1, and z runs from -5 to 4, as i = 19 gives x =
    // 1 and z = 9 - 5 = 4.
    for (int i = 0; i < 20; ++i)
        WheelAt(car, Vector3f(float(i % 2) * 2 - 1, 0, float(i / 2) - 5));
    // Capturing starts after the twenty accepted wheels, so the lines checked below come from the
    // refused one alone.
    LogCapture log;
    WheelCollider& extra = WheelAt(car, Vector3f(0, 0, 6));
    EXPECT_EQ(extra.GetWheelIndex(), -1);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines()[0].type, kLogTypeError);
    for (const LogCapture::Line& line : log.Lines())
        EXPECT_EQ(line.type, kLogTypeError) << line.text;
    EXPECT_NE(log.Text().find("Could not create wheel collider.  Maximum number of wheels per actor is 20."),
              std::string::npos)
        << log.Text();
    EXPECT_EQ(VehicleOf(body)->getNbWheels(), 20u);
    for (uint32_t w = 0; w < 20; ++w)
        EXPECT_FALSE(VehicleOf(body)->mWheelsSimData.getIsWheelDisabled(w));
    // Slots are counted per vehicle, rounded up to a multiple of four. Twenty needs no rounding; a
    // vehicle of 21 wheels would have counted 24.
    EXPECT_EQ(GetNumVehicleWheels(), 20u);
}

// A wheel belongs to the body found on its own object or above it. With no body it has no vehicle,
// its setters have nothing to write to and its getters read zero; with a new parent it changes
// vehicles by itself.
TEST_F(VehiclesManagerTest, AWheelWithoutABodyWarnsAndAReparentedWheelMovesToTheNewBodysVehicle)
{
    GameObject& loose = Object("Loose", Vector3f(0, 0, 0));
    {
        LogCapture log;
        WheelCollider& wheel = Wheel(loose);
        EXPECT_EQ(wheel.GetWheelIndex(), -1);
        EXPECT_NE(log.Text().find("WheelCollider requires an attached Rigidbody to function."), std::string::npos)
            << log.Text();
        ASSERT_FALSE(log.Lines().empty());
        EXPECT_EQ(log.Lines()[0].type, kLogTypeWarning);
        // Nothing of a vehicle while not live.
        wheel.SetMotorTorque(100.0f);
        wheel.SetSteerAngle(10.0f);
        EXPECT_EQ(wheel.GetMotorTorque(), 0.0f);
        EXPECT_EQ(wheel.GetSteerAngle(), 0.0f);
        EXPECT_FALSE(wheel.IsGrounded());
        WheelHit hit;
        EXPECT_FALSE(wheel.GetGroundHit(hit));
    }
    GameObject& a = Object("A", Vector3f(0, 2, 0));
    GameObject& b = Object("B", Vector3f(10, 2, 0));
    Rigidbody& bodyA = Body(a, 100.0f);
    Rigidbody& bodyB = Body(b, 100.0f);
    // The order matters for the checks below: this wheel takes slot 0 of A's vehicle and the next
    // one slot 1, the slot that is later found disabled.
    WheelCollider& stays = WheelAt(a, Vector3f(1, 0, 0));
    WheelCollider& moves = WheelAt(a, Vector3f(-1, 0, 0));
    EXPECT_EQ(moves.GetRigidbody(), &bodyA);
    EXPECT_EQ(VehicleOf(bodyA)->getNbWheels(), 2u);
    // Changing the parent is enough to move the wheel: it gives up slot 1 on A and, as B has no
    // vehicle yet, one is made in which it takes slot 0.
    moves.GetGameObject().QueryComponentTransform()->SetParent(b.QueryComponentTransform());
    EXPECT_EQ(moves.GetRigidbody(), &bodyB);
    EXPECT_EQ(moves.GetWheelIndex(), 0);
    ASSERT_NE(bodyB.GetVehicle(), nullptr);
    EXPECT_EQ(VehicleOf(bodyB)->mWheelsDynData.getUserData(0), &moves);
    // A's vehicle is not rebuilt for the wheel that is left; the slot given up is only disabled.
    EXPECT_TRUE(VehicleOf(bodyA)->mWheelsSimData.getIsWheelDisabled(1));
    EXPECT_EQ(stays.GetRigidbody(), &bodyA);
    EXPECT_EQ(GetVehicleCount(), 2u);
}

// Vehicle indices stay dense: the last vehicle fills the gap, so removing index 0 of three turns
// index 2 into 0 and leaves index 1 alone. Tags are made from the index, so the moved vehicle
// needs new ones.
TEST_F(VehiclesManagerTest, RemovingTheFirstOfThreeVehiclesMovesTheLastIntoItsIndexAndRetagsIt)
{
    Rigidbody* bodies[3];
    WheelCollider* wheels[3];
    for (int i = 0; i < 3; ++i)
    {
        GameObject& car = Object("Car", Vector3f(float(i) * 10, 2, 0));
        // The box gives the body a shape whose query filter data can carry the vehicle's tag;
        // without it only the wheels would have one.
        Box(car, Vector3f(1, 1, 1));
        bodies[i] = &Body(car, 100.0f);
        wheels[i] = &WheelAt(car, Vector3f(0, -1, 0));
        EXPECT_EQ(bodies[i]->GetVehicleIndex(), i);
    }
    UpdateVehicles(0.02f);
    physx::PxShape* shape = bodies[2]->GetGameObject().QueryComponent<BoxCollider>()->GetShape();
    ASSERT_NE(shape, nullptr);
    // The tag is the index plus one, in the upper 16 bits of word2: index 2 gives 3. Zero is left
    // to mean no vehicle, so an untagged wheel doesn't take an untagged shape for part of its own
    // car.
    EXPECT_EQ(shape->getQueryFilterData().word2 >> 16, 3u);
    DestroyObjectHighLevel(wheels[0]);
    EXPECT_EQ(bodies[0]->GetVehicleIndex(), -1);
    EXPECT_EQ(bodies[2]->GetVehicleIndex(), 0);
    EXPECT_EQ(GetVehicle(0), bodies[2]->GetVehicle());
    // Only the moved vehicle is pending. Until the next update its shapes and wheels still carry
    // the tag of index 2.
    EXPECT_EQ(GetDirtyVehicleCount(), 1u);
    UpdateVehicles(0.02f);
    // The lower half of word2 holds other bits, such as 0x10 for a disabled shape, so the tag is
    // compared on the upper half only.
    const uint32_t low = shape->getQueryFilterData().word2 & 0xFFFF;
    EXPECT_EQ(shape->getQueryFilterData().word2, (1u << 16) | low);
    EXPECT_EQ(VehicleOf(*bodies[2])->mWheelsSimData.getSceneQueryFilterData(0).word2 >> 16, 1u);
    EXPECT_EQ(VehicleOf(*bodies[1])->mWheelsSimData.getSceneQueryFilterData(0).word2 >> 16, 2u);
}

TEST_F(VehiclesManagerTest, SettersStoreClampedValuesAndTheVehicleTakesTheScaledOnes)
{
    GameObject& car = Object("Car", Vector3f(0, 2, 0));
    Body(car, 1000.0f);
    WheelCollider& wheel = WheelAt(car, Vector3f(0, 0, 0));
    // The reference is kept through the whole test, which works because setters write into the
    // existing vehicle. Adding a second wheel here would rebuild the vehicle and leave the
    // reference dangling.
    physx::PxVehicleNoDrive& vehicle = *VehicleOf(*wheel.GetRigidbody());

    struct Steer
    {
        float set, read;
    };
    // Angles are in degrees and limited to a full turn either way: 400 reads back as 360 and -400
    // as -360. NaN reads as 0.
    for (const Steer& s : {Steer{400.0f, 360.0f}, Steer{-400.0f, -360.0f}, Steer{kNaN, 0.0f}, Steer{0.000005f, 0.0f},
                           Steer{20.0f, 20.0f}})
    {
        wheel.SetSteerAngle(s.set);
        EXPECT_NEAR(wheel.GetSteerAngle(), s.read, 1e-3f) << s.set;
    }
    // The vehicle holds radians, and it gets the limited value: 400 becomes 360 degrees, or 2 pi.
    wheel.SetSteerAngle(400.0f);
    EXPECT_NEAR(vehicle.getSteerAngle(0), 2.0f * float(M_PI), 1e-5f);

    // Mass and damping have a small positive floor in place of zero. A massless wheel would have
    // no moment of inertia to divide its torque by.
    wheel.SetMass(0.0f);
    EXPECT_EQ(wheel.GetMass(), 0.00001f);
    wheel.SetWheelDampingRate(0.0f);
    EXPECT_EQ(wheel.GetWheelDampingRate(), 0.001f);
    // A mass of 20 is what the moment of inertia below is worked out with: 0.5 * 20 * 0.5 * 0.5 =
    // 2.5.
    wheel.SetMass(20.0f);

    // The field keeps its sign while the vehicle takes the magnitude, so the value read back is
    // -0.5 and the wheel rolls on 0.5.
    wheel.SetRadius(-0.5f);
    EXPECT_EQ(wheel.GetRadius(), -0.5f);
    EXPECT_FLOAT_EQ(vehicle.mWheelsSimData.getWheelData(0).mRadius, 0.5f);
    EXPECT_FLOAT_EQ(vehicle.mWheelsSimData.getWheelData(0).mMOI, 0.5f * 20.0f * 0.25f);
    // A scale change reaches the vehicle without a call on the wheel. The radius uses the size of
    // the y scale: 0.5 * 2 = 1, whatever the signs.
    wheel.GetGameObject().QueryComponentTransform()->SetLocalScale(Vector3f(1, -2, 1));
    EXPECT_FLOAT_EQ(vehicle.mWheelsSimData.getWheelData(0).mRadius, 1.0f);
    wheel.GetGameObject().QueryComponentTransform()->SetLocalScale(Vector3f(1, 1, 1));
    // Compression and droop add up to the whole travel, which is kept at 0.00001 or more, so a
    // distance of zero doesn't leave the suspension without any travel.
    wheel.SetSuspensionDistance(0.0f);
    const physx::PxVehicleSuspensionData& tiny = vehicle.mWheelsSimData.getSuspensionData(0);
    EXPECT_FLOAT_EQ(tiny.mMaxCompression + tiny.mMaxDroop, 0.00001f);
    wheel.SetSuspensionDistance(0.3f);

    // A wheel turning at 2 pi radians per second turns at 60 rpm.
    vehicle.mWheelsDynData.setWheelRotationSpeed(0, 6.2831855f);
    EXPECT_FLOAT_EQ(wheel.GetRpm(), 60.0f);

    LogCapture log;
    // A speed threshold of zero and a step count of zero are each refused with one logged line,
    // hence the count of two.
    wheel.ConfigureVehicleSubsteps(0.0f, 5, 1);
    wheel.ConfigureVehicleSubsteps(5.0f, 0, 1);
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_NE(log.Text().find("Invalid configuration of vehicle substeps."), std::string::npos);
    // Accepted: 8 substeps below a speed of 10 and 2 above it, so 3 gives 8 and 12 gives 2. The
    // log count staying at two shows that this call reported nothing.
    wheel.ConfigureVehicleSubsteps(10.0f, 8, 2);
    EXPECT_EQ(vehicle.mWheelsSimData.getSubStepCount(3.0f), 8u);
    EXPECT_EQ(vehicle.mWheelsSimData.getSubStepCount(12.0f), 2u);
    EXPECT_EQ(log.Count(), 2u);
}

// A target position outside [0, 1] reached the live wheel unclamped: a negative compression or a
// droop past the travel.
TEST_F(VehiclesManagerTest, ATargetPositionOutsideTheTravelIsClampedForTheVehicleButKeptInTheField)
{
    GameObject& car = Object("Car", Vector3f(0, 2, 0));
    Body(car, 1000.0f);
    WheelCollider& wheel = WheelAt(car, Vector3f(0, 0, 0));
    const physx::PxVehicleNoDrive& vehicle = *VehicleOf(*wheel.GetRigidbody());
    struct Case
    {
        float target, compression, droop;
    };
    // The target is the share of the 0.3 travel that lies below the rest place. For 0.25, droop is
    // 0.25 * 0.3 = 0.075 and compression the other 0.225; 1.5 counts as 1 and -0.5 as 0.
    for (const Case& c : {Case{1.5f, 0.0f, 0.3f}, Case{-0.5f, 0.3f, 0.0f}, Case{0.25f, 0.225f, 0.075f}})
    {
        wheel.SetSuspensionSpring(JointSpring{35000.0f, 4500.0f, c.target});
        EXPECT_EQ(wheel.GetSuspensionSpring().targetPosition, c.target);
        const physx::PxVehicleSuspensionData& s = vehicle.mWheelsSimData.getSuspensionData(0);
        EXPECT_NEAR(s.mMaxCompression, c.compression, 1e-6f) << c.target;
        EXPECT_NEAR(s.mMaxDroop, c.droop, 1e-6f) << c.target;
        // The rest place lies below the wheel's centre by the compression: for a target of 0.25
        // that is 0.75 * 0.3 = 0.225 down.
        const float expectedCentreY = -(1.0f - std::clamp(c.target, 0.0f, 1.0f)) * 0.3f;
        EXPECT_NEAR(vehicle.mWheelsSimData.getWheelCentreOffset(0).y, expectedCentreY, 1e-5f) << c.target;
    }
    wheel.SetSuspensionSpring(JointSpring{35000.0f, 4500.0f, 1.5f});
    // The setter leaves the field as given; the consistency check is what limits the stored value
    // itself, from 1.5 to 1.
    wheel.CheckConsistency();
    EXPECT_EQ(wheel.GetSuspensionSpring().targetPosition, 1.0f);
}

// A NaN stored in a wheel's radius, mass, spring or distance went into the vehicle as NaN.
TEST_F(VehiclesManagerTest, NaNStoredValuesReachTheVehicleAsTheirDefaults)
{
    GameObject& car = Object("Car", Vector3f(0, 2, 0));
    Body(car, 1000.0f);
    WheelCollider& wheel = WheelAt(car, Vector3f(0, 0, 0));
    const physx::PxVehicleNoDrive& vehicle = *VehicleOf(*wheel.GetRigidbody());
    wheel.SetRadius(kNaN);
    wheel.SetSuspensionSpring(JointSpring{kNaN, kNaN, kNaN});
    wheel.SetSuspensionDistance(kNaN);
    wheel.SetForceAppPointDistance(kNaN);
    // One more setter call with a good value, after which the NaN fields still must not show up in
    // the vehicle.
    wheel.SetCenter(Vector3f(0, 0, 0));
    // The field keeps its NaN; the default is put in only on the way to the vehicle.
    EXPECT_TRUE(std::isnan(wheel.GetRadius()));
    const physx::PxVehicleWheelData& w = vehicle.mWheelsSimData.getWheelData(0);
    const physx::PxVehicleSuspensionData& s = vehicle.mWheelsSimData.getSuspensionData(0);
    EXPECT_FLOAT_EQ(w.mRadius, 0.5f);
    EXPECT_FLOAT_EQ(w.mMOI, 0.5f * 20.0f * 0.25f);
    EXPECT_FLOAT_EQ(s.mSpringStrength, 35000.0f);
    EXPECT_FLOAT_EQ(s.mSpringDamperRate, 4500.0f);
    // Distance and target were both NaN and are read as 0.3 and 0.5, which splits the travel into
    // 0.15 up and 0.15 down.
    EXPECT_FLOAT_EQ(s.mMaxCompression, 0.15f);
    EXPECT_FLOAT_EQ(s.mMaxDroop, 0.15f);
    EXPECT_TRUE(vehicle.mWheelsSimData.getWheelCentreOffset(0).isFinite());
    EXPECT_TRUE(vehicle.mWheelsSimData.getTireForceAppPointOffset(0).isFinite());
    EXPECT_TRUE(std::isfinite(s.mSprungMass));
}

// Mass and layer changes go straight into the live vehicle, while a third wheel makes a new one.
// The rebuild carries over each wheel's rotation speed and angle but not its drive torque.
TEST_F(VehiclesManagerTest, TheBodysMassAndLayerReachTheWheelsAndARebuildKeepsTheWheelsSpin)
{
    GameObject& car = Object("Car", Vector3f(0, 2, 0));
    Rigidbody& body = Body(car, 1000.0f);
    // A braced list is evaluated from left to right, so the first wheel gets slot 0 and the second
    // slot 1, as the checks by slot below expect.
    WheelCollider* wheels[3] = {&WheelAt(car, Vector3f(-1, 0, 1)), &WheelAt(car, Vector3f(1, 0, 1)), nullptr};
    body.SetMass(2000.0f);
    EXPECT_NEAR(wheels[0]->GetSprungMass(), 1000.0f, 1e-2f);
    EXPECT_NEAR(wheels[1]->GetSprungMass(), 1000.0f, 1e-2f);

    // Speed goes on one wheel and angle on the other, so losing either one in the rebuild would
    // show.
    VehicleOf(body)->mWheelsDynData.setWheelRotationSpeed(0, 3.0f);
    VehicleOf(body)->mWheelsDynData.setWheelRotationAngle(1, 1.25f);
    VehicleOf(body)->setDriveTorque(0, 99.0f);
    // This replaces the vehicle, so it is looked up from the body again in every check that
    // follows.
    wheels[2] = &WheelAt(car, Vector3f(0, 0, -1));
    EXPECT_EQ(VehicleOf(body)->getNbWheels(), 3u);
    EXPECT_EQ(VehicleOf(body)->mWheelsDynData.getWheelRotationSpeed(0), 3.0f);
    EXPECT_EQ(VehicleOf(body)->mWheelsDynData.getWheelRotationAngle(1), 1.25f);
    // Drive, brake and steer start again from rest in the new vehicle.
    EXPECT_EQ(wheels[0]->GetMotorTorque(), 0.0f);
    EXPECT_EQ(VehicleOf(body)->mWheelsDynData.getTireForceShaderData(0), &wheels[0]->GetForwardFriction());
    // Three wheels: two in front at +-1 and one behind carry the balance of 2000 kg about z = 0.
    float total = 0.0f;
    for (WheelCollider* wheel : wheels)
        total += wheel->GetSprungMass();
    EXPECT_NEAR(total, 2000.0f, 0.1f);
    // The pair at z = 1 and the single wheel at z = -1 must balance about the centre of mass, so
    // each end carries half: 1000 behind and 500 on each front wheel.
    EXPECT_NEAR(wheels[2]->GetSprungMass(), 1000.0f, 0.1f);

    wheels[1]->GetGameObject().SetLayer(9);
    // The layer sits in word0 of the wheel's query, where the pre-filter looks up ignored layer
    // pairs. It is written at once, without waiting for an update.
    EXPECT_EQ(VehicleOf(body)->mWheelsSimData.getSceneQueryFilterData(1).word0, 9u);
    // The rebuilt vehicle was tagged at the index it was added at (1) and moved into 0: the next
    // update tags it anew.
    EXPECT_EQ(VehicleOf(body)->mWheelsSimData.getSceneQueryFilterData(1).word2, 2u << 16);
    UpdateVehicles(0.02f);
    const physx::PxFilterData filter = VehicleOf(body)->mWheelsSimData.getSceneQueryFilterData(1);
    EXPECT_EQ(filter.word2, 1u << 16);
    uint32_t low = 0, high = 0;
    // The wheel's own pointer travels in the filter data as two 32-bit halves, the low one in
    // word1 and the high one in word3. Both being zero marks a removed wheel.
    wheels[1]->SelfPointerToWords(low, high);
    EXPECT_EQ(filter.word1, low);
    EXPECT_EQ(filter.word3, high);
}

TEST_F(VehiclesManagerTest, AWheelsWorldPoseFollowsItsBodysTurnAndItsSteering)
{
    // With the quarter turn, the wheel's local offset of 1 along z lands on world x, giving 5 + 1
    // = 6 and leaving world z at 0.
    GameObject& car = Object("Car", Vector3f(5, 2, 0));
    // A quarter turn about y: the car's forward (z) points along world x.
    car.QueryComponentTransform()->SetRotation(Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
    Body(car, 1000.0f);
    WheelCollider& wheel = WheelAt(car, Vector3f(0, 0, 1));
    wheel.SetSteerAngle(90.0f);
    UpdateVehicles(0.02f);
    Vector3f position;
    Quaternionf rotation;
    wheel.GetWorldPose(position, rotation);
    // The rest place is 0.15 below the wheel's centre (half of 0.3 of travel), in the air: the
    // wheel hangs at full droop, 0.15 lower still.
    EXPECT_NEAR(position.x, 6.0f, 1e-4f);
    EXPECT_NEAR(position.y, 2.0f - 0.3f, 1e-4f);
    EXPECT_NEAR(position.z, 0.0f, 1e-4f);
    // Turned by the body and by the steering: forward along world -z.
    const Vector3f forward = RotateVectorByQuat(rotation, Vector3f(0, 0, 1));
    EXPECT_NEAR(forward.z, -1.0f, 1e-4f);
}

// The round trip writes one wheel's fields to bytes and reads them into another. Neither wheel has
// a body, so only the stored fields are involved and no vehicle.
TEST_F(VehiclesManagerTest, TheStoredFieldsComeBackInOrderWithTheEnabledFlag)
{
    GameObject& a = Object("A", Vector3f(0, 0, 0));
    WheelCollider& source = Wheel(a);
    source.SetCenter(Vector3f(1, 2, 3));
    source.SetRadius(0.4f);
    source.SetSuspensionSpring(JointSpring{1000.0f, 200.0f, 0.25f});
    source.SetSuspensionDistance(0.5f);
    source.SetForceAppPointDistance(0.1f);
    source.SetMass(15.0f);
    source.SetWheelDampingRate(0.5f);
    WheelFrictionCurve curve{0.1f, 2.0f, 0.3f, 1.5f, 0.7f};
    source.SetSidewaysFriction(curve);
    source.SetEnabled(false);
    MemoryBlockWriter cacher(64);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    source.VirtualRedirectTransfer(writer);
    // Completes the cached writing before the bytes are taken, so that the block holds all of the
    // fields.
    writer.GetCachedWriter().CompleteWriting();
    const std::vector<uint8_t> bytes = cacher.Bytes();

    GameObject& b = Object("B", Vector3f(0, 0, 0));
    WheelCollider& copy = Wheel(b);
    BlockedBytes blocks(bytes);
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
    copy.VirtualRedirectTransfer(reader);
    // Reading must end exactly where writing did; a field present on one side only would shift the
    // end and the values after it.
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    EXPECT_EQ(copy.GetCenter().z, 3.0f);
    EXPECT_EQ(copy.GetRadius(), 0.4f);
    EXPECT_EQ(copy.GetSuspensionSpring().targetPosition, 0.25f);
    EXPECT_EQ(copy.GetSuspensionDistance(), 0.5f);
    EXPECT_EQ(copy.GetForceAppPointDistance(), 0.1f);
    EXPECT_EQ(copy.GetMass(), 15.0f);
    EXPECT_EQ(copy.GetWheelDampingRate(), 0.5f);
    EXPECT_EQ(copy.GetSidewaysFriction().m_Stiffness, 0.7f);
    // The forward curve was left at its default. Reading the two curves in the wrong order would
    // give the sideways slip of 0.1 here.
    EXPECT_EQ(copy.GetForwardFriction().m_ExtremumSlip, 0.4f);
    EXPECT_FALSE(copy.GetEnabled());
    // The component's fields, 12 floats of settings, two curves of five and the flag with its padding.
    const size_t settings = (3 + 1 + 3 + 1 + 1 + 1 + 1 + 10) * 4 + 4;
    // The sum is 88 bytes. It is a lower bound because the component's own fields come on top of
    // it.
    EXPECT_GE(bytes.size(), settings);
}

// Wheel and body may come in either order, and a wheel that is disabled or loses its body goes
// back to index -1 while the component lives on.
TEST_F(VehiclesManagerTest, ABodyAddedAfterItsWheelTakesItAndDisablingAWheelFreesItsSlot)
{
    GameObject& car = Object("Car", Vector3f(0, 2, 0));
    WheelCollider* wheel = nullptr;
    {
        // Takes in the warning that a wheel without a body logs.
        LogCapture log;
        wheel = &WheelAt(car, Vector3f(0, 0, 1));
        EXPECT_EQ(wheel->GetWheelIndex(), -1);
    }
    Rigidbody& body = Body(car, 500.0f);
    EXPECT_EQ(wheel->GetWheelIndex(), 0);
    EXPECT_EQ(wheel->GetRigidbody(), &body);
    WheelCollider& other = WheelAt(car, Vector3f(0, 0, -1));
    EXPECT_EQ(other.GetWheelIndex(), 1);

    wheel->SetEnabled(false);
    EXPECT_EQ(wheel->GetWheelIndex(), -1);
    EXPECT_TRUE(VehicleOf(body)->mWheelsSimData.getIsWheelDisabled(0));
    // The shares are dealt again when a wheel comes or the body's mass changes, not when one goes.
    EXPECT_NEAR(other.GetSprungMass(), 250.0f, 1e-2f);
    // The new mass is shared among live wheels only, so the one that is left carries all 600.
    body.SetMass(600.0f);
    EXPECT_NEAR(other.GetSprungMass(), 600.0f, 1e-2f);
    // Enabling takes the free slot 0 again, so the vehicle stays at two wheels. The shares are
    // dealt anew: 600 over two wheels at z = 1 and z = -1 is 300 each.
    wheel->SetEnabled(true);
    EXPECT_EQ(wheel->GetWheelIndex(), 0);
    EXPECT_EQ(VehicleOf(body)->getNbWheels(), 2u);
    EXPECT_NEAR(wheel->GetSprungMass(), 300.0f, 1e-2f);
    EXPECT_NEAR(other.GetSprungMass(), 300.0f, 1e-2f);

    // The body goes: its wheels let go of its vehicle.
    DestroyObjectHighLevel(&body);
    EXPECT_EQ(wheel->GetWheelIndex(), -1);
    EXPECT_EQ(other.GetWheelIndex(), -1);
    EXPECT_EQ(GetVehicleCount(), 0u);
    EXPECT_EQ(GetNumVehicleWheels(), 0u);
}
