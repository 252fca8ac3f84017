#pragma once
// OffMeshLink (persistent class 191): joins the places of its start and end transforms with one
// off-mesh connection of the loaded navigation mesh, for as long as it is enabled on an active game
// object. The connection is added at the manager's next update after registration (or at once when
// loaded), carries the link's area, cost, direction and open state, and is added anew when the link
// is told to, or, with automatic updates, when an end moved farther than the connection's radius.
// Main thread only.
#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Navigation/NavMeshCommon.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class Transform;

class OffMeshLink : public Behaviour
{
    TAVLO_DECLARE_OBJECT(OffMeshLink, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kVersion = 3
    };
    OffMeshLink(MemLabelIdentifier label, ObjectCreationMode mode);
    ~OffMeshLink() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AddConnection();
    void RemoveConnection();
    // The mesh goes away with its connections.
    void OnNavMeshCleanup() { m_ConnectionRef = 0; }
    void UpdatePositions();
    void UpdateMovedPositions();
    bool HasEndpointsMoved() const;

    Transform* GetStartTransform() const;
    Transform* GetEndTransform() const;
    // A different transform is stored, and the connection follows at the next update when the link
    // updates its positions by itself.
    void SetStartTransform(Transform* transform);
    void SetEndTransform(Transform* transform);
    uint32_t GetArea() const { return m_AreaIndex; }
    void SetArea(uint32_t area);
    float GetCostOverride() const { return m_CostOverride; }
    void SetCostOverride(float cost);
    bool GetActivated() const { return m_Activated; }
    void SetActivated(bool activated);
    bool GetBiDirectional() const { return m_BiDirectional; }
    void SetBiDirectional(bool value) { m_BiDirectional = value; }
    bool GetAutoUpdatePositions() const { return m_AutoUpdatePositions; }
    void SetAutoUpdatePositions(bool value) { m_AutoUpdatePositions = value; }
    bool GetOccupied() const;
    dtNavRef GetConnectionRef() const { return m_ConnectionRef; }
    int& GetManagerHandle() { return m_ManagerHandle; }

private:
    bool IsLive() const;

    dtNavRef m_ConnectionRef = 0;
    PPtr<Transform> m_Start;
    PPtr<Transform> m_End;
    Vector3f m_CachedEnd;
    Vector3f m_CachedStart;
    float m_ConnectionRadius = 0.5F;
    float m_CostOverride = -1.0F;
    uint32_t m_AreaIndex = 0;
    int32_t m_ManagerHandle = -1;
    bool m_AutoUpdatePositions = false;
    bool m_ShouldUpdateEndpoints = false;
    bool m_BiDirectional = true;
    bool m_Activated = true;
};
