#pragma once
// The hit record of every 2D ray, line and shape query: a plain value, 40 bytes with no gaps, as the
// scripts' RaycastHit2D is (the last field holds the collider natively, its wrapper in scripts).
#include "Runtime/Core/Math/Vector2.h"

class Collider2D;

struct RaycastHit2D
{
    Vector2f centroid = Vector2f(0.0f, 0.0f);
    Vector2f point = Vector2f(0.0f, 0.0f);
    Vector2f normal = Vector2f(0.0f, 0.0f);
    float distance = 0.0f;
    float fraction = 0.0f;
    Collider2D* collider = nullptr;

    // Hits order by their place along the query.
    bool operator<(const RaycastHit2D& other) const { return fraction < other.fraction; }
};
static_assert(sizeof(RaycastHit2D) == 40, "the scripts' layout");
