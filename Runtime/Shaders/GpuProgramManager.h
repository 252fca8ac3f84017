#pragma once
// GPU program data blobs: the self-contained compiled form of one sub-program variant (program
// type, keywords, program bytes, channel bindings and every parameter with its name), as the
// shader's program table holds them. Stateless; any thread (keywords register under their own lock).
#include <cstdint>

namespace Lumivex
{
struct SerializedSubProgram;

constexpr uint32_t kGpuProgramDataMagic = 0x0C044BEA;

// The blob's program type; 0 when it is shorter than 8 bytes or lacks the magic.
int GetGpuProgramTypeFromData(const uint8_t* begin, const uint8_t* end);
// A new record (the caller's, allocated under the "Shader" label: TAVLO_DELETE it with that label)
// holding the blob's program, bindings and named parameters; null, logging nothing, when the blob
// is malformed. Keywords met before the fault stay registered.
SerializedSubProgram* LoadGpuProgramFromData(const uint8_t* begin, const uint8_t* end);
} // namespace Lumivex
