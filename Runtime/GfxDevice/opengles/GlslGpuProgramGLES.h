#pragma once
// A GPU program of the GL backend: one GLSL blob holding every stage, split, adapted to the device
// level, compiled and linked into one GL program whose known vertex attributes are bound to mesh
// channels. Made and destroyed on the thread that owns the GL context.
#include <cstdint>
#include <string>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/UniformCacheGLES.h"

class GfxDeviceGLES;
struct GpuProgramParameters;
namespace Lumivex
{
struct PropertyNamesSet;
}

class GlslGpuProgramGLES : public GpuProgram
{
public:
    // The kind tag the GL device checks before it treats a program as one of these.
    static constexpr int kKindGLSL = 6;
    // Stages by shader type: none, vertex, fragment, geometry, hull, domain.
    enum
    {
        kStageVertex = 1,
        kStageFragment = 2,
        kStageGeometry = 3,
        kStageHull = 4,
        kStageDomain = 5,
        kStageCount = 6
    };

    // An empty blob gives a supported program without a GL program; a failed build an unsupported one.
    GlslGpuProgramGLES(int programType, const dynamic_array<uint8_t>& blob, const char* shaderName = nullptr);
    ~GlslGpuProgramGLES() override;
    GlslGpuProgramGLES(const GlslGpuProgramGLES&) = delete;
    GlslGpuProgramGLES& operator=(const GlslGpuProgramGLES&) = delete;

    // The GL device applies programs itself.
    void ApplyGpuProgram() override {}

    // After a supported build: what the linked program reads goes into params (names recorded in
    // names), each of its constant buffers is announced to the real device by name and size, the
    // uniform cache is sized for the default block, and a program sampling more textures than the
    // device has units becomes unsupported (warned).
    void SetUpParameters(GpuProgramParameters& params, Lumivex::PropertyNamesSet* names, const char* shaderName);
    // Makes the program current and applies a prepared parameter buffer made for params: default-block
    // values through the uniform cache, constant-buffer values into the device's buffers (bound at
    // their block's binding), textures, then storage buffers. Nothing without a GL program.
    void ApplyGpuProgramGLES(const GpuProgramParameters& params, const uint8_t* buffer, GfxDeviceGLES& device);

    bool Create(int programType, const dynamic_array<uint8_t>& blob, ChannelAssigns& channels);
    bool CompileProgram(const std::string& vertex, const std::string& fragment, const std::string& geometry,
                        const std::string& hull, const std::string& domain, ChannelAssigns& channels);

    int GetKind() const { return m_StageKind; }
    uint32_t GetProgram() const { return m_Program; }
    bool HasStage(int stage) const { return stage > 0 && stage < kStageCount && m_Stages[stage] != 0; }
    GfxPrimitiveType GetGeometryInput() const { return m_GeometryInput; }
    int GetPatchVertices() const { return m_PatchVertices; }
    // The mesh channels the vertex stage reads.
    const ChannelAssigns& GetChannels() const { return m_Channels; }

private:
    void CreateUniformCache(const GpuProgramParameters& params);

    UniformCacheGLES m_UniformCache;
    size_t m_CachedParamCount = 0;
    uint32_t m_Shaders[kStageCount] = {};
    uint8_t m_Stages[kStageCount] = {};
    uint32_t m_Program = 0;
    GfxPrimitiveType m_GeometryInput = kPrimitiveTriangles;
    int m_PatchVertices = 0;
    ChannelAssigns m_Channels;
};

// The GL name of the prepared fragment shader (0 when GL refused to make one).
uint32_t CompileFragmentShader(const std::string& source, bool workaround);
// Binds every known attribute the vertex text names to the next location and marks its channel;
// false (logged) when the device's attribute limit is reached first.
bool BindVertexProgramAttributes(const std::string& vertex, ChannelAssigns& channels, uint32_t program);
