// The physics module's registration: its interface is the engine's IPhysics, through which script
// messages get their managed collisions and other modules ask about gravity and bodies. The
// classes register themselves; the kit's objects are made by the physics manager's class hook.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Collision.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/MeshCooking.h"
#include "Runtime/Physics/PhysicsBatchQueries.h"
#include "Runtime/Physics/PhysicsBindings.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"

namespace
{
// The managed ContactPoint, field for field.
struct ManagedContactPoint
{
    // Elements are copied into the managed array as raw bytes, so the order and types here must
    // stay in step with the managed struct. With three-float vectors the size is 12 + 12 + 4 + 4 +
    // 4 = 36 bytes. The size check in ConvertContactToMono notices an added or removed field, but
    // not two fields of equal size that changed places.
    Vector3f point;
    Vector3f normal;
    int32_t thisColliderInstanceID;
    int32_t otherColliderInstanceID;
    float separation;
};

// Zero stands for no object, so a contact point can name a missing collider without a null access.
int InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// Stores value at the field of that name: references through the collector's barrier.
bool SetField(MonoObject* object, MonoClass* klass, const char* name, const void* value, size_t size, bool reference)
{
    // The field is looked up by name on each call. A name the managed class lacks writes nothing
    // and gives false, so the object keeps what its allocation put there.
    MonoClassField* field = scripting_class_get_field_from_name(klass, name);
    if (field == nullptr)
        return false;
    // The offset is counted from the start of the managed object, so it is added to the object's
    // own address.
    void* slot = reinterpret_cast<char*>(object) + scripting_field_get_offset(field);
    // For a reference, value is the address of the variable holding the MonoObject pointer, hence
    // the extra dereference, and size is not used. The barrier tells the collector of the new
    // reference, which a plain memcpy would hide from it.
    if (reference)
        scripting_gc_wbarrier_generic_store(slot, *static_cast<MonoObject* const*>(value));
    else
        memcpy(slot, value, size);
    return true;
}
} // namespace

// The receiver gets the other side's body and collider, the other side's velocity less its own and
// the contact points seen from its side (normals turned, this and other swapped on the second).
MonoObject* ConvertContactToMono(const Collision& collision)
{
    MonoImage* engine = GetEngineImage();
    MonoClass* collisionClass =
        engine != nullptr ? scripting_class_from_name(engine, "TavloEngine", "Collision") : nullptr;
    MonoClass* pointClass =
        engine != nullptr ? scripting_class_from_name(engine, "TavloEngine", "ContactPoint") : nullptr;
    // The loop below steps and writes by the native size. With a different managed element size
    // the copies would land across element borders or past the end, so the conversion gives null
    // instead.
    if (collisionClass == nullptr || pointClass == nullptr ||
        scripting_class_array_element_size(pointClass) != int(sizeof(ManagedContactPoint)))
        return nullptr;
    // One recorded collision serves both receivers. Not reversed, the receiver is side 0 and is
    // shown body and collider 1; reversed, it is side 1 and is shown body and collider 0.
    const bool reversed = collision.reversed;
    MonoObject* body = Scripting::ScriptingWrapperFor(reversed ? collision.rigidbody0 : collision.rigidbody1);
    MonoObject* collider = Scripting::ScriptingWrapperFor(reversed ? collision.collider0 : collision.collider1);
    // The record holds the velocity of side 0 less that of side 1. If side 0 moves at (3, 0, 0)
    // and side 1 rests, the record has (3, 0, 0): side 0 receives (-3, 0, 0) and side 1 receives
    // (3, 0, 0).
    const Vector3f relative = reversed ? collision.relativeVelocity : -collision.relativeVelocity;

    // A collision without contacts gets an array of length 0. If the array cannot be made, the
    // loop is skipped and the collision object is still built, with a null m_Contacts.
    MonoArray* contacts = scripting_array_new(pointClass, sizeof(ManagedContactPoint), collision.contacts.size());
    for (size_t i = 0; contacts != nullptr && i < collision.contacts.size(); ++i)
    {
        const ContactPoint& from = collision.contacts[i];
        ManagedContactPoint point;
        point.point = from.point;
        point.normal = reversed ? -from.normal : from.normal;
        point.thisColliderInstanceID = InstanceIDOf(reversed ? from.otherCollider : from.thisCollider);
        point.otherColliderInstanceID = InstanceIDOf(reversed ? from.thisCollider : from.otherCollider);
        point.separation = from.separation;
        // A plain copy is enough for an element, since it holds only numbers; the colliders are
        // stored as instance identifiers, not as references that would need the barrier.
        memcpy(scripting_array_element_ptr(contacts, int64_t(i), sizeof(ManagedContactPoint)), &point, sizeof(point));
    }
    MonoObject* managed = scripting_object_new(collisionClass);
    if (managed == nullptr)
        return nullptr;
    SetField(managed, collisionClass, "m_Impulse", &collision.impulse, sizeof(Vector3f), false);
    SetField(managed, collisionClass, "m_RelativeVelocity", &relative, sizeof(Vector3f), false);
    SetField(managed, collisionClass, "m_Rigidbody", &body, sizeof(body), true);
    SetField(managed, collisionClass, "m_Collider", &collider, sizeof(collider), true);
    // SetField reads a reference through a MonoObject pointer variable, so the array pointer is
    // first put into one.
    MonoObject* array = reinterpret_cast<MonoObject*>(contacts);
    SetField(managed, collisionClass, "m_Contacts", &array, sizeof(array), true);
    return managed;
}

