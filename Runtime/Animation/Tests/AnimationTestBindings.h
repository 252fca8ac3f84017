#pragma once
// Clip curve targets as the animation tests write them: a path's hash and a transform curve's
// binding.
#include <cstdint>
#include <cstring>

#include <zlib.h>

#include "Runtime/Animation/AnimationBinding.h"

// The CRC-32 of a path below the animated root ("Arm/Hand"); the root's own path is 0.
inline uint32_t PathHash(const char* path)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(path), uInt(std::strlen(path))));
}

// A transform (class 4) curve of that attribute at the path with that hash.
inline GenericBinding TransformBinding(uint32_t path, uint32_t attribute)
{
    GenericBinding b;
    b.classID = 4;
    b.path = path;
    b.attribute = attribute;
    return b;
}
