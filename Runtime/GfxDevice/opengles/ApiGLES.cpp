/*
 * Wraps the OpenGL entry points in one object that loads them, answers capability queries and
 * skips calls that would set state already in force. Init loads the function pointers for a device
 * level, then fills the capability tables and the translation tables that turn engine values into
 * GL ones. The setters compare a request with a cached copy, update it and only then call GL, so
 * the cache holds true only while state changes go through this object. Invalidate sets GL and the
 * cache to one known state and turns the caching on. The helpers below it create, clear, copy and
 * read framebuffers.
 */
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DebugGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsContextGL.h"

ApiGLES gGL;
// The default target of m_CapsGLES. Init writes the device level here before any function is
// loaded, because extension queries depend on it.
GraphicsCapsGLES g_GraphicsCapsGLES;
// May be null: BindBuffer tests it before marking the transforms dirty.
DeviceStateGLES* g_DeviceStateGLES = nullptr;

namespace
{
// Levels 1 to 4 are ES and 5 to 12 desktop GL. A level outside both ranges, such as 0 or 13, makes
// Load skip both sets of debug entry points.
bool IsESLevel(int level)
{
    return level >= 1 && level <= 4;
}
bool IsDesktopLevel(int level)
{
    return level >= 5 && level <= 12;
}

// Used wherever m_Caps is still null, so that Invalidate and CreateRenderbuffer work without a
// SetCaps call.
GraphicsCaps& ProcessCaps()
{
    return GetGraphicsCaps();
}

// A stencil state pointer that no real state has: the first request is always applied.
const GfxStencilState* const kUnknownStencilState = reinterpret_cast<const GfxStencilState*>(uintptr_t(1));

// Buffer binding slots of the first six gl::BufferTarget values.
const GLenum kBufferSlotTargets[6] = {GL_ELEMENT_ARRAY_BUFFER,     GL_ARRAY_BUFFER,
                                      GL_COPY_WRITE_BUFFER,        GL_COPY_READ_BUFFER,
                                      GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER};

// Overwrites the member with whatever the lookup returns, null included. An extension entry point
// fetched this way therefore replaces a core one loaded earlier, while FetchIfNull keeps the
// earlier one.
template<typename F>
void Fetch(F& member, ApiGLES::Lookup lookup, const char* name)
{
    member = reinterpret_cast<F>(lookup(name));
}

// Fetches only while the member is still missing.
template<typename F>
void FetchIfNull(F& member, ApiGLES::Lookup lookup, const char* name)
{
    if (member == nullptr)
        Fetch(member, lookup, name);
}
} // namespace

// The debug state and the translation tables are members, and m_Debug and m_Translate point at
// them. The unknown stencil state makes the first BindStencilState with a real state reach GL.
ApiGLES::ApiGLES()
    : m_DebugState(*this), m_Translate(&m_TranslateTables), m_Debug(&m_DebugState), m_Caps(nullptr),
      m_CapsGLES(&g_GraphicsCapsGLES), m_StencilState(kUnknownStencilState), m_Owner(Thread::GetCurrentThreadID())
{
    // 2 is the dimension Invalidate also records for a unit whose GL_TEXTURE_2D binding it clears.
    for (int& dimension : m_TextureDimensions)
        dimension = 2;
    // The first wrapper built provides the global translation tables. A later one leaves them
    // alone until its Init succeeds in loading, which takes them over unconditionally.
    if (g_TranslateGLES == nullptr)
        g_TranslateGLES = m_Translate;
}

ApiGLES::~ApiGLES()
{
    // Clears the global only when it points into this object, so destroying one wrapper does not
    // take the tables away from another.
    if (g_TranslateGLES == m_Translate)
        g_TranslateGLES = nullptr;
}

// Keeps the pointers and copies nothing, so both structures must outlive their use here. Null caps
// fall back to the process-wide ones at each use, null GLES caps to g_GraphicsCapsGLES at once.
void ApiGLES::SetCaps(const GraphicsCaps* caps, const GraphicsCapsGLES* capsGLES)
{
    m_Caps = caps;
    m_CapsGLES = capsGLES != nullptr ? capsGLES : &g_GraphicsCapsGLES;
}

// Read by QueryExtension to choose between the two ways of listing extensions, so it must be right
// before Load runs.
int ApiGLES::Level() const
{
    return m_CapsGLES->deviceLevel;
}

// Returns false when the functions could not be loaded; the context, owner thread and device level
// have been recorded by then, but no capability or translation table has been touched.
bool ApiGLES::Init(int& level)
{
    m_Context = gl::GetCurrentContext();
    m_Owner = Thread::GetCurrentThreadID();
    // Has to come before Load, whose extension queries read the level through m_CapsGLES.
    g_GraphicsCapsGLES.deviceLevel = level;
    Load(level);
    if (!IsLoaded())
        return false;
    GraphicsCaps& caps = ProcessCaps();
    // The order matters: the GLES caps are worked out from the general caps, the translation
    // tables from both, and render texture support is tested last, once the tables are in place.
    gles::InitCaps(this, &caps, level);
    gles::InitCapsGLES(*this, caps, g_GraphicsCapsGLES, level);
    m_Translate->Init(caps, *m_CapsGLES, level);
    g_TranslateGLES = m_Translate;
    gles::InitRenderTextureFormatSupport(*this, caps, *m_CapsGLES);
    return true;
}

