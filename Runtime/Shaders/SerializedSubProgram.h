#pragma once
// One compiled variant of one program stage of a stored pass: which keywords select it, its tier
// and program type, which mesh channels feed which vertex inputs, and the parameters the program
// reads. Parameter and keyword names live in the pass's names table; the records store indices
// and hold the names in memory only. Plain values used by one thread at a time.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Persistence/Transfer/SerializeTavloStr.h"
#include "Runtime/Shaders/SerializedTransferHelpers.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class ShaderErrors;

namespace Lumivex
{
// A mesh channel (-1 none, 0 vertex to 7 tangent) and a program vertex input (-1 none, 0 position,
// 1 color, 2 normal, 3-11 texture coordinates, 12-27 generic attributes 0-15).
using ShaderChannelValue = int32_t;
using VertexComponentValue = int32_t;

enum ShaderGpuProgramType : int32_t
{
    kShaderGpuProgramUnknown = 0 // the type comes from the program data blob
};

constexpr uint32_t kNoBlobIndex = 0xFFFFFFFFu;

struct VectorParameter
{
    TavloStr m_Name; // memory only
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0; // location in the program, or byte offset inside a constant buffer
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0; // 0 float, else an integer kind
    int8_t m_Dim = 0;

    static const char* GetTypeString() { return "VectorParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_ArraySize, "m_ArraySize");
        TransferAsSInt8(m_Type, "m_Type", transfer);
        transfer.Transfer(m_Dim, "m_Dim");
        transfer.Align();
    }
};

struct MatrixParameter
{
    TavloStr m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int8_t m_RowCount = 0;

    static const char* GetTypeString() { return "MatrixParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_ArraySize, "m_ArraySize");
        TransferAsSInt8(m_Type, "m_Type", transfer);
        transfer.Transfer(m_RowCount, "m_RowCount");
        transfer.Align();
    }
};

struct TextureParameter
{
    TavloStr m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_SamplerIndex = 0; // -1 none
    int32_t m_Dim = 0;          // TextureDimension

    static const char* GetTypeString() { return "TextureParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_SamplerIndex, "m_SamplerIndex");
        TransferAsSInt8(m_Dim, "m_Dim", transfer);
        transfer.Align();
    }
};

struct BufferBinding
{
    TavloStr m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;

    static const char* GetTypeString() { return "BufferBinding"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
    }
};

struct UAVParameter
{
    TavloStr m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_OriginalIndex = 0;

    static const char* GetTypeString() { return "UAVParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_OriginalIndex, "m_OriginalIndex");
    }
};

struct ConstantBuffer
{
    TavloStr m_Name;
    int32_t m_NameIndex = -1;
    std::vector<MatrixParameter> m_MatrixParams;
    std::vector<VectorParameter> m_VectorParams;
    int32_t m_Size = 0;

    static const char* GetTypeString() { return "ConstantBuffer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_MatrixParams, "m_MatrixParams");
        transfer.Transfer(m_VectorParams, "m_VectorParams");
        transfer.Transfer(m_Size, "m_Size");
    }
};

struct SerializedBindChannel
{
    ShaderChannelValue source = -1;
    VertexComponentValue target = -1;

    static const char* GetTypeString() { return "ShaderBindChannel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferAsSInt8(source, "source", transfer);
        TransferAsSInt8(target, "target", transfer);
    }
};

// Returns whether a mesh channel may feed a vertex input; a refusal adds
// "Invalid channel binding (source to target)" to errors as an error at line 0.
bool CheckChannelBinding(ShaderChannelValue source, VertexComponentValue target, ShaderErrors* errors);

struct SerializedBindChannels
{
    dynamic_array<SerializedBindChannel> m_Channels = dynamic_array<SerializedBindChannel>(kMemShader);
    uint32_t m_SourceMap = 0; // bit c: mesh channel c feeds the program

    // Binds source to target (replacing the source of an earlier binding of that target) and sets
    // the source's bit of the source map; with check set a refused pair changes nothing.
    void Bind(ShaderChannelValue source, VertexComponentValue target, bool check, ShaderErrors* errors);
    // Binds, unchecked, every binding of other whose source is set.
    void MergeWith(const SerializedBindChannels& other);

    static const char* GetTypeString() { return "ParserBindChannels"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Channels, "m_Channels");
        transfer.Transfer(m_SourceMap, "m_SourceMap");
    }
};

struct SerializedSubProgram
{
    int32_t m_ShaderHardwareTier = 3; // above 2: every tier
    int32_t m_GpuProgramType = kShaderGpuProgramUnknown;
    dynamic_array<uint8_t> m_ProgramCode = dynamic_array<uint8_t>(kMemDynamicArray); // memory only: filled from a blob
    uint32_t m_BlobIndex = kNoBlobIndex;
    SerializedBindChannels m_Channels;
    dynamic_array<uint16_t> m_KeywordIndices = dynamic_array<uint16_t>(kMemShader);
    ShaderKeywordSet m_KeywordSet; // memory only
    std::vector<VectorParameter> m_VectorParams;
    std::vector<MatrixParameter> m_MatrixParams;
    std::vector<TextureParameter> m_TextureParams;
    std::vector<UAVParameter> m_UAVParams;
    std::vector<BufferBinding> m_BufferParams;
    std::vector<ConstantBuffer> m_ConstantBuffers;
    std::vector<BufferBinding> m_ConstantBufferBindings;

    SerializedSubProgram();

    // Replaces the keywords by the named ones; the indices are left empty for the next write.
    void SetKeywords(const std::vector<TavloStr>& names);

    // Builders used when a record is made from a program data blob: each appends one record with
    // the name and no name index.
    void SetConstBuffer(const char* name, int size);
    void AddVectorParam(const char* name, int index, int arraySize, int type, int dimension);
    void AddMatrixParam(const char* name, int index, int arraySize, int type, int rowCount);
    void AddTextureParam(const char* name, int index, int samplerIndex, int dimension);
    void BindCB(const char* name, int index);
    void AddBufferParam(const char* name, int index);
    void AddUAVParam(const char* name, int index, int originalIndex);

    static const char* GetTypeString() { return "SerializedSubProgram"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_BlobIndex, "m_BlobIndex");
        transfer.Transfer(m_Channels, "m_Channels");
        // The indices are not padded: the two bytes after them share one padding.
        UnalignedArray<dynamic_array<uint16_t>> keywordIndices{m_KeywordIndices};
        transfer.Transfer(keywordIndices, "m_KeywordIndices");
        TransferAsSInt8(m_ShaderHardwareTier, "m_ShaderHardwareTier", transfer);
        TransferAsSInt8(m_GpuProgramType, "m_GpuProgramType", transfer);
        transfer.Align();
        transfer.Transfer(m_VectorParams, "m_VectorParams");
        transfer.Transfer(m_MatrixParams, "m_MatrixParams");
        transfer.Transfer(m_TextureParams, "m_TextureParams");
        transfer.Transfer(m_BufferParams, "m_BufferParams");
        transfer.Transfer(m_ConstantBuffers, "m_ConstantBuffers");
        transfer.Transfer(m_ConstantBufferBindings, "m_ConstantBufferBindings");
        transfer.Transfer(m_UAVParams, "m_UAVParams");
    }
};
} // namespace Lumivex
