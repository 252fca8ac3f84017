#pragma once
// The 2D physics material asset: a collider's friction and bounciness, mixed by the solver per
// contact. Only its stored values and their clamps so far; colliders read it when they build.
#include "Runtime/Objects/NamedObject.h"

class PhysicsMaterial2D : public NamedObject
{
    TAVLO_DECLARE_OBJECT(PhysicsMaterial2D, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    PhysicsMaterial2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PhysicsMaterial2D() override;

    void Reset() override;
    void CheckConsistency() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float GetFriction() const { return m_Friction; }
    void SetFriction(float friction);
    float GetBounciness() const { return m_Bounciness; }
    void SetBounciness(float bounciness);

private:
    float m_Friction;
    float m_Bounciness;
};
