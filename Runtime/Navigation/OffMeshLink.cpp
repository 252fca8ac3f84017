/*
 * Keeps one connection in the navigation mesh in step with a component that joins two transforms.
 * Registration only flags the link; UpdateMovedPositions later sees the flag, or an end that has
 * strayed, and rebuilds through UpdatePositions, which removes the old connection before adding a
 * new one. m_ConnectionRef ties the calls together: 0 means there is no connection, and the
 * setters for cost and activation reach the mesh only when it is not 0. The cached ends and radius
 * record what the last attempt used, so that movement can be judged against it.
 */
#include "Runtime/Navigation/OffMeshLink.h"

#include <cmath>
#include <limits>

#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"

TAVLO_IMPLEMENT_CLASS(OffMeshLink, "OffMeshLink", "", 191, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(OffMeshLink)

namespace
{
// Lies outside any finite radius, so a link that has never cached its ends counts as moved once
// both transforms are set.
const float kUnset = std::numeric_limits<float>::infinity();

// The cost handed to the mesh: a stored or scripted cost that is not a number (or infinite) would
// poison the path search's sums, so it counts as no override, as a negative one does.
float MeshCost(float cost)
{
    return std::isfinite(cost) ? cost : -1.0F;
}
} // namespace

OffMeshLink::OffMeshLink(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_CachedEnd(kUnset, kUnset, kUnset), m_CachedStart(kUnset, kUnset, kUnset)
{
}

OffMeshLink::~OffMeshLink() = default;

template<class TransferFunction>
void OffMeshLink::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_AreaIndex, "m_AreaIndex");
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_End, "m_End");
    transfer.Transfer(m_CostOverride, "m_CostOverride");
    transfer.Align();
    transfer.Transfer(m_BiDirectional, "m_BiDirectional");
    transfer.Transfer(m_Activated, "m_Activated");
    transfer.Transfer(m_AutoUpdatePositions, "m_AutoUpdatePositions");
    // Areas were layers before.
    if (transfer.IsOldVersion(2))
        transfer.Transfer(m_AreaIndex, "m_NavMeshLayer");
}

bool OffMeshLink::IsLive() const
{
    const GameObject* object = GetGameObjectPtr();
    return object != nullptr && object->IsActive() && GetEnabled();
}

Transform* OffMeshLink::GetStartTransform() const
{
    return m_Start.IsNull() ? nullptr : static_cast<Transform*>(m_Start);
}

Transform* OffMeshLink::GetEndTransform() const
{
    return m_End.IsNull() ? nullptr : static_cast<Transform*>(m_End);
}

void OffMeshLink::SetStartTransform(Transform* transform)
{
    if (transform == GetStartTransform())
        return;
    m_Start = PPtr<Transform>(transform != nullptr ? transform->GetInstanceID() : 0);
    // The mesh is not touched here. With auto update on, the next UpdateMovedPositions rebuilds
    // the connection; with it off, the new end waits for some other rebuild, such as
    // UpdatePositions.
    m_ShouldUpdateEndpoints = m_AutoUpdatePositions;
}

void OffMeshLink::SetEndTransform(Transform* transform)
{
    if (transform == GetEndTransform())
        return;
    m_End = PPtr<Transform>(transform != nullptr ? transform->GetInstanceID() : 0);
    m_ShouldUpdateEndpoints = m_AutoUpdatePositions;
}

void OffMeshLink::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (IsLive())
    {
        RemoveConnection();
        AddConnection();
        // The connection has just been built from the current transforms, so a pending request
        // would only repeat the work.
        m_ShouldUpdateEndpoints = false;
    }
}

void OffMeshLink::AddToManager()
{
    NavMeshManager* manager = GetNavMeshManagerPtr();
    // A handle of -1 marks a link that is not registered; the test keeps a second call from
    // registering it again.
    if (manager == nullptr || m_ManagerHandle != -1)
        return;
    manager->RegisterOffMeshLink(*this, m_ManagerHandle);
    // Set whatever m_AutoUpdatePositions says, because this request is what gives a newly
    // registered link its first connection.
    m_ShouldUpdateEndpoints = true;
}

void OffMeshLink::RemoveFromManager()
{
    RemoveConnection();
    if (NavMeshManager* manager = GetNavMeshManagerPtr())
        manager->UnregisterOffMeshLink(m_ManagerHandle);
}

