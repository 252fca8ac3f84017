/*
 * Keeps a physics sphere in step with a game object's transform and the stored radius and centre.
 * Geometry() is where the radius becomes kit geometry, by way of GetGlobalRadius() and
 * GetScaledRadius(), so creation, scaling, loading and SetRadius() agree on the size. The centre
 * is no part of the geometry; SetCenter() sends it to the shape through TransformChanged().
 * Changes made while m_Shape is null are only stored.
 */
#include "Runtime/Physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/Rigidbody.h"

TAVLO_IMPLEMENT_CLASS(SphereCollider, "SphereCollider", "", 135, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(SphereCollider)

namespace
{
const float kMinimumSphereRadius = 1e-5f;
} // namespace

SphereCollider::SphereCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode)
{
}

SphereCollider::~SphereCollider() = default;

void SphereCollider::Reset()
{
    Collider::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

// A sphere added to an object wraps what it draws.
void SphereCollider::SmartReset()
{
    Collider::SmartReset();
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && CalculateLocalAABB(GetGameObject(), bounds))
    {
        // The radius is the largest half-extent, so extents of (1, 2, 0.5) give 2. The box's
        // corners can still stick out of the sphere.
        SetRadius(std::max(bounds.m_Extent.x, std::max(bounds.m_Extent.y, bounds.m_Extent.z)));
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetRadius(0.5f);
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    }
    if (m_Shape != nullptr)
        TransformChanged(kShapeParametersChanged | 3);
}

float SphereCollider::GetGlobalRadius() const
{
    return GetScaledRadius(Vector3f(1.0f, 1.0f, 1.0f));
}

// The terrain passes a tree's width and height scale as factor for prefab colliders. With radius
// 0.5, world scale (2, -3, 1) and factor (2, 1, 2) the products are 4, -3 and 2, so the result is
// 0.5 * 4 = 2. Without a game object or transform the world scale counts as 1.
float SphereCollider::GetScaledRadius(const Vector3f& factor) const
{
    Vector3f scale(1.0f, 1.0f, 1.0f);
    if (GetGameObjectPtr() != nullptr && GetGameObject().QueryComponentTransform() != nullptr)
        scale = GetGameObject().QueryComponentTransform()->GetWorldScaleLossy();
    scale = Vector3f(scale.x * factor.x, scale.y * factor.y, scale.z * factor.z);
    const float largest = std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
    // The floor keeps a zero radius or a zero scale from giving a sphere of no size.
    return std::max(std::fabs(m_Radius * largest), kMinimumSphereRadius);
}

// Needs a game object with a transform; GetBounds() gets here only while a shape exists.
Vector3f SphereCollider::GetGlobalCenter() const
{
    return GetGameObject().QueryComponentTransform()->TransformPoint(m_Center);
}

AABB SphereCollider::GetBounds() const
{
    if (m_Shape == nullptr)
        return Collider::GetBounds();
    const float radius = GetGlobalRadius();
    return AABB(GetGlobalCenter(), Vector3f(radius, radius, radius));
}

physx::PxGeometry SphereCollider::Geometry() const
{
    return physx::PxGeometry::sphere(GetGlobalRadius());
}

void SphereCollider::Create(const Rigidbody* ignore)
{
    if (m_Shape != nullptr)
        Cleanup();
    FinalizeCreate(Geometry(), ignore);
}

// World scale is baked into the geometry's radius, so a new scale needs new geometry.
void SphereCollider::ScaleChanged()
{
    if (m_Shape != nullptr)
        m_Shape->setGeometry(Geometry());
}

// The shape follows even an unchanged value (a NaN always counts as changed).
void SphereCollider::SetRadius(float radius)
{
    if (!(radius == m_Radius))
        m_Radius = radius;
    if (m_Shape == nullptr)
        return;
    m_Shape->setGeometry(Geometry());
    RigidbodyMassDistributionChanged();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    if (!(center.x == m_Center.x && center.y == m_Center.y && center.z == m_Center.z))
        m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(kShapeParametersChanged | 3);
}

void SphereCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Transfer() writes the fields without the setters, so a shape that already exists keeps the
    // old values until they are pushed here.
    if (m_Shape != nullptr)
    {
        m_Shape->setGeometry(Geometry());
        RigidbodyMassDistributionChanged();
        TransformChanged(kShapeParametersChanged | 3);
    }
    Collider::AwakeFromLoad(mode);
}

void SphereCollider::GetPositionAndRotation(const Transform& transform, Vector3f& position, Quaternionf& rotation) const
{
    GetPositionAndRotationUtility(transform, m_Center, position, rotation);
}

void SphereCollider::FetchPoseFromTransform()
{
    FetchPoseFromTransformUtility(m_Center);
}

void SphereCollider::TransformChanged(int mask)
{
    ShapeTransformChanged(mask);
}

template<class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Center, "m_Center", TransferMetaFlags(0x200000));
}
