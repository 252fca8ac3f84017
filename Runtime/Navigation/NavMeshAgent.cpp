/*
 * Ties a game object to one agent in the navigation crowd: settings stored here are clamped and
 * pushed to the crowd, and positions, velocities and paths are read back from the crowd's record.
 * The shared state is m_AgentHandle; while it is -1 the agent is outside the crowd, and the
 * methods here give a neutral value, do nothing or log an error. Joining needs a playing world,
 * the manager and its crowd, and a polygon near the feet, so it is tried again when a mesh is
 * added. Movement reaches the transform through UpdateTransformGetMessageMask, while changes made
 * from outside come in through OnTransformChanged.
 */
#include "Runtime/Navigation/NavMeshAgent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshProjectSettings.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(NavMeshAgent, "NavMeshAgent", "", 195, kClassNone, &NavMeshAgent::InitializeClass,
                                 nullptr, nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(NavMeshAgent)

namespace
{
// Serves both as the answer for an unknown distance or destination and as the mark in m_CachedYaw
// that the yaw must be read from the transform again.
const float kInfinity = std::numeric_limits<float>::infinity();
const float kMinimumSize = 0.00001F;
const float kPi = 3.14159265358979323846F;

// NaN fails the comparison and is floored too.
float FloorSize(float value)
{
    return value > kMinimumSize ? value : kMinimumSize;
}

// NaN fails the comparison and becomes 0, like a negative value.
float PositiveOrZero(float value)
{
    return value > 0.0F ? value : 0.0F;
}

// Logs and nothing more: each caller still has to return its own neutral value. Plain getters such
// as GetVelocity give that value without a message.
void NotActive(const char* operation)
{
    ErrorString(
        Format("\"%s\" can only be called on an active agent that has been placed on a NavMesh.", operation).c_str());
}

// The cast from void pointer is unchecked, so this may be registered only for the NavMeshAgent
// type, and its data must be the int that InitializeClass declares.
void OnAgentTransformChanged(void* receiver, int, MessageData& data)
{
    static_cast<NavMeshAgent*>(receiver)->OnTransformChanged(data.GetData<int>());
}

// Null when the component has no game object, so callers test the result.
Transform* TransformOf(const NavMeshAgent& agent)
{
    GameObject* object = agent.GetGameObjectPtr();
    return object != nullptr ? object->QueryComponentTransform() : nullptr;
}

// Looked up afresh on each call, since the manager or its crowd may be absent. A handle alone is
// therefore not enough, and most methods test both InCrowd and this pointer.
dtCrowd* Crowd()
{
    NavMeshManager* manager = GetNavMeshManagerPtr();
    return manager != nullptr ? manager->GetCrowd() : nullptr;
}
} // namespace

NavMeshAgent::NavMeshAgent(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    Reset();
}

NavMeshAgent::~NavMeshAgent()
{
    ThreadedCleanup();
}

void NavMeshAgent::InitializeClass()
{
    // Hosts that bring the classes up before the messages are numbered register them later.
    if (MessageIdentifier::kTransformChanged.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<NavMeshAgent>(), MessageIdentifier::kTransformChanged,
                                                      &OnAgentTransformChanged, GetBuiltinTypeRecord("int"));
}

// Writes the fields directly, without the setters, so a live crowd agent is not told. Neither the
// crowd handle nor the manager handle is touched.
void NavMeshAgent::Reset()
{
    Super::Reset();
    m_Radius = 0.5F;
    m_Height = 2.0F;
    m_BaseOffset = 0.0F;
    m_Speed = 3.5F;
    m_AngularSpeed = 120.0F;
    m_CachedYaw = kInfinity;
    m_Acceleration = 8.0F;
    m_StoppingDistance = 0.0F;
    m_ObstacleAvoidanceType = 4;
    m_WalkableMask = 0xFFFFFFFFu;
    avoidancePriority = 50;
    m_AutoTraverseOffMeshLink = true;
    m_AutoBraking = true;
    m_AutoRepath = true;
    m_UpdateFlags = kUpdatePosition | kUpdateRotation;
}

// Brings stored values into the ranges the rest relies on. It runs after loading and before each
// push of changed parameters. Base offset, area mask and avoidance type pass through as they are.
void NavMeshAgent::CheckConsistency()
{
    Super::CheckConsistency();
    // FillAgentParams stores 99 minus this value in a byte; the clamp keeps that result within 0
    // to 99.
    avoidancePriority = std::min(std::max(avoidancePriority, 0), 99);
    // Written as a negated comparison so that NaN is caught along with negative speeds.
    if (!(m_Speed >= 0.0F))
        m_Speed = 0.0F;
    // Turns an infinite speed into a finite one.
    m_Speed = std::min(m_Speed, 1e15F);
    m_StoppingDistance = PositiveOrZero(m_StoppingDistance);
    m_Acceleration = PositiveOrZero(m_Acceleration);
    m_AngularSpeed = PositiveOrZero(m_AngularSpeed);
    m_Height = FloorSize(m_Height);
    m_Radius = FloorSize(m_Radius);
}

// The names and their order make up the stored form of the component. m_UpdateFlags is not part of
// it and keeps the value given by Reset or the two setters.
template<class TransferFunction>
void NavMeshAgent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Acceleration, "m_Acceleration");
    transfer.Transfer(avoidancePriority, "avoidancePriority");
    transfer.Transfer(m_AngularSpeed, "m_AngularSpeed");
    transfer.Transfer(m_StoppingDistance, "m_StoppingDistance");
    transfer.Transfer(m_AutoTraverseOffMeshLink, "m_AutoTraverseOffMeshLink");
    transfer.Transfer(m_AutoBraking, "m_AutoBraking");
    transfer.Transfer(m_AutoRepath, "m_AutoRepath");
    // Pads after the three bools so that the following float starts on an aligned place; reading
    // and writing both pass here and stay in step.
    transfer.Align();
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_BaseOffset, "m_BaseOffset");
    transfer.Transfer(m_WalkableMask, "m_WalkableMask");
    transfer.Transfer(m_ObstacleAvoidanceType, "m_ObstacleAvoidanceType");
}

