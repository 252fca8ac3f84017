/*
 * Builds GL programs from one text blob holding the sources of all stages, and applies packed
 * parameter buffers to them. The constructor splits the blob, compiles and links; SetUpParameters
 * then reads the program's parameters and prepares the uniform cache, and ApplyGpuProgramGLES runs
 * for each use. Applying walks the buffer strictly in order: loose values, one section per
 * constant buffer, textures, then compute buffers. The buffer has no directory, so the parameter
 * lists must match those it was written with. A program that failed to build keeps m_Program at 0,
 * which the later methods test before doing anything.
 */
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslParamsGLES.h"
#include "Runtime/GfxDevice/opengles/GlslSourceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

namespace
{
// Pairs an attribute name that may occur in a vertex shader with the mesh channel that feeds it.
struct KnownAttribute
{
    const char* name;
    int channel; // position 0, normal 1, colour 2, texture coordinates 3-6, tangent 7
};

// Each channel appears under two or more spellings. The order matters: BindVertexProgramAttributes
// hands out locations in table order, so position comes first when the shader uses it.
const KnownAttribute kKnownGLSLAttributes[] = {
    {"_glesVertex", 0},         {"in_POSITION0", 0}, {"_glesInternalTessPos", 0}, {"in_INTERNALTESSPOS0", 0},
    {"_glesNormal", 1},         {"in_NORMAL0", 1},   {"_glesColor", 2},           {"in_COLOR0", 2},
    {"_glesMultiTexCoord0", 3}, {"in_TEXCOORD0", 3}, {"_glesMultiTexCoord1", 4},  {"in_TEXCOORD1", 4},
    {"_glesMultiTexCoord2", 5}, {"in_TEXCOORD2", 5}, {"_glesMultiTexCoord3", 6},  {"in_TEXCOORD3", 6},
    {"_glesTANGENT", 7},        {"in_TANGENT0", 7}};

// Relies on the ES device levels being contiguous in their enum, from kGfxLevelES2 up to and
// including kGfxLevelES31AEP.
bool IsESLevel()
{
    const int level = g_GraphicsCapsGLES.deviceLevel;
    return level >= kGfxLevelES2 && level <= kGfxLevelES31AEP;
}
// Converts a reflected parameter into the descriptor used by the uniform cache and the applier.
// Both CreateUniformCache and ApplyValueSection go through here, so the two see identical
// descriptions.
UniformParamGLES DescribeParam(const GpuProgramParameters::ValueParameter& param)
{
    UniformParamGLES desc;
    desc.location = param.m_Index;
    desc.arraySize = param.m_ArraySize;
    desc.rows = param.m_RowCount;
    desc.columns = param.m_ColCount;
    desc.type = param.m_Type;
    desc.flags = param.IsMatrix() ? uint32_t(UniformParamGLES::kMatrix) : 0u;
    if ((param.m_Flags & GpuProgramParameters::kValueVectorized) != 0)
        desc.flags |= UniformParamGLES::kStoredAsVectors;
    return desc;
}

// Reads one 32-bit word and moves the caller's pointer past it. The copy through memcpy works at
// any alignment. There is no length check: readers rely on the markers inside the buffer to stop.
uint32_t ReadWord(const uint8_t*& at)
{
    uint32_t word;
    std::memcpy(&word, at, 4);
    at += 4;
    return word;
}

// One value section of a prepared buffer: entries of (count << 16 | position) and their elements,
// closed by the end marker. Elements are 64 bytes for a matrix, 4 for one column, 16 otherwise.
// Returns the position after the end marker, or null when an entry names no parameter of the list
// (the rest of the buffer cannot be found then).
const uint8_t* ApplyValueSection(GLESGpuProgramApplier& applier, const GpuProgramParameters::ValueParameterArray& list,
                                 bool apply, const uint8_t* at)
{
    for (;;)
    {
        const uint32_t header = ReadWord(at);
        if (header == GpuProgramParameters::kSectionEnd)
            return at;
        // A header of 0x00020005 means 2 elements for the parameter at position 5. If that is a
        // four-component vector, 2 * 16 = 32 bytes of data follow.
        const uint32_t position = header & 0xFFFFu;
        const int count = int(header >> 16);
        if (position >= list.size())
            return nullptr;
        const GpuProgramParameters::ValueParameter& param = list[position];
        const size_t bytes = param.IsMatrix() ? 64 : param.m_ColCount == 1 ? 4 : 16;
        // With apply false the section is still walked, so the position after it is found and the
        // next section can be read.
        if (apply)
        {
            const UniformParamGLES desc = DescribeParam(param);
            // The source may sit at any 4-byte boundary of the buffer.
            const float* source = reinterpret_cast<const float*>(at);
            if (param.IsMatrix())
                applier.ApplyMatrix(desc, source, count);
            else if (param.m_ColCount == 1)
                applier.ApplyFloat(int(position), desc, source, count);
            else
                applier.ApplyVector(int(position), desc, source, count);
        }
        // A count of 0 still occupies one element in the buffer, so the step is never less than
        // that.
        at += bytes * size_t(std::max(count, 1));
    }
}
} // namespace