namespace
{
// How a capsule's Y axis (its length in the shape's size) turns onto its direction's axis.
Quaternionf CapsuleAxisRotation(int direction)
{
    if (direction == 0)
        return FromToQuaternion(Vector3f::yAxis, Vector3f::xAxis);
    if (direction == 2)
        return FromToQuaternion(Vector3f::yAxis, Vector3f::zAxis);
    // Y needs no turn. Every direction other than 0 and 2 ends here too, so an out-of-range value
    // is treated as Y.
    return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

// A stateless adapter from the engine's interface to the physics classes. Methods that take a
// Component reference cast it statically, without a check, so the caller must pass a component of
// the right class; only GetCollisionShapeForCollider tests the type itself.
class PhysicsModule : public IPhysics
{
public:
    void OverlapBoxUserCollect(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation,
                               uint32_t layerMask, int triggerInteraction, IUserCollect& collector) override
    {
        // Without a manager the collector is simply not called, which looks the same to the caller
        // as a box that overlaps nothing.
        if (const PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->OverlapBoxUserCollect(center, halfExtents, rotation, layerMask,
                                           QueryTriggerInteraction(triggerInteraction), collector);
    }
    bool GetCollisionShapeForCollider(Tavlo::Component* component, ColliderShape& shape) override
    {
        // The transform below is reached through the game object, so a component not attached to
        // one is refused before it is used.
        if (component == nullptr || !component->Is<Collider>() || component->GetGameObjectPtr() == nullptr)
            return false;
        const Transform& transform = *component->GetGameObject().QueryComponentTransform();
        // The result is built in a local and copied out only at the end, so a false return leaves
        // the caller's shape untouched.
        ColliderShape found;
        found.collider = component;
        // The transform's world rotation holds for every kind of shape except the capsule, which
        // adds its axis turn further down.
        found.rotation = transform.GetRotation();
        if (MeshCollider* meshCollider = dynamic_pptr_cast<MeshCollider>(component))
        {
            Mesh* mesh = meshCollider->GetSharedMesh();
            if (mesh == nullptr)
                return false;
            const Matrix3x3f scale = transform.GetWorldScale();
            found.type = ColliderShape::kMesh;
            found.position = transform.GetPosition();
            // For a mesh the size carries scale factors, not dimensions as for the other shapes.
            // Only the diagonal of the world scale matrix is taken, so skew from rotated, unevenly
            // scaled parents is dropped.
            found.size = Vector3f(scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2));
            found.mesh = mesh;
        }
        else if (BoxCollider* box = dynamic_pptr_cast<BoxCollider>(component))
        {
            found.type = ColliderShape::kBox;
            found.position = box->GetGlobalCenter();
            // The extents are half sizes and the shape wants full edge lengths: a half extent of
            // 0.5 becomes an edge of 1.
            found.size = box->GetGlobalExtents(Vector3f(1.0f, 1.0f, 1.0f)) * 2.0f;
        }
        else if (const SphereCollider* sphere = dynamic_pptr_cast<SphereCollider>(component))
        {
            const Vector3f s = transform.GetWorldScaleLossy();
            // A sphere stays round under uneven scale by taking the largest axis, and absolute
            // values keep mirrored scales positive. Radius 0.5 with scale (1, -3, 2) gives 2 * 0.5
            // * 3 = 3 as the diameter.
            const float d =
                2.0f * std::fabs(sphere->GetRadius()) * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
            found.type = ColliderShape::kSphere;
            found.position = sphere->GetGlobalCenter();
            found.size = Vector3f(d, d, d);
        }
        else if (const CapsuleCollider* capsule = dynamic_pptr_cast<CapsuleCollider>(component))
        {
            float radius = 0.0f, length = 0.0f;
            capsule->GetGlobalExtents(Vector3f(1.0f, 1.0f, 1.0f), radius, length);
            found.type = ColliderShape::kCapsule;
            found.position = capsule->GetGlobalCenter();
            // The length covers only the part between the two caps, so a radius is added at each
            // end. Radius 0.5 and length 1 give the size (1, 2, 1), with Y along the capsule.
            found.size = Vector3f(2.0f * radius, length + 2.0f * radius, 2.0f * radius);
            // The axis turn is the right-hand factor, so it acts in the collider's own space
            // before the world rotation. Swapping the factors would turn the capsule about the
            // world axes instead.
            found.rotation = found.rotation * CapsuleAxisRotation(capsule->GetDirection());
        }
        else
            return false;
        shape = found;
        return true;
    }
    void GetColliderComponentsInChildren(GameObject& go, bool includeInactive, bool includeDisabled,
                                         dynamic_array<Tavlo::Component*>& colliders) override
    {
        std::vector<Tavlo::Component*> found;
        GetComponentsInChildren(go, includeInactive, TypeOf<Collider>(), found);
        // Disabled ones go by moving the last into their place, as the callers do not need order.
        for (size_t i = 0; !includeDisabled && i < found.size();)
        {
            // The cast holds because the search above asked only for Collider and its derived
            // classes.
            if (static_cast<Collider*>(found[i])->GetEnabled())
            {
                ++i;
                continue;
            }
            // The index stays where it is, so the element moved in is tested as well. From A off,
            // B on, C off: C replaces A, then B replaces C, and B alone remains.
            found[i] = found.back();
            found.pop_back();
        }
        // Results are appended after whatever the caller's array already holds. If the room cannot
        // be reserved, the array keeps its old contents and none of the found colliders is added.
        if (!colliders.reserve(colliders.size() + found.size()))
            return;
        for (Tavlo::Component* collider : found)
            colliders.push_back(collider);
    }
    void SetRigidBodyState(Tavlo::Component& component, const RigidBodyState& state) override
    {
        Rigidbody& body = static_cast<Rigidbody&>(component);
        body.SetPosition(state.position);
        body.SetRotation(state.rotation);
        body.SetVelocity(state.velocity);
        body.SetAngularVelocity(state.angularVelocity);
    }
    void GetRigidBodyState(Tavlo::Component& component, RigidBodyState& state) override
    {
        const Rigidbody& body = static_cast<const Rigidbody&>(component);
        state.position = body.GetPosition();
        state.rotation = body.GetRotation();
        state.velocity = body.GetVelocity();
        state.angularVelocity = body.GetAngularVelocity();
    }
    Vector3f GetRigidBodyVelocity(Tavlo::Component& component) override
    {
        return static_cast<Rigidbody&>(component).GetVelocity();
    }
    Vector3f GetGravity() override
    {
        const PhysicsManager* manager = GetPhysicsManagerPtr();
        // Without a manager the answer is the same vector the manager's gravity member starts
        // with, so callers need no special case.
        return manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
    }
    bool IsRigidBodyKinematic(Tavlo::Component& component) override
    {
        return static_cast<Rigidbody&>(component).GetIsKinematic();
    }
    void CapsuleColliderSetHeight(Tavlo::Component& capsule, float height) override
    {
        static_cast<CapsuleCollider&>(capsule).SetHeight(height);
    }
    MonoObject* ConvertContactToMono(void* collision) override
    {
        // The argument must point to a Collision; null gives null. The leading :: is needed
        // because this member's name hides the free function of the same name inside the class.
        return collision != nullptr ? ::ConvertContactToMono(*static_cast<const Collision*>(collision)) : nullptr;
    }
    int GetColliderMaterialInstanceID(Tavlo::Component& collider) override
    {
        return static_cast<Collider&>(collider).GetMaterialInstanceID();
    }
    int GetColliderSharedMeshInstanceID(Tavlo::Component& meshCollider) override
    {
        // The identifier is taken from the reference the collider returns, not through a Mesh
        // pointer as in GetCollisionShapeForCollider, so no mesh is dereferenced here.
        return static_cast<MeshCollider&>(meshCollider).GetSharedMesh().GetInstanceID();
    }
    void* CreateNxMeshFromTavloMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& transform,
                                    uint32_t transformType, float skinWidth) override
    {
        return CreatePxMeshFromTavloMesh(mesh, convex, inflate, transform, transformType, skinWidth);
    }
    void BakeNxMeshStreamFromTavloMesh(Mesh& mesh, bool convex, bool inflate, bool otherPlatform,
                                       dynamic_array<uint8_t>& bytes) override
    {
        BakePxMeshStreamFromTavloMesh(mesh, convex, inflate, otherPlatform, bytes);
    }
    // The kit counts references to a height field: this drops the creator's one, and shapes still
    // using the field keep it alive.
    void ReleaseHeightField(physx::PxHeightField& field) override { field.release(); }
    physx::PxHeightField* CreateNxHeightField(const physx::PxHeightFieldDesc& desc) override
    {
        physx::PxPhysics* sdk = GetDynamicsSDK();
        // Null means that physics is off or the kit refused the description. A field that was made
        // belongs to the caller until it goes to ReleaseHeightField, which takes a reference and
        // so cannot be given the null result.
        return sdk != nullptr ? sdk->createHeightField(desc) : nullptr;
    }
    void ReleaseNxTriangleMesh(void* mesh) override { ::ReleaseNxTriangleMesh(mesh); }
    void ReleaseNxConvexMesh(void* mesh) override { ::ReleaseNxConvexMesh(mesh); }
    void* CreateNxMeshFromNxStream(bool convex, const uint8_t* bytes, uint32_t size) override
    {
        return ::CreateNxMeshFromNxStream(convex, bytes, size);
    }
    void DeleteMemoryStream(void* stream) override
    {
        // The cast gives the stream its type back so that its destructor runs; the pointer must
        // therefore really be a MemoryStream.
        if (stream != nullptr)
            TAVLO_DELETE(static_cast<MemoryStream*>(stream), kMemPhysics);
    }
};
} // namespace

