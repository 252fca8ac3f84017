// Internal calls of TavloEngine.Physics2D's queries. Every call passes no ignored collider and leaves
// starting inside to the settings; hits cross by value with the collider's wrapper in their last
// field, and collider lists become arrays of wrappers.
#include "Runtime/Physics2D/Physics2DBindings.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DBindingSupport.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
// RaycastHit2D as scripts hold it: the collider slot holds the wrapper.
struct ScriptingRaycastHit2D
{
    // Managed code reads these fields by position, so their order and sizes must follow the
    // scripts' struct. The native RaycastHit2D is copied field by field, so its own order matters
    // less.
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance;
    float fraction;
    // A managed reference, never the native collider pointer. It is stored only through the
    // barrier in ConvertHitToScripting; a plain assignment could hide the reference from the
    // collector.
    MonoObject* collider;
};
// Only total sizes are compared. With two-float vectors, three vectors take 24 bytes and the two
// floats 8, and an 8-byte pointer brings the struct to 40. Swapping two fields of equal size would
// still pass, so order has to be kept by hand.
static_assert(sizeof(ScriptingRaycastHit2D) == sizeof(RaycastHit2D), "one layout on both sides");

// The one place where a native hit becomes a script hit. The single forms pass the script's own
// struct as out, the array forms pass an element inside a managed array, and both get the same
// treatment.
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

// Gives null both when there is no scripting manager and when the lookup finds nothing. Callers
// turn that into a null result instead of making an array of an unknown class.
MonoClass* ScriptingClass(const char* name)
{
    ScriptingManager* scripting = GetScriptingManagerPtr();
    return scripting != nullptr ? scripting->FindScriptingClassForClassName(name) : nullptr;
}

// An array of the scripts' RaycastHit2D, empty when nothing was hit; null only when the engine
// assembly has no such struct of this layout.
MonoArray* HitsToScripting(const Physics2DManager::HitArray& hits)
{
    // The class kept with the physics scripting classes is preferred; the lookup by name is the
    // fallback when that entry is null.
    MonoClass* hitClass = GetPhysics2DScriptingClasses().raycastHit2D;
    if (hitClass == nullptr)
        hitClass = ScriptingClass("RaycastHit2D");
    // Elements are written below through a native struct pointer at the native size. Were the
    // managed struct smaller, each write would run into the next element and the last one past the
    // end of the array, so a size mismatch ends the call here.
    if (hitClass == nullptr || scripting_class_array_element_size(hitClass) != int(sizeof(ScriptingRaycastHit2D)))
        return nullptr;
    // Zero hits still make an array, of length zero, so scripts can loop over the result without a
    // null test.
    MonoArray* array = scripting_array_new(hitClass, int(sizeof(ScriptingRaycastHit2D)), uint64_t(hits.size()));
    // The null test sits in the loop condition, so when no array was made nothing is written and
    // null is returned.
    for (size_t i = 0; array != nullptr && i < hits.size(); ++i)
        ConvertHitToScripting(hits[i], *static_cast<ScriptingRaycastHit2D*>(scripting_array_element_ptr(
                                           array, int(i), int(sizeof(ScriptingRaycastHit2D)))));
    return array;
}

// Unlike hits, the elements here are bare references, so there is no struct layout to check; a
// missing class is the reason for the early null.
MonoArray* CollidersToScripting(const Physics2DManager::ColliderArray& colliders)
{
    MonoClass* colliderClass = ScriptingClass("Collider2D");
    if (colliderClass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(colliderClass, int(sizeof(MonoObject*)), uint64_t(colliders.size()));
    // The element is set through the scripting helper and not by a raw pointer write, because the
    // array holds managed references that the collector must know about. Order follows the native
    // list.
    for (size_t i = 0; array != nullptr && i < colliders.size(); ++i)
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i), Scripting::ScriptingWrapperFor(colliders[i]));
    return array;
}

// The single forms leave the caller's hit as it was when nothing is hit.
void SingleHit(int count, const RaycastHit2D& hit, ScriptingRaycastHit2D* out)
{
    // The queries behind the single forms are given room for one hit, so 1 means found and
    // anything else leaves out untouched. Scripts must therefore start from a cleared struct if
    // they want to tell a miss from an old hit.
    if (count == 1 && out != nullptr)
        ConvertHitToScripting(hit, *out);
}

