#pragma once
// 2D joint components: Joint2D ties the Rigidbody2D of its own object to a connected body (or the
// ground) through one solver joint, made while the object is active and the joint enabled;
// AnchoredJoint2D adds an anchor on each body (the connected one configured from the poses when
// automatic). A joint with a finite break force or torque sits in the manager's break list: after a
// step whose reaction exceeds a limit it sends "OnJointBreak2D" and is destroyed.
// DistanceJoint2D keeps the anchors a distance apart (or at most that far: a rope); HingeJoint2D
// lets the bodies turn about a shared point, with a motor and angle limits. Main thread only.
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/PPtr.h"

class Rigidbody2D;
class b2Body;
class b2Joint;
struct b2JointDef;
struct b2Vec2;

// A motor's speed (degrees per second for the hinge) and the largest force (torque) it may use.
struct JointMotor2D
{
    float m_MotorSpeed = 0.0f;
    float m_MaximumMotorForce = 10000.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_MotorSpeed, "m_MotorSpeed");
        transfer.Transfer(m_MaximumMotorForce, "m_MaximumMotorForce");
    }
    static const char* GetTypeString() { return "JointMotor2D"; }
};

// Limits of the relative angle, in degrees, in either order.
struct JointAngleLimits2D
{
    float m_LowerAngle = 0.0f;
    float m_UpperAngle = 359.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LowerAngle, "m_LowerAngle");
        transfer.Transfer(m_UpperAngle, "m_UpperAngle");
    }
    static const char* GetTypeString() { return "JointAngleLimits2D"; }
};

// Limits of a slide, in world units along the axis; upper is never below lower.
struct JointTranslationLimits2D
{
    float m_LowerTranslation = 0.0f;
    float m_UpperTranslation = 0.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LowerTranslation, "m_LowerTranslation");
        transfer.Transfer(m_UpperTranslation, "m_UpperTranslation");
    }
    static const char* GetTypeString() { return "JointTranslationLimits2D"; }
};

// A wheel's suspension: a damped spring (hertz) along the axis at an angle (degrees).
struct JointSuspension2D
{
    float m_DampingRatio = 0.7f;
    float m_Frequency = 2.0f;
    float m_Angle = 90.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_DampingRatio, "m_DampingRatio");
        transfer.Transfer(m_Frequency, "m_Frequency");
        transfer.Transfer(m_Angle, "m_Angle");
    }
    static const char* GetTypeString() { return "JointSuspension2D"; }
};

// The relative angle a hinge, fixed or slider joint keeps over a re-creation that does not reset.
struct SavedReferenceAngle2D
{
    // The saved angle, else body B's angle less body A's.
    float Or(const b2Body* bodyA, const b2Body* bodyB) const;
    // Before the joint goes: reset forgets, otherwise the live joint's angle is kept.
    void Update(bool reset, bool hasJoint, float jointAngle)
    {
        if (reset)
            valid = false;
        else if (hasJoint)
        {
            angle = jointAngle;
            valid = true;
        }
    }
    float angle = 0.0f;
    bool valid = false;
};

