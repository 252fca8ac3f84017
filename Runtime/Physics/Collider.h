#pragma once
// Collider (persistent class 56, abstract): the component that gives a game object a physics shape.
// While its game object is active and it is enabled it owns exactly one shape of the kit, on the
// dynamic actor of the nearest active Rigidbody of its game object or of an ancestor, or else on a
// static actor of its own. It keeps the shape's flags, filter data, material, contact offset and
// pose in step with its settings and the transform; the concrete shapes (BoxCollider, ...) supply
// the geometry and its pose.
//
// Filter data of the shape: word0 the collision-report bits of the supported messages and the layer
// in bits 0-7; words 1 and 3 the low and high halves of the collider's address; word2 the actor
// kind (1 static, 2 dynamic), 4 or 12 for continuous detection and 0x10 when collision is off.
// The shape's user data is its collider; a dynamic actor's user data is its Rigidbody, a static
// actor's null. Main thread.
#include <cstdint>
#include <vector>

#include "Kits/PhysX/PxPhysicsAPI.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Physics/PhysicsManager.h"

class PhysicMaterial;
class Rigidbody;
class Transform;

class Collider : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(Collider, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    // Bit of a transform-change mask meaning "the collider's own shape parameters changed".
    enum : int
    {
        kShapeParametersChanged = int(0x80000000u)
    };

    Collider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Collider() override;

    static void InitializeClass();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsTrigger() const { return true; }
    virtual void SetIsTrigger(bool trigger);
    virtual bool GetIsTrigger() const { return m_IsTrigger; }
    // The body that carries the shape (read through the shape's actor), or null.
    virtual Rigidbody* GetRigidbody() const;
    // Builds the geometry and calls FinalizeCreate; an existing shape is cleaned up first.
    virtual void Create(const Rigidbody* ignore) = 0;
    // Rebuilds the geometry for the transform's current world scale.
    virtual void ScaleChanged() = 0;
    virtual void Cleanup();
    virtual void ReCreate();
    virtual void CreatePhysXObjIfNeeded();
    // The shape's world pose without scale.
    virtual void GetPositionAndRotation(const Transform& transform, Vector3f& position, Quaternionf& rotation) const;
    virtual void TransformChanged(int mask);
    // The pose of the collider's own static actor from the transform.
    virtual void FetchPoseFromTransform();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SupportedMessagesDidChange(int mask) override;
    void Deactivate(DeactivateOperation operation) override;
    bool HasEnabled() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    physx::PxShape* GetShape() const { return m_Shape; }
    // The world box around the shape (a point at the transform's position without one).
    virtual AABB GetBounds() const;
    // The point of the bounds nearest to point, and its squared distance.
    void ClosestPointOnBounds(const Vector3f& point, Vector3f& closest, float& sqrDistance) const;
    // The ray against this collider's shape alone (whatever its layer, trigger flag or body);
    // a ray that starts inside it misses.
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const;
    int GetMaterialInstanceID() const { return m_Material.instanceID; }
    // The kit material of the collider's physic material, or the SDK's default one.
    physx::PxMaterial* GetPxMaterial() const;
    void SetMaterial(int materialInstanceID);
    // The collider's own copy of its material (made on the first call and kept as its material),
    // for scripts that change it without touching the shared one; null when none could be made.
    PhysicMaterial* GetInstantiatedMaterial();
    float GetContactOffset() const { return m_ContactOffset; }
    void SetContactOffset(float offset);

    // Only this collider's list changes; the manager calls it both ways.
    void IgnoreCollision(Collider& other, bool ignore);
    bool ShouldIgnoreCollision(const Collider& other) const;
    void SetDisableCollision(bool disable);
    void SetupLayer();

    void RecreateCollider(const Rigidbody* ignore);
    void CreateWithoutIgnoreAttach();
    bool HasActorRigidbody() const;
    void RigidbodyMassDistributionChanged();
    // The nearest active body of this game object or its ancestors that is not ignore, or null.
    Rigidbody* FindNewAttachedRigidbody(const Rigidbody* ignore) const;
    // The shape's pose in the body's space; false (logged) when it is not finite.
    bool GetRelativePositionAndRotation(const Transform& bodyTransform, physx::PxTransform& pose) const;

    void SelfPointerToWords(uint32_t& low, uint32_t& high) const;
    static Collider* WordsToPointer(uint32_t low, uint32_t high);
    // Collision-report bits of word0 for a supported-message mask.
    static uint32_t ReportBitsForMessages(uint32_t mask);

protected:
    void FinalizeCreate(const physx::PxGeometry& geometry, const Rigidbody* ignore);
    // Shared pose operations of shapes with a local centre.
    void GetPositionAndRotationUtility(const Transform& transform, const Vector3f& center, Vector3f& position,
                                       Quaternionf& rotation) const;
    void FetchPoseFromTransformUtility(const Vector3f& center);
    // TransformChanged of the primitive shapes: geometry and pose follow the transform.
    void ShapeTransformChanged(int mask);
    bool IsActiveAndEnabled() const;
    void SetIsTriggerField(bool trigger) { m_IsTrigger = trigger; }
    // For a collider that stores its enabled flag without the base's other fields.
    bool& EnabledFieldForTransfer() { return m_Enabled; }

    physx::PxShape* m_Shape = nullptr;

private:
    void CreateShapeInternal(const physx::PxGeometry& geometry, physx::PxRigidActor& actor, int detectionMode,
                             bool collisionDisabled);
    void ApplyShapeFlags();

    PhysicMaterialReference m_Material;
    bool m_IsTrigger = false;
    bool m_Enabled = true;
    float m_ContactOffset = 0.0f;
    std::vector<Collider*> m_IgnoredColliders; // ascending by address
};

// Sets a shape's pose on its actor and wakes a simulated body it hangs on.
void SetShapeLocalPoseAndWakeUpActor(physx::PxShape& shape, physx::PxRigidActor& actor, const physx::PxTransform& pose);
