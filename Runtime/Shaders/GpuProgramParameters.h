#pragma once
// The values, textures, buffers and constant buffers a compiled GPU program reads, each with the
// slot its backend binds it to, and the parameter buffer filled from them before each draw.
//
// Parameter buffer (32-bit little-endian words), one program's part:
//   top-level value section; each constant buffer's value section (or only its end marker);
//   texture count N and N GfxTextureParam records; (buffer parameter index, buffer id) pairs;
//   the terminator 0xFFFFFFFF.
// A value section is entries of a header ((element count << 16) | position in the list) and the
// elements (4 bytes a scalar, 16 a vector of any width, 64 a matrix of any shape), closed by
// 0x0000FFFF. A reader takes the element size from the parameter the header names.
//
// Built once while a sub-program is made (the Add calls, then UpdateParamBufferSize), read-only
// afterwards: PrepareValues and PrepareOverridingValues may run on any thread owning the buffer
// while nobody writes the sheets they read.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/FastPropertyName.h"

class ShaderPropertySheet;
struct GfxPatchInfo;
namespace Lumivex
{
struct PropertyNamesSet;
}

struct GpuProgramParameters
{
    enum : uint32_t
    {
        kSectionEnd = 0x0000FFFFu,
        kTerminator = 0xFFFFFFFFu
    };
    static constexpr int kMaxArraySize = 0xFFFF;
    enum ValueFlags : uint8_t
    {
        kValueMatrix = 1 << 0,
        // A backend layout bit handed on to the per-instance matrix record.
        kValueVectorized = 1 << 1
    };
    // Which constant buffers PrepareValues fills from properties.
    enum ConstantBufferKind : int32_t
    {
        kCBFromProperties = 0,
        kCBInstancing = 1,
        kCBFilledByDevice = 2
    };

    struct ValueParameter
    {
        Lumivex::FastPropertyName m_Name;
        int32_t m_Index = 0;     // location, register, or byte offset in its constant buffer
        int32_t m_ArraySize = 0; // 0: not an array, one element
        int32_t m_Type = 0;
        uint8_t m_RowCount = 1;
        uint8_t m_ColCount = 1;
        uint8_t m_Flags = 0;
        bool IsMatrix() const { return (m_Flags & kValueMatrix) != 0; }
    };
    using ValueParameterArray = dynamic_array<ValueParameter>;

    struct TextureParameter
    {
        Lumivex::FastPropertyName m_Name;
        int32_t m_Index = 0;
        int32_t m_SamplerIndex = -1;
        int32_t m_Dim = 0;
    };
    struct UAVParameter
    {
        Lumivex::FastPropertyName m_Name;
        int32_t m_Index = 0;
        int32_t m_OriginalIndex = 0;
    };
    struct BufferParameter
    {
        Lumivex::FastPropertyName m_Name;
        int32_t m_Index = 0;
        int32_t m_Counter[2] = {-1, -1};
    };
    struct ConstantBuffer
    {
        Lumivex::FastPropertyName m_Name;
        ValueParameterArray m_ValueParams;
        int32_t m_Size = 0;
        int32_t m_BindIndex = -1;
        int32_t m_Kind = kCBFromProperties;
        uint32_t m_FloatCount = 0;
        uint32_t m_VectorCount = 0;
        uint32_t m_MatrixCount = 0;
    };

    GpuProgramParameters() = default;
    GpuProgramParameters(const GpuProgramParameters&) = default;
    GpuProgramParameters& operator=(const GpuProgramParameters&) = default;

    // Building. A constant-buffer index below 0 means the top-level list; one past the buffers
    // adds nothing. Each name is recorded in names (when given) unless it is a built-in.
    void AddVectorParam(const char* name, int index, int arraySize, int type, int dimension, int cbIndex,
                        Lumivex::PropertyNamesSet* names);
    void AddMatrixParam(const char* name, int index, int arraySize, int type, int rowCount, int colCount, int cbIndex,
                        Lumivex::PropertyNamesSet* names);
    // A per-instance built-in matrix only fills its record in the built-in indices.
    void AddMatrixParamWithFlags(const char* name, int index, int arraySize, int type, int rowCount, int colCount,
                                 int cbIndex, uint8_t flags, Lumivex::PropertyNamesSet* names);
    void AddTextureParam(const char* name, int index, int samplerIndex, int dimension,
                         Lumivex::PropertyNamesSet* names);
    void AddTextureParam(const TextureParameter& param) { m_TextureParams.push_back(param); }
    void AddUAVParam(const char* name, int index, int originalIndex, Lumivex::PropertyNamesSet* names);
    void AddBufferParam(const char* name, int index, Lumivex::PropertyNamesSet* names, int counter0, int counter1);
    // Sorts the value lists by shape (rows, columns, non-matrix first) and sizes the buffer part.
    void UpdateParamBufferSize();

