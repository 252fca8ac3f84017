#pragma once
// A wheel's ground contact, as scripts receive it (72 bytes; the last field holds the touched
// collider here and its managed wrapper in the script's copy).
#include <cstddef>

#include "Runtime/Core/Math/Vector3.h"

class Collider;

struct WheelHit
{
    Vector3f contactPoint;
    Vector3f contactNormal;
    Vector3f forwardDirection;
    Vector3f sidewaysDirection;
    float suspensionForce = 0.0f;
    float forwardSlip = 0.0f;
    float sidewaysSlip = 0.0f;
    Collider* hitCollider = nullptr;
};
static_assert(sizeof(WheelHit) == 72 && offsetof(WheelHit, hitCollider) == 64, "the script's layout");
