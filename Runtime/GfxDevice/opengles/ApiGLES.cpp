#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "Runtime/Core/Utilities/Argv.h"

ApiGLES gGL;

namespace
{
// One slot per entry point, in the order of kNames.
enum Slot
{
    kGetString,
    kGetStringi,
    kGetIntegerv,
    kEnable,
    kDisable,
    kClearColor,
    kClearDepth,
    kClearStencil,
    kClear,
    kViewport,
    kBindFramebuffer,
    kBlitFramebuffer,
    kGenRenderbuffers,
    kBindRenderbuffer,
    kRenderbufferStorageMultisample,
    kDeleteRenderbuffers,
    kGenFramebuffers,
    kFramebufferRenderbuffer,
    kCheckFramebufferStatus,
    kDeleteFramebuffers,
    kReadPixels,
    kFlush,
    kFinish,
    kColorMask,
    kDepthMask,
    kStencilMask,
    kDisableScissor,
    kSlotCount
};
const char* const kNames[kSlotCount] = {"glGetString",
                                        "glGetStringi",
                                        "glGetIntegerv",
                                        "glEnable",
                                        "glDisable",
                                        "glClearColor",
                                        "glClearDepth",
                                        "glClearStencil",
                                        "glClear",
                                        "glViewport",
                                        "glBindFramebuffer",
                                        "glBlitFramebuffer",
                                        "glGenRenderbuffers",
                                        "glBindRenderbuffer",
                                        "glRenderbufferStorageMultisample",
                                        "glDeleteRenderbuffers",
                                        "glGenFramebuffers",
                                        "glFramebufferRenderbuffer",
                                        "glCheckFramebufferStatus",
                                        "glDeleteFramebuffers",
                                        "glReadPixels",
                                        "glFlush",
                                        "glFinish",
                                        "glColorMask",
                                        "glDepthMask",
                                        "glStencilMask",
                                        "glDisable"};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == kSlotCount);
static_assert(kSlotCount <= 32);

// The GL 1.0 entry points have no pointer types in the system headers.
using PFNGLGETSTRINGPROC = const GLubyte*(APIENTRYP)(GLenum);
using PFNGLGETINTEGERVPROC = void(APIENTRYP)(GLenum, GLint*);
using PFNGLENABLEPROC = void(APIENTRYP)(GLenum);
using PFNGLDISABLEPROC = void(APIENTRYP)(GLenum);
using PFNGLCLEARCOLORPROC = void(APIENTRYP)(GLfloat, GLfloat, GLfloat, GLfloat);
using PFNGLCLEARDEPTHPROC = void(APIENTRYP)(GLdouble);
using PFNGLCLEARSTENCILPROC = void(APIENTRYP)(GLint);
using PFNGLCLEARPROC = void(APIENTRYP)(GLbitfield);
using PFNGLVIEWPORTPROC = void(APIENTRYP)(GLint, GLint, GLsizei, GLsizei);
using PFNGLREADPIXELSPROC = void(APIENTRYP)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
using PFNGLFLUSHPROC = void(APIENTRYP)();
using PFNGLFINISHPROC = void(APIENTRYP)();
using PFNGLCOLORMASKPROC = void(APIENTRYP)(GLboolean, GLboolean, GLboolean, GLboolean);
using PFNGLDEPTHMASKPROC = void(APIENTRYP)(GLboolean);
using PFNGLSTENCILMASKPROC = void(APIENTRYP)(GLuint);

template<typename F>
F Fn(const ApiGLES::Function* functions, Slot slot)
{
    return reinterpret_cast<F>(functions[slot]);
}

GLenum InternalFormat(int format)
{
    return format == kGLTexFormatSRGB8_A8 ? GL_SRGB8_ALPHA8 : GL_RGBA8;
}
} // namespace

#define GLFN(slot, type) Fn<type>(m_Functions, slot)

bool ApiGLES::Load()
{
    for (int i = 0; i < kSlotCount; ++i)
        m_Functions[i] = reinterpret_cast<Function>(gles::GetProcAddress(kNames[i]));
    m_Loaded = m_Functions[kGetString] != nullptr && m_Functions[kClear] != nullptr &&
               m_Functions[kBindFramebuffer] != nullptr && m_Functions[kBlitFramebuffer] != nullptr;
    return m_Loaded;
}

