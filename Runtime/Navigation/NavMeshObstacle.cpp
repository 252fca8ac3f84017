/*
 * Setters, loading and transform messages only mark what changed in m_ChangeFlags; UpdateState
 * later turns the marks into a status and a version number. Movement is measured against a
 * snapshot of the transform, not against the last frame, so a slow drift adds up until it passes
 * the threshold. SnapshotTransform takes a new reference point and clears the marks, and HasMoved
 * reads both. The world shape is computed from the transform on each request and is never cached,
 * apart from the squared size kept with the snapshot.
 */
#include "Runtime/Navigation/NavMeshObstacle.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/ObstacleShapeGeometry.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(NavMeshObstacle, "NavMeshObstacle", "", 208, kClassNone,
                                 &NavMeshObstacle::InitializeClass, nullptr, nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(NavMeshObstacle)

namespace
{
// Lower bound for extents, and also for the move thresholds in UpdateState.
const float kMinimumExtent = 0.00001F;

float FloorExtent(float value)
{
    // A NaN fails the comparison and so becomes the minimum too.
    return value > kMinimumExtent ? value : kMinimumExtent;
}

float Snap(float value)
{
    // Rounds to the nearest thousandth: 0.1236 becomes 123.6, then floor(124.1) = 124, so 0.124.
    // Floor rather than a cast keeps this right for negative centres, where -0.1236 gives -0.124.
    return std::floor(value / 0.001F + 0.5F) * 0.001F;
}

Transform* ObstacleTransform(const NavMeshObstacle& obstacle)
{
    GameObject* object = obstacle.GetGameObjectPtr();
    return object != nullptr ? object->QueryComponentTransform() : nullptr;
}

void OnObstacleTransformChanged(void* receiver, int, MessageData& data)
{
    // The cast holds because the callback is registered for the NavMeshObstacle type alone.
    static_cast<NavMeshObstacle*>(receiver)->OnTransformChanged(data.GetData<int>());
}

void OnObstacleVelocityChanged(void* receiver, int, MessageData& data)
{
    // The velocity is larger than the message's value field: it comes as a pointer to it.
    if (const Vector3f* velocity = data.GetData<const Vector3f*>())
        static_cast<NavMeshObstacle*>(receiver)->OnVelocityChanged(*velocity);
}

} // namespace

const Vector3f NavMeshObstacle::s_DefaultBoxExtents(0.5F, 0.5F, 0.5F);
const Vector3f NavMeshObstacle::s_DefaultCylinderExtents(0.5F, 1.0F, 0.5F);

NavMeshObstacle::NavMeshObstacle(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    // The shape, size and carving fields have no initialisers in the class, so they get their
    // first values here.
    Reset();
}

NavMeshObstacle::~NavMeshObstacle() = default;

void NavMeshObstacle::InitializeClass()
{
    if (MessageIdentifier::kTransformChanged.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<NavMeshObstacle>(), MessageIdentifier::kTransformChanged,
                                                      &OnObstacleTransformChanged, GetBuiltinTypeRecord("int"));
    if (MessageIdentifier::kDidVelocityChange.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<NavMeshObstacle>(), MessageIdentifier::kDidVelocityChange,
                                                      &OnObstacleVelocityChanged, GetBuiltinTypeRecord("Vector3f"));
}

void NavMeshObstacle::Reset()
{
    Super::Reset();
    m_Shape = kObstacleShapeBox;
    m_Extents = s_DefaultCylinderExtents;
    m_Center = Vector3f(0.0F, 0.0F, 0.0F);
    m_TimeToStationary = 0.5F;
    m_MoveThreshold = 0.1F;
    m_Carve = false;
    m_CarveOnlyStationary = true;
}

void NavMeshObstacle::CheckConsistency()
{
    // Any value other than the box turns into a capsule, so code after this check can treat the
    // two as the only cases.
    if (m_Shape != kObstacleShapeBox)
        m_Shape = kObstacleShapeCapsule;
    m_Extents = Vector3f(FloorExtent(m_Extents.x), FloorExtent(m_Extents.y), FloorExtent(m_Extents.z));
    // Written as a negated test so that NaN ends up as 0 along with the negative values.
    if (!(m_MoveThreshold > 0.0F))
        m_MoveThreshold = 0.0F;
    if (!(m_TimeToStationary > 0.0F))
        m_TimeToStationary = 0.0F;
}

