// The wrapper's GL object operations: shaders and programs, framebuffers, blits, draws, clears
// and queries. Deleted names become kInvalidValue; no operation here reads glGetError.
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

namespace
{
// Name 0 is the framebuffer the window system supplies, and glGenFramebuffers does not hand it
// out. The handle is therefore built by hand, with an all-ones context field in place of
// m_Context.
const gl::Handle kDefaultFramebuffer{0, ~gl::ContextHandle(0)};
// DeleteFramebuffer and DeleteQuery leave this value in the caller's variable. DeleteFramebuffer
// tests for this exact pair, so deleting through the same variable twice returns early.
const gl::Handle kDeletedHandle{ApiGLES::kInvalidValue, gl::kInvalidContext};

// Zero is GL's "no object" and kInvalidValue is what an earlier delete wrote back, so repeating a
// shader or program delete on the same variable makes no GL call.
bool NothingToDelete(uint32_t name)
{
    return name == 0 || name == ApiGLES::kInvalidValue;
}

const char* FramebufferStatusName(GLenum status)
{
    switch (status)
    {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        return "INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        return "INCOMPLETE_MISSING_ATTACHMENT";
    case 0x8CD9 /* GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS */:
        return "INCOMPLETE_DIMENSIONS";
    case 0x8CDA /* GL_FRAMEBUFFER_INCOMPLETE_FORMATS */:
        return "INCOMPLETE_FORMATS";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
        return "INCOMPLETE_DRAW_BUFFER";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
        return "INCOMPLETE_READ_BUFFER";
    case GL_FRAMEBUFFER_UNSUPPORTED:
        return "UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
        return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    // Also reached with status 0, which glCheckFramebufferStatus returns when the call itself
    // fails.
    default:
        return "unknown error";
    }
}
} // namespace

// ---- Shaders and programs ----

uint32_t ApiGLES::CreateShader(gl::ShaderStage stage, const char* source)
{
    const GLuint shader = glCreateShader(m_Translate->GetShaderStage(stage));
    // A null length array makes GL read up to the terminating NUL, so source must be
    // NUL-terminated. GL copies the text, and the caller may free it as soon as this returns.
    glShaderSource(shader, 1, &source, nullptr);
    // The result is not read here. Asking for the status can wait for the compiler, so a caller
    // may start several shaders first and then pass each one to CheckShader.
    glCompileShader(shader);
    return shader;
}

// Returns true and leaves the name alone on success. On failure it logs what it can, deletes the
// shader and sets the caller's variable to kInvalidValue, so the name must not be attached
// afterwards.
bool ApiGLES::CheckShader(uint32_t& shader)
{
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE)
        return true;
    GLint logLength = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    // The extra byte keeps the buffer non-empty and terminated even for a reported length of 0, so
    // reading infoLog[0] below is valid. A driver may also report length 1 for an empty log, which
    // is why the first character is tested and not the length.
    std::vector<char> infoLog(size_t(logLength > 0 ? logLength : 0) + 1, '\0');
    if (logLength > 0)
        glGetShaderInfoLog(shader, logLength, nullptr, infoLog.data());
    if (infoLog[0] != '\0')
    {
        GLint sourceLength = 0;
        // Only the name is passed in, so the source and the stage are both read back from GL. This
        // has to happen before DeleteShader.
        glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &sourceLength);
        std::vector<char> source(size_t(sourceLength > 0 ? sourceLength : 0) + 1, '\0');
        if (sourceLength > 0)
            glGetShaderSource(shader, sourceLength, nullptr, source.data());
        GLint type = 0;
        glGetShaderiv(shader, GL_SHADER_TYPE, &type);
        const gl::ShaderStage stage = gl::ShaderStage(m_Translate->GetShaderStageFromGL(uint32_t(type)));
        printf_console("-------- Shader compilation failed\n");
        DebugTextLineByLine(source.data());
        printf_console("-------- failed compiling:\n");
        DebugTextLineByLine(m_Translate->GetShaderTitle(stage));
        printf_console("%s\n", infoLog.data());
    }
    else
        ErrorString("GLSL compilation failed, no infolog provided");
    DeleteShader(shader);
    return false;
}

void ApiGLES::DeleteShader(uint32_t& shader)
{
    if (NothingToDelete(shader))
        return;
    // A shader still attached to a program is only marked by GL and goes away once it is detached
    // or the program is deleted, so shaders may be deleted after a link without harming the
    // program.
    glDeleteShader(shader);
    shader = kInvalidValue;
}

