#pragma once
// The scene seed of capsules on a track: an edge path of several segments (a chain in the solver)
// under lying, upright and turned capsules, a capsule whose size makes it a circle, continuous
// (bullet) capsule and ball bodies dropped from high up, and a cart of a capsule body on two
// motor-driven wheel joints, so that the harness's steps run every capsule contact against
// chains and edges and the time-of-impact pass.
#include <string>
#include <vector>

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/WheelJoint2D.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/SceneWriter.h"

namespace fuzz
{
inline void WriteCapsuleTrackSeed(const std::string& folder)
{
    std::vector<GameObject*> roots;
    GameObject& track = CreateGameObject("track", "Transform", "EdgeCollider2D", nullptr);
    roots.push_back(&track);
    if (auto* edge = track.QueryComponent<EdgeCollider2D>())
    {
        const Vector2f points[] = {Vector2f(-8.0f, 1.0f), Vector2f(-4.0f, 0.0f), Vector2f(-1.0f, -0.3f),
                                   Vector2f(0.0f, -0.3f), Vector2f(3.0f, 0.4f),  Vector2f(8.0f, 2.0f)};
        edge->SetPoints(points, 6);
    }
    auto capsule = [&](const char* name, const Vector3f& at, const Vector2f& size, bool lying,
                       bool continuous) -> GameObject&
    {
        GameObject& go = CreateGameObject(name, "Transform", "Rigidbody2D", "CapsuleCollider2D", nullptr);
        go.QueryComponentTransform()->SetPosition(at);
        roots.push_back(&go);
        if (auto* shape = go.QueryComponent<CapsuleCollider2D>())
        {
            shape->SetSize(size);
            if (lying)
                shape->SetDirection(CapsuleCollider2D::kHorizontal);
        }
        if (continuous)
            go.QueryComponent<Rigidbody2D>()->SetCollisionDetectionMode(Rigidbody2D::kContinuous);
        return go;
    };
    capsule("lying", Vector3f(-3.0f, 1.0f, 0.0f), Vector2f(1.6f, 0.5f), true, false);
    capsule("upright", Vector3f(-0.5f, 1.2f, 0.0f), Vector2f(0.5f, 1.6f), false, false);
    capsule("round", Vector3f(1.5f, 1.0f, 0.0f), Vector2f(0.6f, 0.6f), false, false);
    GameObject& turned = capsule("turned", Vector3f(4.0f, 2.0f, 0.0f), Vector2f(0.4f, 1.2f), false, false);
    turned.QueryComponentTransform()->SetLocalEulerAngles(Vector3f(0.0f, 0.0f, 60.0f));
    capsule("bullet-capsule", Vector3f(-0.5f, 40.0f, 0.0f), Vector2f(0.2f, 0.6f), false, true);
    GameObject& ball = CreateGameObject("bullet-ball", "Transform", "Rigidbody2D", "CircleCollider2D", nullptr);
    ball.QueryComponentTransform()->SetPosition(Vector3f(0.3f, 60.0f, 0.0f));
    ball.QueryComponent<Rigidbody2D>()->SetCollisionDetectionMode(Rigidbody2D::kContinuous);
    roots.push_back(&ball);

    // The cart: a lying capsule body on two driven wheels.
    GameObject& body = capsule("cart", Vector3f(-6.0f, 2.5f, 0.0f), Vector2f(2.0f, 0.4f), true, false);
    for (const float x : {-0.7f, 0.7f})
    {
        GameObject& wheel =
            CreateGameObject(x < 0.0f ? "rear" : "front", "Transform", "Rigidbody2D", "CircleCollider2D", nullptr);
        wheel.QueryComponentTransform()->SetPosition(Vector3f(-6.0f + x, 1.9f, 0.0f));
        roots.push_back(&wheel);
        if (auto* joint = static_cast<WheelJoint2D*>(AddComponent(body, "WheelJoint2D")))
        {
            joint->SetConnectedBody(wheel.QueryComponent<Rigidbody2D>());
            joint->SetAnchor(Vector2f(x, -0.6f));
            JointMotor2D motor;
            motor.m_MotorSpeed = -360.0f;
            motor.m_MaximumMotorForce = 50.0f;
            joint->SetMotor(motor);
            joint->SetUseMotor(true);
        }
    }

    SceneWriter writer;
    for (GameObject* root : roots)
        writer.AddHierarchy(*root);
    std::string error;
    const std::vector<uint8_t> bytes = writer.Write(&error);
    if (!bytes.empty())
        WriteSeed(folder, "Physics2D-capsule-track", bytes);
    for (GameObject* root : roots)
        DestroyObjectHighLevel(root);
}
} // namespace fuzz