// Loads in two passes: first the core names through one lookup, then extension names through the
// other. Where several names can fill a member, the order of the lines below sets which one wins.
void ApiGLES::Load(int level, Lookup core, Lookup ext)
{
// The included list is expanded with these two macros. Each GLES_CORE entry becomes a Fetch under
// its own name, and each GLES_EXT entry becomes nothing, so this step leaves those members as they
// were.
#define GLES_CORE(name, type) Fetch(name, core, #name);
#define GLES_EXT(name, type)
#include "Runtime/GfxDevice/opengles/ApiGLESFunctions.h"
#undef GLES_CORE
#undef GLES_EXT

    // Extension queries work from here on only because the core pass has already fetched
    // glGetString, glGetStringi and glGetIntegerv.
    if (QueryExtension("GL_ARB_draw_buffers_blend"))
    {
        FetchIfNull(glBlendFuncSeparatei, ext, "glBlendFuncSeparateiARB");
        FetchIfNull(glBlendEquationi, ext, "glBlendEquationiARB");
        FetchIfNull(glBlendEquationSeparatei, ext, "glBlendEquationSeparateiARB");
    }
    // The EXT form wins over the core one: some drivers expose both and only the EXT one works.
    if (PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC storage =
            reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC>(ext("glRenderbufferStorageMultisampleEXT")))
        glRenderbufferStorageMultisample = storage;
    // FetchIfNull makes the order a ranking. For glRenderbufferStorageMultisample it is EXT, core,
    // IMG, APPLE and then NV: the IMG name is tried only when neither of the first two gave a
    // pointer.
    FetchIfNull(glFramebufferTexture2DMultisample, ext, "glFramebufferTexture2DMultisampleEXT");
    FetchIfNull(glRenderbufferStorageMultisample, ext, "glRenderbufferStorageMultisampleIMG");
    FetchIfNull(glFramebufferTexture2DMultisample, ext, "glFramebufferTexture2DMultisampleIMG");
    FetchIfNull(glRenderbufferStorageMultisample, ext, "glRenderbufferStorageMultisampleAPPLE");
    FetchIfNull(glResolveMultisampleFramebufferAPPLE, ext, "glResolveMultisampleFramebufferAPPLE");
    FetchIfNull(glRenderbufferStorageMultisample, ext, "glRenderbufferStorageMultisampleNV");

    if (IsESLevel(level))
    {
        // The debug extension's functions carry the KHR suffix on ES and no suffix on desktop GL,
        // hence the two lists for the same members.
        FetchIfNull(glDebugMessageControl, ext, "glDebugMessageControlKHR");
        FetchIfNull(glDebugMessageCallback, ext, "glDebugMessageCallbackKHR");
        FetchIfNull(glDebugMessageInsert, ext, "glDebugMessageInsertKHR");
        FetchIfNull(glObjectLabel, ext, "glObjectLabelKHR");
        FetchIfNull(glGetObjectLabel, ext, "glGetObjectLabelKHR");
        FetchIfNull(glPushDebugGroup, ext, "glPushDebugGroupKHR");
        FetchIfNull(glPopDebugGroup, ext, "glPopDebugGroupKHR");
    }
    else if (IsDesktopLevel(level))
    {
        FetchIfNull(glDebugMessageControl, ext, "glDebugMessageControl");
        FetchIfNull(glDebugMessageCallback, ext, "glDebugMessageCallback");
        FetchIfNull(glDebugMessageInsert, ext, "glDebugMessageInsert");
        FetchIfNull(glObjectLabel, ext, "glObjectLabel");
        FetchIfNull(glGetObjectLabel, ext, "glGetObjectLabel");
        FetchIfNull(glPushDebugGroup, ext, "glPushDebugGroup");
        FetchIfNull(glPopDebugGroup, ext, "glPopDebugGroup");
    }
    // The older marker and label functions have members of their own and are looked up at every
    // level, without an extension query.
    FetchIfNull(glPushGroupMarkerEXT, ext, "glPushGroupMarkerEXT");
    FetchIfNull(glPopGroupMarkerEXT, ext, "glPopGroupMarkerEXT");
    FetchIfNull(glLabelObjectEXT, ext, "glLabelObjectEXT");
    FetchIfNull(glGetObjectLabelEXT, ext, "glGetObjectLabelEXT");

    FetchIfNull(glGenQueries, ext, "glGenQueriesEXT");
    FetchIfNull(glDeleteQueries, ext, "glDeleteQueriesEXT");
    FetchIfNull(glGetQueryObjectui64v, ext, "glGetQueryObjectui64vEXT");
    FetchIfNull(glGenQueries, ext, "glGenQueriesEXT");
    FetchIfNull(glDeleteQueries, ext, "glDeleteQueriesEXT");
    FetchIfNull(glBeginQuery, ext, "glBeginQueryEXT");
    FetchIfNull(glEndQuery, ext, "glEndQueryEXT");
    FetchIfNull(glGetQueryObjectui64v, ext, "glGetQueryObjectui64vNV");

    // From here on a reported extension replaces the core pointer through Fetch, even where the
    // core one was found.
    if (QueryExtension("GL_OES_texture_3D"))
    {
        Fetch(glTexImage3D, ext, "glTexImage3DOES");
        Fetch(glTexSubImage3D, ext, "glTexSubImage3DOES");
    }
    if (QueryExtension("GL_OES_vertex_array_object"))
    {
        Fetch(glBindVertexArray, ext, "glBindVertexArrayOES");
        Fetch(glDeleteVertexArrays, ext, "glDeleteVertexArraysOES");
        Fetch(glGenVertexArrays, ext, "glGenVertexArraysOES");
    }
    // In pairs like this one the second extension is asked about only when the first is absent, so
    // a driver that reports both gets the first one's function.
    if (QueryExtension("GL_EXT_draw_buffers"))
        Fetch(glDrawBuffers, ext, "glDrawBuffersEXT");
    else if (QueryExtension("GL_NV_draw_buffers"))
        Fetch(glDrawBuffers, ext, "glDrawBuffersNV");
    if (QueryExtension("GL_NV_read_buffer"))
        Fetch(glReadBuffer, ext, "glReadBufferNV");
    if (QueryExtension("GL_NV_framebuffer_blit"))
        Fetch(glBlitFramebuffer, ext, "glBlitFramebufferNV");
    // glDiscardFramebufferEXT takes the same target, count and attachment list as
    // glInvalidateFramebuffer, so it can stand in the same member.
    if (QueryExtension("GL_EXT_discard_framebuffer"))
        Fetch(glInvalidateFramebuffer, ext, "glDiscardFramebufferEXT");
    if (QueryExtension("GL_EXT_map_buffer_range"))
    {
        Fetch(glMapBufferRange, ext, "glMapBufferRangeEXT");
        Fetch(glFlushMappedBufferRange, ext, "glFlushMappedBufferRangeEXT");
        Fetch(glUnmapBuffer, ext, "glUnmapBufferOES");
        // The EXT name is tried only when the OES lookup just above returned null.
        FetchIfNull(glUnmapBuffer, ext, "glUnmapBufferEXT");
    }
    if (QueryExtension("GL_OES_map_buffer"))
    {
        Fetch(glMapBufferOES, ext, "glMapBufferOES");
        Fetch(glUnmapBuffer, ext, "glUnmapBufferOES");
    }
    if (QueryExtension("GL_OES_get_program_binary"))
    {
        Fetch(glGetProgramBinary, ext, "glGetProgramBinaryOES");
        Fetch(glProgramBinary, ext, "glProgramBinaryOES");
    }
    if (QueryExtension("GL_OES_copy_image"))
        Fetch(glCopyImageSubData, ext, "glCopyImageSubDataOES");
    else if (QueryExtension("GL_EXT_copy_image"))
        Fetch(glCopyImageSubData, ext, "glCopyImageSubDataEXT");
    if (QueryExtension("GL_OES_tessellation_shader"))
        Fetch(glPatchParameteri, ext, "glPatchParameteriOES");
    else if (QueryExtension("GL_EXT_tessellation_shader"))
        Fetch(glPatchParameteri, ext, "glPatchParameteriEXT");
    if (QueryExtension("GL_OES_draw_elements_base_vertex"))
    {
        Fetch(glDrawElementsBaseVertex, ext, "glDrawElementsBaseVertexOES");
        Fetch(glDrawElementsInstancedBaseVertex, ext, "glDrawElementsInstancedBaseVertexOES");
    }
    else if (QueryExtension("GL_EXT_draw_elements_base_vertex"))
    {
        Fetch(glDrawElementsBaseVertex, ext, "glDrawElementsBaseVertexEXT");
        Fetch(glDrawElementsInstancedBaseVertex, ext, "glDrawElementsInstancedBaseVertexEXT");
    }
    if (QueryExtension("GL_ARB_sparse_texture"))
        Fetch(glTexPageCommitment, ext, "glTexPageCommitmentARB");
    else if (QueryExtension("GL_EXT_sparse_texture"))
        Fetch(glTexPageCommitment, ext, "glTexPageCommitmentEXT");
    if (QueryExtension("GL_EXT_texture_storage"))
    {
        Fetch(glTexStorage2D, ext, "glTexStorage2DEXT");
        Fetch(glTexStorage3D, ext, "glTexStorage3DEXT");
    }
    if (QueryExtension("GL_KHR_blend_equation_advanced"))
        Fetch(glBlendBarrier, ext, "glBlendBarrierKHR");
    else if (QueryExtension("GL_NV_blend_equation_advanced"))
        Fetch(glBlendBarrier, ext, "glBlendBarrierNV");
}

