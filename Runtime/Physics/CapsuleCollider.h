#pragma once
// CapsuleCollider (persistent class 136): a capsule of m_Radius and total height m_Height (caps
// included) along the transform's axis m_Direction (0 x, 1 y, 2 z) about m_Center. Its radius
// scales by the larger absolute world scale across the axis, its length by the one along it; the
// kit's capsules lie along their local x, so the shape is turned onto the axis. Main thread.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Physics/Collider.h"

class CapsuleCollider : public Collider
{
    TAVLO_DECLARE_OBJECT(CapsuleCollider, Collider)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    CapsuleCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CapsuleCollider() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void SmartReset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Create(const Rigidbody* ignore) override;
    void ScaleChanged() override;
    void GetPositionAndRotation(const Transform& transform, Vector3f& position, Quaternionf& rotation) const override;
    void TransformChanged(int mask) override;
    void FetchPoseFromTransform() override;
    // The world box around the capsule its settings give (the base's point without a shape).
    AABB GetBounds() const override;

    float GetRadius() const { return m_Radius; }
    // The live shape's radius changes; its length keeps the value of the last height or scale.
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    int GetDirection() const { return m_Direction; }
    // The shape turns onto the new axis; its radius and length follow at the next scale change.
    void SetDirection(int direction);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    // The radius and the cylinder's length in world units for the transform's scale times factor,
    // each at least 1e-5.
    void GetGlobalExtents(const Vector3f& factor, float& radius, float& length) const;
    Vector3f GetGlobalCenter() const;
    // The turn from the kit's x-axis capsule onto m_Direction.
    Quaternionf GetLocalRotation() const;
    // The capsule's world pose (centre and axis, without scale) on its own transform.
    Matrix4x4f CalculateTransform() const;

private:
    physx::PxGeometry Geometry() const;

    float m_Radius = 0.5f;
    float m_Height = 1.0f;
    int m_Direction = 1;
    Vector3f m_Center = Vector3f(0.0f, 0.0f, 0.0f);
};
