#pragma once
// The hit record of the 3D physics queries, laid out as the scripts' hit structure is (its fields
// in the same order), and how a query treats trigger shapes. Least real so far: the physics module
// that fills it is not in the player yet; the raycast interface hands it to its callers.
#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"

class Collider;

// 0: the physics manager's setting, 1: trigger shapes ignored, 2: trigger shapes reported.
enum QueryTriggerInteraction : int
{
    kQueryTriggerInteractionUseGlobal = 0,
    kQueryTriggerInteractionIgnore = 1,
    kQueryTriggerInteractionCollide = 2
};

struct RaycastHit
{
    Vector3f point = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f normal = Vector3f(0.0f, 0.0f, 0.0f);
    int32_t faceIndex = -1; // the hit triangle of a mesh collider as it was before cooking, else -1
    float distance = 0.0f;
    Vector2f textureCoord = Vector2f(0.0f, 0.0f); // barycentric (u, v) of a raycast hit in its triangle
    Collider* collider = nullptr;
};
