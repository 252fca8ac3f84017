#pragma once
// The platform a build (or a blob) is made for. The running player writes for "no target" (-2).
#include <cstdint>

enum BuildTargetPlatform : int32_t
{
    kBuildNoTargetPlatform = -2
};
