#pragma once
// What the shader code asks of a backend about its programs: whether a program type can run on
// the current device, and whether a program the device made reports itself supported.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

namespace Lumivex
{
inline bool IsGpuProgramUsable(int programType)
{
    return CheckGpuProgramUsable(programType) == 0;
}

inline bool GpuProgramReportsSupported(const GpuProgram* program)
{
    return program != nullptr && program->IsSupported();
}
} // namespace Lumivex
