/*
 * Gives a collider its PhysX shape from a mesh, using either the kit mesh shared through that mesh
 * or one cooked privately for this collider. Create gets the kit mesh from ExtractMeshGeometry,
 * and CreateShape wraps it in a shape or refuses it with a deferred error. ScaleChanged takes the
 * same first step but swaps the geometry of the existing shape. m_UsesSharedMesh records which
 * kind the shape holds, and Cleanup relies on it to release private meshes only. Setters that need
 * a new shape go through ReCreateIfActive.
 */
#include "Runtime/Physics/MeshCollider.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/MeshCooking.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Renderers/MeshFilter.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(MeshCollider, "MeshCollider", "", 64, kClassNone, &MeshCollider::InitializeClass,
                                 nullptr, nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(MeshCollider)

namespace
{
const float kMinimumSkinWidth = 1e-20f;
const float kMaximumSkinWidth = 3.4028233e38f;
const char kConcaveTrigger[] = "Triggers on concave MeshColliders are not supported";
const char kNonKinematicError[] =
    "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Tavlo 5.\nIf you want to use a "
    "non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component.";
const char kTriggerError[] =
    "Non-convex MeshCollider cannot be used as a trigger in Tavlo 5.\nIf you want to use this mesh as a trigger you "
    "have to make the MeshCollider convex.";

float ClampSkinWidth(float width)
{
    // A width that is not a number takes the smallest.
    return width > kMinimumSkinWidth ? std::min(width, kMaximumSkinWidth) : kMinimumSkinWidth;
}

// The handler calls plain functions with an untyped receiver, so this and the next one forward to
// the member. The cast relies on InitializeClass registering them for MeshCollider.
void OnDidDeleteMesh(void* receiver, int, MessageData&)
{
    static_cast<MeshCollider*>(receiver)->DidDeleteMesh();
}

void OnDidModifyMesh(void* receiver, int, MessageData&)
{
    static_cast<MeshCollider*>(receiver)->DidModifyMesh();
}

// The mesh a shape's geometry holds.
void* MeshOfGeometry(const physx::PxGeometry& geometry)
{
    if (geometry.type == physx::PxGeometryType::eCONVEXMESH)
        return geometry.convexMesh;
    if (geometry.type == physx::PxGeometryType::eTRIANGLEMESH)
        return geometry.triangleMesh;
    return nullptr;
}
} // namespace

void MeshCollider::InitializeClass()
{
    MessageHandler& handler = MessageHandler::Get();
    // A message with a negative identifier is not registered.
    if (MessageIdentifier::kDidDeleteMesh.messageID >= 0)
        handler.RegisterMessageCallback(TypeOf<MeshCollider>(), MessageIdentifier::kDidDeleteMesh, &OnDidDeleteMesh,
                                        MessageIdentifier::kDidDeleteMesh.parameterType);
    if (MessageIdentifier::kDidModifyMesh.messageID >= 0)
        handler.RegisterMessageCallback(TypeOf<MeshCollider>(), MessageIdentifier::kDidModifyMesh, &OnDidModifyMesh,
                                        MessageIdentifier::kDidModifyMesh.parameterType);
}

MeshCollider::MeshCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode), m_MeshUser(this)
{
    m_ErrorEntry.collider = this;
    m_ErrorEntry.warning = false;
}

MeshCollider::~MeshCollider()
{
    // The main-thread clean-up has taken the entry out already: a batch delete runs this on a thread
    // of its own, which must not reach for the physics manager.
    if (m_ErrorEntry.linked)
        UnlinkErrorEntry();
}

// The entry is a member of the collider, so it has to leave the manager's list before the
// collider's memory goes. Without a manager there is no list to leave.
void MeshCollider::UnlinkErrorEntry()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RemoveDeferredMessage(m_ErrorEntry);
}

void MeshCollider::UnlinkLists()
{
    m_MeshUser.Clear();
    if (m_NonConvexBody != nullptr)
        m_NonConvexBody->RemoveNonConvexMesh(*this);
    // Cleared so that a second call, from Cleanup or MainThreadCleanup, doesn't take the collider
    // out of the body again.
    m_NonConvexBody = nullptr;
}

