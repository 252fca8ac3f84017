/*
 * Turns stored shader variant records into sub-programs and builds their device programs later, on
 * first demand. CreateFromSerializedSubProgram filters a record by hardware tier and program type,
 * follows it into the owner's binary blob if it has one, and fills the parameter tables without
 * creating a device program. EnsureCompiled then leads to Compile, which copies the code under the
 * read lock, builds with no lock held and publishes the result under the write lock. The atomic
 * program pointer marks a sub-program as built, so everything a reader needs must be in place
 * before it is stored.
 */
#include "Runtime/Shaders/ShaderSubProgram.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogUtility.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/GpuProgramManager.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/GpuProgramSupport.h"
#include "Runtime/Shaders/PropertyNamesSet.h"
#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Shaders/Shader.h"

namespace Lumivex
{
namespace
{
// No device counts as the null renderer, so loading without graphics does not warn about absent
// binary data.
bool IsOnNullRenderer()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    return device == nullptr || device->GetRenderer() == kGfxRendererNull;
}

// Logged once per distinct text; the record is refused.
bool WithinDeviceLimit(size_t count, int maximum, const char* what, const Shader* owner)
{
    // A negative maximum is treated as 0; cast directly to size_t it would become huge and let
    // everything through. The limit itself is allowed: with a maximum of 16, 16 entries pass and
    // 17 are refused.
    if (count <= size_t(maximum < 0 ? 0 : maximum))
        return true;
    LogRepeatingStringWithFlags(
        Format("Shader '%s' uses %d %s, more than the %d supported by the current graphics device.",
               Shader::GetReportName(owner), int(count), what, maximum)
            .c_str(),
        kLogModeWarning, owner != nullptr ? owner->GetInstanceID() : 0);
    return false;
}
// The buffers the device fills itself on renderers that supply them, with their expected sizes.
struct DeviceFilledBuffer
{
    const char* name;
    int size;
};
const DeviceFilledBuffer kDeviceFilledBuffers[] = {
    {"TavloStereoGlobals", 1088}, {"TavloStereoEyeIndex", 16}, {"TavloDrawCallInfo", 16}};
// Matched without its terminating null, so any name that starts with this text counts as an
// instancing buffer.
const char kInstancingBufferPrefix[] = "TavloInstancing";

bool RendererFillsOwnBuffers()
{
    const GfxDevice* device = GetUncheckedGfxDevice();
    const int renderer = device != nullptr ? device->GetRenderer() : kGfxRendererNull;
    return renderer == kGfxRendererD3D11 || renderer == 13;
}

// Expects the size already rounded up to 16, as AddConstantBuffers passes it: a stored size of
// 1084 arrives as 1088 and matches the first table entry.
int ClassifyConstantBuffer(const char* name, int size, const Shader* owner)
{
    for (const DeviceFilledBuffer& known : kDeviceFilledBuffers)
    {
        if (std::strcmp(name, known.name) != 0)
            continue;
        // A matching size settles the kind here, so a 16-byte TavloDrawCallInfo never reaches the
        // instancing test below, even on a renderer that does not fill it.
        if (size == known.size)
            return RendererFillsOwnBuffers() ? GpuProgramParameters::kCBFilledByDevice
                                             : GpuProgramParameters::kCBFromProperties;
        WarningStringObject(Format("Expected size of %s constant buffer is %i, but found %i in shader '%s'. Stereo "
                                   "rendering may not work.",
                                   known.name, known.size, size, Shader::GetReportName(owner))
                                .c_str(),
                            owner != nullptr ? owner->GetInstanceID() : 0);
        // A known name with another size falls through to the name tests: a 32-byte
        // TavloDrawCallInfo becomes an instancing buffer, a mis-sized stereo buffer is filled from
        // properties.
        break;
    }
    // The base-instance-id buffer shares the draw-call buffer's name.
    if (std::strcmp(name, "TavloDrawCallInfo") == 0 ||
        std::strncmp(name, kInstancingBufferPrefix, sizeof(kInstancingBufferPrefix) - 1) == 0)
        return GpuProgramParameters::kCBInstancing;
    return GpuProgramParameters::kCBFromProperties;
}

void AddConstantBuffers(GpuProgramParameters& params, const SerializedSubProgram& record, PropertyNamesSet* names,
                        const Shader* owner)
{
    std::vector<GpuProgramParameters::ConstantBuffer>& buffers = params.GetConstantBuffers();
    // Sized once up front, so a buffer's position here equals its position in the record; that
    // position is the cbIndex its parameters are added with.
    buffers.resize(record.m_ConstantBuffers.size());
    GfxDevice* device = GetUncheckedGfxDevice();
    for (size_t w = 0; w < record.m_ConstantBuffers.size(); ++w)
    {
        const ConstantBuffer& stored = record.m_ConstantBuffers[w];
        GpuProgramParameters::ConstantBuffer& cb = buffers[w];
        cb.m_Name = FastPropertyName(stored.m_Name.c_str());
        // Rounded in 64 bits: a stored size near the top of the range must not wrap.
        const int64_t rounded = (int64_t(stored.m_Size) + 15) & ~int64_t(15);
        // Rounds up to a multiple of 16: 20 becomes 32. A negative size ends at 0, and the upper
        // bound is itself a multiple of 16, so 2147483647 gives 2147483632 instead of overflowing
        // int32.
        cb.m_Size = int32_t(std::clamp<int64_t>(rounded, 0, INT32_MAX & ~15));
        // Stays -1 when no binding carries the buffer's name. The search does not stop at a match,
        // so the last of several bindings with one name wins.
        cb.m_BindIndex = -1;
        for (const BufferBinding& binding : record.m_ConstantBufferBindings)
            if (binding.m_Name == stored.m_Name)
                cb.m_BindIndex = binding.m_Index;
        cb.m_Kind = ClassifyConstantBuffer(stored.m_Name.c_str(), cb.m_Size, owner);
        // Passes only the name and size, with null for the contents. Skipped without a device, so
        // records can still be loaded then.
        if (device != nullptr)
            device->UpdateConstantBuffer(cb.m_Name.index, size_t(cb.m_Size), nullptr);
        AddGpuProgramParameters(params, stored.m_MatrixParams, stored.m_VectorParams, int(w), names);
    }
}
} // namespace

