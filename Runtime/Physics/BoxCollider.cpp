/*
 * Keeps a physics box in step with a local size and center and with the world scale of the
 * GameObject. Size and scale are folded into half extents, which Create and UpdateGeometry hand to
 * the shape, while the center travels separately through the pose update started by
 * TransformChanged. Setters store the value first and touch physics only if a shape exists. Two
 * warning messages are members of the collider and are queued with the physics manager, so they
 * are taken out of its queue before cleanup.
 */
#include "Runtime/Physics/BoxCollider.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Renderers/Renderer.h"

TAVLO_IMPLEMENT_CLASS(BoxCollider, "BoxCollider", "", 65, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)

namespace
{
const float kMinimumHalfExtent = 1.1920929e-7f; // 2^-23: the kit never gets an empty box
const char kNegativeScaleWarning[] =
    "BoxColliders does not support negative scale or size.\nThe effective box size has been forced positive and is "
    "likely to give unexpected collision geometry.\nIf you absolutely need to use negative scaling you can use the "
    "convex MeshCollider.";
const char kStaticBatchWarning[] =
    "BoxColliders created at Runtime does not work well with Statically Combined meshes.\nStatically Combined meshes "
    "cannot be expected to have the same size as the original Mesh.\nPlease either add the BoxColliders in the Editor "
    "or avoid setting the GameObject to Static.";
} // namespace

BoxCollider::BoxCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode)
{
    // The messages point back at this collider, and the manager is handed these members
    // themselves, so neither may remain queued once the collider is gone.
    m_NegativeScaleWarning.text = kNegativeScaleWarning;
    m_NegativeScaleWarning.collider = this;
    m_NegativeScaleWarning.warning = true;
    m_StaticBatchWarning.text = kStaticBatchWarning;
    m_StaticBatchWarning.collider = this;
    m_StaticBatchWarning.warning = true;
}

BoxCollider::~BoxCollider() = default;

// Callable whether or not a message is queued, and does nothing when there is no physics manager.
void BoxCollider::UnlinkWarnings()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
    {
        manager->RemoveDeferredMessage(m_NegativeScaleWarning);
        manager->RemoveDeferredMessage(m_StaticBatchWarning);
    }
}

void BoxCollider::Cleanup()
{
    UnlinkWarnings();
    Collider::Cleanup();
}

void BoxCollider::MainThreadCleanup()
{
    UnlinkWarnings();
    Collider::MainThreadCleanup();
}

// Sets the fields directly and leaves an existing shape alone; it keeps its old geometry until
// something calls UpdateGeometry.
void BoxCollider::Reset()
{
    Collider::Reset();
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
}

// A box added to an object fits what it draws.
void BoxCollider::SmartReset()
{
    Collider::SmartReset();
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && CalculateLocalAABB(GetGameObject(), bounds))
    {
        // The bounds hold half sizes: an extent of (0.5, 1, 2) gives a size of (1, 2, 4). The
        // setter refreshes geometry and mass; the center is written directly and pushed by the
        // single TransformChanged below.
        SetSize(bounds.m_Extent * 2.0f);
        m_Center = bounds.m_Center;
        if (m_Shape != nullptr)
            TransformChanged(kShapeParametersChanged | 3);
        PhysicsManager* manager = GetPhysicsManagerPtr();
        if (manager == nullptr)
            return;
        // Must follow SetSize, because recomputing the extents drops both warnings and would
        // discard one queued earlier. The explicit removal is still needed: SetSize returns early
        // when the size is unchanged.
        manager->RemoveDeferredMessage(m_StaticBatchWarning);
        const BaseRenderer* renderer = GetGameObject().QueryComponent<Renderer>();
        if (renderer != nullptr && m_Shape != nullptr && renderer->GetStaticBatchIndex() != 0)
            manager->AddDeferredMessage(m_StaticBatchWarning);
        return;
    }
    else
    {
        SetSize(Vector3f(1.0f, 1.0f, 1.0f));
        m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    }
    if (m_Shape != nullptr)
        TransformChanged(kShapeParametersChanged | 3);
}

