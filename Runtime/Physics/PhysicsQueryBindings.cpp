// Physics queries (rays, casts, overlaps and their array forms), layer collisions, ContactPoint and RaycastHit calls.
#include "Runtime/Physics/PhysicsBindingsInternal.h"

namespace physicsbindings
{

// The wrapper goes in through the collector's barrier: the record may lie in a managed array or
// object.
void StoreHit(ManagedRaycastHit* to, const RaycastHit& hit)
{
    // These are plain values and can be copied directly; the collider below is the one field that
    // refers to a managed object.
    to->point = hit.point;
    to->normal = hit.normal;
    to->faceID = hit.faceIndex;
    to->distance = hit.distance;
    to->barycentric = hit.textureCoord;
    scripting_gc_wbarrier_generic_store(&to->collider, Scripting::ScriptingWrapperFor(hit.collider));
}

// Queries along a direction take its unit vector; one too short to point anywhere answers at once.
bool UnitDirection(const Vector3f& direction, Vector3f& unit)
{
    const float length = Magnitude(direction);
    // Written as a negated comparison so that a NaN length is refused too: NaN > 1e-5 is false,
    // which a test for length <= 1e-5 would let through. The output is left untouched here, so
    // callers must not read it after false.
    if (!(length > 1e-5f))
        return false;
    // For (3, 0, 4) the length is 5 and the unit vector is (0.6, 0, 0.8). With a unit direction,
    // maxDistance and the returned distances are in world units whatever length the script passed.
    unit = direction / length;
    return true;
}

// Scripts pass the enum as a bare integer, so it is checked before it becomes one. 1 and 2 are
// kept; 0, 7 or -1 give the use-global value.
QueryTriggerInteraction InteractionOf(int value)
{
    return value == 1 || value == 2 ? QueryTriggerInteraction(value) : kQueryTriggerInteractionUseGlobal;
}

bool Physics_Raycast(const Vector3f* origin, const Vector3f* direction, ManagedRaycastHit* hit, float maxDistance,
                     int layerMask, int interaction)
{
    // The record is reset before anything can fail, so each false return below leaves the script
    // an empty hit and not stale data.
    StoreHit(hit, RaycastHit());
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    Vector3f unit;
    RaycastHit found;
    // The direction test must stay first: the ray is built from the unit vector, which is set only
    // when that test succeeds. The manager test likewise guards the call after it.
    if (!UnitDirection(*direction, unit) || manager == nullptr ||
        !manager->Raycast(Ray(*origin, unit), maxDistance, found, uint32_t(layerMask), InteractionOf(interaction)))
        return false;
    StoreHit(hit, found);
    return true;
}

bool Physics_RaycastTest(const Vector3f* origin, const Vector3f* direction, float maxDistance, int layerMask,
                         int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    Vector3f unit;
    // The mask keeps its bits in the cast to unsigned: -1 from a script becomes 0xFFFFFFFF, all 32
    // layers.
    return UnitDirection(*direction, unit) && manager != nullptr &&
           manager->RaycastTest(Ray(*origin, unit), maxDistance, uint32_t(layerMask), InteractionOf(interaction));
}

// A managed array of the scripts' hit structure, or null when the engine assembly's structure
// differs (no array rather than a misread one).
MonoClass* ManagedHitClass()
{
    MonoClass* hitClass = GetPhysicsScriptingClasses().raycastHit;
    // Elements are written through ManagedRaycastHit pointers, so a managed structure of another
    // size would put each write after the first at the wrong offset. The class itself may be null,
    // being looked up as an optional type.
    if (hitClass == nullptr || scripting_class_array_element_size(hitClass) != int(sizeof(ManagedRaycastHit)))
        return nullptr;
    return hitClass;
}

// Copies the hits into a new managed array of exactly their number. No hits give an array of
// length zero, while null is kept for a missing or mismatched class or a failed allocation. The
// argument may be a query's own vector, so no other query may run during the copy.
MonoArray* ToManagedHits(const std::vector<RaycastHit>& hits)
{
    MonoClass* hitClass = ManagedHitClass();
    if (hitClass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(hitClass, sizeof(ManagedRaycastHit), hits.size());
    // The null test sits in the loop condition, so a failed allocation skips the copy and null is
    // returned.
    for (size_t i = 0; array != nullptr && i < hits.size(); ++i)
    {
        StoreHit(
            static_cast<ManagedRaycastHit*>(scripting_array_element_ptr(array, int64_t(i), sizeof(ManagedRaycastHit))),
            hits[i]);
    }
    return array;
}

// The hits of an array query: the script's array gives the capacity (none for a null array or one
// of another element size); the query writes into a buffer kept between queries, then the hits go
// into the array.
template<class Query>
int FillManagedHits(MonoArray* results, Query query)
{
    // Static inside a template: each lambda passed in has its own type, so each calling function
    // gets its own buffer. It is still shared by successive calls of that function, which must
    // therefore not nest or run on two threads.
    static std::vector<RaycastHit> s_Buffer;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // The null tests come before the element size is read, since that needs a real array object.
    if (manager == nullptr || results == nullptr ||
        scripting_array_element_size(scripting_object_get_class(reinterpret_cast<MonoObject*>(results))) !=
            int(sizeof(ManagedRaycastHit)))
        return 0;
    const int capacity = int(scripting_array_length(results));
    // Resizing to a smaller length keeps the memory, so repeated queries with similar arrays do
    // not allocate. Entries from an earlier query may remain, which is harmless because only the
    // first count entries are read.
    s_Buffer.resize(size_t(capacity));
    // The caller's array is written only up to its length, whatever the query answers.
    const int count = std::clamp(query(*manager, s_Buffer.data(), capacity), 0, capacity);
    // With an array of 8 and an answer of 3, elements 0 to 2 are written and 3 to 7 keep their old
    // contents. The script must go by the returned count, not by the array's length.
    for (int i = 0; i < count; ++i)
        StoreHit(static_cast<ManagedRaycastHit*>(scripting_array_element_ptr(results, i, sizeof(ManagedRaycastHit))),
                 s_Buffer[size_t(i)]);
    return count;
}

// Makes a new Collider[] with one wrapper for each entry, in the order given. An empty list gives
// an empty array; null means that the engine image or class was not found, or that the allocation
// failed.
MonoArray* ToManagedColliders(const std::vector<Collider*>& colliders)
{
    MonoImage* engine = GetEngineImage();
    MonoClass* colliderClass =
        engine != nullptr ? scripting_class_from_name(engine, "TavloEngine", "Collider") : nullptr;
    if (colliderClass == nullptr)
        return nullptr;
    // The elements are references, so the element size is that of a pointer, unlike the hit
    // arrays, which hold whole structures.
    MonoArray* array = scripting_array_new(colliderClass, sizeof(void*), colliders.size());
    for (size_t i = 0; array != nullptr && i < colliders.size(); ++i)
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i), Scripting::ScriptingWrapperFor(colliders[i]));
    return array;
}

