#pragma once
// NavMeshObstacle (persistent class 208): a box or an upright capsule around its game object that the
// navigation system keeps agents out of. Without carving it is an obstacle of the crowd; with carving
// it is cut into the mesh while it stands still (or always, when it carves while moving too) and is a
// crowd obstacle while it moves. The component only decides, once a frame (UpdateState), whether it
// moves and when its hole must be cut anew (m_Version); the navigation manager acts on that. Main
// thread only.
#include <cstdint>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"

enum NavMeshObstacleShape : int32_t
{
    kObstacleShapeCapsule = 0,
    kObstacleShapeBox = 1
};

// What the carving reads of an obstacle: its world shape and an axis-aligned bound around it.
struct NavMeshCarveData
{
    int32_t shape;
    Vector3f position;
    Vector3f extents;
    Vector3f xAxis;
    Vector3f yAxis;
    Vector3f zAxis;
    Vector3f boundsMin;
    Vector3f boundsMax;
};

class NavMeshObstacle : public Behaviour
{
    TAVLO_DECLARE_OBJECT(NavMeshObstacle, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kVersion = 3
    };
    enum ChangeFlags : uint32_t
    {
        kChangedPosition = 1,
        kChangedRotation = 2,
        kChangedScale = 4,
        kChangedShape = 8
    };
    enum Status : int32_t
    {
        kStationary = 0,
        kMoving = 1
    };

    NavMeshObstacle(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NavMeshObstacle() override;

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    uint32_t CalculateSupportedMessages() override { return 32; }
    // The manager's crowd slot and carving entry carry the obstacle's state: nothing of its own to
    // build or drop when the mesh comes or goes.
    void OnNavMeshInitialize() {}
    void OnNavMeshCleanup() {}

    // The extents an obstacle falls back to when there is nothing to fit it to.
    static const Vector3f s_DefaultBoxExtents;
    static const Vector3f s_DefaultCylinderExtents;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- settings
    int GetShape() const { return m_Shape; }
    void SetShape(int shape);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetExtents() const { return m_Extents; }
    void SetExtents(const Vector3f& extents);
    void SetRadius(float radius);
    void SetHeight(float height);
    bool GetCarving() const { return m_Carve; }
    void SetCarving(bool carve);
    bool GetCarveOnlyStationary() const { return m_CarveOnlyStationary; }
    void SetCarveOnlyStationary(bool value);
    float GetMoveThreshold() const { return m_MoveThreshold; }
    void SetMoveThreshold(float value) { m_MoveThreshold = value; }
    float GetTimeToStationary() const { return m_TimeToStationary; }
    void SetTimeToStationary(float value) { m_TimeToStationary = value; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    void SetVelocity(const Vector3f& velocity) { m_Velocity = velocity; }
    // A rigid body's velocity after its step, handed to the crowd as it is.
    void OnVelocityChanged(const Vector3f& velocity) { m_Velocity = velocity; }
    // Centre and extents from the bounds of the game object's renderers (the defaults without).
    void FitExtents();

    // ---- world shape
    Vector3f GetWorldCenter() const;
    Vector3f GetWorldExtents() const;
    void GetWorldCenterAndAxes(Vector3f& center, Vector3f& xAxis, Vector3f& yAxis, Vector3f& zAxis) const;
    void GetCarveData(NavMeshCarveData& data) const;

    // ---- motion state, driven by the manager
    void OnTransformChanged(int mask);
    bool HasMoved(float threshold) const;
    void SnapshotTransform();
    void UpdateState(float deltaTime);
    int GetStatus() const { return m_Status; }
    int GetVersion() const { return m_Version; }
    uint32_t GetChangeFlags() const { return m_ChangeFlags; }
    int& GetManagerHandle() { return m_ManagerHandle; }
    // The manager's membership of this obstacle: its crowd slot and its carving entry, -1 for none.
    int32_t& GetCrowdHandle() { return m_CrowdHandle; }
    int32_t& GetCarveHandle() { return m_CarveHandle; }

private:
    int32_t m_ManagerHandle = -1;
    int32_t m_Shape;
    Vector3f m_Center;
    Vector3f m_Extents;
    bool m_Carve;
    bool m_CarveOnlyStationary;
    float m_MoveThreshold;
    float m_TimeToStationary;
    Vector3f m_Velocity = Vector3f(0.0F, 0.0F, 0.0F);
    Vector3f m_SnapshotPosition = Vector3f(0.0F, 0.0F, 0.0F);
    Quaternionf m_SnapshotRotation = Quaternionf(0.0F, 0.0F, 0.0F, 1.0F);
    Vector3f m_SnapshotScale = Vector3f(1.0F, 1.0F, 1.0F);
    float m_SnapshotExtentsSqr = 0.0F;
    uint32_t m_ChangeFlags = kChangedShape;
    int32_t m_Status = kStationary;
    float m_StationaryTime = 0.0F;
    int32_t m_Version = 0;
    int32_t m_CrowdHandle = -1;
    int32_t m_CarveHandle = -1;
};