uint32_t ApiGLES::CreateProgram()
{
    return glCreateProgram();
}

// Attaches the stages but does not link, which leaves room for settings that take effect at link
// time. LinkProgram and then CheckProgram must follow. With vertex 3, fragment 5 and the rest 0,
// two shaders are attached.
uint32_t ApiGLES::CreateGraphicsProgram(uint32_t vertex, uint32_t tessControl, uint32_t tessEvaluation,
                                        uint32_t geometry, uint32_t fragment)
{
    const GLuint program = glCreateProgram();
    for (uint32_t shader : {vertex, tessControl, tessEvaluation, geometry, fragment})
        if (shader != 0)
            glAttachShader(program, shader);
    return program;
}

uint32_t ApiGLES::CreateComputeProgram(uint32_t compute)
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, compute);
    // A compute program has a single stage, so it is linked at once. CheckProgram still has to be
    // called to learn the result.
    glLinkProgram(program);
    return program;
}

void ApiGLES::LinkProgram(uint32_t program)
{
    glLinkProgram(program);
}

// Works like CheckShader: a failed link is logged, the program is deleted and the caller's
// variable becomes kInvalidValue. If the program was current, DeleteProgram also unbinds it.
bool ApiGLES::CheckProgram(uint32_t& program)
{
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE)
        return true;
    GLint logLength = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    std::vector<char> infoLog(size_t(logLength > 0 ? logLength : 0) + 1, '\0');
    if (logLength > 0)
        glGetProgramInfoLog(program, logLength, nullptr, infoLog.data());
    if (infoLog[0] != '\0')
        ErrorString(Format("-------- GLSL link error: %s\n\n", infoLog.data()).c_str());
    else
        ErrorString("-------- GLSL link failed, no info log provided.");
    DeleteProgram(program);
    return false;
}

void ApiGLES::DeleteProgram(uint32_t& program)
{
    if (NothingToDelete(program))
        return;
    // GL keeps a current program alive until another replaces it. Unbinding first lets it go at
    // once, and clearing m_Program stops the cache from matching a later program that receives the
    // same name. Clearing m_ProgramUsesPatches stops draws from still choosing GL_PATCHES.
    if (m_Program == program)
    {
        m_Program = 0;
        m_ProgramUsesPatches = 0;
        glUseProgram(0);
    }
    glDeleteProgram(program);
    program = kInvalidValue;
}

// ---- Framebuffers ----

gl::Handle ApiGLES::CreateFramebuffer()
{
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    // Framebuffer objects are not shared between GL contexts, so the handle records the context
    // that made the name. Vertex arrays and queries are handled the same way.
    return gl::Handle{name, m_Context};
}

void ApiGLES::DeleteFramebuffer(gl::Handle& framebuffer, gl::Handle replacement)
{
    if (framebuffer.name == 0 || framebuffer == kDeletedHandle)
        return;
    // A framebuffer cannot replace itself, so in that case the default framebuffer takes over.
    const gl::Handle fallback = replacement == framebuffer ? kDefaultFramebuffer : replacement;
    // GL would silently bind 0 when a bound framebuffer is deleted, leaving the m_DrawFramebuffer
    // and m_ReadFramebuffer records naming a dead object. Rebinding through BindFramebuffer before
    // the delete avoids this.
    if (m_DrawFramebuffer == framebuffer)
        BindFramebuffer(gl::kDrawFramebuffer, fallback);
    if (m_ReadFramebuffer == framebuffer)
        BindFramebuffer(gl::kReadFramebuffer, fallback);
    const GLuint name = NameFor(framebuffer);
    glDeleteFramebuffers(1, &name);
    framebuffer = kDeletedHandle;
}

