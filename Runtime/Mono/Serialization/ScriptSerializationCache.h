#pragma once
// The script cache's compiled command queues. Scripts have no cache of their own yet, so every
// transfer builds a temporary queue.
#include "Runtime/Mono/Serialization/SerializationCommandQueue.h"

// The cached queue of that signature, or null (always, without a cache).
const SerializationCommandQueue* FindCommandsInCache(const MonoScriptCache* cache, TransferRequestSignature signature,
                                                     bool& depthLimitReported);
