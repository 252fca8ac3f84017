// The kit's vehicles: batched rays with their pre-filter, sprung masses that balance the body, and
// the update's suspension, slips and wheel spin as a recording tire function sees them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Kits/PhysX/PxVehicle.h"

namespace physx
{
namespace vehicle_tests
{
// Runs the kit's batch queries, sprung-mass split and vehicle update against a small live scene
// and compares them with hand-computed numbers. The fixture builds foundation, physics and scene
// afresh for each test, makes boxes whose filter word names them, and puts a one-wheel vehicle on
// one of them. Its update helper casts the suspension rays first and then advances the vehicle,
// because the update works from those hits. The tire callback writes what it receives to
// file-level state, which the set-up resets and the tests read back.
struct VehicleKitAllocator : PxAllocatorCallback
{
    void* allocate(size_t size, const char*, const char*, int) override
    {
        // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
        // up to the next 16: 20 becomes 32, while 32 stays 32.
        return aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* ptr) override { free(ptr); }
};

struct VehicleKitErrors : PxErrorCallback
{
    void reportError(PxErrorCode code, const char*, const char*, int) override { codes.push_back(code); }
    std::vector<PxErrorCode> codes;
};

struct VehicleKitDispatcher : PxCpuDispatcher
{
    void submitTask(PxBaseTask& task) override
    {
        // The task runs on the submitting thread and is finished before submitTask returns. It is
        // released after running, since the release is what lets its continuation go ahead.
        task.run();
        task.release();
    }
    uint32_t getWorkerCount() const override { return 0; }
};

PxFilterFlags SolveAll(PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes, PxFilterData,
                       PxPairFlags& flags, const void*, uint32_t)
{
    // Each pair gets the same flags whatever its filter data, so the words set on shapes matter to
    // the queries and not to contacts.
    flags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT;
    return PxFilterFlag::eDEFAULT;
}

// Word 0 of the query names the shape words 0 it passes through.
PxQueryHitType::Enum SkipNamed(PxFilterData query, PxFilterData shape, const void*, uint32_t, uint16_t&)
{
    // A zero word names nothing, so an unfiltered query is blocked even by shapes whose word is
    // zero. A wheel's query with word 7 passes its own body, also 7, and stops at the ground,
    // named 1.
    return query.word0 != 0 && query.word0 == shape.word0 ? PxQueryHitType::eNONE : PxQueryHitType::eBLOCK;
}

// What the update hands the tire, and a constant answer.
struct TireCall
{
    // The order matters: RecordingTire fills the struct by position.
    float longSlip, latSlip, radius, load;
};
// The tire function is a plain function with no fixture to write to, so its record and its answer
// live at file scope.
std::vector<TireCall> s_TireCalls;
float s_TireLongForce = 0.0f;

void RecordingTire(const void*, float, float longSlip, float latSlip, float, float, float wheelRadius, float, float,
                   float, float tireLoad, float, float, float& wheelTorque, float& longForce, float& latForce,
                   float& moment)
{
    s_TireCalls.push_back(TireCall{longSlip, latSlip, wheelRadius, tireLoad});
    longForce = s_TireLongForce;
    latForce = 0.0f;
    // The ground's push on the tire turns the wheel the other way: a force of 100 at radius 0.5
    // gives a torque of -50. With the default force of zero the tire leaves the spin alone.
    wheelTorque = -wheelRadius * longForce;
    moment = 0.0f;
}

class VehicleKit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
        ASSERT_NE(foundation, nullptr);
        physics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        material = physics->createMaterial(0.5f, 0.5f, 0.0f);
        PxSceneDesc desc;
        desc.gravity = PxVec3(0, -9.81f, 0);
        desc.filterShader = SolveAll;
        desc.cpuDispatcher = &dispatcher;
        scene = physics->createScene(desc);
        ASSERT_NE(scene, nullptr);
        s_TireCalls.clear();
        s_TireLongForce = 0.0f;
    }
    // Takes things down in reverse order of dependence: vehicles while their actors still exist,
    // then actors, scene, physics and foundation.
    void TearDown() override
    {
        for (PxVehicleNoDrive* vehicle : vehicles)
            vehicle->free();
        const uint16_t all = PxActorTypeFlag::eRIGID_STATIC | PxActorTypeFlag::eRIGID_DYNAMIC;
        // The actors are copied into a separate list first, because releasing one also removes it
        // from the scene being listed.
        std::vector<PxRigidActor*> actors(scene->getNbActors(all));
        scene->getActors(all, actors.data(), uint32_t(actors.size()));
        for (PxRigidActor* actor : actors)
            actor->release();
        scene->release();
        physics->release();
        foundation->release();
    }
    PxRigidActor* Box(bool dynamic, const PxVec3& at, const PxVec3& half, uint32_t word0)
    {
        // The cast gives both arms of the conditional one type; pointers to two sibling classes
        // have no common type to settle on.
        PxRigidActor* actor = dynamic ? static_cast<PxRigidActor*>(physics->createRigidDynamic(PxTransform(at)))
                                      : physics->createRigidStatic(PxTransform(at));
        PxShape* shape = physics->createShape(PxGeometry::box(half), *material);
        shape->setQueryFilterData(PxFilterData(word0, 0, 0, 0));
        actor->attachShape(*shape);
        // Comes after the shape is attached, since the inertia is worked out from the shapes the
        // body has.
        if (dynamic)
            PxRigidBodyExt::setMassAndUpdateInertia(*static_cast<PxRigidDynamic*>(actor), 100.0f);
        scene->addActor(*actor);
        return actor;
    }
    // A one-wheel vehicle on a dynamic box at the height, its wheel hanging 0.5 below the centre.
    PxVehicleNoDrive* OneWheel(float height)
    {
        // The body's word 7 must match the wheel's query word set below. Otherwise the suspension
        // ray could be blocked by the vehicle's own box.
        auto* actor = static_cast<PxRigidDynamic*>(Box(true, PxVec3(0, height, 0), PxVec3(0.5f, 0.1f, 0.5f), 7));
        PxVehicleNoDrive* vehicle = PxVehicleNoDrive::allocate(1);
        vehicles.push_back(vehicle);
        PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
        PxVehicleWheelData wheel;
        wheel.mRadius = 0.5f;
        wheel.mMass = 20.0f;
        // This is the solid cylinder's inertia, half the mass times the radius squared: 0.5 * 20 *
        // 0.25 = 2.5.
        wheel.mMOI = 2.5f;
        // Without damping the wheel's speed changes by torque * time / inertia alone, which the
        // airborne test counts on.
        wheel.mDampingRate = 0.0f;
        sim.setWheelData(0, wheel);
        PxVehicleSuspensionData suspension;
        suspension.mSpringStrength = 10000.0f;
        // Without a damper the suspension force is strength times jounce, whatever the body's
        // speed.
        suspension.mSpringDamperRate = 0.0f;
        suspension.mMaxCompression = 0.2f;
        suspension.mMaxDroop = 0.2f;
        sim.setSuspensionData(0, suspension);
        sim.setWheelCentreOffset(0, PxVec3(0, -0.5f, 0));
        sim.setSceneQueryFilterData(0, PxFilterData(7, 1, 0, 0));
        sim.setMinLongSlipDenominator(4.0f);
        // One substep on either side of the threshold speed makes an update a single integration
        // step, so the expected speeds need no subdivision.
        sim.setSubStepCount(5.0f, 1, 1);
        vehicle->setup(physics, actor, sim);
        vehicle->setToRestState();
        vehicle->mWheelsDynData.setTireForceShaderFunction(&RecordingTire);
        return vehicle;
    }
    // Does one whole vehicle step with a query of its own, leaving the wheel's outcome in result.
    // The scene itself is not simulated, so the body keeps its place between calls.
    void Update(PxVehicleNoDrive* vehicle, PxWheelQueryResult& result, float dt = 0.02f)
    {
        PxBatchQueryDesc desc(8, 0, 0);
        // The hits land here and the update reads them afterwards, so the buffer has to live until
        // PxVehicleUpdates is done.
        std::vector<PxRaycastQueryResult> results(8);
        desc.queryMemory.userRaycastResultBuffer = results.data();
        desc.preFilterShader = SkipNamed;
        PxBatchQuery* query = PxCreateBatchQuery(*scene, desc);
        ASSERT_NE(query, nullptr);
        PxVehicleWheels* wheels[1] = {vehicle};
        PxVehicleSuspensionRaycasts(query, 1, wheels, 8, results.data());
        PxVehicleDrivableSurfaceToTireFrictionPairs* pairs =
            PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
        PxVehicleWheelQueryResult out{&result, 1};
        PxVehicleUpdates(dt, scene->getGravity(), *pairs, 1, wheels, &out);
        pairs->release();
        query->release();
    }