// Meant for private meshes only: callers look at m_UsesSharedMesh first, since a shared kit mesh
// isn't this collider's to release. Geometry of another type releases nothing.
void MeshCollider::ReleaseMeshOf(const physx::PxGeometry& geometry) const
{
    if (geometry.type == physx::PxGeometryType::eCONVEXMESH)
        ReleaseNxConvexMesh(geometry.convexMesh);
    else if (geometry.type == physx::PxGeometryType::eTRIANGLEMESH)
        ReleaseNxTriangleMesh(geometry.triangleMesh);
}

void MeshCollider::MainThreadCleanup()
{
    UnlinkLists();
    UnlinkErrorEntry();
    Collider::MainThreadCleanup();
}

void MeshCollider::Cleanup()
{
    UnlinkLists();
    UnlinkErrorEntry();
    if (m_Shape != nullptr && !m_UsesSharedMesh)
    {
        // The private mesh goes with its shape, after the shape has let go of it.
        const physx::PxGeometry geometry = m_Shape->getGeometry();
        Collider::Cleanup();
        ReleaseMeshOf(geometry);
    }
    else
        Collider::Cleanup();
    m_NeedsRebuild = false;
}

// A non-null result is a kit mesh that belongs to this collider alone.
void* MeshCollider::GetNonSharedMesh() const
{
    if (m_Shape == nullptr || m_UsesSharedMesh)
        return nullptr;
    return MeshOfGeometry(m_Shape->getGeometry());
}

bool MeshCollider::IsScaleBakingRequired() const
{
    const Transform& transform = *GetGameObject().QueryComponentTransform();
    if ((transform.GetTransformType() & 2) == 0)
        return false;
    const Matrix3x3f m = transform.GetWorldScale();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            // A plain scale along the axes can go into the shape's mesh scale, so a diagonal of
            // (2, 1, 3) needs no baking. A negative diagonal element does, and so does a shear
            // such as 0.02 off the diagonal. The negated test sends not a number off the diagonal
            // to baking as well.
            const float value = m.Get(row, column);
            if (row == column ? value < 0.0f : !(std::fabs(value) <= 0.01f))
                return true;
        }
    return false;
}

void* MeshCollider::ExtractMeshGeometry(Vector3f& scale)
{
    Mesh* mesh = m_Mesh;
    // With no vertices or primitives there is nothing to build from. On a null result scale may be
    // left unwritten, so callers test the mesh before using it.
    if (mesh == nullptr || mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0)
        return nullptr;
    const Transform& transform = *GetGameObject().QueryComponentTransform();
    const uint32_t type = transform.GetTransformType();
    const Matrix3x3f m = transform.GetWorldScale();
    // Kept for SetSkinWidth, which rebuilds only when the width differs from the one last used
    // here.
    if (m_InflateMesh)
        m_SkinWidthAtLastInflate = m_SkinWidth;
    void* remembered = m_Shape != nullptr && !m_UsesSharedMesh ? MeshOfGeometry(m_Shape->getGeometry()) : nullptr;
    void* result = nullptr;
    bool shared = false;
    if (m_InflateMesh || IsScaleBakingRequired() || HasCollisionVertexDataChanged(*mesh))
    {
        // Only a private mesh needs readable vertices; the shared branch doesn't ask. Leaving here
        // keeps m_UsesSharedMesh as it was, so it still describes the shape in place.
        if (!mesh->CanAccessFromScript())
        {
            ErrorStringObject("This MeshCollider requires the mesh to be marked as readable in order to be usable "
                              "with the given transform.",
                              GetInstanceID());
            return nullptr;
        }
        result = CreatePxMeshFromTavloMesh(*mesh, m_Convex, m_InflateMesh, Matrix4x4f(m), type, m_SkinWidth);
        // The world matrix went into the cooking, so the shape's own scale has to be 1 or it would
        // be applied twice. A diagonal of (-1, 1, 1) ends up here, while (2, 1, 3) with nothing
        // else to bake keeps the shared mesh and passes its scale on below.
        scale = Vector3f(1.0f, 1.0f, 1.0f);
    }
    else
    {
        scale = Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
        result = m_Convex ? static_cast<void*>(GetSharedPxConvexMesh(*mesh)) : GetSharedPxMesh(*mesh);
        shared = true;
    }
    if (result == nullptr)
        return nullptr;
    // Written only once a mesh is in hand. After a failure the flag must go on describing the
    // present shape's mesh, because Cleanup decides by it what to release.
    m_UsesSharedMesh = shared;
    if (remembered != nullptr)
        ReleaseMeshOf(m_Shape->getGeometry());
    return result;
}

