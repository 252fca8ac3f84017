#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"

#include <cstring>

BuiltinShaderParamValues::BuiltinShaderParamValues()
{
    std::memset(static_cast<void*>(m_MatrixParams), 0, sizeof(m_MatrixParams));
    // A light that was never set points along x, so shaders that read it do not divide by zero.
    for (int i = 8; i < 16; ++i)
        m_VectorParams[i] = Vector4f(1.0F, 0.0F, 0.0F, 0.0F);
}
