#pragma once
// Script objects to and from JSON: the serialization command queue of a managed class built for the
// JSON reader and writer, and run over an instance. The queue follows the scripting runtime's field
// rules (which fields, base classes first, nested serializable objects flattened behind the command
// that owns them, the depth limit); its commands move each field in its JSON form. A field whose key
// is absent is left as it was, except an array of plain values, which is emptied. Built and run on
// the calling thread, which must be attached to the managed runtime; nothing is locked.
#include "Runtime/Mono/Serialization/SerializationCommandQueue.h"

class JSONRead;
class JSONWrite;
struct CachedSerializationData;

template<>
TransferRequestSignature TransferSignatureOf<JSONRead>();
template<>
TransferRequestSignature TransferSignatureOf<JSONWrite>();

// The queue of klass for the JSON kind, built now.
template<>
SerializationCommandQueue BuildSerializationCommandQueue<JSONRead>(MonoClass* klass);
template<>
SerializationCommandQueue BuildSerializationCommandQueue<JSONWrite>(MonoClass* klass);

// Every serializable field of instance from (or into) the transfer's current JSON object; the cache's
// queue when it holds one, else one built for this call. A null instance or class does nothing.
template<>
void TransferScriptingObject<JSONRead>(JSONRead& transfer, MonoObject* instance, MonoClass* klass,
                                       const MonoScriptCache* cache);
template<>
void TransferScriptingObject<JSONWrite>(JSONWrite& transfer, MonoObject* instance, MonoClass* klass,
                                        const MonoScriptCache* cache);

// The script cache's builders of the two JSON queues (registered by the JSON module).
void WriteJSONReadQueueIntoCache(MonoClass* klass, CachedSerializationData& cache, bool& depthLimitReported);
void WriteJSONWriteQueueIntoCache(MonoClass* klass, CachedSerializationData& cache, bool& depthLimitReported);
