#pragma once
// BoxCollider (persistent class 65): a box of m_Size (full edge lengths) about m_Center, both in
// the transform's local space. The box is scaled per axis by the absolute lossy world scale of its
// own transform; scale never enters the shape's pose. Main thread.
#include "Runtime/Physics/Collider.h"

class BoxCollider : public Collider
{
    TAVLO_DECLARE_OBJECT(BoxCollider, Collider)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kVersion = 2
    };

    BoxCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BoxCollider() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void SmartReset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void Cleanup() override;
    void Create(const Rigidbody* ignore) override;
    void ScaleChanged() override;
    void GetPositionAndRotation(const Transform& transform, Vector3f& position, Quaternionf& rotation) const override;
    void TransformChanged(int mask) override;
    void FetchPoseFromTransform() override;

    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    // Half extents in world units for the transform's scale times factor, each at least 2^-23.
    // A negative or unusable size or scale of a live shape queues the negative-scale warning.
    Vector3f GetGlobalExtents(const Vector3f& factor);
    Vector3f GetGlobalCenter() const;

private:
    void UpdateGeometry();
    void UnlinkWarnings();

    Vector3f m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    DeferredColliderMessage m_NegativeScaleWarning;
    // Queued by SmartReset on a statically batched renderer: the batch no longer has the mesh's size.
    DeferredColliderMessage m_StaticBatchWarning;
};