void RegisterModuleICalls_Physics()
{
    RegisterPhysicsInternalCalls();
}

// Builds the managed hit for one controller contact, or gives null when the class or the object is
// not available. Each field is stored by name, so no native layout has to match the managed class
// here.
MonoObject* ConvertControllerColliderHitToMono(CharacterController& controller, Collider* collider,
                                               const Vector3f& point, const Vector3f& normal,
                                               const Vector3f& moveDirection, float moveLength)
{
    MonoImage* engine = GetEngineImage();
    MonoClass* hitClass =
        engine != nullptr ? scripting_class_from_name(engine, "TavloEngine", "ControllerColliderHit") : nullptr;
    if (hitClass == nullptr)
        return nullptr;
    MonoObject* managed = scripting_object_new(hitClass);
    if (managed == nullptr)
        return nullptr;
    MonoObject* self = Scripting::ScriptingWrapperFor(&controller);
    MonoObject* other = Scripting::ScriptingWrapperFor(collider);
    // SetField copies from an address, so even this constant zero needs a variable.
    const int push = 0;
    SetField(managed, hitClass, "m_Controller", &self, sizeof(self), true);
    SetField(managed, hitClass, "m_Collider", &other, sizeof(other), true);
    SetField(managed, hitClass, "m_Point", &point, sizeof(Vector3f), false);
    SetField(managed, hitClass, "m_Normal", &normal, sizeof(Vector3f), false);
    SetField(managed, hitClass, "m_MoveDirection", &moveDirection, sizeof(Vector3f), false);
    SetField(managed, hitClass, "m_MoveLength", &moveLength, sizeof(float), false);
    SetField(managed, hitClass, "m_Push", &push, sizeof(int), false);
    return managed;
}

