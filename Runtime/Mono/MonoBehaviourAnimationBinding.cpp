/*
 * Drives a behaviour's enabled flag from a float curve. The path is first accepted by its
 * attribute name and stored as a hash, then the bound curve reads and writes the flag through its
 * target object. One shared binding is allocated when the interface is initialised and freed by
 * the clean-up, which also clears the pointer so that a later initialisation can build a new one.
 */
#include "Runtime/Mono/MonoBehaviourAnimationBinding.h"

#include <cstring>

#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/MonoBehaviour.h"

namespace
{
MonoBehaviourPropertyBinding* gBinding = nullptr;

const char kEnabledAttribute[] = "m_Enabled";

enum : int
{
    kMonoBehaviourClassID = 114,
    kMonoBehaviourCustomBindingType = 24,
    kBoolValueType = 100001
};

MonoBehaviour* AsBehaviour(Object* target)
{
    return dynamic_pptr_cast<MonoBehaviour>(target);
}
} // namespace

float MonoBehaviourPropertyBinding::GetFloatValue(const BoundCurve& curve) const
{
    MonoBehaviour* behaviour = AsBehaviour(curve.targetObject);
    return behaviour != nullptr && behaviour->GetEnabled() ? 1.0F : 0.0F;
}

void MonoBehaviourPropertyBinding::SetFloatValue(const BoundCurve& curve, float value) const
{
    // Values close to zero count as off and the sign is ignored: 0.0005 disables, 0.5 and -1
    // enable. A target that is no MonoBehaviour is left alone.
    if (MonoBehaviour* behaviour = AsBehaviour(curve.targetObject))
        behaviour->SetEnabled(value > 0.001F || value < -0.001F);
}

bool MonoBehaviourPropertyBinding::GenerateBinding(const std::string& attribute, bool isPPtrCurve,
                                                   GenericBinding& out) const
{
    // An object-reference curve is refused even under the right name, and a refusal leaves out
    // untouched.
    if (isPPtrCurve || attribute != kEnabledAttribute)
        return false;
    out.attribute = CRC32(kEnabledAttribute, strlen(kEnabledAttribute));
    return true;
}

int MonoBehaviourPropertyBinding::BindValue(Object&, const GenericBinding&, BoundCurve&) const
{
    return kBoolValueType;
}

void InitializeMonoBehaviourAnimationBindingInterface()
{
    IAnimation* animation = GetIAnimation();
    // Without a module nothing is allocated, and a repeated call keeps the registered binding
    // instead of replacing it.
    if (animation == nullptr || gBinding != nullptr)
        return;
    gBinding = TAVLO_NEW(MonoBehaviourPropertyBinding, kMemAnimation)();
    animation->RegisterIAnimationBinding(kMonoBehaviourClassID, kMonoBehaviourCustomBindingType, gBinding);
}

void CleanupMonoBehaviourAnimationBindingInterface()
{
    if (gBinding != nullptr)
        TAVLO_DELETE(gBinding, kMemAnimation);
    gBinding = nullptr;
}

MonoBehaviourPropertyBinding* GetMonoBehaviourAnimationBinding()
{
    return gBinding;
}