// An empty blob returns early and leaves m_NotSupported as it was. Otherwise the program counts as
// unsupported until Create has succeeded, so a failure needs no extra clean-up of the flag.
GlslGpuProgramGLES::GlslGpuProgramGLES(int programType, const dynamic_array<uint8_t>& blob, const char* shaderName)
{
    m_StageKind = kKindGLSL;
    if (blob.empty())
        return;
    m_NotSupported = true;
    if (!Create(programType, blob, m_Channels))
    {
        printf_console("Note: Creation of internal variant of shader '%s' failed.\n",
                       shaderName != nullptr ? shaderName : "<unknown>");
        return;
    }
    m_NotSupported = false;
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    if (!gGL.IsLoaded())
        return;
    // The shader objects are kept after linking and released here, including those left by a build
    // that failed halfway.
    for (uint32_t& shader : m_Shaders)
        gGL.DeleteShader(shader);
    gGL.DeleteProgram(m_Program);
}

// Runs after a successful build and before the first apply. It fills params from the linked
// program, so the steps that read params have to follow FillParamsBaseGLES.
void GlslGpuProgramGLES::SetUpParameters(GpuProgramParameters& params, Lumivex::PropertyNamesSet* names,
                                         const char* shaderName)
{
    if (m_Program == 0 || m_NotSupported || !gGL.IsLoaded())
        return;
    gGL.BindProgram(m_Program, m_Stages[kStageHull] != 0 || m_Stages[kStageDomain] != 0);
    FillParamsBaseGLES(m_Program, params, names);
    // Every buffer a program reads exists on the device before the program is applied.
    if (GfxDevice* device = GetUncheckedRealGfxDevice())
        for (const GpuProgramParameters::ConstantBuffer& cb : params.GetConstantBuffers())
            device->UpdateConstantBuffer(cb.m_Name.index, size_t(std::max(cb.m_Size, 0)), nullptr);
    CreateUniformCache(params);
    // A count equal to the limit is still accepted. Beyond it the program is only marked
    // unsupported; its GL object stays until the destructor.
    if (int(params.GetTextureParams().size()) > GetGraphicsCaps().maxTexImageUnits)
    {
        printf_console("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
                       shaderName != nullptr ? shaderName : "<unknown>");
        m_NotSupported = true;
    }
}

// Makes one cache slot for each value parameter outside the constant buffers, in list order, so
// that a parameter's position is also its slot. The list size is remembered for the comparison in
// ApplyGpuProgramGLES.
void GlslGpuProgramGLES::CreateUniformCache(const GpuProgramParameters& params)
{
    const GpuProgramParameters::ValueParameterArray& list = params.GetValueParams();
    dynamic_array<UniformParamGLES> descs(kMemTempAlloc);
    descs.reserve(list.size());
    for (const GpuProgramParameters::ValueParameter& param : list)
        descs.push_back(DescribeParam(param));
    m_UniformCache.Create(descs.data(), int(descs.size()));
    m_CachedParamCount = list.size();
}

