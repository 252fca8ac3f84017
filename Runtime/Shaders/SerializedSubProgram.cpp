/*
 * Gives a stored program variant its keywords, its mesh channel bindings and its parameter
 * records. Bind, which can first consult CheckChannelBinding, keeps one record for each vertex
 * input and a bit mask of sources. The parameter builders depend on call order: vector and matrix
 * parameters join the constant buffer opened last. They append without looking for an existing
 * record of the same name, so a repeated call leaves a second record.
 */
#include "Runtime/Shaders/SerializedSubProgram.h"

#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Shaders/ShaderErrors.h"

namespace Lumivex
{
bool CheckChannelBinding(ShaderChannelValue source, VertexComponentValue target, ShaderErrors* errors)
{
    // Normal (2) takes channel 1 and color (1) takes channel 2, so these two numbers cross over.
    // Channels 3 to 7 may feed any of inputs 3 to 11, and a generic input accepts any source. For
    // example, 4 to 9 passes while 1 to 1 is refused.
    const bool valid = (source == 0 && target == 0) || target == -1 || (target >= 12 && target <= 27) ||
                       (source == 1 && target == 2) || (source == 2 && target == 1) ||
                       (source >= 3 && source <= 7 && target >= 3 && target <= 11);
    if (!valid && errors != nullptr)
        errors->AddShaderCompileError(Format("Invalid channel binding (%d to %d)", source, target), 0, false);
    return valid;
}

void SerializedBindChannels::Bind(ShaderChannelValue source, VertexComponentValue target, bool check,
                                  ShaderErrors* errors)
{
    if (check && !CheckChannelBinding(source, target, errors))
        return;
    // A target of -1 adds no record, yet the source still gets its bit below: source 5 sets 0x20.
    if (target != -1)
    {
        bool found = false;
        for (SerializedBindChannel& channel : m_Channels)
            if (channel.target == target)
            {
                channel.source = source;
                found = true;
                break;
            }
        if (!found)
        {
            SerializedBindChannel channel;
            channel.source = source;
            channel.target = target;
            m_Channels.push_back(channel);
        }
    }
    // Bit "source modulo 32" of a negative source is taken from its two's complement (-1: bit 31).
    m_SourceMap |= 1u << (uint32_t(source) & 31u);
}

void SerializedBindChannels::MergeWith(const SerializedBindChannels& other)
{
    // Where both sets feed the same input, the source from other wins, because Bind overwrites the
    // record it finds.
    for (const SerializedBindChannel& channel : other.m_Channels)
        if (channel.source != -1)
            Bind(channel.source, channel.target, false, nullptr);
}

SerializedSubProgram::SerializedSubProgram()
{
    m_VectorParams.reserve(8);
    m_MatrixParams.reserve(4);
    m_TextureParams.reserve(4);
}

void SerializedSubProgram::SetKeywords(const std::vector<TavloStr>& names)
{
    m_KeywordIndices.clear_dealloc();
    m_KeywordSet.Reset();
    for (const TavloStr& name : names)
        m_KeywordSet.Enable(keywords::Create(name.c_str()));
}

void SerializedSubProgram::SetConstBuffer(const char* name, int size)
{
    // Once a buffer exists, parameters can no longer reach the program's own lists, so loose ones
    // have to be added before the first buffer.
    ConstantBuffer buffer;
    buffer.m_Name = name;
    buffer.m_Size = size;
    m_ConstantBuffers.push_back(std::move(buffer));
}

// Adding A, opening buffer B and then adding C leaves A with the program and C inside B.
void SerializedSubProgram::AddVectorParam(const char* name, int index, int arraySize, int type, int dimension)
{
    VectorParameter param;
    param.m_Name = name;
    param.m_Index = index;
    param.m_ArraySize = arraySize;
    param.m_Type = type;
    param.m_Dim = int8_t(dimension);
    (m_ConstantBuffers.empty() ? m_VectorParams : m_ConstantBuffers.back().m_VectorParams).push_back(std::move(param));
}

void SerializedSubProgram::AddMatrixParam(const char* name, int index, int arraySize, int type, int rowCount)
{
    MatrixParameter param;
    param.m_Name = name;
    param.m_Index = index;
    param.m_ArraySize = arraySize;
    param.m_Type = type;
    // The row count is kept in a signed byte, so it must not exceed 127.
    param.m_RowCount = int8_t(rowCount);
    (m_ConstantBuffers.empty() ? m_MatrixParams : m_ConstantBuffers.back().m_MatrixParams).push_back(std::move(param));
}

void SerializedSubProgram::AddTextureParam(const char* name, int index, int samplerIndex, int dimension)
{
    TextureParameter param;
    param.m_Name = name;
    param.m_Index = index;
    param.m_SamplerIndex = samplerIndex;
    param.m_Dim = dimension;
    m_TextureParams.push_back(std::move(param));
}

void SerializedSubProgram::BindCB(const char* name, int index)
{
    BufferBinding binding;
    binding.m_Name = name;
    binding.m_Index = index;
    m_ConstantBufferBindings.push_back(std::move(binding));
}

void SerializedSubProgram::AddBufferParam(const char* name, int index)
{
    BufferBinding binding;
    binding.m_Name = name;
    binding.m_Index = index;
    m_BufferParams.push_back(std::move(binding));
}

void SerializedSubProgram::AddUAVParam(const char* name, int index, int originalIndex)
{
    UAVParameter param;
    param.m_Name = name;
    param.m_Index = index;
    param.m_OriginalIndex = originalIndex;
    m_UAVParams.push_back(std::move(param));
}
} // namespace Lumivex
