// Internal calls of TavloEngine.Gradient: the native gradient behind each wrapper.
#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/NativeValueWrapper.h"

namespace
{
void Gradient_CUSTOM_Init(MonoObject* self)
{
    InitNativeValue<Gradient>(self);
}

void Gradient_CUSTOM_Cleanup(MonoObject* self)
{
    CleanupNativeValue<Gradient>(self);
}
} // namespace

void ExportGradientBindings()
{
    scripting_add_internal_call("TavloEngine.Gradient::Init", reinterpret_cast<const void*>(&Gradient_CUSTOM_Init));
    scripting_add_internal_call("TavloEngine.Gradient::Cleanup",
                                reinterpret_cast<const void*>(&Gradient_CUSTOM_Cleanup));
}
