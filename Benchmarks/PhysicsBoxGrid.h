#pragma once
// The scene that the 3D step and query benchmarks share: 40 x 25 unit boxes 1.5 m apart, each a
// game object with a box collider and a body, over a ground box collider of 80 x 1 x 60 m whose
// top is at y = 0. The step benchmark drops the boxes from above; the query benchmark places them
// resting on the ground. Needs the engine started (StartPhysicsEngine).
#include <vector>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"

constexpr int kBoxGridColumns = 40;
constexpr int kBoxGridRows = 25;
constexpr float kBoxGridSpacing = 1.5f;
const Vector3f kBoxGridGroundSize(80.0f, 1.0f, 60.0f);

// The boxes' centres, row by row, the grid centred on the origin at the given height.
inline std::vector<Vector3f> BoxGridPositions(float height)
{
    std::vector<Vector3f> positions;
    for (int row = 0; row < kBoxGridRows; ++row)
        for (int column = 0; column < kBoxGridColumns; ++column)
            positions.emplace_back((float(column) - 0.5f * float(kBoxGridColumns - 1)) * kBoxGridSpacing, height,
                                   (float(row) - 0.5f * float(kBoxGridRows - 1)) * kBoxGridSpacing);
    return positions;
}

// The grid in the engine's scene, destroyed with it.
struct EngineBoxGrid
{
    GameObject* ground = nullptr;
    std::vector<GameObject*> boxes;

    explicit EngineBoxGrid(float height)
    {
        ground = &CreateGameObject("Ground", "Transform", nullptr);
        ground->QueryComponentTransform()->SetPosition(Vector3f(0.0f, -0.5f, 0.0f));
        static_cast<BoxCollider*>(AddComponent(*ground, "BoxCollider"))->SetSize(kBoxGridGroundSize);
        for (const Vector3f& p : BoxGridPositions(height))
        {
            GameObject& box = CreateGameObject("Box", "Transform", nullptr);
            box.QueryComponentTransform()->SetPosition(p);
            AddComponent(box, "BoxCollider");
            AddComponent(box, "Rigidbody");
            boxes.push_back(&box);
        }
    }
    ~EngineBoxGrid()
    {
        for (GameObject* box : boxes)
            DestroyObjectHighLevel(box);
        DestroyObjectHighLevel(ground);
    }
    EngineBoxGrid(const EngineBoxGrid&) = delete;
    EngineBoxGrid& operator=(const EngineBoxGrid&) = delete;
};
