/*
 * Stores friction, bounciness and combine modes and mirrors them into a PhysX material. Loading
 * creates that material once and then pushes every value; the setters correct their input, store
 * it and push the one value that changed. Combine modes are stored in the kit's numbering and
 * converted at the public getters and setters. The material that the PhysicsManager names as
 * default also writes its values into the SDK's first material.
 */
#include "Runtime/Physics/PhysicMaterial.h"

#include <algorithm>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/TransferNameConversions.h"
#include "Runtime/Physics/PhysicsManager.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(PhysicMaterial, "PhysicMaterial", "", 134, kClassNone, &PhysicMaterial::InitializeClass,
                                 nullptr, nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(PhysicMaterial)

namespace
{
// Needed on the way to the kit because loaded values bypass the setter: a stored 1.5 reaches the
// kit as 1.
float HeldBounciness(float bounciness)
{
    return bounciness < 0.0f ? 0.0f : (bounciness > 1.0f ? 1.0f : bounciness);
}

// Expects the stored numbering, which is the kit's own, so the cast needs no table. A value
// outside 0 to 3, possible in loaded data, becomes average.
physx::PxCombineMode::Enum KitMode(int stored)
{
    return stored >= 0 && stored <= 3 ? physx::PxCombineMode::Enum(stored) : physx::PxCombineMode::eAVERAGE;
}
} // namespace

// ID 0 means no material. An object not yet in memory is loaded here, and the cast turns away
// objects of another class.
PhysicMaterial* FindPhysicMaterial(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr)
        object = ReadObjectFromPersistentManager(instanceID);
    return dynamic_pptr_cast<PhysicMaterial>(object);
}

void PhysicMaterial::InitializeClass()
{
    // Data saved under the older spelling still loads into the field that Transfer calls
    // bounciness.
    RegisterAllowNameConversion("PhysicMaterial", "bouncyness", "bounciness");
}

