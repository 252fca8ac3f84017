#pragma once
// A fixed table of up to 16 float properties exposed to animation by name, each with a getter and a
// setter. Filled once at its owner's initialisation; a registration past the 16th is refused.
#include "Runtime/Animation/AnimationBinding.h"

class GenericPropertyBinding : public IAnimationBinding
{
public:
    using Getter = float (*)(Object& target);
    using Setter = void (*)(Object& target, float value);
    enum
    {
        kMaxProperties = 16
    };

    // False (logged) when the table is full.
    bool Register(const char* name, int valueType, Getter getter, Setter setter);
    // Index of the property with that attribute hash; -1 when none.
    int FindHashIndex(uint32_t hash) const;
    uint32_t GetCount() const { return m_Count; }

    float GetFloatValue(const BoundCurve& curve) const override;
    void SetFloatValue(const BoundCurve& curve, float value) const override;
    void SetPPtrValue(const BoundCurve&, int) const override {}
    int GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const std::string& attribute, bool isPPtrCurve, GenericBinding& out) const override;
    int BindValue(Object& target, const GenericBinding& binding, BoundCurve& out) const override;

private:
    uint32_t m_AttributeHashes[kMaxProperties] = {};
    Getter m_Getters[kMaxProperties] = {};
    Setter m_Setters[kMaxProperties] = {};
    int m_ValueTypes[kMaxProperties] = {};
    uint32_t m_Count = 0;
};
