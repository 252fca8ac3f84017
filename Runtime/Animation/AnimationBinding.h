#pragma once
// Custom animation bindings: how the animation system reaches properties it does not know itself.
// A binding turns an attribute name into a hash (GenerateBinding), checks a target and picks a value
// slot (BindValue), then reads and writes values through the bound curve. The animation module keeps
// one binding per (class, custom binding type). Main thread.
#include <cstdint>
#include <string>

class Object;

// A property of an animation clip, by the CRC-32 of its attribute name.
struct GenericBinding
{
    uint32_t attribute = 0;
    uint8_t isPPtrCurve = 0;
};

// A binding resolved against one target.
struct BoundCurve
{
    Object* targetObject = nullptr;
    uint32_t customValueIndex = 0; // free for the binding's own use
};

class IAnimationBinding
{
public:
    virtual float GetFloatValue(const BoundCurve& curve) const = 0;
    virtual void SetFloatValue(const BoundCurve& curve, float value) const = 0;
    virtual void SetPPtrValue(const BoundCurve& curve, int instanceID) const = 0;
    virtual int GetPPtrValue(const BoundCurve& curve) const = 0;
    virtual bool GenerateBinding(const std::string& attribute, bool isPPtrCurve, GenericBinding& out) const = 0;
    // The bound property's value type (a persistent type identifier), -1 when it cannot be bound.
    virtual int BindValue(Object& target, const GenericBinding& binding, BoundCurve& out) const = 0;
    virtual std::string SerializedPropertyPathToCurveAttribute(Object&, const char*) const { return std::string(); }
    virtual std::string CurveAttributeToSerializedPath(const BoundCurve&) const { return std::string(); }

protected:
    ~IAnimationBinding() = default;
};

// The animation module's interface, as far as the object model uses it.
class IAnimation
{
public:
    virtual ~IAnimation() = default;
    virtual void RegisterIAnimationBinding(int classID, int customBindingType, IAnimationBinding* binding) = 0;
};