// True only for an exact name match. Needs a current context, and the right Level, since the level
// selects the query used.
bool ApiGLES::QueryExtension(const char* name) const
{
    // The no-extensions argument makes every query fail, so Load then keeps to the core functions
    // and to the lookups it makes without asking.
    if (HasARGV("no-extensions") || name == nullptr || glGetString == nullptr)
        return false;
    // Level 1 reads one string holding all names; the higher levels ask for the names one by one
    // through glGetStringi.
    if (Level() == 1)
    {
        const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        if (list == nullptr)
            return false;
        // Whole space-separated words only: a name may be the prefix of another one.
        const size_t length = strlen(name);
        // Looking for GL_EXT_texture in "GL_EXT_texture_storage GL_EXT_texture" first hits the
        // longer word, which fails because '_' follows. The search goes on one character later and
        // accepts the second word, which has a space before it and the end of the string after it.
        for (const char* at = strstr(list, name); at != nullptr; at = strstr(at + 1, name))
        {
            const bool starts = at == list || at[-1] == ' ';
            const bool ends = at[length] == '\0' || at[length] == ' ';
            if (starts && ends)
                return true;
        }
        return false;
    }
    if (glGetStringi == nullptr)
        return false;
    // Get returns 0 when the count cannot be read, so the loop is then skipped and the answer is
    // false.
    const int count = Get(GL_NUM_EXTENSIONS);
    for (int i = 0; i < count; ++i)
    {
        const GLubyte* text = glGetStringi(GL_EXTENSIONS, GLuint(i));
        if (text != nullptr && strcmp(reinterpret_cast<const char*>(text), name) == 0)
            return true;
    }
    return false;
}

// At level 1 this is the driver's string unchanged. Above it, each name is preceded by a space, so
// two extensions A and B give " A B" with a leading space. Without a usable query function the
// result is empty.
std::string ApiGLES::GetExtensionString() const
{
    std::string result;
    if (glGetString == nullptr)
        return result;
    if (Level() == 1)
    {
        const GLubyte* list = glGetString(GL_EXTENSIONS);
        return list != nullptr ? reinterpret_cast<const char*>(list) : "";
    }
    if (glGetStringi == nullptr)
        return result;
    const int count = Get(GL_NUM_EXTENSIONS);
    for (int i = 0; i < count; ++i)
    {
        const GLubyte* text = glGetStringi(GL_EXTENSIONS, GLuint(i));
        result += ' ';
        if (text != nullptr)
            result += reinterpret_cast<const char*>(text);
    }
    return result;
}