void GlslGpuProgramGLES::ApplyGpuProgramGLES(const GpuProgramParameters& params, const uint8_t* buffer,
                                             GfxDeviceGLES& device)
{
    if (m_Program == 0 || buffer == nullptr || !gGL.IsLoaded())
        return;
    gGL.BindProgram(m_Program, m_Stages[kStageHull] != 0 || m_Stages[kStageDomain] != 0);
    // Parameters other than those the cache was made for (a copy filled elsewhere) get their own slots.
    if (params.GetValueParams().size() != m_CachedParamCount)
        CreateUniformCache(params);
    ConstantBuffersGLES& buffers = device.GetConstantBuffersGLES();
    // Earlier binds are forgotten before the loop below binds this program's constant buffers.
    buffers.ResetBinds();
    GLESGpuProgramApplier applier(m_UniformCache);
    // Record -1 means no constant buffer: the first section holds the loose uniforms, which go
    // through the uniform cache.
    applier.SetConstantBuffer(&buffers, -1);
    const uint8_t* at = ApplyValueSection(applier, params.GetValueParams(), true, buffer);
    for (const GpuProgramParameters::ConstantBuffer& cb : params.GetConstantBuffers())
    {
        // A null position means the previous section named an unknown parameter, so the start of
        // the next one cannot be known and the rest is abandoned. What was applied up to then
        // stays.
        if (at == nullptr)
            return;
        const uint32_t id = uint32_t(cb.m_Name.index), size = uint32_t(std::max(cb.m_Size, 0));
        int record = buffers.FindAndBindCB(id, cb.m_BindIndex, size);
        if (record < 0)
        {
            // Not announced yet (the program was set up without this device): made now, zeroed.
            buffers.UpdateCB(id, size, nullptr);
            record = buffers.FindAndBindCB(id, cb.m_BindIndex, size);
        }
        // If no record could be had even after the update, the section is read with apply false:
        // its values are dropped, but the following sections still line up.
        applier.SetConstantBuffer(&buffers, record);
        at = ApplyValueSection(applier, cb.m_ValueParams, record >= 0, at);
    }
    if (at == nullptr)
        return;
    at = GpuProgram::ApplyTextureParameters(at, device, kStageFragment);
    const dynamic_array<GpuProgramParameters::BufferParameter>& bufferParams = params.GetBufferParams();
    for (;;)
    {
        const uint32_t index = ReadWord(at);
        if (index == GpuProgramParameters::kTerminator)
            break;
        // Entries are pairs of parameter index and buffer id, and the terminator stands alone in
        // the index position. The id is read before any test, so a skipped entry still moves the
        // position on by both words.
        const ComputeBufferID id = ComputeBufferID(ReadWord(at));
        if (id != 0 && index < bufferParams.size())
        {
            const GpuProgramParameters::BufferParameter& param = bufferParams[index];
            device.SetProgramComputeBuffer(id, param.m_Index, param.m_Counter[0], param.m_Counter[1]);
        }
    }
}

// The program type is not used: the blob itself tells which stages exist, and a stage without text
// arrives as an empty string.
bool GlslGpuProgramGLES::Create(int, const dynamic_array<uint8_t>& blob, ChannelAssigns& channels)
{
    m_StageKind = kKindGLSL;
    const GLSLStageSources stages = gles::SplitGLSLStages(reinterpret_cast<const char*>(blob.data()), blob.size());
    return CompileProgram(stages.vertex, stages.fragment, stages.geometry, stages.hull, stages.domain, channels);
}

