// Internal calls of TavloEngine.AI.NavMeshAgent: the destination, paths, warping and moving, area
// costs, the remaining distance, the velocity, stopping and the settings scripts change. The agent's own operations log
// the not-active error and give their neutral result outside the crowd.
#include <cmath>

#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshManager.h"

// Declared here and defined elsewhere. It gives back a reference, so a managed path with no native
// object behind it cannot be answered with null, and the callers below use the result without a
// test.
NavMeshPath& NavMeshPathFromScripting(MonoObject* path);

namespace
{
// The managed class may stand for another native class, so the class is tested.
NavMeshAgent& Self(MonoObject* self)
{
    // The cast gives null when the native object behind the wrapper is not a NavMeshAgent, so a
    // wrapper for another class ends in the same error as one without its agent.
    NavMeshAgent* agent = dynamic_pptr_cast<NavMeshAgent>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    // The raise is relied on not to come back: the return below dereferences the pointer with no
    // further test. Callers can therefore chain straight onto Self(self).
    if (agent == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *agent;
}

// Scripts may pass anything: a vector that is not finite never reaches the crowd agent.
bool FiniteFromScript(const Vector3f& v)
{
    // All three components must pass, so (1, NaN, 2) is refused whole rather than mended. A plain
    // range check would not do for NaN, since its ordered comparisons are false.
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Vectors cross from managed code by pointer, both as arguments and as results, which is why the
// getters below fill an out parameter instead of returning the vector.
bool NavMeshAgent_CUSTOM_INTERNAL_CALL_SetDestination(MonoObject* self, const Vector3f* target)
{
    // The agent's own answer goes back to the script as the method's result. The property setter
    // further down makes the same request without it.
    return Self(self).SetDestination(*target);
}

// The agent is looked up before anything is assigned, so when Self raises, the caller's vector is
// left as it was. The other vector getters work the same way.
void NavMeshAgent_CUSTOM_INTERNAL_get_destination(MonoObject* self, Vector3f* out)
{
    *out = Self(self).GetDestination();
}

// Reads GetVelocity, a separate value from the one desiredVelocity hands out through
// GetDesiredVelocity.
void NavMeshAgent_CUSTOM_INTERNAL_get_velocity(MonoObject* self, Vector3f* out)
{
    *out = Self(self).GetVelocity();
}

void NavMeshAgent_CUSTOM_INTERNAL_set_destination(MonoObject* self, const Vector3f* value)
{
    // A property setter has no result to give, so the bool from SetDestination is dropped here. A
    // script that needs it calls the method form.
    Self(self).SetDestination(*value);
}

void NavMeshAgent_CUSTOM_INTERNAL_set_nextPosition(MonoObject* self, const Vector3f* value)
{
    // The agent is resolved before the value is tested, so a wrapper without its agent raises even
    // when the vector would be refused. Folding the lookup into the branch would hide that error
    // behind a bad value.
    NavMeshAgent& agent = Self(self);
    // A refused vector is dropped silently: no exception, no clamping, and the agent keeps the
    // position it had.
    if (FiniteFromScript(*value))
        agent.SetPosition(*value);
}

void NavMeshAgent_CUSTOM_INTERNAL_set_velocity(MonoObject* self, const Vector3f* value)
{
    // Same order as for the position: the agent first, so that its error does not depend on the
    // value, then the finite test.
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

// This is the end of the path the agent now holds, asked of the path and not of the destination,
// so it comes from a different call than get_destination.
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
    // Bool settings go straight through: there is no non-finite bool to keep out, so these setters
    // need neither the test nor the separate lookup of the float ones.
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
    NavMeshAgent& agent = Self(self);
    // The pattern of the float setters: NaN and both infinities are ignored and the old setting
    // stays, so reading the property back gives the previous value. Finite values, zero and
    // negative ones included, are passed on for the agent to deal with.
    if (std::isfinite(value))
        agent.SetAngularSpeed(value);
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
    NavMeshAgent& agent = Self(self);
    // The test covers finiteness alone. A radius of -1 passes it and reaches SetRadius, so a rule
    // about the range belongs in the agent, where native callers meet it too.
    if (std::isfinite(value))
        agent.SetRadius(value);
}
float NavMeshAgent_Get_Custom_PropHeight(MonoObject* self)
{
    return Self(self).GetHeight();
}
void NavMeshAgent_Set_Custom_PropHeight(MonoObject* self, float value)
{
    NavMeshAgent& agent = Self(self);
    if (std::isfinite(value))
        agent.SetHeight(value);
}
int NavMeshAgent_Get_Custom_PropAvoidancePriority(MonoObject* self)
{
    return Self(self).GetAvoidancePriority();
}
void NavMeshAgent_Set_Custom_PropAvoidancePriority(MonoObject* self, int value)
{
    // An int cannot be NaN or infinite, so it is passed on unchanged, and no range is applied at
    // this level.
    Self(self).SetAvoidancePriority(value);
}

int NavMeshAgent_Get_Custom_PropObstacleAvoidanceType(MonoObject* self)
{
    // Scripts see the setting as a plain number, so renumbering the native values would change
    // what existing scripts read here and what they mean when they set it.
    return Self(self).GetObstacleAvoidanceType();
}
void NavMeshAgent_Set_Custom_PropObstacleAvoidanceType(MonoObject* self, int value)
{
    Self(self).SetObstacleAvoidanceType(value);
}
// Stopping holds the agent where it is with its path kept; resuming walks it on.
void NavMeshAgent_CUSTOM_StopInternal(MonoObject* self)
{
    // Stop, Resume and the isStopped setter are three ways to the same SetIsStopped switch, so
    // they can be mixed freely: a Resume undoes an isStopped set to true.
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
    // The finite test is for what scripts pass in. On the way out the agent's number is returned
    // as it stands.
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
    NavMeshAgent& agent = Self(self);
    // With a stopping distance of 2, setting NaN leaves it at 2 and the script gets no sign of it.
    if (std::isfinite(value))
        agent.SetStoppingDistance(value);
}

float NavMeshAgent_Get_Custom_PropSpeed(MonoObject* self)
{
    return Self(self).GetSpeed();
}

void NavMeshAgent_Set_Custom_PropSpeed(MonoObject* self, float value)
{
    NavMeshAgent& agent = Self(self);
    if (std::isfinite(value))
        agent.SetSpeed(value);
}

bool NavMeshAgent_CUSTOM_INTERNAL_CALL_Warp(MonoObject* self, const Vector3f* position)
{
    NavMeshAgent& agent = Self(self);
    // False stands both for a position that is not finite, where the && skips Warp altogether, and
    // for a Warp that answered false. A script cannot tell the two apart from the result.
    return FiniteFromScript(*position) && agent.Warp(*position);
}

void NavMeshAgent_CUSTOM_INTERNAL_CALL_Move(MonoObject* self, const Vector3f* offset)
{
    NavMeshAgent& agent = Self(self);
    // Unlike Warp there is no result, so an offset that is dropped here goes unnoticed by the
    // script.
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
    // Kept as a statement of its own. Written as an argument of the call below, it could run after
    // Self, and with both objects bad the agent's error would come up in place of the path's.
    const NavMeshPath& native = NavMeshPathFromScripting(path);
    return Self(self).SetPath(native);
}

void NavMeshAgent_CUSTOM_CopyPathTo(MonoObject* self, MonoObject* path)
{
    // The path is the output here, hence the reference that is not const: the agent's path is
    // written into the native object behind the script's own NavMeshPath, and no new managed
    // object is made.
    NavMeshPath& native = NavMeshPathFromScripting(path);
    Self(self).CopyPath(native);
}

bool NavMeshAgent_CUSTOM_INTERNAL_CALL_CalculatePathInternal(MonoObject* self, const Vector3f* target, MonoObject* path)
{
    NavMeshPath& native = NavMeshPathFromScripting(path);
    // CalculatePolygonPath answers with a number and scripts get a bool: 3 becomes true, 0 and
    // negative numbers become false. The path itself comes back through native.
    return Self(self).CalculatePolygonPath(*target, native) > 0;
}

void NavMeshAgent_CUSTOM_SetAreaCost(MonoObject* self, int area, float cost)
{
    // The cast turns a negative index into a very large one, -1 into 4294967295, so an upper bound
    // alone is enough to tell it from a real area.
    Self(self).SetAreaCost(uint32_t(area), cost);
}

float NavMeshAgent_CUSTOM_GetAreaCost(MonoObject* self, int area)
{
    // The index is cast as in SetAreaCost, so the same script value names the same area in both
    // calls.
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
    // Returned as a bare int, so the native status numbers are part of the script interface and
    // cannot be reordered without changing what scripts read.
    return Self(self).GetPathStatus();
}

bool NavMeshAgent_Get_Custom_PropIsOnOffMeshLink(MonoObject* self)
{
    return Self(self).IsOnOffMeshLink();
}

bool NavMeshAgent_Get_Custom_PropIsOnNavMesh(MonoObject* self)
{
    // The answer is whether the agent is in the crowd. No position is tested against the mesh
    // here.
    return Self(self).InCrowd();
}

int NavMeshAgent_Get_Custom_PropAreaMask(MonoObject* self)
{
    // The mask keeps its bits and changes only its sign: a mask with all 32 bits set reads as -1
    // in a script.
    return int(Self(self).GetAreaMask());
}

void NavMeshAgent_Set_Custom_PropAreaMask(MonoObject* self, int mask)
{
    // The reverse of the getter: -1 from a script becomes 0xFFFFFFFF, every area bit set, and
    // reading it back gives -1 again.
    Self(self).SetAreaMask(uint32_t(mask));
}

float NavMeshAgent_Get_Custom_PropAcceleration(MonoObject* self)
{
    return Self(self).GetAcceleration();
}

void NavMeshAgent_Set_Custom_PropAcceleration(MonoObject* self, float value)
{
    NavMeshAgent& agent = Self(self);
    if (std::isfinite(value))
        agent.SetAcceleration(value);
}

float NavMeshAgent_Get_Custom_PropBaseOffset(MonoObject* self)
{
    return Self(self).GetBaseOffset();
}

void NavMeshAgent_Set_Custom_PropBaseOffset(MonoObject* self, float value)
{
    NavMeshAgent& agent = Self(self);
    if (std::isfinite(value))
        agent.SetBaseOffset(value);
}

// The managed NavMeshHit, field for field.
struct MonoNavMeshHit
{
    // The order and widths of these fields are the contract with the managed record, which is
    // written through a raw pointer. A field moved or resized here has to change there as well.
    Vector3f position;
    Vector3f normal;
    float distance;
    // Signed here, unsigned in the native hit. Bit 31 survives as the sign: 0x80000000 arrives as
    // -2147483648.
    int mask;
    // A full int rather than a bool: a bool would write one byte and leave the other three of the
    // field as they were.
    int hit;
};

// Converts field by field because the native hit differs in type for the mask and the flag. Every
// field of the output is assigned, so nothing of the caller's earlier contents shows through.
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
    // Done before the query because the record is copied out whatever happens: with a target that
    // is not finite Raycast is not run at all, and the script then gets this invalidated hit
    // instead of uninitialised memory.
    InvalidateNavMeshHit(&hit);
    // The finite test comes first so that the && skips the cast. False thus means either that
    // Raycast answered false or that it was not asked.
    const bool blocked = FiniteFromScript(*target) && agent.Raycast(*target, &hit);
    ToMono(hit, out);
    return blocked;
}

bool NavMeshAgent_CUSTOM_SamplePathPosition(MonoObject* self, int areaMask, float maxDistance, MonoNavMeshHit* out)
{
    NavMeshHit hit;
    InvalidateNavMeshHit(&hit);
    // The agent is looked up after the local hit is prepared but before out is touched, so when
    // Self raises, the caller's record stays unchanged.
    const bool blocked = Self(self).SamplePathPosition(uint32_t(areaMask), maxDistance, &hit);
    ToMono(hit, out);
    return blocked;
}

bool NavMeshAgent_CUSTOM_FindClosestEdge(MonoObject* self, MonoNavMeshHit* out)
{
    NavMeshHit hit;
    InvalidateNavMeshHit(&hit);
    const bool found = Self(self).DistanceToEdge(&hit);
    // Copied whether or not an edge was found, so a script should go by the returned bool before
    // it reads the record.
    ToMono(hit, out);
    return found;
}

void NavMeshAgent_CUSTOM_ActivateCurrentOffMeshLink(MonoObject* self, bool activated)
{
    Self(self).ActivateCurrentOffMeshLink(activated);
}

// The managed OffMeshLinkData is the native record, field for field.
static_assert(sizeof(OffMeshLinkData) == 40, "OffMeshLinkData is 40 bytes");

// The record is handed to the agent as it is, with no conversion struct like the one for hits.
// That rests on the two layouts being equal. The size check above catches a field added or
// widened, but not two fields of one size swapped.
bool NavMeshAgent_CUSTOM_GetCurrentOffMeshLinkDataInternal(MonoObject* self, OffMeshLinkData* data)
{
    return Self(self).GetCurrentOffMeshLinkData(data);
}

bool NavMeshAgent_CUSTOM_GetNextOffMeshLinkDataInternal(MonoObject* self, OffMeshLinkData* data)
{
    // The same record as for the current link, so both calls depend on the one layout.
    return Self(self).GetNextOffMeshLinkData(data);
}

} // namespace

// The managed names, null-terminated, then the functions in the same order.
static const char* const s_NavMeshAgent_IcallNames[] = {
    "TavloEngine.AI.NavMeshAgent::INTERNAL_CALL_SetDestination",
    "TavloEngine.AI.NavMeshAgent::INTERNAL_get_destination",
    "TavloEngine.AI.NavMeshAgent::INTERNAL_set_destination",
    "TavloEngine.AI.NavMeshAgent::INTERNAL_get_velocity",
    "TavloEngine.AI.NavMeshAgent::INTERNAL_set_velocity",
    "TavloEngine.AI.NavMeshAgent::INTERNAL_get_nextPosition",
    "TavloEngine.AI.NavMeshAgent::INTERNAL_set_nextPosition",
    "TavloEngine.AI.NavMeshAgent::INTERNAL_get_steeringTarget",
    "TavloEngine.AI.NavMeshAgent::INTERNAL_get_desiredVelocity",
    "TavloEngine.AI.NavMeshAgent::INTERNAL_get_pathEndPosition",
    "TavloEngine.AI.NavMeshAgent::get_remainingDistance",
    "TavloEngine.AI.NavMeshAgent::get_isOnOffMeshLink",
    "TavloEngine.AI.NavMeshAgent::ActivateCurrentOffMeshLink",
    "TavloEngine.AI.NavMeshAgent::GetCurrentOffMeshLinkDataInternal",
    "TavloEngine.AI.NavMeshAgent::GetNextOffMeshLinkDataInternal",
    "TavloEngine.AI.NavMeshAgent::CompleteOffMeshLink",
    "TavloEngine.AI.NavMeshAgent::get_hasPath",
    "TavloEngine.AI.NavMeshAgent::get_pathPending",
    "TavloEngine.AI.NavMeshAgent::get_isPathStale",
    "TavloEngine.AI.NavMeshAgent::get_pathStatus",
    "TavloEngine.AI.NavMeshAgent::INTERNAL_CALL_Warp",
    "TavloEngine.AI.NavMeshAgent::INTERNAL_CALL_Move",
    "TavloEngine.AI.NavMeshAgent::StopInternal",
    "TavloEngine.AI.NavMeshAgent::Resume",
    "TavloEngine.AI.NavMeshAgent::ResetPath",
    "TavloEngine.AI.NavMeshAgent::SetPath",
    "TavloEngine.AI.NavMeshAgent::CopyPathTo",
    "TavloEngine.AI.NavMeshAgent::FindClosestEdge",
    "TavloEngine.AI.NavMeshAgent::INTERNAL_CALL_Raycast",
    "TavloEngine.AI.NavMeshAgent::INTERNAL_CALL_CalculatePathInternal",
    "TavloEngine.AI.NavMeshAgent::SamplePathPosition",
    "TavloEngine.AI.NavMeshAgent::SetLayerCost",
    "TavloEngine.AI.NavMeshAgent::SetAreaCost",
    "TavloEngine.AI.NavMeshAgent::GetLayerCost",
    "TavloEngine.AI.NavMeshAgent::GetAreaCost",
    "TavloEngine.AI.NavMeshAgent::get_stoppingDistance",
    "TavloEngine.AI.NavMeshAgent::set_stoppingDistance",
    "TavloEngine.AI.NavMeshAgent::get_baseOffset",
    "TavloEngine.AI.NavMeshAgent::set_baseOffset",
    "TavloEngine.AI.NavMeshAgent::get_autoTraverseOffMeshLink",
    "TavloEngine.AI.NavMeshAgent::set_autoTraverseOffMeshLink",
    "TavloEngine.AI.NavMeshAgent::get_autoBraking",
    "TavloEngine.AI.NavMeshAgent::set_autoBraking",
    "TavloEngine.AI.NavMeshAgent::get_autoRepath",
    "TavloEngine.AI.NavMeshAgent::set_autoRepath",
    "TavloEngine.AI.NavMeshAgent::get_walkableMask",
    "TavloEngine.AI.NavMeshAgent::set_walkableMask",
    "TavloEngine.AI.NavMeshAgent::get_areaMask",
    "TavloEngine.AI.NavMeshAgent::set_areaMask",
    "TavloEngine.AI.NavMeshAgent::get_speed",
    "TavloEngine.AI.NavMeshAgent::set_speed",
    "TavloEngine.AI.NavMeshAgent::get_angularSpeed",
    "TavloEngine.AI.NavMeshAgent::set_angularSpeed",
    "TavloEngine.AI.NavMeshAgent::get_acceleration",
    "TavloEngine.AI.NavMeshAgent::set_acceleration",
    "TavloEngine.AI.NavMeshAgent::get_updatePosition",
    "TavloEngine.AI.NavMeshAgent::set_updatePosition",
    "TavloEngine.AI.NavMeshAgent::get_updateRotation",
    "TavloEngine.AI.NavMeshAgent::set_updateRotation",
    "TavloEngine.AI.NavMeshAgent::get_radius",
    "TavloEngine.AI.NavMeshAgent::set_radius",
    "TavloEngine.AI.NavMeshAgent::get_height",
    "TavloEngine.AI.NavMeshAgent::set_height",
    "TavloEngine.AI.NavMeshAgent::get_obstacleAvoidanceType",
    "TavloEngine.AI.NavMeshAgent::set_obstacleAvoidanceType",
    "TavloEngine.AI.NavMeshAgent::get_avoidancePriority",
    "TavloEngine.AI.NavMeshAgent::set_avoidancePriority",
    "TavloEngine.AI.NavMeshAgent::get_isOnNavMesh",
    "TavloEngine.AI.NavMeshAgent::get_isStopped",
    "TavloEngine.AI.NavMeshAgent::set_isStopped",
    nullptr};
// Paired with the names by position alone. The casts erase the signatures, so two entries swapped
// by mistake still compile and scripts would then run the wrong function. Older names share a
// function with newer ones: SetLayerCost and SetAreaCost both lead to SetAreaCost, and
// walkableMask and areaMask to the same getter and setter, which is why some entries stand twice.
static const void* const s_NavMeshAgent_IcallFunctions[] = {
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_CALL_SetDestination),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_get_destination),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_set_destination),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_get_velocity),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_set_velocity),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_get_nextPosition),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_set_nextPosition),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_get_steeringTarget),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_get_desiredVelocity),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_get_pathEndPosition),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropRemainingDistance),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropIsOnOffMeshLink),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_ActivateCurrentOffMeshLink),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_GetCurrentOffMeshLinkDataInternal),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_GetNextOffMeshLinkDataInternal),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_CompleteOffMeshLink),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropHasPath),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropPathPending),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropIsPathStale),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropPathStatus),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_CALL_Warp),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_CALL_Move),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_StopInternal),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_Resume),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_ResetPath),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_SetPath),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_CopyPathTo),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_FindClosestEdge),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_CALL_Raycast),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_INTERNAL_CALL_CalculatePathInternal),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_SamplePathPosition),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_SetAreaCost),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_SetAreaCost),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_GetAreaCost),
    reinterpret_cast<const void*>(&NavMeshAgent_CUSTOM_GetAreaCost),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropStoppingDistance),
    reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropStoppingDistance),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropBaseOffset),
    reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropBaseOffset),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropAutoTraverseOffMeshLink),
    reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropAutoTraverseOffMeshLink),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropAutoBraking),
    reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropAutoBraking),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropAutoRepath),
    reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropAutoRepath),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropAreaMask),
    reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropAreaMask),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropAreaMask),
    reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropAreaMask),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropSpeed),
    reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropSpeed),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropAngularSpeed),
    reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropAngularSpeed),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropAcceleration),
    reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropAcceleration),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropUpdatePosition),
    reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropUpdatePosition),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropUpdateRotation),
    reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropUpdateRotation),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropRadius),
    reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropRadius),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropHeight),
    reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropHeight),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropObstacleAvoidanceType),
    reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropObstacleAvoidanceType),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropAvoidancePriority),
    reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropAvoidancePriority),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropIsOnNavMesh),
    reinterpret_cast<const void*>(&NavMeshAgent_Get_Custom_PropIsStopped),
    reinterpret_cast<const void*>(&NavMeshAgent_Set_Custom_PropIsStopped),
};
// The extra one is the null that ends the names: 71 entries there against 70 functions. This
// catches a name added without its function, or the reverse, but not a wrong order.
static_assert(sizeof(s_NavMeshAgent_IcallNames) / sizeof(s_NavMeshAgent_IcallNames[0]) ==
                  sizeof(s_NavMeshAgent_IcallFunctions) / sizeof(s_NavMeshAgent_IcallFunctions[0]) + 1,
              "a function for every name");

// The way in from outside: the functions above sit in an unnamed namespace and the tables are
// static, so scripts reach them through what is registered here.
void ExportNavMeshAgentBindings()
{
    // The names' null ends the loop. The function table has no terminator of its own, and the
    // check above is what keeps i inside it, from 0 to 69.
    for (int i = 0; s_NavMeshAgent_IcallNames[i] != nullptr; ++i)
        scripting_add_internal_call(s_NavMeshAgent_IcallNames[i], s_NavMeshAgent_IcallFunctions[i]);
}
