#include "Runtime/GfxDevice/opengles/DebugGLES.h"

#include <cstring>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsContextGL.h"

namespace
{
const int kMaxReportedErrors = 10;

const char* ErrorText(GLenum error)
{
    switch (error)
    {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM: enum argument out of range";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE: Numeric argument out of range";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION: Operation illegal in current state";
    case GL_STACK_OVERFLOW:
        return "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow";
    case GL_STACK_UNDERFLOW:
        return "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY: Not enough memory left to execute command";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command";
    default:
        return "Unknown error";
    }
}

const char* Name(GLenum value, const GLenum* keys, const char* const* names, int count)
{
    for (int i = 0; i < count; ++i)
        if (keys[i] == value)
            return names[i];
    return "";
}

bool Contains(const char* text, const char* part)
{
    return text != nullptr && strstr(text, part) != nullptr;
}

bool Is(const char* name, const char* expected)
{
    return name != nullptr && strcmp(name, expected) == 0;
}

void APIENTRY DebugKHRDefaultCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei,
                                      const GLchar* message, const void* userParam)
{
    static const GLenum kSources[] = {
        GL_DEBUG_SOURCE_API,         GL_DEBUG_SOURCE_WINDOW_SYSTEM, GL_DEBUG_SOURCE_SHADER_COMPILER,
        GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_SOURCE_APPLICATION,   GL_DEBUG_SOURCE_OTHER};
    static const char* const kSourceNames[] = {"OpenGL",      "Windows",     "Shader Compiler",
                                               "Third Party", "Application", "Other"};
    static const GLenum kTypes[] = {
        GL_DEBUG_TYPE_ERROR,       GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR, GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR,
        GL_DEBUG_TYPE_PORTABILITY, GL_DEBUG_TYPE_PERFORMANCE,         GL_DEBUG_TYPE_OTHER,
        GL_DEBUG_TYPE_MARKER,      GL_DEBUG_TYPE_PUSH_GROUP,          GL_DEBUG_TYPE_POP_GROUP};
    static const char* const kTypeNames[] = {"error",       "deprecated behavior", "undefined behavior",
                                             "portability", "performance",         "message",
                                             "marker",      "push group",          "pop group"};
    static const GLenum kSeverities[] = {GL_DEBUG_SEVERITY_HIGH, GL_DEBUG_SEVERITY_MEDIUM, GL_DEBUG_SEVERITY_LOW,
                                         GL_DEBUG_SEVERITY_NOTIFICATION};
    static const char* const kSeverityNames[] = {"high", "medium", "low", "notification"};

    const DebugGLES::LastCall* last = static_cast<const DebugGLES::LastCall*>(userParam);
    const char* lastName = last != nullptr ? last->name : nullptr;
    // Known driver chatter that carries no information.
    if (g_GraphicsCapsGLES.isTegra)
    {
        if (id == 131222 && Is(lastName, "glClear"))
            return;
    }
    else if (g_GraphicsCapsGLES.isAdreno && type == GL_DEBUG_TYPE_PERFORMANCE)
    {
        if ((Is(lastName, "glGenBuffers") && Contains(message, "Namespace collision detected")) ||
            (Is(lastName, "glMapBufferRange") && Contains(message, "Ignoring EsxBufferMapUnsyncedBit")))
            return;
    }
    printf_console("OPENGL DEBUG: %s: %s(%s) %d: %s (%s:%ld, %s)\n", Name(source, kSources, kSourceNames, 6),
                   Name(type, kTypes, kTypeNames, 9), Name(severity, kSeverities, kSeverityNames, 4), int(id),
                   message != nullptr ? message : "", last != nullptr && last->file != nullptr ? last->file : "",
                   last != nullptr ? long(last->line) : 0L, lastName != nullptr ? lastName : "");
}
} // namespace

void LogGLES(const char* prefix, const char* message, const char* file, long line)
{
    const std::string text = prefix != nullptr ? std::string(prefix) + ": " + message : std::string(message);
    DebugStringToFile(text.c_str(), 0, file != nullptr ? file : "", int(line), kLogModeAssert);
}

bool CheckErrorGLES(const ApiGLES* api, const char* prefix, const char* file, long line)
{
    if (api == nullptr || api->glGetError == nullptr)
        return true;
    bool clean = true;
    int logged = 0;
    for (GLenum error = api->glGetError(); error != GL_NO_ERROR; error = api->glGetError())
    {
        clean = false;
        LogGLES(prefix, ErrorText(error), file, line);
        if (++logged > kMaxReportedErrors)
        {
            // A context that keeps failing would otherwise flood the log (or never stop).
            printf_console("GLES: error count exceeds %i, stop reporting errors\n", kMaxReportedErrors);
            break;
        }
    }
    return clean;
}

