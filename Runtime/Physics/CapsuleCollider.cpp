/*
 * Keeps a physics capsule in step with the component's settings and its transform. The fields hold
 * local values; GetGlobalExtents turns them into a world radius and cylinder length, Geometry
 * packs these for the kit, and Create or ScaleChanged hands them to the shape. The pose takes a
 * separate path, from GetPositionAndRotation to the actor, and carries no scale. Setters store
 * their field first, because the recalculation reads it back, and the base's m_Shape is null while
 * no shape is live, so code that touches the shape checks it.
 */
#include "Runtime/Physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/Rigidbody.h"

TAVLO_IMPLEMENT_CLASS(CapsuleCollider, "CapsuleCollider", "", 136, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider)

namespace
{
const float kMinimumCapsuleSize = 1e-5f;
// Sine and cosine of 45 degrees, the half angle that a quaternion stores for a 90 degree turn.
const float kHalfTurn = 0.70710677f;
} // namespace

CapsuleCollider::CapsuleCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode)
{
}

CapsuleCollider::~CapsuleCollider() = default;

void CapsuleCollider::Reset()
{
    // The assignments below write the fields directly and leave the geometry of a live shape as it
    // is.
    Collider::Reset();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

// A capsule added to an object stands up around what it draws.
void CapsuleCollider::SmartReset()
{
    Collider::SmartReset();
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && CalculateLocalAABB(GetGameObject(), bounds))
    {
        // Extents are half sizes, so the wider of x and z is already a radius while y must be
        // doubled. Extents of (1, 2, 0.5) give radius 1 and height 4.
        SetRadius(std::max(bounds.m_Extent.x, bounds.m_Extent.z));
        SetHeight(bounds.m_Extent.y * 2.0f);
        m_Center = bounds.m_Center;
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(1.0f);
        m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    }
    if (m_Shape != nullptr)
        TransformChanged(kShapeParametersChanged | 3);
    m_Direction = 1;
    TransformChanged(kShapeParametersChanged);
}

// The two axes after d, modulo 3, are the ones across the capsule. With direction 1, radius 0.5,
// height 2 and scale (2, 3, 1), they are z and x: the radius is max(1, 2) * 0.5 = 1, the full
// height 2 * 3 = 6, and the cylinder between the caps 6 - 2 = 4. A capsule shorter than its two
// caps keeps a length of 1e-5 and is in effect a sphere.
void CapsuleCollider::GetGlobalExtents(const Vector3f& factor, float& radius, float& length) const
{
    Vector3f scale(1.0f, 1.0f, 1.0f);
    if (GetGameObjectPtr() != nullptr)
        scale = GetGameObject().QueryComponentTransform()->GetWorldScaleLossy();
    for (int axis = 0; axis < 3; ++axis)
        scale[axis] *= factor[axis];
    // A direction outside 0 to 2 counts as x, the same choice GetLocalRotation and GetBounds make,
    // so size, pose and bounds agree.
    const int d = m_Direction >= 0 && m_Direction <= 2 ? m_Direction : 0;
    const float r = std::max(std::fabs(scale[(d + 1) % 3]), std::fabs(scale[(d + 2) % 3])) * m_Radius;
    const float h = std::max(std::fabs(m_Height * scale[d]), kMinimumCapsuleSize);
    radius = std::max(r, kMinimumCapsuleSize);
    // The cylinder's length takes the radius before it was held above zero.
    length = std::max(h - 2.0f * r, kMinimumCapsuleSize);
}

// Needs a game object; unlike GetGlobalExtents it has no fallback for a component without one.
Vector3f CapsuleCollider::GetGlobalCenter() const
{
    return GetGameObject().QueryComponentTransform()->TransformPoint(m_Center);
}

Quaternionf CapsuleCollider::GetLocalRotation() const
{
    // These quarter turns take +x to -z and, for direction 1, +x to -y. The sign does not matter
    // because a capsule is the same from both ends.
    if (m_Direction == 2)
        return Quaternionf(0.0f, kHalfTurn, 0.0f, kHalfTurn);
    if (m_Direction == 1)
        return Quaternionf(0.0f, 0.0f, -kHalfTurn, kHalfTurn);
    return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

// Goes through GetPositionAndRotation, so the matrix matches the pose FetchPoseFromTransform gives
// the actor.
Matrix4x4f CapsuleCollider::CalculateTransform() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(*GetGameObject().QueryComponentTransform(), position, rotation);
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    return matrix;
}

