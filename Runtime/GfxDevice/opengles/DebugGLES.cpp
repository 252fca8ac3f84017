/*
 * Gathers the GL diagnostics of the wrapper: error polling, the driver's debug callback,
 * comparisons of cached state with real state, and markers and labels. PreApiCallChecksGLES stores
 * the coming call's name and place in the DebugGLES object, and the callback that Init registers
 * reads them back to say which call a driver message belongs to. CheckErrorGLES instead drains the
 * GL error flags after the fact. The const checks of DebugGLES ask GL for a binding and compare it
 * with the cache in ApiGLES; true means no disagreement was found, which includes the cases where
 * caching is off or an entry point is missing.
 */
#include "Runtime/GfxDevice/opengles/DebugGLES.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsContextGL.h"

namespace
{
// Bounds the loop in CheckErrorGLES, not the number of errors over the whole run: each call starts
// counting from zero.
const int kMaxReportedErrors = 10;

// The result points to a string literal, so callers may keep it and must not free it.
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

// Linear search through two parallel tables: keys[i] is described by names[i], so both need at
// least count entries in the same order. An unknown value gives an empty string rather than null,
// which keeps the result valid for a %s in printf.
const char* Name(GLenum value, const GLenum* keys, const char* const* names, int count)
{
    for (int i = 0; i < count; ++i)
        if (keys[i] == value)
            return names[i];
    return "";
}

// A null text contains nothing, so a driver message may be passed on unchecked; part must not be
// null.
bool Contains(const char* text, const char* part)
{
    return text != nullptr && strstr(text, part) != nullptr;
}

// Null equals no name. The callback relies on this when no API call has been recorded yet.
bool Is(const char* name, const char* expected)
{
    return name != nullptr && strcmp(name, expected) == 0;
}

// Runs inside the GL call that caused the message. userParam is the address of the DebugGLES
// object's m_LastCall, so that object has to stay alive and in place for as long as the context
// can call back.
void APIENTRY DebugKHRDefaultCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei,
                                      const GLchar* message, const void* userParam)
{
    // The four key tables and their name tables are matched by position, and their lengths are
    // repeated as 6, 9 and 4 in the print below. An entry added to one must be added to its
    // partner and to that count.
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
        // Both the id and the recorded call must match, so the same id raised by another call is
        // still printed.
        if (id == 131222 && Is(lastName, "glClear"))
            return;
    }
    else if (g_GraphicsCapsGLES.isAdreno && type == GL_DEBUG_TYPE_PERFORMANCE)
    {
        // These texts are compared only for performance messages on this GPU family, and each is
        // tied to one entry point; the same words from a different call get through.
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

// A prefix is joined with a colon, so "glClear" and "Unknown error" become "glClear: Unknown
// error". The prefix and file may be null, but message may not, because a std::string is built
// from it.
void LogGLES(const char* prefix, const char* message, const char* file, long line)
{
    const std::string text = prefix != nullptr ? std::string(prefix) + ": " + message : std::string(message);
    DebugStringToFile(text.c_str(), 0, file != nullptr ? file : "", int(line), kLogModeAssert);
}

// Returns true when GL had no error pending, and also when there is no way to ask. Reading an
// error clears it, so a later call does not see the same one again.
bool CheckErrorGLES(const ApiGLES* api, const char* prefix, const char* file, long line)
{
    if (api == nullptr || api->glGetError == nullptr)
        return true;
    bool clean = true;
    int logged = 0;
    // One glGetError call returns and clears a single flag while others may still be set, hence
    // the loop until GL_NO_ERROR. Stopping after the first would blame the leftovers on a later
    // call.
    for (GLenum error = api->glGetError(); error != GL_NO_ERROR; error = api->glGetError())
    {
        clean = false;
        LogGLES(prefix, ErrorText(error), file, line);
        // The count is raised after logging: errors 1 to 10 pass, the eleventh is still logged,
        // then comes the notice and the loop ends. Errors beyond that stay pending in GL.
        if (++logged > kMaxReportedErrors)
        {
            // A context that keeps failing would otherwise flood the log (or never stop).
            printf_console("GLES: error count exceeds %i, stop reporting errors\n", kMaxReportedErrors);
            break;
        }
    }
    return clean;
}

// Only records and reports: it returns nothing, so a missing context is logged but does not keep
// the caller from making the GL call.
void PreApiCallChecksGLES(const ApiGLES* api, const char* name, const char* file, long line)
{
    // The record must be made before the GL call, because the debug callback reads it while that
    // call is still running.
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

// Makes no GL call; the callback is registered by Init, which needs the capabilities to be known.
DebugGLES::DebugGLES(ApiGLES& api) : m_Api(api), m_LastCall{nullptr, nullptr, 0}
{
}

// Puts the application's own text into the driver's debug message stream. The length of -1 tells
// GL that the text ends at its terminator.
void DebugGLES::Log(const char* text)
{
    if (g_GraphicsCapsGLES.hasKHRDebug && m_Api.glDebugMessageInsert != nullptr)
        m_Api.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0, GL_DEBUG_SEVERITY_NOTIFICATION,
                                   -1, text);
}

// Keeps the pointers, not copies of the text, so name and file must stay valid until the next call
// is recorded; string literals and __FILE__ do.
void DebugGLES::LogApiCall(const char* name, const char* file, long line)
{
    m_LastCall = LastCall{name, file, line};
}

// Leaves everything untouched unless both the callback and the filter entry points exist, so debug
// output is never enabled without a receiver.
void DebugGLES::Init(ApiGLES& api)
{
    if (!g_GraphicsCapsGLES.hasKHRDebug || api.glDebugMessageCallback == nullptr ||
        api.glDebugMessageControl == nullptr)
        return;
    api.Enable(gl::kDebugOutput);
    // Synchronous output makes the driver call back on the calling thread before the GL call
    // returns. Without it m_LastCall could already describe a later call, or be written while the
    // callback reads it.
    api.Enable(gl::kDebugOutputSynchronous);
    m_LastCall = LastCall{nullptr, nullptr, 0};
    api.glDebugMessageCallback(DebugKHRDefaultCallback, &m_LastCall);
    // Filters apply in the order they are set: first every message is switched on, then the pairs
    // below are switched off. Reversed, this line would undo them.
    api.glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    // Each pair is a type and a severity. The push and pop group entries matter because
    // glPushDebugGroup and glPopDebugGroup each generate a message, so every marker of ApiGLES
    // would otherwise reach the log.
    const GLenum quiet[][2] = {{GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_LOW},
                               {GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_NOTIFICATION},
                               {GL_DEBUG_TYPE_PUSH_GROUP, GL_DEBUG_SEVERITY_NOTIFICATION},
                               {GL_DEBUG_TYPE_POP_GROUP, GL_DEBUG_SEVERITY_NOTIFICATION}};
    for (const auto& pair : quiet)
        api.glDebugMessageControl(GL_DONT_CARE, pair[0], pair[1], 0, nullptr, GL_FALSE);
}

namespace
{
// A cached value agrees with GL when it equals what GL reports or when the cache does not know it.
bool Agrees(uint32_t cached, GLint actual)
{
    return cached == ApiGLES::kInvalidValue || cached == uint32_t(actual);
}

// Tells apart shader inputs that need integer vertex data; floats, float vectors and matrices all
// fall to the default.
bool IsIntegerAttributeType(GLenum type)
{
    switch (type)
    {
    case GL_INT:
    case GL_INT_VEC2:
    case GL_INT_VEC3:
    case GL_INT_VEC4:
    case GL_UNSIGNED_INT:
    case GL_UNSIGNED_INT_VEC2:
    case GL_UNSIGNED_INT_VEC3:
    case GL_UNSIGNED_INT_VEC4:
        return true;
    default:
        return false;
    }
}

// Judges the component type of the vertex array, not of the shader input. A byte array may feed
// either kind of input, so ProgramStatus also looks at the integer flag.
bool IsIntegerComponentType(GLint type)
{
    return type == GL_BYTE || type == GL_UNSIGNED_BYTE || type == GL_SHORT || type == GL_UNSIGNED_SHORT ||
           type == GL_INT || type == GL_UNSIGNED_INT;
}
} // namespace

bool DebugGLES::ProgramBinding() const
{
    if (!m_Api.m_Caching || m_Api.glGetIntegerv == nullptr)
        return true;
    return Agrees(m_Api.m_Program, m_Api.Get(GL_CURRENT_PROGRAM));
}

bool DebugGLES::ActiveTexture() const
{
    // The unknown value is tested here instead of through Agrees, because the cache holds a unit
    // index while GL reports an enum: cached unit 3 must read back as GL_TEXTURE0 + 3. Adding the
    // offset to the unknown marker would yield a meaningless enum.
    if (!m_Api.m_Caching || m_Api.m_ActiveUnit == ApiGLES::kInvalidValue || m_Api.glGetIntegerv == nullptr)
        return true;
    return m_Api.Get(GL_ACTIVE_TEXTURE) == GLint(GL_TEXTURE0 + m_Api.m_ActiveUnit);
}

bool DebugGLES::CullMode() const
{
    if (!m_Api.m_Caching || m_Api.glIsEnabled == nullptr || m_Api.glGetIntegerv == nullptr)
        return true;
    // GL splits this state in two, an enable flag and a face, while the cache holds one value. The
    // face counts only while culling is enabled; culling both faces maps to -1, which is neither
    // the front nor the back mode.
    int actual = gl::kCullOff;
    if (m_Api.glIsEnabled(GL_CULL_FACE))
    {
        const GLint face = m_Api.Get(GL_CULL_FACE_MODE);
        actual = face == GL_FRONT ? gl::kCullFront : face == GL_BACK ? gl::kCullBack : -1;
    }
    return m_Api.m_CullMode == actual;
}

bool DebugGLES::FramebufferBindings() const
{
    if (!m_Api.m_Caching || m_Api.glGetIntegerv == nullptr)
        return true;
    // A cached name of another context tells nothing about this one's binding.
    const auto agrees = [&](const gl::Handle& cached, GLenum query)
    { return cached.context != m_Api.m_Context || Agrees(cached.name, m_Api.Get(query)); };
    // GL_DRAW_FRAMEBUFFER_BINDING has the same value as GL_FRAMEBUFFER_BINDING, so this query also
    // works where there is just one framebuffer binding. The read binding is asked for only where
    // it exists separately.
    if (!agrees(m_Api.m_DrawFramebuffer, GL_DRAW_FRAMEBUFFER_BINDING))
        return false;
    return !m_Api.m_CapsGLES->hasSeparateReadDrawFramebuffers ||
           agrees(m_Api.m_ReadFramebuffer, GL_READ_FRAMEBUFFER_BINDING);
}

bool DebugGLES::SamplerBindings() const
{
    if (!m_Api.m_Caching || !m_Api.m_CapsGLES->hasSamplerObjects || m_Api.glActiveTexture == nullptr ||
        m_Api.glGetIntegerv == nullptr)
        return true;
    // Limited both by what the hardware offers and by the size of the cache, so m_Samplers is
    // never read past its end.
    const int units = m_Api.m_Caps != nullptr ? std::min(m_Api.m_Caps->maxTexImageUnits, int(ApiGLES::kMaxTextureUnits))
                                              : int(ApiGLES::kMaxTextureUnits);
    bool agree = true;
    for (int unit = 0; unit < units && agree; ++unit)
    {
        // GL reports the sampler of the active unit only, so each unit has to be activated in
        // turn. The raw entry point is used, which leaves the cached active unit as it was.
        m_Api.glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        agree = Agrees(m_Api.m_Samplers[unit], m_Api.Get(GL_SAMPLER_BINDING));
    }
    // Puts GL back to the unit the cache believes in, also after a mismatch ended the loop early.
    // When the cached unit is unknown there is nothing to restore.
    if (m_Api.m_ActiveUnit != ApiGLES::kInvalidValue)
        m_Api.glActiveTexture(GLenum(GL_TEXTURE0 + m_Api.m_ActiveUnit));
    return agree;
}

bool DebugGLES::BufferBindings() const
{
    if (!m_Api.m_Caching || m_Api.glGetIntegerv == nullptr)
        return true;
    const GraphicsCapsGLES& caps = *m_Api.m_CapsGLES;
    const bool compute = m_Api.m_Caps != nullptr && m_Api.m_Caps->hasComputeShaders;
    // Querying a target the context lacks would itself raise a GL error, so each row carries its
    // own support flag.
    const struct
    {
        bool supported;
        int slot;
        GLenum query;
    } targets[] = {{true, gl::kElementArrayBuffer, GL_ELEMENT_ARRAY_BUFFER_BINDING},
                   {true, gl::kArrayBuffer, GL_ARRAY_BUFFER_BINDING},
                   {caps.hasCopyBuffer, gl::kCopyWriteBuffer, GL_COPY_WRITE_BUFFER_BINDING},
                   {caps.hasCopyBuffer, gl::kCopyReadBuffer, GL_COPY_READ_BUFFER_BINDING},
                   {compute, gl::kDispatchIndirectBuffer, GL_DISPATCH_INDIRECT_BUFFER_BINDING},
                   {caps.hasDrawIndirect, gl::kDrawIndirectBuffer, GL_DRAW_INDIRECT_BUFFER_BINDING}};
    for (const auto& target : targets)
        if (target.supported && !Agrees(m_Api.m_Buffers[target.slot], m_Api.Get(target.query)))
            return false;
    if (m_Api.glGetIntegeri_v == nullptr)
        return true;
    // Indexed bindings share m_Buffers with the plain targets: binding i of a kind sits at base +
    // i. The limit caps the comparison when the driver offers more, so 84 reported uniform
    // bindings would be compared for the first 64 only; a count of 0 skips the kind.
    const struct
    {
        int base;
        int count;
        int limit;
        GLenum query;
    } indexed[] = {
        {ApiGLES::kUniformBufferBindingBase, caps.maxUniformBufferBindings, 64, GL_UNIFORM_BUFFER_BINDING},
        {ApiGLES::kTransformFeedbackBindingBase, caps.maxTransformFeedbackBuffers, 4,
         GL_TRANSFORM_FEEDBACK_BUFFER_BINDING},
        {ApiGLES::kAtomicCounterBindingBase, caps.maxAtomicCounterBufferBindings, 8, GL_ATOMIC_COUNTER_BUFFER_BINDING},
        {ApiGLES::kShaderStorageBindingBase, caps.maxShaderStorageBufferBindings, 24,
         GL_SHADER_STORAGE_BUFFER_BINDING}};
    for (const auto& range : indexed)
        for (int i = 0; i < std::min(range.count, range.limit); ++i)
        {
            GLint bound = 0;
            m_Api.glGetIntegeri_v(range.query, GLuint(i), &bound);
            if (!Agrees(m_Api.m_Buffers[range.base + i], bound))
                return false;
        }
    return true;
}

// True means the shader is not flagged for deletion. GL keeps a deleted shader alive while it is
// attached to a program, so its name can still work although it is on its way out.
bool DebugGLES::ShaderDeleteStatus(uint32_t shader) const
{
    if (m_Api.glGetShaderiv == nullptr)
        return true;
    GLint flagged = GL_FALSE;
    m_Api.glGetShaderiv(shader, GL_DELETE_STATUS, &flagged);
    return flagged != GL_TRUE;
}

// The same sense as for shaders: true means not flagged. A program deleted while in use stays
// flagged until it is no longer current.
bool DebugGLES::ProgramDeleteStatus(uint32_t program) const
{
    if (m_Api.glGetProgramiv == nullptr)
        return true;
    GLint flagged = GL_FALSE;
    m_Api.glGetProgramiv(program, GL_DELETE_STATUS, &flagged);
    return flagged != GL_TRUE;
}

// Checks the current program against the vertex arrays and GL state of this moment, so the answer
// holds only for a draw issued with that same state. Any failed validation is written to the log.
bool DebugGLES::ProgramStatus() const
{
    if (!m_Api.m_Caching || m_Api.glGetProgramiv == nullptr || m_Api.glValidateProgram == nullptr)
        return true;
    const GLuint program = m_Api.m_Program;
    const int level = m_Api.Level();
    bool compatible = true;
    // In the numbering of GfxDeviceLevelGL these are ES 3.1 and its extension pack, and desktop
    // 4.3 to 4.5: the levels with program interface queries. Elsewhere the attribute comparison is
    // skipped and only GL's validation decides.
    const bool interfaceQueries = level == 3 || level == 4 || (level >= 10 && level <= 12);
    GLint attributes = 0;
    m_Api.glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &attributes);
    if (interfaceQueries && m_Api.glGetProgramResourceName != nullptr && m_Api.glGetProgramResourceiv != nullptr &&
        m_Api.glGetAttribLocation != nullptr && m_Api.glGetVertexAttribiv != nullptr &&
        attributes <= m_Api.Get(GL_MAX_VERTEX_ATTRIBS))
    {
        for (GLint i = 0; i < attributes && compatible; ++i)
        {
            char name[256] = {};
            m_Api.glGetProgramResourceName(program, GL_PROGRAM_INPUT, GLuint(i), GLsizei(sizeof(name)), nullptr, name);
            const GLenum property = GL_TYPE;
            GLint type = 0;
            m_Api.glGetProgramResourceiv(program, GL_PROGRAM_INPUT, GLuint(i), 1, &property, 1, nullptr, &type);
            // The resource index i is not the attribute location, so the location is looked up by
            // name before the array state is read.
            const GLint location = m_Api.glGetAttribLocation(program, name);
            if (location < 0) // built-in inputs have no array
                continue;
            GLint enabled = 0, integer = 0, componentType = 0, isLong = 0;
            m_Api.glGetVertexAttribiv(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            m_Api.glGetVertexAttribiv(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_INTEGER, &integer);
            m_Api.glGetVertexAttribiv(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_TYPE, &componentType);
            // Asked only at the desktop levels, as ES has no such query; there isLong stays 0 and
            // has no effect below.
            if (level >= 10)
                m_Api.glGetVertexAttribiv(GLuint(location), 0x874E /* GL_VERTEX_ATTRIB_ARRAY_LONG */, &isLong);
            // Stricter than GL, which would feed a constant value to a disabled array. An integer
            // input needs an array set up as integer with an integer component type; an ivec4 fed
            // by converted floats fails. Any other input needs a converted array, so bytes read as
            // floats pass.
            if (!enabled)
                compatible = false;
            else if (IsIntegerAttributeType(GLenum(type)))
                compatible = integer != 0 && IsIntegerComponentType(componentType);
            else
                compatible = integer == 0 && isLong == 0;
        }
    }
    m_Api.glValidateProgram(program);
    GLint valid = GL_FALSE;
    m_Api.glGetProgramiv(program, GL_VALIDATE_STATUS, &valid);
    if (valid != GL_TRUE)
    {
        GLint length = 0;
        m_Api.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string text(size_t(length > 0 ? length : 0), '\0');
        if (length > 0 && m_Api.glGetProgramInfoLog != nullptr)
            m_Api.glGetProgramInfoLog(program, length, nullptr, &text[0]);
        // The reported length includes the terminator, so the text is cut at its first zero byte.
        // A log of length 1 therefore counts as empty.
        const std::string log = text.c_str();
        if (log.empty())
            ErrorString("-------- GLSL link failed, no info log provided.");
        else
            ErrorString(("-------- GLSL link error: " + log + "\n\n").c_str());
    }
    // An attribute mismatch alone also gives false, but without a log entry, since only the
    // validation result is logged.
    return valid == GL_TRUE && compatible;
}

// ---- The wrapper's markers and labels ----

bool ApiGLES::Check() const
{
    // Level 0 is the uninitialized level, so a wrapper that has not been set up fails even if its
    // context handle matches the current one.
    return m_Context == gl::GetCurrentContext() && Level() != 0;
}

// Either entry point reads the text up to its terminator, but they ask for it differently: the KHR
// one with length -1, the EXT one with 0.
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

// Tests the same conditions as DebugPushMarker, so a pop goes to the same extension as its push.
// The capabilities must not change between the two, or the group stack gets out of balance.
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
        // A length of 0 asks for the text up to its terminator, as the older entry point reads it;
        // this one would take it as an empty label.
        if (glObjectLabel != nullptr)
            glObjectLabel(identifier, name, length == 0 ? -1 : length, label);
    }
    else if (glLabelObjectEXT != nullptr)
        glLabelObjectEXT(identifier, name, length, label);
}

// Writes nothing when labels are unsupported or the entry point is missing, so the caller should
// initialize length and label beforehand. GL cuts a longer label to bufferSize, terminator
// included.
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
