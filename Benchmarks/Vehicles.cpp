// 600 fixed steps of 100 cars of four wheels driving on a ground box: the engine's bodies with four
// wheel colliders each (their vehicles' batched suspension rays, the tire-force function of the
// wheels' curves, the kit's update and the physics step). Beside it the same chassis and ground in
// a bare Bullet world, each with Bullet's own raycast vehicle of the same wheels, springs and
// dampers (another tire model, so only the cost compares). Both must rest every car at one height
// within 5 % before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/BulletPeerWorld.h"
#include "Benchmarks/Comparisons.h"
#include "Benchmarks/FreshScenes.h"
#include "Benchmarks/PhysicsEngine.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// CarPlace lays the cars out ten to a row, so 100 fills ten rows centred on the origin; another
// count would leave the grid off centre.
const int kCars = 100;
const int kSteps = 600;
// At 0.02 s a step this is 4 s of simulated time for the drop from CarPlace to die out; the timed
// 600 steps are 12 s.
const int kSettleSteps = 200;
const float kMass = 1000.0f;
const float kRadius = 0.35f;
// Under 9.81 gravity each wheel carries 1000 * 9.81 / 4 = 2452.5 N at rest, which presses this
// spring in by about 0.07 m.
const float kSpring = 35000.0f;
const float kDamper = 4500.0f;
const float kTravel = 0.3f;
const float kDriveTorque = 200.0f;
const Vector3f kChassis(1.6f, 0.5f, 3.0f);
// Front pair first, then the rear pair. Both scenes rely on this order: indices 2 and 3 are
// driven, and Bullet's front-wheel flag is w < 2.
const Vector3f kWheelPlaces[4] = {Vector3f(-0.8f, -0.2f, 1.2f), Vector3f(0.8f, -0.2f, 1.2f),
                                  Vector3f(-0.8f, -0.2f, -1.2f), Vector3f(0.8f, -0.2f, -1.2f)};

bool StartEngine()
{
    // The static runs the start-up once and keeps its result, so a failed start is reported again
    // and not retried.
    static const bool started = []
    {
        if (!StartPhysicsEngine())
            return false;
        // Must equal the 0.02f that BulletScene passes to stepSimulation, or equal step counts
        // would cover different spans of time.
        GetTimeManager().SetFixedDeltaTime(0.02f);
        return true;
    }();
    return started;
}

// Start place of car i, the same in both scenes: car 0 at (-27, 0.8, -45), car 99 at (27, 0.8,
// 45). The height is above the resting one, so the cars first drop onto their springs.
Vector3f CarPlace(int i)
{
    return Vector3f((float(i % 10) - 4.5f) * 6.0f, 0.8f, (float(i / 10) - 4.5f) * 10.0f);
}

// Needs StartEngine to have succeeded. The cars live in the engine's one physics manager, not in
// this struct, so the destructor has to take them out before another scene is built at the same
// places.
struct EngineScene
{
    GameObject* ground = nullptr;
    std::vector<GameObject*> cars;
    // The driven wheels, two per car. The pointers are not owned and are of no use once the cars
    // are destroyed.
    std::vector<WheelCollider*> rear;

