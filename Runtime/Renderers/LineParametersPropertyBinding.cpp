/*
 * Connects the animation system to the width multiplier in a line or trail renderer's parameter
 * block. A curve is bound by attribute hash and value type; after that, each read or write finds
 * the block again from the curve's target object. The creating function also registers the
 * binding, and its result goes back to the destroying function.
 */
#include "Runtime/Renderers/LineParametersPropertyBinding.h"

#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/TrailRenderer.h"

namespace
{
const int kLineRendererClass = 120;
const int kFloatValueType = 100002;

// The renderer's parameter block, writable (unshared) or as it stands; null for another class.
LineParameters* ParametersOf(int classID, Object* target, bool writable)
{
    if (target == nullptr)
        return nullptr;
    // Ids other than 120 take the trail path, where the cast decides whether the target fits.
    if (classID == kLineRendererClass)
    {
        LineRenderer* line = dynamic_pptr_cast<LineRenderer>(target);
        if (line == nullptr)
            return nullptr;
        // Only a write may replace the renderer's block with a copy. A read takes the shared block
        // as it is, and the const_cast merely fits the common return type, since GetFloatValue
        // puts const back.
        return writable ? &line->GetWritableParameters() : const_cast<LineParameters*>(&line->GetParameters());
    }
    TrailRenderer* trail = dynamic_pptr_cast<TrailRenderer>(target);
    if (trail == nullptr)
        return nullptr;
    return writable ? &trail->GetWritableParameters() : const_cast<LineParameters*>(&trail->GetParameters());
}
} // namespace

float LineParametersPropertyBinding::GetFloatValue(const BoundCurve& curve) const
{
    const LineParameters* parameters = ParametersOf(m_ClassID, curve.targetObject, false);
    return parameters != nullptr ? parameters->widthMultiplier : 0.0F;
}

void LineParametersPropertyBinding::SetFloatValue(const BoundCurve& curve, float value) const
{
    if (LineParameters* parameters = ParametersOf(m_ClassID, curve.targetObject, true))
        parameters->widthMultiplier = value;
}

bool LineParametersPropertyBinding::GenerateBinding(const std::string& attribute, bool, GenericBinding& out) const
{
    // BindValue later stores this hash in the curve. Neither GetFloatValue nor SetFloatValue looks
    // at it, so different attribute names reach the same multiplier.
    out.attribute = CRC32(attribute.data(), attribute.size());
    return true;
}

int LineParametersPropertyBinding::BindValue(Object&, const GenericBinding& binding, BoundCurve& out) const
{
    if (binding.isPPtrCurve != 0)
        return -1;
    out.customValueIndex = binding.attribute;
    return kFloatValueType;
}

LineParametersPropertyBinding* CreateLineParametersPropertyBinding(int classID, int bindType)
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr)
        return nullptr;
    // The memory label here must match the one used for deletion in
    // DestroyLineParametersPropertyBinding.
    LineParametersPropertyBinding* binding = TAVLO_NEW(LineParametersPropertyBinding, kMemAnimation)(classID);
    animation->RegisterIAnimationBinding(classID, bindType, binding);
    return binding;
}

void DestroyLineParametersPropertyBinding(LineParametersPropertyBinding* binding)
{
    if (binding != nullptr)
        TAVLO_DELETE(binding, kMemAnimation);
}