// Compiles the stages present, links them and reads back what drawing needs to know. False means
// no usable program; shaders already created stay in m_Shaders for the destructor.
bool GlslGpuProgramGLES::CompileProgram(const std::string& vertexText, const std::string& fragmentText,
                                        const std::string& geometry, const std::string& hull, const std::string& domain,
                                        ChannelAssigns& channels)
{
    if (!gGL.IsLoaded())
        return false;
    std::string vertex = vertexText, fragment = fragmentText;
    if (IsESLevel())
    {
        // GLSL wants the version directive ahead of all other code, so it goes in at position 0. A
        // text that already has one keeps it.
        if (vertex.find("#version") == std::string::npos)
            vertex.insert(0, "#version 100\n");
        if (fragment.find("#version") == std::string::npos)
            fragment.insert(0, "#version 100\n");
    }
    if ((!geometry.empty() && !g_GraphicsCapsGLES.hasGeometryShaders) ||
        ((!hull.empty() || !domain.empty()) && !g_GraphicsCapsGLES.hasTessellationShaders))
        return false;

    if (!vertex.empty())
    {
        if (!g_GraphicsCapsGLES.hasVertexTextures &&
            (vertex.find("texture2D") != std::string::npos || vertex.find("tex2D") != std::string::npos))
            ErrorString("GLES20: vprog textures are used, but not supported.\n");
        else
        {
            std::string source = vertex;
            if (g_GraphicsCapsGLES.isAdreno)
                PatchShaderSourceForAdrenoES3Workaround(vertex, source);
            m_Shaders[kStageVertex] = gGL.CreateShader(gl::kVertexShaderStage, source.c_str());
        }
    }
    if (!fragment.empty())
        m_Shaders[kStageFragment] = CompileFragmentShader(fragment, false);
    if (!geometry.empty())
        m_Shaders[kStageGeometry] = gGL.CreateShader(gl::kGeometryShaderStage, geometry.c_str());
    if (!hull.empty())
        m_Shaders[kStageHull] = gGL.CreateShader(gl::kTessControlShaderStage, hull.c_str());
    if (!domain.empty())
        m_Shaders[kStageDomain] = gGL.CreateShader(gl::kTessEvaluationShaderStage, domain.c_str());
    // Status is checked only after all stages have been handed to GL. Absent stages have the name
    // 0 and are skipped.
    for (int stage = kStageVertex; stage < kStageCount; ++stage)
        if (m_Shaders[stage] != 0 && !gGL.CheckShader(m_Shaders[stage]))
            return false;

    m_Program = gGL.CreateGraphicsProgram(m_Shaders[kStageVertex], m_Shaders[kStageHull], m_Shaders[kStageDomain],
                                          m_Shaders[kStageGeometry], m_Shaders[kStageFragment]);
    // Has to come between creating and linking: GL takes attribute locations into account only at
    // the next link.
    BindVertexProgramAttributes(vertex, channels, m_Program);
    gGL.LinkProgram(m_Program);
    if (!gGL.CheckProgram(m_Program))
    {
        gGL.DeleteProgram(m_Program);
        m_Program = 0;
        return false;
    }
    m_Stages[kStageVertex] = 1;
    m_Stages[kStageFragment] = 1;
    m_Stages[kStageGeometry] = geometry.empty() ? 0 : 1;
    m_Stages[kStageHull] = hull.empty() ? 0 : 1;
    m_Stages[kStageDomain] = domain.empty() ? 0 : 1;
    if (!hull.empty())
    {
        // GL can answer this query, like the geometry one below, only for a program that has been
        // linked successfully.
        GLint vertices = 0;
        gGL.glGetProgramiv(m_Program, GL_TESS_CONTROL_OUTPUT_VERTICES, &vertices);
        m_PatchVertices = vertices;
    }
    if (!geometry.empty())
    {
        GLint input = 0;
        gGL.glGetProgramiv(m_Program, GL_GEOMETRY_INPUT_TYPE, &input);
        switch (input)
        {
        case GL_POINTS:
            m_GeometryInput = kPrimitivePoints;
            break;
        case GL_LINES:
            m_GeometryInput = kPrimitiveLines;
            break;
        case GL_LINE_STRIP:
            m_GeometryInput = kPrimitiveLineStrip;
            break;
        case GL_TRIANGLES:
            m_GeometryInput = kPrimitiveTriangles;
            break;
        case GL_TRIANGLE_STRIP:
            m_GeometryInput = kPrimitiveTriangleStrip;
            break;
        // Other input types, such as those with adjacency, have no counterpart here. The linked
        // program is deleted and its name reset to 0, so that later calls ignore it.
        default:
            ErrorString("GLSL shader program has a geometry shader with unsupported primitive input type");
            gGL.DeleteProgram(m_Program);
            m_Program = 0;
            return false;
        }
    }
    return true;
}

// Adds the default precision first and patches for Adreno afterwards, so the patch sees the final
// text. The compile status is not looked at here; CompileProgram checks it together with the other
// stages.
uint32_t CompileFragmentShader(const std::string& source, bool)
{
    std::string text =
        gles::AddDefaultFragmentPrecision(source, IsESLevel(), g_GraphicsCapsGLES.hasHighpFloatInFragmentShader);
    if (g_GraphicsCapsGLES.isAdreno)
    {
        std::string patched;
        PatchShaderSourceForAdrenoES3Workaround(text, patched);
        text = patched;
    }
    return gGL.CreateShader(gl::kFragmentShaderStage, text.c_str());
}

// Gives consecutive locations to the known attributes whose names occur in the vertex source, and
// records their channels. A shader with in_POSITION0 and in_TEXCOORD0 but no normal gets locations
// 0 and 1, with channels 0 and 3.
bool BindVertexProgramAttributes(const std::string& vertex, ChannelAssigns& channels, uint32_t program)
{
    GLuint location = 0;
    for (const KnownAttribute& attribute : kKnownGLSLAttributes)
    {
        if (vertex.find(attribute.name) == std::string::npos)
            continue;
        // Valid locations run from 0 to maxVertexAttributes - 1, so reaching the maximum already
        // means one attribute too many. Those bound before it stay bound.
        if (int(location) >= g_GraphicsCapsGLES.maxVertexAttributes)
        {
            ErrorString(Format("Shader uses too many vertex attributes for this platform (max is %i)",
                               g_GraphicsCapsGLES.maxVertexAttributes)
                            .c_str());
            return false;
        }
        gGL.glBindAttribLocation(program, location, attribute.name);
        channels.Bind(attribute.channel, -1);
        ++location;
    }
    return true;
}
