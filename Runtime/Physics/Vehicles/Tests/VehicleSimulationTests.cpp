// Cars on four wheel colliders driven through the physics manager's fixed step: the suspension
// carries the body, motor torque drives it as the wheel-and-tire model says, brakes stop it and
// steering turns it about the radius the wheelbase and the angle give.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Physics/Vehicles/Tests/VehiclesTestSupport.h"

namespace
{
const float kDt = 0.02f;

float ForwardSpeed(const Rigidbody& body)
{
    return body.GetVelocity().z;
}
} // namespace

class VehicleSimulationTest : public VehiclesManagerTest
{
protected:
    void SetUp() override
    {
        VehiclesManagerTest::SetUp();
        GetTimeManager().SetFixedDeltaTime(kDt);
    }
};

TEST_F(VehicleSimulationTest, ACarSettlesOnItsSpringsWithTheSagOfItsWeight)
{
    const Car car = MakeCar();
    Step(250);
    // m g / (4 k) on each wheel: 1000 * 9.81 / (4 * 35000).
    const float sag = 1000.0f * 9.81f / (4.0f * 35000.0f);
    const physx::PxVehicleWheelQueryResult results = GetVehicleWheelQueryResults(0);
    ASSERT_EQ(results.nbWheelQueryResults, 4u);
    const Collider* ground = m_Objects[0]->QueryComponent<BoxCollider>();
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(results.wheelQueryResults[i].suspJounce, sag, 0.05f * sag) << i;
        EXPECT_TRUE(car.wheels[i]->IsGrounded());
        WheelHit hit;
        ASSERT_TRUE(car.wheels[i]->GetGroundHit(hit));
        EXPECT_EQ(hit.hitCollider, ground);
        EXPECT_NEAR(hit.suspensionForce, 1000.0f * 9.81f / 4.0f, 0.05f * 2452.5f);
        EXPECT_NEAR(hit.contactNormal.y, 1.0f, 1e-4f);
        EXPECT_NEAR(hit.contactPoint.y, 0.0f, 1e-3f);
    }
    // At rest: the body stays where its springs hold it.
    EXPECT_NEAR(car.body->GetVelocity().y, 0.0f, 1e-3f);
    // The wheel's centre is a radius above the ground.
    Vector3f position;
    Quaternionf rotation;
    car.wheels[0]->GetWorldPose(position, rotation);
    EXPECT_NEAR(position.y, 0.35f, 2e-3f);
    EXPECT_NEAR(position.x, -0.8f, 1e-3f);

    // The ground's collider goes: no wheel reports a contact with it any more.
    DestroyObjectHighLevel(const_cast<Collider*>(ground));
    for (WheelCollider* wheel : car.wheels)
    {
        WheelHit hit;
        EXPECT_FALSE(wheel->GetGroundHit(hit));
        EXPECT_FALSE(wheel->IsGrounded());
    }
}