class Joint2D : public Behaviour
{
    TAVLO_DECLARE_OBJECT(Joint2D, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    Joint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Joint2D() override;

    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void MainThreadCleanup() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Each joint type builds its solver definition and hands it to FinalizeCreateJoint.
    virtual void Create() = 0;
    // Destroys the solver joint; reset drops what a joint keeps over a re-creation.
    virtual void Cleanup(bool reset);
    // The own body is the solver joint's second body instead of its first.
    virtual bool SwapBodies() const { return false; }
    // False for a joint that always joins the ground: its connected body and collision flag stay.
    virtual bool UseConnectedBody() const { return true; }
    // Cleanup, then Create while the object is active and the joint enabled.
    void ReCreate(bool reset);
    // The solver world destroyed the joint with a body: the pointer is forgotten.
    void ForgetSolverJoint() { m_Joint = nullptr; }

    b2Joint* GetSolverJoint() const { return m_Joint; }
    PPtr<Rigidbody2D> GetConnectedBody() const { return m_ConnectedRigidBody; }
    void SetConnectedBody(PPtr<Rigidbody2D> body);
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetEnableCollision(bool enable);
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    // Negative limits are stored as 0; with both infinite the joint leaves the break list.
    void SetBreakForce(float force);
    void SetBreakTorque(float torque);
    void AddBreakLimitsUpdate();
    ListNode<Joint2D>& GetBreakLimitNode() { return m_BreakLimitNode; }
    // Zero without a solver joint or for a step below 0.0001.
    Vector2f GetReactionForce(float timeStep) const;
    float GetReactionTorque(float timeStep) const;

    // The own body's solver body (made on demand), and the connected one's or the ground's.
    b2Body* FetchBodyA() const;
    b2Body* FetchBodyB() const;

protected:
    static constexpr float kJointLimit = 1000000.0f;
    // The awake after animation wrote a field: animatable values reach a live joint in place.
    static constexpr int kAnimatedAwakeFromLoad = 16;
    // A value that is not a number is held at the low end, as no comparison with it holds.
    static float ClampJoint(float value, float low, float high)
    {
        return value >= low ? (value > high ? high : value) : low;
    }
    // Values read from a file, which no setter has seen: one that is not a number takes the field's
    // reset value, an infinite one the end of its range; a vector that is not finite is (0, 0).
    static float StoredClamp(float value, float reset, float low, float high);
    static Vector2f StoredFinite(const Vector2f& value);
    static JointMotor2D StoredMotor(const JointMotor2D& motor);
    // The x and y of a game object's lossy world scale.
    static Vector2f LossyScale2D(const GameObject& go);
    bool IsActiveAndEnabled() const;
    // The creation gate: an active object and, when one is named and found, an active connected one.
    bool CanCreate() const;
    void FinalizeCreateJoint(b2JointDef* def);
    Rigidbody2D* FindConnectedBody() const;

    b2Joint* m_Joint = nullptr;
    bool m_EnableCollision;
    PPtr<Rigidbody2D> m_ConnectedRigidBody;
    float m_BreakForce;
    float m_BreakTorque;
    // What m_ConnectedRigidBody held at the last awake or SetConnectedBody.
    int m_PreviousConnectedBody = 0;
    ListNode<Joint2D> m_BreakLimitNode{this};

private:
    // A limit that is not a number is none (+infinity); a negative one is 0.
    void ClampFields();
};

class AnchoredJoint2D : public Joint2D
{
    TAVLO_DECLARE_OBJECT(AnchoredJoint2D, Joint2D)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    AnchoredJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Joint2D(label, mode) {}

    void Reset() override;
    void CheckConsistency() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const Vector2f& GetAnchor() const { return m_Anchor; }
    virtual void SetAnchor(const Vector2f& anchor);
    const Vector2f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    virtual void SetConnectedAnchor(const Vector2f& anchor);
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    void SetAutoConfigureConnectedAnchor(bool flag);

protected:
    // The solver's local anchors on the first and second body (scaled by the objects' scales);
    // automatic configuration rewrites the connected anchor from the bodies' poses.
    void ConfigureAnchors(b2Vec2& anchorA, b2Vec2& anchorB);
    float ConfigureDistance(const b2Vec2& anchorA, const b2Vec2& anchorB) const;

    bool m_AutoConfigureConnectedAnchor;
    Vector2f m_Anchor;
    Vector2f m_ConnectedAnchor;

private:
    void ClampFields();
};

class DistanceJoint2D : public AnchoredJoint2D
{
    TAVLO_DECLARE_OBJECT(DistanceJoint2D, AnchoredJoint2D)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    DistanceJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

    void Reset() override;
    void CheckConsistency() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Create() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    float GetDistance() const { return m_Distance; }
    // Written into a live joint's length (a rope's maximum).
    void SetDistance(float distance);
    bool GetAutoConfigureDistance() const { return m_AutoConfigureDistance; }
    void SetAutoConfigureDistance(bool flag) { m_AutoConfigureDistance = flag; }
    // A rope: at most the distance apart. A change makes the joint again.
    bool GetMaxDistanceOnly() const { return m_MaxDistanceOnly; }
    void SetMaxDistanceOnly(bool flag);

private:
    void ClampFields();

    bool m_AutoConfigureDistance;
    float m_Distance;
    bool m_MaxDistanceOnly;
};

class HingeJoint2D : public AnchoredJoint2D
{
    TAVLO_DECLARE_OBJECT(HingeJoint2D, AnchoredJoint2D)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    HingeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

    void Reset() override;
    void CheckConsistency() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Create() override;
    // Keeps the reference angle over a re-creation unless reset.
    void Cleanup(bool reset) override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Stored clamped; the motor or limits are switched on and applied to a live joint.
    void SetMotor(const JointMotor2D& motor);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetLimits(const JointAngleLimits2D& limits);
    const JointAngleLimits2D& GetLimits() const { return m_AngleLimits; }
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool flag);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool flag);
    // Degrees and degrees per second; 0 without a solver joint.
    float GetJointAngle() const;
    float GetJointSpeed() const;
    float GetReferenceAngle() const;
    // 0 inactive, 1 at the lower limit, 2 at the upper, 3 equal limits.
    int GetLimitState() const;
    float GetMotorTorque(float timeStep) const;

private:
    void ClampFields();

    bool m_UseMotor;
    JointMotor2D m_Motor;
    bool m_UseLimits;
    JointAngleLimits2D m_AngleLimits;
    SavedReferenceAngle2D m_SavedReferenceAngle;
};