// Computes half extents per axis as |scale * factor * size / 2|, raised to the minimum. With scale
// (2, 1, -1), factor 1 and size (1, 1, 1) the products are 1, 0.5 and -0.5, so the result is (1,
// 0.5, 0.5) and the negative scale warning is due. Without a GameObject the scale counts as 1.
Vector3f BoxCollider::GetGlobalExtents(const Vector3f& factor)
{
    Vector3f scale(1.0f, 1.0f, 1.0f);
    if (GetGameObjectPtr() != nullptr)
        scale = GetGameObject().QueryComponentTransform()->GetWorldScaleLossy();
    Vector3f half;
    bool forced = false;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float e = scale[axis] * factor[axis] * m_Size[axis] * 0.5f;
        const float a = std::fabs(e);
        // Written as a negated equality so that NaN counts as forced as well as negative values.
        // Zero compares equal, so a flat box gets the minimum without a warning.
        forced = forced || !(a == e);
        // A size that is not a number counts as the smallest box.
        half[axis] = a > kMinimumHalfExtent ? a : kMinimumHalfExtent;
    }
    // Clearing first makes the warning follow the current state: once scale and size are positive
    // again, a pending one disappears.
    UnlinkWarnings();
    if (forced && m_Shape != nullptr)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->AddDeferredMessage(m_NegativeScaleWarning);
    return half;
}

// Needs a GameObject; unlike GetGlobalExtents there is no fallback here.
Vector3f BoxCollider::GetGlobalCenter() const
{
    return GetGameObject().QueryComponentTransform()->TransformPoint(m_Center);
}

// Calling it again on a collider that has a shape cleans up the old one before building the new
// one.
void BoxCollider::Create(const Rigidbody* ignore)
{
    if (m_Shape != nullptr)
        Cleanup();
    const Vector3f half = GetGlobalExtents(Vector3f(1.0f, 1.0f, 1.0f));
    FinalizeCreate(physx::PxGeometry::box(physx::PxVec3(half.x, half.y, half.z)), ignore);
}

void BoxCollider::UpdateGeometry()
{
    if (m_Shape == nullptr)
        return;
    // The geometry is a local copy, so the new extents take effect only through setGeometry.
    physx::PxGeometry geometry = m_Shape->getGeometry();
    const Vector3f half = GetGlobalExtents(Vector3f(1.0f, 1.0f, 1.0f));
    geometry.halfExtents = physx::PxVec3(half.x, half.y, half.z);
    m_Shape->setGeometry(geometry);
}

// World scale is baked into the half extents, so a scale change means computing them again.
void BoxCollider::ScaleChanged()
{
    UpdateGeometry();
}

void BoxCollider::SetSize(const Vector3f& size)
{
    if (size.x == m_Size.x && size.y == m_Size.y && size.z == m_Size.z)
        return;
    m_Size = size;
    if (m_Shape == nullptr)
        return;
    UpdateGeometry();
    // Comes after UpdateGeometry so the mass distribution is worked out from the new box.
    RigidbodyMassDistributionChanged();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    if (center.x == m_Center.x && center.y == m_Center.y && center.z == m_Center.z)
        return;
    m_Center = center;
    // The center shifts the shape's pose but not its extents, so no geometry update is needed.
    if (m_Shape != nullptr)
        TransformChanged(kShapeParametersChanged | 3);
}

void BoxCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Loading writes the fields without going through the setters, so an existing shape gets size,
    // mass and pose pushed again before the base class wakes.
    if (m_Shape != nullptr)
    {
        UpdateGeometry();
        RigidbodyMassDistributionChanged();
        TransformChanged(kShapeParametersChanged | 3);
    }
    Collider::AwakeFromLoad(mode);
}

void BoxCollider::GetPositionAndRotation(const Transform& transform, Vector3f& position, Quaternionf& rotation) const
{
    GetPositionAndRotationUtility(transform, m_Center, position, rotation);
}

void BoxCollider::FetchPoseFromTransform()
{
    FetchPoseFromTransformUtility(m_Center);
}

void BoxCollider::TransformChanged(int mask)
{
    ShapeTransformChanged(mask);
}

template<class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The version has to be declared before the branch below can ask how old the data is.
    transfer.SetVersion(kVersion);
    transfer.Align();
    // Only SafeBinaryRead converts old data; other transfers compile just the current layout, so
    // they need no version query.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // Version 1 stored half extents: 0.5 on disk becomes a size of 1. Starting from the
            // current size means that a value the read leaves untouched comes back as the same
            // size.
            Vector3f extents = m_Size * 0.5f;
            transfer.Transfer(extents, "m_Extents", TransferMetaFlags(0x200000));
            m_Size = extents * 2.0f;
        }
        else
            transfer.Transfer(m_Size, "m_Size", TransferMetaFlags(0x200000));
    }
    else
        transfer.Transfer(m_Size, "m_Size", TransferMetaFlags(0x200000));
    // Streamed data carries no field names, so size before center is part of the format.
    transfer.Transfer(m_Center, "m_Center", TransferMetaFlags(0x200000));
}
