// The vehicles manager's bookkeeping, its raycast pre-filter and the tire-force function.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Core/Modules/Interfaces/IVehicles.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Physics/Vehicles/Tests/VehiclesTestSupport.h"
#include "Runtime/Physics/Vehicles/VehiclesManager.h"
#include "Runtime/Physics/Vehicles/WheelFrictionCurve.h"

namespace
{
struct Curves
{
    WheelFrictionCurve forward;
    WheelFrictionCurve sideways;
};

Curves DefaultCurves()
{
    Curves c;
    c.forward.SetToDefault(WheelFrictionCurve::kForward);
    c.sideways.SetToDefault(WheelFrictionCurve::kSideways);
    return c;
}

struct TireForces
{
    float torque, longitudinal, lateral, moment;
};

TireForces Tire(const Curves& curves, float longSlip, float latSlip, float load, float radius = 0.5f)
{
    TireForces f{-1.0f, -1.0f, -1.0f, -1.0f};
    VehicleComputeTireForce(&curves.forward, 1.0f, longSlip, latSlip, 0.0f, 0.0f, radius, 1.0f / radius, 0.0f, 0.0f,
                            load, 9.81f, 1.0f / 9.81f, f.torque, f.longitudinal, f.lateral, f.moment);
    return f;
}
} // namespace

TEST(VehicleTireForce, DefaultCurvesGiveTheForcesOfTheCurveAndTheFrictionEllipse)
{
    struct Case
    {
        float longSlip, latSlip, longitudinal, lateral;
    };
    const float root = 1000.0f / std::sqrt(2.0f);
    const Case cases[] = {
        {0.2f, 0.1f, 625.0f, -625.0f},   // both on the rising part: k = 0.78125, no scaling
        {0.4f, 0.2f, root, -root},       // both at their extremum: k = 2, scaled back onto the ellipse
        {-0.2f, -0.1f, -625.0f, 625.0f}, // negative slips push the other way
        {0.4f, 0.0f, 1000.0f, -0.0f},    // the extremum slip gives the extremum value exactly
        {0.8f, 0.0f, 500.0f, -0.0f},     // at the asymptote slip: the asymptote value
        {3.0f, 0.0f, 500.0f, -0.0f},     // beyond it: still the asymptote value
        {0.0f, 0.5f, 0.0f, -750.0f},     // the sideways asymptote (0.75 < its extremum 1: no scaling)
        {0.6f, 0.0f, 750.0f, -0.0f},     // half way from 0.4 to 0.8: 1 + (0.5 - 1) * 0.5
    };
    const Curves curves = DefaultCurves();
    for (const Case& c : cases)
    {
        const TireForces f = Tire(curves, c.longSlip, c.latSlip, 1000.0f, 0.35f);
        EXPECT_NEAR(f.longitudinal, c.longitudinal, 0.05f) << c.longSlip << " " << c.latSlip;
        EXPECT_NEAR(f.lateral, c.lateral, 0.05f) << c.longSlip << " " << c.latSlip;
        EXPECT_FLOAT_EQ(f.torque, -(0.35f * f.longitudinal));
        EXPECT_EQ(f.moment, 0.0f);
    }
}

TEST(VehicleTireForce, StiffnessScalesEachDirectionAfterTheEllipse)
{
    Curves curves = DefaultCurves();
    curves.forward.m_Stiffness = 2.0f;
    curves.sideways.m_Stiffness = 0.5f;
    const TireForces f = Tire(curves, 0.4f, 0.2f, 1000.0f);
    EXPECT_NEAR(f.longitudinal, 2.0f * 1000.0f / std::sqrt(2.0f), 0.05f);
    EXPECT_NEAR(f.lateral, -0.5f * 1000.0f / std::sqrt(2.0f), 0.05f);
}

