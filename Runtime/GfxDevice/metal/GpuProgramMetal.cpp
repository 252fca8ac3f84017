/*
 * Compiles shading-language source into an entry function and copies a program's parameter stream
 * into constant buffers. Creation splits the blob, sets the stage, compiles a library, takes the
 * function from it and releases the library. Applying walks the stream once, front to back:
 * top-level values, each constant buffer, textures, then compute buffers. Each section's end is
 * the next one's start, so none can be skipped or reordered, and a null position ends the walk.
 */
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

namespace metal
{
bool g_MetalDumpShaders = false;

namespace
{
// Copies bytes instead of writing through a cast pointer, because a parameter's offset need not be
// aligned for T.
template<typename T>
void StoreValue(uint8_t* at, T value)
{
    std::memcpy(at, &value, sizeof(T));
}

// Float to integer conversion truncates toward zero; values outside the type's range saturate
// rather than being undefined.
int32_t ToInt(float value)
{
    // NaN is the only value unequal to itself. It becomes 0 here because clamping would let it
    // through to an undefined conversion.
    if (!(value == value))
        return 0;
    // Done in double because 2147483647 has no exact float and would round up past the int32
    // limit. 3e9 gives 2147483647 and -1.9 gives -1.
    return int32_t(std::clamp<double>(std::trunc(double(value)), -2147483648.0, 2147483647.0));
}
} // namespace

size_t ConstantBytes(int type, int count)
{
    // A negative count is treated as 0, so it cannot become a huge unsigned size.
    const size_t n = size_t(std::max(count, 0));
    switch (type)
    {
    case kShaderParamBool:
        return n;
    case kShaderParamHalf:
    case kShaderParamShort:
        return 2 * n;
    default:
        return 4 * n;
    }
}

// Does no bounds check: the caller must make sure that offset plus ConstantBytes stays inside the
// destination, as ApplyValueParameters does.
size_t WriteToCB(uint8_t* destination, int type, int offset, const float* values, int count)
{
    uint8_t* at = destination + offset;
    switch (type)
    {
    case kShaderParamFloat:
        std::memcpy(at, values, ConstantBytes(type, count));
        break;
    case kShaderParamBool:
        // Anything unequal to zero is true, so 0.5 stores 1 and -0.0 stores 0.
        for (int i = 0; i < count; ++i)
            at[i] = values[i] != 0.0f ? 1 : 0;
        break;
    case kShaderParamHalf:
        for (int i = 0; i < count; ++i)
            StoreValue<uint16_t>(at + 2 * i, FloatToHalf(values[i]));
        break;
    case kShaderParamShort:
        // Saturates to 32 bits first and then keeps the low 16, so values beyond 16 bits wrap:
        // 70000 is stored as 4464 and -1 as 0xFFFF.
        for (int i = 0; i < count; ++i)
            StoreValue<uint16_t>(at + 2 * i, uint16_t(uint32_t(ToInt(values[i])) & 0xFFFFu));
        break;
    default: // int, and any type this backend does not know
        for (int i = 0; i < count; ++i)
            StoreValue<int32_t>(at + 4 * i, ToInt(values[i]));
        break;
    }
    return ConstantBytes(type, count);
}

LibraryHandle CreateMTLLibraryFromSource(MetalApi& api, const char* source, size_t length)
{
    core::string error;
    core::string reason;
    LibraryHandle library = api.NewLibraryWithSource(source, length, true, error, reason);
    // Text with a valid library is a warning: it is logged, and the library is still returned.
    if (library == nullptr || !error.empty())
    {
        printf_console("%s\n%s\n\n", error.empty() ? "<unknown>" : error.c_str(), reason.c_str());
        // The source need not end in a NUL, but the logger takes a C string, hence the bounded
        // copy.
        const core::string text(source, length);
        DebugTextLineByLine(text.c_str());
    }
    return library;
}

namespace
{
// Reads one word and moves the caller's pointer past it. There is no end check, so the stream must
// be properly terminated.
uint32_t ReadStreamWord(const uint8_t*& at)
{
    uint32_t word;
    std::memcpy(&word, at, 4);
    at += 4;
    return word;
}

// The values a parameter writes: a matrix 16 floats per element, a scalar one, a two-component
// vector 2 (the first two of its 16-byte element), wider vectors 4.
int ValueCount(const GpuProgramParameters::ValueParameter& param, int count)
{
    if (param.IsMatrix())
        return 16 * count;
    if (param.m_ColCount == 1)
        return count;
    return (param.m_ColCount == 2 ? 2 : 4) * count;
}

} // namespace

// Every entry advances the position by its full stream size, whether it is written, reported or
// only walked with a null destination. That keeps later entries readable after one is skipped.
template<class ValueParameterArray>
const uint8_t* MetalGpuProgramApplier::ApplyValueParameters(const ValueParameterArray& list, const uint8_t* at) const
{
    for (;;)
    {
        const uint32_t header = ReadStreamWord(at);
        // The end marker must be tested before the word is split, or it would be taken for an
        // entry.
        if (header == GpuProgramParameters::kSectionEnd)
            return at;
        const uint32_t position = header & 0xFFFFu;
        // A count of 0 is read as one element. Header 0x00030002 means three elements of the
        // parameter at position 2.
        const int count = std::max(int(header >> 16), 1);
        // Without a known parameter the entry's length is unknown too, so the walk cannot go on.
        if (position >= list.size())
            return nullptr;
        const GpuProgramParameters::ValueParameter& param = list[position];
        // The size of an element in the stream, which can differ from what is stored. Three float2
        // elements take 48 bytes in the stream but only 24 in the constant buffer.
        const size_t elementBytes = param.IsMatrix() ? 64 : param.m_ColCount == 1 ? 4 : 16;
        const int values = ValueCount(param, count);
        const bool packed = param.IsMatrix() || param.m_ColCount != 2;
        const size_t bytes = ConstantBytes(param.m_Type, values);
        // The sum is made in 64 bits so that a large offset cannot overflow. Four floats at offset
        // 60 end at 76 and do not fit a 64-byte buffer.
        const bool fits = param.m_Index >= 0 && int64_t(param.m_Index) + int64_t(bytes) <= int64_t(destinationSize);
        if (destination != nullptr && !fits)
            device.ReportValueOutsideBuffer(program, param.m_Index, bytes, destinationSize);
        else if (destination != nullptr && param.m_Type == kShaderParamFloat && packed)
        {
            // Floats are stored bit for bit: straight from the stream.
            std::memcpy(destination + param.m_Index, at, size_t(values) * 4);
        }
        else if (destination != nullptr)
        {
            // The buffer holds its words at 4-byte boundaries only: copy before reading floats.
            dynamic_array<float> scratch(kMemTempAlloc);
            // Holds up to four matrices or sixteen four-component vectors on the stack; only
            // larger arrays use the temporary allocator.
            float small[64];
            float* source = small;
            if (values > int(std::size(small)))
            {
                // Can stay uninitialized because the copies below fill all the values before
                // WriteToCB reads them.
                scratch.resize_uninitialized(size_t(values));
                source = scratch.data();
            }
            if (!param.IsMatrix() && param.m_ColCount == 2)
            {
                // A float2 array is packed in the constant buffer; the buffer pads each element to 16 bytes.
                for (int i = 0; i < count; ++i)
                    std::memcpy(source + 2 * i, at + 16 * size_t(i), 8);
            }
            else
                std::memcpy(source, at, size_t(values) * 4);
            WriteToCB(destination, param.m_Type, param.m_Index, source, values);
        }
        at += elementBytes * size_t(count);
    }
}
} // namespace metal

