#pragma once
// SphereCollider (persistent class 135): a sphere of m_Radius about m_Center. Its radius scales by
// the largest absolute world scale (a sphere stays a sphere). Main thread.
#include "Runtime/Physics/Collider.h"

class SphereCollider : public Collider
{
    TAVLO_DECLARE_OBJECT(SphereCollider, Collider)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    SphereCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SphereCollider() override;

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

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    // The radius in world units (at least 1e-5): the radius times the largest axis of the world
    // scale, that scale first multiplied by factor; and the centre in world space.
    float GetGlobalRadius() const;
    float GetScaledRadius(const Vector3f& factor) const;
    // About the world centre with the world radius on every axis while the shape exists.
    AABB GetBounds() const override;
    Vector3f GetGlobalCenter() const;

private:
    physx::PxGeometry Geometry() const;

    float m_Radius = 0.5f;
    Vector3f m_Center = Vector3f(0.0f, 0.0f, 0.0f);
};