const char* ApiGLES::GetString(uint32_t name) const
{
    if (!m_Loaded)
        return "";
    const GLubyte* text = GLFN(kGetString, PFNGLGETSTRINGPROC)(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

int ApiGLES::GetInteger(uint32_t name) const
{
    GLint value[4] = {};
    if (m_Loaded)
        GLFN(kGetIntegerv, PFNGLGETINTEGERVPROC)(name, value);
    return value[0];
}

bool ApiGLES::QueryExtension(const char* name) const
{
    if (!m_Loaded || HasARGV("no-extensions"))
        return false;
    GLint count = 0;
    GLFN(kGetIntegerv, PFNGLGETINTEGERVPROC)(GL_NUM_EXTENSIONS, &count);
    if (m_Functions[kGetStringi] == nullptr)
        return false;
    for (GLint i = 0; i < count; ++i)
    {
        const GLubyte* text = GLFN(kGetStringi, PFNGLGETSTRINGIPROC)(GL_EXTENSIONS, GLuint(i));
        if (text != nullptr && strcmp(reinterpret_cast<const char*>(text), name) == 0)
            return true;
    }
    return false;
}

void ApiGLES::EnableMultisample(bool enable)
{
    if (enable)
        GLFN(kEnable, PFNGLENABLEPROC)(GL_MULTISAMPLE);
    else
        GLFN(kDisable, PFNGLDISABLEPROC)(GL_MULTISAMPLE);
}

void ApiGLES::Clear(uint32_t glMask, const float color[4], float depth, int stencil)
{
    // A clear writes everything it is asked to, whatever masks drawing left behind.
    GLFN(kDisableScissor, PFNGLDISABLEPROC)(GL_SCISSOR_TEST);
    GLFN(kColorMask, PFNGLCOLORMASKPROC)(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GLFN(kDepthMask, PFNGLDEPTHMASKPROC)(GL_TRUE);
    GLFN(kStencilMask, PFNGLSTENCILMASKPROC)(0xFFFFFFFFu);
    GLFN(kClearColor, PFNGLCLEARCOLORPROC)(color[0], color[1], color[2], color[3]);
    GLFN(kClearDepth, PFNGLCLEARDEPTHPROC)(depth);
    GLFN(kClearStencil, PFNGLCLEARSTENCILPROC)(stencil);
    GLFN(kClear, PFNGLCLEARPROC)(glMask);
}

void ApiGLES::Viewport(int x, int y, int width, int height)
{
    GLFN(kViewport, PFNGLVIEWPORTPROC)(x, y, width, height);
}

void ApiGLES::BindFramebuffer(GLFramebufferTarget target, uint32_t framebuffer)
{
    GLFN(kBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)
    (target == kGLFramebufferRead ? GL_READ_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER, framebuffer);
}

void ApiGLES::BlitFramebuffer(uint32_t source, int sx0, int sy0, int sx1, int sy1, uint32_t destination, int dx0,
                              int dy0, int dx1, int dy1)
{
    BindFramebuffer(kGLFramebufferRead, source);
    BindFramebuffer(kGLFramebufferDraw, destination);
    GLFN(kDisableScissor, PFNGLDISABLEPROC)(GL_SCISSOR_TEST);
    GLFN(kBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC)
    (sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, GL_COLOR_BUFFER_BIT, GL_LINEAR);
}

uint32_t ApiGLES::CreateRenderbuffer(int samples, int format, int width, int height)
{
    GLuint name = 0;
    GLFN(kGenRenderbuffers, PFNGLGENRENDERBUFFERSPROC)(1, &name);
    GLFN(kBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)(GL_RENDERBUFFER, name);
    GLFN(kRenderbufferStorageMultisample, PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC)
    (GL_RENDERBUFFER, samples > 1 ? samples : 0, InternalFormat(format), width, height);
    GLFN(kBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)(GL_RENDERBUFFER, 0);
    return name;
}

uint32_t ApiGLES::CreateDepthRenderbuffer(int samples, int width, int height)
{
    GLuint name = 0;
    GLFN(kGenRenderbuffers, PFNGLGENRENDERBUFFERSPROC)(1, &name);
    GLFN(kBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)(GL_RENDERBUFFER, name);
    GLFN(kRenderbufferStorageMultisample, PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC)
    (GL_RENDERBUFFER, samples > 1 ? samples : 0, GL_DEPTH24_STENCIL8, width, height);
    GLFN(kBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)(GL_RENDERBUFFER, 0);
    return name;
}

void ApiGLES::DeleteRenderbuffer(uint32_t name)
{
    if (name != 0)
        GLFN(kDeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC)(1, &name);
}

uint32_t ApiGLES::CreateFramebuffer(uint32_t colorRenderbuffer, uint32_t depthRenderbuffer)
{
    GLuint name = 0;
    GLFN(kGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)(1, &name);
    GLFN(kBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)(GL_FRAMEBUFFER, name);
    if (colorRenderbuffer != 0)
        GLFN(kFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC)
    (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRenderbuffer);
    if (depthRenderbuffer != 0)
        GLFN(kFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC)
    (GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer);
    const GLenum status = GLFN(kCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)(GL_FRAMEBUFFER);
    GLFN(kBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        DeleteFramebuffer(name);
        return 0;
    }
    return name;
}

void ApiGLES::DeleteFramebuffer(uint32_t name)
{
    if (name != 0)
        GLFN(kDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)(1, &name);
}

void ApiGLES::ReadPixels(int x, int y, int width, int height, uint8_t* rgba)
{
    GLFN(kReadPixels, PFNGLREADPIXELSPROC)(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void ApiGLES::Submit(GLSubmitMode mode)
{
    if (!m_Loaded)
        return;
    if (mode == kGLSubmitFinish)
        GLFN(kFinish, PFNGLFINISHPROC)();
    else
        GLFN(kFlush, PFNGLFLUSHPROC)();
}
