// The physics module's registration: its interface is the engine's IPhysics, through which script
// messages get their managed collisions and other modules ask about gravity and bodies. The
// classes register themselves; the kit's objects are made by the physics manager's class hook.
#include <cstring>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Collision.h"
#include "Runtime/Physics/MeshCooking.h"
#include "Runtime/Physics/PhysicsBatchQueries.h"
#include "Runtime/Physics/PhysicsBindings.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
// The managed ContactPoint, field for field.
struct ManagedContactPoint
{
    Vector3f point;
    Vector3f normal;
    int32_t thisColliderInstanceID;
    int32_t otherColliderInstanceID;
    float separation;
};

int InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// Stores value at the field of that name: references through the collector's barrier.
bool SetField(MonoObject* object, MonoClass* klass, const char* name, const void* value, size_t size, bool reference)
{
    MonoClassField* field = scripting_class_get_field_from_name(klass, name);
    if (field == nullptr)
        return false;
    void* slot = reinterpret_cast<char*>(object) + scripting_field_get_offset(field);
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
    if (collisionClass == nullptr || pointClass == nullptr ||
        scripting_class_array_element_size(pointClass) != int(sizeof(ManagedContactPoint)))
        return nullptr;
    const bool reversed = collision.reversed;
    MonoObject* body = Scripting::ScriptingWrapperFor(reversed ? collision.rigidbody0 : collision.rigidbody1);
    MonoObject* collider = Scripting::ScriptingWrapperFor(reversed ? collision.collider0 : collision.collider1);
    const Vector3f relative = reversed ? collision.relativeVelocity : -collision.relativeVelocity;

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
        memcpy(scripting_array_element_ptr(contacts, int64_t(i), sizeof(ManagedContactPoint)), &point, sizeof(point));
    }
    MonoObject* managed = scripting_object_new(collisionClass);
    if (managed == nullptr)
        return nullptr;
    SetField(managed, collisionClass, "m_Impulse", &collision.impulse, sizeof(Vector3f), false);
    SetField(managed, collisionClass, "m_RelativeVelocity", &relative, sizeof(Vector3f), false);
    SetField(managed, collisionClass, "m_Rigidbody", &body, sizeof(body), true);
    SetField(managed, collisionClass, "m_Collider", &collider, sizeof(collider), true);
    MonoObject* array = reinterpret_cast<MonoObject*>(contacts);
    SetField(managed, collisionClass, "m_Contacts", &array, sizeof(array), true);
    return managed;
}

namespace
{
class PhysicsModuleInterface : public IPhysics
{
public:
    void OverlapBoxUserCollect(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation,
                               uint32_t layerMask, int triggerInteraction, IUserCollect& collector) override
    {
        if (const PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->OverlapBoxUserCollect(center, halfExtents, rotation, layerMask,
                                           QueryTriggerInteraction(triggerInteraction), collector);
    }
    void* CreateNxMeshFromNxStream(bool convex, const uint8_t* bytes, uint32_t size) override
    {
        return ::CreateNxMeshFromNxStream(convex, bytes, size);
    }
    physx::PxHeightField* CreateNxHeightField(const physx::PxHeightFieldDesc& desc) override
    {
        physx::PxPhysics* sdk = GetDynamicsSDK();
        return sdk != nullptr ? sdk->createHeightField(desc) : nullptr;
    }
    void ReleaseHeightField(physx::PxHeightField& field) override { field.release(); }
    Vector3f GetGravity() override
    {
        const PhysicsManager* manager = GetPhysicsManagerPtr();
        return manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
    }
    bool IsRigidBodyKinematic(Tavlo::Component& component) override
    {
        return static_cast<Rigidbody&>(component).GetIsKinematic();
    }
    Vector3f GetRigidBodyVelocity(Tavlo::Component& component) override
    {
        return static_cast<Rigidbody&>(component).GetVelocity();
    }
    MonoObject* ConvertContactToMono(void* collision) override
    {
        return collision != nullptr ? ::ConvertContactToMono(*static_cast<const Collision*>(collision)) : nullptr;
    }
};
} // namespace

void RegisterModuleICalls_Physics()
{
    RegisterPhysicsInternalCalls();
}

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
PhysicsModuleInterface* s_Interface = nullptr;
IRaycast* s_Raycast = nullptr;
} // namespace

void InitializeModule_Physics()
{
    if (GetRaycastInterface() == nullptr)
    {
        s_Raycast = CreatePhysicsRaycast();
        SetRaycastInterface(s_Raycast);
    }
    if (GetIPhysics() != nullptr)
        return;
    s_Interface = TAVLO_NEW(PhysicsModuleInterface, kMemPhysics)();
    SetIPhysics(s_Interface);
}

// Only the module's own interfaces go; ones set in their place stay.
void CleanupModule_Physics()
{
    if (GetRaycastInterface() == s_Raycast)
        SetRaycastInterface(nullptr);
    DestroyPhysicsRaycast(s_Raycast);
    s_Raycast = nullptr;
    if (GetIPhysics() == s_Interface)
        SetIPhysics(nullptr);
    if (s_Interface != nullptr)
        TAVLO_DELETE(s_Interface, kMemPhysics);
    s_Interface = nullptr;
}

void RegisterModule_Physics()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_Physics, &InitializeModule_Physics, &CleanupModule_Physics);
}