// GL numbers vendor, renderer and version consecutively from GL_VENDOR, so the query value serves
// as an offset: 0 asks for the vendor, 1 for the renderer and 2 for the version. Unlike GetString,
// this can return null.
const char* ApiGLES::GetDriverString(gl::DriverQuery query) const
{
    if (glGetString == nullptr)
        return nullptr;
    return reinterpret_cast<const char*>(glGetString(GLenum(query) + GL_VENDOR));
}

const char* ApiGLES::GetString(uint32_t name) const
{
    if (glGetString == nullptr)
        return "";
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// Returns the first value only, and 0 when the function is not loaded or GL writes nothing because
// it rejects the name.
int ApiGLES::Get(GLenum pname) const
{
    // Room for queries that write more than one value.
    GLint value[16] = {};
    if (glGetIntegerv != nullptr)
        glGetIntegerv(pname, value);
    return value[0];
}

// Only records the context that handles are checked against; it makes nothing current and leaves
// the cache alone. An invalid handle is refused and the earlier context stays recorded.
bool ApiGLES::ActivateContext(gl::ContextHandle context)
{
    if (context == gl::kInvalidContext)
        return false;
    m_Context = context;
    return true;
}

// ---- State cache ----

void ApiGLES::Enable(gl::EnabledCap cap)
{
    // One bit for each capability, so a capability numbered 3 uses the mask 8. The bit is updated
    // even while caching is off, which is how Invalidate fills the cache as it goes.
    const uint32_t bit = 1u << cap;
    if (m_Caching && (m_EnabledCaps & bit) != 0)
        return;
    m_EnabledCaps |= bit;
    glEnable(m_Translate->Enable(cap));
}

void ApiGLES::Disable(gl::EnabledCap cap)
{
    const uint32_t bit = 1u << cap;
    if (m_Caching && (m_EnabledCaps & bit) == 0)
        return;
    m_EnabledCaps &= ~bit;
    glDisable(m_Translate->Enable(cap));
}

// The program name alone decides. Binding the same program again returns early and keeps the patch
// flag recorded the first time.
void ApiGLES::BindProgram(uint32_t program, bool usesPatches)
{
    if (m_Caching && m_Program == program)
        return;
    m_Program = program;
    m_ProgramUsesPatches = usesPatches ? 1 : 0;
    glUseProgram(program);
}

// With context B recorded, a handle named 5 from context A gives kInvalidValue, while one named 0
// gives 0, since 0 means the default object in any context.
uint32_t ApiGLES::NameFor(const gl::Handle& handle) const
{
    // A name from another context would bind some unrelated object: GL rejects this one instead.
    return handle.name != 0 && handle.context != m_Context ? kInvalidValue : handle.name;
}

// Two handles named 0 count as equal whatever their contexts; other names must match in context as
// well.
void ApiGLES::BindFramebuffer(gl::FramebufferTarget target, gl::Handle framebuffer)
{
    gl::Handle& cached = target == gl::kReadFramebuffer ? m_ReadFramebuffer : m_DrawFramebuffer;
    // Compared whatever the caching flag: after an Invalidate these entries hold known values.
    if ((framebuffer.name == 0 && cached.name == 0) || framebuffer == cached)
        return;
    // Where the tables give GL_FRAMEBUFFER, one GL call changes both the draw and the read
    // binding, so both cache entries must follow or the next bind of the other target could be
    // skipped wrongly.
    const GLenum glTarget = m_Translate->FramebufferTarget(target);
    if (glTarget == GL_FRAMEBUFFER)
        m_DrawFramebuffer = m_ReadFramebuffer = framebuffer;
    else
        cached = framebuffer;
    glBindFramebuffer(glTarget, NameFor(framebuffer));
}

gl::Handle ApiGLES::GetFramebufferBinding(gl::FramebufferTarget target) const
{
    return target == gl::kReadFramebuffer ? m_ReadFramebuffer : m_DrawFramebuffer;
}

// The texture binds that name no unit go to the unit selected here.
void ApiGLES::ActiveTextureUnit(uint32_t unit)
{
    if (m_Caching && m_ActiveUnit == unit)
        return;
    m_ActiveUnit = unit;
    glActiveTexture(GL_TEXTURE0 + unit);
}

// The range is checked before the unit is selected, so an ignored request does not move the active
// unit.
void ApiGLES::BindTexture(uint32_t unit, uint32_t name, int dimension)
{
    if (unit >= uint32_t(kMaxTextureUnits))
        return;
    ActiveTextureUnit(unit);
    BindTexture(name, dimension);
}

void ApiGLES::BindTexture(uint32_t name, int dimension)
{
    const uint32_t unit = m_ActiveUnit;
    if (unit >= uint32_t(kMaxTextureUnits))
        return;
    // The name alone decides: callers keep a name bound with one dimension only.
    if (m_Caching && m_Textures[unit] == name)
    {
        AssertMsg(name == 0 || m_TextureDimensions[unit] == dimension, "texture rebound with another dimension");
        return;
    }
    m_Textures[unit] = name;
    m_TextureDimensions[unit] = dimension;
    glBindTexture(m_Translate->GetTextureTarget(dimension), name);
}

// glBindSampler takes the unit as an argument, so the active texture unit is neither used nor
// changed.
void ApiGLES::BindSampler(uint32_t unit, uint32_t sampler)
{
    if (unit >= uint32_t(kMaxTextureUnits) || (m_Caching && m_Samplers[unit] == sampler))
        return;
    m_Samplers[unit] = sampler;
    glBindSampler(unit, sampler);
}

// The slot is the index into the cache and the target is what GL is told. The two must always be
// paired in the same way, or one target's cached name would hide a change made to another.
void ApiGLES::BindBuffer(uint32_t slot, GLenum target, uint32_t buffer)
{
    if (m_Caching && m_Buffers[slot] == buffer)
        return;
    m_Buffers[slot] = buffer;
    glBindBuffer(target, buffer);
    // Reached only when the bind is really issued; a bind skipped by the cache leaves the dirty
    // flags as they were.
    if (target == GL_ELEMENT_ARRAY_BUFFER && g_DeviceStateGLES != nullptr)
        g_DeviceStateGLES->transformDirty = 7; // world, view and projection
}

void ApiGLES::BindArrayBuffer(uint32_t buffer)
{
    BindBuffer(gl::kArrayBuffer, GL_ARRAY_BUFFER, buffer);
}
void ApiGLES::BindElementArrayBuffer(uint32_t buffer)
{
    BindBuffer(gl::kElementArrayBuffer, GL_ELEMENT_ARRAY_BUFFER, buffer);
}
void ApiGLES::BindReadBuffer(uint32_t buffer)
{
    BindBuffer(gl::kCopyReadBuffer, GL_COPY_READ_BUFFER, buffer);
}
void ApiGLES::BindDrawIndirectBuffer(uint32_t buffer)
{
    BindBuffer(gl::kDrawIndirectBuffer, GL_DRAW_INDIRECT_BUFFER, buffer);
}
void ApiGLES::BindDispatchIndirectBuffer(uint32_t buffer)
{
    BindBuffer(gl::kDispatchIndirectBuffer, GL_DISPATCH_INDIRECT_BUFFER, buffer);
}

// Picks the binding point used to work on a buffer's memory. Targets from kUniformBuffer on have
// no slot among the first six and take the fallback. With memoryBufferTarget at 3 that is
// GL_COPY_READ_BUFFER; with -1, out of range, it is the array buffer.
gl::BufferTarget ApiGLES::EffectiveTarget(gl::BufferTarget target) const
{
    if (m_CapsGLES->bindBuffersToOwnTarget && target < gl::kUniformBuffer)
        return target;
    const int fallback = m_CapsGLES->memoryBufferTarget;
    return fallback >= 0 && fallback < gl::kUniformBuffer ? gl::BufferTarget(fallback) : gl::kArrayBuffer;
}

// Callers must use the returned GL target for the calls that follow, since the buffer may be bound
// somewhere other than the target they asked for.
GLenum ApiGLES::BindMemoryBuffer(uint32_t buffer, gl::BufferTarget target)
{
    const gl::BufferTarget effective = EffectiveTarget(target);
    const GLenum glTarget = kBufferSlotTargets[effective];
    BindBuffer(effective, glTarget, buffer);
    return glTarget;
}

// Takes the same target as BindMemoryBuffer and maps it the same way, so it clears the slot that
// call used. The unbind is issued whatever the cache says.
void ApiGLES::UnbindMemoryBuffer(gl::BufferTarget target)
{
    const gl::BufferTarget effective = EffectiveTarget(target);
    m_Buffers[effective] = 0;
    glBindBuffer(kBufferSlotTargets[effective], 0);
}

// Every index of an indexed target has its own cache slot, at the target's base plus the index, so
// binding index 2 says nothing about index 3.
void ApiGLES::BindBufferBase(uint32_t slot, GLenum target, uint32_t index, uint32_t buffer)
{
    if (m_Caching && m_Buffers[slot] == buffer)
        return;
    m_Buffers[slot] = buffer;
    glBindBufferBase(target, index, buffer);
}

void ApiGLES::BindUniformBuffer(uint32_t index, uint32_t buffer)
{
    // The limit keeps the slot inside the target's own range of the cache, and Invalidate stops
    // its reset at the same number. A higher index is ignored without an error. The three
    // functions below follow the same rule with their own limits.
    if (index < 64)
        BindBufferBase(kUniformBufferBindingBase + index, GL_UNIFORM_BUFFER, index, buffer);
}
void ApiGLES::BindTransformFeedbackBuffer(uint32_t index, uint32_t buffer)
{
    if (index < 4)
        BindBufferBase(kTransformFeedbackBindingBase + index, GL_TRANSFORM_FEEDBACK_BUFFER, index, buffer);
}
void ApiGLES::BindShaderStorageBuffer(uint32_t index, uint32_t buffer)
{
    if (index < 24)
        BindBufferBase(kShaderStorageBindingBase + index, GL_SHADER_STORAGE_BUFFER, index, buffer);
}
void ApiGLES::BindAtomicCounterBuffer(uint32_t index, uint32_t buffer)
{
    if (index < 8)
        BindBufferBase(kAtomicCounterBindingBase + index, GL_ATOMIC_COUNTER_BUFFER, index, buffer);
}

// Compares handles as BindFramebuffer does, but only while caching is on. A name from another
// context is recorded as given, yet reaches GL as kInvalidValue.
void ApiGLES::BindVertexArray(gl::Handle vertexArray)
{
    if (m_Caching && ((vertexArray.name == 0 && m_VertexArray.name == 0) || vertexArray == m_VertexArray))
        return;
    m_VertexArray = vertexArray;
    glBindVertexArray(NameFor(vertexArray));
}

// Enabling the attribute and describing its source are cached apart, so an attribute that was only
// disabled is switched on again without repeating the pointer call. An index out of range is
// ignored.
void ApiGLES::EnableVertexArrayAttrib(uint32_t index, uint32_t buffer, gl::VertexArrayAttribKind kind, int size,
                                      int channelFormat, int stride, const void* pointer)
{
    if (index >= uint32_t(kMaxVertexAttributes))
        return;
    const uint32_t bit = 1u << index;
    if (!m_Caching || (m_EnabledAttribs & bit) == 0)
    {
        glEnableVertexAttribArray(index);
        m_EnabledAttribs |= bit;
    }
    // Packs kind, component count and channel type into one byte, so a single comparison notices a
    // change in any of them.
    const uint8_t format =
        uint8_t(m_Translate->VertexArrayKindBitfield(kind) | m_Translate->VertexArraySizeBitfield(size) |
                m_Translate->VertexArrayTypeBitfield(channelFormat));
    VertexAttrib& record = m_VertexAttribs[index];
    if (m_Caching && record.pointer == pointer && record.stride == stride && record.buffer == buffer &&
        record.format == format)
        return;
    record = VertexAttrib{pointer, stride, buffer, format};
    // Must come before the pointer call: GL takes the attribute's buffer from the GL_ARRAY_BUFFER
    // binding at that moment and reads the pointer as an offset into it.
    BindArrayBuffer(buffer);
    const GLenum type = m_Translate->VertexType(channelFormat);
    // The integer form hands the values to the shader as integers; the other form converts them to
    // float, scaling them to the unit range when normalized.
    if (kind == gl::kVertexArrayAttribInteger)
        glVertexAttribIPointer(index, size, type, stride, pointer);
    else
        glVertexAttribPointer(index, size, type, kind == gl::kVertexArrayAttribNormalized ? GL_TRUE : GL_FALSE, stride,
                              pointer);
}

void ApiGLES::DisableVertexArrayAttrib(uint32_t index)
{
    if (index >= uint32_t(kMaxVertexAttributes))
        return;
    const uint32_t bit = 1u << index;
    if (m_Caching && (m_EnabledAttribs & bit) == 0)
        return;
    // The attribute's record stays, because GL also keeps the pointer settings of a disabled
    // attribute.
    m_EnabledAttribs &= ~bit;
    glDisableVertexAttribArray(index);
}

void ApiGLES::SetPatchVertices(int count)
{
    if (m_Caching && m_PatchVertices == count)
        return;
    m_PatchVertices = count;
    glPatchParameteri(GL_PATCH_VERTICES, count);
}

// States are compared by address and reference value, not by content, and whatever the caching
// flag. A state edited in place is therefore not sent again until another state or reference is
// bound or the entry is reset to unknown. Null is ignored.
void ApiGLES::BindStencilState(const GfxStencilState* state, int reference)
{
    if (state == nullptr || (m_StencilState == state && m_StencilReference == reference))
        return;
    m_StencilState = state;
    m_StencilReference = reference;
    if (state->stencilEnable)
        Enable(gl::kStencilTest);
    else
        Disable(gl::kStencilTest);
    const TranslateGLES& t = *m_Translate;
    glStencilFuncSeparate(GL_FRONT, t.Func(state->stencilFuncFront), reference, state->readMask);
    glStencilOpSeparate(GL_FRONT, t.StencilOperation(state->stencilFailOpFront),
                        t.StencilOperation(state->stencilZFailOpFront), t.StencilOperation(state->stencilPassOpFront));
    glStencilFuncSeparate(GL_BACK, t.Func(state->stencilFuncBack), reference, state->readMask);
    glStencilOpSeparate(GL_BACK, t.StencilOperation(state->stencilFailOpBack),
                        t.StencilOperation(state->stencilZFailOpBack), t.StencilOperation(state->stencilPassOpBack));
    // Sets the write mask of both faces. Clear opens this mask and then marks the state unknown,
    // so that the next bind brings the right one back.
    glStencilMask(state->writeMask);
}

// Does nothing on ES, which has no glPolygonMode. Line polygon offset is switched together with
// the mode, as GL applies it only to polygons drawn as lines.
void ApiGLES::SetPolygonMode(bool wireframe)
{
    if (!m_CapsGLES->isDesktopGL || (m_Caching && m_PolygonModeWire == wireframe))
        return;
    m_PolygonModeWire = wireframe;
    if (wireframe)
    {
        Enable(gl::kPolygonOffsetLine);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    }
    else
    {
        Disable(gl::kPolygonOffsetLine);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
}

void ApiGLES::SetCullMode(gl::CullMode mode)
{
    if (m_Caching && m_CullMode == mode)
        return;
    m_CullMode = mode;
    // The face is chosen before culling is enabled. Switching culling off leaves the face as it
    // was, which does no harm because a later front or back request sets it again.
    if (mode == gl::kCullBack || mode == gl::kCullFront)
    {
        glCullFace(mode == gl::kCullBack ? GL_BACK : GL_FRONT);
        Enable(gl::kCullFace);
    }
    else if (mode == gl::kCullOff)
        Disable(gl::kCullFace);
}

// Brings GL and the cache to the same known state, for use after GL state may have changed without
// this object, as when another context becomes current. The functions must be loaded. Both handles
// are checked against the context recorded at the start, so they must belong to it.
void ApiGLES::Invalidate(gl::Handle defaultFramebuffer, gl::Handle defaultVertexArray)
{
    const GraphicsCaps& caps = m_Caps != nullptr ? *m_Caps : ProcessCaps();
    const GraphicsCapsGLES& gles = *m_CapsGLES;
    // With no context current here, the one activated last (ActivateContext) stays the wrapper's.
    const gl::ContextHandle current = gl::GetCurrentContext();
    if (current != gl::kInvalidContext)
        m_Context = current;
    m_Owner = Thread::GetCurrentThreadID();
    // With caching off, every setter below reaches GL. If it stayed on, Disable(kBlend) would be
    // skipped, because the mask cleared on the next line already says that blending is off.
    m_Caching = false;
    m_EnabledCaps = 0;

    Disable(gl::kDepthTest);
    Disable(gl::kBlend);
    Disable(gl::kSampleAlphaToCoverage);
    Disable(gl::kStencilTest);
    Disable(gl::kPolygonOffsetFill);
    Disable(gl::kScissorTest);
    if (gles.hasSRGBWriteControl)
        Disable(gl::kFramebufferSRGB);
    Enable(gl::kDither);
    if (gles.isDesktopGL && caps.hasMultiSample)
        Enable(gl::kMultisample);
    if (gles.enableSeamlessCubemaps)
        Enable(gl::kTextureCubeMapSeamless);

    glDepthMask(GL_FALSE);
    // The depth test ends up enabled but passes everything and writes nothing, given the function
    // and mask set around it.
    Enable(gl::kDepthTest);
    glDepthFunc(GL_ALWAYS);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : {GLenum(GL_FRONT), GLenum(GL_BACK)})
    {
        glStencilFuncSeparate(face, GL_ALWAYS, 0, 0xFF);
        glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    glStencilMask(0xFF);
    m_StencilState = kUnknownStencilState;

    // Cull mode, face and enable bit are set together so that they agree with what SetCullMode
    // would have recorded.
    m_CullMode = gl::kCullBack;
    glCullFace(GL_BACK);
    Enable(gl::kCullFace);
    glFrontFace(GL_CW);

    if (gles.isDesktopGL)
    {
        m_PolygonModeWire = false;
        Disable(gl::kPolygonOffsetLine);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }

    // Units the driver has beyond the size of the cache arrays are left alone, as the bind
    // functions refuse them too. With 96 units and room for 32, for example, the first 32 are
    // reset.
    const int units = caps.maxTexImageUnits < kMaxTextureUnits ? caps.maxTexImageUnits : int(kMaxTextureUnits);
    // All entries become unknown first, and only units really reset below are recorded as 0.
    // Without sampler objects they stay unknown.
    for (uint32_t& sampler : m_Samplers)
        sampler = kInvalidValue;
    if (gles.hasSamplerObjects)
        for (int unit = 0; unit < units; ++unit)
        {
            glBindSampler(GLuint(unit), 0);
            m_Samplers[unit] = 0;
        }

    // The slots are marked unknown although most targets are bound to 0 just below, so the first
    // bind of each one reaches GL even when it asks for buffer 0.
    for (int slot = 0; slot < 6; ++slot)
        m_Buffers[slot] = kInvalidValue;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (gles.hasDrawIndirect)
        glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    if (gles.hasCopyBuffer)
    {
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }
    // Stops at the driver's limit or the cache's, whichever is lower: 36 bindings reset 36 slots,
    // while 72 reset only 64. Going past the driver's limit would raise a GL error.
    if (gles.hasUniformBuffers)
        for (int i = 0; i < gles.maxUniformBufferBindings && i < 64; ++i)
        {
            m_Buffers[kUniformBufferBindingBase + i] = kInvalidValue;
            glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(i), 0);
        }

    // No GL call is made for the patch size; -1 matches no valid count, so the next
    // SetPatchVertices is issued.
    m_PatchVertices = -1;

    if (caps.hasComputeShaders)
    {
        for (int i = 0; i < gles.maxShaderStorageBufferBindings && i < 24; ++i)
        {
            m_Buffers[kShaderStorageBindingBase + i] = kInvalidValue;
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(i), 0);
        }
        for (int i = 0; i < gles.maxAtomicCounterBufferBindings && i < 8; ++i)
        {
            m_Buffers[kAtomicCounterBindingBase + i] = kInvalidValue;
            glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, GLuint(i), 0);
        }
        glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    }

    m_Program = 0;
    m_ProgramUsesPatches = 0;
    glUseProgram(0);

    m_ActiveUnit = kInvalidValue;
    // Counts down so that unit 0 is selected last, which is what m_ActiveUnit records after the
    // loop.
    for (int unit = units - 1; unit >= 0; --unit)
    {
        glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
        m_Textures[unit] = 0;
        m_TextureDimensions[unit] = 2;
    }
    m_ActiveUnit = 0;

    // Level 1 is skipped, as ES 2 has no row length setting in its core.
    if (Level() > 1)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Rows are taken as tightly packed. A row of three RGB8 pixels is 9 bytes, but under GL's
    // default alignment of 4 the next row would be expected at byte 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // The unknown entry makes the bind below go through even for a default framebuffer named 0,
    // which would be skipped if the cache already held 0.
    m_DrawFramebuffer = gl::Handle{kInvalidValue, gl::kInvalidContext};
    BindFramebuffer(gl::kDrawFramebuffer, defaultFramebuffer);
    m_ReadFramebuffer = gl::Handle{kInvalidValue, gl::kInvalidContext};
    BindFramebuffer(gl::kReadFramebuffer, gl::Handle{0, ~gl::ContextHandle(0)});
    // The binding rules skip a name 0 over an unknown entry only when both are 0, so the read
    // target's entry is set here whichever way the call went.
    m_ReadFramebuffer = gl::Handle{0, ~gl::ContextHandle(0)};
    // With a single framebuffer target the read bind just made also replaced the draw binding, so
    // the draw entry has to show name 0 too.
    if (m_Translate->FramebufferTarget(gl::kReadFramebuffer) == GL_FRAMEBUFFER)
        m_DrawFramebuffer = m_ReadFramebuffer;

    m_DefaultVertexArray = defaultVertexArray;
    if (gles.hasVertexArrayObjects)
    {
        m_VertexArray = gl::Handle{kInvalidValue, gl::kInvalidContext};
        // Bound before the attributes are disabled below, because GL keeps the attribute enables
        // in the vertex array that is bound.
        BindVertexArray(defaultVertexArray);
    }

    for (int i = 0; i < gles.maxVertexAttributes && i < kMaxVertexAttributes; ++i)
        glDisableVertexAttribArray(GLuint(i));
    m_EnabledAttribs = 0;
    for (VertexAttrib& record : m_VertexAttribs)
        record = VertexAttrib{};

    // Last, once each entry is either true or marked unknown; from here on matching requests are
    // skipped.
    m_Caching = true;
}