// The colliders of an array overlap into the script's Collider[] (the managed side checks its
// element class).
template<class Query>
int FillManagedColliders(MonoArray* results, Query query)
{
    // Kept per lambda type, like the hit buffer. Colliders from an earlier call may have been
    // destroyed since, so nothing beyond this call's count may be read.
    static std::vector<Collider*> s_Buffer;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr || results == nullptr)
        return 0;
    const int capacity = int(scripting_array_length(results));
    s_Buffer.resize(size_t(capacity));
    // An answer of -1 becomes 0, and 12 for an array of 8 becomes 8, so the loop stays inside both
    // the buffer and the managed array.
    const int count = std::clamp(query(*manager, s_Buffer.data(), capacity), 0, capacity);
    // Elements past the count are not cleared: the script's array may still show colliders of an
    // earlier query there.
    for (int i = 0; i < count; ++i)
        Scripting::SetScriptingArrayObjectElementImpl(results, i, Scripting::ScriptingWrapperFor(s_Buffer[size_t(i)]));
    return count;
}

MonoArray* Physics_RaycastAll(const Vector3f* origin, const Vector3f* direction, float maxDistance, int layerMask,
                              int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    Vector3f unit;
    // A direction too short or a missing manager counts as no hits, so the script gets an empty
    // array it can loop over and not null.
    if (!UnitDirection(*direction, unit) || manager == nullptr)
        return ToManagedHits({});
    return ToManagedHits(
        manager->RaycastAll(Ray(*origin, unit), maxDistance, uint32_t(layerMask), InteractionOf(interaction)));
}

