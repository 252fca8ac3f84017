#pragma once
// An effector that pushes every dynamic body touching its colliders along one direction (an angle
// relative to the effector's rotation, or to the world), with a magnitude that may vary at random
// between steps, and slows the bodies with linear and angular drag. The force acts at the body's
// centre of mass or at the centre of the touching fixtures' bounds. Main thread only.
#include "Runtime/Physics2D/Effector2D.h"

class AreaEffector2D : public Effector2D
{
    TAVLO_DECLARE_OBJECT(AreaEffector2D, Effector2D)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    AreaEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AreaEffector2D() override;

    static void InitializeClass();

    void Reset() override;
    // Values out of range are clamped; a force target not known becomes the body; a value that is
    // not a number becomes the field's default.
    void CheckConsistency() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void BeginContactCallback(EffectorContact&) override {}
    void PreSolveContactCallback(EffectorContact&) override {}
    void ContactUpdateCallback(float dt) override;
    bool UseContactUpdate() const override { return true; }
    bool DesignedForTrigger() const override { return true; }
    bool DesignedForNonTrigger() const override { return false; }

    bool GetUseGlobalAngle() const { return m_UseGlobalAngle; }
    void SetUseGlobalAngle(bool global) { m_UseGlobalAngle = global; }
    float GetForceAngle() const { return m_ForceAngle; }
    void SetForceAngle(float angle);
    float GetForceMagnitude() const { return m_ForceMagnitude; }
    void SetForceMagnitude(float magnitude);
    float GetForceVariation() const { return m_ForceVariation; }
    void SetForceVariation(float variation);
    int GetForceTarget() const { return m_ForceTarget; }
    void SetForceTarget(EffectorSelection2D target) { m_ForceTarget = int(target); }
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);

    // The force one update would give, before the draw's variation: along the angle (world or
    // rotated with the effector).
    Vector2f ForceDirection() const;

private:
    void ClampStoredValues();

    bool m_UseGlobalAngle;
    float m_ForceAngle;
    float m_ForceMagnitude;
    float m_ForceVariation;
    int m_ForceTarget;
    float m_Drag;
    float m_AngularDrag;
    Rand m_Random{0};
};