template<class TransferFunction>
void NavMeshObstacle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_Shape, "m_Shape");
    transfer.Transfer(m_Extents, "m_Extents", TransferBase::kVectorValueFlags);
    transfer.Transfer(m_MoveThreshold, "m_MoveThreshold");
    transfer.Transfer(m_Carve, "m_Carve");
    transfer.Transfer(m_CarveOnlyStationary, "m_CarveOnlyStationary");
    // The two bools before this take a byte each; the padding puts the floats that follow back on
    // an aligned offset.
    transfer.Align();
    transfer.Transfer(m_Center, "m_Center", TransferBase::kVectorValueFlags);
    transfer.Transfer(m_TimeToStationary, "m_TimeToStationary");

    // Older obstacles stored an upright capsule by radius and height (1), then a full size (2),
    // standing on their origin; neither knew stationary-only carving.
    if (transfer.IsOldVersion(1))
    {
        // The old fields start from the current extents. A stored height of 2 gives a half height
        // of 1 and lifts the centre to y = 1, because the new shape is measured from its middle
        // and the old one from its foot.
        float radius = m_Extents.x;
        float height = m_Extents.y * 2.0F;
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(height, "m_Height");
        m_Extents = Vector3f(radius, height * 0.5F, radius);
        m_Center.y = height * 0.5F;
        m_Shape = kObstacleShapeCapsule;
        m_CarveOnlyStationary = false;
    }
    else if (transfer.IsOldVersion(2))
    {
        // Extents are half sizes, so a stored box size of (2, 4, 2) becomes (1, 2, 1).
        Vector3f size = m_Extents * 2.0F;
        transfer.Transfer(size, "m_Size");
        if (m_Shape == kObstacleShapeBox)
            m_Extents = size * 0.5F;
        else if (m_Shape == kObstacleShapeCapsule)
        {
            m_Extents = Vector3f(size.x, size.y * 0.5F, size.z);
            m_Center.y = size.y * 0.5F;
        }
        m_CarveOnlyStationary = false;
    }
}

void NavMeshObstacle::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loading may have replaced any setting, so the next UpdateState must count a new version.
    m_ChangeFlags |= kChangedShape;
}

void NavMeshObstacle::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManagerPtr())
        manager->RegisterObstacle(*this, m_ManagerHandle);
    // Set even without a manager, so that the first UpdateState after joining takes a fresh
    // snapshot and counts a new version.
    m_ChangeFlags |= kChangedShape;
}

void NavMeshObstacle::RemoveFromManager()
{
    if (NavMeshManager* manager = GetNavMeshManagerPtr())
        manager->UnregisterObstacle(m_ManagerHandle);
}

void NavMeshObstacle::SetShape(int shape)
{
    if (shape == m_Shape)
        return;
    // The shape must be stored before the fit, which reads it. The fit overwrites centre and
    // extents, so a caller that wants its own values has to set them after the shape.
    m_Shape = shape;
    FitExtents();
    m_ChangeFlags |= kChangedShape;
}

void NavMeshObstacle::SetCenter(const Vector3f& center)
{
    m_Center = center;
    m_ChangeFlags |= kChangedShape;
}

void NavMeshObstacle::SetExtents(const Vector3f& extents)
{
    m_Extents = extents;
    m_ChangeFlags |= kChangedShape;
}

void NavMeshObstacle::SetRadius(float radius)
{
    // The radius fills both x and z; a capsule's world size reads x alone.
    m_Extents.x = m_Extents.z = std::max(radius, kMinimumExtent);
    m_ChangeFlags |= kChangedShape;
}

void NavMeshObstacle::SetHeight(float height)
{
    // Stored as a half height: 2 becomes 1.
    m_Extents.y = std::max(height, kMinimumExtent) * 0.5F;
    m_ChangeFlags |= kChangedShape;
}

void NavMeshObstacle::SetCarving(bool carve)
{
    // An unchanged value must not raise the change mark, or the next update would count a new
    // version for nothing.
    if (carve == m_Carve)
        return;
    m_Carve = carve;
    m_ChangeFlags |= kChangedShape;
}

void NavMeshObstacle::SetCarveOnlyStationary(bool value)
{
    if (value == m_CarveOnlyStationary)
        return;
    m_CarveOnlyStationary = value;
    m_ChangeFlags |= kChangedShape;
}

