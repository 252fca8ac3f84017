#pragma once
// The last values a GLSL program's default-block uniforms were given, so that equal values are not
// uploaded again, and the appliers that upload one parameter's values from a prepared buffer.
// Thread of the GL device only.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

class ConstantBuffersGLES;

// One default-block parameter as the appliers see it.
struct UniformParamGLES
{
    enum Type
    {
        kFloat = 0,
        kInt = 1,
        kUInt = 2,
        kBool = 3
    };
    enum Flags
    {
        kMatrix = 1,
        kStoredAsVectors = 2
    };
    int location = -1;
    int arraySize = 0;
    int rows = 1;
    int columns = 1;
    int type = kFloat;
    uint32_t flags = 0;
};

class UniformCacheGLES
{
public:
    // Longer parameters are uploaded every time without comparison.
    static const int kMaxComparedWords = 64;
    static const uint32_t kUnsetWord = 0x7FC00000u; // a quiet NaN: the first comparison fails

    // One slot per parameter, max(array size, 1) x rows x columns words.
    void Create(const UniformParamGLES* params, int count);
    // True (and the slot updated) when the words differ from the slot's; always true past the cap.
    bool UpdateIfChanged(int param, const uint32_t* words, int count);
    int GetOffset(int param) const { return m_Offsets[size_t(param)]; }

private:
    dynamic_array<uint32_t> m_Offsets;
    dynamic_array<uint32_t> m_Values;
};

// Float to a 32-bit integer by truncation toward zero, clamped to the integer's range (NaN is 0).
int32_t ConvertUniformFloatToInt(float value);

class GLESGpuProgramApplier
{
public:
    explicit GLESGpuProgramApplier(UniformCacheGLES& cache) : m_Cache(cache) {}
    // Values that follow go to the constant-buffer record (from ConstantBuffersGLES::FindAndBindCB)
    // at each parameter's byte offset, in the buffer's std140 layout; -1 goes back to the default
    // block, where each parameter's location addresses it and the cache skips unchanged values.
    void SetConstantBuffer(ConstantBuffersGLES* buffers, int record)
    {
        m_Buffers = buffers;
        m_Record = record;
    }
    // count elements; scalars 4 bytes apart, vectors 16, matrices 64 (column-major 4x4).
    void ApplyFloat(int param, const UniformParamGLES& desc, const float* source, int count);
    void ApplyVector(int param, const UniformParamGLES& desc, const float* source, int count);
    void ApplyMatrix(const UniformParamGLES& desc, const float* source, int count);

private:
    bool InConstantBuffer() const { return m_Buffers != nullptr && m_Record >= 0; }
    void WriteConstant(const UniformParamGLES& desc, const void* data, uint32_t size);

    UniformCacheGLES& m_Cache;
    ConstantBuffersGLES* m_Buffers = nullptr;
    int m_Record = -1;
};