void MeshCollider::Create(const Rigidbody* ignore)
{
    if (m_Shape != nullptr)
        Cleanup();
    // Records what this build is made from, for SetSharedMesh and SetInflateMesh to compare with.
    // It is written ahead of the extraction, so a failed build counts as well.
    m_MeshOfShape = m_Mesh.GetInstanceID();
    m_InflateAtLastBuild = m_InflateMesh;
    Vector3f scale;
    void* mesh = ExtractMeshGeometry(scale);
    // Returns before m_NeedsRebuild is cleared: if it was set and there was no shape to clean up,
    // SetSharedMesh with the same mesh still tries again.
    if (mesh == nullptr)
        return;
    if (Mesh* source = m_Mesh)
        source->GetObjectUsers().AddUser(m_MeshUser);
    CreateShape(mesh, ignore, scale);
    m_NeedsRebuild = false;
}

void MeshCollider::CreateShape(void* mesh, const Rigidbody* ignore, const Vector3f& scale)
{
    // A new attempt withdraws the error that an earlier one may have queued.
    UnlinkErrorEntry();
    const physx::PxMeshScale meshScale(physx::PxVec3(scale.x, scale.y, scale.z), physx::PxQuat());
    if (m_Convex)
    {
        FinalizeCreate(physx::PxGeometry::convex(static_cast<physx::PxConvexMesh*>(mesh), meshScale), ignore);
        return;
    }
    const char* error = nullptr;
    // Only a concave mesh gets this far. The body is told of it even when the shape is refused
    // below, and m_NonConvexBody remembers which body UnlinkLists has to take it from.
    if (Rigidbody* body = FindNewAttachedRigidbody(ignore))
    {
        body->AddNonConvexMesh(*this);
        m_NonConvexBody = body;
        if (!body->GetIsKinematic())
            error = kNonKinematicError;
    }
    // The first error wins: a concave trigger on a non-kinematic body reports the body, not the
    // trigger.
    if (error == nullptr && GetIsTrigger())
        error = kTriggerError;
    if (error != nullptr)
    {
        // No shape holds a private mesh that was cooked for it.
        if (!m_UsesSharedMesh)
            ReleaseMeshOf(m_Convex
                              ? physx::PxGeometry::convex(static_cast<physx::PxConvexMesh*>(mesh), meshScale)
                              : physx::PxGeometry::triangles(static_cast<physx::PxTriangleMesh*>(mesh), meshScale));
        // The report waits in the manager's list instead of being logged at once, so a later
        // CreateShape or Cleanup can still withdraw it.
        m_ErrorEntry.text = error;
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->AddDeferredMessage(m_ErrorEntry);
        return;
    }
    FinalizeCreate(physx::PxGeometry::triangles(static_cast<physx::PxTriangleMesh*>(mesh), meshScale), ignore);
}

// Changes the geometry in place, so the shape itself survives a change of scale. When no mesh can
// be had, the shape keeps its old geometry and a warning is logged.
void MeshCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    Vector3f scale;
    void* mesh = ExtractMeshGeometry(scale);
    if (mesh == nullptr)
    {
        WarningStringObject("Setting scale failed, ignoring request. Please check all scaling axes are non-zero.",
                            GetInstanceID());
        return;
    }
    const physx::PxMeshScale meshScale(physx::PxVec3(scale.x, scale.y, scale.z), physx::PxQuat());
    const physx::PxGeometry geometry =
        m_Convex ? physx::PxGeometry::convex(static_cast<physx::PxConvexMesh*>(mesh), meshScale)
                 : physx::PxGeometry::triangles(static_cast<physx::PxTriangleMesh*>(mesh), meshScale);
    if (geometry.type != m_Shape->getGeometry().type || !geometry.isValid())
        return;
    m_Shape->setGeometry(geometry);
}

void MeshCollider::TransformChanged(int mask)
{
    Collider::TransformChanged(mask);
    // A collider left without a shape, for instance because its mesh couldn't be used with the
    // former scale, gets another try whenever its transform changes.
    if (m_Shape == nullptr)
    {
        if (IsActiveAndEnabled())
            Create(nullptr);
        return;
    }
    // The geometry is renewed before the pose and the mass distribution, so that the mass is
    // worked out from the new size.
    if (mask & 0x8)
        ScaleChanged();
    Rigidbody* body = GetRigidbody();
    if (body == nullptr)
    {
        FetchPoseFromTransform();
        return;
    }
    physx::PxTransform pose;
    // A shape on a body is posed relative to that body's transform, which can belong to another
    // game object than the collider's.
    if (GetRelativePositionAndRotation(*body->GetGameObject().QueryComponentTransform(), pose))
        SetShapeLocalPoseAndWakeUpActor(*m_Shape, *m_Shape->getActor(), pose);
    // Moving a collider on the body's own object doesn't shift it within the body, so the mass is
    // left alone. A new scale, or a collider on another object, can change the distribution.
    if ((mask & 0x8) != 0 || body->GetGameObjectPtr() != GetGameObjectPtr())
        RigidbodyMassDistributionChanged();
}

