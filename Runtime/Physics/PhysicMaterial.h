#pragma once
// PhysicMaterial (persistent class 134): an asset with a surface's dynamic and static friction,
// bounciness and how each combines with the other surface's. Each loaded material owns one kit
// material, which the shapes of its colliders use; the project's default material (the physics
// manager's m_DefaultMaterial) also gives its values to the SDK's material 0, which every other
// shape uses. Combine modes are stored (and given to the kit) as 0 average, 1 minimum, 2 multiply,
// 3 maximum; scripts number them 0 average, 1 multiply, 2 minimum, 3 maximum. Main thread.
#include "Kits/PhysX/PxPhysicsAPI.h"
#include "Runtime/Objects/NamedObject.h"

class PhysicMaterial;
// The loaded (or loadable) material of that instance identifier, or null.
PhysicMaterial* FindPhysicMaterial(int instanceID);

class PhysicMaterial : public NamedObject
{
    TAVLO_DECLARE_OBJECT(PhysicMaterial, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    PhysicMaterial(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PhysicMaterial() override;

    static void InitializeClass();

    // The five values as one record, in the fields' order and numbering.
    struct PhysicMaterialDesc
    {
        int frictionCombine = 0;
        int bounceCombine = 0;
        float dynamicFriction = 0.6f;
        float staticFriction = 0.6f;
        float bounciness = 0.0f;
    };
    void DumpDesc(PhysicMaterialDesc& desc) const;
    // Takes the values only; the kit material keeps its own until InitPxMaterial.
    void LoadDesc(const PhysicMaterialDesc& desc);

    // A material private to owner: a copy of material (or of the default values when null) named
    // "<name> (Instance)" ("Default (Instance)"), or material itself when it already is owner's.
    // The caller keeps the copy (on the collider); null when no object could be made.
    static PhysicMaterial* GetInstantiatedMaterial(PhysicMaterial* material, const Object& owner);
    // The object a private copy was made for (its instance identifier), or 0.
    int GetOwnerInstanceID() const { return m_Owner; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    physx::PxMaterial* GetPxMaterial() const { return m_Material; }
    // The five values onto a kit material (its own when null); the bounciness held to 0..1.
    void InitPxMaterial(physx::PxMaterial* material) const;
    void CopyMaterialToDefault() const;
    bool IsDefaultMaterial() const;
    void ReleasePxMaterial();

    float GetDynamicFriction() const { return m_DynamicFriction; }
    float GetStaticFriction() const { return m_StaticFriction; }
    float GetBounciness() const { return m_Bounciness; }
    // Negative frictions are logged and taken as 0; a bounciness outside 0..1 is logged and held.
    void SetDynamicFriction(float friction);
    void SetStaticFriction(float friction);
    void SetBounciness(float bounciness);
    // In the scripts' numbering; a mode outside 0..3 is average.
    int GetFrictionCombine() const;
    int GetBounceCombine() const;
    void SetFrictionCombine(int mode);
    void SetBounceCombine(int mode);
    // Converts between the stored and the scripts' numbering (either way).
    static int ConvertCombineMode(int mode);

private:
    void ChangedMaterial();

    int m_FrictionCombine = 0;
    int m_BounceCombine = 0;
    float m_DynamicFriction = 0.6f;
    float m_StaticFriction = 0.6f;
    float m_Bounciness = 0.0f;
    physx::PxMaterial* m_Material = nullptr;
    int m_Owner = 0;
};
