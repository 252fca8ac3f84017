#pragma once
// Physics tests with the vehicles module installed (the scene's creation sets the vehicles manager
// up), game objects of their own, a car builder and loose vehicles freed after the test.
#include <vector>

#include "Runtime/Core/Modules/Interfaces/IVehicles.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Physics/Vehicles/VehiclesManager.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"

void InitializeModule_Vehicles();

class VehiclesManagerTest : public PhysicsObjectsTest
{
protected:
    void SetUp() override
    {
        m_SavedVehicles = GetIVehicles();
        if (m_SavedVehicles == nullptr)
            InitializeModule_Vehicles();
        PhysicsObjectsTest::SetUp();
        ASSERT_EQ(GetVehicleCount(), 0u);
    }
    void TearDown() override
    {
        for (physx::PxVehicleNoDrive* vehicle : m_Loose)
            vehicle->free();
        PhysicsObjectsTest::TearDown();
    }
    Rigidbody& Body(GameObject& go, float mass)
    {
        EXPECT_NE(AddComponent(go, "Rigidbody"), nullptr);
        Rigidbody& body = *go.QueryComponent<Rigidbody>();
        body.SetMass(mass);
        return body;
    }
    WheelCollider& Wheel(GameObject& go)
    {
        EXPECT_NE(AddComponent(go, "WheelCollider"), nullptr);
        return *go.QueryComponent<WheelCollider>();
    }
    // A wheel on a child of the parent at the local position.
    WheelCollider& WheelAt(GameObject& parent, const Vector3f& local)
    {
        GameObject& go = Object("Wheel", Vector3f(0, 0, 0), &parent);
        go.QueryComponentTransform()->SetLocalPosition(local);
        return Wheel(go);
    }
    // A 1000 kg box car of wheelbase 2.4 and track 1.6 on a ground box whose top is at y = 0.
    struct Car
    {
        GameObject* go;
        Rigidbody* body;
        WheelCollider* wheels[4]; // front left, front right, rear left, rear right
    };
    Car MakeCar(const Vector3f& at = Vector3f(0, 0.8f, 0))
    {
        GameObject& ground = Object("Ground", Vector3f(0, -0.5f, 0));
        Box(ground, Vector3f(400, 1, 400));
        Car car;
        car.go = &Object("Car", at);
        Box(*car.go, Vector3f(1.6f, 0.5f, 3.0f));
        car.body = &Body(*car.go, 1000.0f);
        const Vector3f places[4] = {Vector3f(-0.8f, -0.2f, 1.2f), Vector3f(0.8f, -0.2f, 1.2f),
                                    Vector3f(-0.8f, -0.2f, -1.2f), Vector3f(0.8f, -0.2f, -1.2f)};
        for (int i = 0; i < 4; ++i)
        {
            car.wheels[i] = &WheelAt(*car.go, places[i]);
            car.wheels[i]->SetRadius(0.35f);
        }
        return car;
    }
    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Manager->FixedUpdate();
    }
    physx::PxVehicleNoDrive* VehicleOf(const Rigidbody& body)
    {
        return static_cast<physx::PxVehicleNoDrive*>(static_cast<physx::PxVehicleWheels*>(body.GetVehicle()));
    }
    physx::PxVehicleNoDrive* Loose(uint32_t wheels)
    {
        m_Loose.push_back(physx::PxVehicleNoDrive::allocate(wheels));
        return m_Loose.back();
    }
    IVehicles* m_SavedVehicles = nullptr;
    std::vector<physx::PxVehicleNoDrive*> m_Loose;
};