// A capsule direction from a script outside vertical (0) and horizontal (1) is refused with an error:
// the query answers nothing.
bool CapsuleDirectionAccepted(int direction)
{
    if (direction == 0 || direction == 1)
        return true;
    // A direction of 2, for example, is logged with its number and answered with false. The caller
    // then gives its own empty answer: an untouched hit, an empty array, null or a count of 0.
    ErrorString(Format("Invalid capsule direction %d for a 2D physics query.", direction).c_str());
    return false;
}

// This is the pattern of the single casts: without a manager they return with out untouched;
// otherwise they run the bounded query with a capacity of 1 and let SingleHit decide whether to
// write.
void Physics2D_Internal_Raycast(const Vector2f* origin, const Vector2f* direction, float distance, int layerMask,
                                float minDepth, float maxDepth, ScriptingRaycastHit2D* out)
{
    Physics2DManager* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return;
    RaycastHit2D hit;
    // hit is both filled by the query and passed to SingleHit in one expression. That works
    // whatever order the arguments are evaluated in, because SingleHit takes it by reference and
    // reads it only after the query has returned.
    SingleHit(manager->Raycast(*origin, *direction, distance, layerMask, minDepth, maxDepth, nullptr, false, &hit, 1),
              hit, out);
}

// This is the pattern of the All casts: the query fills a native list, which is converted once it
// is complete. Without a manager the list stays empty and the script gets an empty array, not
// null.
MonoArray* Physics2D_RaycastAll(const Vector2f* origin, const Vector2f* direction, float distance, int layerMask,
                                float minDepth, float maxDepth)
{
    Physics2DManager::HitArray hits(kMemTempAlloc);
    if (Physics2DManager* manager = GetPhysicsManager2D())
        manager->RaycastAll(*origin, *direction, distance, layerMask, minDepth, maxDepth, nullptr, false, hits);
    return HitsToScripting(hits);
}

// The two end points fix the length of the cast, so there is no distance parameter as there is in
// the ray form.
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
    // The list uses temporary memory and is gone when the function returns, so its hits have to be
    // turned into managed elements before then.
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
    // The radius goes to the manager as the script gave it; no range is tested in this layer.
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

// The angle is passed on without conversion, so the scripts and the manager's BoxCast must agree
// on its unit. The same holds for the other box and capsule calls.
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
    // The manager is tested first, so a bad direction is logged only when there is a manager to
    // query. Both refusals leave the script's hit as it was.
    if (manager == nullptr || !CapsuleDirectionAccepted(capsuleDirection))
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
    Physics2DManager* manager = GetPhysicsManager2D();
    // A refused direction skips only the query. The conversion below still runs on the empty list,
    // so the script gets an empty array along with the logged error.
    if (manager != nullptr && CapsuleDirectionAccepted(capsuleDirection))
        manager->CapsuleCastAll(*origin, *size, capsuleDirection, angle, *direction, distance, layerMask, minDepth,
                                maxDepth, nullptr, false, hits);
    return HitsToScripting(hits);
}

// The ray form takes no depth range, unlike the planar casts, and its manager call has no
// starting-inside argument. Only the ray's origin and direction are read.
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
    // The list is converted by the same HitsToScripting as the planar casts, so scripts read ray
    // intersections with the same struct.
    Physics2DManager::HitArray hits(kMemTempAlloc);
    if (Physics2DManager* manager = GetPhysicsManager2D())
        manager->GetRayIntersectionAll(ray->origin, ray->direction, distance, layerMask, nullptr, hits);
    return HitsToScripting(hits);
}

// The single overlaps answer with a collider's wrapper as the return value, so no out parameter is
// needed. A missing manager gives null.
MonoObject* Physics2D_OverlapPoint(const Vector2f* point, int layerMask, float minDepth, float maxDepth)
{
    Physics2DManager* manager = GetPhysicsManager2D();
    return manager != nullptr
               ? Scripting::ScriptingWrapperFor(manager->OverlapPoint(*point, layerMask, minDepth, maxDepth, nullptr))
               : nullptr;
}

// The list of native colliders becomes managed references only after the query has finished, so
// the query itself never touches the managed array.
MonoArray* Physics2D_OverlapPointAll(const Vector2f* point, int layerMask, float minDepth, float maxDepth)
{
    Physics2DManager::ColliderArray colliders(kMemTempAlloc);
    if (Physics2DManager* manager = GetPhysicsManager2D())
        manager->OverlapPointAll(*point, layerMask, minDepth, maxDepth, nullptr, colliders);
    return CollidersToScripting(colliders);
}