AABB CapsuleCollider::GetBounds() const
{
    if (m_Shape == nullptr)
        return Collider::GetBounds();
    float radius = 0.0f, length = 0.0f;
    GetGlobalExtents(Vector3f(1.0f, 1.0f, 1.0f), radius, length);
    Vector3f axis(0.0f, 0.0f, 0.0f);
    // A capsule is a segment thickened by its radius, so its box is the turned half segment's
    // absolute components plus the radius on each axis. Half length 1 and radius 0.5, tilted 45
    // degrees between x and y, give extents of about (1.207, 1.207, 0.5).
    axis[m_Direction >= 0 && m_Direction <= 2 ? m_Direction : 0] = length * 0.5f;
    const Vector3f turned = GetGameObject().QueryComponentTransform()->TransformDirection(axis);
    return AABB(GetGlobalCenter(),
                Vector3f(std::fabs(turned.x) + radius, std::fabs(turned.y) + radius, std::fabs(turned.z) + radius));
}

physx::PxGeometry CapsuleCollider::Geometry() const
{
    float radius = 0.0f, length = 0.0f;
    GetGlobalExtents(Vector3f(1.0f, 1.0f, 1.0f), radius, length);
    // The kit measures the half height from the centre to the middle of a cap, so the caps are not
    // part of it.
    return physx::PxGeometry::capsule(radius, length * 0.5f);
}

void CapsuleCollider::Create(const Rigidbody* ignore)
{
    // A shape left from an earlier call goes first, so the component never holds two.
    if (m_Shape != nullptr)
        Cleanup();
    FinalizeCreate(Geometry(), ignore);
}

void CapsuleCollider::ScaleChanged()
{
    if (m_Shape != nullptr)
        m_Shape->setGeometry(Geometry());
}

void CapsuleCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    if (m_Shape == nullptr)
        return;
    // Starts from the live geometry so that only the radius changes. Going from radius 0.5 to 0.25
    // at height 2 and scale 1 leaves the half height at 0.5.
    physx::PxGeometry geometry = m_Shape->getGeometry();
    geometry.radius = Geometry().radius;
    m_Shape->setGeometry(geometry);
    RigidbodyMassDistributionChanged();
}

void CapsuleCollider::SetHeight(float height)
{
    if (height == m_Height)
        return;
    m_Height = height;
    if (m_Shape == nullptr)
        return;
    physx::PxGeometry geometry = m_Shape->getGeometry();
    geometry.halfHeight = Geometry().halfHeight;
    m_Shape->setGeometry(geometry);
    RigidbodyMassDistributionChanged();
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    if (center.x == m_Center.x && center.y == m_Center.y && center.z == m_Center.z)
        return;
    m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(kShapeParametersChanged | 3);
}

void CapsuleCollider::SetDirection(int direction)
{
    if (direction == m_Direction)
        return;
    m_Direction = direction;
    TransformChanged(kShapeParametersChanged);
}

void CapsuleCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Loading can overwrite the fields under a live shape, so geometry, mass and pose are brought
    // up to date before the base class continues.
    if (m_Shape != nullptr)
    {
        m_Shape->setGeometry(Geometry());
        RigidbodyMassDistributionChanged();
        TransformChanged(kShapeParametersChanged | 3);
        TransformChanged(kShapeParametersChanged);
    }
    Collider::AwakeFromLoad(mode);
}

void CapsuleCollider::GetPositionAndRotation(const Transform& transform, Vector3f& position,
                                             Quaternionf& rotation) const
{
    position = transform.TransformPoint(m_Center);
    // The right-hand factor applies first: the kit's capsule is turned onto its local axis, then
    // into the world. Swapping the factors would tilt it wrongly on a rotated object.
    rotation = transform.GetRotation() * GetLocalRotation();
}

void CapsuleCollider::FetchPoseFromTransform()
{
    // The pose is set on the actor, so a shape that is not attached to one has nothing to move.
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(*GetGameObject().QueryComponentTransform(), position, rotation);
    m_Shape->getActor()->setGlobalPose(physx::PxTransform(physx::PxVec3(position.x, position.y, position.z),
                                                          physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w)),
                                       true);
}

void CapsuleCollider::TransformChanged(int mask)
{
    ShapeTransformChanged(mask);
}

template<class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Aligns the stream after the base's data; the field order below is part of the stored layout.
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Direction, "m_Direction");
    transfer.Transfer(m_Center, "m_Center", TransferMetaFlags(0x200000));
}