// A curve with extremum value 0 made the ellipse ratio divide by zero: every force came out NaN.
TEST(VehicleTireForce, AnExtremumValueOfZeroAddsNoEllipseTermAndForcesStayFinite)
{
    struct Case
    {
        float forwardExtremum, sidewaysExtremum;
        float longitudinal, lateral;
    };
    // Slips 0.2 and 0.1. With the forward extremum 0 the forward value is 0 below the extremum
    // slip; the sideways term alone is 0.390625 (no scaling). With both 0 no scaling is done.
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f, -625.0f},
        {1.0f, 0.0f, 625.0f, -0.0f},
        {0.0f, 0.0f, 0.0f, -0.0f},
    };
    for (const Case& c : cases)
    {
        Curves curves = DefaultCurves();
        curves.forward.m_ExtremumValue = c.forwardExtremum;
        curves.sideways.m_ExtremumValue = c.sidewaysExtremum;
        const TireForces f = Tire(curves, 0.2f, 0.1f, 1000.0f);
        ASSERT_TRUE(std::isfinite(f.longitudinal) && std::isfinite(f.lateral) && std::isfinite(f.torque))
            << c.forwardExtremum << " " << c.sidewaysExtremum;
        EXPECT_NEAR(f.longitudinal, c.longitudinal, 0.05f);
        EXPECT_NEAR(f.lateral, c.lateral, 0.05f);
    }
    // Beyond the extremum slip a zero extremum still gives the asymptote's force, unscaled by it.
    Curves curves = DefaultCurves();
    curves.forward.m_ExtremumValue = 0.0f;
    const TireForces f = Tire(curves, 1.0f, 0.0f, 1000.0f);
    EXPECT_NEAR(f.longitudinal, 500.0f, 0.05f);
}

// A NaN field of a curve (loaded or set by a script) reached the tire and made its forces NaN.
TEST(VehicleTireForce, ANaNCurveFieldIsReadAsItsDefault)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Curves defaults = DefaultCurves();
    const TireForces expected = Tire(defaults, 0.3f, -0.15f, 800.0f);
    for (int field = 0; field < 10; ++field)
    {
        Curves curves = defaults;
        reinterpret_cast<float*>(&curves)[field] = nan;
        const TireForces f = Tire(curves, 0.3f, -0.15f, 800.0f);
        EXPECT_FLOAT_EQ(f.longitudinal, expected.longitudinal) << field;
        EXPECT_FLOAT_EQ(f.lateral, expected.lateral) << field;
    }
}