// Loaded values may lie outside the valid ranges, so they are clamped first. An agent already in
// the crowd then gets them at once; another gets them when it joins.
void NavMeshAgent::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    CheckConsistency();
    if (InCrowd())
        UpdateActiveAgentParameters();
}

// Registration comes first and does not depend on the crowd: an agent that cannot join now is
// still known to the manager.
void NavMeshAgent::AddToManager()
{
    NavMeshManager* manager = GetNavMeshManagerPtr();
    if (manager == nullptr)
        return;
    manager->RegisterAgent(*this, m_ManagerHandle);
    AddToCrowdSystem();
}

// Undoes AddToManager in reverse order. The crowd slot is given back even when the manager no
// longer exists, as far as the handle goes.
void NavMeshAgent::RemoveFromManager()
{
    RemoveFromCrowdSystem();
    if (NavMeshManager* manager = GetNavMeshManagerPtr())
        manager->UnregisterAgent(m_ManagerHandle);
}

// Can be called repeatedly: an agent already in the crowd returns at once, so nothing is added
// twice. Failure is reported as a warning, and the handle shows the outcome.
void NavMeshAgent::AddToCrowdSystem()
{
    if (!IsWorldPlaying() || !IsAddedToManager() || InCrowd())
        return;
    NavMeshManager* manager = GetNavMeshManagerPtr();
    Transform* transform = TransformOf(*this);
    if (manager == nullptr || manager->GetCrowd() == nullptr)
    {
        WarningString("Failed to create agent because there is no valid NavMesh");
        return;
    }
    if (transform == nullptr)
        return;
    // The crowd places agents by their feet, which differ from the transform's origin when there
    // is a base offset.
    const Vector3f feet = transform->TransformPoint(FeetOffset());
    dtCrowdAgentParams params;
    FillAgentParams(params);
    // The crowd refuses an agent that finds no polygon of its areas near its feet.
    manager->GetCrowd()->addAgent(&m_AgentHandle, &feet.x, params);
    // addAgent answers through the handle, so success is read from there.
    if (!InCrowd())
    {
        WarningStringObject("Failed to create agent because it is not close enough to the NavMesh", GetInstanceID());
        return;
    }
    // The transform may have been turned while the agent was outside, so an old yaw must not be
    // carried on.
    m_CachedYaw = kInfinity;
    // The filter starts from the project's area costs on every join. Costs given through
    // SetAreaCost live only in the crowd's filter and have to be set again after leaving it, Warp
    // included.
    float costs[kNavMeshAreaCount];
    GetProjectAreaCosts(costs);
    manager->GetCrowd()->initializeAgentFilter(m_AgentHandle, costs, kNavMeshAreaCount);
}

void NavMeshAgent::RemoveFromCrowdSystem()
{
    if (!InCrowd())
        return;
    if (dtCrowd* crowd = Crowd())
        crowd->removeAgent(&m_AgentHandle);
    // Cleared even when no crowd is left to remove the agent from; otherwise InCrowd would go on
    // holding and block a later join.
    m_AgentHandle = -1;
}

// Gives agents that found no mesh earlier another try; those already in the crowd keep their place
// and path.
void NavMeshAgent::OnNavMeshAdded()
{
    if (!InCrowd())
        AddToCrowdSystem();
}

// Returns the horizontal scale in x and the vertical one in y. The wider of the x and z axes
// counts, and signs are dropped so that mirrored objects keep positive sizes. A scale of (2, 3,
// -4) gives (4, 3), so a radius of 0.5 becomes 2 and a height of 2 becomes 6.
Vector2f NavMeshAgent::CalculateDimensionScales() const
{
    Transform* transform = TransformOf(*this);
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0F, 1.0F, 1.0F);
    return Vector2f(std::max(std::fabs(scale.x), std::fabs(scale.z)), std::fabs(scale.y));
}

float NavMeshAgent::CalculateScaledRadius() const
{
    return CalculateDimensionScales().x * m_Radius;
}

float NavMeshAgent::CalculateScaledHeight() const
{
    return CalculateDimensionScales().y * m_Height;
}

// Builds the whole parameter set from the fields, for joining and for updates alike. A new setting
// that the crowd must know belongs here, so that both ways carry it.
void NavMeshAgent::FillAgentParams(dtCrowdAgentParams& params) const
{
    const Vector2f scales = CalculateDimensionScales();
    // Floored again after scaling: CheckConsistency bounds only the unscaled size, and an axis
    // scaled to 0 would give a radius or height of 0.
    params.radius = FloorSize(scales.x * m_Radius);
    params.height = FloorSize(scales.y * m_Height);
    params.maxAcceleration = m_Acceleration;
    params.maxSpeed = m_Speed;
    params.stoppingDistance = m_StoppingDistance;
    params.areaMask = m_WalkableMask;
    // The order is turned round: priority 0 becomes rank 99, the default 50 becomes 49, and 99
    // becomes 0.
    params.avoidanceRank = uint8_t(99 - avoidancePriority);
    // These are the crowd's flags. m_UpdateFlags is a different set, which concerns only the
    // transform and is not sent.
    uint8_t flags = 0;
    // Type 0 switches avoidance off through the flag; the same number is also passed on below as
    // the quality.
    if (m_ObstacleAvoidanceType != 0)
        flags |= kCrowdUpdateAvoid;
    if (m_AutoTraverseOffMeshLink)
        flags |= kCrowdUpdateAutoTraverseOffMeshLink;
    if (m_AutoBraking)
        flags |= kCrowdUpdateAutoBraking;
    if (m_AutoRepath)
        flags |= kCrowdUpdateAutoRepath;
    params.updateFlags = flags;
    params.avoidanceQuality = uint8_t(m_ObstacleAvoidanceType);
}

