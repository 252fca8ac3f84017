#pragma once
// Compute on Metal: compute programs (a kernel's pipeline and thread-group size), the dispatches
// and the compute buffers' CPU access. A dispatch records into the frame's command buffer after
// the open render pass ends; reading or writing a buffer the GPU wrote waits for that command
// buffer and makes the CPU copy current first. Device thread only.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/metal/MetalApi.h"

namespace metal
{
// What CreateComputeProgram makes: the kernel function, its pipeline (both the device's: the
// pipeline cache holds the pipeline under the function until the program is destroyed) and the
// thread-group size.
struct ComputeProgramMetal
{
    FunctionHandle function = nullptr;
    PipelineHandle pipeline = nullptr;
    uint32_t threads[3] = {1, 1, 1};
};

// A compute blob is the kernel's source followed by its thread-group size, three little-endian
// 32-bit values; false (nothing read) for a blob shorter than that.
bool ReadThreadGroupSize(const uint8_t* blob, size_t size, uint32_t threads[3]);
} // namespace metal
