// Internal calls of TavloEngine.NavMeshAgent: the destination, the remaining distance, the velocity,
// stopping and the stopping distance. The agent's own operations log the not-active error and give
// their neutral result outside the crowd.
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Navigation/NavMeshAgent.h"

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

void Register(const char* name, const void* function)
{
    scripting_add_internal_call(name, function);
}
} // namespace

void ExportNavMeshAgentBindings()
{
    Register("TavloEngine.NavMeshAgent::INTERNAL_CALL_SetDestination",
             reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_CALL_SetDestination));
    Register("TavloEngine.NavMeshAgent::INTERNAL_get_destination",
             reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_get_destination));
    Register("TavloEngine.NavMeshAgent::INTERNAL_get_velocity",
             reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_get_velocity));
    Register("TavloEngine.NavMeshAgent::INTERNAL_get_nextPosition",
             reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_get_nextPosition));
    Register("TavloEngine.NavMeshAgent::get_remainingDistance",
             reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropRemainingDistance));
    Register("TavloEngine.NavMeshAgent::get_isStopped",
             reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropIsStopped));
    Register("TavloEngine.NavMeshAgent::set_isStopped",
             reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropIsStopped));
    Register("TavloEngine.NavMeshAgent::get_stoppingDistance",
             reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropStoppingDistance));
    Register("TavloEngine.NavMeshAgent::set_stoppingDistance",
             reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropStoppingDistance));
    Register("TavloEngine.NavMeshAgent::get_speed", reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropSpeed));
    Register("TavloEngine.NavMeshAgent::set_speed", reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropSpeed));
}