int Physics_RaycastNonAlloc(const Vector3f* origin, const Vector3f* direction, MonoArray* results, float maxDistance,
                            int layerMask, int interaction)
{
    Vector3f unit;
    // Returns before the script's array is looked at, so its contents stay as they were.
    if (!UnitDirection(*direction, unit))
        return 0;
    // The lambda captures by reference, which holds because FillManagedHits calls it before
    // returning and does not keep it.
    return FillManagedHits(results,
                           [&](const PhysicsManager& manager, RaycastHit* hits, int capacity)
                           {
                               return manager.RaycastNonAlloc(Ray(*origin, unit), hits, capacity, maxDistance,
                                                              uint32_t(layerMask), InteractionOf(interaction));
                           });
}

bool Physics_CapsuleCast(const Vector3f* point1, const Vector3f* point2, float radius, const Vector3f* direction,
                         ManagedRaycastHit* hit, float maxDistance, int layerMask, int interaction)
{
    // The capsule form clears the record first, then stores again once the outcome is known.
    StoreHit(hit, RaycastHit());
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    RaycastHit found;
    Vector3f unit;
    // The chain stops at the first failure, so the unit vector and the manager are used only after
    // both tests have passed.
    const bool met = UnitDirection(*direction, unit) && manager != nullptr &&
                     manager->CapsuleCast(*point1, *point2, radius, unit, maxDistance, found, uint32_t(layerMask),
                                          InteractionOf(interaction));
    // On a miss an empty record is stored, not whatever the cast may have left in found.
    StoreHit(hit, met ? found : RaycastHit());
    return met;
}

MonoArray* Physics_CapsuleCastAll(const Vector3f* point1, const Vector3f* point2, float radius,
                                  const Vector3f* direction, float maxDistance, int layerMask, int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    Vector3f unit;
    // Tested before the cast because unit has no usable value after a refused direction.
    if (!UnitDirection(*direction, unit) || manager == nullptr)
        return ToManagedHits({});
    return ToManagedHits(manager->CapsuleCastAll(*point1, *point2, radius, unit, maxDistance, uint32_t(layerMask),
                                                 InteractionOf(interaction)));
}

int Physics_CapsuleCastNonAlloc(const Vector3f* point1, const Vector3f* point2, float radius, const Vector3f* direction,
                                MonoArray* results, float maxDistance, int layerMask, int interaction)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return 0;
    return FillManagedHits(results,
                           [&](const PhysicsManager& manager, RaycastHit* hits, int capacity)
                           {
                               // The capacity passed on is the length of the script's array, so
                               // the cast can fill the buffer but not outgrow it.
                               return manager.CapsuleCastNonAlloc(*point1, *point2, radius, unit, hits, capacity,
                                                                  maxDistance, uint32_t(layerMask),
                                                                  InteractionOf(interaction));
                           });
}

// The script side passes the hit before the orientation, while the manager takes the orientation
// before the distance and the hit; keep the two orders apart when editing the call.
bool Physics_BoxCast(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction,
                     ManagedRaycastHit* hit, const Quaternionf* orientation, float maxDistance, int layerMask,
                     int interaction)
{
    StoreHit(hit, RaycastHit());
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    RaycastHit found;
    Vector3f unit;
    const bool met = UnitDirection(*direction, unit) && manager != nullptr &&
                     manager->BoxCast(*center, *halfExtents, unit, *orientation, maxDistance, found,
                                      uint32_t(layerMask), InteractionOf(interaction));
    // Same rule as in the capsule cast: a miss hands back an empty record.
    StoreHit(hit, met ? found : RaycastHit());
    return met;
}

MonoArray* Physics_BoxCastAll(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction,
                              const Quaternionf* orientation, float maxDistance, int layerMask, int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    Vector3f unit;
    if (!UnitDirection(*direction, unit) || manager == nullptr)
        return ToManagedHits({});
    // The orientation turns the box itself and does not affect the direction, which is normalised
    // on its own.
    return ToManagedHits(manager->BoxCastAll(*center, *halfExtents, unit, *orientation, maxDistance,
                                             uint32_t(layerMask), InteractionOf(interaction)));
}

int Physics_BoxCastNonAlloc(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction,
                            MonoArray* results, const Quaternionf* orientation, float maxDistance, int layerMask,
                            int interaction)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return 0;
    return FillManagedHits(results,
                           [&](const PhysicsManager& manager, RaycastHit* hits, int capacity)
                           {
                               // Here the orientation follows the capacity, unlike in BoxCast and
                               // BoxCastAll, where it comes straight after the direction.
                               return manager.BoxCastNonAlloc(*center, *halfExtents, unit, hits, capacity, *orientation,
                                                              maxDistance, uint32_t(layerMask),
                                                              InteractionOf(interaction));
                           });
}