PhysicMaterial::PhysicMaterial(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

PhysicMaterial::~PhysicMaterial() = default;

// Swaps 1 and 2 and keeps 0 and 3. The table is its own inverse (1 to 2, 2 back to 1), so the same
// function serves both directions. Other values become 0.
int PhysicMaterial::ConvertCombineMode(int mode)
{
    static const int kTable[4] = {0, 2, 1, 3};
    return mode >= 0 && mode <= 3 ? kTable[mode] : 0;
}

// The modes go out in the stored numbering, so LoadDesc can take them back without conversion.
void PhysicMaterial::DumpDesc(PhysicMaterialDesc& desc) const
{
    desc.frictionCombine = m_FrictionCombine;
    desc.bounceCombine = m_BounceCombine;
    desc.dynamicFriction = m_DynamicFriction;
    desc.staticFriction = m_StaticFriction;
    desc.bounciness = m_Bounciness;
}

// Changes the fields only; the kit material follows once AwakeFromLoad or InitPxMaterial runs.
void PhysicMaterial::LoadDesc(const PhysicMaterialDesc& desc)
{
    m_FrictionCombine = desc.frictionCombine;
    m_BounceCombine = desc.bounceCombine;
    m_DynamicFriction = desc.dynamicFriction;
    m_StaticFriction = desc.staticFriction;
    m_Bounciness = desc.bounciness;
}

// Gives the owner a material of its own, so that changing it leaves the shared one alone. Passing
// the returned copy in again with the same owner returns it unchanged. An owner with ID 0 matches
// nothing and gets a new copy on each call.
PhysicMaterial* PhysicMaterial::GetInstantiatedMaterial(PhysicMaterial* material, const Object& owner)
{
    const int ownerID = owner.GetInstanceID();
    if (material != nullptr && ownerID != 0 && material->m_Owner == ownerID)
        return material;
    auto* copy = static_cast<PhysicMaterial*>(
        Object::Produce(TypeOf<PhysicMaterial>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (copy == nullptr)
        return nullptr;
    // Supplies the defaults, which are what a null source ends up with.
    copy->Reset();
    if (material == nullptr)
        copy->SetName("Default (Instance)");
    else
    {
        copy->SetName((std::string(material->GetName()) + " (Instance)").c_str());
        PhysicMaterialDesc desc;
        material->DumpDesc(desc);
        copy->LoadDesc(desc);
    }
    // Marks the copy as this owner's, which is what the check at the top looks for.
    copy->m_Owner = ownerID;
    // Comes after the values are set, because this creates the kit material from them.
    copy->AwakeFromLoad(kDefaultAwakeFromLoad);
    return copy;
}

void PhysicMaterial::Reset()
{
    NamedObject::Reset();
    m_FrictionCombine = 0;
    m_BounceCombine = 0;
    m_DynamicFriction = 0.6f;
    m_StaticFriction = 0.6f;
    m_Bounciness = 0.0f;
}

// Null stands for this object's own kit material. Passing another one writes these values into it,
// which is how the default material is updated.
void PhysicMaterial::InitPxMaterial(physx::PxMaterial* material) const
{
    if (material == nullptr)
        material = m_Material;
    if (material == nullptr)
        return;
    material->setDynamicFriction(m_DynamicFriction);
    material->setStaticFriction(m_StaticFriction);
    material->setRestitution(HeldBounciness(m_Bounciness));
    material->setFrictionCombineMode(KitMode(m_FrictionCombine));
    material->setRestitutionCombineMode(KitMode(m_BounceCombine));
}

void PhysicMaterial::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    // Created once; a repeated load keeps the kit material and only refreshes its values below.
    if (m_Material == nullptr)
    {
        if (physx::PxPhysics* sdk = GetDynamicsSDK())
            m_Material = sdk->createMaterial(m_StaticFriction, m_DynamicFriction, HeldBounciness(m_Bounciness));
        // Without an SDK a missing material is expected, so only a refusal by an existing SDK is
        // reported.
        if (m_Material == nullptr && GetDynamicsSDK() != nullptr)
            ErrorStringObject("Could not create Material. Maybe you have too many materials in your scene. Only 65535 "
                              "are allowed.",
                              GetInstanceID());
    }
    // Needed even right after creation, as createMaterial takes no combine modes.
    InitPxMaterial(nullptr);
    if (IsDefaultMaterial())
        CopyMaterialToDefault();
}

void PhysicMaterial::CopyMaterialToDefault() const
{
    physx::PxMaterial* first = nullptr;
    // Asks for a single material starting at index 0. If there is none, first stays null and the
    // own material is written instead.
    if (physx::PxPhysics* sdk = GetDynamicsSDK())
        sdk->getMaterials(&first, 1, 0);
    InitPxMaterial(first != nullptr ? first : m_Material);
}

bool PhysicMaterial::IsDefaultMaterial() const
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // The test against 0 keeps an unset default from matching an object whose ID is 0.
    return manager != nullptr && manager->GetDefaultMaterialInstanceID() != 0 &&
           manager->GetDefaultMaterialInstanceID() == GetInstanceID();
}

void PhysicMaterial::ChangedMaterial()
{
    if (IsDefaultMaterial())
        CopyMaterialToDefault();
}

// The pointer is cleared so that a second call does nothing and a later AwakeFromLoad can create a
// new material.
void PhysicMaterial::ReleasePxMaterial()
{
    if (m_Material != nullptr)
        m_Material->release();
    m_Material = nullptr;
}

void PhysicMaterial::MainThreadCleanup()
{
    ReleasePxMaterial();
    NamedObject::MainThreadCleanup();
}

void PhysicMaterial::SetDynamicFriction(float friction)
{
    // Negative values are reported and become 0; there is no upper limit.
    if (friction < 0.0f)
    {
        ErrorString(Format("Physics material %s cannot have dynamicFriction = %f", GetName(), friction).c_str());
        friction = 0.0f;
    }
    m_DynamicFriction = friction;
    // Before loading there is no kit material; the stored value then reaches it through
    // AwakeFromLoad.
    if (m_Material != nullptr)
        m_Material->setDynamicFriction(friction);
}

void PhysicMaterial::SetStaticFriction(float friction)
{
    if (friction < 0.0f)
    {
        ErrorString(Format("Physics material %s cannot have staticFriction = %f", GetName(), friction).c_str());
        friction = 0.0f;
    }
    m_StaticFriction = friction;
    if (m_Material != nullptr)
        m_Material->setStaticFriction(friction);
}

void PhysicMaterial::SetBounciness(float bounciness)
{
    if (bounciness < 0.0f || bounciness > 1.0f)
    {
        // Reported before clamping, so the message shows the value that was passed in.
        ErrorString(Format("Physics material %s cannot have bounciness = %f", GetName(), bounciness).c_str());
        bounciness = HeldBounciness(bounciness);
    }
    m_Bounciness = bounciness;
    if (m_Material != nullptr)
        m_Material->setRestitution(bounciness);
    ChangedMaterial();
}

int PhysicMaterial::GetFrictionCombine() const
{
    return ConvertCombineMode(m_FrictionCombine);
}

int PhysicMaterial::GetBounceCombine() const
{
    return ConvertCombineMode(m_BounceCombine);
}

// Mode 1 is stored as 2, the kit's multiply, and mode 2 as 1, its minimum; an invalid mode such as
// 7 is stored as 0, average.
void PhysicMaterial::SetFrictionCombine(int mode)
{
    m_FrictionCombine = ConvertCombineMode(mode);
    if (m_Material != nullptr)
        m_Material->setFrictionCombineMode(KitMode(m_FrictionCombine));
    ChangedMaterial();
}

void PhysicMaterial::SetBounceCombine(int mode)
{
    m_BounceCombine = ConvertCombineMode(mode);
    if (m_Material != nullptr)
        m_Material->setRestitutionCombineMode(KitMode(m_BounceCombine));
    ChangedMaterial();
}

// The strings name the saved fields, so renaming one needs a name conversion like that in
// InitializeClass. Values are neither clamped nor converted here: modes are saved in the stored
// numbering, and range checks happen when the values go to the kit.
template<class TransferFunction>
void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DynamicFriction, "dynamicFriction");
    transfer.Transfer(m_StaticFriction, "staticFriction");
    transfer.Transfer(m_Bounciness, "bounciness");
    transfer.Transfer(m_FrictionCombine, "frictionCombine");
    transfer.Transfer(m_BounceCombine, "bounceCombine");
}