// Clamps before testing for the crowd, so that setters leave valid fields even on an agent that
// has not joined.
void NavMeshAgent::UpdateActiveAgentParameters()
{
    CheckConsistency();
    if (!InCrowd())
        return;
    dtCrowdAgentParams params;
    FillAgentParams(params);
    if (dtCrowd* crowd = Crowd())
        crowd->updateAgentParameters(m_AgentHandle, params);
}

// The raw value is stored first and clamped by UpdateActiveAgentParameters, so SetSpeed(-1) leaves
// a speed of 0. All parameters are sent again, not just the changed one.
#define NAV_MESH_AGENT_SETTER(Name, Type, field)                                                                       \
    void NavMeshAgent::Set##Name(Type value)                                                                           \
    {                                                                                                                  \
        field = value;                                                                                                 \
        UpdateActiveAgentParameters();                                                                                 \
    }
// Angular speed is not among the values FillAgentParams sends; NextRotation reads the field
// directly, and its setter uses this route for the clamp.
NAV_MESH_AGENT_SETTER(Radius, float, m_Radius)
NAV_MESH_AGENT_SETTER(Height, float, m_Height)
NAV_MESH_AGENT_SETTER(Speed, float, m_Speed)
NAV_MESH_AGENT_SETTER(Acceleration, float, m_Acceleration)
NAV_MESH_AGENT_SETTER(AngularSpeed, float, m_AngularSpeed)
NAV_MESH_AGENT_SETTER(StoppingDistance, float, m_StoppingDistance)
NAV_MESH_AGENT_SETTER(AvoidancePriority, int, avoidancePriority)
NAV_MESH_AGENT_SETTER(ObstacleAvoidanceType, int, m_ObstacleAvoidanceType)
NAV_MESH_AGENT_SETTER(AutoTraverseOffMeshLink, bool, m_AutoTraverseOffMeshLink)
NAV_MESH_AGENT_SETTER(AutoBraking, bool, m_AutoBraking)
NAV_MESH_AGENT_SETTER(AutoRepath, bool, m_AutoRepath)
#undef NAV_MESH_AGENT_SETTER

void NavMeshAgent::SetUpdatePosition(bool value)
{
    // Nothing is sent to the crowd: the flag is read here, when the transform is written and when
    // its changes are heard. With it off, agent and transform may drift apart.
    m_UpdateFlags = value ? uint8_t(m_UpdateFlags | kUpdatePosition) : uint8_t(m_UpdateFlags & ~kUpdatePosition);
}

void NavMeshAgent::SetUpdateRotation(bool value)
{
    // Setting the same value again must not drop the yaw that is being turned.
    if (GetUpdateRotation() == value)
        return;
    m_UpdateFlags = value ? uint8_t(m_UpdateFlags | kUpdateRotation) : uint8_t(m_UpdateFlags & ~kUpdateRotation);
    // The transform may have been rotated by others while the flag was off, so turning starts from
    // its present heading.
    if (value)
        m_CachedYaw = kInfinity;
}

// The result tells only whether the crowd took the request, not that a path exists. PathPending
// shows whether the request is still open.
bool NavMeshAgent::SetDestination(const Vector3f& target)
{
    dtCrowd* crowd = Crowd();
    if (!InCrowd() || crowd == nullptr)
    {
        NotActive("SetDestination");
        return false;
    }
    return crowd->requestMoveTarget(m_AgentHandle, &target.x);
}

// Gives infinity on every axis outside the crowd, which callers can tell from a real point; no
// error is logged.
Vector3f NavMeshAgent::GetDestination() const
{
    dtCrowd* crowd = Crowd();
    if (!InCrowd() || crowd == nullptr)
        return Vector3f(kInfinity, kInfinity, kInfinity);
    const float* p = crowd->getAgent(m_AgentHandle)->destination;
    return Vector3f(p[0], p[1], p[2]);
}

float NavMeshAgent::GetRemainingDistance() const
{
    dtCrowd* crowd = Crowd();
    if (!InCrowd() || crowd == nullptr)
    {
        NotActive("GetRemainingDistance");
        return kInfinity;
    }
    return crowd->CalculateRemainingPath(m_AgentHandle);
}

// Reads the effective velocity. GetDesiredVelocity reads the avoidance velocity instead, and
// turning uses a third field, velocity, so the three may differ.
Vector3f NavMeshAgent::GetVelocity() const
{
    dtCrowd* crowd = Crowd();
    if (!InCrowd() || crowd == nullptr)
        return Vector3f(0.0F, 0.0F, 0.0F);
    const float* v = crowd->getAgent(m_AgentHandle)->effectiveVelocity;
    return Vector3f(v[0], v[1], v[2]);
}

void NavMeshAgent::SetVelocity(const Vector3f& velocity)
{
    dtCrowd* crowd = Crowd();
    if (InCrowd() && crowd != nullptr)
        crowd->updateAgentVelocity(m_AgentHandle, &velocity.x);
}

Vector3f NavMeshAgent::GetDesiredVelocity() const
{
    dtCrowd* crowd = Crowd();
    if (!InCrowd() || crowd == nullptr)
        return Vector3f(0.0F, 0.0F, 0.0F);
    const float* v = crowd->getAgent(m_AgentHandle)->avoidanceVelocity;
    return Vector3f(v[0], v[1], v[2]);
}

// Without a steering target the agent's own transform position is returned, so a caller heading
// for it stays in place.
Vector3f NavMeshAgent::GetSteeringTarget() const
{
    dtCrowd* crowd = Crowd();
    Vector3f target(0.0F, 0.0F, 0.0F);
    if (InCrowd() && crowd != nullptr && crowd->getSteerTarget(m_AgentHandle, &target.x))
        return target;
    Transform* transform = TransformOf(*this);
    return transform != nullptr ? transform->GetPosition() : target;
}