GpuProgramMetal::GpuProgramMetal(metal::MetalApi& api) : m_Api(api)
{
    m_Version = 2;
}

// The API object is held by reference and must outlive the program, as it is needed here to
// release the function.
GpuProgramMetal::~GpuProgramMetal()
{
    if (m_Function != nullptr)
        m_Api.ReleaseFunction(m_Function);
}

// Any stage other than vertex gets kind 2, while m_Stage keeps the value it was given.
void GpuProgramMetal::SetStage(int shaderType)
{
    m_Stage = shaderType;
    m_StageKind = shaderType == metal::kStageVertex ? 1 : 2;
}

void GpuProgramMetal::CreateFromLumivexSource(int programType, const char* entryName, const char* source, size_t length)
{
    if (metal::g_MetalDumpShaders)
    {
        printf_console("CreateFromLumivexSource %p\n", static_cast<const void*>(this));
        const core::string text(source, length);
        DebugTextLineByLine(text.c_str());
    }
    SetStage(programType == Lumivex::kGpuProgramMetalVS ? metal::kStageVertex : metal::kStageFragment);
    // Failure is recorded on the program here; CreateFromSource only returns it and leaves the
    // flag alone.
    if (!CompileSource(source, length, entryName))
        m_NotSupported = true;
}

bool GpuProgramMetal::CreateFromSource(int shaderType, const char* source, size_t length, const char* entryName)
{
    SetStage(shaderType);
    return CompileSource(source, length, entryName);
}

bool GpuProgramMetal::CompileSource(const char* source, size_t length, const char* entryName)
{
    metal::LibraryHandle library = metal::CreateMTLLibraryFromSource(m_Api, source, length);
    if (library == nullptr)
        return false;
    // The function has to be fetched before the library is released. It outlives the library, so
    // releasing is right whether or not the entry was found.
    const bool loaded = LoadBinary(library, entryName);
    // Only the function is kept.
    m_Api.ReleaseLibrary(library);
    return loaded;
}

