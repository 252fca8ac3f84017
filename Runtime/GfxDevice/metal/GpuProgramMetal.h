#pragma once
// A shader program on Metal: a library compiled from the shading-language source of the program
// blob, of which only the entry function is kept, and the writer that puts a parameter buffer's
// values into the constant-buffer ring in the layout the source declares. Device thread only.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/metal/MetalApi.h"

struct GpuProgramParameters;
class GfxDeviceMetal;

namespace metal
{
// When on, every program made from a blob logs its address and source.
extern bool g_MetalDumpShaders;

// The stages a program runs in.
enum ShaderStage
{
    kStageVertex = 1,
    kStageFragment = 2
};

// Scalar types of a value parameter as its constant buffer stores them.
enum ShaderParamType
{
    kShaderParamFloat = 0,
    kShaderParamInt = 1,
    kShaderParamBool = 2,
    kShaderParamHalf = 3,
    kShaderParamShort = 4
};
// Stores count values at destination + offset, converted to the type (floats bit for bit, ints and
// shorts truncated toward zero, bools as one byte 0 or 1, halves through the engine's converter);
// an unknown type stores ints. Returns the bytes written.
size_t WriteToCB(uint8_t* destination, int type, int offset, const float* values, int count);
// The bytes WriteToCB writes for count values of a type.
size_t ConstantBytes(int type, int count);

class ConstantBuffersMetal;

// What one program's values are written with while it is applied: the ring, where the constant
// buffer being filled starts and its size (none while the values outside constant buffers are
// walked), the program's stage and the device.
struct MetalGpuProgramApplier
{
    ConstantBuffersMetal& ring;
    uint8_t* destination;
    int destinationSize;
    int stage;
    GfxDeviceMetal& device;
    const GpuProgram* program;

    // Walks one section of the value stream: each entry (count << 16 | position, then its
    // elements) written at its parameter's offset and type, one that would end past the buffer
    // (its offset comes from the shader asset) skipped with an error, once a program. The position after the section's
    // end marker, or null when an entry names no parameter of the list. (The list is
    // GpuProgramParameters::ValueParameterArray; used where that is known.)
    template<class ValueParameterArray>
    const uint8_t* ApplyValueParameters(const ValueParameterArray& list, const uint8_t* at) const;
};

// Compiles source on the device; the library also when Metal adds warnings, which are logged
// with the source. Null (after the log) on failure.
LibraryHandle CreateMTLLibraryFromSource(MetalApi& api, const char* source, size_t length);
} // namespace metal

class GpuProgramMetal : public GpuProgram
{
public:
    explicit GpuProgramMetal(metal::MetalApi& api);
    ~GpuProgramMetal() override;
    GpuProgramMetal(const GpuProgramMetal&) = delete;
    GpuProgramMetal& operator=(const GpuProgramMetal&) = delete;

    // Values reach Metal only through the ring: the device calls the overload below.
    void ApplyGpuProgram() override {}
    // Writes the buffer's values into the ring's current block at the room reserved for this
    // program's stage and each constant buffer's bind index, binds its textures; stops at an entry
    // naming no parameter (the rest of the buffer cannot be found then).
    void ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* values, GfxDeviceMetal& device) const;

    // Program type 23 runs in the vertex stage, others in the fragment stage; a failed compile
    // or a missing entry marks the program not supported.
    void CreateFromLumivexSource(int programType, const char* entryName, const char* source, size_t length);
    bool CreateFromSource(int shaderType, const char* source, size_t length, const char* entryName);
    bool CompileSource(const char* source, size_t length, const char* entryName);
    bool LoadFromLibrary(int shaderType, metal::LibraryHandle library, const char* entryName);
    bool LoadBinary(metal::LibraryHandle library, const char* entryName);

    metal::FunctionHandle GetFunction() const { return m_Function; }
    int GetStage() const { return m_Stage; }
    const core::string& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name != nullptr ? name : ""; }

private:
    void SetStage(int shaderType);

    metal::MetalApi& m_Api;
    core::string m_Name;
    metal::FunctionHandle m_Function = nullptr;
    int m_Stage = 0;
};

// The program of a Metal blob (a little-endian source offset, the NUL-terminated entry name, the
// source to the end): returned also when it failed (IsSupported says so); a blob whose offset is
// not inside it gives a program with no function.
GpuProgramMetal* CreateMetalShaderLumivex(metal::MetalApi& api, int programType, const dynamic_array<uint8_t>& blob);