// Reads the corridor's target, a separate field from the destination that GetDestination returns.
Vector3f NavMeshAgent::GetEndPositionOfCurrentPath() const
{
    dtCrowd* crowd = Crowd();
    if (!InCrowd() || crowd == nullptr)
        return GetPosition();
    const float* p = crowd->getAgent(m_AgentHandle)->corridor.target;
    return Vector3f(p[0], p[1], p[2]);
}

// The point at the feet, as the crowd keeps it; GetPosition gives the matching transform origin.
// Outside the crowd it is worked out from the transform.
Vector3f NavMeshAgent::GetGroundPosition() const
{
    dtCrowd* crowd = Crowd();
    if (InCrowd() && crowd != nullptr)
    {
        const float* p = crowd->getAgent(m_AgentHandle)->position;
        return Vector3f(p[0], p[1], p[2]);
    }
    Transform* transform = TransformOf(*this);
    return transform != nullptr ? transform->TransformPoint(FeetOffset()) : Vector3f(0.0F, 0.0F, 0.0F);
}

bool NavMeshAgent::IsPathValid() const
{
    dtCrowd* crowd = Crowd();
    return InCrowd() && crowd != nullptr && (crowd->getAgent(m_AgentHandle)->corridor.stateFlags & kCorridorValid) != 0;
}

bool NavMeshAgent::IsPathPartial() const
{
    dtCrowd* crowd = Crowd();
    return InCrowd() && crowd != nullptr &&
           (crowd->getAgent(m_AgentHandle)->corridor.stateFlags & kCorridorPartial) != 0;
}

bool NavMeshAgent::GetIsStopped() const
{
    dtCrowd* crowd = Crowd();
    return InCrowd() && crowd != nullptr && (crowd->getAgent(m_AgentHandle)->flags & kCrowdAgentStopped) != 0;
}

// The error names Stop or Resume according to the argument, not this method.
void NavMeshAgent::SetIsStopped(bool stopped)
{
    dtCrowd* crowd = Crowd();
    if (!InCrowd() || crowd == nullptr)
    {
        NotActive(stopped ? "Stop" : "Resume");
        return;
    }
    crowd->setStopped(m_AgentHandle, stopped);
}

// Works out where the transform's origin belongs for the agent's present feet. This holds even
// when position updates are off and the transform itself stands elsewhere.
Vector3f NavMeshAgent::GetPosition() const
{
    Transform* transform = TransformOf(*this);
    if (transform == nullptr)
        return Vector3f(0.0F, 0.0F, 0.0F);
    dtCrowd* crowd = Crowd();
    if (!InCrowd() || crowd == nullptr)
        return transform->GetPosition();
    const float* p = crowd->getAgent(m_AgentHandle)->position;
    return transform->TransformPointWithLocalOffset(Vector3f(p[0], p[1], p[2]), FeetOffset());
}

// Works by difference, because the argument is an origin and the crowd moves feet. With feet at
// (1, 0, 0), origin at (1, 1, 0) and a request for (4, 1, 0), the feet are sent to (4, 0, 0). The
// transform then takes the place the crowd settled on.
void NavMeshAgent::SetPosition(const Vector3f& position)
{
    dtCrowd* crowd = Crowd();
    if (!InCrowd() || crowd == nullptr)
        return;
    const float* p = crowd->getAgent(m_AgentHandle)->position;
    const Vector3f target = Vector3f(p[0], p[1], p[2]) + (position - GetPosition());
    crowd->moveAgent(m_AgentHandle, &target.x);
    MoveTransformToCrowdPosition();
}

// Leaves the crowd, moves the transform and joins again, so the agent is attached to a polygon
// near the new place instead of travelling there. Being outside meanwhile, it ignores its own
// transform change. The transform stays moved even when joining fails and false is returned.
bool NavMeshAgent::Warp(const Vector3f& position)
{
    RemoveFromCrowdSystem();
    if (Transform* transform = TransformOf(*this))
        transform->SetPosition(position);
    AddToCrowdSystem();
    return InCrowd();
}

// An offset needs no conversion between origin and feet, so it is added to the feet directly.
void NavMeshAgent::Move(const Vector3f& offset)
{
    dtCrowd* crowd = Crowd();
    if (!InCrowd() || crowd == nullptr)
    {
        NotActive("Move");
        return;
    }
    const float* p = crowd->getAgent(m_AgentHandle)->position;
    const Vector3f target = Vector3f(p[0], p[1], p[2]) + offset;
    crowd->moveAgent(m_AgentHandle, &target.x);
    MoveTransformToCrowdPosition();
}

void NavMeshAgent::MoveTransformToCrowdPosition()
{
    Transform* transform = TransformOf(*this);
    if (!GetUpdatePosition() || transform == nullptr || !InCrowd())
        return;
    // Looked up before the handle is cleared below, since the lookup needs it.
    const float* p = Crowd()->getAgent(m_AgentHandle)->position;
    // The agent is where the transform goes: it must not hear its own move as one from outside.
    const dtCrowdHandle handle = m_AgentHandle;
    // With the handle at -1, InCrowd fails and OnTransformChanged returns early. Otherwise the
    // move would come back as updateAgentPosition. The handle must be put back before leaving, or
    // the crowd slot would be lost to this component.
    m_AgentHandle = -1;
    transform->SetPositionWithLocalOffset(Vector3f(p[0], p[1], p[2]), FeetOffset());
    m_AgentHandle = handle;
}

void NavMeshAgent::ResetPath()
{
    dtCrowd* crowd = Crowd();
    if (!InCrowd() || crowd == nullptr)
    {
        NotActive("ResetPath");
        return;
    }
    crowd->resetAgentPath(m_AgentHandle);
}

bool NavMeshAgent::HasPath() const
{
    dtCrowd* crowd = Crowd();
    return InCrowd() && crowd != nullptr && crowd->hasPath(m_AgentHandle);
}