TEST_F(VehicleSimulationTest, MotorTorqueGivesTheSpeedOfAReferenceIntegrationAndBrakesStopTheCar)
{
    const Car car = MakeCar();
    Step(100);
    for (WheelCollider* wheel : car.wheels)
        wheel->SetMotorTorque(400.0f);
    const float seconds = 2.0f;
    Step(int(seconds / kDt));

    // The same car as one mass on four wheels of the same tire curve, integrated in fine steps:
    // m v' = 4 F, I w' = T - r F - c w, F = load * curve((w r - v) / max(|v|, 4)).
    const double m = 1000.0, r = 0.35, inertia = 0.5 * 20.0 * r * r, c = 0.25, torque = 400.0;
    const double load = 1000.0 * 9.81 / 4.0;
    auto curve = [](double slip)
    {
        const double t = std::fabs(slip);
        double value;
        if (t < 0.4)
        {
            const double u = t / 0.4;
            value = u + u * u - u * u * u;
        }
        else if (t < 0.8)
        {
            const double u = (t - 0.4) / 0.4;
            value = 1.0 + (0.5 - 1.0) * (3 * u * u - 2 * u * u * u);
        }
        else
            value = 0.5;
        return slip >= 0 ? value : -value;
    };
    double v = 0.0, w = 0.0;
    const double h = 1e-5;
    for (int i = 0; i < int(seconds / h); ++i)
    {
        const double force = load * curve((w * r - v) / std::max(std::fabs(v), 4.0));
        v += h * 4.0 * force / m;
        w += h * (torque - r * force - c * w) / inertia;
    }
    const float speed = ForwardSpeed(*car.body);
    EXPECT_NEAR(speed, float(v), 0.05f * float(v));
    // Driven wheels slip ahead of the road.
    for (WheelCollider* wheel : car.wheels)
    {
        EXPECT_GT(wheel->GetRpm(), speed / (2.0f * float(M_PI) * 0.35f) * 60.0f);
        EXPECT_EQ(wheel->GetMotorTorque(), 400.0f);
    }
    // Straight ahead.
    EXPECT_NEAR(car.go->QueryComponentTransform()->GetPosition().x, 0.0f, 0.01f);

    // Rolling free: the wheels turn at the car's speed over their circumference.
    for (WheelCollider* wheel : car.wheels)
        wheel->SetMotorTorque(0.0f);
    Step(50);
    const float rolling = ForwardSpeed(*car.body);
    EXPECT_GT(rolling, 0.9f * speed);
    const float rpm = rolling / (2.0f * float(M_PI) * 0.35f) * 60.0f;
    for (WheelCollider* wheel : car.wheels)
    {
        EXPECT_NEAR(wheel->GetRpm(), rpm, 0.02f * rpm);
        WheelHit hit;
        ASSERT_TRUE(wheel->GetGroundHit(hit));
        EXPECT_NEAR(hit.forwardDirection.z, 1.0f, 1e-3f);
        EXPECT_LT(std::fabs(hit.forwardSlip), 0.02f);
    }

    for (WheelCollider* wheel : car.wheels)
    {
        wheel->SetBrakeTorque(3000.0f);
    }
    Step(150);
    EXPECT_NEAR(ForwardSpeed(*car.body), 0.0f, 0.05f);
    for (WheelCollider* wheel : car.wheels)
        EXPECT_EQ(wheel->GetRpm(), 0.0f);
}

TEST_F(VehicleSimulationTest, SteeringTheFrontWheelsTwentyDegreesDrivesACircleOfTheWheelbasesRadius)
{
    const Car car = MakeCar();
    Step(100);
    car.wheels[0]->SetSteerAngle(20.0f);
    car.wheels[1]->SetSteerAngle(20.0f);
    float yawRate = 0.0f, speed = 0.0f;
    for (int i = 0; i < 600; ++i)
    {
        // Hold about 3 m/s with the rear wheels.
        const Vector3f velocity = car.body->GetVelocity();
        speed = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
        const float drive = speed < 3.0f ? 150.0f : 0.0f;
        car.wheels[2]->SetMotorTorque(drive);
        car.wheels[3]->SetMotorTorque(drive);
        Step(1);
        yawRate = car.body->GetAngularVelocity().y;
    }
    ASSERT_GT(speed, 2.0f);
    // The centre of mass runs about the turning centre on the rear axle's line, wheelbase / tan
    // of the angle beside the rear axle; a positive angle turns the car right (clockwise seen from
    // above: a positive yaw rate).
    const float rearRadius = 2.4f / std::tan(20.0f * float(M_PI) / 180.0f);
    const float expected = std::sqrt(rearRadius * rearRadius + 1.2f * 1.2f);
    EXPECT_GT(yawRate, 0.0f);
    EXPECT_NEAR(speed / std::fabs(yawRate), expected, 0.1f * expected);
    EXPECT_NEAR(car.wheels[0]->GetSteerAngle(), 20.0f, 1e-3f);
}