    EngineScene()
    {
        ground = &CreateGameObject("Ground", "Transform", nullptr);
        // A box 1 m high centred at -0.5 puts its top at y = 0, as Bullet's ground does, so
        // heights compare directly.
        ground->QueryComponentTransform()->SetPosition(Vector3f(0.0f, -0.5f, 0.0f));
        static_cast<BoxCollider*>(AddComponent(*ground, "BoxCollider"))->SetSize(Vector3f(400.0f, 1.0f, 400.0f));
        for (int i = 0; i < kCars; ++i)
        {
            GameObject& car = CreateGameObject("Car", "Transform", nullptr);
            car.QueryComponentTransform()->SetPosition(CarPlace(i));
            static_cast<BoxCollider*>(AddComponent(car, "BoxCollider"))->SetSize(kChassis);
            static_cast<Rigidbody*>(AddComponent(car, "Rigidbody"))->SetMass(kMass);
            for (int w = 0; w < 4; ++w)
            {
                GameObject& wheel = CreateGameObject("Wheel", "Transform", nullptr);
                wheel.QueryComponentTransform()->SetParent(car.QueryComponentTransform());
                // Set after the parenting, so that the place is relative to the car.
                wheel.QueryComponentTransform()->SetLocalPosition(kWheelPlaces[w]);
                auto* collider = static_cast<WheelCollider*>(AddComponent(wheel, "WheelCollider"));
                collider->SetRadius(kRadius);
                collider->SetSuspensionDistance(kTravel);
                // The target of 0.5 is the counterpart of the 0.5f * kTravel rest length given to
                // Bullet's wheels.
                collider->SetSuspensionSpring(JointSpring{kSpring, kDamper, 0.5f});
                if (w >= 2)
                    rear.push_back(collider);
            }
            cars.push_back(&car);
        }
    }
    ~EngineScene()
    {
        for (GameObject* car : cars)
            DestroyObjectHighLevel(car);
        DestroyObjectHighLevel(ground);
    }
    void Drive(float torque)
    {
        for (WheelCollider* wheel : rear)
            wheel->SetMotorTorque(torque);
    }
    void Run(int steps)
    {
        Drive(kDriveTorque);
        PhysicsManager& manager = GetPhysicsManager();
        for (int i = 0; i < steps; ++i)
            manager.FixedUpdate();
    }
    float Height(size_t i) const { return cars[i]->QueryComponentTransform()->GetPosition().y; }
};

// The world is in the base class, so it is built before the raycaster that takes its address and
// outlives every member here. Bodies are declared after their shapes and vehicles after the
// raycaster and bodies, because each holds raw pointers to the earlier ones.
struct BulletScene : BulletPeerWorld
{
    btBoxShape groundShape{btVector3(200.0f, 0.5f, 200.0f)};
    btBoxShape chassisShape{btVector3(kChassis.x * 0.5f, kChassis.y * 0.5f, kChassis.z * 0.5f)};
    std::unique_ptr<btRigidBody> groundBody;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    btDefaultVehicleRaycaster raycaster{&world};
    std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;

