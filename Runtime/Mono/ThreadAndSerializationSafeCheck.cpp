/*
 * Keeps one behaviour pointer for each thread, null until that thread sets it; the getter hands
 * back the last value set.
 */
#include "Runtime/Mono/ThreadAndSerializationSafeCheck.h"

namespace
{
thread_local MonoBehaviour* s_BehaviourBeingTransferred = nullptr;
}

// Overwrites the earlier mark without saving it; null clears it.
void ThreadAndSerializationSafeCheckSetMonoBehaviourBeingTransferred(MonoBehaviour* behaviour)
{
    s_BehaviourBeingTransferred = behaviour;
}

MonoBehaviour* ThreadAndSerializationSafeCheckGetMonoBehaviourBeingTransferred()
{
    return s_BehaviourBeingTransferred;
}

void ThreadAndSerializationSafeCheckInitFromMainThread()
{
}

void ThreadAndSerializationSafeCheckSetMonoBehaviourConstructorBeingCalled(MonoBehaviour*)
{
}

void ThreadAndSerializationSafeCheckAllowRecursiveTransfer(bool)
{
}

// True whatever was passed to the Allow call, which stores nothing.
bool ThreadAndSerializationSafeCheckIsRecursiveTransferAllowed()
{
    return true;
}

void InitializeSerializationByCodeGenerationThread()
{
}

void CleanupSerializationByCodeGenerationThread()
{
}
