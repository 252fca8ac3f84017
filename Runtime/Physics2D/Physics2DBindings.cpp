// Internal calls of TavloEngine.Physics2D's queries. Every call passes no ignored collider and leaves
// starting inside to the settings; hits cross by value with the collider's wrapper in their last
// field, and collider lists become arrays of wrappers.
#include "Runtime/Physics2D/Physics2DBindings.h"

#include <cmath>

#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"

namespace
{
// RaycastHit2D as scripts hold it: the collider slot holds the wrapper.
struct ScriptingRaycastHit2D
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance;
    float fraction;
    MonoObject* collider;
};
static_assert(sizeof(ScriptingRaycastHit2D) == sizeof(RaycastHit2D), "one layout on both sides");

void ConvertHitToScripting(const RaycastHit2D& hit, ScriptingRaycastHit2D& out)
{
    out.centroid = hit.centroid;
    out.point = hit.point;
    out.normal = hit.normal;
    out.distance = hit.distance;
    out.fraction = hit.fraction;
    // The slot may lie in a managed array: the reference goes through the collector's barrier.
    mono_gc_wbarrier_generic_store(&out.collider, Scripting::ScriptingWrapperFor(hit.collider));
}

MonoClass* ScriptingClass(const char* name)
{
    ScriptingManager* scripting = GetScriptingManagerPtr();
    return scripting != nullptr ? scripting->FindScriptingClassForClassName(name) : nullptr;
}

// An array of the scripts' RaycastHit2D, empty when nothing was hit; null only when the engine
// assembly has no such struct of this layout.
MonoArray* HitsToScripting(const Physics2DManager::HitArray& hits)
{
    MonoClass* hitClass = ScriptingClass("RaycastHit2D");
    if (hitClass == nullptr || scripting_class_array_element_size(hitClass) != int(sizeof(ScriptingRaycastHit2D)))
        return nullptr;
    MonoArray* array = scripting_array_new(hitClass, int(sizeof(ScriptingRaycastHit2D)), uint64_t(hits.size()));
    for (size_t i = 0; array != nullptr && i < hits.size(); ++i)
        ConvertHitToScripting(hits[i], *static_cast<ScriptingRaycastHit2D*>(scripting_array_element_ptr(
                                           array, int(i), int(sizeof(ScriptingRaycastHit2D)))));
    return array;
}

MonoArray* CollidersToScripting(const Physics2DManager::ColliderArray& colliders)
{
    MonoClass* colliderClass = ScriptingClass("Collider2D");
    if (colliderClass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(colliderClass, int(sizeof(MonoObject*)), uint64_t(colliders.size()));
    for (size_t i = 0; array != nullptr && i < colliders.size(); ++i)
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i), Scripting::ScriptingWrapperFor(colliders[i]));
    return array;
}

// The single forms leave the caller's hit as it was when nothing is hit.
void SingleHit(int count, const RaycastHit2D& hit, ScriptingRaycastHit2D* out)
{
    if (count == 1 && out != nullptr)
        ConvertHitToScripting(hit, *out);
}

void Physics2D_Internal_Raycast(const Vector2f* origin, const Vector2f* direction, float distance, int layerMask,
                                float minDepth, float maxDepth, ScriptingRaycastHit2D* out)
{
    Physics2DManager* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return;
    RaycastHit2D hit;
    SingleHit(manager->Raycast(*origin, *direction, distance, layerMask, minDepth, maxDepth, nullptr, false, &hit, 1),
              hit, out);
}

MonoArray* Physics2D_RaycastAll(const Vector2f* origin, const Vector2f* direction, float distance, int layerMask,
                                float minDepth, float maxDepth)
{
    Physics2DManager::HitArray hits(kMemTempAlloc);
    if (Physics2DManager* manager = GetPhysicsManager2D())
        manager->RaycastAll(*origin, *direction, distance, layerMask, minDepth, maxDepth, nullptr, false, hits);
    return HitsToScripting(hits);
}

void Physics2D_Internal_Linecast(const Vector2f* start, const Vector2f* end, int layerMask, float minDepth,
                                 float maxDepth, ScriptingRaycastHit2D* out)
{
    Physics2DManager* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return;
    RaycastHit2D hit;
    SingleHit(manager->Linecast(*start, *end, layerMask, minDepth, maxDepth, nullptr, false, &hit, 1), hit, out);
}

MonoArray* Physics2D_LinecastAll(const Vector2f* start, const Vector2f* end, int layerMask, float minDepth,
                                 float maxDepth)
{
    Physics2DManager::HitArray hits(kMemTempAlloc);
    if (Physics2DManager* manager = GetPhysicsManager2D())
        manager->LinecastAll(*start, *end, layerMask, minDepth, maxDepth, nullptr, false, hits);
    return HitsToScripting(hits);
}

