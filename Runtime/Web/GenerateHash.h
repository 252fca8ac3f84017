#pragma once
// Names derived from content: the SHA-1 digest of the bytes as 40 lower-case hexadecimal digits.
// Any thread.
#include <cstddef>
#include <string>

std::string GenerateHash(const void* bytes, size_t length);