    VehicleKitAllocator allocator;
    VehicleKitErrors errors;
    VehicleKitDispatcher dispatcher;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
    PxMaterial* material = nullptr;
    PxScene* scene = nullptr;
    std::vector<PxVehicleNoDrive*> vehicles;
};

TEST_F(VehicleKit, BatchedRaysStopAtTheNearestShapeTheirPreFilterLetsBlockInQueueOrder)
{
    Box(false, PxVec3(0, -0.5f, 0), PxVec3(10, 0.5f, 10), 1);
    Box(false, PxVec3(0, 2, 0), PxVec3(1, 0.5f, 1), 2);
    std::vector<PxRaycastQueryResult> results(2);
    PxBatchQueryDesc desc(2, 0, 0);
    desc.queryMemory.userRaycastResultBuffer = results.data();
    desc.preFilterShader = SkipNamed;
    PxBatchQuery* query = PxCreateBatchQuery(*scene, desc);
    ASSERT_NE(query, nullptr);
    const PxVec3 down(0, -1, 0);
    // This ray and the next differ in the filter word alone, so any difference in distance comes
    // from SkipNamed.
    query->raycast(PxVec3(0, 5, 0), down, 10.0f, 0, PxHitFlag::eDEFAULT, PxFilterData(0, 0, 0, 0));
    query->raycast(PxVec3(0, 5, 0), down, 10.0f, 0, PxHitFlag::eDEFAULT, PxFilterData(2, 0, 0, 0));
    query->raycast(PxVec3(0, 5, 0), down, 10.0f); // beyond the buffer: refused
    // The refusal of the third ray is reported through the error callback, and the two queued
    // before it still run.
    EXPECT_EQ(errors.codes.size(), 1u);
    query->execute();
    ASSERT_TRUE(results[0].hasBlock);
    EXPECT_NEAR(results[0].block.distance, 2.5f, 1e-4f); // the top of the upper box
    ASSERT_TRUE(results[1].hasBlock);
    EXPECT_NEAR(results[1].block.distance, 5.0f, 1e-4f); // through it to the ground
    // Executing empties the queue, so the next ray starts again at result 0 and overwrites the
    // earlier hit.
    EXPECT_EQ(query->getNbQueuedRaycasts(), 0u);
    // Rays that meet nothing report no block.
    query->raycast(PxVec3(50, 5, 0), down, 10.0f);
    // The ground reaches to x = 10, far short of this ray at x = 50.
    query->execute();
    EXPECT_FALSE(results[0].hasBlock);
    query->release();
}