void PreApiCallChecksGLES(const ApiGLES* api, const char* name, const char* file, long line)
{
    if (api != nullptr && api->GetDebug() != nullptr)
        api->GetDebug()->LogApiCall(name, file, line);
    if (gl::GetCurrentContext() == gl::kInvalidContext)
    {
        const std::string text = name != nullptr ? std::string(name) + ": no current context" : "no current context";
        DebugStringToFile(text.c_str(), 0, file != nullptr ? file : "", int(line), kLogModeAssert);
    }
}

void InitDebugGLES()
{
}

DebugGLES::DebugGLES(ApiGLES& api) : m_Api(api), m_LastCall{nullptr, nullptr, 0}
{
}

void DebugGLES::Log(const char* text)
{
    if (g_GraphicsCapsGLES.hasKHRDebug && m_Api.glDebugMessageInsert != nullptr)
        m_Api.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0, GL_DEBUG_SEVERITY_NOTIFICATION,
                                   -1, text);
}

void DebugGLES::LogApiCall(const char* name, const char* file, long line)
{
    m_LastCall = LastCall{name, file, line};
}

void DebugGLES::Init(ApiGLES& api)
{
    if (!g_GraphicsCapsGLES.hasKHRDebug || api.glDebugMessageCallback == nullptr ||
        api.glDebugMessageControl == nullptr)
        return;
    api.Enable(gl::kDebugOutput);
    api.Enable(gl::kDebugOutputSynchronous);
    m_LastCall = LastCall{nullptr, nullptr, 0};
    api.glDebugMessageCallback(DebugKHRDefaultCallback, &m_LastCall);
    api.glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    const GLenum quiet[][2] = {{GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_LOW},
                               {GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_NOTIFICATION},
                               {GL_DEBUG_TYPE_PUSH_GROUP, GL_DEBUG_SEVERITY_NOTIFICATION},
                               {GL_DEBUG_TYPE_POP_GROUP, GL_DEBUG_SEVERITY_NOTIFICATION}};
    for (const auto& pair : quiet)
        api.glDebugMessageControl(GL_DONT_CARE, pair[0], pair[1], 0, nullptr, GL_FALSE);
}

// ---- The wrapper's markers and labels ----

bool ApiGLES::Check() const
{
    return m_Context == gl::GetCurrentContext() && Level() != 0;
}

void ApiGLES::DebugPushMarker(const char* text)
{
    if (!m_CapsGLES->hasDebugMarkers)
        return;
    if (m_CapsGLES->hasKHRDebug)
    {
        if (glPushDebugGroup != nullptr)
            glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, text);
    }
    else if (glPushGroupMarkerEXT != nullptr)
        glPushGroupMarkerEXT(0, text);
}

void ApiGLES::DebugPopMarker()
{
    if (!m_CapsGLES->hasDebugMarkers)
        return;
    if (m_CapsGLES->hasKHRDebug)
    {
        if (glPopDebugGroup != nullptr)
            glPopDebugGroup();
    }
    else if (glPopGroupMarkerEXT != nullptr)
        glPopGroupMarkerEXT();
}

void ApiGLES::DebugLabel(gl::ObjectType type, uint32_t name, int length, const char* label)
{
    if (!m_CapsGLES->hasDebugLabels)
        return;
    const GLenum identifier = m_Translate->ObjectType(type);
    if (m_CapsGLES->hasKHRDebug)
    {
        if (glObjectLabel != nullptr)
            glObjectLabel(identifier, name, length, label);
    }
    else if (glLabelObjectEXT != nullptr)
        glLabelObjectEXT(identifier, name, length, label);
}

void ApiGLES::GetDebugLabel(gl::ObjectType type, uint32_t name, int bufferSize, int* length, char* label)
{
    if (!m_CapsGLES->hasDebugLabels)
        return;
    const GLenum identifier = m_Translate->ObjectType(type);
    if (m_CapsGLES->hasKHRDebug)
    {
        if (glGetObjectLabel != nullptr)
            glGetObjectLabel(identifier, name, bufferSize, length, label);
    }
    else if (glGetObjectLabelEXT != nullptr)
        glGetObjectLabelEXT(identifier, name, bufferSize, length, label);
}
