#pragma once
// One compiled variant of a shader stage: the program bytes and keyword set it was built with,
// the mesh channels that feed it, and its device program, made on first use. Created on the main
// thread; EnsureCompiled and Compile may run on any thread at once (the first program published
// wins, the others are destroyed; no lock is held across the device call).
#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ReadWriteSpinLock.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class Shader;
struct GpuProgramParameters;

namespace Lumivex
{
struct PropertyNamesSet;
struct SerializedSubProgram;
struct VectorParameter;
struct MatrixParameter;

// Adds the stored vector parameters, then the matrices (four columns each), to the top-level list
// (cbIndex -1) or to that constant buffer's.
void AddGpuProgramParameters(GpuProgramParameters& params, const std::vector<MatrixParameter>& matrices,
                             const std::vector<VectorParameter>& vectors, int cbIndex, PropertyNamesSet* names);

class SubProgram
{
public:
    SubProgram(const char* name, int programType, const dynamic_array<uint8_t>& programCode, PropertyNamesSet* names,
               const ShaderKeywordSet& keywords);
    ~SubProgram();
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    // Null for a record of another tier, a kind the device cannot use, or one that needs more
    // textures or random-write targets than the device has (with a warning). owner is required.
    static SubProgram* CreateFromSerializedSubProgram(const SerializedSubProgram& record, PropertyNamesSet* names,
                                                      Shader* owner);

    // Compiles when there is no device program yet; a failed compile is retried at the next call.
    void EnsureCompiled();
    void Compile();
    void DestroyGpuProgram();

    GpuProgram* GetGpuProgram() const { return m_GpuProgram.load(std::memory_order_acquire); }
    // Owned; read-only once the sub-program is made (a compile may replace it, under the lock).
    const GpuProgramParameters& GetParams() const { return *m_Params; }
    const ShaderKeywordSet& GetKeywords() const { return m_KeywordSet; }
    int GetGpuProgramType() const { return m_GpuProgramType; }
    uint32_t GetChannelSourceMap() const { return m_Channels.GetSourceMap(); }
    // The mesh channels the variant reads (from its stored record, or as its backend found them).
    const ChannelAssigns& GetChannels() const { return m_Channels; }
    int GetAttributeForChannel(int channel) const { return m_AttributeForChannel[channel]; }

private:
    GpuProgramParameters* m_Params;
    ChannelAssigns m_Channels;
    std::atomic<GpuProgram*> m_GpuProgram{nullptr};
    int m_AttributeForChannel[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    ShaderKeywordSet m_KeywordSet;
    int m_GpuProgramType;
    dynamic_array<uint8_t> m_ProgramCode;
    TavloStr m_Name;
    PropertyNamesSet* m_PropertyNames;
    ReadWriteSpinLock m_Lock;
};

// What a device's DestroySubProgram does once no command uses the variant any more.
void DeleteSubProgram(SubProgram* subProgram);
} // namespace Lumivex
