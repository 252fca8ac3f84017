#pragma once
// What a linked GLSL program consumes, read back from GL into its GPU program parameters: uniform
// blocks as constant buffers, default-block and block uniforms as values and matrices, samplers as
// textures with a unit each. Thread that owns the GL context.
#include <cstdint>
#include <string>

struct GpuProgramParameters;
namespace Lumivex
{
struct PropertyNamesSet;
}

// Fills params from the program, which must be current: sampler units are set on it. Random-write
// images, storage blocks and atomic counters are not read (no compute programs here yet).
void FillParamsBaseGLES(uint32_t program, GpuProgramParameters& params, Lumivex::PropertyNamesSet* names);

// The engine's name for a legacy GL built-in or a comparison-sampler alias; empty when none.
std::string GetGLSLPropertyNameRemapGLES(const std::string& name);

namespace glsl
{
// An array when GL reports more than one element or the name ends in "[0]" (a name shorter than
// four characters never does).
bool IsShaderParameterArray(const char* name, size_t length, int arraySize, bool* endsWithZero);
} // namespace glsl
