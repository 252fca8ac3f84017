// Internal calls of the base-class group: the managed Coroutine handle's finaliser.
#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/InternalCallRegistration.h"

namespace
{
// Runs on the runtime's finaliser thread: the record is only handed to the main thread here.
void Coroutine_CUSTOM_ReleaseCoroutine(MonoObject* self)
{
    Coroutine::QueueReleaseFromManagedHandle(Coroutine::FromManagedHandle(self));
}

const char* const kBaseClassNames[] = {
    "TavloEngine.Coroutine::ReleaseCoroutine",
};
const void* const kBaseClassFunctions[] = {
    reinterpret_cast<const void*>(&Coroutine_CUSTOM_ReleaseCoroutine),
};
static_assert(sizeof(kBaseClassNames) / sizeof(kBaseClassNames[0]) ==
                  sizeof(kBaseClassFunctions) / sizeof(kBaseClassFunctions[0]),
              "one function per name");
} // namespace

void ExportBaseClassBindings()
{
    for (size_t i = 0; i < sizeof(kBaseClassNames) / sizeof(kBaseClassNames[0]); ++i)
        scripting_add_internal_call(kBaseClassNames[i], kBaseClassFunctions[i]);
}
