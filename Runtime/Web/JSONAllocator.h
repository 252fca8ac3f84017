#pragma once
// The JSON code's document memory: temporary-label blocks of alignment 16. Values live in a memory
// pool over these blocks, so a document of any depth is released without walking it.
#include <rapidjson/allocators.h>
#include <rapidjson/document.h>

#include "Runtime/Core/Memory/MemoryMacros.h"

class JSONAllocator
{
public:
    static const bool kNeedFree = true;
    void* Malloc(size_t size)
    {
        return size != 0 ? TAVLO_MALLOC_ALIGNED(kMemTempAlloc, size, 16) : nullptr;
    }
    void* Realloc(void* block, size_t, size_t newSize)
    {
        if (newSize == 0)
        {
            Free(block);
            return nullptr;
        }
        return realloc_internal(block, newSize, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    }
    static void Free(void* block)
    {
        if (block != nullptr)
            TAVLO_FREE(kMemTempAlloc, block);
    }
    bool operator==(const JSONAllocator&) const { return true; }
    bool operator!=(const JSONAllocator&) const { return false; }
};

using JSONPoolAllocator = rapidjson::MemoryPoolAllocator<JSONAllocator>;
using JSONDocument = rapidjson::GenericDocument<rapidjson::UTF8<>, JSONPoolAllocator, JSONAllocator>;
using JSONValue = rapidjson::GenericValue<rapidjson::UTF8<>, JSONPoolAllocator>;

// Meta flags with a JSON meaning.
enum : uint32_t
{
    kJSONMetaBoolean = 0x100,        // an unsigned 8-bit value is a boolean
    kJSONMetaSkippable = 0x80000,    // skipped when the pass has kJSONInstructionSkip
    kJSONMetaHex64 = 0x1000000,      // a 64-bit integer as 16 hexadecimal digits, low byte first
    kJSONInstructionSkip = 0x2,
};