// ---- Helpers ----

void ApiGLES::EnableMultisample(bool enable)
{
    if (enable)
        Enable(gl::kMultisample);
    else
        Disable(gl::kMultisample);
}

void ApiGLES::Clear(uint32_t glMask, const float color[4], float depth, int stencil)
{
    // A clear writes everything it is asked to, whatever masks drawing left behind; an enabled
    // scissor still bounds it, so a camera with a partial viewport clears only its own rectangle.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Depth and stencil clears obey their write masks. Invalidate leaves depth writing off, so
    // without this line a depth clear after it would change nothing.
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    m_StencilState = kUnknownStencilState; // its write mask is no longer the one set
    glClearColor(color[0], color[1], color[2], color[3]);
    glClearDepth(depth);
    glClearStencil(stencil);
    glClear(glMask);
}

void ApiGLES::Viewport(int x, int y, int width, int height)
{
    glViewport(x, y, width, height);
}

void ApiGLES::BindFramebuffer(GLFramebufferTarget target, uint32_t framebuffer)
{
    // The shell's and surfaces' binds follow context switches that do not invalidate the cache
    // yet, so they are always issued; the cache still learns what is bound.
    const gl::FramebufferTarget cacheTarget =
        target == kGLFramebufferRead ? gl::kReadFramebuffer : gl::kDrawFramebuffer;
    (cacheTarget == gl::kReadFramebuffer ? m_ReadFramebuffer : m_DrawFramebuffer) =
        gl::Handle{kInvalidValue, gl::kInvalidContext};
    // The plain name is taken to belong to the recorded context, so NameFor passes it on
    // unchanged.
    BindFramebuffer(cacheTarget, gl::Handle{framebuffer, m_Context});
}