// True while the move request flag is set, whether or not an earlier path is still being followed.
bool NavMeshAgent::PathPending() const
{
    dtCrowd* crowd = Crowd();
    return InCrowd() && crowd != nullptr && (crowd->getAgent(m_AgentHandle)->flags & kCrowdAgentMoveRequest) != 0;
}

bool NavMeshAgent::IsPathStale() const
{
    dtCrowd* crowd = Crowd();
    return InCrowd() && crowd != nullptr && crowd->getAgent(m_AgentHandle)->corridor.isPathStale();
}

// Validity is tested first, so the partial bit counts only on a valid corridor.
int NavMeshAgent::GetPathStatus() const
{
    dtCrowd* crowd = Crowd();
    if (!InCrowd() || crowd == nullptr)
        return NavMeshPath::kPathInvalid;
    const uint8_t flags = crowd->getAgent(m_AgentHandle)->corridor.stateFlags;
    if ((flags & kCorridorValid) == 0)
        return NavMeshPath::kPathInvalid;
    return (flags & kCorridorPartial) != 0 ? NavMeshPath::kPathPartial : NavMeshPath::kPathComplete;
}

// An invalid or empty path is no error: it clears the agent's present path and returns false.
bool NavMeshAgent::SetPath(const NavMeshPath& path)
{
    dtCrowd* crowd = Crowd();
    if (!InCrowd() || crowd == nullptr)
    {
        NotActive("SetPath");
        return false;
    }
    if (path.status == NavMeshPath::kPathInvalid || path.polygons.empty())
    {
        crowd->resetAgentPath(m_AgentHandle);
        return false;
    }
    crowd->setAgentPath(m_AgentHandle, &path.sourcePosition.x, &path.targetPosition.x, path.polygons.data(),
                        int(path.polygons.size()), path.status == NavMeshPath::kPathPartial);
    // Success is judged by what the corridor now holds: it must end on the path's last polygon. If
    // five polygons were given and the corridor ends on the third, the result is false.
    const dtPathCorridor& corridor = crowd->getAgent(m_AgentHandle)->corridor;
    const dtNavRef last = corridor.pathCount > 0 ? corridor.path[corridor.pathCount - 1] : 0;
    return last == path.polygons.back();
}

// Copies the corridor's polygons, so the result does not follow the agent's later moves. Outside
// the crowd the polygons are emptied and the status set to invalid, while the two positions keep
// their old values.
void NavMeshAgent::CopyPath(NavMeshPath& path) const
{
    dtCrowd* crowd = Crowd();
    if (!InCrowd() || crowd == nullptr)
    {
        path.polygons.clear();
        path.status = NavMeshPath::kPathInvalid;
        return;
    }
    const dtPathCorridor& corridor = crowd->getAgent(m_AgentHandle)->corridor;
    path.polygons.assign(corridor.path, corridor.path + corridor.pathCount);
    path.sourcePosition = Vector3f(corridor.position[0], corridor.position[1], corridor.position[2]);
    path.targetPosition = Vector3f(corridor.target[0], corridor.target[1], corridor.target[2]);
    path.status = GetPathStatus();
}

// Searches from the corridor's position with the agent's own filter, so its area mask and costs
// shape the path. The agent's current path is left alone.
int NavMeshAgent::CalculatePolygonPath(const Vector3f& target, NavMeshPath& path) const
{
    dtCrowd* crowd = Crowd();
    NavMeshManager* manager = GetNavMeshManagerPtr();
    if (!InCrowd() || crowd == nullptr || manager == nullptr)
    {
        NotActive("CalculatePolygonPath");
        return 0;
    }
    // NaN or infinite coordinates end here with 0, without a message.
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z))
        return 0;
    const float* p = crowd->getAgent(m_AgentHandle)->corridor.position;
    return manager->CalculatePolygonPath(&path, Vector3f(p[0], p[1], p[2]), target, crowd->getFilter(m_AgentHandle));
}

void NavMeshAgent::SetAreaMask(uint32_t mask)
{
    m_WalkableMask = mask;
    UpdateActiveAgentParameters();
}

void NavMeshAgent::SetAreaCost(uint32_t area, float cost)
{
    dtCrowd* crowd = Crowd();
    if (!InCrowd() || crowd == nullptr)
    {
        NotActive("SetAreaCost");
        return;
    }
    // The index is unsigned, so a negative number converted by the caller becomes very large and
    // is refused by this one test.
    if (area >= uint32_t(kNavMeshAreaCount))
    {
        ErrorString("Area index out of bounds");
        return;
    }
    crowd->updateAgentFilterCost(m_AgentHandle, int(area), cost);
}

float NavMeshAgent::GetAreaCost(uint32_t area) const
{
    dtCrowd* crowd = Crowd();
    if (!InCrowd() || crowd == nullptr)
    {
        NotActive("GetAreaCost");
        return 0.0F;
    }
    if (area >= uint32_t(kNavMeshAreaCount))
    {
        ErrorString("Area index out of bounds");
        return 0.0F;
    }
    return crowd->getFilter(m_AgentHandle).areaCost[area];
}

// The offset is no crowd parameter: the feet stay where they are and only the transform is shifted
// against them.
void NavMeshAgent::SetBaseOffset(float value)
{
    m_BaseOffset = value;
    MoveTransformToCrowdPosition();
}

// Takes the sizes from the object's bounds, or the default sizes when there are none. The setters
// are used so that a live agent follows at once.
void NavMeshAgent::SmartReset()
{
    AABB bounds;
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && CalculateLocalAABB(*go, bounds))
    {
        const Vector3f& c = bounds.m_Center;
        const Vector3f& e = bounds.m_Extent;
        // A box centred on the origin with extents of 0.5 gives a radius of 0.5, a height of 1 and
        // a base offset of 0.5.
        SetRadius(std::max(c.x + e.x, c.z + e.z));
        SetHeight(2.0F * (c.y + e.y));
        SetBaseOffset(c.y + e.y);
        return;
    }
    SetRadius(0.5F);
    SetHeight(2.0F);
    SetBaseOffset(0.0F);
}

