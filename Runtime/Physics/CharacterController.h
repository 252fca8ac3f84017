#pragma once
// CharacterController (persistent class 143): a collider that moves its game object kinematically
// with the physics kit's upright capsule controller instead of a simulated body. Scripts call Move
// (a displacement) or SimpleMove (a speed, with gravity); the controller slides along walls, climbs
// steps and slopes within its limits, sends "OnControllerColliderHit" for what it touched and
// writes the new position into the transform. It also takes the animator's root motion. One
// controller manager per physics scene owns every controller. Main thread.
#include "Runtime/Physics/Collider.h"

struct RootMotionData;
class CharacterController;

// The scene-query filter of one controller's sweeps: its own shape, shapes whose layers or
// colliders ignore it, and colliders on its own game object or beneath it are passed through.
class ControllerContactFilter : public physx::PxQueryFilterCallback
{
public:
    enum HitType : int
    {
        kNone = 0,
        kTouch = 1,
        kBlock = 2
    };
    void setCharacterControllerShape(physx::PxShape* shape) { m_Shape = shape; }
    HitType preFilter(const physx::PxFilterData& filterData, const physx::PxShape* shape,
                      const physx::PxRigidActor* actor, uint16_t hitFlags) const;
    HitType postFilter() const { return kBlock; }
    bool accept(const physx::PxShape& shape, const physx::PxRigidActor& actor) override;

private:
    physx::PxShape* m_Shape = nullptr;
};

class CharacterController : public Collider
{
    TAVLO_DECLARE_OBJECT(CharacterController, Collider)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum CollisionFlags : int
    {
        kCollidedSides = 1,
        kCollidedAbove = 2,
        kCollidedBelow = 4
    };

    CharacterController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CharacterController() override;

    static void InitializeClass();
    static void CreateControllerManager();
    static void CleanupControllerManager();
    static void UpdateControllerManager();
    // Controllers alive in the manager, for leak checks.
    static uint32_t GetControllerCount();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool SupportsMaterial() const override { return false; }
    bool SupportsTrigger() const override { return false; }
    void SetIsTrigger(bool trigger) override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // A stored size, limit or centre that is not finite takes its default, with an error.
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    void Create(const Rigidbody* ignore) override;
    void ScaleChanged() override;
    void Cleanup() override;
    void TransformChanged(int mask) override;

    int Move(const Vector3f& displacement);
    bool SimpleMove(const Vector3f& speed);
    bool IsGrounded() const { return (m_CollisionFlags & kCollidedBelow) != 0; }
    int GetCollisionFlags() const { return m_CollisionFlags; }
    Vector3f GetVelocity() const { return m_Velocity; }
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    float GetSlopeLimit() const { return m_SlopeLimit; }
    void SetSlopeLimit(float limit);
    float GetStepOffset() const { return m_StepOffset; }
    void SetStepOffset(float offset);
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetSkinWidth(float width);
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    void SetMinMoveDistance(float distance);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);
    bool GetEnableOverlapRecovery() const { return m_EnableOverlapRecovery; }
    void SetEnableOverlapRecovery(bool enable);
    // (radius, cylinder height) in world units.
    Vector2f GetGlobalExtents() const;
    Vector3f GetWorldCenterPosition() const;
    bool ArePropertiesValidExplainErrors() const;
    void ApplyRootMotionBuiltin(RootMotionData* motion);
    physx::PxController* GetController() const { return m_Controller; }

private:
    void CapsuleSize(float& radius, float& height) const;
    // False, with an error naming the setting, for a value that is not finite.
    bool IsFiniteSetting(float value, const char* name) const;

    float m_Height = 2.0f;
    float m_Radius = 0.3f;
    float m_SlopeLimit = 45.0f;
    float m_StepOffset = 0.3f;
    float m_SkinWidth = 0.08f;
    float m_MinMoveDistance = 0.001f;
    Vector3f m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    bool m_DetectCollisions = true;
    bool m_EnableOverlapRecovery = true;
    physx::PxController* m_Controller = nullptr;
    ControllerContactFilter m_ContactFilter;
    float m_FallSpeed = 0.0f;
    Vector3f m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_GroundedVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    int m_CollisionFlags = 0;
    double m_LastMoveTime = 0.0;
};

// The managed ControllerColliderHit a script's "OnControllerColliderHit" receives; null without the
// scripting classes.
MonoObject* ConvertControllerColliderHitToMono(CharacterController& controller, Collider* collider,
                                               const Vector3f& point, const Vector3f& normal,
                                               const Vector3f& moveDirection, float moveLength);
