#include "Runtime/Mono/MonoRuntime.h"

bool IsMonoInitialized()
{
    return false;
}

bool TryGetManagedStackFrameDetails(void*, ManagedStackFrame&)
{
    return false;
}

const char* DescribeManagedCodeAddress(void*)
{
    return nullptr;
}