    // Reading.
    const ValueParameterArray& GetValueParams() const { return m_ValueParams; }
    const std::vector<TextureParameter>& GetTextureParams() const { return m_TextureParams; }
    const std::vector<UAVParameter>& GetUAVParams() const { return m_UAVParams; }
    const dynamic_array<BufferParameter>& GetBufferParams() const { return m_BufferParams; }
    std::vector<ConstantBuffer>& GetConstantBuffers() { return m_ConstantBuffers; }
    const std::vector<ConstantBuffer>& GetConstantBuffers() const { return m_ConstantBuffers; }
    std::vector<int32_t>& GetAtomicCounterBuffers() { return m_AtomicCounterBuffers; }
    dynamic_array<std::pair<int32_t, int32_t>>& GetConstantBufferBindings() { return m_ConstantBufferBindings; }
    const BuiltinShaderParamIndices& GetBuiltinParams() const { return m_BuiltinParams; }
    uint32_t GetFloatCount() const { return m_FloatCount; }
    uint32_t GetVectorCount() const { return m_VectorCount; }
    uint32_t GetMatrixCount() const { return m_MatrixCount; }
    uint32_t GetValuesSize() const { return m_ValuesSize; }
    const TextureParameter* FindTextureParam(Lumivex::FastPropertyName name, int dimension) const;

    // Appends this program's part, looking values up in local, then global (and the device's
    // built-in values); missing ones take their type's default. With patches, every value not from
    // the local sheet is recorded at its offset plus baseOffset; a texture found nowhere sets
    // *usedDefaultTexture. patches and usedDefaultTexture may be null.
    void PrepareValues(const ShaderPropertySheet& local, const ShaderPropertySheet& global,
                       dynamic_array<uint8_t>& buffer, size_t baseOffset, GfxPatchInfo* patches,
                       bool* usedDefaultTexture) const;
    // Appends a part of the same layout holding only what the sheet itself has.
    void PrepareOverridingValues(const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer) const;

private:
    ValueParameterArray* ListFor(int cbIndex);
    void AddValue(const char* name, int index, int arraySize, int type, int rowCount, int colCount, uint8_t flags,
                  int cbIndex, Lumivex::PropertyNamesSet* names);

    uint32_t m_FloatCount = 0;
    uint32_t m_VectorCount = 0;
    uint32_t m_MatrixCount = 0;
    uint32_t m_ValuesSize = 0;
    ValueParameterArray m_ValueParams;
    std::vector<TextureParameter> m_TextureParams;
    std::vector<UAVParameter> m_UAVParams;
    dynamic_array<BufferParameter> m_BufferParams;
    std::vector<ConstantBuffer> m_ConstantBuffers;
    dynamic_array<std::pair<int32_t, int32_t>> m_ConstantBufferBindings;
    std::vector<int32_t> m_AtomicCounterBuffers;
    BuiltinShaderParamIndices m_BuiltinParams;
};

namespace Lumivex
{
// Program types of compiled programs (stored as one signed byte).
enum ShaderGpuProgramTypeKind
{
    kGpuProgramUnknown = 0,
    kGpuProgramGLES31AEP = 2,
    kGpuProgramGLCore43 = 8,
    kGpuProgramMetalVS = 23,
    kGpuProgramMetalFS = 24,
    kGpuProgramLastKnown = 25
};
// 0 when a program of the type can run on the current device, 1 when it cannot. Unknown types
// count as runnable (their creation reports them); on the Null renderer every type does.
int CheckGpuProgramUsable(int programType);
// The backend program for the real device, or null. A type this system does not know is reported.
GpuProgram* CreateGpuProgram(int programType, const dynamic_array<uint8_t>& blob, CreateGpuProgramOutput& output);
// Installs CreateGpuProgram as the device's program factory (done at start-up).
void InstallGpuProgramFactory();
} // namespace Lumivex