// cbIndex is the constant buffer the values belong to, or -1 for the record's own lists outside
// any buffer. Matrices take their row count from the record but always have 4 columns.
void AddGpuProgramParameters(GpuProgramParameters& params, const std::vector<MatrixParameter>& matrices,
                             const std::vector<VectorParameter>& vectors, int cbIndex, PropertyNamesSet* names)
{
    for (const VectorParameter& vector : vectors)
        params.AddVectorParam(vector.m_Name.c_str(), vector.m_Index, vector.m_ArraySize, vector.m_Type, vector.m_Dim,
                              cbIndex, names);
    for (const MatrixParameter& matrix : matrices)
        params.AddMatrixParam(matrix.m_Name.c_str(), matrix.m_Index, matrix.m_ArraySize, matrix.m_Type,
                              matrix.m_RowCount, 4, cbIndex, names);
}

// Creates no device program. The names pointer is kept and used again by Compile, so a non-null
// set must still exist when the program is built.
SubProgram::SubProgram(const char* name, int programType, const dynamic_array<uint8_t>& programCode,
                       PropertyNamesSet* names, const ShaderKeywordSet& keywords)
    : m_Params(TAVLO_NEW(GpuProgramParameters, kMemShader)()), m_KeywordSet(keywords), m_GpuProgramType(programType),
      m_ProgramCode(programCode), m_Name(name), m_PropertyNames(names)
{
}

SubProgram::~SubProgram()
{
    DestroyGpuProgram();
    TAVLO_DELETE(m_Params, kMemShader);
}

