#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"

// Script assets and their caches are not part of this player yet: there is never a cached queue,
// so each transfer builds a temporary one.
const SerializationCommandQueue* FindCommandsInCache(const MonoScriptCache*, TransferRequestSignature, bool&)
{
    return nullptr;
}
