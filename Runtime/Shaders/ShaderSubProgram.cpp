#include "Runtime/Shaders/ShaderSubProgram.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogUtility.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/GpuProgramManager.h"
#include "Runtime/Shaders/GpuProgramSupport.h"
#include "Runtime/Shaders/PropertyNamesSet.h"
#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Shaders/Shader.h"

namespace Lumivex
{
namespace
{
bool IsOnNullRenderer()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    return device == nullptr || device->GetRenderer() == kGfxRendererNull;
}

// Logged once per distinct text; the record is refused.
bool WithinDeviceLimit(size_t count, int maximum, const char* what, const Shader* owner)
{
    if (count <= size_t(maximum < 0 ? 0 : maximum))
        return true;
    LogRepeatingStringWithFlags(
        Format("Shader '%s' uses %d %s, more than the %d supported by the current graphics device.",
               Shader::GetReportName(owner), int(count), what, maximum)
            .c_str(),
        kLogModeWarning, owner != nullptr ? owner->GetInstanceID() : 0);
    return false;
}
} // namespace

SubProgram::SubProgram(const char* name, int programType, const dynamic_array<uint8_t>& programCode,
                       PropertyNamesSet* names, const ShaderKeywordSet& keywords)
    : m_KeywordSet(keywords), m_GpuProgramType(programType), m_ProgramCode(programCode), m_Name(name),
      m_PropertyNames(names)
{
}

SubProgram::~SubProgram()
{
    DestroyGpuProgram();
}

void DeleteSubProgram(SubProgram* subProgram)
{
    if (subProgram != nullptr)
        TAVLO_DELETE(subProgram, kMemShader);
}

SubProgram* SubProgram::CreateFromSerializedSubProgram(const SerializedSubProgram& record, PropertyNamesSet* names,
                                                       Shader* owner)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (record.m_ShaderHardwareTier <= 2 && record.m_ShaderHardwareTier != caps.activeTier)
        return nullptr;
    if (record.m_BlobIndex != kNoBlobIndex)
    {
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
    if (!IsGpuProgramUsable(record.m_GpuProgramType))
        return nullptr;
    // Parameter lists are not kept by variants yet; the device limits are still checked on them.
    if (!WithinDeviceLimit(record.m_TextureParams.size(), caps.maxTexImageUnits, "texture parameters", owner) ||
        !WithinDeviceLimit(record.m_UAVParams.size(), caps.maxRandomWriteTargets, "random write textures", owner))
        return nullptr;

    SubProgram* subProgram =
        TAVLO_NEW(SubProgram, kMemShader)(owner != nullptr ? owner->GetName() : "", record.m_GpuProgramType,
                                          record.m_ProgramCode, names, record.m_KeywordSet);
    for (const SerializedBindChannel& binding : record.m_Channels.m_Channels)
        if (binding.source >= 0 && binding.source < 8 && binding.target - 12 >= 0 && binding.target - 12 < 16)
            subProgram->m_AttributeForChannel[binding.source] = binding.target - 12;
    subProgram->m_ChannelSourceMap = record.m_Channels.m_SourceMap != 0 ? record.m_Channels.m_SourceMap : 1u;
    return subProgram;
}

void SubProgram::EnsureCompiled()
{
    if (GetGpuProgram() == nullptr)
        Compile();
}

void SubProgram::Compile()
{
    TavloStr name;
    dynamic_array<uint8_t> code(kMemTempAlloc);
    {
        ReadSpinLockScope scope(m_Lock);
        if (GetGpuProgram() != nullptr)
            return;
        name = m_Name;
        code.assign(m_ProgramCode.begin(), m_ProgramCode.end());
    }
    GfxDevice* device = GetUncheckedGfxDevice();
    CreateGpuProgramOutput output;
    GpuProgram* program = device != nullptr ? device->CreateGpuProgram(m_GpuProgramType, code, output) : nullptr;

    m_Lock.WriteLock();
    if (GetGpuProgram() != nullptr)
    {
        // Another thread published first.
        m_Lock.WriteUnlock();
        if (program != nullptr)
            device->DestroyGpuProgram(program);
        return;
    }
    m_GpuProgram.store(program, std::memory_order_release);
    if (program != nullptr)
    {
        m_ProgramCode.clear_dealloc();
        m_Name = TavloStr();
    }
    m_Lock.WriteUnlock();
}

void SubProgram::DestroyGpuProgram()
{
    GpuProgram* program = m_GpuProgram.exchange(nullptr, std::memory_order_acq_rel);
    if (program == nullptr)
        return;
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->DestroyGpuProgram(program);
}
} // namespace Lumivex
