#pragma once
// An effector that pushes every dynamic body touching its colliders away from a source point (a
// negative magnitude pulls), constant or falling off with distance linearly or with its square, and
// slows the bodies with linear and angular drag. The source is the effector's body origin (its
// transform's position without a body) or the centre of its touching fixture's bounds; the target
// the other body's centre of mass or the centre of its touching fixture's bounds. A body touching
// with several fixtures gets their records' mean force at their mean target. Main thread only.
#include "Runtime/Physics2D/Effector2D.h"

class PointEffector2D : public Effector2D
{
    TAVLO_DECLARE_OBJECT(PointEffector2D, Effector2D)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    PointEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PointEffector2D() override;

    void Reset() override;
    // Values out of range are clamped; a selection not known becomes 0, a force mode past the last
    // becomes inverse squared; a value that is not a number becomes the field's default.
    void CheckConsistency() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void BeginContactCallback(EffectorContact&) override {}
    void PreSolveContactCallback(EffectorContact&) override {}
    void ContactUpdateCallback(float dt) override;
    bool UseContactUpdate() const override { return true; }
    bool DesignedForTrigger() const override { return true; }
    bool DesignedForNonTrigger() const override { return false; }

    float GetForceMagnitude() const { return m_ForceMagnitude; }
    void SetForceMagnitude(float magnitude);
    float GetForceVariation() const { return m_ForceVariation; }
    void SetForceVariation(float variation);
    float GetDistanceScale() const { return m_DistanceScale; }
    void SetDistanceScale(float scale);
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    int GetForceSource() const { return m_ForceSource; }
    void SetForceSource(EffectorSelection2D source) { m_ForceSource = int(source); }
    int GetForceTarget() const { return m_ForceTarget; }
    void SetForceTarget(EffectorSelection2D target) { m_ForceTarget = int(target); }
    int GetForceMode() const { return m_ForceMode; }
    void SetForceMode(EffectorForceMode2D mode) { m_ForceMode = int(mode); }

    // The force of one record: along the source-to-target direction (unnormalised below the float
    // epsilon), divided by the scaled distance, raised to 1, once or twice by the mode.
    static Vector2f ForceFor(const Vector2f& source, const Vector2f& target, float magnitude, float distanceScale,
                             int mode);

private:
    void ClampStoredValues();

    float m_ForceMagnitude;
    float m_ForceVariation;
    float m_DistanceScale;
    int m_ForceSource;
    int m_ForceTarget;
    int m_ForceMode;
    float m_Drag;
    float m_AngularDrag;
    Rand m_Random{0};
};