bool NavMeshAgent::Raycast(const Vector3f& target, NavMeshHit* hit) const
{
    dtCrowd* crowd = Crowd();
    NavMeshManager* manager = GetNavMeshManagerPtr();
    if (!InCrowd() || crowd == nullptr || manager == nullptr)
    {
        NotActive("Raycast");
        return false;
    }
    // The ray starts at the corridor's position, the point that goes with the corridor's polygons,
    // and obeys the agent's own filter.
    const float* p = crowd->getAgent(m_AgentHandle)->corridor.position;
    return manager->Raycast(hit, Vector3f(p[0], p[1], p[2]), target, crowd->getFilter(m_AgentHandle));
}

bool NavMeshAgent::DistanceToEdge(NavMeshHit* hit) const
{
    dtCrowd* crowd = Crowd();
    NavMeshManager* manager = GetNavMeshManagerPtr();
    if (!InCrowd() || crowd == nullptr || manager == nullptr)
    {
        NotActive("DistanceToEdge");
        return false;
    }
    const float* p = crowd->getAgent(m_AgentHandle)->corridor.position;
    return manager->DistanceToEdge(hit, Vector3f(p[0], p[1], p[2]), crowd->getFilter(m_AgentHandle));
}

uint32_t NavMeshAgent::GetCurrentPolygonMask() const
{
    dtCrowd* crowd = Crowd();
    NavMeshManager* manager = GetNavMeshManagerPtr();
    if (!InCrowd() || crowd == nullptr || manager == nullptr || manager->GetInternalNavMesh() == nullptr)
        return 0;
    const dtCrowdAgent& agent = *crowd->getAgent(m_AgentHandle);
    // The corridor's first polygon is the one the agent stands on, and 0 stands for none. During a
    // link crossing the connection being crossed is used instead.
    dtNavRef ref = agent.corridor.pathCount > 0 ? agent.corridor.path[0] : 0;
    if (agent.state == kCrowdAgentTraversingLink)
        ref = crowd->getAgentAnimation(m_AgentHandle)->linkPolygon;
    return ref != 0 ? manager->GetInternalNavMesh()->getPolyFlags(ref) : 0;
}

// Walks up to maxDistance along the agent's current corners, casting a ray for each stretch. True
// means that something blocked the way, and hit then tells where; the agent itself does not move.
bool NavMeshAgent::SamplePathPosition(uint32_t areaMask, float maxDistance, NavMeshHit* hit) const
{
    dtCrowd* crowd = Crowd();
    NavMeshManager* manager = GetNavMeshManagerPtr();
    if (!InCrowd() || crowd == nullptr || manager == nullptr || manager->GetInternalNavMesh() == nullptr)
    {
        NotActive("SamplePathPosition");
        return false;
    }
    const dtCrowdAgent& agent = *crowd->getAgent(m_AgentHandle);
    // Fills hit for the cases that end before any ray is cast, with a distance of 0 and no normal.
    const auto stop = [&](const Vector3f& at, bool blocked)
    {
        hit->position = at;
        hit->normal = Vector3f(0, 0, 0);
        hit->distance = 0.0F;
        hit->mask = GetCurrentPolygonMask();
        hit->hit = blocked;
        return blocked;
    };
    // The negated comparison sends NaN here too. Without corners there is nothing to walk, so the
    // agent's own position is the answer.
    if (!(maxDistance > 0.0F) || agent.cornerCount == 0)
        return stop(Vector3f(agent.position[0], agent.position[1], agent.position[2]), false);
    // A copy, so that narrowing it to areaMask leaves the agent's real filter as it was.
    dtQueryFilter filter = crowd->getFilter(m_AgentHandle);
    filter.includeFlags &= areaMask;
    const Vector3f start(agent.corridor.position[0], agent.corridor.position[1], agent.corridor.position[2]);
    const dtNavRef first = agent.corridor.pathCount > 0 ? agent.corridor.path[0] : 0;
    const uint32_t firstFlags = first != 0 ? manager->GetInternalNavMesh()->getPolyFlags(first) : 0;
    // The starting polygon itself must be allowed. With an empty corridor its flags are 0, which
    // counts as blocked at the start.
    if ((areaMask & filter.includeFlags & firstFlags) == 0)
        return stop(start, true);
    float travelled = 0.0F;
    Vector3f previous = start;
    for (int i = 0; i < agent.cornerCount; ++i)
    {
        const Vector3f corner(agent.cornerVerts[3 * i], agent.cornerVerts[3 * i + 1], agent.cornerVerts[3 * i + 2]);
        const float length = Magnitude(corner - previous);
        const float remaining = maxDistance - travelled;
        // The stretch that reaches maxDistance is cut short. With a distance of 5 and corners 3
        // and 7 along a straight way, the first stretch uses 3; the second is 4 long with 2
        // remaining, so it ends halfway, at 5.
        const bool last = length >= remaining;
        const Vector3f end = last ? previous + (corner - previous) * (remaining / length) : corner;
        if (manager->Raycast(hit, previous, end, filter))
        {
            // The ray measures from the start of its own stretch; the stretches already walked are
            // added to give the distance along the path.
            hit->distance += travelled;
            return true;
        }
        if (last)
        {
            hit->distance = maxDistance;
            return false;
        }
        previous = end;
        travelled += length;
    }
    // The corners ran out before maxDistance and no ray was blocked; hit is as the last ray left
    // it.
    return false;
}

