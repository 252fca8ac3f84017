// Collider, box, capsule, sphere and mesh collider, character controller and physic material calls.
#include "Runtime/Physics/PhysicsBindingsInternal.h"

namespace physicsbindings
{
Collider& ColliderOf(MonoObject* self)
{
    return Resolve<Collider>(self);
}

BoxCollider& Box(MonoObject* self)
{
    return Resolve<BoxCollider>(self);
}

bool Collider_get_enabled(MonoObject* self)
{
    return ColliderOf(self).GetEnabled();
}
void Collider_set_enabled(MonoObject* self, bool value)
{
    ColliderOf(self).SetEnabled(value);
}
bool Collider_get_isTrigger(MonoObject* self)
{
    return ColliderOf(self).GetIsTrigger();
}
void Collider_set_isTrigger(MonoObject* self, bool value)
{
    ColliderOf(self).SetIsTrigger(value);
}
MonoObject* Collider_get_attachedRigidbody(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(ColliderOf(self).GetRigidbody());
}

void BoxCollider_get_center(MonoObject* self, Vector3f* value)
{
    *value = Box(self).GetCenter();
}
void BoxCollider_set_center(MonoObject* self, const Vector3f* value)
{
    Box(self).SetCenter(*value);
}
void BoxCollider_get_size(MonoObject* self, Vector3f* value)
{
    *value = Box(self).GetSize();
}
void BoxCollider_set_size(MonoObject* self, const Vector3f* value)
{
    Box(self).SetSize(*value);
}

CapsuleCollider& Capsule(MonoObject* self)
{
    return Resolve<CapsuleCollider>(self);
}
void CapsuleCollider_get_center(MonoObject* self, Vector3f* value)
{
    *value = Capsule(self).GetCenter();
}
void CapsuleCollider_set_center(MonoObject* self, const Vector3f* value)
{
    Capsule(self).SetCenter(*value);
}
float CapsuleCollider_get_radius(MonoObject* self)
{
    return Capsule(self).GetRadius();
}
void CapsuleCollider_set_radius(MonoObject* self, float value)
{
    Capsule(self).SetRadius(value);
}
float CapsuleCollider_get_height(MonoObject* self)
{
    return Capsule(self).GetHeight();
}
void CapsuleCollider_set_height(MonoObject* self, float value)
{
    Capsule(self).SetHeight(value);
}
int CapsuleCollider_get_direction(MonoObject* self)
{
    return Capsule(self).GetDirection();
}
void CapsuleCollider_set_direction(MonoObject* self, int value)
{
    Capsule(self).SetDirection(value);
}

SphereCollider& Sphere(MonoObject* self)
{
    return Resolve<SphereCollider>(self);
}
void SphereCollider_get_center(MonoObject* self, Vector3f* value)
{
    *value = Sphere(self).GetCenter();
}
void SphereCollider_set_center(MonoObject* self, const Vector3f* value)
{
    Sphere(self).SetCenter(*value);
}
float SphereCollider_get_radius(MonoObject* self)
{
    return Sphere(self).GetRadius();
}
void SphereCollider_set_radius(MonoObject* self, float value)
{
    Sphere(self).SetRadius(value);
}

MonoObject* MeshCollider_get_sharedMesh(MonoObject* self)
{
    return Scripting::GetScriptingWrapperForInstanceID(Resolve<MeshCollider>(self).GetSharedMesh().GetInstanceID());
}
void MeshCollider_set_sharedMesh(MonoObject* self, MonoObject* value)
{
    MeshCollider& collider = Resolve<MeshCollider>(self);
    Object* mesh = value != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(value) : nullptr;
    collider.SetSharedMesh(PPtr<Mesh>(mesh != nullptr && mesh->Is<Mesh>() ? static_cast<Mesh*>(mesh) : nullptr));
}

int CharacterController_Move(MonoObject* self, const Vector3f* motion)
{
    return Resolve<CharacterController>(self).Move(*motion);
}
bool CharacterController_SimpleMove(MonoObject* self, const Vector3f* speed)
{
    return Resolve<CharacterController>(self).SimpleMove(*speed);
}
void CharacterController_get_velocity(MonoObject* self, Vector3f* value)
{
    *value = Resolve<CharacterController>(self).GetVelocity();
}

// ---- Collider materials and contact offset.
float Collider_get_contactOffset(MonoObject* self)
{
    return ColliderOf(self).GetContactOffset();
}
void Collider_set_contactOffset(MonoObject* self, float value)
{
    ColliderOf(self).SetContactOffset(value);
}
int InstanceIDOfWrapper(MonoObject* value)
{
    Object* native = value != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(value) : nullptr;
    return native != nullptr ? native->GetInstanceID() : 0;
}
MonoObject* Collider_get_sharedMaterial(MonoObject* self)
{
    const int id = ColliderOf(self).GetMaterialInstanceID();
    return id != 0 ? Scripting::GetScriptingWrapperForInstanceID(id) : nullptr;
}
void Collider_set_sharedMaterial(MonoObject* self, MonoObject* value)
{
    Collider& collider = ColliderOf(self);
    collider.SetMaterial(InstanceIDOfWrapper(value));
}
// The collider's own instance of its material: made (and kept as its material) on first use.
MonoObject* Collider_get_material(MonoObject* self)
{
    Collider& collider = ColliderOf(self);
    const int shared = collider.GetMaterialInstanceID();
    PhysicMaterial* source = shared != 0 ? FindPhysicMaterial(shared) : nullptr;
    PhysicMaterial* instance = PhysicMaterial::GetInstantiatedMaterial(source, collider);
    if (instance != nullptr && instance != source)
        ColliderOf(self).SetMaterial(instance->GetInstanceID());
    return Scripting::ScriptingWrapperFor(instance);
}

// ---- PhysicMaterial.
PhysicMaterial& Material(MonoObject* self)
{
    return Resolve<PhysicMaterial>(self);
}
void PhysicMaterial_Internal_CreateDynamicsMaterial(MonoObject* self, MonoString* name)
{
    auto* material = static_cast<PhysicMaterial*>(
        Object::Produce(TypeOf<PhysicMaterial>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (material == nullptr)
        return;
    SmartResetObject(*material);
    material->SetName(name != nullptr ? MonoStringToCpp(name).c_str() : "");
    Scripting::ConnectScriptingWrapperToObject(self, material);
}
void PhysicMaterial_set_frictionCombine(MonoObject* self, int mode)
{
    PhysicMaterial& material = Material(self);
    if (CheckScriptEnum(mode, {0, 1, 2, 3}, "PhysicMaterialCombine"))
        material.SetFrictionCombine(mode);
}
void PhysicMaterial_set_bounceCombine(MonoObject* self, int mode)
{
    PhysicMaterial& material = Material(self);
    if (CheckScriptEnum(mode, {0, 1, 2, 3}, "PhysicMaterialCombine"))
        material.SetBounceCombine(mode);
}
// The older second frictions: never resolve this, never raise.
float PhysicMaterial_get_obsolete(MonoObject*)
{
    return 0.0f;
}
void PhysicMaterial_set_obsolete(MonoObject*, float)
{
}

} // namespace physicsbindings
