#include "Runtime/Mono/MonoRuntime.h"

bool TryGetManagedStackFrameDetails(void*, ManagedStackFrame&)
{
    return false;
}

const char* DescribeManagedCodeAddress(void*)
{
    return nullptr;
}