// Accepts null. Frees with the same memory label that CreateFromSerializedSubProgram allocates
// with.
void DeleteSubProgram(SubProgram* subProgram)
{
    if (subProgram != nullptr)
        TAVLO_DELETE(subProgram, kMemShader);
}

// Returns null for a record that this device or tier cannot use or that exceeds a device limit;
// otherwise the caller owns the result and releases it through DeleteSubProgram.
SubProgram* SubProgram::CreateFromSerializedSubProgram(const SerializedSubProgram& record, PropertyNamesSet* names,
                                                       Shader* owner)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Tiers up to 2 must equal the active one, higher values fit every tier: with tier 1 active,
    // records for 0 and 2 are refused, those for 1 and 3 go on.
    if (record.m_ShaderHardwareTier <= 2 && record.m_ShaderHardwareTier != caps.activeTier)
        return nullptr;
    if (record.m_BlobIndex != kNoBlobIndex)
    {
        // A stored type of 0 is not refused here; the type read from the blob is tested instead,
        // before the blob is unpacked.
        if (record.m_GpuProgramType != 0 && !IsGpuProgramUsable(record.m_GpuProgramType))
            return nullptr;
        const uint8_t* blob = nullptr;
        uint32_t size = 0;
        if (owner != nullptr && owner->GetBlobData(record.m_BlobIndex, blob, size))
        {
            const int type = GetGpuProgramTypeFromData(blob, blob + size);
            if (type != 0 && !IsGpuProgramUsable(type))
                return nullptr;
            if (SerializedSubProgram* loaded = LoadGpuProgramFromData(blob, blob + size))
            {
                // The unpacked record passes through the same tier, type and limit checks, so this
                // may be null too. It must live until the call returns, since its lists are read
                // throughout.
                SubProgram* result = CreateFromSerializedSubProgram(*loaded, names, owner);
                TAVLO_DELETE(loaded, kMemShader);
                return result;
            }
            WarningStringObject(
                Format("Failed to load GpuProgram from binary shader data in '%s'.", Shader::GetReportName(owner))
                    .c_str(),
                owner->GetInstanceID());
        }
        else if (!IsOnNullRenderer())
            WarningStringObject(
                Format("Failed to find expected binary shader data in '%s'.", Shader::GetReportName(owner)).c_str(),
                owner != nullptr ? owner->GetInstanceID() : 0);
    }
    // Reached by records without a blob index and also after a blob could not be found or loaded;
    // the record's own type and code are then used.
    if (!IsGpuProgramUsable(record.m_GpuProgramType))
        return nullptr;

    SubProgram* subProgram =
        TAVLO_NEW(SubProgram, kMemShader)(owner != nullptr ? owner->GetName() : "", record.m_GpuProgramType,
                                          record.m_ProgramCode, names, record.m_KeywordSet);
    // Targets 12 to 27 become attributes 0 to 15, so target 15 is stored as 3. Bindings outside
    // these ranges are dropped, and a repeated source keeps its last target.
    for (const SerializedBindChannel& binding : record.m_Channels.m_Channels)
        if (binding.source >= 0 && binding.source < 8 && binding.target - 12 >= 0 && binding.target - 12 < 16)
            subProgram->m_AttributeForChannel[binding.source] = binding.target - 12;
    subProgram->m_Channels.m_SourceMap = record.m_Channels.m_SourceMap != 0 ? record.m_Channels.m_SourceMap : 1u;

    GpuProgramParameters& params = *subProgram->m_Params;
    AddGpuProgramParameters(params, record.m_MatrixParams, record.m_VectorParams, -1, names);
    AddConstantBuffers(params, record, names, owner);
    for (const TextureParameter& texture : record.m_TextureParams)
        params.AddTextureParam(texture.m_Name.c_str(), texture.m_Index, texture.m_SamplerIndex, texture.m_Dim, names);
    // Counts the entries the parameter table holds after adding, not those in the record. Deleting
    // the sub-program also frees its parameters.
    if (!WithinDeviceLimit(params.GetTextureParams().size(), caps.maxTexImageUnits, "texture parameters", owner))
    {
        TAVLO_DELETE(subProgram, kMemShader);
        return nullptr;
    }
    for (const UAVParameter& uav : record.m_UAVParams)
        params.AddUAVParam(uav.m_Name.c_str(), uav.m_Index, uav.m_OriginalIndex, names);
    if (!WithinDeviceLimit(params.GetUAVParams().size(), caps.maxRandomWriteTargets, "random write textures", owner))
    {
        TAVLO_DELETE(subProgram, kMemShader);
        return nullptr;
    }
    for (const BufferBinding& buffer : record.m_BufferParams)
        params.AddBufferParam(buffer.m_Name.c_str(), buffer.m_Index, names, -1, -1);
    // Has to follow all the additions above, so that the size covers every parameter.
    params.UpdateParamBufferSize();
    return subProgram;
}

