#pragma once
// MeshCollider (persistent class 64): a Mesh as a convex hull or as a triangle mesh. Scale is the
// kit's mesh scale on the mesh's shared cooked mesh, or baked into a private cooked copy where the
// kit's scale cannot hold it (shear, a negative axis under non-uniform scale), for an inflated
// hull, or once the mesh's vertices changed after cooking. A triangle mesh collides only on a
// static actor or a kinematic body: on a dynamic body, or as a trigger, it has no shape and
// queues an error. Private cooked meshes live exactly as long as the shape. Main thread.
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/UserList.h"
#include "Runtime/Physics/Collider.h"

class Mesh;

class MeshCollider : public Collider
{
    TAVLO_DECLARE_OBJECT(MeshCollider, Collider)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kVersion = 2
    };

    MeshCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MeshCollider() override;

    static void InitializeClass();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SetIsTrigger(bool trigger) override;
    void Create(const Rigidbody* ignore) override;
    void ScaleChanged() override;
    void Cleanup() override;
    void TransformChanged(int mask) override;

    bool GetConvex() const { return m_Convex; }
    void SetConvex(bool convex);
    bool GetInflateMesh() const { return m_InflateMesh; }
    void SetInflateMesh(bool inflate);
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetSkinWidth(float width);
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    void SetSharedMesh(PPtr<Mesh> mesh);
    // The privately cooked mesh of the shape; null without a shape or when it uses the shared one.
    void* GetNonSharedMesh() const;
    bool UsesSharedMesh() const { return m_UsesSharedMesh; }
    bool IsScaleBakingRequired() const;
    // The kit mesh for the current mesh and transform, and the scale the shape is to apply to it.
    void* ExtractMeshGeometry(Vector3f& scale);
    void CreateShape(void* mesh, const Rigidbody* ignore, const Vector3f& scale);
    void DidDeleteMesh() { Cleanup(); }
    void DidModifyMesh() { m_NeedsRebuild = true; }
    // Called by a body that forgets its non-convex colliders.
    void ForgetNonConvexBody() { m_NonConvexBody = nullptr; }

private:
    void UnlinkLists();
    void UnlinkErrorEntry();
    void ReleaseMeshOf(const physx::PxGeometry& geometry) const;
    void ReCreateIfActive();

    bool m_Convex = false;
    bool m_InflateMesh = false;
    float m_SkinWidth = 0.01f;
    PPtr<Mesh> m_Mesh;
    int m_MeshOfShape = 0;
    bool m_UsesSharedMesh = false;
    bool m_InflateAtLastBuild = false;
    float m_SkinWidthAtLastInflate = 0.0f;
    bool m_NeedsRebuild = true;
    UserListNode m_MeshUser;
    Rigidbody* m_NonConvexBody = nullptr;
    DeferredColliderMessage m_ErrorEntry;
};