// Fills what both link queries share and leaves the end points to them, since each takes those
// from a different place. When the reference is no connection, data is left untouched.
bool NavMeshAgent::SetOffMeshLinkDataFlags(OffMeshLinkData* data, dtNavRef ref) const
{
    NavMeshManager* manager = GetNavMeshManagerPtr();
    const dtNavMesh* mesh = manager != nullptr ? manager->GetInternalNavMesh() : nullptr;
    const dtOffMeshConnection* connection = mesh != nullptr ? mesh->getOffMeshConnectionByRef(ref) : nullptr;
    if (connection == nullptr)
        return false;
    data->valid = 1;
    // A connection whose flags are all zero counts as deactivated.
    data->activated = mesh->getPolyFlags(ref) != 0 ? 1 : 0;
    data->instanceID = connection->userId;
    data->linkType = int32_t(connection->linkType);
    return true;
}

bool NavMeshAgent::GetCurrentOffMeshLinkData(OffMeshLinkData* data) const
{
    *data = OffMeshLinkData();
    dtCrowd* crowd = Crowd();
    if (!IsOnOffMeshLink() || crowd == nullptr)
        return false;
    // The end points come from the running traversal, which already has them in the direction of
    // this crossing.
    const dtCrowdLinkTraversal& traversal = *crowd->getAgentAnimation(m_AgentHandle);
    if (!SetOffMeshLinkDataFlags(data, traversal.linkPolygon))
        return false;
    data->startPosition = Vector3f(traversal.linkStart[0], traversal.linkStart[1], traversal.linkStart[2]);
    data->endPosition = Vector3f(traversal.linkEnd[0], traversal.linkEnd[1], traversal.linkEnd[2]);
    return true;
}

bool NavMeshAgent::GetNextOffMeshLinkData(OffMeshLinkData* data) const
{
    *data = OffMeshLinkData();
    dtCrowd* crowd = Crowd();
    NavMeshManager* manager = GetNavMeshManagerPtr();
    if (!InCrowd() || crowd == nullptr || manager == nullptr || manager->GetInternalNavMesh() == nullptr)
        return false;
    const dtPathCorridor& corridor = crowd->getAgent(m_AgentHandle)->corridor;
    if ((corridor.stateFlags & kCorridorValid) == 0 || corridor.pathCount < 2)
        return false;
    // Starts at 1 because a connection's direction depends on the polygon before it: that
    // reference decides which end is the start.
    for (int i = 1; i < corridor.pathCount; ++i)
    {
        const dtNavRef ref = corridor.path[i];
        if (dtRefKind(ref) != kRefKindOffMesh)
            continue;
        float start[3], end[3];
        // The first call may have filled data before the second fails, so data is cleared again
        // and a caller never sees half a result.
        if (!SetOffMeshLinkDataFlags(data, ref) ||
            !dtStatusSucceed(
                manager->GetInternalNavMesh()->getOffMeshConnectionEndPoints(corridor.path[i - 1], ref, start, end)))
        {
            *data = OffMeshLinkData();
            return false;
        }
        data->startPosition = Vector3f(start[0], start[1], start[2]);
        data->endPosition = Vector3f(end[0], end[1], end[2]);
        return true;
    }
    return false;
}

// Works only during a crossing, for switching off and on alike. Switching off remembers the
// connection, and switching on acts on the remembered one.
void NavMeshAgent::ActivateCurrentOffMeshLink(bool activated)
{
    dtCrowd* crowd = Crowd();
    NavMeshManager* manager = GetNavMeshManagerPtr();
    if (!IsOnOffMeshLink() || crowd == nullptr || manager == nullptr)
        return;
    if (!activated)
    {
        m_DeactivatedLinkRef = crowd->getAgentAnimation(m_AgentHandle)->linkPolygon;
        uint32_t user = 0;
        const dtNavMesh* mesh = manager->GetInternalNavMesh();
        // An ID of 0 means that no user ID could be read, and the connection is then switched by
        // its reference.
        m_DeactivatedLinkID =
            mesh != nullptr && dtStatusSucceed(mesh->getOffMeshConnectionUserId(m_DeactivatedLinkRef, &user)) ? user
                                                                                                              : 0;
    }
    // A user ID that resolves to an OffMeshLink component sends the change through that component.
    // For any other object the cast gives null, and the manager switches the connection itself.
    OffMeshLink* link =
        m_DeactivatedLinkID != 0 ? dynamic_pptr_cast<OffMeshLink>(PPtr<Object>(int(m_DeactivatedLinkID))) : nullptr;
    if (link != nullptr)
        link->SetActivated(activated);
    else
        manager->SetOffMeshConnectionActive(m_DeactivatedLinkRef, activated);
    if (activated)
    {
        m_DeactivatedLinkRef = 0;
        m_DeactivatedLinkID = 0;
    }
}

bool NavMeshAgent::IsOnOffMeshLink() const
{
    dtCrowd* crowd = Crowd();
    return InCrowd() && crowd != nullptr && crowd->getAgent(m_AgentHandle)->state == kCrowdAgentTraversingLink;
}

void NavMeshAgent::CompleteOffMeshLink()
{
    dtCrowd* crowd = Crowd();
    if (!InCrowd() || crowd == nullptr)
    {
        NotActive("CompleteOffMeshLink");
        return;
    }
    // The crossing a script ends puts the agent on the link's far end.
    crowd->completeOffMeshLink(m_AgentHandle, true);
}

// Bit 1 stands for position and bit 2 for rotation, the same values that
// UpdateTransformGetMessageMask returns. An agent that does not drive the position or rotation
// ignores that change.
void NavMeshAgent::OnTransformChanged(int mask)
{
    dtCrowd* crowd = Crowd();
    Transform* transform = TransformOf(*this);
    if (!InCrowd() || crowd == nullptr || transform == nullptr)
        return;
    if ((mask & 1) != 0 && GetUpdatePosition())
    {
        const Vector3f feet = transform->TransformPoint(FeetOffset());
        crowd->updateAgentPosition(m_AgentHandle, &feet.x);
    }
    if ((mask & 2) != 0 && GetUpdateRotation())
        m_CachedYaw = kInfinity;
    // The agent's radius and height follow the transform's scale, so they are worked out and sent
    // again.
    if ((mask & 8) != 0)
        UpdateActiveAgentParameters();
}