    BulletScene()
    {
        world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
        // Zero mass makes the body static.
        btRigidBody::btRigidBodyConstructionInfo groundInfo(0.0f, nullptr, &groundShape);
        groundInfo.m_startWorldTransform.setOrigin(btVector3(0.0f, -0.5f, 0.0f));
        groundBody = std::make_unique<btRigidBody>(groundInfo);
        world.addRigidBody(groundBody.get());
        btVector3 inertia;
        // One inertia serves all cars, since they share shape and mass.
        chassisShape.calculateLocalInertia(kMass, inertia);
        // Bullet's springs and dampers are per unit of chassis mass.
        btRaycastVehicle::btVehicleTuning tuning;
        // 35000 / 1000 = 35 here and 4500 / 1000 = 4.5 for both damping directions.
        tuning.m_suspensionStiffness = kSpring / kMass;
        tuning.m_suspensionCompression = kDamper / kMass;
        tuning.m_suspensionDamping = kDamper / kMass;
        tuning.m_maxSuspensionTravelCm = kTravel * 100.0f;
        tuning.m_frictionSlip = 1.0f;
        // Far above the 2452.5 N of a resting wheel, so that the cap does not cut the spring
        // force.
        tuning.m_maxSuspensionForce = 1e6f;
        for (int i = 0; i < kCars; ++i)
        {
            const Vector3f p = CarPlace(i);
            btRigidBody::btRigidBodyConstructionInfo info(kMass, nullptr, &chassisShape, inertia);
            info.m_startWorldTransform.setIdentity();
            info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
            bodies.push_back(std::make_unique<btRigidBody>(info));
            btRigidBody* body = bodies.back().get();
            // Without this Bullet would put settled cars to sleep and skip their work.
            body->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(body);
            auto vehicle = std::make_unique<btRaycastVehicle>(tuning, body, &raycaster);
            // Right is x, up is y and forward is z, matching kWheelPlaces; Bullet's default has z
            // up.
            vehicle->setCoordinateSystem(0, 1, 2);
            for (int w = 0; w < 4; ++w)
            {
                // The ray starts where the engine's wheel is fully compressed; the rest length
                // puts the wheel where the engine's rests.
                const Vector3f& at = kWheelPlaces[w];
                vehicle->addWheel(btVector3(at.x, at.y, at.z), btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.5f * kTravel,
                                  kRadius, tuning, w < 2);
            }
            // As an action the vehicle is updated by the world within each step, so Run needs no
            // call per car.
            world.addAction(vehicle.get());
            vehicles.push_back(std::move(vehicle));
        }
    }
    // The world keeps raw pointers to the vehicles and bodies and is destroyed after them, so they
    // are taken out first.
    ~BulletScene()
    {
        for (auto& vehicle : vehicles)
            world.removeAction(vehicle.get());
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
        world.removeRigidBody(groundBody.get());
    }
    void Drive(float torque)
    {
        // Bullet takes a force at the contact, not a torque: 200 / 0.35 is about 571 N per rear
        // wheel. It stays set, so one call serves all steps.
        for (auto& vehicle : vehicles)
            for (int w = 2; w < 4; ++w)
                vehicle->applyEngineForce(torque / kRadius, w);
    }
    void Run(int steps)
    {
        Drive(kDriveTorque);
        // Zero substeps makes Bullet take exactly one step of the given length, with no
        // accumulated remainder.
        for (int i = 0; i < steps; ++i)
            world.stepSimulation(0.02f, 0, 0.02f);
    }
    // Run without the drive force, so the cars come to rest in place.
    void Settle(int steps)
    {
        for (int i = 0; i < steps; ++i)
            world.stepSimulation(0.02f, 0, 0.02f);
    }
    // By the spring figures a car rests near 0.2 + (0.15 - 0.07) + 0.35 = 0.63.
    float Height(size_t i) const { return bodies[i]->getWorldTransform().getOrigin().y(); }
};

// Both scenes are local to the check, so its cars are gone from the engine before a timed scene is
// built.
bool CheckAgreement(benchmark::State& state)
{
    return AgreedOnce(state, StartEngine, "Vehicles", "the engine's cars and Bullet's rest at different heights",
                      []
                      {
                          BulletScene bullet;
                          bullet.Settle(kSettleSteps);
                          EngineScene engine;
                          PhysicsManager& manager = GetPhysicsManager();
                          for (int i = 0; i < kSettleSteps; ++i)
                              manager.FixedUpdate();
                          for (size_t i = 0; i < size_t(kCars); ++i)
                          {
                              const float a = engine.Height(i), b = bullet.Height(i);
                              // Written as a negated <= so that a NaN height fails too, as does a
                              // negative Bullet height, whose limit is below zero. At 0.63 the
                              // margin is about 0.03.
                              if (!(std::fabs(a - b) <= 0.05f * b))
                              {
                                  fprintf(stderr, "Vehicles: car %zu rests at %g in the engine, %g in Bullet\n", i, a,
                                          b);
                                  return false;
                              }
                          }
                          return true;
                      });
}

void BM_VehiclesEngineDrive(benchmark::State& state)
{
    if (CheckAgreement(state))
        TimeFreshScenes<EngineScene>(state, kSteps);
}
BENCHMARK(BM_VehiclesEngineDrive)->Unit(benchmark::kMillisecond);

void BM_VehiclesBulletDrive(benchmark::State& state)
{
    // The check also starts the engine, so this benchmark run alone is still held to the
    // comparison.
    if (CheckAgreement(state))
        TimeFreshScenes<BulletScene>(state, kSteps);
}
BENCHMARK(BM_VehiclesBulletDrive)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_VehiclesEngineDrive", "BM_VehiclesBulletDrive", "<=1.5");
