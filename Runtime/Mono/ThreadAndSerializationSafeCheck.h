#pragma once
// Marks which script behaviour the calling thread is transferring, so that script code reached
// from inside a transfer can be told apart. The marks are per thread; the other hooks are kept
// for their callers and do nothing.
class MonoBehaviour;

void ThreadAndSerializationSafeCheckSetMonoBehaviourBeingTransferred(MonoBehaviour* behaviour);
MonoBehaviour* ThreadAndSerializationSafeCheckGetMonoBehaviourBeingTransferred();

void ThreadAndSerializationSafeCheckInitFromMainThread();
void ThreadAndSerializationSafeCheckSetMonoBehaviourConstructorBeingCalled(MonoBehaviour* behaviour);
void ThreadAndSerializationSafeCheckAllowRecursiveTransfer(bool allow);
bool ThreadAndSerializationSafeCheckIsRecursiveTransferAllowed();
void InitializeSerializationByCodeGenerationThread();
void CleanupSerializationByCodeGenerationThread();
