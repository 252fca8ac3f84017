#pragma once
// The reports of one step as the kit delivers them inside fetchResults, kept until the step sends
// them to scripts: a Collision per touching pair of shapes (the argument of "OnCollisionEnter",
// "OnCollisionStay" and "OnCollisionExit", turned into a managed collision for each receiving
// script by ConvertContactToMono) and a RecordedTrigger per trigger pair found or lost.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Vector3.h"

class Collider;
class Rigidbody;

struct ContactPoint
{
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
    Vector3f point = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f normal = Vector3f(0.0f, 0.0f, 0.0f);
    float separation = 0.0f;
};

struct Collision
{
    // The kit's pair events: 4 touch found, 8 touch persists, 16 touch lost.
    uint32_t status = 0;
    // False while the first side receives the message, true while the second does.
    bool reversed = false;
    Rigidbody* rigidbody0 = nullptr;
    Rigidbody* rigidbody1 = nullptr;
    Collider* collider0 = nullptr;
    Collider* collider1 = nullptr;
    Vector3f impulse = Vector3f(0.0f, 0.0f, 0.0f);
    // Body 0's velocity minus body 1's (a static side counts as at rest).
    Vector3f relativeVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    std::vector<ContactPoint> contacts;
};

struct RecordedTrigger
{
    uint32_t status = 0; // 4 found, 16 lost
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

struct MonoObject;
// The managed collision for the side the record's reversed flag names; null when the engine
// assembly lacks the classes.
MonoObject* ConvertContactToMono(const Collision& collision);
