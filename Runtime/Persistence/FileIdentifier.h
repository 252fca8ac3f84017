#pragma once
// FileIdentifier: a file that the objects of a serialized file reference, by path, reference type
// and GUID. The default names no file.
#include <cstdint>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Utilities/TavloGUID.h"

struct FileIdentifier
{
    core::string pathName;
    int32_t type = 0;
    TavloGUID guid;
};
