#pragma once
// NavMeshAgent (persistent class 195): the component that makes its game object walk the
// navigation mesh. While it is enabled on an active game object, the world is playing and a mesh is
// loaded it owns one crowd agent; the crowd plans, steers and moves it, and the navigation manager
// writes the agent's feet position and heading back to the transform once a frame, in jobs
// (UpdateTransformGetMessageMask). Everything else runs on the main thread.
//
// Scripts reach the destination, paths (calculated, handed over and copied), warping and moving,
// the agent's area costs, the remaining distance, the velocity and stopping; link description and
// queries from the agent are not part of this build.
#include <cstdint>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Navigation/Crowd.h"
#include "Runtime/Objects/Behaviour.h"

class Transform;
struct NavMeshPath;

struct NavMeshHit;

// A link as scripts see it; all zero when not filled.
struct OffMeshLinkData
{
    int32_t valid = 0;
    int32_t activated = 0;   // the connection's polygon flags are not 0
    uint32_t instanceID = 0; // the OffMeshLink component that made it; 0 for a baked link
    int32_t linkType = 0;
    Vector3f startPosition = Vector3f(0, 0, 0);
    Vector3f endPosition = Vector3f(0, 0, 0);
};

class NavMeshAgent : public Behaviour
{
    TAVLO_DECLARE_OBJECT(NavMeshAgent, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    NavMeshAgent(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NavMeshAgent() override;

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- crowd membership
    void AddToCrowdSystem();
    void RemoveFromCrowdSystem();
    void OnNavMeshAdded();
    bool InCrowd() const { return m_AgentHandle != -1; }
    dtCrowdHandle GetAgentHandle() const { return m_AgentHandle; }
    int& GetManagerHandle() { return m_ManagerHandle; }
    void FillAgentParams(dtCrowdAgentParams& params) const;
    // The factors the transform's world scale gives the radius (the larger horizontal one) and the
    // height, and the sizes they give, before the crowd's floor.
    Vector2f CalculateDimensionScales() const;
    float CalculateScaledRadius() const;
    float CalculateScaledHeight() const;

    // ---- settings: store, clamp by the consistency rules, push to the crowd
    float GetRadius() const { return m_Radius; }
    void SetRadius(float value);
    float GetHeight() const { return m_Height; }
    void SetHeight(float value);
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float value);
    float GetAcceleration() const { return m_Acceleration; }
    void SetAcceleration(float value);
    float GetAngularSpeed() const { return m_AngularSpeed; }
    void SetAngularSpeed(float value);
    float GetStoppingDistance() const { return m_StoppingDistance; }
    void SetStoppingDistance(float value);
    int GetAvoidancePriority() const { return avoidancePriority; }
    int GetObstacleAvoidanceType() const { return m_ObstacleAvoidanceType; }
    // 0 avoids nothing; 1 ... 4 sample ever more candidate velocities.
    void SetObstacleAvoidanceType(int value);
    void SetAvoidancePriority(int value);
    float GetBaseOffset() const { return m_BaseOffset; }
    // Unclamped; in the crowd, the transform moves so that its feet stay on the crowd position.
    void SetBaseOffset(float value);
    // Radius, height and base offset fitted to the object's local bounds (0.5, 2 and 0 without).
    void SmartReset() override;
    bool GetUpdatePosition() const { return (m_UpdateFlags & kUpdatePosition) != 0; }
    void SetUpdatePosition(bool value);
    bool GetUpdateRotation() const { return (m_UpdateFlags & kUpdateRotation) != 0; }
    void SetUpdateRotation(bool value);

    // ---- motion, as scripts see it
    // False, with the not-active error, outside the crowd.
    bool SetDestination(const Vector3f& target);
    // (+inf, +inf, +inf) outside the crowd.
    Vector3f GetDestination() const;
    // +inf, with the not-active error, outside the crowd.
    float GetRemainingDistance() const;
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    // The velocity avoidance chose; zero outside the crowd.
    Vector3f GetDesiredVelocity() const;
    // The first corner steered for; the transform's position outside the crowd.
    Vector3f GetSteeringTarget() const;
    // The end of the corridor followed; GetPosition outside the crowd.
    Vector3f GetEndPositionOfCurrentPath() const;
    // Where the agent's feet stand: the crowd position, or the transform's feet outside the crowd.
    Vector3f GetGroundPosition() const;
    bool IsPathValid() const;
    bool IsPathPartial() const;
    bool GetAutoTraverseOffMeshLink() const { return m_AutoTraverseOffMeshLink; }
    void SetAutoTraverseOffMeshLink(bool value);
    bool GetAutoBraking() const { return m_AutoBraking; }
    void SetAutoBraking(bool value);
    bool GetAutoRepath() const { return m_AutoRepath; }
    void SetAutoRepath(bool value);
    bool GetIsStopped() const;
    void SetIsStopped(bool stopped);
    // The transform position that belongs to the crowd position; the transform's outside the crowd.
    Vector3f GetPosition() const;
    // Moves the crowd agent over the surface so that GetPosition answers position (where the surface
    // allows), the transform with it when position updates are on; nothing outside the crowd.
    void SetPosition(const Vector3f& position);
    // Leaves the crowd, moves the transform there and joins again: whether it is in the crowd after.
    bool Warp(const Vector3f& position);
    // Moves over the surface by the offset (sliding along walls), the transform with it.
    void Move(const Vector3f& offset);
    void ResetPath();
    bool HasPath() const;
    bool PathPending() const;
    bool IsPathStale() const;
    // 0 complete, 1 partial, 2 invalid (also outside the crowd).
    int GetPathStatus() const;
    // Whether the agent's corridor ends at the path's last polygon afterwards.
    bool SetPath(const NavMeshPath& path);
    void CopyPath(NavMeshPath& path) const;
    // Polygons found from the agent to the target with its own costs; 0 for a target not finite.
    int CalculatePolygonPath(const Vector3f& target, NavMeshPath& path) const;
    uint32_t GetAreaMask() const { return m_WalkableMask; }
    void SetAreaMask(uint32_t mask);
    void SetAreaCost(uint32_t area, float cost);
    float GetAreaCost(uint32_t area) const;
    // Casts from the corridor position towards target over the agent's areas (see NavMeshManager).
    bool Raycast(const Vector3f& target, NavMeshHit* hit) const;
    // The nearest boundary edge from the corridor position over the agent's areas.
    bool DistanceToEdge(NavMeshHit* hit) const;
    // Walks the agent's path corners up to maxDistance: true, with where and how far, at the first
    // polygon outside areaMask (or an edge) met on the way.
    bool SamplePathPosition(uint32_t areaMask, float maxDistance, NavMeshHit* hit) const;
    // The flags of the polygon the agent stands on: the link it crosses, else its corridor's first.
    uint32_t GetCurrentPolygonMask() const;
    bool IsOnOffMeshLink() const;
    // The link being crossed, switched off (remembered) or back on (only while still on it).
    void ActivateCurrentOffMeshLink(bool activated);
    // The link being crossed; the first link ahead on the path.
    bool GetCurrentOffMeshLinkData(OffMeshLinkData* data) const;
    bool GetNextOffMeshLinkData(OffMeshLinkData* data) const;
    // valid, activated, identifier and type from the connection; false (data untouched) without one.
    bool SetOffMeshLinkDataFlags(OffMeshLinkData* data, dtNavRef ref) const;
    void CompleteOffMeshLink();

    // ---- transform synchronisation
    void OnTransformChanged(int mask);
    // Job thread: moves the transform to the crowd agent's state without a message and returns the
    // mask of what changed (1 position, 2 rotation), 0 outside the crowd.
    uint32_t UpdateTransformGetMessageMask(float deltaTime, Transform** transform);
    // The same for the write-back, which already holds the agent's transform and crowd record: one
    // write of the pose (position and heading together).
    uint32_t UpdateTransformGetMessageMask(float deltaTime, Transform& transform, const dtCrowdAgent& agent);
    void UpdateRotation(Transform& transform, float deltaTime);

private:
    enum : uint8_t
    {
        kUpdatePosition = 1,
        kUpdateRotation = 2
    };
    void UpdateActiveAgentParameters();
    void MoveTransformToCrowdPosition();
    // Turns the cached heading towards the velocity by at most the angular speed; the rotation it gives.
    Quaternionf NextRotation(const Transform& transform, const float* velocity, float deltaTime);
    Vector3f FeetOffset() const { return Vector3f(0.0F, -m_BaseOffset, 0.0F); }

    float m_Radius;
    float m_Height;
    float m_BaseOffset;
    float m_Speed;
    float m_AngularSpeed;
    float m_CachedYaw;
    // The heading's last inputs and results, keyed by their bits: a steady velocity or a heading at
    // rest costs no trigonometry.
    bool m_HeadingTargetKnown = false;
    bool m_HeadingRotationKnown = false;
    uint32_t m_HeadingVelocityBits[2] = {0, 0};
    float m_HeadingTarget = 0.0F;
    uint32_t m_HeadingYawBits = 0;
    Quaternionf m_HeadingRotation = Quaternionf(0.0F, 0.0F, 0.0F, 1.0F);
    float m_Acceleration;
    float m_StoppingDistance;
    dtCrowdHandle m_AgentHandle = -1;
    int32_t m_ManagerHandle = -1;
    int32_t m_ObstacleAvoidanceType;
    dtNavRef m_DeactivatedLinkRef = 0; // the crossed connection switched off, and its component
    uint32_t m_DeactivatedLinkID = 0;
    uint32_t m_WalkableMask;
    int32_t avoidancePriority;
    bool m_AutoTraverseOffMeshLink;
    bool m_AutoBraking;
    bool m_AutoRepath;
    uint8_t m_UpdateFlags = kUpdatePosition | kUpdateRotation;
};