// ---- settings

void MeshCollider::ReCreateIfActive()
{
    // The transform is checked because Create reads the scale from it. For an inactive object the
    // setting is only stored, and the next Create uses it.
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive() &&
        GetGameObject().QueryComponentTransform() != nullptr)
        Create(nullptr);
}

void MeshCollider::SetConvex(bool convex)
{
    // Together with SetIsTrigger this keeps a trigger convex, so order matters: call
    // SetConvex(true) before SetIsTrigger(true), and SetIsTrigger(false) before SetConvex(false).
    if (!convex && GetIsTrigger())
    {
        ErrorStringObject(kConcaveTrigger, GetInstanceID());
        return;
    }
    m_Convex = convex;
    ReCreateIfActive();
}

void MeshCollider::SetIsTrigger(bool trigger)
{
    if (trigger && !m_Convex)
    {
        ErrorStringObject(kConcaveTrigger, GetInstanceID());
        return;
    }
    Collider::SetIsTrigger(trigger);
}

void MeshCollider::SetSharedMesh(PPtr<Mesh> mesh)
{
    // Compared with the mesh of the last build, not with m_Mesh: AwakeFromLoad passes m_Mesh
    // itself, which loading has already replaced.
    if (mesh.GetInstanceID() == m_MeshOfShape && !m_NeedsRebuild)
        return;
    m_Mesh = mesh;
    ReCreateIfActive();
}

void MeshCollider::SetInflateMesh(bool inflate)
{
    m_InflateMesh = inflate;
    // A concave collider only stores the flag here, and a later build reads it.
    if (m_Convex && inflate != m_InflateAtLastBuild)
        ReCreateIfActive();
}

void MeshCollider::SetSkinWidth(float width)
{
    m_SkinWidth = ClampSkinWidth(width);
    // Exact comparison works because the remembered width is a copy of an m_SkinWidth. A width of
    // 0 is first raised to 1e-20, so setting 0 twice inflates only once.
    if (m_Convex && m_InflateMesh && m_SkinWidth != m_SkinWidthAtLastInflate)
        ReCreateIfActive();
}

void MeshCollider::Reset()
{
    Collider::Reset();
    m_Convex = false;
    m_InflateMesh = false;
    m_SkinWidth = 0.01f;
    // Makes the next SetSharedMesh rebuild even when it gets the mesh of the last build, since the
    // other settings have just changed.
    m_NeedsRebuild = true;
    // A mesh collider added beside a mesh filter takes the filter's mesh.
    if (GetGameObjectPtr() != nullptr)
        if (const MeshFilter* filter = GetGameObject().QueryComponent<MeshFilter>())
            m_Mesh = filter->GetSharedMesh();
}

void MeshCollider::CheckConsistency()
{
    Collider::CheckConsistency();
    m_SkinWidth = ClampSkinWidth(m_SkinWidth);
}

void MeshCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        // Loading writes the fields directly, past the setters, so the existing shape is asked
        // what it was built as. If SetConvex rebuilds, m_MeshOfShape is up to date and the
        // SetSharedMesh below stops early.
        const bool shapeConvex = m_Shape->getGeometry().type == physx::PxGeometryType::eCONVEXMESH;
        if (m_Convex != shapeConvex)
            SetConvex(m_Convex);
        SetSharedMesh(m_Mesh);
        SetSkinWidth(m_SkinWidth);
    }
    Collider::AwakeFromLoad(mode);
}

template<class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Transfer(m_InflateMesh, "m_InflateMesh");
    // Closes the run of flags before the float. The order of the fields and the alignment are part
    // of the stored layout, so moving a line changes how existing data reads.
    transfer.Align();
    transfer.Transfer(m_SkinWidth, "m_SkinWidth");
    transfer.Transfer(m_Mesh, "m_Mesh");
}
