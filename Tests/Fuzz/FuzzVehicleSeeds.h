/*
 * Builds small wheel collider scenes out of live objects, saves each as a seed file, and
 * separately drives whatever wheels are loaded. A scene's objects are created, optionally altered
 * through their setters, then passed to WriteScene, which serialises and destroys them, so changes
 * must come before that call. The wheel searches cover all loaded objects, not one scene, which is
 * why altering a car's wheels filters by ancestor and why each scene is removed before the next is
 * built. The drive shares no state with the seed writing and aborts if a wheel ends with a
 * non-finite speed or load.
 */
#pragma once
// Seeds of the scene harnesses with wheel colliders: cars of 4 and of 21 wheels on a body, wheels on
// a child, curves with an extremum value of 0, NaN settings and a wheel without a body; and the
// drive of loaded wheels (torques and steering set, 50 fixed steps).
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/SceneWriter.h"

namespace fuzz
{
namespace vehicles
{
// Builds a 1000 mass body with wheels in left and right pairs from front to back. With onChildren
// each wheel gets its own child object; otherwise all the colliders sit on the body itself.
inline GameObject& Car(const char* name, int wheels, bool onChildren)
{
    GameObject& car = CreateGameObject(name, "Transform", "BoxCollider", "Rigidbody", nullptr);
    car.QueryComponentTransform()->SetPosition(Vector3f(0.0f, 0.8f, 0.0f));
    car.QueryComponent<BoxCollider>()->SetSize(Vector3f(1.6f, 0.5f, 3.0f));
    car.QueryComponent<Rigidbody>()->SetMass(1000.0f);
    for (int i = 0; i < wheels; ++i)
    {
        // Even wheels go left and odd ones right, and the integer division gives both of a pair
        // the same z. Wheel 5 lands at x 0.8, z 1.2 - 2 * 0.3 = 0.6; wheel 20, the last of 21, has
        // no partner and lands at z -1.8, beyond the box's rear face at -1.5.
        const Vector3f place(i % 2 == 0 ? -0.8f : 0.8f, -0.2f, 1.2f - float(i / 2) * 0.3f);
        if (onChildren)
        {
            GameObject& child = CreateGameObject("wheel", "Transform", nullptr);
            child.QueryComponentTransform()->SetParent(car.QueryComponentTransform());
            // Set after parenting, so that the place is measured from the car. Here the offset
            // lives in the child's transform; wheels on the body share one transform and carry it
            // in their centre instead.
            child.QueryComponentTransform()->SetLocalPosition(place);
            AddComponent(child, "WheelCollider");
        }
        else if (WheelCollider* wheel = static_cast<WheelCollider*>(AddComponent(car, "WheelCollider")))
            wheel->SetCenter(place);
    }
    return car;
}

// Takes over the roots and destroys them whether or not a file was written, so callers must not
// use them afterwards.
inline void WriteScene(const std::string& folder, const char* name, const std::vector<GameObject*>& roots)
{
    SceneWriter writer;
    for (GameObject* root : roots)
        writer.AddHierarchy(*root);
    std::string error;
    const std::vector<uint8_t> bytes = writer.Write(&error);
    // An empty result means that writing failed, and no seed is made.
    if (!bytes.empty())
        WriteSeed(folder, name, bytes);
    for (GameObject* root : roots)
        DestroyObjectHighLevel(root);
}

// The box is 1 high and centred at -0.5, so its top lies at y = 0, with the wheels of a car placed
// 0.8 - 0.2 = 0.6 above it.
inline GameObject& Ground()
{
    GameObject& ground = CreateGameObject("ground", "Transform", "BoxCollider", nullptr);
    ground.QueryComponentTransform()->SetPosition(Vector3f(0.0f, -0.5f, 0.0f));
    ground.QueryComponent<BoxCollider>()->SetSize(Vector3f(100.0f, 1.0f, 100.0f));
    return ground;
}

// Every wheel collider of a car: its settings changed by the given function.
template<class Change>
void ChangeWheels(GameObject& car, Change change)
{
    dynamic_array<Object*> wheels(kMemTempAlloc);
    // Finds the wheels of every loaded object, so each one is matched to the car below.
    Object::FindObjectsOfType(TypeOf<WheelCollider>(), wheels);
    for (Object* object : wheels)
    {
        WheelCollider& wheel = *static_cast<WheelCollider*>(object);
        // The climb starts at the wheel's own transform, which covers wheels on the body as well
        // as on children. A wheel without a game object is skipped.
        for (const Transform* t = wheel.GetGameObjectPtr() != nullptr ? wheel.GetGameObject().QueryComponentTransform()
                                                                      : nullptr;
             t != nullptr; t = t->GetParent())
            if (t == car.QueryComponentTransform())
            {
                change(wheel);
                break;
            }
    }
}
} // namespace vehicles

inline void WriteWheelColliderSeeds(const std::string& folder)
{
    using namespace vehicles;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A braced list is evaluated left to right, so the ground is created before the car.
    WriteScene(folder, "WheelCollider-four", {&Ground(), &Car("car", 4, true)});
    WriteScene(folder, "WheelCollider-twenty-one", {&Ground(), &Car("car", 21, true)});
    WriteScene(folder, "WheelCollider-on-the-body", {&Ground(), &Car("car", 4, false)});
    {
        // Built ahead of the ground here, because the wheels must be altered before WriteScene
        // saves and destroys the car.
        GameObject& car = Car("car", 4, true);
        ChangeWheels(car,
                     [](WheelCollider& wheel)
                     {
                         // The curve is a local copy, so an edit takes effect only once it is set
                         // back.
                         WheelFrictionCurve curve = wheel.GetForwardFriction();
                         curve.m_ExtremumValue = 0.0f;
                         wheel.SetForwardFriction(curve);
                         curve = wheel.GetSidewaysFriction();
                         curve.m_ExtremumValue = 0.0f;
                         wheel.SetSidewaysFriction(curve);
                     });
        WriteScene(folder, "WheelCollider-extremum-zero", {&Ground(), &car});
    }
    {
        GameObject& car = Car("car", 4, true);
        ChangeWheels(car,
                     [nan](WheelCollider& wheel)
                     {
                         wheel.SetRadius(nan);
                         wheel.SetSuspensionDistance(nan);
                         wheel.SetForceAppPointDistance(nan);
                         wheel.SetSuspensionSpring(JointSpring{nan, nan, 7.0f});
                         // Only the forward curve gets NaN, and just in two fields; the sideways
                         // curve keeps its defaults.
                         WheelFrictionCurve curve = wheel.GetForwardFriction();
                         curve.m_AsymptoteSlip = nan;
                         curve.m_Stiffness = nan;
                         wheel.SetForwardFriction(curve);
                         wheel.SetCenter(Vector3f(nan, 0.0f, 0.0f));
                     });
        WriteScene(folder, "WheelCollider-nan", {&Ground(), &car});
    }
    {
        // No Rigidbody here and no parent that could supply one, unlike the wheels of a car.
        GameObject& lone = CreateGameObject("lone", "Transform", nullptr);
        AddComponent(lone, "WheelCollider");
        WriteScene(folder, "WheelCollider-no-body", {&Ground(), &lone});
    }
}

// The loaded wheels driven hard: torques and steering on every wheel, then 50 fixed steps.
inline void DriveLoadedWheels()
{
    // Collected once and used again after the steps, so the wheels must survive the simulation.
    dynamic_array<Object*> wheels(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<WheelCollider>(), wheels);
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // Without wheels or a physics manager there is nothing to drive.
    if (wheels.empty() || manager == nullptr)
        return;
    for (Object* object : wheels)
    {
        WheelCollider& wheel = *static_cast<WheelCollider*>(object);
        wheel.SetMotorTorque(800.0f);
        wheel.SetBrakeTorque(50.0f);
        wheel.SetSteerAngle(25.0f);
        wheel.ConfigureVehicleSubsteps(5.0f, 8, 2);
    }
    for (int step = 0; step < 50; ++step)
        manager->FixedUpdate();
    for (Object* object : wheels)
    {
        WheelCollider& wheel = *static_cast<WheelCollider*>(object);
        WheelHit hit;
        // The result is ignored, since a wheel may be off the ground; the query and the pose below
        // are made only to exercise them after the drive.
        wheel.GetGroundHit(hit);
        Vector3f position;
        Quaternionf rotation;
        wheel.GetWorldPose(position, rotation);
        // Must hold for whatever settings the loaded scene had, NaN ones included. The test
        // catches infinities as well as NaN.
        if (!std::isfinite(wheel.GetRpm()) || !std::isfinite(wheel.GetSprungMass()))
            abort();
    }
}
} // namespace fuzz
