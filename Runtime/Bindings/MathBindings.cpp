// Internal calls of the math group: the native curve behind each TavloEngine.AnimationCurve.
#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/NativeValueWrapper.h"

namespace
{
using NativeCurve = AnimationCurveTpl<float>;

// The managed Keyframe is laid out as the native one: time, value, in and out slopes.
void AnimationCurve_CUSTOM_Init(MonoObject* self, MonoArray* keys)
{
    InitNativeValue<NativeCurve>(self);
    if (keys == nullptr)
        return;
    const uint32_t count = scripting_array_length(keys);
    if (count == 0)
        return;
    const auto* first =
        static_cast<const NativeCurve::Keyframe*>(scripting_array_element_ptr(keys, 0, sizeof(NativeCurve::Keyframe)));
    GetNativeValue<NativeCurve>(self)->Assign(first, first + count);
}

void AnimationCurve_CUSTOM_Cleanup(MonoObject* self)
{
    CleanupNativeValue<NativeCurve>(self);
}
} // namespace

void ExportMathBindings()
{
    scripting_add_internal_call("TavloEngine.AnimationCurve::Init",
                                reinterpret_cast<const void*>(&AnimationCurve_CUSTOM_Init));
    scripting_add_internal_call("TavloEngine.AnimationCurve::Cleanup",
                                reinterpret_cast<const void*>(&AnimationCurve_CUSTOM_Cleanup));
}
