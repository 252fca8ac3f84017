#pragma once
// Lets animation clips drive particle module settings by path ("EmissionModule.rateOverTime.scalar"):
// one process-wide binding for the particle system class (198, bind type 27) holding a table, sorted
// by the CRC-32 of each path, of every animatable property of the modules built so far (emission,
// initial, shape). Getters read directly; setters wait for the system's jobs first. Main thread.
#include <cstdint>
#include <string>
#include <utility>

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Core/Containers/dynamic_array.h"

class ParticleSystem;
class IParticleModulePropertyBindings;

struct ParticleModuleProperty
{
    const IParticleModulePropertyBindings* bindings;
    int32_t classID; // 100002 float, 100001 bool
    int32_t propertyIndex;
};

using ParticlePropertyTable = dynamic_array<std::pair<int32_t, ParticleModuleProperty>>;

class IParticleModulePropertyBindings
{
public:
    virtual void AddProperties(ParticlePropertyTable& table) const = 0;
    virtual float GetFloatValue(const ParticleSystem& system, int index) const = 0;
    virtual void SetFloatValue(ParticleSystem& system, int index, float value) const = 0;

protected:
    ~IParticleModulePropertyBindings() = default;
    // Appends the rows of paths (in index order), each of the given value type.
    void AddRows(ParticlePropertyTable& table, const char* const* paths, int count, const int32_t* classIDs) const;
};

class ParticleSystemPropertyBinding final : public IAnimationBinding
{
public:
    ParticleSystemPropertyBinding();

    float GetFloatValue(const BoundCurve& curve) const override;
    void SetFloatValue(const BoundCurve& curve, float value) const override;
    void SetPPtrValue(const BoundCurve&, int) const override {}
    int GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const std::string& attribute, bool isPPtrCurve, GenericBinding& out) const override;
    int BindValue(Object& target, const GenericBinding& binding, BoundCurve& out) const override;
    std::string SerializedPropertyPathToCurveAttribute(Object&, const char*) const override { return std::string(); }

    // The value type of the property with that key; -1 when no module lists it.
    int32_t GetClassIDForAttribute(uint32_t attribute) const;
    const ParticlePropertyTable& GetTable() const { return m_Table; }

    static void InitializeParticleSystemAnimationBindingInterface();
    static void CleanupParticleSystemAnimationBindingInterface();

private:
    const ParticleModuleProperty* Find(uint32_t attribute) const;

    ParticlePropertyTable m_Table;
};

// The binding made at class initialisation (null without an animation module).
ParticleSystemPropertyBinding* GetParticleSystemPropertyBinding();
