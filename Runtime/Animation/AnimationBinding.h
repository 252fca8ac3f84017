#pragma once
// Custom animation bindings: how the animation system reaches properties it does not know itself.
// A binding turns an attribute name into a hash (GenerateBinding), checks a target and picks a value
// slot (BindValue), then reads and writes values through the bound curve. The animation module keeps
// one binding per (class, custom binding type). Main thread.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Core/Jobs/JobSystem.h"

class Object;
namespace Tavlo
{
class Component;
}

// The target of one clip curve: the CRC-32 of the transform path below the animated root (0 for
// the root), the attribute (a transform kind 1-4, a muscle index or the CRC-32 of a property name),
// the script a MonoBehaviour target must run (an instance identifier, 0 for none), the target
// component's persistent class, a custom-binding code and the object-reference flag.
struct GenericBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    int32_t script = 0;
    uint16_t classID = 0;
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;
};

// Binding kinds: transform attributes, custom types and bound-curve kinds share one numbering.
enum BindType
{
    kUnbound = -1,
    kBindPosition = 1,
    kBindRotation = 2,
    kBindScale = 3,
    kBindEulerRotation = 4,
    kBindMuscle = 8,
    kBindEulerOrderBase = 10
};

class IAnimationBinding;

// A binding resolved against one target; all zero is unbound.
struct BoundCurve
{
    void* valueAddress = nullptr; // the animated value inside its object, when it has one
    uint32_t kind = 0;            // a BindType: 1-4 transform, or how the value is read and written
    IAnimationBinding* customBinding = nullptr;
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

    // An animator's skeleton, for renderers whose bone transforms the animator optimised away. The
    // defaults stand for a module without skeletons: no hash maps, no fence, no event list.
    // Writes the skeleton index of each path hash; false when one is not in the skeleton.
    virtual bool PathHashesToIndices(Tavlo::Component& /*animator*/, const uint32_t* /*hashes*/, size_t /*count*/,
                                     uint16_t* /*indices*/)
    {
        return false;
    }
    // The fence that writers of the animator's global pose wait for; null when there is none.
    virtual JobFence* GetReadWriteGlobalSpaceSkeletonPoseFence(Tavlo::Component& /*animator*/) { return nullptr; }
    // Adds (or removes) a receiver of the animator's events (3: its bound state was cleared).
    virtual void SetAnimatorEventCallback(Tavlo::Component& /*animator*/, void (* /*callback*/)(void*, int),
                                          void* /*receiver*/, bool /*add*/)
    {
    }
};