void NavMeshObstacle::FitExtents()
{
    if (m_Shape != kObstacleShapeBox && m_Shape != kObstacleShapeCapsule)
    {
        ErrorStringObject("Unknown NavMeshObstacle shape", GetInstanceID());
        return;
    }
    AABB bounds;
    const GameObject* object = GetGameObjectPtr();
    // The bounds are in the game object's local space, as m_Center and m_Extents are. No game
    // object or no bounds leads to the default extents around the origin.
    const bool found = object != nullptr && CalculateLocalAABB(*object, bounds);
    if (!found)
    {
        m_Center = Vector3f(0.0F, 0.0F, 0.0F);
        m_Extents = m_Shape == kObstacleShapeBox ? s_DefaultBoxExtents : s_DefaultCylinderExtents;
    }
    else
    {
        const Vector3f& c = bounds.m_Center;
        const Vector3f& e = bounds.m_Extent;
        m_Center = Vector3f(Snap(c.x), Snap(c.y), Snap(c.z));
        if (m_Shape == kObstacleShapeBox)
            m_Extents = Vector3f(Snap(e.x), Snap(e.y), Snap(e.z));
        else
        {
            // The wider horizontal side becomes the radius, so the capsule covers both: half sizes
            // (0.3, 1, 0.45) give (0.45, 1, 0.45).
            const float r = Snap(std::max(Snap(e.x), Snap(e.z)));
            m_Extents = Vector3f(r, Snap(e.y), r);
        }
    }
    m_ChangeFlags |= kChangedShape;
}

Vector3f NavMeshObstacle::GetWorldCenter() const
{
    const Transform* transform = ObstacleTransform(*this);
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

Vector3f NavMeshObstacle::GetWorldExtents() const
{
    const Transform* transform = ObstacleTransform(*this);
    // The scale may be negative on a mirrored object, hence the absolute values below.
    const Vector3f s = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0F, 1.0F, 1.0F);
    if (m_Shape == kObstacleShapeCapsule)
    {
        // A capsule stays round under uneven scale by taking the larger horizontal factor: scale
        // (2, 1, -3) with radius 0.5 gives 1.5.
        const float r = std::max(std::fabs(s.x), std::fabs(s.z)) * m_Extents.x;
        return Vector3f(r, std::fabs(s.y) * m_Extents.y, r);
    }
    return Vector3f(std::fabs(s.x) * m_Extents.x, std::fabs(s.y) * m_Extents.y, std::fabs(s.z) * m_Extents.z);
}

void NavMeshObstacle::GetWorldCenterAndAxes(Vector3f& center, Vector3f& xAxis, Vector3f& yAxis, Vector3f& zAxis) const
{
    center = GetWorldCenter();
    const Transform* transform = ObstacleTransform(*this);
    Matrix3x3f rotation;
    QuaternionToMatrix(transform != nullptr ? transform->GetRotation() : Quaternionf(), rotation);
    // The columns of the rotation are the object's local axes in world space. They carry no scale,
    // which GetWorldExtents has already put into the extents.
    xAxis = rotation.GetColumn(0);
    yAxis = rotation.GetColumn(1);
    zAxis = rotation.GetColumn(2);
}

void NavMeshObstacle::GetCarveData(NavMeshCarveData& data) const
{
    data.shape = m_Shape;
    GetWorldCenterAndAxes(data.position, data.xAxis, data.yAxis, data.zAxis);
    data.extents = GetWorldExtents();
    // The half size of the turned shape along the world axes.
    Vector3f w;
    if (m_Shape == kObstacleShapeCapsule)
        CalcCapsuleWorldExtents(w.GetPtr(), data.extents.GetPtr(), data.xAxis.GetPtr(), data.yAxis.GetPtr(),
                                data.zAxis.GetPtr());
    else
        CalcBoxWorldExtents(w.GetPtr(), data.extents.GetPtr(), data.xAxis.GetPtr(), data.yAxis.GetPtr(),
                            data.zAxis.GetPtr());
    data.boundsMin = data.position - w;
    data.boundsMax = data.position + w;
}