TEST(VehicleWheelRaycastPreFilter, AWheelsRayPassesItsOwnVehicleRemovedWheelsTriggersIgnoredAndDisabledShapes)
{
    using physx::PxFilterData;
    using physx::PxQueryHitType;
    const uint32_t tag3 = 3u << 16;
    struct Case
    {
        const char* what;
        PxFilterData query, shape;
        PxQueryHitType::Enum result;
    };
    const Case cases[] = {
        {"another shape", PxFilterData(0, 1, tag3, 0), PxFilterData(0, 0, 0, 0), PxQueryHitType::eBLOCK},
        {"another vehicle", PxFilterData(0, 1, tag3, 0), PxFilterData(0, 0, 2u << 16, 0), PxQueryHitType::eBLOCK},
        {"its own vehicle", PxFilterData(0, 1, tag3, 0), PxFilterData(0, 0, tag3 | 2, 0), PxQueryHitType::eNONE},
        {"untagged wheel, untagged shape", PxFilterData(0, 1, 0, 0), PxFilterData(0, 0, 0, 0), PxQueryHitType::eBLOCK},
        {"a removed wheel", PxFilterData(0, 0, 0, 0), PxFilterData(0, 0, 0, 0), PxQueryHitType::eNONE},
        {"a removed wheel, high word only", PxFilterData(0, 0, 0, 1), PxFilterData(0, 0, 0, 0), PxQueryHitType::eBLOCK},
        {"disabled wheel", PxFilterData(0, 1, tag3 | 0x10, 0), PxFilterData(0, 0, 0, 0), PxQueryHitType::eNONE},
        {"disabled shape", PxFilterData(0, 1, tag3, 0), PxFilterData(0, 0, 0x10, 0), PxQueryHitType::eNONE},
        {"ignored layers", PxFilterData(8, 1, tag3, 0), PxFilterData(9, 0, 0, 0), PxQueryHitType::eNONE},
        {"layer pair kept", PxFilterData(8, 1, tag3, 0), PxFilterData(10, 0, 0, 0), PxQueryHitType::eBLOCK},
    };
    PhysicsManager* manager = static_cast<PhysicsManager*>(
        Object::Produce(TypeOf<PhysicsManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    Object* saved = GetManagerPtrFromContext(ManagerContext::kPhysicsManager);
    SetManagerPtrInContext(ManagerContext::kPhysicsManager, manager);
    manager->IgnoreCollision(8, 9, true);
    for (const Case& c : cases)
    {
        uint16_t flags = 0;
        EXPECT_EQ(VehicleWheelRaycastPreFilter(c.query, c.shape, nullptr, 0, flags), c.result) << c.what;
    }
    SetManagerPtrInContext(ManagerContext::kPhysicsManager, saved);
    DestroySingleObject(manager);
}

TEST_F(VehiclesManagerTest, WheelSlotsCountEachVehicleRoundedUpToFourAndTheRaycastStorageOnlyGrows)
{
    EXPECT_EQ(GetVehicleRaycastCapacity(), 128u);
    const uint32_t counts[] = {3, 4, 5};
    const uint32_t slotsAfter[] = {4, 8, 16};
    std::vector<physx::PxVehicleNoDrive*> vehicles;
    for (int i = 0; i < 3; ++i)
    {
        vehicles.push_back(Loose(counts[i]));
        EXPECT_EQ(AddVehicle(vehicles.back(), counts[i], nullptr), uint32_t(i));
        EXPECT_EQ(GetNumVehicleWheels(), slotsAfter[i]);
    }
    // Removing takes off what adding put on, in any order.
    RemoveVehicle(vehicles[1], 1);
    EXPECT_EQ(GetNumVehicleWheels(), 12u);
    EXPECT_EQ(GetVehicle(1), vehicles[2]);
    RemoveVehicle(vehicles[2], 1);
    EXPECT_EQ(GetNumVehicleWheels(), 4u);
    RemoveVehicle(vehicles[0], 0);
    EXPECT_EQ(GetNumVehicleWheels(), 0u);
    EXPECT_EQ(GetVehicleCount(), 0u);

    // The dirty list stays pending after the last vehicle went, and the next update consumes it.
    EXPECT_TRUE(VehiclesNeedsUpdate());
    UpdateVehicles(0.02f);
    EXPECT_FALSE(VehiclesNeedsUpdate());
    EXPECT_EQ(GetDirtyVehicleCount(), 0u);

    // 200 wheel slots: the first update grows the storage to 232 with no vehicle cast; fewer
    // slots later leave it there.
    std::vector<physx::PxVehicleNoDrive*> many;
    for (int i = 0; i < 10; ++i)
    {
        many.push_back(Loose(20));
        AddVehicle(many.back(), 20, nullptr);
    }
    EXPECT_EQ(GetNumVehicleWheels(), 200u);
    EXPECT_EQ(GetVehicleRaycastCapacity(), 128u);
    for (int i = 9; i >= 0; --i)
        RemoveVehicle(many[i], uint32_t(i));
    for (int i = 0; i < 10; ++i)
        AddVehicle(many[i], 20, nullptr);
    UpdateVehicles(0.02f);
    EXPECT_EQ(GetVehicleRaycastCapacity(), 232u);
    for (int i = 9; i >= 5; --i)
        RemoveVehicle(many[i], uint32_t(i));
    UpdateVehicles(0.02f);
    EXPECT_EQ(GetVehicleRaycastCapacity(), 232u);
    for (int i = 4; i >= 0; --i)
        RemoveVehicle(many[i], uint32_t(i));
}

TEST_F(VehiclesManagerTest, RemovingTheLastVehicleMovesNothingAndAnInvalidatedIndexIsListedOnce)
{
    physx::PxVehicleNoDrive* a = Loose(1);
    physx::PxVehicleNoDrive* b = Loose(1);
    AddVehicle(a, 1, nullptr);
    AddVehicle(b, 1, nullptr);
    UpdateVehicles(0.02f);
    EXPECT_EQ(GetDirtyVehicleCount(), 0u);
    InvalidateVehicle(1);
    InvalidateVehicle(1);
    InvalidateVehicle(0);
    EXPECT_EQ(GetDirtyVehicleCount(), 2u);
    UpdateVehicles(0.02f);
    RemoveVehicle(b, 1);
    EXPECT_EQ(GetVehicle(0), a);
    EXPECT_EQ(GetDirtyVehicleCount(), 0u);
    RemoveVehicle(a, 0);
}