void Physics2D_Internal_CircleCast(const Vector2f* origin, float radius, const Vector2f* direction, float distance,
                                   int layerMask, float minDepth, float maxDepth, ScriptingRaycastHit2D* out)
{
    Physics2DManager* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return;
    RaycastHit2D hit;
    SingleHit(manager->CircleCast(*origin, radius, *direction, distance, layerMask, minDepth, maxDepth, nullptr, false,
                                  &hit, 1),
              hit, out);
}

MonoArray* Physics2D_CircleCastAll(const Vector2f* origin, float radius, const Vector2f* direction, float distance,
                                   int layerMask, float minDepth, float maxDepth)
{
    Physics2DManager::HitArray hits(kMemTempAlloc);
    if (Physics2DManager* manager = GetPhysicsManager2D())
        manager->CircleCastAll(*origin, radius, *direction, distance, layerMask, minDepth, maxDepth, nullptr, false,
                               hits);
    return HitsToScripting(hits);
}

void Physics2D_Internal_BoxCast(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction,
                                float distance, int layerMask, float minDepth, float maxDepth,
                                ScriptingRaycastHit2D* out)
{
    Physics2DManager* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return;
    RaycastHit2D hit;
    SingleHit(manager->BoxCast(*origin, *size, angle, *direction, distance, layerMask, minDepth, maxDepth, nullptr,
                               false, &hit, 1),
              hit, out);
}

MonoArray* Physics2D_BoxCastAll(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction,
                                float distance, int layerMask, float minDepth, float maxDepth)
{
    Physics2DManager::HitArray hits(kMemTempAlloc);
    if (Physics2DManager* manager = GetPhysicsManager2D())
        manager->BoxCastAll(*origin, *size, angle, *direction, distance, layerMask, minDepth, maxDepth, nullptr, false,
                            hits);
    return HitsToScripting(hits);
}

void Physics2D_Internal_CapsuleCast(const Vector2f* origin, const Vector2f* size, int capsuleDirection, float angle,
                                    const Vector2f* direction, float distance, int layerMask, float minDepth,
                                    float maxDepth, ScriptingRaycastHit2D* out)
{
    Physics2DManager* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return;
    RaycastHit2D hit;
    SingleHit(manager->CapsuleCast(*origin, *size, capsuleDirection, angle, *direction, distance, layerMask, minDepth,
                                   maxDepth, nullptr, false, &hit, 1),
              hit, out);
}

MonoArray* Physics2D_CapsuleCastAll(const Vector2f* origin, const Vector2f* size, int capsuleDirection, float angle,
                                    const Vector2f* direction, float distance, int layerMask, float minDepth,
                                    float maxDepth)
{
    Physics2DManager::HitArray hits(kMemTempAlloc);
    if (Physics2DManager* manager = GetPhysicsManager2D())
        manager->CapsuleCastAll(*origin, *size, capsuleDirection, angle, *direction, distance, layerMask, minDepth,
                                maxDepth, nullptr, false, hits);
    return HitsToScripting(hits);
}

void Physics2D_Internal_GetRayIntersection(const Ray* ray, float distance, int layerMask, ScriptingRaycastHit2D* out)
{
    Physics2DManager* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return;
    RaycastHit2D hit;
    SingleHit(manager->GetRayIntersection(ray->origin, ray->direction, distance, layerMask, nullptr, &hit, 1), hit,
              out);
}

MonoArray* Physics2D_GetRayIntersectionAll(const Ray* ray, float distance, int layerMask)
{
    Physics2DManager::HitArray hits(kMemTempAlloc);
    if (Physics2DManager* manager = GetPhysicsManager2D())
        manager->GetRayIntersectionAll(ray->origin, ray->direction, distance, layerMask, nullptr, hits);
    return HitsToScripting(hits);
}

MonoObject* Physics2D_OverlapPoint(const Vector2f* point, int layerMask, float minDepth, float maxDepth)
{
    Physics2DManager* manager = GetPhysicsManager2D();
    return manager != nullptr
               ? Scripting::ScriptingWrapperFor(manager->OverlapPoint(*point, layerMask, minDepth, maxDepth, nullptr))
               : nullptr;
}

MonoArray* Physics2D_OverlapPointAll(const Vector2f* point, int layerMask, float minDepth, float maxDepth)
{
    Physics2DManager::ColliderArray colliders(kMemTempAlloc);
    if (Physics2DManager* manager = GetPhysicsManager2D())
        manager->OverlapPointAll(*point, layerMask, minDepth, maxDepth, nullptr, colliders);
    return CollidersToScripting(colliders);
}