// The test takes no lock; Compile repeats it under the lock. A failed build leaves the pointer
// null, so the next call tries again.
void SubProgram::EnsureCompiled()
{
    if (GetGpuProgram() == nullptr)
        Compile();
}

// Several threads may build the same program at once, because the slow device call runs unlocked.
// One result is published and the others are destroyed.
void SubProgram::Compile()
{
    TavloStr name;
    dynamic_array<uint8_t> code(kMemTempAlloc);
    {
        // The code and name are emptied once a program is published, so both the test and the
        // copies need the lock; otherwise a late thread could build from empty code.
        ReadSpinLockScope scope(m_Lock);
        if (GetGpuProgram() != nullptr)
            return;
        name = m_Name;
        code.assign(m_ProgramCode.begin(), m_ProgramCode.end());
    }
    GfxDevice* device = GetUncheckedGfxDevice();
    const char* namePointer = name.c_str();
    std::vector<int32_t> addedNames;
    CreateGpuProgramOutput output;
    output.name = &namePointer;
    output.propertyNames = &addedNames;
    // Without a device the result is null and handled like a failed build. A non-null program
    // therefore implies a device, which the later uses of device rely on.
    GpuProgram* program = device != nullptr ? device->CreateGpuProgram(m_GpuProgramType, code, output) : nullptr;
    if (program != nullptr)
    {
        // An unsupported program is left unnamed but still published, so it is not built again on
        // each request.
        if (program->IsSupported())
            device->SetGpuProgramName(program, namePointer);
        // Filled in before publication, while no other thread can see this program.
        for (int channel = 0; channel < GpuProgram::kChannelSlotCount; ++channel)
            program->m_ChannelSlots[channel] = m_AttributeForChannel[channel];
    }

    m_Lock.WriteLock();
    // The loser returns before touching names, parameters or channels, since readers of the
    // published program may already be using them without the lock.
    if (GetGpuProgram() != nullptr)
    {
        // Another thread published first.
        m_Lock.WriteUnlock();
        if (program != nullptr)
            device->DestroyGpuProgram(program);
        return;
    }
    m_Name = name;
    if (m_PropertyNames != nullptr && !addedNames.empty())
        m_PropertyNames->InsertAll(addedNames);
    // What the backend found in the built program replaces what the stored record said.
    if (output.params != nullptr)
        *m_Params = *output.params;
    if (output.channelAssigns != nullptr)
        m_Channels = *output.channelAssigns;
    // Published last: a thread that sees the program without the lock reads the final parameters.
    m_GpuProgram.store(program, std::memory_order_release);
    // The source is dropped only after success; a failed build keeps the code and name for another
    // attempt.
    if (program != nullptr)
    {
        m_ProgramCode.clear_dealloc();
        m_Name = TavloStr();
    }
    m_Lock.WriteUnlock();
}

void SubProgram::DestroyGpuProgram()
{
    // The exchange hands the pointer to one caller only, so a repeated or concurrent call finds
    // null and cannot destroy the program twice.
    GpuProgram* program = m_GpuProgram.exchange(nullptr, std::memory_order_acq_rel);
    if (program == nullptr)
        return;
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->DestroyGpuProgram(program);
}
} // namespace Lumivex