namespace
{
// The interface object this module made and must delete. It stays null when another interface was
// already installed at initialisation.
PhysicsModule* s_Interface = nullptr;
} // namespace

// One interface object while the module is initialised; one installed in its place stays.
void InitializePhysicsModule()
{
    // This also makes a repeated call harmless: the object from the first call is still installed,
    // so no second one is made and leaked.
    if (GetIPhysics() != nullptr)
        return;
    s_Interface = TAVLO_NEW(PhysicsModule, kMemPhysics)();
    SetIPhysics(s_Interface);
}

void CleanupPhysicsModule()
{
    // The interface is withdrawn only if it is this module's own, and before the delete, so that
    // GetIPhysics does not hand out a dead object. Another one installed meanwhile is left alone.
    if (GetIPhysics() == s_Interface)
        SetIPhysics(nullptr);
    if (s_Interface != nullptr)
        TAVLO_DELETE(s_Interface, kMemPhysics);
    // Cleared so that a second cleanup deletes nothing and a later initialisation starts afresh.
    s_Interface = nullptr;
}

void InitializeModule_Physics()
{
    PhysicsRaycast::InitializeClass();
    InitializePhysicsModule();
}

void CleanupModule_Physics()
{
    // The raycast class is cleaned up while the physics interface is still installed.
    PhysicsRaycast::CleanupClass();
    CleanupPhysicsModule();
}

void RegisterModule_Physics()
{
    // All three entry points have the same signature, so the compiler would not notice a swapped
    // pair; the order is internal calls, initialise, clean up.
    RegisterModuleEntryPoints(&RegisterModuleICalls_Physics, &InitializeModule_Physics, &CleanupModule_Physics);
}
