#pragma once
// The standard byte string charged to the String label; older engine code uses it, newer code
// core::string.
#include <string>

#include "Runtime/Core/Containers/stl_allocator.h"

using TavloStr = std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemString, 16>>;
