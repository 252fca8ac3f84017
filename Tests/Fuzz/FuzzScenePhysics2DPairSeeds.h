#pragma once
// The scene seed of every pair of 2D collider kinds: a circle, a box, a seven-sided polygon, an
// upright and a lying capsule and an edge path on dynamic bodies heaped on one spot, over a static
// floor of each kind, with a trigger among them, so that the harness's steps make, update and end
// a contact of every class the solver has.
#include <string>
#include <vector>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/SceneWriter.h"

namespace fuzz
{
inline void WritePhysics2DPairsSeed(const std::string& folder)
{
    std::vector<GameObject*> roots;
    // One of each kind; bodies are dynamic, the rest static.
    auto make = [&](const char* name, const char* kind, const Vector3f& at, bool body) -> GameObject&
    {
        GameObject& go = body ? CreateGameObject(name, "Transform", "Rigidbody2D", kind, nullptr)
                              : CreateGameObject(name, "Transform", kind, nullptr);
        go.QueryComponentTransform()->SetPosition(at);
        roots.push_back(&go);
        if (auto* capsule = go.QueryComponent<CapsuleCollider2D>())
        {
            capsule->SetSize(Vector2f(0.6f, 1.6f));
            if (std::string(name).find("lying") != std::string::npos)
                capsule->SetDirection(CapsuleCollider2D::kHorizontal);
        }
        if (auto* polygon = go.QueryComponent<PolygonCollider2D>())
            polygon->CreatePrimitive(7, Vector2f(0.6f, 0.6f), Vector2f(0, 0), true);
        if (auto* edge = go.QueryComponent<EdgeCollider2D>())
        {
            const Vector2f points[] = {Vector2f(-1.5f, 0.2f), Vector2f(0.0f, -0.2f), Vector2f(1.5f, 0.3f)};
            edge->SetPoints(points, 3);
        }
        return go;
    };
    const char* kinds[] = {"CircleCollider2D",  "BoxCollider2D",     "PolygonCollider2D",
                           "CapsuleCollider2D", "CapsuleCollider2D", "EdgeCollider2D"};
    const char* bodyNames[] = {"circle", "box", "polygon", "capsule-upright", "capsule-lying", "edge"};
    const char* floorNames[] = {"floor-circle",          "floor-box",           "floor-polygon",
                                "floor-capsule-upright", "floor-capsule-lying", "floor-edge"};
    for (int i = 0; i < 6; ++i)
    {
        make(bodyNames[i], kinds[i], Vector3f(0.1f * float(i), 0.3f * float(i), 0.0f), true);
        make(floorNames[i], kinds[i], Vector3f(3.0f * float(i) - 7.5f, -3.0f, 0.0f), false);
    }
    GameObject& trigger = make("trigger", "BoxCollider2D", Vector3f(0.2f, 0.5f, 0.0f), true);
    if (auto* box = trigger.QueryComponent<BoxCollider2D>())
        box->SetIsTrigger(true);
    SceneWriter writer;
    for (GameObject* root : roots)
        writer.AddHierarchy(*root);
    std::string error;
    const std::vector<uint8_t> bytes = writer.Write(&error);
    if (!bytes.empty())
        WriteSeed(folder, "Physics2D-every-pair", bytes);
    for (GameObject* root : roots)
        DestroyObjectHighLevel(root);
}
} // namespace fuzz