// A direction too short to sweep along answers before the body is resolved.
bool Rigidbody_SweepTest(MonoObject* self, const Vector3f* direction, ManagedRaycastHit* hit, float maxDistance,
                         int interaction)
{
    // Cleared first, so that both false returns leave an empty record.
    StoreHit(hit, RaycastHit());
    const float length = Magnitude(*direction);
    // The same limit as in UnitDirection, NaN included, so sweeps and casts refuse the same
    // directions.
    if (!(length > 1e-5f))
        return false;
    RaycastHit found;
    // The division gives the sweep a unit vector: (0, 0, -2) goes in as (0, 0, -1). The manager is
    // not fetched here; the call goes through the body.
    if (!Body(self).SweepTest(*direction / length, maxDistance, InteractionOf(interaction), found))
        return false;
    StoreHit(hit, found);
    return true;
}

MonoArray* Rigidbody_SweepTestAll(MonoObject* self, const Vector3f* direction, float maxDistance, int interaction)
{
    const float length = Magnitude(*direction);
    // A refused direction gives an empty array, as in the other collecting queries, and self is
    // not resolved.
    if (!(length > 1e-5f))
        return ToManagedHits({});
    return ToManagedHits(Body(self).SweepTestAll(*direction / length, maxDistance, InteractionOf(interaction)));
}

MonoArray* Physics_OverlapSphere(const Vector3f* position, float radius, int layerMask, int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // Without a manager nothing can overlap, so the script receives an empty array.
    if (manager == nullptr)
        return ToManagedColliders({});
    return ToManagedColliders(
        manager->OverlapSphere(*position, radius, uint32_t(layerMask), InteractionOf(interaction)));
}

int Physics_OverlapSphereNonAlloc(const Vector3f* position, float radius, MonoArray* results, int layerMask,
                                  int interaction)
{
    // There is no direction to check, so the helper's tests of manager and array are the only ones
    // before the query.
    return FillManagedColliders(results,
                                [&](const PhysicsManager& manager, Collider** colliders, int capacity)
                                {
                                    return manager.OverlapSphereNonAlloc(*position, radius, colliders, capacity,
                                                                         uint32_t(layerMask),
                                                                         InteractionOf(interaction));
                                });
}

MonoArray* Physics_OverlapBox(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation,
                              int layerMask, int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // Starts empty, so a missing manager and a query that meets nothing share the same return. The
    // result is assigned to this local vector, which no later query can change.
    std::vector<Collider*> colliders;
    if (manager != nullptr)
        colliders =
            manager->OverlapBox(*center, *halfExtents, *orientation, uint32_t(layerMask), InteractionOf(interaction));
    return ToManagedColliders(colliders);
}

int Physics_OverlapBoxNonAlloc(const Vector3f* center, const Vector3f* halfExtents, MonoArray* results,
                               const Quaternionf* orientation, int layerMask, int interaction)
{
    return FillManagedColliders(results,
                                [&](const PhysicsManager& manager, Collider** colliders, int capacity)
                                {
                                    // The manager takes the orientation before the output array,
                                    // while the script side passes the array first.
                                    return manager.OverlapBoxNonAlloc(*center, *halfExtents, *orientation, colliders,
                                                                      capacity, uint32_t(layerMask),
                                                                      InteractionOf(interaction));
                                });
}

MonoArray* Physics_OverlapCapsule(const Vector3f* point0, const Vector3f* point1, float radius, int layerMask,
                                  int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return ToManagedColliders({});
    return ToManagedColliders(
        manager->OverlapCapsule(*point0, *point1, radius, uint32_t(layerMask), InteractionOf(interaction)));
}

int Physics_OverlapCapsuleNonAlloc(const Vector3f* point0, const Vector3f* point1, float radius, MonoArray* results,
                                   int layerMask, int interaction)
{
    // The count returned is that of colliders written, so a full array cannot tell the script
    // whether more were overlapped.
    return FillManagedColliders(results,
                                [&](const PhysicsManager& manager, Collider** colliders, int capacity)
                                {
                                    return manager.OverlapCapsuleNonAlloc(*point0, *point1, radius, colliders, capacity,
                                                                          uint32_t(layerMask),
                                                                          InteractionOf(interaction));
                                });
}