// Overwrites m_ConnectionRef without releasing what it held, so callers run RemoveConnection
// first. When an end, the manager or a usable area is lacking, it leaves the reference and the
// cached ends as they were.
void OffMeshLink::AddConnection()
{
    const Transform* start = GetStartTransform();
    const Transform* end = GetEndTransform();
    NavMeshManager* manager = GetNavMeshManagerPtr();
    if (start == nullptr || end == nullptr || m_AreaIndex == 1 || manager == nullptr)
        return;
    const Vector3f from = start->GetPosition();
    const Vector3f to = end->GetPosition();
    m_ConnectionRef = manager->AddOffMeshConnection(from, to, uint32_t(GetInstanceID()), m_BiDirectional,
                                                    uint8_t(m_AreaIndex & 0xFF));
    // A refused connection still caches the ends. Otherwise HasEndpointsMoved would report a move
    // on every update and the same attempt would be repeated; now it waits until an end really
    // moves.
    if (m_ConnectionRef == 0)
    {
        m_CachedStart = from;
        m_CachedEnd = to;
        return;
    }
    // Cost and activation belong to the connection, not to the call that adds it, so they are
    // handed over again after each rebuild.
    manager->SetOffMeshConnectionCostOverride(m_ConnectionRef, MeshCost(m_CostOverride));
    manager->SetOffMeshConnectionActive(m_ConnectionRef, m_Activated);
    if (const dtOffMeshConnection* connection = manager->GetOffMeshConnection(m_ConnectionRef))
    {
        // The cache takes the ends as the connection holds them, start in the first three values
        // and end in the last three, with its radius as the tolerance for later moves.
        m_CachedStart = Vector3f(connection->givenPos[0], connection->givenPos[1], connection->givenPos[2]);
        m_CachedEnd = Vector3f(connection->givenPos[3], connection->givenPos[4], connection->givenPos[5]);
        m_ConnectionRadius = connection->radius;
    }
}

void OffMeshLink::RemoveConnection()
{
    if (m_ConnectionRef == 0)
        return;
    if (NavMeshManager* manager = GetNavMeshManagerPtr())
        manager->RemoveOffMeshConnection(m_ConnectionRef);
    // Cleared even without a manager, so that no later call uses a reference to a connection that
    // is gone.
    m_ConnectionRef = 0;
}

void OffMeshLink::UpdatePositions()
{
    // Returns with m_ShouldUpdateEndpoints untouched, so a request made while the link is inactive
    // is kept until it is live.
    if (!IsLive())
        return;
    RemoveConnection();
    AddConnection();
    m_ShouldUpdateEndpoints = false;
}

bool OffMeshLink::HasEndpointsMoved() const
{
    const Transform* start = GetStartTransform();
    const Transform* end = GetEndTransform();
    if (start == nullptr || end == nullptr)
        return false;
    // Squared to compare without a root. With radius 0.5 the limit is 0.25: a shift of 0.4 gives
    // 0.16 and is tolerated, one of 0.6 gives 0.36 and counts as moved. One end is enough.
    const float r2 = m_ConnectionRadius * m_ConnectionRadius;
    const float ds = SqrMagnitude(start->GetPosition() - m_CachedStart);
    const float de = SqrMagnitude(end->GetPosition() - m_CachedEnd);
    // A NaN distance counts as moved.
    return !(ds <= r2) || !(de <= r2);
}

void OffMeshLink::UpdateMovedPositions()
{
    // An explicit request is honoured even with auto update off; only the distance check depends
    // on that setting.
    if (!m_ShouldUpdateEndpoints && !(m_AutoUpdatePositions && HasEndpointsMoved()))
        return;
    UpdatePositions();
}

void OffMeshLink::SetArea(uint32_t area)
{
    if (area == m_AreaIndex)
        return;
    m_AreaIndex = area;
    // The area is passed only when a connection is added, so a change needs a full rebuild, unlike
    // cost and activation.
    UpdatePositions();
}

void OffMeshLink::SetCostOverride(float cost)
{
    // NaN never equals itself, so setting it again passes this test; MeshCost then turns it into
    // -1.
    if (cost == m_CostOverride)
        return;
    m_CostOverride = cost;
    if (m_ConnectionRef != 0)
        if (NavMeshManager* manager = GetNavMeshManagerPtr())
            manager->SetOffMeshConnectionCostOverride(m_ConnectionRef, MeshCost(cost));
}

void OffMeshLink::SetActivated(bool activated)
{
    if (activated == m_Activated)
        return;
    // Stored even without a connection, since AddConnection applies it to the next one.
    m_Activated = activated;
    if (m_ConnectionRef != 0)
        if (NavMeshManager* manager = GetNavMeshManagerPtr())
            manager->SetOffMeshConnectionActive(m_ConnectionRef, activated);
}

bool OffMeshLink::GetOccupied() const
{
    const NavMeshManager* manager = GetNavMeshManagerPtr();
    return manager != nullptr && manager->IsOffMeshConnectionOccupied(m_ConnectionRef);
}
