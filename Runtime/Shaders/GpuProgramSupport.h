#pragma once
// What the shader code asks of a backend about its programs. Backends report neither usable
// program kinds nor per-program support yet: every kind counts as usable and every program the
// device made as supported, so only a program the device failed to make is refused.
class GpuProgram;

namespace Lumivex
{
inline bool IsGpuProgramUsable(int /*programType*/)
{
    return true;
}

inline bool GpuProgramReportsSupported(const GpuProgram* program)
{
    return program != nullptr;
}
} // namespace Lumivex
