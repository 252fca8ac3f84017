#pragma once
// Small shared vocabulary of the object model, kept apart so that headers can include it cheaply.
#include <cstdint>

// How Object::Produce enters a new object in the instance-identifier table.
enum ObjectCreationMode
{
    kCreateObjectDefault = 0,           // entered under the object-creation lock
    kCreateObjectFromNonMainThread = 1, // made on another thread; the caller enters it later
    kCreateObjectDefaultNoLock = 2      // the caller already holds the object-creation lock
};

// Passed on to AwakeFromLoad; 0 is the default awake after creation, the others belong to loading.
using AwakeFromLoadMode = int;
enum
{
    kDefaultAwakeFromLoad = 0
};

using ClassIDType = int32_t;

// Bits of the current execution restrictions.
using ExecutionRestrictions = uint32_t;
enum : uint32_t
{
    kNoRestriction = 0,
    kDisableImmediateDestruction = 1 << 0,
    kDisableSendMessage = 1 << 2
};

class Object;
struct MonoObject;
