/*
 * Runs the context tracker, its cache resets, texture unit binding and deferred framebuffer
 * cleanup against recording fakes of GL, so no driver or window is needed. Each fake entry point
 * appends its name and some of its arguments in decimal to one shared log, and the tests count or
 * compare lines of that log. The fixture empties the log and restarts the object counters before a
 * test, then puts the fakes over the entry points of an ApiGLES whose capabilities it has filled
 * in. Several tests empty the log again after their own preparation, so that a count covers just
 * the calls in question.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxContextGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"

namespace contextfake
{
// One line per GL call in call order, such as "glBindTexture 3553 42". It is a global, so a count
// also includes whatever was logged since the last clear().
std::vector<std::string> s_Seen;
// Vertex arrays and framebuffers take their names from this one counter, samplers from the next.
// Two contexts made current one after the other get vertex arrays 1 and 2, as long as no
// framebuffer is made in between.
GLuint s_NextObject = 1;
GLuint s_NextSampler = 1;
// The fake glIsVertexArray gives this answer for every name; GL_FALSE plays a driver that has lost
// the object.
GLboolean s_IsVertexArray = GL_TRUE;

void Seen(const char* name, std::initializer_list<long long> args)
{
    std::string line = name;
    for (long long arg : args)
        line += " " + std::to_string(arg);
    s_Seen.push_back(line);
}
// Counts by whole arguments: the prefix must be the full line or be followed by a space.
// "glBindSampler 3 1" therefore does not count "glBindSampler 3 10", while "glUseProgram" counts
// the call with whatever program.
size_t SeenCount(const std::string& prefix)
{
    size_t n = 0;
    // A line shorter than the prefix already fails the compare, so the character at prefix.size()
    // is read just for longer lines.
    for (const std::string& line : s_Seen)
        n +=
            line.compare(0, prefix.size(), prefix) == 0 && (line.size() == prefix.size() || line[prefix.size()] == ' ');
    return n;
}

// Defines a fake that logs its name and the arguments listed after the parameter list. Parameters
// missing from that list, such as the last three of ColorMask, do not reach the log, so a test
// cannot tell calls apart by them.
#define CTXFAKE(name, params, ...)                                                                                     \
    void APIENTRY name params                                                                                          \
    {                                                                                                                  \
        Seen("gl" #name, {__VA_ARGS__});                                                                               \
    }
// Of these fakes ActiveTexture alone changes its argument: it logs the unit counted from
// GL_TEXTURE0, so selecting unit 3 reads "glActiveTexture 3".
CTXFAKE(Enable, (GLenum c), c)
CTXFAKE(Disable, (GLenum c), c)
CTXFAKE(DepthMask, (GLboolean m), m)
CTXFAKE(DepthFunc, (GLenum f), f)
CTXFAKE(ColorMask, (GLboolean r, GLboolean, GLboolean, GLboolean), r)
CTXFAKE(BlendFuncSeparate, (GLenum a, GLenum, GLenum, GLenum), a)
CTXFAKE(BlendEquationSeparate, (GLenum a, GLenum), a)
CTXFAKE(StencilFuncSeparate, (GLenum a, GLenum, GLint, GLuint), a)
CTXFAKE(StencilOpSeparate, (GLenum a, GLenum, GLenum, GLenum), a)
CTXFAKE(StencilMask, (GLuint m), m)
CTXFAKE(CullFace, (GLenum f), f)
CTXFAKE(FrontFace, (GLenum f), f)
CTXFAKE(PolygonMode, (GLenum f, GLenum m), f, m)
CTXFAKE(BindSampler, (GLuint u, GLuint s), u, s)
CTXFAKE(BindBuffer, (GLenum t, GLuint b), t, b)
CTXFAKE(BindBufferBase, (GLenum t, GLuint i, GLuint b), t, i, b)
CTXFAKE(UseProgram, (GLuint p), p)
CTXFAKE(ActiveTexture, (GLenum u), u - GL_TEXTURE0)
CTXFAKE(BindTexture, (GLenum t, GLuint n), t, n)
CTXFAKE(PixelStorei, (GLenum p, GLint v), p, v)
CTXFAKE(BindFramebuffer, (GLenum t, GLuint n), t, n)
CTXFAKE(BindVertexArray, (GLuint n), n)
CTXFAKE(DisableVertexAttribArray, (GLuint i), i)
CTXFAKE(SamplerParameteri, (GLuint s, GLenum p, GLint v), s, p, v)
CTXFAKE(FramebufferRenderbuffer, (GLenum t, GLenum a, GLenum r, GLuint n), t, a, r, n)
CTXFAKE(FramebufferTexture2D, (GLenum t, GLenum a, GLenum x, GLuint n, GLint l), t, a, x, n, l)
CTXFAKE(DrawBuffer, (GLenum b), b)
CTXFAKE(GenerateMipmap, (GLenum t), t)
#undef CTXFAKE
void APIENTRY GenVertexArrays(GLsizei, GLuint* names)
{
    // One name is written whatever count was asked for, so this works for code that creates its
    // objects one at a time.
    names[0] = s_NextObject++;
    Seen("glGenVertexArrays", {names[0]});
}
void APIENTRY DeleteVertexArrays(GLsizei, const GLuint* names)
{
    Seen("glDeleteVertexArrays", {names[0]});
}
void APIENTRY ContextGenFramebuffers(GLsizei, GLuint* names)
{
    names[0] = s_NextObject++;
    Seen("glGenFramebuffers", {names[0]});
}
void APIENTRY ContextDeleteFramebuffers(GLsizei, const GLuint* names)
{
    Seen("glDeleteFramebuffers", {names[0]});
}
GLboolean APIENTRY IsVertexArray(GLuint)
{
    return s_IsVertexArray;
}
void APIENTRY GenSamplers(GLsizei, GLuint* names)
{
    names[0] = s_NextSampler++;
    Seen("glGenSamplers", {names[0]});
}
void APIENTRY GetIntegerv(GLenum, GLint* value)
{
    *value = 0;
}

// The tests stand inside the fakes' namespace: a using-directive for it would reach the sources compiled after
// this one.
namespace
{
// Googletest builds the members anew for each test, but the log, the counters and the vertex array
// answer are globals that SetUp has to reset.
class GfxContextGLESTest : public testing::Test
{
protected:
    // The capabilities are filled in first, then given to the wrapper and its translation tables.
    // The fakes go in last, and no context is made current here, so a test starts with an empty
    // log.
    void SetUp() override
    {
        s_Seen.clear();
        s_NextObject = 1;
        s_NextSampler = 1;
        s_IsVertexArray = GL_TRUE;
        // Eight units, so that unit 7, the highest one the texture test binds, is in range.
        m_Caps.maxTexImageUnits = 8;
        m_Gles.deviceLevel = 12;
        m_Gles.isDesktopGL = true;
        m_Gles.hasSamplerObjects = true;
        m_Gles.hasVertexArrayObjects = true;
        m_Gles.hasSeparateReadDrawFramebuffers = true;
        m_Api.SetCaps(&m_Caps, &m_Gles);
        m_Api.TranslateForInit().Init(m_Caps, m_Gles, 12);
// Pastes the name into both sides, so a fake set this way must be named like the GL function
// without its prefix. The fakes that create and delete framebuffers are named differently and are
// assigned by hand below.
#define CTXSET(name) m_Api.gl##name = contextfake::name;
        CTXSET(Enable)
        CTXSET(Disable)
        CTXSET(DepthMask)
        CTXSET(DepthFunc)
        CTXSET(ColorMask) CTXSET(BlendFuncSeparate) CTXSET(BlendEquationSeparate) CTXSET(StencilFuncSeparate)
            CTXSET(StencilOpSeparate) CTXSET(StencilMask) CTXSET(CullFace) CTXSET(FrontFace) CTXSET(PolygonMode)
                CTXSET(BindSampler) CTXSET(BindBuffer) CTXSET(BindBufferBase) CTXSET(UseProgram) CTXSET(ActiveTexture)
                    CTXSET(BindTexture) CTXSET(PixelStorei) CTXSET(BindFramebuffer) CTXSET(BindVertexArray)
                        CTXSET(DisableVertexAttribArray) CTXSET(SamplerParameteri) CTXSET(GenVertexArrays)
                            CTXSET(DeleteVertexArrays) CTXSET(IsVertexArray) CTXSET(GenSamplers) CTXSET(GetIntegerv)
                                m_Api.glFramebufferRenderbuffer = contextfake::FramebufferRenderbuffer;
        m_Api.glFramebufferTexture2D = contextfake::FramebufferTexture2D;
        m_Api.glDrawBuffer = contextfake::DrawBuffer;
        m_Api.glGenerateMipmap = contextfake::GenerateMipmap;
        m_Api.glGenFramebuffers = contextfake::ContextGenFramebuffers;
        m_Api.glDeleteFramebuffers = contextfake::ContextDeleteFramebuffers;
#undef CTXSET
        // gles::SetTexture and gles::UseGLSLProgram are handed just the device state, so this
        // pointer is their way to the fakes.
        m_State.api = &m_Api;
    }

    // Members are destroyed in reverse order: the device state and the contexts go before the
    // wrapper they use, and the wrapper before the capabilities it was given by address.
    GraphicsCaps m_Caps;
    GraphicsCapsGLES m_Gles;
    ApiGLES m_Api;
    GfxContextGLES m_Contexts;
    DeviceStateGLES m_State;
};

// A known handle gives back the same instance, yet MakeCurrent still resets the wrapper: two calls
// make one vertex array but set program 0 and bind vertex array 1 twice. The first instance
// becomes the master and stays so after a second context is made current.
TEST_F(GfxContextGLESTest, OneInstancePerContextAndEveryMakeCurrentResetsTheCache)
{
    const gl::ContextHandle first = 0x1000, second = 0x2000;
    GfxContextGLES::Instance& a = m_Contexts.MakeCurrent(m_Api, first);
    GfxContextGLES::Instance& again = m_Contexts.MakeCurrent(m_Api, first);
    EXPECT_EQ(&a, &again);
    EXPECT_EQ(1u, SeenCount("glGenVertexArrays"));
    EXPECT_EQ(2u, SeenCount("glUseProgram 0")) << "each MakeCurrent resets the wrapper's state cache";
    EXPECT_EQ(2u, SeenCount("glBindVertexArray 1"));

    GfxContextGLES::Instance& b = m_Contexts.MakeCurrent(m_Api, second);
    EXPECT_NE(&a, &b);
    EXPECT_EQ(2u, m_Contexts.GetInstanceCount());
    EXPECT_EQ(&a, m_Contexts.GetMaster());
    // Handle 1 is the calling thread's context with the master's state.
    EXPECT_EQ(&a, &m_Contexts.MakeCurrent(m_Api, GfxContextGLES::kCurrentContext));
    // The handle reported is the master's own, 0x1000, and not the kCurrentContext that was passed
    // in.
    EXPECT_EQ(first, m_Contexts.GetCurrentHandle());
    EXPECT_EQ(2u, m_Contexts.GetInstanceCount());
}

// Release deletes the instance's default vertex array and clears the current instance, so the
// getters answer null, the invalid handle and an empty vertex array until the next MakeCurrent.
TEST_F(GfxContextGLESTest, ReleasingTheCurrentInstanceLeavesNoCurrentInstance)
{
    // Releasing the current context's instance left the current pointer on the destroyed record.
    const gl::ContextHandle first = 0x1000, second = 0x2000;
    m_Contexts.MakeCurrent(m_Api, first);
    m_Contexts.MakeCurrent(m_Api, second);
    s_Seen.clear();
    m_Contexts.Release(second);
    EXPECT_EQ(nullptr, m_Contexts.GetCurrent());
    EXPECT_EQ(gl::kInvalidContext, m_Contexts.GetCurrentHandle());
    // Context 0x2000 was made second, so its vertex array is name 2. Comparing the whole log also
    // shows that Release makes no other recorded call.
    EXPECT_EQ((std::vector<std::string>{"glDeleteVertexArrays 2"}), s_Seen);
    EXPECT_EQ(gl::Handle{}, m_Contexts.GetDefaultVertexArray());
    // Making it current again builds a fresh instance.
    m_Contexts.MakeCurrent(m_Api, second);
    ASSERT_NE(nullptr, m_Contexts.GetCurrent());
    EXPECT_EQ(second, m_Contexts.GetCurrent()->GetHandle());
    m_Contexts.Release(0x3000); // no instance: nothing changes
    EXPECT_EQ(2u, m_Contexts.GetInstanceCount());
}

// The getter replaces a vertex array that GL no longer knows. Name 1 gives way to 2 while the fake
// denies it; once the fake confirms names again, 2 is kept.
TEST_F(GfxContextGLESTest, ALostDefaultVertexArrayIsMadeAgain)
{
    m_Contexts.MakeCurrent(m_Api, 0x1000);
    EXPECT_EQ(1u, m_Contexts.GetDefaultVertexArray().name);
    s_IsVertexArray = GL_FALSE;
    EXPECT_EQ(2u, m_Contexts.GetDefaultVertexArray().name);
    s_IsVertexArray = GL_TRUE;
    EXPECT_EQ(2u, m_Contexts.GetDefaultVertexArray().name);
}

// The arguments after the state are texture, dimension, unit and sampler state. What is bound is
// tracked per unit: repeating texture 5 on unit 3 costs nothing, but the same texture on unit 7
// needs a bind of its own.
TEST_F(GfxContextGLESTest, TextureUnitsBindOnlyWhatChanged)
{
    m_Contexts.MakeCurrent(m_Api, 0x1000);
    gles::Invalidate(m_Contexts, m_State);
    s_Seen.clear();
    gles::SetTexture(m_State, 5, 2, 3, kSamplerNone);
    gles::SetTexture(m_State, 5, 2, 3, kSamplerNone);
    EXPECT_EQ(1u, SeenCount("glBindTexture"));
    // The count is the highest unit used plus one: unit 3 gives 4, and unit 7 below gives 8.
    EXPECT_EQ(4u, m_State.textureUnitsInUse);
    gles::SetTexture(m_State, 5, 2, 7, kSamplerNone);
    EXPECT_EQ(8u, m_State.textureUnitsInUse);
    EXPECT_EQ(2u, SeenCount("glBindTexture"));

    // State 4 is sampler object 0; states 0 to 3 make their object once.
    s_Seen.clear();
    // Units 3 and 4 share the one sampler object made at its first use. Going back to kSamplerNone
    // binds sampler 0 to unit 4, so that the texture's own parameters apply there again.
    gles::SetTexture(m_State, 5, 2, 3, kSamplerLinearRepeat);
    gles::SetTexture(m_State, 6, 2, 4, kSamplerLinearRepeat);
    gles::SetTexture(m_State, 6, 2, 4, kSamplerNone);
    EXPECT_EQ(1u, SeenCount("glGenSamplers"));
    EXPECT_EQ(1u, SeenCount("glBindSampler 3 1"));
    EXPECT_EQ(1u, SeenCount("glBindSampler 4 1"));
    EXPECT_EQ(1u, SeenCount("glBindSampler 4 0"));
    // Bilinear, repeat.
    EXPECT_EQ(1u, SeenCount("glSamplerParameteri 1 " + std::to_string(GL_TEXTURE_MAG_FILTER) + " " +
                            std::to_string(GL_LINEAR)));
    EXPECT_EQ(
        1u, SeenCount("glSamplerParameteri 1 " + std::to_string(GL_TEXTURE_WRAP_S) + " " + std::to_string(GL_REPEAT)));

    // After an invalidation every unit binds again, even what GL still has.
    gles::Invalidate(m_Contexts, m_State);
    // The wrapper keeps a state cache of its own, so it is invalidated along with the device
    // state. After that both the unit selection and the bind reach GL again.
    m_Api.Invalidate(gl::Handle{}, gl::Handle{});
    s_Seen.clear();
    gles::SetTexture(m_State, 5, 2, 3, kSamplerNone);
    EXPECT_EQ(1u, SeenCount("glBindTexture"));
    EXPECT_EQ(1u, SeenCount("glActiveTexture 3"));
}

// The second use of program 12 makes no GL call, yet it sets the three low dirty bits again after
// they were cleared to 0. The marking does not depend on the program having changed.
TEST_F(GfxContextGLESTest, UsingAProgramAlwaysMarksItsBindings)
{
    m_Contexts.MakeCurrent(m_Api, 0x1000);
    s_Seen.clear();
    gles::UseGLSLProgram(m_State, 12, false, 0);
    m_State.dirtyBits = 0;
    gles::UseGLSLProgram(m_State, 12, false, 0);
    EXPECT_EQ(1u, SeenCount("glUseProgram"));
    EXPECT_EQ(0x7, m_State.dirtyBits);
}
TEST_F(GfxContextGLESTest, ASurfaceDestroyedInOneContextLeavesTheOthersWhenTheyAreCurrent)
{
    // Filled in by hand as a colour renderbuffer: the nonzero buffer name is enough to get
    // framebuffers made, and no GL object was created for name 9.
    RenderSurfaceGLES surface;
    surface.colorSurface = true;
    surface.buffer = 9;
    surface.format = 3;
    GfxRenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(&surface);
    setup.colorCount = 1;
    const gl::ContextHandle first = 0x1000, second = 0x2000;
    const gl::Handle inFirst = m_Contexts.MakeCurrent(m_Api, first).GetFramebuffer().GetFramebufferName(setup);
    const gl::Handle inSecond = m_Contexts.MakeCurrent(m_Api, second).GetFramebuffer().GetFramebufferName(setup);
    EXPECT_NE(inFirst.name, inSecond.name) << "framebuffers are not shared between contexts";

    s_Seen.clear();
    // The second context is current here, so its framebuffer is not deleted through the list; the
    // first context deletes its own once it is current.
    m_Contexts.AddRenderSurfaceToDeferredFBOInvalidateList(&surface);
    EXPECT_EQ(0u, SeenCount("glDeleteFramebuffers"));
    m_Contexts.MakeCurrent(m_Api, first).GetFramebuffer().ActiveContextChanged();
    EXPECT_EQ(1u, SeenCount("glDeleteFramebuffers " + std::to_string(inFirst.name)));
    m_Contexts.MakeCurrent(m_Api, second).GetFramebuffer().ActiveContextChanged();
    EXPECT_EQ(0u, SeenCount("glDeleteFramebuffers " + std::to_string(inSecond.name)))
        << "the current context cleans up through its own release";
}
TEST_F(GfxContextGLESTest, MipChainsWaitingInOneContextAreMadeWhenAnotherBecomesCurrent)
{
    // Textures are shared between contexts: a chain queued by one context's framebuffers is made by
    // whichever context comes next, not left until the first is current again.
    m_Contexts.MakeCurrent(m_Api, 0x1000);
    // The reference is used again after further contexts were made, so the test also relies on
    // instances staying where they are while others are added.
    GfxFramebufferGLES& first = m_Contexts.GetCurrent()->GetFramebuffer();
    m_Contexts.MakeCurrent(m_Api, 0x2000);
    EXPECT_EQ(&first.GetMipmapQueue(), &m_Contexts.GetCurrent()->GetFramebuffer().GetMipmapQueue());
    RenderSurfaceGLES surface;
    surface.textureID = 950;
    // The queue finds the GL texture through the global ID map, so the surface needs a record with
    // a name; dimension 2 leads to GL_TEXTURE_2D. The record is removed at the end because the map
    // outlives the test.
    GLESTexture* record = TextureIdMapGLES_QueryOrAlloc(TextureID(950));
    ASSERT_NE(nullptr, record);
    record->texture = 42;
    record->dimension = 2;
    // Queued through the first context's framebuffers while the second is current. The third
    // context, new at its MakeCurrent below, still makes the chain.
    first.GetMipmapQueue().Queue(&surface);
    s_Seen.clear();
    m_Contexts.MakeCurrent(m_Api, 0x3000);
    EXPECT_EQ(1u, SeenCount("glGenerateMipmap " + std::to_string(GL_TEXTURE_2D)));
    EXPECT_EQ(1u, SeenCount("glBindTexture " + std::to_string(GL_TEXTURE_2D) + " 42"));
    EXPECT_EQ(0u, m_Contexts.GetMipmapQueue().GetCount());
    s_Seen.clear();
    m_Contexts.MakeCurrent(m_Api, 0x1000);
    EXPECT_EQ(0u, SeenCount("glGenerateMipmap")) << "made once";
    TextureIdMapGLES_Remove(TextureID(950));
}
} // namespace
} // namespace contextfake
