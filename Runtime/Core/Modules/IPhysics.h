#pragma once
// What the rest of the engine asks of the 3D physics module through its slot (GetIPhysics). The
// module sits above the meshes, so they reach it only through this interface; the slot is null when
// no physics module is present.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

namespace Tavlo
{
class Component;
}
class GameObject;
class Matrix4x4f;
class Mesh;
namespace physx
{
class PxHeightField;
struct PxHeightFieldDesc;
} // namespace physx
struct MonoObject;

class IPhysics
{
public:
    // Takes the colliders an overlap meets, one at a time.
    class IUserCollect
    {
    public:
        virtual ~IUserCollect() = default;
        virtual void Collect(Tavlo::Component& collider) = 0;
    };

    // What other systems need of a collider's shape: its kind, world centre and rotation, full
    // size and, for a mesh collider, its mesh.
    struct ColliderShape
    {
        enum Type
        {
            kMesh = 0,
            kBox = 1,
            kSphere = 2,
            kCapsule = 3
        };
        Tavlo::Component* collider = nullptr;
        int type = kMesh;
        Vector3f position = Vector3f(0.0F, 0.0F, 0.0F);
        Quaternionf rotation = Quaternionf(0.0F, 0.0F, 0.0F, 1.0F);
        Vector3f size = Vector3f(0.0F, 0.0F, 0.0F);
        Mesh* mesh = nullptr;
    };
    // A rigid body's pose and motion in world space.
    struct RigidBodyState
    {
        Vector3f position = Vector3f(0.0F, 0.0F, 0.0F);
        Quaternionf rotation = Quaternionf(0.0F, 0.0F, 0.0F, 1.0F);
        Vector3f velocity = Vector3f(0.0F, 0.0F, 0.0F);
        Vector3f angularVelocity = Vector3f(0.0F, 0.0F, 0.0F);
    };

    virtual ~IPhysics() = default;
    // Hands every collider a box (world centre, half extents, rotation) overlaps to the collector:
    // those on a layer of the mask, trigger shapes as the interaction says (0 the physics settings,
    // 1 never, 2 always). A module that does not answer meets nothing.
    virtual void OverlapBoxUserCollect(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation,
                                       uint32_t layerMask, int triggerInteraction, IUserCollect& collector)
    {
        (void)center, (void)halfExtents, (void)rotation, (void)layerMask, (void)triggerInteraction, (void)collector;
    }
    // Fills shape for a sphere, box, capsule or mesh collider; false, shape untouched, for anything
    // else, null, or a mesh collider without a mesh.
    virtual bool GetCollisionShapeForCollider(Tavlo::Component* component, ColliderShape& shape)
    {
        (void)component, (void)shape;
        return false;
    }
    // Appends the colliders of the game object and its children (inactive ones when asked); without
    // includeDisabled the disabled ones are left out, which changes the order of the others.
    virtual void GetColliderComponentsInChildren(GameObject& go, bool includeInactive, bool includeDisabled,
                                                 dynamic_array<Tavlo::Component*>& colliders)
    {
        (void)go, (void)includeInactive, (void)includeDisabled, (void)colliders;
    }
    // Queries and setters on a rigid body component (the caller checks its type first); a module
    // that does not answer them reports a kinematic body at rest and sets nothing.
    virtual void SetRigidBodyState(Tavlo::Component& body, const RigidBodyState& state) { (void)body, (void)state; }
    virtual void GetRigidBodyState(Tavlo::Component& body, RigidBodyState& state) { (void)body, (void)state; }
    virtual Vector3f GetRigidBodyVelocity(Tavlo::Component&) { return Vector3f(0, 0, 0); }
    // The world's gravity; the default is that of a module without settings.
    virtual Vector3f GetGravity() { return Vector3f(0.0F, -9.81F, 0.0F); }
    virtual bool IsRigidBodyKinematic(Tavlo::Component&) { return true; }
    // Sets a capsule collider's height (the caller checks its type first).
    virtual void CapsuleColliderSetHeight(Tavlo::Component& capsule, float height) { (void)capsule, (void)height; }
    // The managed collision a script's collision message receives, made from the module's record of
    // one contact (the message's data), oriented for the side that receives it; null without one.
    virtual MonoObject* ConvertContactToMono(void*) { return nullptr; }
    // Instance identifiers of a collider's material and a mesh collider's mesh (0 for none).
    virtual int GetColliderMaterialInstanceID(Tavlo::Component& collider)
    {
        (void)collider;
        return 0;
    }
    virtual int GetColliderSharedMeshInstanceID(Tavlo::Component& meshCollider)
    {
        (void)meshCollider;
        return 0;
    }
    // A kit convex or triangle mesh cooked from a mesh under a transform, or null; and the cooked
    // bytes of a mesh for storing (emptied when it cannot be cooked).
    virtual void* CreateNxMeshFromTavloMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& transform,
                                            uint32_t transformType, float skinWidth)
    {
        (void)mesh, (void)convex, (void)inflate, (void)transform, (void)transformType, (void)skinWidth;
        return nullptr;
    }
    virtual void BakeNxMeshStreamFromTavloMesh(Mesh& mesh, bool convex, bool inflate, bool otherPlatform,
                                               dynamic_array<uint8_t>& bytes)
    {
        (void)mesh, (void)convex, (void)inflate, (void)otherPlatform;
        bytes.clear();
    }
    // A kit height field from a description, for a terrain's collider; null when the kit makes none
    // (no SDK, an unsound description). ReleaseHeightField lets go of the caller's hold.
    virtual void ReleaseHeightField(physx::PxHeightField&) {}
    virtual physx::PxHeightField* CreateNxHeightField(const physx::PxHeightFieldDesc&) { return nullptr; }
    // Release kit meshes made by this interface.
    virtual void ReleaseNxTriangleMesh(void* mesh) { (void)mesh; }
    virtual void ReleaseNxConvexMesh(void* mesh) { (void)mesh; }
    // A physics mesh made from bytes cooked by the physics kit (convex or triangle); null when the
    // bytes are not usable. The caller keeps ownership of the bytes.
    virtual void* CreateNxMeshFromNxStream(bool convex, const uint8_t* bytes, uint32_t size) = 0;
    // Frees a memory stream of cooked bytes the module handed out; null is allowed.
    virtual void DeleteMemoryStream(void* stream) { (void)stream; }
};