TEST_F(VehicleKit, SprungMassesBalanceTheBodyAboutItsCentreOfMass)
{
    struct Case
    {
        std::vector<PxVec3> wheels;
        std::vector<float> masses;
    };
    // Expected shares follow from the moments: wheels at z = 1 and z = -3 take 750 and 250, as 750
    // * 1 = 250 * 3. In the last case two fronts of 250 at z = 2 balance 500 at z = -2.
    const Case cases[] = {
        {{PxVec3(0, -1, 0)}, {1000}},
        {{PxVec3(0, -1, 1), PxVec3(0, -1, -3)}, {750, 250}},
        {{PxVec3(-1, -1, 1), PxVec3(1, -1, 1), PxVec3(-1, -1, -1), PxVec3(1, -1, -1)}, {250, 250, 250, 250}},
        {{PxVec3(-1, 0, 2), PxVec3(1, 0, 2), PxVec3(0, 0, -2)}, {250, 250, 500}},
    };
    for (const Case& c : cases)
    {
        // Starting from -1 makes a share that was never written fail the comparison.
        std::vector<float> masses(c.wheels.size(), -1.0f);
        // The 1 names y as the gravity axis, so the shares depend on the wheels' x and z.
        PxVehicleComputeSprungMasses(uint32_t(c.wheels.size()), c.wheels.data(), PxVec3(), 1000.0f, 1, masses.data());
        for (size_t i = 0; i < masses.size(); ++i)
            EXPECT_NEAR(masses[i], c.masses[i], 1e-2f) << c.wheels.size() << " wheel " << i;
    }
    // Six wheels, not symmetric: whatever the shares, they carry the total and balance.
    const PxVec3 six[] = {PxVec3(-1, 0, 2),   PxVec3(1, 0, 2.5f), PxVec3(-1, 0, 0),
                          PxVec3(1.2f, 0, 0), PxVec3(-1, 0, -1),  PxVec3(1, 0, -1.5f)};
    float masses[6];
    PxVehicleComputeSprungMasses(6, six, PxVec3(0, 0, 0.2f), 1200.0f, 1, masses);
    double total = 0, x = 0, z = 0;
    for (int i = 0; i < 6; ++i)
    {
        total += masses[i];
        x += masses[i] * six[i].x;
        // Moments are taken about the centre of mass, which here lies at z = 0.2 and x = 0.
        z += masses[i] * (six[i].z - 0.2f);
    }
    EXPECT_NEAR(total, 1200.0, 1e-2);
    EXPECT_NEAR(x, 0.0, 1e-2);
    EXPECT_NEAR(z, 0.0, 1e-2);
}