// Copies colour only. Both framebuffer bindings are left on the source and destination, and the
// scissor test is left off.
void ApiGLES::BlitFramebuffer(uint32_t source, int sx0, int sy0, int sx1, int sy1, uint32_t destination, int dx0,
                              int dy0, int dx1, int dy1)
{
    BindFramebuffer(kGLFramebufferRead, source);
    BindFramebuffer(kGLFramebufferDraw, destination);
    // GL clips a blit to the scissor rectangle of the destination, so a scissor left on would cut
    // the copy. The change goes through Disable so that the cache knows of it.
    Disable(gl::kScissorTest);
    glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, GL_COLOR_BUFFER_BIT, GL_LINEAR);
}

// The format must be a gl::TexFormat value. One sample or fewer, or a device without
// multisampling, gets plain storage. The renderbuffer binding is not cached and is left at 0.
uint32_t ApiGLES::CreateRenderbuffer(int samples, int format, int width, int height)
{
    const GraphicsCaps& caps = m_Caps != nullptr ? *m_Caps : ProcessCaps();
    const GLenum internalFormat = m_Translate->GetFormatDesc(gl::TexFormat(format)).internalFormat;
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    if (samples > 1 && caps.hasMultiSample)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

uint32_t ApiGLES::CreateDepthRenderbuffer(int samples, int width, int height)
{
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    // One call serves both cases, since a sample count of 0 means single-sampled storage: samples
    // 1 becomes 0 and 4 stays 4. It needs the multisample function to be loaded.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples > 1 ? samples : 0, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

// Sets the caller's name to kInvalidValue, so a second call with the same variable does nothing.
void ApiGLES::DeleteRenderbuffer(uint32_t& name)
{
    if (name == 0 || name == kInvalidValue)
        return;
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &name);
    name = kInvalidValue;
}

// Either renderbuffer may be 0, which leaves that attachment empty. Returns 0 when GL reports the
// result incomplete; otherwise the caller owns the framebuffer.
uint32_t ApiGLES::CreateFramebuffer(uint32_t colorRenderbuffer, uint32_t depthRenderbuffer)
{
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    const gl::Handle previousDraw = m_DrawFramebuffer;
    const gl::Handle previousRead = m_ReadFramebuffer;
    // Bound directly and not through BindFramebuffer, so the cache still holds the earlier
    // bindings that are put back below.
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    if (colorRenderbuffer != 0)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRenderbuffer);
    if (depthRenderbuffer != 0)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // Back to what the cache holds, so that it stays true.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, NameFor(previousDraw) == kInvalidValue ? 0 : NameFor(previousDraw));
    // A cached entry that is unknown or belongs to another context comes out of NameFor as
    // kInvalidValue, which names no framebuffer, so 0 is bound in its place.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, NameFor(previousRead) == kInvalidValue ? 0 : NameFor(previousRead));
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        // By now the earlier bindings are back, so the framebuffer being deleted is no longer the
        // bound one.
        DeleteFramebuffer(name);
        return 0;
    }
    return name;
}

void ApiGLES::DeleteFramebuffer(uint32_t name)
{
    if (name == 0)
        return;
    glDeleteFramebuffers(1, &name);
    // GL falls back to the default framebuffer for a deleted bound one.
    if (m_DrawFramebuffer.name == name)
        m_DrawFramebuffer = gl::Handle{0, ~gl::ContextHandle(0)};
    if (m_ReadFramebuffer.name == name)
        m_ReadFramebuffer = gl::Handle{0, ~gl::ContextHandle(0)};
}

// Reads from the framebuffer bound for reading. The buffer needs width times height times 4 bytes,
// so 3 by 2 pixels take 24, and the bottom row comes first.
void ApiGLES::ReadPixels(int x, int y, int width, int height, uint8_t* rgba)
{
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

// Finish waits until GL has carried out all earlier commands; any other mode only sends them on
// and returns. Before the functions are loaded the call does nothing.
void ApiGLES::Submit(GLSubmitMode mode)
{
    if (!IsLoaded())
        return;
    if (mode == kGLSubmitFinish)
        glFinish();
    else
        glFlush();
}
