#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GlslSourceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

namespace
{
struct KnownAttribute
{
    const char* name;
    int channel; // position 0, normal 1, colour 2, texture coordinates 3-6, tangent 7
};

const KnownAttribute kKnownGLSLAttributes[] = {
    {"_glesVertex", 0},         {"in_POSITION0", 0}, {"_glesInternalTessPos", 0}, {"in_INTERNALTESSPOS0", 0},
    {"_glesNormal", 1},         {"in_NORMAL0", 1},   {"_glesColor", 2},           {"in_COLOR0", 2},
    {"_glesMultiTexCoord0", 3}, {"in_TEXCOORD0", 3}, {"_glesMultiTexCoord1", 4},  {"in_TEXCOORD1", 4},
    {"_glesMultiTexCoord2", 5}, {"in_TEXCOORD2", 5}, {"_glesMultiTexCoord3", 6},  {"in_TEXCOORD3", 6},
    {"_glesTANGENT", 7},        {"in_TANGENT0", 7}};

bool IsESLevel()
{
    const int level = g_GraphicsCapsGLES.deviceLevel;
    return level >= kGfxLevelES2 && level <= kGfxLevelES31AEP;
}
} // namespace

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
    for (uint32_t& shader : m_Shaders)
        gGL.DeleteShader(shader);
    gGL.DeleteProgram(m_Program);
}

bool GlslGpuProgramGLES::Create(int, const dynamic_array<uint8_t>& blob, ChannelAssigns& channels)
{
    m_StageKind = kKindGLSL;
    const GLSLStageSources stages = gles::SplitGLSLStages(reinterpret_cast<const char*>(blob.data()), blob.size());
    return CompileProgram(stages.vertex, stages.fragment, stages.geometry, stages.hull, stages.domain, channels);
}

bool GlslGpuProgramGLES::CompileProgram(const std::string& vertexText, const std::string& fragmentText,
                                        const std::string& geometry, const std::string& hull, const std::string& domain,
                                        ChannelAssigns& channels)
{
    if (!gGL.IsLoaded())
        return false;
    std::string vertex = vertexText, fragment = fragmentText;
    if (IsESLevel())
    {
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
    for (int stage = kStageVertex; stage < kStageCount; ++stage)
        if (m_Shaders[stage] != 0 && !gGL.CheckShader(m_Shaders[stage]))
            return false;

    m_Program = gGL.CreateGraphicsProgram(m_Shaders[kStageVertex], m_Shaders[kStageHull], m_Shaders[kStageDomain],
                                          m_Shaders[kStageGeometry], m_Shaders[kStageFragment]);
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
        default:
            ErrorString("GLSL shader program has a geometry shader with unsupported primitive input type");
            gGL.DeleteProgram(m_Program);
            m_Program = 0;
            return false;
        }
    }
    return true;
}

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

bool BindVertexProgramAttributes(const std::string& vertex, ChannelAssigns& channels, uint32_t program)
{
    GLuint location = 0;
    for (const KnownAttribute& attribute : kKnownGLSLAttributes)
    {
        if (vertex.find(attribute.name) == std::string::npos)
            continue;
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