void NavMeshObstacle::OnTransformChanged(int mask)
{
    // The marks add up over several messages until SnapshotTransform clears them. The message's
    // bits are not numbered like ChangeFlags: its scale bit is 8, which stored unchanged would
    // read as kChangedShape.
    if ((mask & 1) != 0)
        m_ChangeFlags |= kChangedPosition;
    if ((mask & 2) != 0)
        m_ChangeFlags |= kChangedRotation;
    if ((mask & 8) != 0)
        m_ChangeFlags |= kChangedScale;
}

bool NavMeshObstacle::HasMoved(float threshold) const
{
    // Without a mark nothing can have changed since the snapshot, which spares a resting obstacle
    // the transform reads.
    if (m_ChangeFlags == 0)
        return false;
    // A changed shape counts as movement whatever the threshold.
    if ((m_ChangeFlags & kChangedShape) != 0)
        return true;
    const Transform* transform = ObstacleTransform(*this);
    if (transform == nullptr)
        return false;
    // Distances are compared squared to avoid roots; a threshold of 0.1 becomes 0.01.
    const float t2 = threshold * threshold;
    if ((m_ChangeFlags & kChangedPosition) != 0 && SqrMagnitude(transform->GetPosition() - m_SnapshotPosition) > t2)
        return true;
    if ((m_ChangeFlags & kChangedRotation) != 0)
    {
        // The turn is weighed by the obstacle's size, so a large one passes the threshold at a
        // smaller angle. An angle of 0.1 at scale (1, 1, 1) with extents of 0.5 each gives 0.01 *
        // 3 * 0.75 = 0.0225, which is over 0.01.
        const float a = AngularDistance(m_SnapshotRotation, transform->GetRotation());
        if (a * a * SqrMagnitude(m_SnapshotScale) * m_SnapshotExtentsSqr > t2)
            return true;
    }
    // A change of scale is likewise weighed by the squared size from the snapshot.
    if ((m_ChangeFlags & kChangedScale) != 0 &&
        SqrMagnitude(m_SnapshotScale - transform->GetWorldScaleLossy()) * m_SnapshotExtentsSqr > t2)
        return true;
    return false;
}

void NavMeshObstacle::SnapshotTransform()
{
    if (const Transform* transform = ObstacleTransform(*this))
    {
        m_SnapshotPosition = transform->GetPosition();
        m_SnapshotRotation = transform->GetRotation();
        m_SnapshotScale = transform->GetWorldScaleLossy();
    }
    // Runs without a transform too, and the marks are cleared either way, so HasMoved stays false
    // until the next change is reported.
    m_SnapshotExtentsSqr = SqrMagnitude(GetWorldExtents());
    m_ChangeFlags = 0;
}

void NavMeshObstacle::UpdateState(float deltaTime)
{
    // Handled first, whatever the status. The snapshot clears the marks, so HasMoved is false for
    // the rest of this call and the same change is not counted twice.
    if ((m_ChangeFlags & kChangedShape) != 0)
    {
        ++m_Version;
        SnapshotTransform();
    }
    const float t = std::max(m_MoveThreshold, kMinimumExtent);
    // An obstacle that also carves while moving never enters kMoving: each step past the threshold
    // counts a new version and becomes the new reference point.
    if (!m_CarveOnlyStationary)
    {
        if (HasMoved(t))
        {
            ++m_Version;
            SnapshotTransform();
        }
        m_Status = kStationary;
        m_StationaryTime = 0.0F;
        return;
    }
    if (m_Status == kMoving)
    {
        // Once moving, a tenth of the threshold is enough to restart the timer, 0.01 for a setting
        // of 0.1. This keeps a slowly creeping obstacle from flickering between the two states.
        // The version stays as it is during the movement.
        if (HasMoved(std::max(0.1F * m_MoveThreshold, kMinimumExtent)))
        {
            m_StationaryTime = 0.0F;
            SnapshotTransform();
        }
        else if ((m_StationaryTime += deltaTime) > m_TimeToStationary)
        {
            // The time must be exceeded, not just reached: with 0.5 and frames of 0.2 the sums are
            // 0.2, 0.4 and 0.6, so the third quiet frame ends the movement. The new version tells
            // the manager that the obstacle has come to rest.
            m_Status = kStationary;
            ++m_Version;
        }
    }
    else if (HasMoved(t))
    {
        // Leaving rest takes the full threshold. The version goes up here and again at rest, so
        // both ends of a movement can be noticed by comparing numbers.
        m_Status = kMoving;
        m_StationaryTime = 0.0F;
        ++m_Version;
        SnapshotTransform();
    }
}