MonoObject* Physics2D_OverlapCircle(const Vector2f* point, float radius, int layerMask, float minDepth, float maxDepth)
{
    Physics2DManager* manager = GetPhysicsManager2D();
    return manager != nullptr ? Scripting::ScriptingWrapperFor(
                                    manager->OverlapCircle(*point, radius, layerMask, minDepth, maxDepth, nullptr))
                              : nullptr;
}

// Arguments arrive by pointer for structs and by value for numbers, and the manager receives the
// structs dereferenced. The script-side declaration has to match this parameter for parameter, as
// nothing checks it when the call is registered.
MonoArray* Physics2D_OverlapCircleAll(const Vector2f* point, float radius, int layerMask, float minDepth,
                                      float maxDepth)
{
    Physics2DManager::ColliderArray colliders(kMemTempAlloc);
    if (Physics2DManager* manager = GetPhysicsManager2D())
        manager->OverlapCircleAll(*point, radius, layerMask, minDepth, maxDepth, nullptr, colliders);
    return CollidersToScripting(colliders);
}

// Also serves OverlapArea, which passes pointers to its own locals. They stay valid because the
// query has finished by the time this returns.
MonoObject* Physics2D_OverlapBox(const Vector2f* point, const Vector2f* size, float angle, int layerMask,
                                 float minDepth, float maxDepth)
{
    Physics2DManager* manager = GetPhysicsManager2D();
    return manager != nullptr ? Scripting::ScriptingWrapperFor(
                                    manager->OverlapBox(*point, *size, angle, layerMask, minDepth, maxDepth, nullptr))
                              : nullptr;
}

// OverlapAreaAll relies on this function too, so a change to its empty or null answers changes
// both script calls.
MonoArray* Physics2D_OverlapBoxAll(const Vector2f* point, const Vector2f* size, float angle, int layerMask,
                                   float minDepth, float maxDepth)
{
    Physics2DManager::ColliderArray colliders(kMemTempAlloc);
    if (Physics2DManager* manager = GetPhysicsManager2D())
        manager->OverlapBoxAll(*point, *size, angle, layerMask, minDepth, maxDepth, nullptr, colliders);
    return CollidersToScripting(colliders);
}