TEST_F(VehicleKit, TheTireSeesTheSpringsLoadAndTheSlipOfAWheelSpinningOnTheSpot)
{
    Box(false, PxVec3(0, -0.5f, 0), PxVec3(10, 0.5f, 10), 1);
    // Rest place of the wheel's bottom at 1.0 - 0.5 - 0.5 = 0: 0.1 lower puts 0.1 of jounce.
    PxVehicleNoDrive* vehicle = OneWheel(0.9f);
    vehicle->mWheelsDynData.setWheelRotationSpeed(0, 8.0f);
    PxWheelQueryResult result;
    Update(vehicle, result);
    // Stops the test before the lines below index an empty list.
    ASSERT_FALSE(s_TireCalls.empty());
    // (w r - v) / max(|v|, 4) with the body at rest.
    EXPECT_NEAR(s_TireCalls[0].longSlip, 8.0f * 0.5f / 4.0f, 1e-4f);
    EXPECT_NEAR(s_TireCalls[0].latSlip, 0.0f, 1e-6f);
    EXPECT_NEAR(s_TireCalls[0].load, 10000.0f * 0.1f, 1.0f);
    EXPECT_EQ(s_TireCalls[0].radius, 0.5f);
    EXPECT_FALSE(result.isInAir);
    EXPECT_NEAR(result.suspJounce, 0.1f, 1e-4f);
    EXPECT_NEAR(result.suspSpringForce, 1000.0f, 1.0f);
    EXPECT_NEAR(result.tireContactPoint.y, 0.0f, 1e-4f);
    EXPECT_NEAR(result.tireContactNormal.y, 1.0f, 1e-5f);
    EXPECT_NEAR(result.tireLongitudinalDir.z, 1.0f, 1e-5f);
    // A 2 pi steer turns the wheel's forward all the way round; a quarter turn points it along x.
    vehicle->setSteerAngle(0, float(M_PI) / 2.0f);
    Update(vehicle, result);
    // The absolute value accepts either direction of steering; only the axis is being tested.
    EXPECT_NEAR(std::fabs(result.tireLongitudinalDir.x), 1.0f, 1e-4f);
}

TEST_F(VehicleKit, InTheAirDriveSpinsTheWheelByItsInertiaAndTheBrakeStopsIt)
{
    // There is no ground in this scene, so the suspension ray has nothing to hit.
    PxVehicleNoDrive* vehicle = OneWheel(50.0f);
    PxWheelQueryResult result;
    vehicle->setDriveTorque(0, 50.0f);
    Update(vehicle, result, 0.1f);
    EXPECT_TRUE(result.isInAir);
    EXPECT_TRUE(s_TireCalls.empty());
    // 50 N m on 2.5 kg m^2 for 0.1 s.
    EXPECT_NEAR(vehicle->mWheelsDynData.getWheelRotationSpeed(0), 2.0f, 1e-4f);
    // With nothing under it the wheel hangs at full droop, reported as negative jounce.
    EXPECT_NEAR(result.suspJounce, -0.2f, 1e-6f);
    vehicle->setDriveTorque(0, 0.0f);
    vehicle->setBrakeTorque(0, 10.0f);
    Update(vehicle, result, 0.1f);
    // The brake takes off 10 / 2.5 * 0.1 = 0.4 from the 2.0 reached above.
    EXPECT_NEAR(vehicle->mWheelsDynData.getWheelRotationSpeed(0), 1.6f, 1e-4f);
    vehicle->setBrakeTorque(0, 1000.0f);
    Update(vehicle, result, 0.1f);
    // This brake could take off 40 in the step. It must stop the wheel at exactly zero and not
    // drive it backwards.
    EXPECT_EQ(vehicle->mWheelsDynData.getWheelRotationSpeed(0), 0.0f);
    // A wheel taken out of the vehicle casts nothing and reports the air.
    vehicle->mWheelsSimData.disableWheel(0);
    Update(vehicle, result);
    EXPECT_TRUE(result.isInAir);
}
} // namespace vehicle_tests
} // namespace physx
