#pragma once
// The 2D collider base: owns the solver fixtures of its shape, hangs them on the nearest usable
// rigid body up the hierarchy (else on the world's ground body) through the collider-to-body
// matrix, gives them their material, density, trigger flag and owner, and rebuilds them when what
// shapes them changes. The shape classes only build their solver shapes in body space. Main thread
// only; never while the world steps.
#include <cmath>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class b2Body;
class b2Fixture;
class Effector2D;
class b2Shape;
struct b2FixtureDef;
class PhysicsMaterial2D;
class Polygon2D;
class Rigidbody2D;
struct RaycastHit2D;

// Vectors this close to the stored ones count as unchanged.
constexpr float kColliderVectorEpsilon2D = 0.00001f;
inline bool DiffersFromStored2D(const Vector2f& value, const Vector2f& stored)
{
    const float dx = value.x - stored.x, dy = value.y - stored.y;
    return dx * dx + dy * dy > kColliderVectorEpsilon2D * kColliderVectorEpsilon2D;
}
inline bool IsFiniteVector2D(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

class Collider2D : public Behaviour
{
    TAVLO_DECLARE_OBJECT(Collider2D, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum ErrorState
    {
        kNoError = 0,
        kShapeNotBuilt = 1,
        kSomePolygonsDropped = 2
    };

    Collider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Collider2D() override;
    void MainThreadCleanup() override;

    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Builds the shape's fixtures (nothing when the collider has some or cannot have any).
    virtual void CreateInternal(Rigidbody2D* excluded) = 0;
    // Box, edge and polygon colliders adopt the outline.
    virtual void SetPolygon2D(Polygon2D*) {}

    // The one rebuild path: fixtures destroyed (records kept as rebuilt when preserving) and built
    // again, leaving out the excluded rigid body when the body is chosen.
    void RecreateCollider(bool preserveCollisions, Rigidbody2D* excluded);
    void Cleanup(bool preserveCollisions);
    // Turns the built shapes (or def's one shape) into fixtures on body.
    void FinalizeCreate(const Matrix4x4f& matrix, b2FixtureDef& def, b2Body* body,
                        const dynamic_array<b2Shape*>* shapes = nullptr);
    // The body the fixtures hang on and the shape's matrix in its space; false, with neither set,
    // when the collider has no place to stand (no game object, inactive, or no transform).
    bool CalculateColliderTransformation(b2Body*& body, Matrix4x4f& matrix, Rigidbody2D* excluded) const;
    // The world went away with the fixtures: only the pointers are dropped.
    void ForgetFixtures();

    void TransformChanged(int mask);
    void LayerChanged();
    void RecalculateContacts() { LayerChanged(); }
    void WakeAllBodyContacts();

    b2Body* GetAttachedBody() const;
    Rigidbody2D* GetAttachedRigidbody(bool allowSearch) const;
    int GetShapeCount() const { return int(m_Fixtures.size()); }
    const dynamic_array<b2Fixture*>& GetFixtures() const { return m_Fixtures; }
    int GetErrorState() const { return m_ErrorState; }
    const Matrix4x4f& GetColliderTransformation() const { return m_ColliderTransformation; }

    float GetDensity() const { return m_Density; }
    void SetDensity(float density);
    const PPtr<PhysicsMaterial2D>& GetMaterial() const { return m_Material; }
    void SetMaterial(const PPtr<PhysicsMaterial2D>& material);
    void UpdateColliderMaterialState();
    void UpdateColliderDensityState(Rigidbody2D* body);
    float GetFriction() const;
    float GetBounciness() const;
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger);
    bool GetUsedByEffector() const { return m_UsedByEffector; }
    void SetUsedByEffector(bool used) { m_UsedByEffector = used; }
    const Vector2f& GetOffset() const { return m_Offset; }
    void SetOffset(const Vector2f& offset);
    // The effector of the collider's object, kept as effectors are added and removed and when the
    // collider is awoken. A change drops the previous effector's records of this collider, whose
    // contacts would otherwise end unseen by it.
    Effector2D* GetEffector() const { return m_Effector; }
    void SetEffector(Effector2D* effector);
    // The first effector among the object's components, or null.
    Effector2D* FindEffector() const;

    // The union of the fixtures' boxes (without skin) in x and y at the transform's z; without
    // fixtures the transform's position with no size.
    AABB GetBounds() const;
    bool OverlapPoint(const Vector2f& point) const;
    // A ray from the offset point in the world, this collider ignored and colliders holding the
    // start reported: at most n hits, nearest first.
    int Raycast(const Vector2f& direction, float distance, int layerMask, float minDepth, float maxDepth,
                RaycastHit2D* hits, int n);
    // The collider's shapes swept along the direction against the layers its own layer collides with.
    int Cast(const Vector2f& direction, float distance, bool ignoreSiblings, RaycastHit2D* hits, int n);
    bool IsTouching(Collider2D* other) const;
    bool IsTouchingLayers(int layerMask) const;

protected:
    // The resolved friction and bounciness: the collider's material, the rigid body's, the
    // settings' default, else 0.4 and 0.
    void GetColliderMaterialState(float& friction, float& bounciness) const;
    void SetErrorState(int state) { m_ErrorState = state; }

    float m_Density;
    PPtr<PhysicsMaterial2D> m_Material;
    bool m_IsTrigger;
    bool m_UsedByEffector;
    Vector2f m_Offset;

private:
    // An active game object that has a transform: only then do the collider's fixtures exist.
    bool HasActivePlace() const;

    dynamic_array<b2Fixture*> m_Fixtures;
    Matrix4x4f m_ColliderTransformation;
    Vector3f m_BodyScale = Vector3f(1.0f, 1.0f, 1.0f);
    int m_ErrorState = kNoError;
    Effector2D* m_Effector = nullptr;
};

// The solver angle of a 2D body's transform rotation (see QuaternionToAngle2D) as the rotation
// matrix that takes it out: R(-angle).
Matrix4x4f RemoveBodyTwist2D(float angle);
