// Internal calls of TavloEngine.AI.NavMeshAgent: the destination, paths, warping and moving, area
// costs, the remaining distance, the velocity, stopping and the settings scripts change. The agent's own operations log the not-active error and give
// their neutral result outside the crowd.
#include <cmath>
#include <string>

#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshManager.h"

NavMeshPath& NavMeshPathFromScripting(MonoObject* path);

namespace
{
// The managed class may stand for another native class, so the class is tested.
NavMeshAgent& Self(MonoObject* self)
{
    NavMeshAgent* agent = dynamic_pptr_cast<NavMeshAgent>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    if (agent == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *agent;
}

// Scripts may pass anything: a vector that is not finite never reaches the crowd agent.
bool FiniteFromScript(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool NavMeshAgent_CUSTOM_INTERNAL_CALL_SetDestination(MonoObject* self, const Vector3f* target)
{
    return Self(self).SetDestination(*target);
}

void NavMeshAgent_CUSTOM_INTERNAL_get_destination(MonoObject* self, Vector3f* out)
{
    *out = Self(self).GetDestination();
}

void NavMeshAgent_CUSTOM_INTERNAL_get_velocity(MonoObject* self, Vector3f* out)
{
    *out = Self(self).GetVelocity();
}

void NavMeshAgent_CUSTOM_INTERNAL_set_destination(MonoObject* self, const Vector3f* value)
{
    Self(self).SetDestination(*value);
}

void NavMeshAgent_CUSTOM_INTERNAL_set_nextPosition(MonoObject* self, const Vector3f* value)
{
    NavMeshAgent& agent = Self(self);
    if (FiniteFromScript(*value))
        agent.SetPosition(*value);
}

void NavMeshAgent_CUSTOM_INTERNAL_set_velocity(MonoObject* self, const Vector3f* value)
{
    NavMeshAgent& agent = Self(self);
    if (FiniteFromScript(*value))
        agent.SetVelocity(*value);
}

void NavMeshAgent_CUSTOM_INTERNAL_get_steeringTarget(MonoObject* self, Vector3f* out)
{
    *out = Self(self).GetSteeringTarget();
}

void NavMeshAgent_CUSTOM_INTERNAL_get_desiredVelocity(MonoObject* self, Vector3f* out)
{
    *out = Self(self).GetDesiredVelocity();
}

void NavMeshAgent_CUSTOM_INTERNAL_get_pathEndPosition(MonoObject* self, Vector3f* out)
{
    *out = Self(self).GetEndPositionOfCurrentPath();
}

bool NavMeshAgent_Get_Custom_PropAutoTraverseOffMeshLink(MonoObject* self)
{
    return Self(self).GetAutoTraverseOffMeshLink();
}
void NavMeshAgent_Set_Custom_PropAutoTraverseOffMeshLink(MonoObject* self, bool value)
{
    Self(self).SetAutoTraverseOffMeshLink(value);
}
bool NavMeshAgent_Get_Custom_PropAutoBraking(MonoObject* self)
{
    return Self(self).GetAutoBraking();
}
void NavMeshAgent_Set_Custom_PropAutoBraking(MonoObject* self, bool value)
{
    Self(self).SetAutoBraking(value);
}
bool NavMeshAgent_Get_Custom_PropAutoRepath(MonoObject* self)
{
    return Self(self).GetAutoRepath();
}
void NavMeshAgent_Set_Custom_PropAutoRepath(MonoObject* self, bool value)
{
    Self(self).SetAutoRepath(value);
}
float NavMeshAgent_Get_Custom_PropAngularSpeed(MonoObject* self)
{
    return Self(self).GetAngularSpeed();
}
void NavMeshAgent_Set_Custom_PropAngularSpeed(MonoObject* self, float value)
{
    Self(self).SetAngularSpeed(value);
}
bool NavMeshAgent_Get_Custom_PropUpdatePosition(MonoObject* self)
{
    return Self(self).GetUpdatePosition();
}
void NavMeshAgent_Set_Custom_PropUpdatePosition(MonoObject* self, bool value)
{
    Self(self).SetUpdatePosition(value);
}
bool NavMeshAgent_Get_Custom_PropUpdateRotation(MonoObject* self)
{
    return Self(self).GetUpdateRotation();
}
void NavMeshAgent_Set_Custom_PropUpdateRotation(MonoObject* self, bool value)
{
    Self(self).SetUpdateRotation(value);
}
float NavMeshAgent_Get_Custom_PropRadius(MonoObject* self)
{
    return Self(self).GetRadius();
}
void NavMeshAgent_Set_Custom_PropRadius(MonoObject* self, float value)
{
    Self(self).SetRadius(value);
}
float NavMeshAgent_Get_Custom_PropHeight(MonoObject* self)
{
    return Self(self).GetHeight();
}
void NavMeshAgent_Set_Custom_PropHeight(MonoObject* self, float value)
{
    Self(self).SetHeight(value);
}
int NavMeshAgent_Get_Custom_PropAvoidancePriority(MonoObject* self)
{
    return Self(self).GetAvoidancePriority();
}
void NavMeshAgent_Set_Custom_PropAvoidancePriority(MonoObject* self, int value)
{
    Self(self).SetAvoidancePriority(value);
}

int NavMeshAgent_Get_Custom_PropObstacleAvoidanceType(MonoObject* self)
{
    return Self(self).GetObstacleAvoidanceType();
}
void NavMeshAgent_Set_Custom_PropObstacleAvoidanceType(MonoObject* self, int value)
{
    Self(self).SetObstacleAvoidanceType(value);
}
// Stopping holds the agent where it is with its path kept; resuming walks it on.
void NavMeshAgent_CUSTOM_StopInternal(MonoObject* self)
{
    Self(self).SetIsStopped(true);
}
void NavMeshAgent_CUSTOM_Resume(MonoObject* self)
{
    Self(self).SetIsStopped(false);
}

void NavMeshAgent_CUSTOM_INTERNAL_get_nextPosition(MonoObject* self, Vector3f* out)
{
    *out = Self(self).GetPosition();
}

float NavMeshAgent_Get_Custom_PropRemainingDistance(MonoObject* self)
{
    return Self(self).GetRemainingDistance();
}

bool NavMeshAgent_Get_Custom_PropIsStopped(MonoObject* self)
{
    return Self(self).GetIsStopped();
}

void NavMeshAgent_Set_Custom_PropIsStopped(MonoObject* self, bool stopped)
{
    Self(self).SetIsStopped(stopped);
}

float NavMeshAgent_Get_Custom_PropStoppingDistance(MonoObject* self)
{
    return Self(self).GetStoppingDistance();
}

void NavMeshAgent_Set_Custom_PropStoppingDistance(MonoObject* self, float value)
{
    Self(self).SetStoppingDistance(value);
}

float NavMeshAgent_Get_Custom_PropSpeed(MonoObject* self)
{
    return Self(self).GetSpeed();
}

void NavMeshAgent_Set_Custom_PropSpeed(MonoObject* self, float value)
{
    Self(self).SetSpeed(value);
}

bool NavMeshAgent_CUSTOM_INTERNAL_CALL_Warp(MonoObject* self, const Vector3f* position)
{
    NavMeshAgent& agent = Self(self);
    return FiniteFromScript(*position) && agent.Warp(*position);
}

void NavMeshAgent_CUSTOM_INTERNAL_CALL_Move(MonoObject* self, const Vector3f* offset)
{
    NavMeshAgent& agent = Self(self);
    if (FiniteFromScript(*offset))
        agent.Move(*offset);
}

void NavMeshAgent_CUSTOM_ResetPath(MonoObject* self)
{
    Self(self).ResetPath();
}

// A path argument is tested before the agent.
bool NavMeshAgent_CUSTOM_SetPath(MonoObject* self, MonoObject* path)
{
    const NavMeshPath& native = NavMeshPathFromScripting(path);
    return Self(self).SetPath(native);
}

void NavMeshAgent_CUSTOM_CopyPathTo(MonoObject* self, MonoObject* path)
{
    NavMeshPath& native = NavMeshPathFromScripting(path);
    Self(self).CopyPath(native);
}

bool NavMeshAgent_CUSTOM_INTERNAL_CALL_CalculatePathInternal(MonoObject* self, const Vector3f* target, MonoObject* path)
{
    NavMeshPath& native = NavMeshPathFromScripting(path);
    return Self(self).CalculatePolygonPath(*target, native) > 0;
}

void NavMeshAgent_CUSTOM_SetAreaCost(MonoObject* self, int area, float cost)
{
    Self(self).SetAreaCost(uint32_t(area), cost);
}

float NavMeshAgent_CUSTOM_GetAreaCost(MonoObject* self, int area)
{
    return Self(self).GetAreaCost(uint32_t(area));
}

void NavMeshAgent_CUSTOM_CompleteOffMeshLink(MonoObject* self)
{
    Self(self).CompleteOffMeshLink();
}

bool NavMeshAgent_Get_Custom_PropHasPath(MonoObject* self)
{
    return Self(self).HasPath();
}

bool NavMeshAgent_Get_Custom_PropPathPending(MonoObject* self)
{
    return Self(self).PathPending();
}

bool NavMeshAgent_Get_Custom_PropIsPathStale(MonoObject* self)
{
    return Self(self).IsPathStale();
}

int NavMeshAgent_Get_Custom_PropPathStatus(MonoObject* self)
{
    return Self(self).GetPathStatus();
}

bool NavMeshAgent_Get_Custom_PropIsOnOffMeshLink(MonoObject* self)
{
    return Self(self).IsOnOffMeshLink();
}

bool NavMeshAgent_Get_Custom_PropIsOnNavMesh(MonoObject* self)
{
    return Self(self).InCrowd();
}

int NavMeshAgent_Get_Custom_PropAreaMask(MonoObject* self)
{
    return int(Self(self).GetAreaMask());
}

void NavMeshAgent_Set_Custom_PropAreaMask(MonoObject* self, int mask)
{
    Self(self).SetAreaMask(uint32_t(mask));
}

float NavMeshAgent_Get_Custom_PropAcceleration(MonoObject* self)
{
    return Self(self).GetAcceleration();
}

void NavMeshAgent_Set_Custom_PropAcceleration(MonoObject* self, float value)
{
    Self(self).SetAcceleration(value);
}

float NavMeshAgent_Get_Custom_PropBaseOffset(MonoObject* self)
{
    return Self(self).GetBaseOffset();
}

void NavMeshAgent_Set_Custom_PropBaseOffset(MonoObject* self, float value)
{
    Self(self).SetBaseOffset(value);
}

// The managed NavMeshHit, field for field.
struct MonoNavMeshHit
{
    Vector3f position;
    Vector3f normal;
    float distance;
    int mask;
    int hit;
};

void ToMono(const NavMeshHit& hit, MonoNavMeshHit* out)
{
    out->position = hit.position;
    out->normal = hit.normal;
    out->distance = hit.distance;
    out->mask = int(hit.mask);
    out->hit = hit.hit ? 1 : 0;
}

bool NavMeshAgent_CUSTOM_INTERNAL_CALL_Raycast(MonoObject* self, const Vector3f* target, MonoNavMeshHit* out)
{
    NavMeshAgent& agent = Self(self);
    NavMeshHit hit;
    InvalidateNavMeshHit(&hit);
    const bool blocked = FiniteFromScript(*target) && agent.Raycast(*target, &hit);
    ToMono(hit, out);
    return blocked;
}

bool NavMeshAgent_CUSTOM_SamplePathPosition(MonoObject* self, int areaMask, float maxDistance, MonoNavMeshHit* out)
{
    NavMeshHit hit;
    InvalidateNavMeshHit(&hit);
    const bool blocked = Self(self).SamplePathPosition(uint32_t(areaMask), maxDistance, &hit);
    ToMono(hit, out);
    return blocked;
}

bool NavMeshAgent_CUSTOM_FindClosestEdge(MonoObject* self, MonoNavMeshHit* out)
{
    NavMeshHit hit;
    InvalidateNavMeshHit(&hit);
    const bool found = Self(self).DistanceToEdge(&hit);
    ToMono(hit, out);
    return found;
}

void NavMeshAgent_CUSTOM_ActivateCurrentOffMeshLink(MonoObject* self, bool activated)
{
    Self(self).ActivateCurrentOffMeshLink(activated);
}

// The managed OffMeshLinkData is the native record, field for field.
static_assert(sizeof(OffMeshLinkData) == 40, "OffMeshLinkData is 40 bytes");

bool NavMeshAgent_CUSTOM_GetCurrentOffMeshLinkDataInternal(MonoObject* self, OffMeshLinkData* data)
{
    return Self(self).GetCurrentOffMeshLinkData(data);
}

bool NavMeshAgent_CUSTOM_GetNextOffMeshLinkDataInternal(MonoObject* self, OffMeshLinkData* data)
{
    return Self(self).GetNextOffMeshLinkData(data);
}

void Register(const char* name, const void* function)
{
    scripting_add_internal_call(name, function);
}
} // namespace

void ExportNavMeshAgentBindings()
{
    Register("TavloEngine.AI.NavMeshAgent::INTERNAL_CALL_SetDestination",
             reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_CALL_SetDestination));
    Register("TavloEngine.AI.NavMeshAgent::INTERNAL_get_destination",
             reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_get_destination));
    Register("TavloEngine.AI.NavMeshAgent::INTERNAL_get_velocity",
             reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_get_velocity));
    Register("TavloEngine.AI.NavMeshAgent::INTERNAL_get_nextPosition",
             reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_get_nextPosition));
    Register("TavloEngine.AI.NavMeshAgent::get_remainingDistance",
             reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropRemainingDistance));
    Register("TavloEngine.AI.NavMeshAgent::get_isStopped",
             reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropIsStopped));
    Register("TavloEngine.AI.NavMeshAgent::set_isStopped",
             reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropIsStopped));
    Register("TavloEngine.AI.NavMeshAgent::get_stoppingDistance",
             reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropStoppingDistance));
    Register("TavloEngine.AI.NavMeshAgent::set_stoppingDistance",
             reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropStoppingDistance));
    Register("TavloEngine.AI.NavMeshAgent::INTERNAL_CALL_Warp",
             reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_CALL_Warp));
    Register("TavloEngine.AI.NavMeshAgent::INTERNAL_CALL_Move",
             reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_CALL_Move));
    Register("TavloEngine.AI.NavMeshAgent::ResetPath", reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_ResetPath));
    Register("TavloEngine.AI.NavMeshAgent::SetPath", reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_SetPath));
    Register("TavloEngine.AI.NavMeshAgent::CopyPathTo", reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_CopyPathTo));
    Register("TavloEngine.AI.NavMeshAgent::INTERNAL_CALL_CalculatePathInternal",
             reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_CALL_CalculatePathInternal));
    Register("TavloEngine.AI.NavMeshAgent::SetAreaCost",
             reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_SetAreaCost));
    Register("TavloEngine.AI.NavMeshAgent::SetLayerCost",
             reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_SetAreaCost));
    Register("TavloEngine.AI.NavMeshAgent::GetAreaCost",
             reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_GetAreaCost));
    Register("TavloEngine.AI.NavMeshAgent::GetLayerCost",
             reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_GetAreaCost));
    Register("TavloEngine.AI.NavMeshAgent::CompleteOffMeshLink",
             reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_CompleteOffMeshLink));
    Register("TavloEngine.AI.NavMeshAgent::get_hasPath",
             reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropHasPath));
    Register("TavloEngine.AI.NavMeshAgent::get_pathPending",
             reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropPathPending));
    Register("TavloEngine.AI.NavMeshAgent::get_isPathStale",
             reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropIsPathStale));
    Register("TavloEngine.AI.NavMeshAgent::get_pathStatus",
             reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropPathStatus));
    Register("TavloEngine.AI.NavMeshAgent::get_isOnOffMeshLink",
             reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropIsOnOffMeshLink));
    Register("TavloEngine.AI.NavMeshAgent::get_isOnNavMesh",
             reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropIsOnNavMesh));
    for (const char* name :
         {"TavloEngine.AI.NavMeshAgent::get_areaMask", "TavloEngine.AI.NavMeshAgent::get_walkableMask"})
        Register(name, reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropAreaMask));
    for (const char* name :
         {"TavloEngine.AI.NavMeshAgent::set_areaMask", "TavloEngine.AI.NavMeshAgent::set_walkableMask"})
        Register(name, reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropAreaMask));
    Register("TavloEngine.AI.NavMeshAgent::get_acceleration",
             reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropAcceleration));
    Register("TavloEngine.AI.NavMeshAgent::set_acceleration",
             reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropAcceleration));
    Register("TavloEngine.AI.NavMeshAgent::get_speed",
             reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropSpeed));
    Register("TavloEngine.AI.NavMeshAgent::set_speed",
             reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropSpeed));
    Register("TavloEngine.AI.NavMeshAgent::get_baseOffset",
             reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropBaseOffset));
    Register("TavloEngine.AI.NavMeshAgent::set_baseOffset",
             reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropBaseOffset));
    Register("TavloEngine.AI.NavMeshAgent::INTERNAL_CALL_Raycast",
             reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_CALL_Raycast));
    Register("TavloEngine.AI.NavMeshAgent::SamplePathPosition",
             reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_SamplePathPosition));
    Register("TavloEngine.AI.NavMeshAgent::ActivateCurrentOffMeshLink",
             reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_ActivateCurrentOffMeshLink));
    Register("TavloEngine.AI.NavMeshAgent::GetCurrentOffMeshLinkDataInternal",
             reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_GetCurrentOffMeshLinkDataInternal));
    Register("TavloEngine.AI.NavMeshAgent::GetNextOffMeshLinkDataInternal",
             reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_GetNextOffMeshLinkDataInternal));
    Register("TavloEngine.AI.NavMeshAgent::FindClosestEdge",
             reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_FindClosestEdge));
    static const struct
    {
        const char* name;
        const void* function;
    } s_MoreCalls[] = {
        {"INTERNAL_set_destination", reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_set_destination)},
        {"INTERNAL_set_velocity", reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_set_velocity)},
        {"INTERNAL_set_nextPosition", reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_set_nextPosition)},
        {"INTERNAL_get_steeringTarget",
         reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_get_steeringTarget)},
        {"INTERNAL_get_desiredVelocity",
         reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_get_desiredVelocity)},
        {"INTERNAL_get_pathEndPosition",
         reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_get_pathEndPosition)},
        {"get_autoTraverseOffMeshLink",
         reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropAutoTraverseOffMeshLink)},
        {"set_autoTraverseOffMeshLink",
         reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropAutoTraverseOffMeshLink)},
        {"get_autoBraking", reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropAutoBraking)},
        {"set_autoBraking", reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropAutoBraking)},
        {"get_autoRepath", reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropAutoRepath)},
        {"set_autoRepath", reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropAutoRepath)},
        {"get_angularSpeed", reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropAngularSpeed)},
        {"set_angularSpeed", reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropAngularSpeed)},
        {"get_updatePosition", reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropUpdatePosition)},
        {"set_updatePosition", reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropUpdatePosition)},
        {"get_updateRotation", reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropUpdateRotation)},
        {"set_updateRotation", reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropUpdateRotation)},
        {"get_radius", reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropRadius)},
        {"set_radius", reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropRadius)},
        {"get_height", reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropHeight)},
        {"set_height", reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropHeight)},
        {"get_avoidancePriority", reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropAvoidancePriority)},
        {"set_avoidancePriority", reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropAvoidancePriority)},
        {"get_obstacleAvoidanceType",
         reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropObstacleAvoidanceType)},
        {"set_obstacleAvoidanceType",
         reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropObstacleAvoidanceType)},
        {"StopInternal", reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_StopInternal)},
        {"Resume", reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_Resume)},
    };
    for (const auto& call : s_MoreCalls)
        Register((std::string("TavloEngine.AI.NavMeshAgent::") + call.name).c_str(), call.function);
}
