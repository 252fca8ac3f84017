/*
 * Checks the state cache of ApiGLES, the loading of its entry points, and the filling of the
 * capability records from a context's version, extensions and limits. Recording fakes write GL
 * calls to s_Calls, while query fakes answer from static tables that a test fills beforehand. The
 * cache tests usually call Invalidate first, which issues a known state and starts the caching,
 * then clear the log and count what still reaches GL. FakeCapsDevice copies its settings into the
 * static tables and runs InitCapsGLES on them. Those tables and the command-line options are
 * shared, so tests that change the renderer or the options put them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Every GL call the fake receives, as "name arg arg ...".
std::vector<std::string> s_Calls;
// The indexed list, read one name at a time at the higher levels. s_ExtensionString below is the
// single string read at level 1. Tests fill the one that their level uses.
std::vector<std::string> s_Extensions;
std::string s_ExtensionString;

// Formats arguments in hex with a space before each, so the expected texts use hex too: a stride
// of 20 is logged as 14.
void Record(const char* name, std::initializer_list<long long> args)
{
    std::string line = name;
    for (long long arg : args)
    {
        char text[32];
        snprintf(text, sizeof(text), " %llx", arg);
        line += text;
    }
    s_Calls.push_back(line);
}

// The match must end at a space or at the end of the line, so "glBindBuffer" does not count
// glBindBufferBase. Arguments can be part of the prefix to count one particular call.
size_t CountCalls(const std::string& prefix)
{
    size_t n = 0;
    for (const std::string& call : s_Calls)
        n +=
            call.compare(0, prefix.size(), prefix) == 0 && (call.size() == prefix.size() || call[prefix.size()] == ' ');
    return n;
}

#define FAKE0(name)                                                                                                    \
    void APIENTRY Fake_##name()                                                                                        \
    {                                                                                                                  \
        Record(#name, {});                                                                                             \
    }
// Here the name includes gl, so the logged text, the suffix of the fake and the wrapper's member
// are one token. The SET macro in the fixture depends on that.
#define FAKE1(name, A)                                                                                                 \
    void APIENTRY Fake_##name(A a)                                                                                     \
    {                                                                                                                  \
        Record(#name, {(long long)a});                                                                                 \
    }
#define FAKE2(name, A, B)                                                                                              \
    void APIENTRY Fake_##name(A a, B b)                                                                                \
    {                                                                                                                  \
        Record(#name, {(long long)a, (long long)b});                                                                   \
    }
#define FAKE3(name, A, B, C)                                                                                           \
    void APIENTRY Fake_##name(A a, B b, C c)                                                                           \
    {                                                                                                                  \
        Record(#name, {(long long)a, (long long)b, (long long)c});                                                     \
    }
#define FAKE4(name, A, B, C, D)                                                                                        \
    void APIENTRY Fake_##name(A a, B b, C c, D d)                                                                      \
    {                                                                                                                  \
        Record(#name, {(long long)a, (long long)b, (long long)c, (long long)d});                                       \
    }

FAKE1(glEnable, GLenum)
FAKE1(glDisable, GLenum)
FAKE1(glUseProgram, GLuint)
FAKE2(glBindFramebuffer, GLenum, GLuint)
FAKE1(glActiveTexture, GLenum)
FAKE2(glBindTexture, GLenum, GLuint)
FAKE2(glBindSampler, GLuint, GLuint)
FAKE2(glBindBuffer, GLenum, GLuint)
FAKE3(glBindBufferBase, GLenum, GLuint, GLuint)
FAKE1(glBindVertexArray, GLuint)
FAKE1(glEnableVertexAttribArray, GLuint)
FAKE1(glDisableVertexAttribArray, GLuint)
FAKE1(glDepthMask, GLboolean)
FAKE1(glDepthFunc, GLenum)
FAKE4(glColorMask, GLboolean, GLboolean, GLboolean, GLboolean)
FAKE4(glBlendFuncSeparate, GLenum, GLenum, GLenum, GLenum)
FAKE2(glBlendEquationSeparate, GLenum, GLenum)
FAKE4(glStencilFuncSeparate, GLenum, GLenum, GLint, GLuint)
FAKE4(glStencilOpSeparate, GLenum, GLenum, GLenum, GLenum)
FAKE1(glStencilMask, GLuint)
FAKE1(glCullFace, GLenum)
FAKE1(glFrontFace, GLenum)
FAKE2(glPolygonMode, GLenum, GLenum)
FAKE2(glPixelStorei, GLenum, GLint)
FAKE2(glPatchParameteri, GLenum, GLint)
void APIENTRY Fake_glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                         const void* pointer)
{
    // The two pointer functions take more arguments than the macros allow. With a buffer bound the
    // pointer is a byte offset, so it is logged as a number.
    Record("glVertexAttribPointer", {index, size, type, normalized, stride, (long long)(uintptr_t)pointer});
}
void APIENTRY Fake_glVertexAttribIPointer(GLuint index, GLint size, GLenum type, GLsizei stride, const void* pointer)
{
    // The integer variant has no normalized argument, so its line is one value shorter than that
    // of glVertexAttribPointer.
    Record("glVertexAttribIPointer", {index, size, type, stride, (long long)(uintptr_t)pointer});
}
const GLubyte* APIENTRY Fake_glGetString(GLenum name)
{
    // The extension string is the one answer with meaning. Any other name gets a fixed text, so a
    // caller does not receive null.
    if (name == GL_EXTENSIONS)
        return reinterpret_cast<const GLubyte*>(s_ExtensionString.c_str());
    return reinterpret_cast<const GLubyte*>("fake");
}
const GLubyte* APIENTRY Fake_glGetStringi(GLenum, GLuint index)
{
    // An index past the end gives null. The pointer refers to the string in s_Extensions, so it
    // holds only until the list is changed.
    return index < s_Extensions.size() ? reinterpret_cast<const GLubyte*>(s_Extensions[index].c_str()) : nullptr;
}
void APIENTRY Fake_glGetIntegerv(GLenum name, GLint* value)
{
    // Other names leave the caller's value as it was, so a test that needs another integer has to
    // use FakeIntegers further down.
    if (name == GL_NUM_EXTENSIONS)
        *value = GLint(s_Extensions.size());
}

// A desktop 4.5 wrapper over the recording fake, with a small capability record.
class ApiGLESCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls.clear();
        // The limits are small so that Invalidate's loops can be counted: 4 units give four
        // sampler binds, 2 uniform-buffer points two base binds, and 3 attributes three disables.
        m_Caps.maxTexImageUnits = 4;
        m_Caps.hasMultiSample = true;
        m_Caps.hasComputeShaders = false;
        m_Gles.deviceLevel = 12;
        m_Gles.isDesktopGL = true;
        m_Gles.hasSeparateReadDrawFramebuffers = true;
        m_Gles.hasSamplerObjects = true;
        m_Gles.hasVertexArrayObjects = true;
        m_Gles.hasUniformBuffers = true;
        m_Gles.maxUniformBufferBindings = 2;
        m_Gles.maxVertexAttributes = 3;
        m_Gles.hasCopyBuffer = true;
        m_Gles.memoryBufferTarget = 2;
        m_Gles.textureSwizzleMode = 2;
        // The records are passed by address, and later tests change flags in them directly. Values
        // worked out by Init on the next line do not follow such a change until they are set up
        // again.
        m_Api.SetCaps(&m_Caps, &m_Gles);
        m_Api.TranslateForInit().Init(m_Caps, m_Gles, 12);
// Joins the member and the fake of the same name. A newly faked call needs both a FAKE line above
// and an entry here.
#define SET(name) m_Api.name = Fake_##name;
        SET(glEnable)
        SET(glDisable) SET(glUseProgram) SET(glBindFramebuffer) SET(glActiveTexture) SET(glBindTexture)
            SET(glBindSampler) SET(glBindBuffer) SET(glBindBufferBase) SET(glBindVertexArray)
                SET(glEnableVertexAttribArray) SET(glDisableVertexAttribArray) SET(glDepthMask) SET(glDepthFunc)
                    SET(glColorMask) SET(glBlendFuncSeparate) SET(glBlendEquationSeparate) SET(glStencilFuncSeparate)
                        SET(glStencilOpSeparate) SET(glStencilMask) SET(glCullFace) SET(glFrontFace) SET(glPolygonMode)
                            SET(glPixelStorei) SET(glPatchParameteri) SET(glVertexAttribPointer)
                                SET(glVertexAttribIPointer) SET(glGetString) SET(glGetStringi) SET(glGetIntegerv)
#undef SET
    }
    // The first argument is the fixture's default framebuffer, the second a handle to name 0 in
    // the wrapper's own context.
    void Invalidate()
    {
        m_Api.Invalidate(m_DefaultFramebuffer, gl::Handle{0, m_Api.GetContext()});
    }

    GraphicsCaps m_Caps;
    GraphicsCapsGLES m_Gles;
    ApiGLES m_Api;
    gl::Handle m_DefaultFramebuffer{0, ~gl::ContextHandle(0)};
};

TEST_F(ApiGLESCacheTest, RedundantCallsAreDroppedOnlyWhileCaching)
{
    // Before the first Invalidate nothing is trusted: program 0 is still bound.
    m_Api.BindProgram(0, false);
    // The bind is issued although 0 is what a new context has bound, since the cache must not drop
    // a call before it knows the real state.
    EXPECT_EQ(1u, CountCalls("glUseProgram"));

    Invalidate();
    ASSERT_TRUE(m_Api.IsCaching());
    s_Calls.clear();
    // Each repeated call should vanish. Unit 1 is selected as 84c1 before the bind because
    // glBindTexture acts on the active unit. The second BindProgram differs only in its flag, so
    // it sends nothing to GL.
    m_Api.BindTexture(1, 7, 2);
    m_Api.BindTexture(1, 7, 2);
    m_Api.Enable(gl::kBlend);
    m_Api.Enable(gl::kBlend);
    m_Api.BindArrayBuffer(5);
    m_Api.BindArrayBuffer(5);
    m_Api.BindProgram(9, true);
    m_Api.BindProgram(9, false);
    m_Api.SetCullMode(gl::kCullBack); // Invalidate left it at back
    m_Api.BindSampler(0, 0);          // and samplers at 0
    EXPECT_EQ((std::vector<std::string>{"glActiveTexture 84c1", "glBindTexture de1 7", "glEnable be2",
                                        "glBindBuffer 8892 5", "glUseProgram 9"}),
              s_Calls);
    EXPECT_TRUE(m_Api.IsEnabled(gl::kBlend));

    // After another Invalidate the same texture is bound again.
    Invalidate();
    // Invalidate itself binds textures, so the log has to be cleared before the single expected
    // bind is counted.
    s_Calls.clear();
    m_Api.BindTexture(1, 7, 2);
    EXPECT_EQ(1u, CountCalls("glBindTexture"));
}

TEST_F(ApiGLESCacheTest, InvalidateSetsAKnownStateInOrder)
{
    Invalidate();
    // Depth test on with GL_ALWAYS and writes off, front face GL_CW, units from the highest down.
    const std::vector<std::string> expectedInOrder = {
        "glDisable b71",        "glEnable bd0",           "glEnable 809d",
        "glDepthMask 0",        "glEnable b71",           "glDepthFunc 207",
        "glStencilMask ff",     "glCullFace 405",         "glEnable b44",
        "glFrontFace 900",      "glPolygonMode 408 1b02", "glBindSampler 3 0",
        "glUseProgram 0",       "glActiveTexture 84c3",   "glBindTexture de1 0",
        "glActiveTexture 84c0", "glPixelStorei cf2 0",    "glPixelStorei d05 1",
        "glPixelStorei cf5 1",  "glBindVertexArray 0",    "glDisableVertexAttribArray 2"};
    // Searches forward for each expected call and lets others stand between them. The position
    // stays on a match, so two equal neighbours in the list would both match one call; repeated
    // entries would need a step past the match.
    size_t at = 0;
    for (const std::string& expected : expectedInOrder)
    {
        while (at < s_Calls.size() && s_Calls[at] != expected)
            ++at;
        ASSERT_LT(at, s_Calls.size()) << "missing or out of order: " << expected;
    }
    // These counts come from the fixture's limits of 4 units, 2 uniform-buffer points and 3
    // attributes.
    EXPECT_EQ(4u, CountCalls("glBindSampler"));
    EXPECT_EQ(2u, CountCalls("glBindBufferBase")); // two uniform-buffer points
    EXPECT_EQ(3u, CountCalls("glDisableVertexAttribArray"));
    // The default framebuffer is 0 and the draw entry unknown: the bind is issued for draw, and
    // framebuffer 0 for read.
    EXPECT_EQ(1u, CountCalls("glBindFramebuffer 8ca9 0"));
    EXPECT_EQ(1u, CountCalls("glBindFramebuffer 8ca8 0"));
}

TEST_F(ApiGLESCacheTest, FramebufferBindsFollowTheirOwnRules)
{
    // A name from another context went to GL as itself and bound an unrelated object there.
    // Framebuffer binds compare even before the first Invalidate.
    m_Api.BindFramebuffer(gl::kDrawFramebuffer, gl::Handle{0, 12345});
    EXPECT_EQ(0u, CountCalls("glBindFramebuffer"));
    Invalidate();
    s_Calls.clear();
    const gl::Handle foreign{3, 0x1234};
    m_Api.BindFramebuffer(gl::kDrawFramebuffer, foreign);
    // GL receives ffffffff in place of 3, since 3 would mean a different object in this context.
    // The record still keeps the handle that was asked for, which the next check reads back.
    EXPECT_EQ((std::vector<std::string>{"glBindFramebuffer 8ca9 ffffffff"}), s_Calls);
    EXPECT_TRUE(m_Api.GetFramebufferBinding(gl::kDrawFramebuffer) == foreign);
    const gl::Handle own{3, m_Api.GetContext()};
    m_Api.BindFramebuffer(gl::kReadFramebuffer, own);
    m_Api.BindFramebuffer(gl::kReadFramebuffer, own);
    EXPECT_EQ(1u, CountCalls("glBindFramebuffer 8ca8 3"));

    // Without separate targets both entries take the handle.
    m_Gles.hasSeparateReadDrawFramebuffers = false;
    // The target enums are worked out at setup, so changing the flag alone would leave the
    // separate targets in use. After this both kinds bind as 8d40, GL_FRAMEBUFFER.
    m_Api.TranslateForInit().InitFramebufferTarget(m_Gles);
    Invalidate();
    s_Calls.clear();
    m_Api.BindFramebuffer(gl::kDrawFramebuffer, own);
    m_Api.BindFramebuffer(gl::kReadFramebuffer, own);
    // One call is enough: the draw bind also filled the read entry, so the read bind that follows
    // is dropped.
    EXPECT_EQ((std::vector<std::string>{"glBindFramebuffer 8d40 3"}), s_Calls);
}

TEST_F(ApiGLESCacheTest, BufferBindingsAndTheirSideEffects)
{
    Invalidate();
    DeviceStateGLES state;
    DeviceStateGLES* previous = g_DeviceStateGLES;
    // The wrapper marks state through this global pointer, so a local object is put there to see
    // the effect. The old pointer must come back before that object goes out of scope.
    g_DeviceStateGLES = &state;
    s_Calls.clear();
    m_Api.BindElementArrayBuffer(4);
    // A bind that reaches GL sets transformDirty to 7. The repeated bind below is dropped by the
    // cache and must leave it at 0.
    EXPECT_EQ(7u, state.transformDirty);
    state.transformDirty = 0;
    m_Api.BindElementArrayBuffer(4);
    EXPECT_EQ(0u, state.transformDirty); // nothing issued, nothing lost
    g_DeviceStateGLES = previous;

    // Data operations go to the default memory target unless buffers bind to their own.
    EXPECT_EQ(GLenum(GL_COPY_WRITE_BUFFER), m_Api.BindMemoryBuffer(6, gl::kArrayBuffer));
    m_Api.UnbindMemoryBuffer(gl::kArrayBuffer);
    m_Api.UnbindMemoryBuffer(gl::kArrayBuffer); // always issued
    EXPECT_EQ(2u, CountCalls("glBindBuffer 8f37 0"));
    // Read at the time of the bind, so the next call already returns the buffer's own target.
    m_Gles.bindBuffersToOwnTarget = true;
    EXPECT_EQ(GLenum(GL_ARRAY_BUFFER), m_Api.BindMemoryBuffer(6, gl::kArrayBuffer));
    m_Api.BindUniformBuffer(1, 8);
    m_Api.BindUniformBuffer(1, 8);
    // 8a11 is GL_UNIFORM_BUFFER, followed by point 1 and buffer 8. The second identical bind is
    // dropped.
    EXPECT_EQ(1u, CountCalls("glBindBufferBase 8a11 1 8"));
}

TEST_F(ApiGLESCacheTest, VertexAttributesKeepTheirRecords)
{
    Invalidate();
    s_Calls.clear();
    const void* offset = reinterpret_cast<const void*>(uintptr_t(16));
    m_Api.EnableVertexArrayAttrib(1, 5, gl::kVertexArrayAttribNormalized, 4, 2, 20, offset);
    // The array buffer is bound before the pointer is set, because glVertexAttribPointer takes
    // whichever buffer is bound at that moment. Type 1401 is GL_UNSIGNED_BYTE, stride 20 shows as
    // 14 and offset 16 as 10.
    EXPECT_EQ((std::vector<std::string>{"glEnableVertexAttribArray 1", "glBindBuffer 8892 5",
                                        "glVertexAttribPointer 1 4 1401 1 14 10"}),
              s_Calls);
    // A disabled attribute keeps its record: enabling it again with the same data sets no pointer.
    m_Api.DisableVertexArrayAttrib(1);
    s_Calls.clear();
    m_Api.EnableVertexArrayAttrib(1, 5, gl::kVertexArrayAttribNormalized, 4, 2, 20, offset);
    EXPECT_EQ((std::vector<std::string>{"glEnableVertexAttribArray 1"}), s_Calls);
    // Another format is another record; integers use the integer pointer.
    m_Api.EnableVertexArrayAttrib(1, 5, gl::kVertexArrayAttribInteger, 1, 4, 20, offset);
    // The log still holds the enable from before, so this counts the integer pointer call alone.
    // glVertexAttribPointer would turn the values into floats for the shader.
    EXPECT_EQ(1u, CountCalls("glVertexAttribIPointer"));
}

TEST_F(ApiGLESCacheTest, StencilStateIsAppliedAgainAfterInvalidate)
{
    Invalidate();
    // Zeroed first, so the operations not set below stay 0, which is expected to come out as 1e00,
    // GL_KEEP.
    GfxStencilState stencil = {};
    stencil.stencilEnable = 1;
    stencil.readMask = 0xF0;
    stencil.writeMask = 0x0F;
    stencil.stencilFuncFront = 3; // equal
    stencil.stencilPassOpFront = 2;
    stencil.stencilFuncBack = 8;
    s_Calls.clear();
    m_Api.BindStencilState(&stencil, 5);
    m_Api.BindStencilState(&stencil, 5);
    // Front function 3 becomes 202 and pass operation 2 becomes 1e01, GL_REPLACE; back function 8
    // becomes 207, GL_ALWAYS. The reference 5 and the read mask f0 go to both faces. The second
    // identical bind adds nothing.
    EXPECT_EQ((std::vector<std::string>{"glEnable b90", "glStencilFuncSeparate 404 202 5 f0",
                                        "glStencilOpSeparate 404 1e00 1e00 1e01", "glStencilFuncSeparate 405 207 5 f0",
                                        "glStencilOpSeparate 405 1e00 1e00 1e00", "glStencilMask f"}),
              s_Calls);
    // The same state with another reference value is applied again, write mask included, so the
    // mask count rises to 2.
    m_Api.BindStencilState(&stencil, 6);
    EXPECT_EQ(2u, CountCalls("glStencilMask"));
    // After this the wrapper may not assume the stencil state is still set, so binding the same
    // state and reference must reach GL once more.
    Invalidate();
    s_Calls.clear();
    m_Api.BindStencilState(&stencil, 6);
    EXPECT_EQ(1u, CountCalls("glStencilMask"));
}

TEST_F(ApiGLESCacheTest, PolygonModeOnlyAtDesktopLevels)
{
    Invalidate();
    s_Calls.clear();
    m_Api.SetPolygonMode(true);
    // Wireframe enables 2a02, the polygon offset for lines, and selects 1b01, GL_LINE, for both
    // faces.
    EXPECT_EQ((std::vector<std::string>{"glEnable 2a02", "glPolygonMode 408 1b01"}), s_Calls);
    // Read when the method runs, so no new setup is needed. OpenGL ES has no glPolygonMode, so
    // nothing at all may be issued.
    m_Gles.isDesktopGL = false;
    s_Calls.clear();
    m_Api.SetPolygonMode(false);
    EXPECT_TRUE(s_Calls.empty());
}

// The lookups of the fake driver: every name resolves to a distinct address, and the calls are logged.
std::vector<std::string> s_Looked;
std::map<std::string, void*> s_Known;
// Logs the name before looking it up, so s_Looked also shows attempts that found nothing. Names
// not in s_Known resolve to null.
void* FakeLookup(const char* name)
{
    s_Looked.push_back(name);
    auto it = s_Known.find(name);
    return it != s_Known.end() ? it->second : nullptr;
}

TEST(ApiGLESLoad, FallbacksFollowExtensionsAndTheEXTMultisampleStorageWins)
{
    s_Looked.clear();
    s_Known.clear();
    s_Extensions = {"GL_OES_vertex_array_object", "GL_ARB_draw_buffers_blend"};
    // Only the addresses matter. They are compared and not called, and four array elements
    // guarantee four different ones.
    static int marker[4];
    s_Known["glGetString"] = reinterpret_cast<void*>(Fake_glGetString);
    s_Known["glGetStringi"] = reinterpret_cast<void*>(Fake_glGetStringi);
    s_Known["glGetIntegerv"] = reinterpret_cast<void*>(Fake_glGetIntegerv);
    s_Known["glRenderbufferStorageMultisample"] = &marker[0];
    s_Known["glRenderbufferStorageMultisampleEXT"] = &marker[1];
    s_Known["glBindVertexArrayOES"] = &marker[2];
    s_Known["glBlendEquationiARB"] = &marker[3];
    GraphicsCapsGLES gles;
    gles.deviceLevel = 2;
    ApiGLES api;
    api.SetCaps(nullptr, &gles);
    // The same lookup is passed for both function arguments, so s_Looked collects the names from
    // either in one list.
    api.Load(2, FakeLookup, FakeLookup);
    // Both the core and the EXT name resolve here, and the EXT one has to end up in the pointer.
    // The vertex array and blend entries resolve only through their suffixed names, and
    // glDrawBuffers has no entry at all.
    EXPECT_EQ(reinterpret_cast<void*>(api.glRenderbufferStorageMultisample), &marker[1]);
    EXPECT_EQ(reinterpret_cast<void*>(api.glBindVertexArray), &marker[2]);
    EXPECT_EQ(reinterpret_cast<void*>(api.glBlendEquationi), &marker[3]);
    EXPECT_EQ(nullptr, reinterpret_cast<void*>(api.glDrawBuffers));
    // ES debug names carry the KHR suffix; the EXT marker names are tried at every level.
    auto looked = [](const char* name) { return std::find(s_Looked.begin(), s_Looked.end(), name) != s_Looked.end(); };
    EXPECT_TRUE(looked("glDebugMessageControlKHR"));
    EXPECT_TRUE(looked("glPushGroupMarkerEXT"));
    EXPECT_FALSE(looked("glTexImage3DOES"));

    // "no-extensions": no extension test passes, the untested fallbacks are still tried.
    // The option table keeps the array: it must outlive the test.
    static const char* arguments[] = {"Lumbrel", "-no-extensions"};
    // Set before Load because the option has to be in place when the extension tests run.
    SetupArgv(2, arguments);
    ApiGLES plain;
    plain.SetCaps(nullptr, &gles);
    s_Looked.clear();
    plain.Load(2, FakeLookup, FakeLookup);
    static const char* none[] = {"Lumbrel"};
    // Put back before the checks, so the tests that follow do not run with extensions switched
    // off.
    SetupArgv(1, none);
    // The extension is still in the list, but with the option its test fails and the ARB name is
    // not used. The multisample fallback depends on no such test and is still found.
    EXPECT_EQ(nullptr, reinterpret_cast<void*>(plain.glBlendEquationi));
    EXPECT_EQ(reinterpret_cast<void*>(plain.glRenderbufferStorageMultisample), &marker[1]);
    EXPECT_FALSE(looked("glBindVertexArrayOES"));
    EXPECT_TRUE(looked("glLabelObjectEXT"));
    s_Extensions.clear();
}

TEST(ApiGLESLoad, ExtensionsAreWholeNames)
{
    GraphicsCapsGLES gles;
    ApiGLES api;
    api.SetCaps(nullptr, &gles);
    api.glGetString = Fake_glGetString;
    api.glGetStringi = Fake_glGetStringi;
    api.glGetIntegerv = Fake_glGetIntegerv;
    // The level decides the source: 1 reads the single string, 12 the indexed list. The flag is
    // changed in between on the same wrapper.
    gles.deviceLevel = 1;
    s_ExtensionString = "GL_OES_texture_float_linear GL_EXT_a";
    // The name asked for is the beginning of a longer one in the string, so a plain substring
    // search would wrongly accept it.
    EXPECT_FALSE(api.QueryExtension("GL_OES_texture_float"));
    EXPECT_TRUE(api.QueryExtension("GL_OES_texture_float_linear"));
    EXPECT_TRUE(api.QueryExtension("GL_EXT_a"));
    EXPECT_FALSE(api.QueryExtension("GL_EXT"));
    EXPECT_EQ(s_ExtensionString, api.GetExtensionString());
    gles.deviceLevel = 12;
    s_Extensions = {"GL_ARB_one", "GL_ARB_two"};
    EXPECT_TRUE(api.QueryExtension("GL_ARB_two"));
    EXPECT_FALSE(api.QueryExtension("GL_ARB_tw"));
    // At this level the string is put together from the list with a space before each name, hence
    // the leading one. An empty list gives an empty string.
    EXPECT_EQ(" GL_ARB_one GL_ARB_two", api.GetExtensionString());
    s_Extensions.clear();
    EXPECT_EQ("", api.GetExtensionString());
    s_ExtensionString.clear();
    // An invalid context is refused both before and after a real one, and the refusal leaves 42 as
    // the current context.
    EXPECT_FALSE(api.ActivateContext(gl::kInvalidContext));
    EXPECT_TRUE(api.ActivateContext(42));
    EXPECT_FALSE(api.ActivateContext(gl::kInvalidContext));
    EXPECT_EQ(42u, api.GetContext());
}

TEST(GraphicsCapsGLES, LevelFollowsTheContextVersion)
{
    struct Case
    {
        int requested, major, minor, level;
    };
    // The requested level is an upper limit, so 5 on version 4.5 stays 5 while 12 on 4.1 drops to
    // 8. It also selects the family: 12 on 3.1 gives 5, but 4 on 3.1 stays 4. A 2.1 context with
    // 12 requested keeps 12.
    const Case cases[] = {{12, 4, 1, 8},  {5, 4, 5, 5}, {12, 2, 1, 12}, {12, 3, 1, 5}, {12, 3, 3, 6},
                          {12, 4, 6, 12}, {4, 3, 0, 2}, {4, 3, 1, 4},   {3, 2, 0, 1},  {12, 4, 0, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(c.level, gles::LevelFromVersion(c.requested, c.major, c.minor))
            << c.requested << " on " << c.major << "." << c.minor;
}

TEST(GraphicsCapsGLES, VersionStringsGiveTheESVersionAndDriver)
{
    // Starts at -1 so that a parser which failed to write the value would be noticed.
    int es = -1;
    std::string driver, device;
    // The text after the ES version becomes the driver. A string without "OpenGL ES" gives version
    // 0, the driver "n/a" and a device name with "OpenGL " put in front, as the next example
    // shows.
    gles::ParseVersionString("OpenGL ES 3.0 Mesa 22.3 (git abc)", &es, &driver, &device);
    EXPECT_EQ(3, es);
    EXPECT_EQ("Mesa 22.3 (git abc)", driver);
    EXPECT_EQ("OpenGL ES 3.0 Mesa 22.3 (git abc)", device);
    gles::ParseVersionString("4.5 (Core Profile) Mesa 22.3.6", &es, &driver, &device);
    EXPECT_EQ(0, es);
    EXPECT_EQ("n/a", driver);
    EXPECT_EQ("OpenGL 4.5 (Core Profile) Mesa 22.3.6", device);
    gles::ParseVersionString("OpenGL ES 2.0", &es, &driver, &device);
    EXPECT_EQ(2, es);
    EXPECT_EQ("n/a", driver);
    // The value is 2 from the call before, so 0 proves that an empty string still writes the
    // result.
    gles::ParseVersionString("", &es, &driver, &device);
    EXPECT_EQ(0, es);
}
} // namespace

namespace
{
std::map<GLenum, GLint> s_Integers;
// Shared by the devices below. A test that changes it sets it before Init and puts this text back
// afterwards.
std::string s_Renderer = "Intel(R) HD Graphics";
void APIENTRY FakeIntegers(GLenum name, GLint* value)
{
    // The count is taken from s_Extensions, the list that Fake_glGetStringi reads, so count and
    // contents agree. Names not in s_Integers give 0, which acts as a limit of none.
    if (name == GL_NUM_EXTENSIONS)
    {
        *value = GLint(s_Extensions.size());
        return;
    }
    auto it = s_Integers.find(name);
    *value = it != s_Integers.end() ? it->second : 0;
}
const GLubyte* APIENTRY FakeStrings(GLenum name)
{
    if (name == GL_EXTENSIONS)
        return reinterpret_cast<const GLubyte*>(s_ExtensionString.c_str());
    // Only the renderer has a text. Others, the version string among them, are empty, so the
    // version comes from the integers instead.
    return reinterpret_cast<const GLubyte*>(name == GL_RENDERER ? s_Renderer.c_str() : "");
}

// A core context of the given version on a fake driver with no extensions.
struct FakeCapsDevice
{
    // The maker flags in caps.gles are set by the test before Init, except isIntelGpu, which Init
    // overwrites from its argument.
    GraphicsCaps caps;
    GraphicsCapsGLES gles;
    ApiGLES api;
    // Extensions and integers of the fake driver beyond the defaults below, for the next Init.
    std::vector<std::string> extensions;
    std::map<GLenum, GLint> integers;
    // Fills the static tables from this object, connects the fakes and runs the detection. The
    // result is the level actually reached, which may be lower than the requested one. The tables
    // keep the values of the latest Init, whichever device it was called on.
    int Init(int requested, int major, int minor, bool intel)
    {
        // Fills the indexed list and the joined string alike, because the level decides which one
        // is read.
        s_Extensions = extensions;
        s_ExtensionString.clear();
        for (const std::string& name : extensions)
            s_ExtensionString += " " + name;
        s_Integers = {{GL_MAJOR_VERSION, major},
                      {GL_MINOR_VERSION, minor},
                      {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 192},
                      {GL_MAX_VERTEX_ATTRIBS, 16},
                      {GL_MAX_UNIFORM_BUFFER_BINDINGS, 84},
                      {GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, 96},
                      {GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS, 16},
                      {GL_MAX_IMAGE_UNITS, 8},
                      {GL_MAX_SAMPLES, 8},
                      {GL_MAX_COLOR_ATTACHMENTS, 16},
                      {GL_MAX_RENDERBUFFER_SIZE, 8192}};
        // Applied after the defaults, so a test can override one, such as GL_MAX_SAMPLES set to 0,
        // or add a new name.
        for (const auto& entry : integers)
            s_Integers[entry.first] = entry.second;
        caps.gles.isIntelGpu = intel;
        gles.deviceLevel = requested;
        api.SetCaps(&caps, &gles);
        api.glGetIntegerv = FakeIntegers;
        api.glGetString = FakeStrings;
        api.glGetStringi = Fake_glGetStringi;
        // A variable and not the parameter itself, because InitCapsGLES changes it: 12 requested
        // on version 4.0 comes back as 7.
        int level = requested;
        gles::InitCapsGLES(api, caps, gles, level);
        return level;
    }
};

TEST(GraphicsCapsGLES, LimitsAndFeaturesFollowLevelAndMaker)
{
    LogCapture log;
    FakeCapsDevice core45;
    EXPECT_EQ(12, core45.Init(12, 4, 5, true));
    EXPECT_FALSE(core45.gles.hasTessellationShaders); // never on Intel
    EXPECT_TRUE(core45.caps.hasInstancing);
    EXPECT_TRUE(core45.caps.usesOpenGLTextureCoords);
    // The driver's numbers are cut to the engine's limits: 192 units to 32, 16 attributes to 15,
    // 84 uniform points to 64, 96 storage points to 24 and 16 atomic counters to 8. The 8 image
    // units pass unchanged.
    EXPECT_EQ(32, core45.caps.maxTexImageUnits);
    EXPECT_EQ(15, core45.gles.maxVertexAttributes);
    EXPECT_EQ(64, core45.gles.maxUniformBufferBindings);
    EXPECT_EQ(24, core45.gles.maxShaderStorageBufferBindings);
    EXPECT_EQ(8, core45.gles.maxAtomicCounterBufferBindings);
    EXPECT_EQ(8, core45.caps.maxRandomWriteTargets);
    EXPECT_EQ(50, core45.caps.shaderCaps);
    EXPECT_EQ(134u, core45.caps.requiredShaderChannels); // normal, colour and tangent have default streams
    EXPECT_EQ(2, core45.gles.memoryBufferTarget);
    EXPECT_EQ(2, core45.gles.textureSwizzleMode);
    // The device has no extensions, and that is reported once. Comparing the whole text also shows
    // that nothing else was logged up to here.
    EXPECT_EQ("glGetString(GL_EXTENSIONS) - failure\n", log.Text());

    FakeCapsDevice core40;
    // With the Intel flag off, tessellation is present from this level on, unlike on the device
    // above.
    EXPECT_EQ(7, core40.Init(12, 4, 0, false));
    EXPECT_TRUE(core40.gles.hasTessellationShaders);
    EXPECT_FALSE(core40.caps.hasInstancing); // desktop instancing needs 4.1
    EXPECT_FALSE(core40.caps.hasComputeShaders);
    EXPECT_EQ(1, core40.gles.supportedProgramTypeCount);

    FakeCapsDevice core32;
    // Version 3.2 gives level 5, where sampler objects are absent and the swizzle mode is 1
    // instead of 2.
    EXPECT_EQ(5, core32.Init(12, 3, 2, false));
    EXPECT_EQ(1, core32.gles.textureSwizzleMode);
    EXPECT_FALSE(core32.gles.hasSamplerObjects);
}

// The engine-wide level flags, and shadows at ES 2.0 only with depth textures.
TEST(GraphicsCapsGLES, LevelFlagsAndES2ShadowsFollowTheLevel)
{
    LogCapture log;
    struct Case
    {
        int requested, major, minor;
        std::vector<std::string> extensions;
        bool gles20, desktopClass, shadows;
    };
    // The first two rows differ only in the depth texture extension, which alone turns shadows on
    // at level 1. From level 2 upwards no extension is needed for them.
    const Case cases[] = {
        {1, 0, 0, {}, true, false, false},
        {1, 0, 0, {"GL_OES_depth_texture"}, true, false, true},
        {2, 3, 0, {}, false, false, true},
        {12, 4, 5, {}, false, true, true},
    };
    for (const Case& c : cases)
    {
        // A new device for each case, so flags from the case before cannot carry over into the
        // records.
        FakeCapsDevice device;
        device.extensions = c.extensions;
        device.Init(c.requested, c.major, c.minor, false);
        EXPECT_EQ(c.gles20, device.caps.isGLES20) << c.requested;
        EXPECT_EQ(c.desktopClass, device.caps.isDesktopClass) << c.requested;
        EXPECT_EQ(c.shadows, device.caps.hasShadows) << c.requested << " " << c.extensions.size();
        EXPECT_EQ(c.shadows, device.caps.hasRawShadowDepthSampling) << c.requested << " " << c.extensions.size();
    }
}

// The formats a device samples follow its level and extensions; a clamped ES 2.0 device keeps only
// what the level grants, and formats no GL device samples stay off.
TEST(GraphicsCapsGLES, TextureFormatsFollowLevelExtensionsAndClamp)
{
    LogCapture log;
    // Used twice: as formats the 4.5 device must have, and at the end as the list that a clamped
    // device is allowed to keep.
    const TextureFormat always[] = {kTexFormatAlpha8, kTexFormatRGB24, kTexFormatRGBA32, kTexFormatRGBA4444,
                                    kTexFormatRGB565};
    const TextureFormat never[] = {kTexFormatARGB4444, kTexFormatARGB32, kTexFormatARGBFloat};
    FakeCapsDevice core45;
    core45.Init(12, 4, 5, false);
    for (TextureFormat format : always)
        EXPECT_TRUE(core45.caps.supportsTextureFormat[format]) << int(format);
    for (TextureFormat format : never)
        EXPECT_FALSE(core45.caps.supportsTextureFormat[format]) << int(format);
    for (TextureFormat format : {kTexFormatDXT1, kTexFormatDXT5, kTexFormatBC4, kTexFormatBC5, kTexFormatBC6H,
                                 kTexFormatBC7, kTexFormatBGRA32, kTexFormatAlpha16, kTexFormatBGR24,
                                 kTexFormatRGHalf, kTexFormatRGBAFloat, kTexFormatETC2_RGB, kTexFormatETC_RGB4})
        EXPECT_TRUE(core45.caps.supportsTextureFormat[format]) << int(format);
    // These two families are not part of desktop GL, and this device lists no extension that would
    // add them.
    EXPECT_FALSE(core45.caps.supportsTextureFormat[kTexFormatPVRTC_RGB4]);
    EXPECT_FALSE(core45.caps.supportsTextureFormat[kTexFormatASTC_RGB_4x4]);

    // Below 4.2 the BPTC formats need their extension; AMD drivers never get ETC2.
    FakeCapsDevice amd33;
    // Both the renderer text and the maker flag describe the device, so they are set together
    // before Init.
    s_Renderer = "AMD Radeon";
    amd33.caps.gles.isAMDGpu = true;
    // Desktop drivers announce ETC2 through this extension, so the expected absence below is due
    // to the maker and not to a lack of support in the list.
    amd33.extensions = {"GL_ARB_ES3_compatibility"};
    amd33.Init(12, 3, 3, false);
    s_Renderer = "Intel(R) HD Graphics";
    EXPECT_FALSE(amd33.caps.supportsTextureFormat[kTexFormatBC7]);
    EXPECT_FALSE(amd33.caps.supportsTextureFormat[kTexFormatETC2_RGB]);
    EXPECT_TRUE(amd33.caps.supportsTextureFormat[kTexFormatDXT5]);

    // Shared by the free and the clamped device, so the difference between their results comes
    // from the option alone.
    const std::vector<std::string> es2Extensions = {"GL_EXT_texture_compression_s3tc", "GL_OES_texture_half_float",
                                                    "GL_EXT_texture_rg", "GL_IMG_texture_compression_pvrtc",
                                                    "GL_EXT_texture_format_BGRA8888"};
    FakeCapsDevice es2;
    es2.extensions = es2Extensions;
    es2.Init(1, 0, 0, false);
    EXPECT_TRUE(es2.caps.supportsTextureFormat[kTexFormatDXT1]);
    // The list has both the half-float and the red-green extension. RFloat stays off because no
    // full float extension is listed.
    EXPECT_TRUE(es2.caps.supportsTextureFormat[kTexFormatRGHalf]);
    EXPECT_FALSE(es2.caps.supportsTextureFormat[kTexFormatRFloat]); // no float textures
    EXPECT_TRUE(es2.caps.supportsTextureFormat[kTexFormatPVRTC_RGB4]);
    EXPECT_TRUE(es2.caps.supportsTextureFormat[kTexFormatBGRA32]); // a native BGRA format
    EXPECT_FALSE(es2.caps.supportsTextureFormat[kTexFormatBGR24]);

    // The option table keeps the arrays: they must outlive the test.
    static const char* clamp[] = {"Lumbrel", "-force-clamped"};
    SetupArgv(2, clamp);
    FakeCapsDevice clamped;
    clamped.extensions = es2Extensions;
    clamped.Init(1, 0, 0, false);
    static const char* none[] = {"Lumbrel"};
    // Restored right after Init, since the flags are already in the record and later tests must
    // not run clamped.
    SetupArgv(1, none);
    EXPECT_EQ(0, clamped.gles.textureSwizzleMode);
    // Goes through the whole table, so a format switched on by an extension in spite of the clamp
    // would be caught. Besides the always list only kTexFormatUnnamed21 is granted.
    for (int format = 0; format < kTexFormatCount; ++format)
    {
        const bool granted = std::find(std::begin(always), std::end(always), format) != std::end(always) ||
                             format == kTexFormatUnnamed21;
        EXPECT_EQ(granted, clamped.caps.supportsTextureFormat[format]) << format;
    }
}

// What the surface code and the device read: multisampling, draw buffers, random-write formats,
// the depth-only draw-buffer quirk, timer queries, and the tile-based makers' attachment handling.
TEST(GraphicsCapsGLES, SurfaceAndQueryFlagsFollowTheirRules)
{
    LogCapture log;
    FakeCapsDevice core45;
    core45.extensions = {"GL_ARB_ES2_compatibility", "GL_EXT_texture_filter_anisotropic"};
    // These extend the defaults of Init: 16 is the value maxAnisoLevel must report, and a nonzero
    // GL_STEREO turns the stereoscopic flag on.
    core45.integers = {{0x84FF, 16}, {GL_STEREO, 1}};
    core45.Init(12, 4, 5, false);
    EXPECT_TRUE(core45.caps.hasMultiSample);
    // The 8 samples are the driver's own number, while the 16 colour attachments are cut to 8 draw
    // buffers.
    EXPECT_EQ(8, core45.gles.maxAASamples);
    EXPECT_EQ(8, core45.caps.maxMRTs);
    EXPECT_EQ(8192, core45.caps.maxRenderTextureSize);
    EXPECT_EQ(16, core45.caps.maxAnisoLevel);
    EXPECT_TRUE(core45.caps.hasAnisoFilter);
    EXPECT_TRUE(core45.caps.hasStereoscopic3D);
    EXPECT_FALSE(core45.gles.requireDrawBufferNone); // the ES2 compatibility lifts it
    EXPECT_TRUE(core45.caps.hasTimerQuery);
    EXPECT_FALSE(core45.caps.hasGPUSkinning);
    EXPECT_EQ(31u, core45.caps.copyTextureSupport);
    EXPECT_EQ(2, core45.caps.activeTier);
    // This list and the next together name each format from 0 to 22 once, so a change to any of
    // them shows up in one of the two loops.
    for (int format : {0, 2, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19})
        EXPECT_TRUE(core45.caps.supportsRandomWriteFormat[format]) << format;
    for (int format : {1, 3, 4, 5, 6, 7, 9, 10, 20, 21, 22})
        EXPECT_FALSE(core45.caps.supportsRandomWriteFormat[format]) << format;

    // Without compute nothing is written at random; a driver with no samples gets no multisampling;
    // no ES2 compatibility on a desktop driver needs GL_NONE for depth-only framebuffers.
    FakeCapsDevice core40;
    // Replaces the default of 8. The stored sample count becomes 1 and not 0, so it can still be
    // used as a number of samples.
    core40.integers = {{GL_MAX_SAMPLES, 0}};
    core40.Init(12, 4, 0, false);
    EXPECT_FALSE(core40.caps.hasMultiSample);
    EXPECT_EQ(1, core40.gles.maxAASamples);
    EXPECT_TRUE(core40.gles.requireDrawBufferNone);
    EXPECT_EQ(1, core40.caps.maxAnisoLevel);
    EXPECT_FALSE(core40.caps.hasAnisoFilter);
    for (int format = 0; format < kRTFormatCount; ++format)
        EXPECT_FALSE(core40.caps.supportsRandomWriteFormat[format]) << format;

    // ES 2.0: one colour attachment without draw-buffer extensions; timer queries only through the
    // disjoint extension, never on Adreno; a Mali clears and an Adreno invalidates what it need not load.
    FakeCapsDevice mali;
    s_Renderer = "Mali-T760";
    // The attachment handling below follows this flag: a Mali clears what it need not load, where
    // an Adreno invalidates it.
    mali.caps.gles.isMaliGpu = true;
    mali.extensions = {"GL_EXT_disjoint_timer_query"};
    mali.Init(1, 0, 0, false);
    EXPECT_EQ(1, mali.caps.maxMRTs);
    EXPECT_TRUE(mali.caps.hasTimerQuery);
    EXPECT_TRUE(mali.gles.hasDisjointTimerQuery);
    EXPECT_TRUE(mali.gles.clearDontCareAttachments);
    EXPECT_FALSE(mali.gles.invalidateDontCareAttachments);
    EXPECT_TRUE(mali.caps.isTiledGPU);
    EXPECT_EQ(1, mali.caps.activeTier);
    FakeCapsDevice adreno;
    s_Renderer = "Adreno (TM) 330";
    adreno.caps.gles.isAdrenoGpu = true;
    // The timer extension is listed on purpose: the maker, not its absence, has to turn the
    // queries off. Depth textures are granted from this list, but combined depth-stencil textures
    // are not.
    adreno.extensions = {"GL_EXT_disjoint_timer_query", "GL_OES_depth_texture", "GL_OES_packed_depth_stencil"};
    adreno.Init(1, 0, 0, false);
    // Put back before the checks, so a later device does not take itself for an Adreno.
    s_Renderer = "Intel(R) HD Graphics";
    EXPECT_FALSE(adreno.caps.hasTimerQuery);
    EXPECT_FALSE(adreno.gles.hasDisjointTimerQuery);
    EXPECT_TRUE(adreno.gles.invalidateDontCareAttachments);
    EXPECT_TRUE(adreno.caps.hasDepthTextures);
    EXPECT_TRUE(adreno.gles.lacksDepthCubemaps); // no depth cubemap extension
    EXPECT_FALSE(adreno.caps.hasDepthStencilTextures);
}

TEST(GraphicsCapsGLES, ShaderLevelsAndES2OnlyGPUs)
{
    // Pairs of device level and shader target. The targets do not rise steadily, since ES levels
    // come before the desktop ones: 4 gives 50 while 5 gives 40. The ends check that 0 and 13,
    // outside the known levels, fall back to 30.
    const int levels[][2] = {{0, 30}, {1, 30}, {2, 40}, {3, 50},  {4, 50},  {5, 40},
                             {7, 40}, {8, 41}, {9, 41}, {10, 50}, {12, 50}, {13, 30}};
    for (const auto& pair : levels)
        EXPECT_EQ(pair[1], gles::GetShaderTargetLevel(pair[0])) << pair[0];
    // Both conditions are needed: the level must be 1 and the renderer one of the listed kind. The
    // same GPU at level 2 and another Mali at level 1 are both refused.
    EXPECT_TRUE(gles::IsOpenGLES2OnlyGPU(1, "ARM Mali-400 MP"));
    EXPECT_FALSE(gles::IsOpenGLES2OnlyGPU(2, "ARM Mali-400 MP"));
    EXPECT_FALSE(gles::IsOpenGLES2OnlyGPU(1, "Mali-G71"));
}
} // namespace
