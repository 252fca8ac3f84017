#pragma once
// StreamingInfo: where data that lives outside an object, in a resource file beside its serialized
// file, is found.
#include <cstdint>

#include "Runtime/Core/Strings/CoreString.h"

enum ActiveResourceImage
{
    kResourceImageGPU = 0,
    kResourceImageTexture = 1,
    kResourceImageStreamed = 2
};

struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    core::string path;
};
