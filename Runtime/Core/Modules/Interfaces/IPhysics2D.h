#pragma once
// The 2D physics module as code outside it reaches it (GetIPhysics2D; null without the module):
// the player loop's two updates, the scripts' collision messages, the camera's picking ray, the particle modules'
// batched queries and the velocity a particle system inherits from a body. Main thread only.
#include <cstddef>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2.h"

class Collider2D;
class GameObject;
struct Collision2D;
struct MonoObject;
class Rigidbody2D;
struct BatchedOverlaps;
struct BatchedRaycast;
struct BatchedRaycastResult;
struct Ray;
struct RaycastHit2D;
template<class T>
class PPtr;

namespace Tavlo
{
class Component;
}

class IPhysics2D
{
public:
    virtual ~IPhysics2D() {}
    virtual void FixedUpdate() = 0;
    virtual void DynamicUpdate() = 0;
    // The managed Collision2D a script's collision message receives for the module's record (null
    // when no scripting runs).
    virtual MonoObject* ConvertCollision2DToScripting(Collision2D* collision) = 0;
    // The nearest hit of the 3D ray crossing the 2D world within the distance, on the mask's layers.
    virtual bool Raycast(const Ray& ray, float distance, int layerMask, RaycastHit2D& hit) = 0;
    virtual GameObject* GetGameObjectForRaycastHit(const RaycastHit2D& hit) = 0;
    // Circles of the lanes' radii cast in x and y from each lane's start towards its end, for the
    // lanes whose index is below rayCount: the nearest hit of each is appended to results. The 3D
    // records are shared; z only passes through. The casts meet at most maxShapes colliders: the
    // first (lowest z) of those inside the box round them all. Queries may come from job threads
    // while no step runs.
    virtual void BatchIntersect(const dynamic_array<BatchedRaycast, 16>& raycasts, size_t rayCount,
                                dynamic_array<BatchedRaycastResult, 16>& results, int layerMask, int maxShapes) = 0;
    // The first 2D collider of each referenced live component's object, written in order to
    // colliders; returns how many were written (at most count). Nothing is loaded.
    virtual int BatchOverlapInit(const PPtr<Tavlo::Component>* components, Collider2D** colliders, int count) = 0;
    // Sets a lane's result to 1 when its start lies in one of the colliders or the segment from its
    // start to its end crosses one; results are never cleared here.
    virtual void BatchOverlap(dynamic_array<BatchedOverlaps, 16>& overlaps, Collider2D** colliders, int count) = 0;
    virtual Vector2f GetRigidBodyVelocity(const Rigidbody2D& body) const = 0;
    virtual bool IsRigidBodyKinematic(const Rigidbody2D& body) const = 0;
};
