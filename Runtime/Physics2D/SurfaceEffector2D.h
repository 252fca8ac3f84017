#pragma once
// An effector that makes its colliders conveyor surfaces: after every step each recorded contact
// pushes its other body along the contact's tangent towards a target speed (a fraction of the
// difference per step, scaled by the body's mass), at the body's centre of mass or at the contact
// point. Its contacts can lose their friction and bounce. Main thread only.
#include "Runtime/Physics2D/Effector2D.h"

class SurfaceEffector2D : public Effector2D
{
    TAVLO_DECLARE_OBJECT(SurfaceEffector2D, Effector2D)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    SurfaceEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SurfaceEffector2D() override;

    void Reset() override;
    // Values out of range are clamped; one that is not a number becomes the field's default.
    void CheckConsistency() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Friction and bounce off as set; otherwise the solver's mixed values stay.
    void BeginContactCallback(EffectorContact& contact) override;
    void PreSolveContactCallback(EffectorContact&) override {}
    void ContactUpdateCallback(float dt) override;
    bool UseContactUpdate() const override { return true; }
    bool DesignedForTrigger() const override { return false; }
    bool DesignedForNonTrigger() const override { return true; }

    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed);
    float GetSpeedVariation() const { return m_SpeedVariation; }
    void SetSpeedVariation(float variation);
    float GetForceScale() const { return m_ForceScale; }
    void SetForceScale(float scale);
    bool GetUseContactForce() const { return m_UseContactForce; }
    void SetUseContactForce(bool use) { m_UseContactForce = use; }
    bool GetUseFriction() const { return m_UseFriction; }
    // Rewrites the friction of every recorded contact at once.
    void SetUseFriction(bool use);
    bool GetUseBounce() const { return m_UseBounce; }
    // Rewrites the restitution of every recorded contact at once.
    void SetUseBounce(bool use);
    // Every recorded contact's friction and restitution: mixed when on, 0 when off.
    void UpdateFrictionBounceContacts();

private:
    void ClampStoredValues();

    float m_Speed;
    float m_SpeedVariation;
    float m_ForceScale;
    bool m_UseContactForce;
    bool m_UseFriction;
    bool m_UseBounce;
    Rand m_Random{0};
};