MonoObject* Physics2D_OverlapCircle(const Vector2f* point, float radius, int layerMask, float minDepth,
                                    float maxDepth)
{
    Physics2DManager* manager = GetPhysicsManager2D();
    return manager != nullptr ? Scripting::ScriptingWrapperFor(
                                    manager->OverlapCircle(*point, radius, layerMask, minDepth, maxDepth, nullptr))
                              : nullptr;
}

MonoArray* Physics2D_OverlapCircleAll(const Vector2f* point, float radius, int layerMask, float minDepth,
                                      float maxDepth)
{
    Physics2DManager::ColliderArray colliders(kMemTempAlloc);
    if (Physics2DManager* manager = GetPhysicsManager2D())
        manager->OverlapCircleAll(*point, radius, layerMask, minDepth, maxDepth, nullptr, colliders);
    return CollidersToScripting(colliders);
}

MonoObject* Physics2D_OverlapBox(const Vector2f* point, const Vector2f* size, float angle, int layerMask,
                                 float minDepth, float maxDepth)
{
    Physics2DManager* manager = GetPhysicsManager2D();
    return manager != nullptr ? Scripting::ScriptingWrapperFor(
                                    manager->OverlapBox(*point, *size, angle, layerMask, minDepth, maxDepth, nullptr))
                              : nullptr;
}

MonoArray* Physics2D_OverlapBoxAll(const Vector2f* point, const Vector2f* size, float angle, int layerMask,
                                   float minDepth, float maxDepth)
{
    Physics2DManager::ColliderArray colliders(kMemTempAlloc);
    if (Physics2DManager* manager = GetPhysicsManager2D())
        manager->OverlapBoxAll(*point, *size, angle, layerMask, minDepth, maxDepth, nullptr, colliders);
    return CollidersToScripting(colliders);
}

// The box spanned by two corners, unturned.
MonoObject* Physics2D_OverlapArea(const Vector2f* pointA, const Vector2f* pointB, int layerMask, float minDepth,
                                  float maxDepth)
{
    const Vector2f centre((pointA->x + pointB->x) * 0.5f, (pointA->y + pointB->y) * 0.5f);
    const Vector2f size(std::fabs(pointA->x - pointB->x), std::fabs(pointA->y - pointB->y));
    return Physics2D_OverlapBox(&centre, &size, 0.0f, layerMask, minDepth, maxDepth);
}

MonoObject* Physics2D_OverlapCapsule(const Vector2f* point, const Vector2f* size, int direction, float angle,
                                     int layerMask, float minDepth, float maxDepth)
{
    Physics2DManager* manager = GetPhysicsManager2D();
    return manager != nullptr ? Scripting::ScriptingWrapperFor(manager->OverlapCapsule(
                                    *point, *size, direction, angle, layerMask, minDepth, maxDepth, nullptr))
                              : nullptr;
}

template<class Function>
const void* Icall(Function function)
{
    return reinterpret_cast<const void*>(function);
}
} // namespace

void RegisterPhysics2DInternalCalls()
{
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_Internal_Raycast",
                                Icall(&Physics2D_Internal_Raycast));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_RaycastAll", Icall(&Physics2D_RaycastAll));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_Internal_Linecast",
                                Icall(&Physics2D_Internal_Linecast));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_LinecastAll", Icall(&Physics2D_LinecastAll));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_Internal_CircleCast",
                                Icall(&Physics2D_Internal_CircleCast));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_CircleCastAll", Icall(&Physics2D_CircleCastAll));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_Internal_BoxCast",
                                Icall(&Physics2D_Internal_BoxCast));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_BoxCastAll", Icall(&Physics2D_BoxCastAll));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_Internal_CapsuleCast",
                                Icall(&Physics2D_Internal_CapsuleCast));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_CapsuleCastAll",
                                Icall(&Physics2D_CapsuleCastAll));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_Internal_GetRayIntersection",
                                Icall(&Physics2D_Internal_GetRayIntersection));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_GetRayIntersectionAll",
                                Icall(&Physics2D_GetRayIntersectionAll));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_OverlapPoint", Icall(&Physics2D_OverlapPoint));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_OverlapPointAll",
                                Icall(&Physics2D_OverlapPointAll));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_OverlapCircle", Icall(&Physics2D_OverlapCircle));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_OverlapCircleAll",
                                Icall(&Physics2D_OverlapCircleAll));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_OverlapBox", Icall(&Physics2D_OverlapBox));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_OverlapBoxAll", Icall(&Physics2D_OverlapBoxAll));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_OverlapArea", Icall(&Physics2D_OverlapArea));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_OverlapCapsule",
                                Icall(&Physics2D_OverlapCapsule));
}