// Returns the change bits for the caller to announce, since the transform is written without
// notification. Outside the crowd it returns 0 and leaves transformOut unset.
uint32_t NavMeshAgent::UpdateTransformGetMessageMask(float deltaTime, Transform** transformOut)
{
    dtCrowd* crowd = Crowd();
    Transform* transform = TransformOf(*this);
    if (!InCrowd() || crowd == nullptr || transform == nullptr)
        return 0;
    *transformOut = transform;
    return UpdateTransformGetMessageMask(deltaTime, *transform, *crowd->getAgent(m_AgentHandle));
}

uint32_t NavMeshAgent::UpdateTransformGetMessageMask(float deltaTime, Transform& transform, const dtCrowdAgent& agent)
{
    const bool position = GetUpdatePosition(), rotation = GetUpdateRotation();
    // Without a base offset the feet are the transform's origin.
    const float* p = agent.position;
    // A function, so that the conversion is done only when a position is written. It reads the
    // transform as it stands before the new rotation is applied.
    const auto origin = [&]
    {
        const Vector3f feet(p[0], p[1], p[2]);
        return m_BaseOffset == 0.0F ? feet : transform.TransformPointWithLocalOffset(feet, FeetOffset());
    };
    if (position && rotation)
    {
        transform.SetPositionAndRotationWithoutNotification(origin(),
                                                            NextRotation(transform, agent.velocity, deltaTime));
        // 1 for position and 2 for rotation together.
        return 3;
    }
    if (position)
    {
        transform.SetPositionWithoutNotification(origin());
        return 1;
    }
    if (rotation)
    {
        transform.SetRotationWithoutNotification(NextRotation(transform, agent.velocity, deltaTime));
        return 2;
    }
    return 0;
}

// Outside the crowd a zero velocity is used, which keeps the present heading.
void NavMeshAgent::UpdateRotation(Transform& transform, float deltaTime)
{
    dtCrowd* crowd = Crowd();
    const float zero[3] = {0, 0, 0};
    const float* v = crowd != nullptr && InCrowd() ? crowd->getAgent(m_AgentHandle)->velocity : zero;
    transform.SetRotationWithoutNotification(NextRotation(transform, v, deltaTime));
}

// Turns the cached yaw, in radians, towards the direction of movement and returns it as a
// rotation. Each call advances the turn by deltaTime, so calling it twice in one frame turns twice
// as far.
Quaternionf NavMeshAgent::NextRotation(const Transform& transform, const float* v, float deltaTime)
{
    if (m_CachedYaw == kInfinity)
        m_CachedYaw = QuaternionToEuler(transform.GetRotation(), math::kOrderZXY).y;
    // Height is left out, so climbing does not affect the heading. Below a horizontal speed of
    // about 0.032 the heading is held, since so small a velocity gives no steady direction.
    const float speedSquared = v[0] * v[0] + v[2] * v[2];
    if (speedSquared > 0.001F)
    {
        uint32_t bits[2];
        memcpy(&bits[0], &v[0], sizeof(float));
        memcpy(&bits[1], &v[2], sizeof(float));
        // The arctangent is worked out again only for a new velocity. Bits are compared instead of
        // values because 0 and -0 are equal yet give different angles: with a z of -1 they yield
        // pi and -pi.
        if (!m_HeadingTargetKnown || bits[0] != m_HeadingVelocityBits[0] || bits[1] != m_HeadingVelocityBits[1])
        {
            // With x first, yaw 0 faces along +z and pi/2 along +x.
            m_HeadingTarget = std::atan2(v[0], v[2]);
            m_HeadingVelocityBits[0] = bits[0];
            m_HeadingVelocityBits[1] = bits[1];
            m_HeadingTargetKnown = true;
        }
        const float target = m_HeadingTarget;
        float d = target - m_CachedYaw;
        // Brings the difference into one turn, and the next step picks the shorter way round. From
        // a yaw of 3.0 to a target of -3.0, d is -6.0, which becomes about 0.28: a small turn
        // forward instead of nearly a full one back. The cached yaw is not wrapped itself, so d
        // may span several turns.
        d = d - std::floor(d / (2.0F * kPi)) * 2.0F * kPi;
        if (d > kPi)
            d -= 2.0F * kPi;
        const float m = std::fabs(d);
        // Degrees per second to radians per second: 120 gives about 2.09.
        const float omega = m_AngularSpeed / 360.0F * 2.0F * kPi;
        // Far from the target the turn runs at omega; close to it the rate shrinks with the angle
        // left, so it settles softly. At speed 3.5 with 0.1 left, the rate is 0.45 and a frame of
        // 0.02 turns 0.009. The outer limit m keeps a long frame from overshooting.
        const float step = std::min(std::min(omega, (std::sqrt(speedSquared) + 1.0F) * m) * deltaTime, m);
        // Stored only when it changes: the write-back reads this agent on another thread, and a
        // heading at rest would otherwise send the line back and forth every frame.
        const float yaw = m_CachedYaw + (d < 0.0F ? -step : step);
        if (std::memcmp(&yaw, &m_CachedYaw, sizeof(float)) != 0)
            m_CachedYaw = yaw;
    }
    // The sine and cosine are kept too, and worked out again only when the yaw's bits change. An
    // agent at rest or on a straight course reuses the last rotation.
    uint32_t yawBits;
    memcpy(&yawBits, &m_CachedYaw, sizeof(float));
    if (!m_HeadingRotationKnown || yawBits != m_HeadingYawBits)
    {
        // A rotation about the y axis alone, so any pitch or roll the transform had is replaced by
        // an upright pose.
        m_HeadingRotation = Quaternionf(0.0F, std::sin(m_CachedYaw * 0.5F), 0.0F, std::cos(m_CachedYaw * 0.5F));
        m_HeadingYawBits = yawBits;
        m_HeadingRotationKnown = true;
    }
    return m_HeadingRotation;
}
