// Internal calls of TavloEngine.AI.NavMeshObstacle: its shape, size and carving settings. The size
// scripts see is twice the extents.
#include <cmath>

#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Navigation/NavMeshObstacle.h"

namespace
{
// Every call below goes through here to turn the managed wrapper into the native obstacle. A null
// result from the cast raises with the wrapper as argument, so the callers never test for null;
// they borrow the reference and must not keep it.
NavMeshObstacle& Obstacle(MonoObject* self)
{
    NavMeshObstacle* obstacle = dynamic_pptr_cast<NavMeshObstacle>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    if (obstacle == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *obstacle;
}

// Scripts may pass anything: a value that is not finite is not taken.
bool ObstacleValueFinite(float v)
{
    // Rejects NaN and both infinities. Negative numbers and zero are finite, so they pass on to
    // the obstacle's own setters.
    return std::isfinite(v);
}
bool ObstacleValueFinite(const Vector3f& v)
{
    // One bad component refuses the whole vector: (1, NaN, 2) changes nothing, not even x and z.
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The extents are half sizes, so the full height is twice the y extent: an extent of 1.5 reads as
// 3.
float NavMeshObstacle_Get_Custom_PropHeight(MonoObject* self) { return 2.0F * Obstacle(self).GetExtents().y; }
void NavMeshObstacle_Set_Custom_PropHeight(MonoObject* self, float value)
{
    // The obstacle is resolved before the value is tested, so a missing one raises even when the
    // value would be refused. The other checked setters keep the same order.
    NavMeshObstacle& obstacle = Obstacle(self);
    if (ObstacleValueFinite(value))
        obstacle.SetHeight(value);
}
// The radius is already a half width, so the x extent is returned without doubling. Extents of (1,
// 1.5, 1) read as radius 1, height 3 and size (2, 3, 2).
float NavMeshObstacle_Get_Custom_PropRadius(MonoObject* self) { return Obstacle(self).GetExtents().x; }
void NavMeshObstacle_Set_Custom_PropRadius(MonoObject* self, float value)
{
    NavMeshObstacle& obstacle = Obstacle(self);
    // A refused value is dropped without an exception, so the script simply goes on reading the
    // previous radius.
    if (ObstacleValueFinite(value))
        obstacle.SetRadius(value);
}
bool NavMeshObstacle_Get_Custom_PropCarving(MonoObject* self) { return Obstacle(self).GetCarving(); }
// A bool has no non-finite values, so it goes straight to the obstacle without a test.
void NavMeshObstacle_Set_Custom_PropCarving(MonoObject* self, bool value) { Obstacle(self).SetCarving(value); }
bool NavMeshObstacle_Get_Custom_PropCarveOnlyStationary(MonoObject* self)
{
    return Obstacle(self).GetCarveOnlyStationary();
}
void NavMeshObstacle_Set_Custom_PropCarveOnlyStationary(MonoObject* self, bool value)
{
    Obstacle(self).SetCarveOnlyStationary(value);
}
float NavMeshObstacle_Get_Custom_PropCarvingMoveThreshold(MonoObject* self) { return Obstacle(self).GetMoveThreshold(); }
void NavMeshObstacle_Set_Custom_PropCarvingMoveThreshold(MonoObject* self, float value)
{
    NavMeshObstacle& obstacle = Obstacle(self);
    // NaN has to be stopped here because every ordered comparison with it is false, which would
    // make any later test against the threshold meaningless.
    if (ObstacleValueFinite(value))
        obstacle.SetMoveThreshold(value);
}
float NavMeshObstacle_Get_Custom_PropCarvingTimeToStationary(MonoObject* self)
{
    return Obstacle(self).GetTimeToStationary();
}
void NavMeshObstacle_Set_Custom_PropCarvingTimeToStationary(MonoObject* self, float value)
{
    NavMeshObstacle& obstacle = Obstacle(self);
    // Only finiteness is tested, so a negative time is still handed to the obstacle.
    if (ObstacleValueFinite(value))
        obstacle.SetTimeToStationary(value);
}
// The shape crosses the boundary as a plain int in both directions, so its numbers must agree with
// the managed side's.
int NavMeshObstacle_Get_Custom_PropShape(MonoObject* self) { return Obstacle(self).GetShape(); }
void NavMeshObstacle_Set_Custom_PropShape(MonoObject* self, int value) { Obstacle(self).SetShape(value); }
// Vectors are returned through a pointer rather than by value, and the INTERNAL_ names in the
// table below mark these calls. If the obstacle is missing the raise comes first and the output is
// not written.
void NavMeshObstacle_CUSTOM_INTERNAL_get_velocity(MonoObject* self, Vector3f* out) { *out = Obstacle(self).GetVelocity(); }
void NavMeshObstacle_CUSTOM_INTERNAL_set_velocity(MonoObject* self, const Vector3f* value)
{
    NavMeshObstacle& obstacle = Obstacle(self);
    // The vector is tested through the pointer, and only a fully finite one is passed on.
    if (ObstacleValueFinite(*value))
        obstacle.SetVelocity(*value);
}
void NavMeshObstacle_CUSTOM_INTERNAL_get_center(MonoObject* self, Vector3f* out) { *out = Obstacle(self).GetCenter(); }
void NavMeshObstacle_CUSTOM_INTERNAL_set_center(MonoObject* self, const Vector3f* value)
{
    NavMeshObstacle& obstacle = Obstacle(self);
    // As with the velocity, a refused center leaves the stored one in place.
    if (ObstacleValueFinite(*value))
        obstacle.SetCenter(*value);
}
// Doubles all three axes, so extents of (1, 2, 3) are seen by the script as (2, 4, 6).
void NavMeshObstacle_CUSTOM_INTERNAL_get_size(MonoObject* self, Vector3f* out)
{
    *out = Obstacle(self).GetExtents() * 2.0F;
}
void NavMeshObstacle_CUSTOM_INTERNAL_set_size(MonoObject* self, const Vector3f* value)
{
    NavMeshObstacle& obstacle = Obstacle(self);
    // The inverse of the getter's doubling: a size of (2, 4, 6) is passed on as extents (1, 2, 3).
    // The two factors must change together, or reading a size and writing it back would rescale
    // the obstacle. Halving a finite value keeps it finite, so testing before the multiplication
    // is enough.
    if (ObstacleValueFinite(*value))
        obstacle.SetExtents(*value * 0.5F);
}
// Takes no size from the script; the obstacle works out its own extents.
void NavMeshObstacle_CUSTOM_FitExtents(MonoObject* self) { Obstacle(self).FitExtents(); }

} // namespace

// The managed names, null-terminated, then the functions in the same order.
static const char* const s_NavMeshObstacle_IcallNames[] = {
    "TavloEngine.AI.NavMeshObstacle::get_height",
    "TavloEngine.AI.NavMeshObstacle::set_height",
    "TavloEngine.AI.NavMeshObstacle::get_radius",
    "TavloEngine.AI.NavMeshObstacle::set_radius",
    "TavloEngine.AI.NavMeshObstacle::get_carving",
    "TavloEngine.AI.NavMeshObstacle::set_carving",
    "TavloEngine.AI.NavMeshObstacle::get_carveOnlyStationary",
    "TavloEngine.AI.NavMeshObstacle::set_carveOnlyStationary",
    "TavloEngine.AI.NavMeshObstacle::get_carvingMoveThreshold",
    "TavloEngine.AI.NavMeshObstacle::set_carvingMoveThreshold",
    "TavloEngine.AI.NavMeshObstacle::get_carvingTimeToStationary",
    "TavloEngine.AI.NavMeshObstacle::set_carvingTimeToStationary",
    "TavloEngine.AI.NavMeshObstacle::get_shape",
    "TavloEngine.AI.NavMeshObstacle::set_shape",
    "TavloEngine.AI.NavMeshObstacle::INTERNAL_get_velocity",
    "TavloEngine.AI.NavMeshObstacle::INTERNAL_set_velocity",
    "TavloEngine.AI.NavMeshObstacle::INTERNAL_get_center",
    "TavloEngine.AI.NavMeshObstacle::INTERNAL_set_center",
    "TavloEngine.AI.NavMeshObstacle::INTERNAL_get_size",
    "TavloEngine.AI.NavMeshObstacle::INTERNAL_set_size",
    "TavloEngine.AI.NavMeshObstacle::FitExtents",
    nullptr};
// Names and functions are paired by position alone, so an entry added to one table must go in at
// the same place in the other. The casts remove the function types, so a getter swapped with a
// setter still compiles and binds the wrong call.
static const void* const s_NavMeshObstacle_IcallFunctions[] = {
    reinterpret_cast<const void*>(&NavMeshObstacle_Get_Custom_PropHeight),
    reinterpret_cast<const void*>(&NavMeshObstacle_Set_Custom_PropHeight),
    reinterpret_cast<const void*>(&NavMeshObstacle_Get_Custom_PropRadius),
    reinterpret_cast<const void*>(&NavMeshObstacle_Set_Custom_PropRadius),
    reinterpret_cast<const void*>(&NavMeshObstacle_Get_Custom_PropCarving),
    reinterpret_cast<const void*>(&NavMeshObstacle_Set_Custom_PropCarving),
    reinterpret_cast<const void*>(&NavMeshObstacle_Get_Custom_PropCarveOnlyStationary),
    reinterpret_cast<const void*>(&NavMeshObstacle_Set_Custom_PropCarveOnlyStationary),
    reinterpret_cast<const void*>(&NavMeshObstacle_Get_Custom_PropCarvingMoveThreshold),
    reinterpret_cast<const void*>(&NavMeshObstacle_Set_Custom_PropCarvingMoveThreshold),
    reinterpret_cast<const void*>(&NavMeshObstacle_Get_Custom_PropCarvingTimeToStationary),
    reinterpret_cast<const void*>(&NavMeshObstacle_Set_Custom_PropCarvingTimeToStationary),
    reinterpret_cast<const void*>(&NavMeshObstacle_Get_Custom_PropShape),
    reinterpret_cast<const void*>(&NavMeshObstacle_Set_Custom_PropShape),
    reinterpret_cast<const void*>(&NavMeshObstacle_CUSTOM_INTERNAL_get_velocity),
    reinterpret_cast<const void*>(&NavMeshObstacle_CUSTOM_INTERNAL_set_velocity),
    reinterpret_cast<const void*>(&NavMeshObstacle_CUSTOM_INTERNAL_get_center),
    reinterpret_cast<const void*>(&NavMeshObstacle_CUSTOM_INTERNAL_set_center),
    reinterpret_cast<const void*>(&NavMeshObstacle_CUSTOM_INTERNAL_get_size),
    reinterpret_cast<const void*>(&NavMeshObstacle_CUSTOM_INTERNAL_set_size),
    reinterpret_cast<const void*>(&NavMeshObstacle_CUSTOM_FitExtents),
};
// The extra 1 is the terminating null: 22 name entries against 21 functions. This catches an entry
// missing from either table, but not two entries in the wrong order.
static_assert(sizeof(s_NavMeshObstacle_IcallNames) / sizeof(s_NavMeshObstacle_IcallNames[0]) ==
                  sizeof(s_NavMeshObstacle_IcallFunctions) / sizeof(s_NavMeshObstacle_IcallFunctions[0]) + 1,
              "a function for every name");

// Registers every pair with the scripting runtime.
void ExportNavMeshObstacleBindings()
{
    // The null name ends the loop before the index passes the last function, so the function table
    // needs no terminator of its own.
    for (int i = 0; s_NavMeshObstacle_IcallNames[i] != nullptr; ++i)
        scripting_add_internal_call(s_NavMeshObstacle_IcallNames[i], s_NavMeshObstacle_IcallFunctions[i]);
}
