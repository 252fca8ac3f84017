#pragma once
// StreamingInfo: where data that lives outside an object, in a resource file beside its serialized
// file, is found.
#include <cstdint>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Persistence/CachedReader.h"

struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    core::string path;
};