// Completeness can only be asked of a bound framebuffer, so the draw binding is borrowed and put
// back on both return paths. The framebuffer is not deleted on failure.
bool ApiGLES::CheckFramebuffer(gl::Handle framebuffer, bool reportDetails)
{
    const gl::Handle previous = m_DrawFramebuffer;
    BindFramebuffer(gl::kDrawFramebuffer, framebuffer);
    // GL_FRAMEBUFFER means the draw binding in this call, which is the one just set.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE)
    {
        BindFramebuffer(gl::kDrawFramebuffer, previous);
        return true;
    }
    if (reportDetails)
    {
        // The attachments are those of the checked framebuffer, still bound here.
        const GLenum target = m_Translate->FramebufferTarget(gl::kDrawFramebuffer);
        std::string report = Format("Framebuffer fail: %s\nDetailed description:\n", FramebufferStatusName(status));
        auto describe = [&](GLenum attachment, const std::string& label)
        {
            GLint type = GL_NONE;
            glGetFramebufferAttachmentParameteriv(target, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
            // Empty attachment points add no line to the report. Leaving here also avoids further
            // queries, which some GL versions reject when nothing is attached.
            if (type == GL_NONE)
                return;
            GLint value = 0;
            glGetFramebufferAttachmentParameteriv(target, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &value);
            const char* typeName = type == GL_RENDERBUFFER ? "GL_RENDERBUFFER"
                                   : type == GL_TEXTURE    ? "GL_TEXTURE"
                                                           : "GL_NONE";
            report += Format("%s Type:%s Value:%d\n", label.c_str(), typeName, value);
        };
        const GraphicsCaps& caps = m_Caps != nullptr ? *m_Caps : GetGraphicsCaps();
        for (int i = 0; i < caps.maxMRTs; ++i)
            describe(GL_COLOR_ATTACHMENT0 + GLenum(i), Format("GL_COLOR_ATTACHMENT%d", i));
        describe(GL_DEPTH_ATTACHMENT, "GL_DEPTH_ATTACHMENT");
        describe(GL_STENCIL_ATTACHMENT, "GL_STENCIL_ATTACHMENT");
        ErrorString(report.c_str());
    }
    BindFramebuffer(gl::kDrawFramebuffer, previous);
    return false;
}

// The values describe whatever framebuffer is bound at the time of the call, so bind the one of
// interest first. Sample fields whose capability is missing keep the values FramebufferInfo starts
// with.
ApiGLES::FramebufferInfo ApiGLES::GetFramebufferInfo() const
{
    FramebufferInfo info;
    info.redBits = Get(GL_RED_BITS);
    info.greenBits = Get(GL_GREEN_BITS);
    info.blueBits = Get(GL_BLUE_BITS);
    info.alphaBits = Get(GL_ALPHA_BITS);
    info.depthBits = Get(GL_DEPTH_BITS);
    info.stencilBits = Get(GL_STENCIL_BITS);
    const GraphicsCaps& caps = m_Caps != nullptr ? *m_Caps : GetGraphicsCaps();
    if (caps.hasMultiSample)
    {
        info.samples = Get(GL_SAMPLES);
        info.sampleBuffers = Get(GL_SAMPLE_BUFFERS);
    }
    if (m_CapsGLES->hasNVCoverageSample)
    {
        info.coverageSamples = Get(0x8ED4 /* GL_COVERAGE_SAMPLES_NV */);
        info.coverageBuffers = Get(0x8ED3 /* GL_COVERAGE_BUFFERS_NV */);
    }
    return info;
}

// The handle is not used: draw buffers are state of the bound draw framebuffer, so the target must
// already be bound. OpenGL ES has no glDrawBuffer, hence the array call there even for one buffer.
// A count of 0 turns all colour outputs off on ES and changes nothing on desktop.
void ApiGLES::BindFramebufferDrawBuffers(gl::Handle, int count, const uint32_t* buffers)
{
    if (count > 1 || m_CapsGLES->isESLevel)
        glDrawBuffers(count, buffers);
    else if (count == 1)
        glDrawBuffer(buffers[0]);
}

void ApiGLES::BlitFramebuffer(gl::Handle source, int read, gl::Handle destination, gl::Handle intermediate, int sx,
                              int sy, int sw, int sh, int dx, int dy, int dw, int dh, gl::FramebufferMask mask)
{
    const gl::Handle previousDraw = m_DrawFramebuffer;
    const gl::Handle previousRead = m_ReadFramebuffer;
    // GL_SAMPLES reports on the draw framebuffer, so the source is bound there for a moment just
    // to learn whether it is multisampled.
    BindFramebuffer(gl::kDrawFramebuffer, source);
    const bool multisampled = Get(GL_SAMPLES) != 0;
    const bool scaled = sw != dw || sh != dh;
    // Equal sizes copy texel for texel with GL_NEAREST. A 1920x1080 source going to 960x540 uses
    // GL_LINEAR when single-sampled; with 4 samples it uses the scaled-resolve filter if
    // hasBlitScaled is set, and otherwise takes two passes that name their own filters.
    const GLenum filter = scaled && multisampled ? GL_SCALED_RESOLVE_NICEST_EXT : scaled ? GL_LINEAR : GL_NEAREST;
    const bool twoPasses = scaled && multisampled && !m_CapsGLES->hasBlitScaled;

    const GraphicsCaps& caps = m_Caps != nullptr ? *m_Caps : GetGraphicsCaps();
    const bool colour = mask == gl::kFramebufferColor || mask == gl::kFramebufferColorDepth;
    const bool srgbOff = caps.hasSRGBReadWrite && IsEnabled(gl::kFramebufferSRGB) && colour;
    if (srgbOff)
        Disable(gl::kFramebufferSRGB);

    // The read buffer belongs to the bound read framebuffer, so it must be saved before the source
    // replaces that binding.
    const int previousReadBuffer = Get(GL_READ_BUFFER);
    BindFramebuffer(gl::kReadFramebuffer, source);
    // A read value of 1 leaves the source's read buffer as it is, and the restore below is skipped
    // to match. The default framebuffer has no colour attachments, so name 0 reads from GL_BACK.
    if (read != 1)
        glReadBuffer(source.name == 0 ? GLenum(GL_BACK) : m_Translate->FramebufferRead(read));

    const GLbitfield bits = m_Translate->FramebufferMask(mask);
    if (twoPasses)
    {
        BindFramebuffer(gl::kDrawFramebuffer, intermediate);
        // A plain multisample resolve needs equal source and destination rectangles, so the first
        // pass keeps the source coordinates and the second one scales. The intermediate must
        // therefore be single-sampled and reach at least sx + sw by sy + sh.
        glBlitFramebuffer(sx, sy, sx + sw, sy + sh, sx, sy, sx + sw, sy + sh, bits, GL_NEAREST);
        BindFramebuffer(gl::kReadFramebuffer, intermediate);
        BindFramebuffer(gl::kDrawFramebuffer, destination);
        glBlitFramebuffer(sx, sy, sx + sw, sy + sh, dx, dy, dx + dw, dy + dh, bits, GL_LINEAR);
    }
    else
    {
        BindFramebuffer(gl::kDrawFramebuffer, destination);
        glBlitFramebuffer(sx, sy, sx + sw, sy + sh, dx, dy, dx + dw, dy + dh, bits, filter);
    }

    // The order matters: glReadBuffer acts on the bound read framebuffer, so the old one has to be
    // back before its read buffer is set.
    BindFramebuffer(gl::kReadFramebuffer, previousRead);
    if (read != 1)
        glReadBuffer(GLenum(previousReadBuffer));
    BindFramebuffer(gl::kDrawFramebuffer, previousDraw);
    if (srgbOff)
        Enable(gl::kFramebufferSRGB);
}

void ApiGLES::BlitFramebuffer(gl::Handle source, int read, gl::Handle destination, int width, int height,
                              gl::FramebufferMask mask)
{
    if (!m_CapsGLES->hasFramebufferBlit)
        return;
    // Source and destination sizes are equal, so nothing is scaled, the two-pass path cannot be
    // taken and the default framebuffer passed as intermediate is never bound.
    BlitFramebuffer(source, read, destination, kDefaultFramebuffer, 0, 0, width, height, 0, 0, width, height, mask);
}

// ---- Draws, dispatch, clear, queries ----

namespace
{
// With tessellation stages in the program GL accepts only GL_PATCHES, so the caller's primitive is
// then ignored.
GLenum DrawPrimitive(const TranslateGLES& translate, bool patches, int primitive)
{
    return patches ? GLenum(GL_PATCHES) : translate.Topology(primitive);
}
} // namespace

void ApiGLES::DrawArrays(int primitive, int first, int count, int instances)
{
    const GLenum mode = DrawPrimitive(*m_Translate, m_ProgramUsesPatches != 0, primitive);
    const GraphicsCaps& caps = m_Caps != nullptr ? *m_Caps : GetGraphicsCaps();
    // One instance or fewer takes the plain call, so an instance count of 0 still draws once.
    if (instances >= 2 && caps.hasInstancing)
        glDrawArraysInstanced(mode, first, count, instances);
    else
        glDrawArrays(mode, first, count);
}

void ApiGLES::DrawElements(int primitive, const void* indices, int count, int baseVertex, int instances)
{
    const GLenum mode = DrawPrimitive(*m_Translate, m_ProgramUsesPatches != 0, primitive);
    const GraphicsCaps& caps = m_Caps != nullptr ? *m_Caps : GetGraphicsCaps();
    const bool instanced = instances >= 2 && caps.hasInstancing;
    // A base vertex of 0 goes through the plain calls, which contexts without the base-vertex
    // entry points also have. Indices are 16-bit in all four calls, and indices is a byte offset
    // when an element buffer is bound.
    if (baseVertex != 0 && m_CapsGLES->hasDrawBaseVertex)
    {
        if (instanced)
            glDrawElementsInstancedBaseVertex(mode, count, GL_UNSIGNED_SHORT, indices, instances, baseVertex);
        else
            glDrawElementsBaseVertex(mode, count, GL_UNSIGNED_SHORT, indices, baseVertex);
        return;
    }
    if (instanced)
        glDrawElementsInstanced(mode, count, GL_UNSIGNED_SHORT, indices, instances);
    else
        glDrawElements(mode, count, GL_UNSIGNED_SHORT, indices);
}

void ApiGLES::DrawCapture(int primitive, int count)
{
    // Transform feedback accepts only points, lines or triangles as its mode, so primitive must
    // translate to one of these. The draw has to sit between begin and end for its vertices to be
    // captured.
    glBeginTransformFeedback(m_Translate->Topology(primitive));
    glDrawArrays(DrawPrimitive(*m_Translate, m_ProgramUsesPatches != 0, primitive), 0, count);
    glEndTransformFeedback();
}

void ApiGLES::DrawArraysIndirect(int primitive, uint32_t buffer, intptr_t offset)
{
    BindDrawIndirectBuffer(buffer);
    // With an indirect buffer bound, GL reads the pointer argument as a byte offset into that
    // buffer, hence the cast. The buffer must be bound first.
    glDrawArraysIndirect(m_Translate->Topology(primitive), reinterpret_cast<const void*>(offset));
}

void ApiGLES::DrawElementsIndirect(int primitive, uint32_t buffer, intptr_t offset)
{
    BindDrawIndirectBuffer(buffer);
    glDrawElementsIndirect(m_Translate->Topology(primitive), GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(offset));
}

void ApiGLES::Dispatch(uint32_t x, uint32_t y, uint32_t z)
{
    glDispatchCompute(x, y, z);
}

void ApiGLES::DispatchIndirect(uint32_t buffer, intptr_t offset)
{
    BindDispatchIndirectBuffer(buffer);
    // The buffer holds three 32-bit group counts at this byte offset, which GL requires to be a
    // multiple of 4.
    glDispatchComputeIndirect(offset);
}

// The flags are GL's own clear bits and go to glClear unchanged. Clears obey the scissor and the
// write masks, so a depth or stencil clear has no effect while that mask is off.
void ApiGLES::Clear(uint32_t flags, const float color[4], bool alphaOnly, float depth, int stencil)
{
    if (flags == 0)
        return;
    // With the other channels masked, a colour clear writes alpha and leaves red, green and blue
    // in place.
    if (alphaOnly)
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    if (flags & GL_COLOR_BUFFER_BIT)
        glClearColor(color[0], color[1], color[2], color[3]);
    if (flags & GL_DEPTH_BUFFER_BIT)
    {
        if (m_CapsGLES->hasES2Compatibility)
            glClearDepthf(depth);
        else
            glClearDepth(double(depth));
    }
    if (flags & GL_STENCIL_BUFFER_BIT)
        glClearStencil(stencil);
    glClear(flags);
    // The colour mask is not cached: all true afterwards, whatever it was.
    if (alphaOnly)
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

gl::Handle ApiGLES::CreateQuery()
{
    GLuint name = 0;
    glGenQueries(1, &name);
    return gl::Handle{name, m_Context};
}

void ApiGLES::DeleteQuery(gl::Handle& query)
{
    const GLuint name = NameFor(query);
    glDeleteQueries(1, &name);
    query = kDeletedHandle;
}

// resultKind is passed to GL unchanged, so GL_QUERY_RESULT may wait for the GPU while
// GL_QUERY_RESULT_AVAILABLE just polls. The 64-bit form matters for timers: nanoseconds overflow
// 32 bits after about 4.3 seconds.
uint64_t ApiGLES::Query(gl::Handle query, uint32_t resultKind)
{
    // Stays 0 if GL writes no result.
    GLuint64 value = 0;
    glGetQueryObjectui64v(NameFor(query), resultKind, &value);
    return value;
}
