#pragma once
// The device's current built-in values, read and written by built-in number: one vector per
// vector parameter, one matrix per matrix parameter and one texture binding per built-in texture.
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

// Shaped like the shader layer's texture environment: texture, dimension, required dimension,
// VR usage, default name.
struct BuiltinTexEnv
{
    int32_t textureID = 0;
    int32_t texDim = 0;
    int32_t requiredDim = 1;
    int32_t vrUsage = 0;
    int32_t defaultName = -1;
};

class BuiltinShaderParamValues
{
public:
    BuiltinShaderParamValues();

    const Vector4f& GetVectorParam(BuiltinShaderVectorParam index) const { return m_VectorParams[index]; }
    const Matrix4x4f& GetMatrixParam(BuiltinShaderMatrixParam index) const { return m_MatrixParams[index]; }
    const BuiltinTexEnv& GetTexEnvParam(int index) const { return m_TexEnvParams[index]; }
    Vector4f& GetWritableVectorParam(BuiltinShaderVectorParam index) { return m_VectorParams[index]; }
    Matrix4x4f& GetWritableMatrixParam(BuiltinShaderMatrixParam index) { return m_MatrixParams[index]; }
    BuiltinTexEnv& GetWritableTexEnvParam(int index) { return m_TexEnvParams[index]; }

    void SetVectorParam(BuiltinShaderVectorParam index, const Vector4f& value) { m_VectorParams[index] = value; }
    void SetMatrixParam(BuiltinShaderMatrixParam index, const Matrix4x4f& value) { m_MatrixParams[index] = value; }

private:
    Vector4f m_VectorParams[kShaderVecCount];
    Matrix4x4f m_MatrixParams[kShaderMatCount];
    BuiltinTexEnv m_TexEnvParams[kShaderTexEnvCount];
};