// The box spanned by two corners, unturned.
void SpannedBox(const Vector2f& a, const Vector2f& b, Vector2f& centre, Vector2f& size)
{
    // Corners (1, 5) and (4, 1) give centre (2.5, 3) and size (3, 4). The absolute differences
    // make the corners interchangeable, and two equal corners give a box of size zero.
    centre = Vector2f((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
    size = Vector2f(std::fabs(a.x - b.x), std::fabs(a.y - b.y));
}

MonoObject* Physics2D_OverlapArea(const Vector2f* pointA, const Vector2f* pointB, int layerMask, float minDepth,
                                  float maxDepth)
{
    Vector2f centre, size;
    SpannedBox(*pointA, *pointB, centre, size);
    // An area has no query of its own: it is an overlap with a box at angle 0. The corners may
    // come in either order, since SpannedBox never yields a negative size.
    return Physics2D_OverlapBox(&centre, &size, 0.0f, layerMask, minDepth, maxDepth);
}

MonoObject* Physics2D_OverlapCapsule(const Vector2f* point, const Vector2f* size, int direction, float angle,
                                     int layerMask, float minDepth, float maxDepth)
{
    Physics2DManager* manager = GetPhysicsManager2D();
    // The order of the two tests matters: without a manager the result is null and no error is
    // logged, even for a direction that would be refused.
    return manager != nullptr && CapsuleDirectionAccepted(direction)
               ? Scripting::ScriptingWrapperFor(
                     manager->OverlapCapsule(*point, *size, direction, angle, layerMask, minDepth, maxDepth, nullptr))
               : nullptr;
}

// NonAlloc forms: the caller's array is the buffer and its length the capacity (0 for null). Hits
// are gathered natively first and then written in with their wrappers, so that no slot of the
// managed array ever holds a native pointer.
int HitCapacity(MonoArray* results)
{
    // The bound keeps the native buffer in HitsNonAlloc from growing with the script's array
    // without limit: 1u << 20 is 1048576 hits, about 40 MiB at 40 bytes each. A script array of
    // 2000000 elements is thus filled in its first 1048576 at most.
    return int(std::min<uint32_t>(scripting_array_length_safe(results), 1u << 20));
}

// Nothing here compares count with the length of results; the caller must make sure it fits.
// Elements from count on keep what they held, so scripts may read only as many as the returned
// number.
int HitsIntoScripting(const RaycastHit2D* hits, int count, MonoArray* results)
{
    for (int i = 0; i < count; ++i)
        ConvertHitToScripting(hits[i], *static_cast<ScriptingRaycastHit2D*>(scripting_array_element_ptr(
                                           results, i, int(sizeof(ScriptingRaycastHit2D)))));
    return count;
}

// A bounded query into a native buffer the size of the caller's array, then into the array.
template<class Query>
int HitsNonAlloc(MonoArray* results, Query&& query)
{
    // A null or empty array ends the call before the manager is fetched, so no query runs when
    // there is nowhere to put a hit.
    const int capacity = HitCapacity(results);
    if (capacity == 0)
        return 0;
    // The manager is required even for the component casts, whose queries ignore the argument;
    // without one they return 0 as well.
    Physics2DManager* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return 0;
    dynamic_array<RaycastHit2D> buffer(kMemTempAlloc);
    // The elements hold no defined values until the query writes them, so only the first ones, up
    // to the count it returns, may be read.
    buffer.resize_uninitialized(size_t(capacity));
    // The query must return a count between 0 and the capacity it was given, because the copy loop
    // trusts that number. The buffer is not resized by the query, so its pointer stays valid
    // whichever argument is evaluated first.
    return HitsIntoScripting(buffer.data(), query(*manager, buffer.data(), capacity), results);
}

// An All overlap into a temporary list; the first wrappers fill the caller's array, later elements
// are left as they were.
template<class Query>
int CollidersNonAlloc(MonoArray* results, Query&& query)
{
    // The capacity needs no upper bound here as it does for hits: it only limits how many wrappers
    // are copied, and the temporary list grows with what the query finds, not with the script's
    // array.
    const int capacity = int(scripting_array_length_safe(results));
    Physics2DManager* manager = GetPhysicsManager2D();
    if (capacity == 0 || manager == nullptr)
        return 0;
    Physics2DManager::ColliderArray colliders(kMemTempAlloc);
    query(*manager, colliders);
    // With five colliders found and room for three, the first three are written and 3 is returned.
    // A result equal to the array's length can therefore mean that more were found.
    const int count = std::min(capacity, int(colliders.size()));
    for (int i = 0; i < count; ++i)
        Scripting::SetScriptingArrayObjectElementImpl(results, i, Scripting::ScriptingWrapperFor(colliders[i]));
    return count;
}

int Physics2D_RaycastNonAlloc(const Vector2f* origin, const Vector2f* direction, MonoArray* results, float distance,
                              int layerMask, float minDepth, float maxDepth)
{
    // The lambda captures the pointers and numbers by reference. That is sound because
    // HitsNonAlloc calls it before returning and does not keep it. The other NonAlloc forms rely
    // on the same thing.
    return HitsNonAlloc(
        results, [&](Physics2DManager& m, RaycastHit2D* hits, int n)
        { return m.Raycast(*origin, *direction, distance, layerMask, minDepth, maxDepth, nullptr, false, hits, n); });
}

int Physics2D_LinecastNonAlloc(const Vector2f* start, const Vector2f* end, MonoArray* results, int layerMask,
                               float minDepth, float maxDepth)
{
    // The query differs from the single form only in its buffer and capacity: n is the bounded
    // length of the script's array instead of 1.
    return HitsNonAlloc(results, [&](Physics2DManager& m, RaycastHit2D* hits, int n)
                        { return m.Linecast(*start, *end, layerMask, minDepth, maxDepth, nullptr, false, hits, n); });
}

int Physics2D_CircleCastNonAlloc(const Vector2f* origin, float radius, const Vector2f* direction, MonoArray* results,
                                 float distance, int layerMask, float minDepth, float maxDepth)
{
    return HitsNonAlloc(results,
                        [&](Physics2DManager& m, RaycastHit2D* hits, int n)
                        {
                            // The lambda forwards hits and n untouched, so the manager writes
                            // straight into the native buffer and its return value becomes the
                            // script's count.
                            return m.CircleCast(*origin, radius, *direction, distance, layerMask, minDepth, maxDepth,
                                                nullptr, false, hits, n);
                        });
}

int Physics2D_BoxCastNonAlloc(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction,
                              MonoArray* results, float distance, int layerMask, float minDepth, float maxDepth)
{
    return HitsNonAlloc(results,
                        [&](Physics2DManager& m, RaycastHit2D* hits, int n)
                        {
                            return m.BoxCast(*origin, *size, angle, *direction, distance, layerMask, minDepth, maxDepth,
                                             nullptr, false, hits, n);
                        });
}

int Physics2D_CapsuleCastNonAlloc(const Vector2f* origin, const Vector2f* size, int capsuleDirection, float angle,
                                  const Vector2f* direction, MonoArray* results, float distance, int layerMask,
                                  float minDepth, float maxDepth)
{
    // The direction is judged before the array and the manager are looked at. A bad value is
    // therefore logged even when results is null, which differs from the single and All capsule
    // forms, where a missing manager comes first.
    if (!CapsuleDirectionAccepted(capsuleDirection))
        return 0;
    return HitsNonAlloc(results,
                        [&](Physics2DManager& m, RaycastHit2D* hits, int n)
                        {
                            return m.CapsuleCast(*origin, *size, capsuleDirection, angle, *direction, distance,
                                                 layerMask, minDepth, maxDepth, nullptr, false, hits, n);
                        });
}

int Physics2D_GetRayIntersectionNonAlloc(const Ray* ray, MonoArray* results, float distance, int layerMask)
{
    // Takes the same path as the planar casts, although the lambda passes neither a depth range
    // nor a starting-inside flag.
    return HitsNonAlloc(
        results, [&](Physics2DManager& m, RaycastHit2D* hits, int n)
        { return m.GetRayIntersection(ray->origin, ray->direction, distance, layerMask, nullptr, hits, n); });
}

int Physics2D_OverlapPointNonAlloc(const Vector2f* point, MonoArray* results, int layerMask, float minDepth,
                                   float maxDepth)
{
    // The whole list is gathered even when the script's array is short, so a small array saves the
    // managed allocation but not the work of the full query.
    return CollidersNonAlloc(results, [&](Physics2DManager& m, Physics2DManager::ColliderArray& found)
                             { m.OverlapPointAll(*point, layerMask, minDepth, maxDepth, nullptr, found); });
}

int Physics2D_OverlapCircleNonAlloc(const Vector2f* point, float radius, MonoArray* results, int layerMask,
                                    float minDepth, float maxDepth)
{
    // found is the temporary list owned by CollidersNonAlloc; the lambda only fills it, and the
    // copying and the count are left to the helper.
    return CollidersNonAlloc(results, [&](Physics2DManager& m, Physics2DManager::ColliderArray& found)
                             { m.OverlapCircleAll(*point, radius, layerMask, minDepth, maxDepth, nullptr, found); });
}

int Physics2D_OverlapBoxNonAlloc(const Vector2f* point, const Vector2f* size, float angle, MonoArray* results,
                                 int layerMask, float minDepth, float maxDepth)
{
    // Shared with OverlapAreaNonAlloc, which calls this function with a spanned box and an angle
    // of 0.
    return CollidersNonAlloc(results, [&](Physics2DManager& m, Physics2DManager::ColliderArray& found)
                             { m.OverlapBoxAll(*point, *size, angle, layerMask, minDepth, maxDepth, nullptr, found); });
}

MonoArray* Physics2D_OverlapAreaAll(const Vector2f* pointA, const Vector2f* pointB, int layerMask, float minDepth,
                                    float maxDepth)
{
    Vector2f centre, size;
    SpannedBox(*pointA, *pointB, centre, size);
    // The locals may be passed by address, since OverlapBoxAll returns a finished managed array
    // and keeps neither pointer.
    return Physics2D_OverlapBoxAll(&centre, &size, 0.0f, layerMask, minDepth, maxDepth);
}

int Physics2D_OverlapAreaNonAlloc(const Vector2f* pointA, const Vector2f* pointB, MonoArray* results, int layerMask,
                                  float minDepth, float maxDepth)
{
    Vector2f centre, size;
    SpannedBox(*pointA, *pointB, centre, size);
    // results goes through unchanged, so null arrays, short arrays and the returned count follow
    // the rules of CollidersNonAlloc.
    return Physics2D_OverlapBoxNonAlloc(&centre, &size, 0.0f, results, layerMask, minDepth, maxDepth);
}

int Physics2D_OverlapCapsuleNonAlloc(const Vector2f* point, const Vector2f* size, int direction, float angle,
                                     MonoArray* results, int layerMask, float minDepth, float maxDepth)
{
    // As in the NonAlloc capsule cast, the direction is refused before the array is looked at, so
    // the error is logged whatever the array is.
    if (!CapsuleDirectionAccepted(direction))
        return 0;
    return CollidersNonAlloc(
        results, [&](Physics2DManager& m, Physics2DManager::ColliderArray& found)
        { m.OverlapCapsuleAll(*point, *size, direction, angle, layerMask, minDepth, maxDepth, nullptr, found); });
}

MonoArray* Physics2D_OverlapCapsuleAll(const Vector2f* point, const Vector2f* size, int direction, float angle,
                                       int layerMask, float minDepth, float maxDepth)
{
    Physics2DManager::ColliderArray colliders(kMemTempAlloc);
    Physics2DManager* manager = GetPhysicsManager2D();
    // A missing manager and a refused direction both end in the same empty array; only the refused
    // direction is logged as well.
    if (manager != nullptr && CapsuleDirectionAccepted(direction))
        manager->OverlapCapsuleAll(*point, *size, direction, angle, layerMask, minDepth, maxDepth, nullptr, colliders);
    return CollidersToScripting(colliders);
}

// The component casts.
int Rigidbody2D_Cast(MonoObject* self, const Vector2f* direction, MonoArray* results, float distance)
{
    // The body is resolved before the helper runs, so a destroyed component raises even when
    // results is null or empty. It also means the raise happens before HitsNonAlloc has made its
    // native buffer, which the exception could otherwise leave behind.
    Rigidbody2D& body = Binding2DSelf<Rigidbody2D>(self);
    return HitsNonAlloc(results, [&](Physics2DManager&, RaycastHit2D* hits, int n)
                        { return body.Cast(*direction, distance, hits, n); });
}

int Collider2D_Raycast(MonoObject* self, const Vector2f* direction, MonoArray* results, float distance, int layerMask,
                       float minDepth, float maxDepth)
{
    Collider2D& collider = Binding2DSelf<Collider2D>(self);
    // The unnamed manager parameter is there only to fit the helper's call; the query runs on the
    // collider itself, with the script's layer mask and depth range.
    return HitsNonAlloc(results, [&](Physics2DManager&, RaycastHit2D* hits, int n)
                        { return collider.Raycast(*direction, distance, layerMask, minDepth, maxDepth, hits, n); });
}

// This cast has no layer or depth arguments; what the script can choose besides direction and
// distance is ignoreSiblings, which goes to the collider unchanged.
int Collider2D_Cast(MonoObject* self, const Vector2f* direction, MonoArray* results, float distance,
                    bool ignoreSiblings)
{
    Collider2D& collider = Binding2DSelf<Collider2D>(self);
    return HitsNonAlloc(results, [&](Physics2DManager&, RaycastHit2D* hits, int n)
                        { return collider.Cast(*direction, distance, ignoreSiblings, hits, n); });
}

} // namespace

// The runtime finds these functions by name, so each string must match the managed class and
// method exactly. Binding2DIcall erases the signature, so changing a parameter here without
// changing the managed declaration still compiles and then misreads the arguments at run time.
void RegisterPhysics2DInternalCalls()
{
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_Internal_Raycast",
                                Binding2DIcall(&Physics2D_Internal_Raycast));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_RaycastAll",
                                Binding2DIcall(&Physics2D_RaycastAll));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_Internal_Linecast",
                                Binding2DIcall(&Physics2D_Internal_Linecast));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_LinecastAll",
                                Binding2DIcall(&Physics2D_LinecastAll));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_Internal_CircleCast",
                                Binding2DIcall(&Physics2D_Internal_CircleCast));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_CircleCastAll",
                                Binding2DIcall(&Physics2D_CircleCastAll));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_Internal_BoxCast",
                                Binding2DIcall(&Physics2D_Internal_BoxCast));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_BoxCastAll",
                                Binding2DIcall(&Physics2D_BoxCastAll));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_Internal_CapsuleCast",
                                Binding2DIcall(&Physics2D_Internal_CapsuleCast));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_CapsuleCastAll",
                                Binding2DIcall(&Physics2D_CapsuleCastAll));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_Internal_GetRayIntersection",
                                Binding2DIcall(&Physics2D_Internal_GetRayIntersection));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_GetRayIntersectionAll",
                                Binding2DIcall(&Physics2D_GetRayIntersectionAll));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_OverlapPoint",
                                Binding2DIcall(&Physics2D_OverlapPoint));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_OverlapPointAll",
                                Binding2DIcall(&Physics2D_OverlapPointAll));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_OverlapCircle",
                                Binding2DIcall(&Physics2D_OverlapCircle));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_OverlapCircleAll",
                                Binding2DIcall(&Physics2D_OverlapCircleAll));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_OverlapBox",
                                Binding2DIcall(&Physics2D_OverlapBox));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_OverlapBoxAll",
                                Binding2DIcall(&Physics2D_OverlapBoxAll));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_OverlapArea",
                                Binding2DIcall(&Physics2D_OverlapArea));
    scripting_add_internal_call("TavloEngine.Physics2D::INTERNAL_CALL_OverlapCapsule",
                                Binding2DIcall(&Physics2D_OverlapCapsule));

    // Not only NonAlloc forms are listed: the table also carries the All forms for areas and
    // capsules and the casts of bodies and colliders. Its entries have the same two members as
    // Binding2DCall.
    static const struct
    {
        const char* name;
        const void* function;
    } kNonAllocCalls[] = {
        {"TavloEngine.Physics2D::INTERNAL_CALL_LinecastNonAlloc", Binding2DIcall(&Physics2D_LinecastNonAlloc)},
        {"TavloEngine.Physics2D::INTERNAL_CALL_RaycastNonAlloc", Binding2DIcall(&Physics2D_RaycastNonAlloc)},
        {"TavloEngine.Physics2D::INTERNAL_CALL_CircleCastNonAlloc", Binding2DIcall(&Physics2D_CircleCastNonAlloc)},
        {"TavloEngine.Physics2D::INTERNAL_CALL_BoxCastNonAlloc", Binding2DIcall(&Physics2D_BoxCastNonAlloc)},
        {"TavloEngine.Physics2D::INTERNAL_CALL_CapsuleCastNonAlloc", Binding2DIcall(&Physics2D_CapsuleCastNonAlloc)},
        {"TavloEngine.Physics2D::INTERNAL_CALL_GetRayIntersectionNonAlloc",
         Binding2DIcall(&Physics2D_GetRayIntersectionNonAlloc)},
        {"TavloEngine.Physics2D::INTERNAL_CALL_OverlapPointNonAlloc", Binding2DIcall(&Physics2D_OverlapPointNonAlloc)},
        {"TavloEngine.Physics2D::INTERNAL_CALL_OverlapCircleNonAlloc",
         Binding2DIcall(&Physics2D_OverlapCircleNonAlloc)},
        {"TavloEngine.Physics2D::INTERNAL_CALL_OverlapBoxNonAlloc", Binding2DIcall(&Physics2D_OverlapBoxNonAlloc)},
        {"TavloEngine.Physics2D::INTERNAL_CALL_OverlapAreaAll", Binding2DIcall(&Physics2D_OverlapAreaAll)},
        {"TavloEngine.Physics2D::INTERNAL_CALL_OverlapAreaNonAlloc", Binding2DIcall(&Physics2D_OverlapAreaNonAlloc)},
        {"TavloEngine.Physics2D::INTERNAL_CALL_OverlapCapsuleAll", Binding2DIcall(&Physics2D_OverlapCapsuleAll)},
        {"TavloEngine.Physics2D::INTERNAL_CALL_OverlapCapsuleNonAlloc",
         Binding2DIcall(&Physics2D_OverlapCapsuleNonAlloc)},
        {"TavloEngine.Rigidbody2D::INTERNAL_CALL_Cast", Binding2DIcall(&Rigidbody2D_Cast)},
        {"TavloEngine.Collider2D::INTERNAL_CALL_Raycast", Binding2DIcall(&Collider2D_Raycast)},
        {"TavloEngine.Collider2D::INTERNAL_CALL_Cast", Binding2DIcall(&Collider2D_Cast)},
    };
    // The entries do not depend on one another, so a new call can be added anywhere in the table
    // and the loop picks it up.
    for (const auto& call : kNonAllocCalls)
        scripting_add_internal_call(call.name, call.function);
}
