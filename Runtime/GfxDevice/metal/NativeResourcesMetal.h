#pragma once
// The debug label of a texture that holds what another one resolved to: "<label> resolved".
#include "Runtime/Core/Strings/CoreString.h"

namespace metal
{
core::string ResolvedLabel(const core::string& label);
} // namespace metal