// The library stays the caller's: unlike CompileSource, this does not release it.
bool GpuProgramMetal::LoadFromLibrary(int shaderType, metal::LibraryHandle library, const char* entryName)
{
    SetStage(shaderType);
    return LoadBinary(library, entryName);
}

bool GpuProgramMetal::LoadBinary(metal::LibraryHandle library, const char* entryName)
{
    // Drops the function of an earlier load so that loading again does not leak it. If the new
    // lookup fails, the program is left with no function.
    if (m_Function != nullptr)
        m_Api.ReleaseFunction(m_Function);
    m_Function = library != nullptr ? m_Api.NewFunctionWithName(library, entryName) : nullptr;
    if (m_Function == nullptr)
        printf_console("Metal: Failed to get shader entry point '%s'\n", entryName);
    return m_Function != nullptr;
}

void GpuProgramMetal::ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* values,
                                      GfxDeviceMetal& device) const
{
    if (values == nullptr)
        return;
    metal::ConstantBuffersMetal& ring = device.GetConstantBuffers();
    // Every value of the programs this backend receives lives in a constant buffer: the top-level
    // section is walked for its length only.
    metal::MetalGpuProgramApplier applier{ring, nullptr, 0, m_Stage, device, this};
    const uint8_t* at = applier.ApplyValueParameters(params.GetValueParams(), values);
    // The stream has one section per constant buffer in this list's order, including those with
    // nowhere to write.
    for (const GpuProgramParameters::ConstantBuffer& buffer : params.GetConstantBuffers())
    {
        if (at == nullptr)
            return;
        // A negative bind index gives a null destination, so the section is walked without being
        // written.
        applier.destination = buffer.m_BindIndex >= 0 ? ring.GetConstants(m_Stage, buffer.m_BindIndex) : nullptr;
        // The smaller of the declared and the reserved size is the limit. With 256 declared and
        // 192 reserved, a value ending at byte 200 is reported and not written.
        applier.destinationSize = std::min(buffer.m_Size, ring.GetAllocatedSize(m_Stage, buffer.m_BindIndex));
        at = applier.ApplyValueParameters(buffer.m_ValueParams, at);
    }
    if (at == nullptr)
        return;
    at = GpuProgram::ApplyTextureParameters(at, device, m_Stage);
    // Buffer parameters: (parameter position, compute buffer) pairs up to the terminator, at most
    // one per parameter.
    const dynamic_array<GpuProgramParameters::BufferParameter>& buffers = params.GetBufferParams();
    // Runs one pass more than there are parameters, to read the terminator: with two parameters,
    // the third pass reads one word and stops.
    for (size_t pair = 0; at != nullptr && pair <= buffers.size(); ++pair)
    {
        const uint32_t position = metal::ReadStreamWord(at);
        if (position == GpuProgramParameters::kTerminator || pair == buffers.size())
            break;
        // Read before the position is checked, so that an ignored pair still leaves the stream at
        // the next pair.
        const ComputeBufferID id = ComputeBufferID(metal::ReadStreamWord(at));
        if (position < buffers.size() && id != 0)
            device.SetComputeBufferForShader(id, buffers[position].m_Index, buffers[position].m_Counter[0], m_Stage);
    }
}

GpuProgramMetal* CreateMetalShaderLumivex(metal::MetalApi& api, int programType, const dynamic_array<uint8_t>& blob)
{
    GpuProgramMetal* program = TAVLO_NEW(GpuProgramMetal, kMemGfxDevice)(api);
    // Too short for the offset word, so the program comes back without a function.
    if (blob.size() < 4)
        return program;
    uint32_t offset;
    std::memcpy(&offset, blob.data(), 4);
    if (offset >= blob.size())
        return program;
    // The entry name ends at its NUL, which must come before the source.
    const char* name = reinterpret_cast<const char*>(blob.data() + 4);
    // An offset of 4 or less leaves no room for a name; the test also keeps the unsigned
    // subtraction from wrapping. Offset 10 leaves bytes 4 to 9, a name of at most five characters
    // and its NUL.
    const size_t nameRoom = offset > 4 ? offset - 4 : 0;
    if (nameRoom == 0 || std::memchr(name, 0, nameRoom) == nullptr)
    {
        program->m_NotSupported = true;
        printf_console("Metal: Failed to get shader entry point '%s'\n", "");
        return program;
    }
    // The source has no terminator and runs to the blob's end, so its length is passed: 1010 bytes
    // with offset 10 give 1000.
    program->CreateFromLumivexSource(programType, name, reinterpret_cast<const char*>(blob.data() + offset),
                                     blob.size() - offset);
    return program;
}
