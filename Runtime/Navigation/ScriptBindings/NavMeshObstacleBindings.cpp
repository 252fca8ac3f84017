// Internal calls of TavloEngine.AI.NavMeshObstacle: its shape, size and carving settings. The size
// scripts see is twice the extents.
#include <cmath>
#include <string>

#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Navigation/NavMeshObstacle.h"

namespace
{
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
    return std::isfinite(v);
}
bool ObstacleValueFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float NavMeshObstacle_Get_Custom_PropHeight(MonoObject* self) { return 2.0F * Obstacle(self).GetExtents().y; }
void NavMeshObstacle_Set_Custom_PropHeight(MonoObject* self, float value)
{
    NavMeshObstacle& obstacle = Obstacle(self);
    if (ObstacleValueFinite(value))
        obstacle.SetHeight(value);
}
float NavMeshObstacle_Get_Custom_PropRadius(MonoObject* self) { return Obstacle(self).GetExtents().x; }
void NavMeshObstacle_Set_Custom_PropRadius(MonoObject* self, float value)
{
    NavMeshObstacle& obstacle = Obstacle(self);
    if (ObstacleValueFinite(value))
        obstacle.SetRadius(value);
}
bool NavMeshObstacle_Get_Custom_PropCarving(MonoObject* self) { return Obstacle(self).GetCarving(); }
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
    if (ObstacleValueFinite(value))
        obstacle.SetTimeToStationary(value);
}
int NavMeshObstacle_Get_Custom_PropShape(MonoObject* self) { return Obstacle(self).GetShape(); }
void NavMeshObstacle_Set_Custom_PropShape(MonoObject* self, int value) { Obstacle(self).SetShape(value); }
void NavMeshObstacle_CUSTOM_INTERNAL_get_velocity(MonoObject* self, Vector3f* out) { *out = Obstacle(self).GetVelocity(); }
void NavMeshObstacle_CUSTOM_INTERNAL_set_velocity(MonoObject* self, const Vector3f* value)
{
    NavMeshObstacle& obstacle = Obstacle(self);
    if (ObstacleValueFinite(*value))
        obstacle.SetVelocity(*value);
}
void NavMeshObstacle_CUSTOM_INTERNAL_get_center(MonoObject* self, Vector3f* out) { *out = Obstacle(self).GetCenter(); }
void NavMeshObstacle_CUSTOM_INTERNAL_set_center(MonoObject* self, const Vector3f* value)
{
    NavMeshObstacle& obstacle = Obstacle(self);
    if (ObstacleValueFinite(*value))
        obstacle.SetCenter(*value);
}
void NavMeshObstacle_CUSTOM_INTERNAL_get_size(MonoObject* self, Vector3f* out)
{
    *out = Obstacle(self).GetExtents() * 2.0F;
}
void NavMeshObstacle_CUSTOM_INTERNAL_set_size(MonoObject* self, const Vector3f* value)
{
    NavMeshObstacle& obstacle = Obstacle(self);
    if (ObstacleValueFinite(*value))
        obstacle.SetExtents(*value * 0.5F);
}
void NavMeshObstacle_CUSTOM_FitExtents(MonoObject* self) { Obstacle(self).FitExtents(); }

const struct
{
    const char* name;
    const void* function;
} kObstacleCalls[] = {
    {"get_height", reinterpret_cast<const void*>(&NavMeshObstacle_Get_Custom_PropHeight)},
    {"set_height", reinterpret_cast<const void*>(&NavMeshObstacle_Set_Custom_PropHeight)},
    {"get_radius", reinterpret_cast<const void*>(&NavMeshObstacle_Get_Custom_PropRadius)},
    {"set_radius", reinterpret_cast<const void*>(&NavMeshObstacle_Set_Custom_PropRadius)},
    {"get_carving", reinterpret_cast<const void*>(&NavMeshObstacle_Get_Custom_PropCarving)},
    {"set_carving", reinterpret_cast<const void*>(&NavMeshObstacle_Set_Custom_PropCarving)},
    {"get_carveOnlyStationary", reinterpret_cast<const void*>(&NavMeshObstacle_Get_Custom_PropCarveOnlyStationary)},
    {"set_carveOnlyStationary", reinterpret_cast<const void*>(&NavMeshObstacle_Set_Custom_PropCarveOnlyStationary)},
    {"get_carvingMoveThreshold", reinterpret_cast<const void*>(&NavMeshObstacle_Get_Custom_PropCarvingMoveThreshold)},
    {"set_carvingMoveThreshold", reinterpret_cast<const void*>(&NavMeshObstacle_Set_Custom_PropCarvingMoveThreshold)},
    {"get_carvingTimeToStationary",
     reinterpret_cast<const void*>(&NavMeshObstacle_Get_Custom_PropCarvingTimeToStationary)},
    {"set_carvingTimeToStationary",
     reinterpret_cast<const void*>(&NavMeshObstacle_Set_Custom_PropCarvingTimeToStationary)},
    {"get_shape", reinterpret_cast<const void*>(&NavMeshObstacle_Get_Custom_PropShape)},
    {"set_shape", reinterpret_cast<const void*>(&NavMeshObstacle_Set_Custom_PropShape)},
    {"INTERNAL_get_velocity", reinterpret_cast<const void*>(&NavMeshObstacle_CUSTOM_INTERNAL_get_velocity)},
    {"INTERNAL_set_velocity", reinterpret_cast<const void*>(&NavMeshObstacle_CUSTOM_INTERNAL_set_velocity)},
    {"INTERNAL_get_center", reinterpret_cast<const void*>(&NavMeshObstacle_CUSTOM_INTERNAL_get_center)},
    {"INTERNAL_set_center", reinterpret_cast<const void*>(&NavMeshObstacle_CUSTOM_INTERNAL_set_center)},
    {"INTERNAL_get_size", reinterpret_cast<const void*>(&NavMeshObstacle_CUSTOM_INTERNAL_get_size)},
    {"INTERNAL_set_size", reinterpret_cast<const void*>(&NavMeshObstacle_CUSTOM_INTERNAL_set_size)},
    {"FitExtents", reinterpret_cast<const void*>(&NavMeshObstacle_CUSTOM_FitExtents)},
};
} // namespace

void ExportNavMeshObstacleBindings()
{
    for (const auto& call : kObstacleCalls)
        scripting_add_internal_call((std::string("TavloEngine.AI.NavMeshObstacle::") + call.name).c_str(),
                                    call.function);
}