bool Physics_CheckSphere(const Vector3f* position, float radius, int layerMask, int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // The test is skipped without a manager, and the answer is then false, as for a free space.
    return manager != nullptr &&
           manager->SphereTest(*position, radius, uint32_t(layerMask), InteractionOf(interaction));
}

bool Physics_CheckBox(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation,
                      int layerMask, int interaction)
{
    // A check creates no managed array, which makes it the lighter choice when only yes or no is
    // wanted.
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr &&
           manager->BoxTest(*center, *halfExtents, *orientation, uint32_t(layerMask), InteractionOf(interaction));
}

bool Physics_CheckCapsule(const Vector3f* start, const Vector3f* end, float radius, int layerMask, int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // Start and end reach the test unchanged, with no minimum length imposed here.
    return manager != nullptr &&
           manager->CapsuleTest(*start, *end, radius, uint32_t(layerMask), InteractionOf(interaction));
}

void Collider_get_bounds(MonoObject* self, AABB* value)
{
    *value = ColliderOf(self).GetBounds();
}
void Collider_ClosestPointOnBounds(MonoObject* self, const Vector3f* position, Vector3f* value)
{
    // Needed as an output argument, but dropped: the script asked for the point alone.
    float sqrDistance = 0.0f;
    ColliderOf(self).ClosestPointOnBounds(*position, *value, sqrDistance);
}
// Tests one collider only, so there is no layer mask or trigger interaction. The ray is passed on
// as the caller built it, without going through UnitDirection.
bool Collider_Raycast(MonoObject* self, const Ray* ray, ManagedRaycastHit* hit, float maxDistance)
{
    StoreHit(hit, RaycastHit());
    RaycastHit found;
    const bool hitIt = ColliderOf(self).Raycast(*ray, maxDistance, found);
    // A miss stores an empty record, so found counts only when the collider reports a hit.
    StoreHit(hit, hitIt ? found : RaycastHit());
    return hitIt;
}

void Physics_get_gravity(Vector3f* value)
{
    // Reading gravity works without a manager too; the script then sees 9.81 downward along y.
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    *value = manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
}
void Physics_set_gravity(const Vector3f* value)
{
    // Without a manager the value is dropped, not kept for later, and the getter goes on returning
    // its default.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SetGravity(*value);
}
void Physics_IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->IgnoreCollision(layer1, layer2, ignore);
}
// Both colliders must be alive; the manager keeps the pair ignored both ways.
void Physics_IgnoreCollision(MonoObject* collider1, MonoObject* collider2, bool ignore)
{
    // Both wrappers are resolved before the manager is fetched, so an unusable one is met whether
    // or not a manager exists.
    Collider& first = ColliderOf(collider1);
    Collider& second = ColliderOf(collider2);
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->IgnoreCollision(first, second, ignore);
}
bool Physics_GetIgnoreLayerCollision(int layer1, int layer2)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // With no manager, no pair of layers counts as ignored.
    return manager != nullptr && manager->GetIgnoreCollision(layer1, layer2);
}

// ---- ContactPoint and RaycastHit.
// An identifier of no live or stored object gives null; the type is not tested.
MonoObject* ContactPoint_ColliderFromInstanceId(int instanceID)
{
    // Zero stands for no collider and is answered without a lookup.
    if (instanceID == 0)
        return nullptr;
    // Objects already in memory are tried first; only an identifier not found there goes to the
    // persistent manager, which may have to read the object from storage.
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr)
        object = ReadObjectFromPersistentManager(instanceID);
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}
// A destroyed collider counts as none.
void RaycastHit_CalculateRaycastTexCoord(MonoObject* collider, const Vector2f* barycentric, const Vector3f* point,
                                         int faceIndex, int channel, Vector2f* result)
{
    // A wrapper can outlive its native object, so the cached pointer is tested as well as the
    // wrapper.
    Object* native = collider != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(collider) : nullptr;
    // The type is tested before the static_cast, which checks nothing itself. An object of another
    // type becomes a null target, and the calculation still runs, so the result is written in each
    // case.
    const Collider* target = native != nullptr && native->Is<Collider>() ? static_cast<Collider*>(native) : nullptr;
    *result = CalculateRaycastTexcoord(target, *barycentric, *point, faceIndex, channel);
}

} // namespace physicsbindings
