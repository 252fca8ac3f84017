/*
 * Drives ApiGLES without a GL driver and checks which GL calls its draw, clear, blit, framebuffer,
 * shader and texture methods issue. SetUp puts the fakes of objectfake into the wrapper's function
 * pointers. A fake either adds a text line to s_GL or answers a query from the static variables
 * beside it. A test sets those variables and the capability records first, clears s_GL after any
 * preparing call, makes the call under test, then compares the lines. Arguments are logged in hex,
 * so a width of 64 appears as 40 in the expected text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Tests/Support/LogCapture.h"

namespace objectfake
{
// Every GL call as "name arg arg ..." with arguments in hex.
std::vector<std::string> s_GL;
std::map<GLuint, int> s_Samples; // per framebuffer name
// Moved by the BindFramebuffer fake and read by the GL_SAMPLES query, so the sample count follows
// the draw binding as it does in GL.
GLuint s_DrawBound = 0;
// One status serves both the compile query and the link query, so setting it to GL_FALSE fails
// shaders and programs alike.
GLint s_CompileStatus = GL_TRUE;
std::string s_InfoLog;
std::string s_Source;
GLenum s_Status = GL_FRAMEBUFFER_COMPLETE;

// The list holds long long, and brace initialisation refuses narrowing, so callers convert floats
// and pointers themselves while the integer GL types pass as they are. A value of 10 is logged as
// a, and a negative one is sign-extended to sixteen hex digits.
void Put(const char* name, std::initializer_list<long long> args)
{
    std::string line = name;
    for (long long arg : args)
    {
        // Room for the space, the sixteen hex digits of a 64-bit value and the terminator, with
        // bytes to spare.
        char text[32];
        snprintf(text, sizeof(text), " %llx", arg);
        line += text;
    }
    s_GL.push_back(line);
}

// The parameter list and the logged values are given separately, so a fake can convert or leave
// out an argument. The float fakes log tenths, 0.5 as 5, and the image uploads drop their data
// pointer.
#define OBJFAKE(name, params, ...)                                                                                     \
    void APIENTRY name params                                                                                          \
    {                                                                                                                  \
        Put("gl" #name, {__VA_ARGS__});                                                                                \
    }
OBJFAKE(DrawArrays, (GLenum m, GLint f, GLsizei c), m, f, c)
OBJFAKE(DrawArraysInstanced, (GLenum m, GLint f, GLsizei c, GLsizei i), m, f, c, i)
OBJFAKE(DrawElements, (GLenum m, GLsizei c, GLenum t, const void* p), m, c, t, (long long)(uintptr_t)p)
OBJFAKE(DrawElementsBaseVertex, (GLenum m, GLsizei c, GLenum t, const void* p, GLint b), m, c, t,
        (long long)(uintptr_t)p, b)
OBJFAKE(DrawElementsInstanced, (GLenum m, GLsizei c, GLenum t, const void* p, GLsizei i), m, c, t,
        (long long)(uintptr_t)p, i)
OBJFAKE(DrawElementsInstancedBaseVertex, (GLenum m, GLsizei c, GLenum t, const void* p, GLsizei i, GLint b), m, c, t,
        (long long)(uintptr_t)p, i, b)
OBJFAKE(DrawArraysIndirect, (GLenum m, const void* p), m, (long long)(uintptr_t)p)
OBJFAKE(DrawElementsIndirect, (GLenum m, GLenum t, const void* p), m, t, (long long)(uintptr_t)p)
OBJFAKE(BindBuffer, (GLenum t, GLuint b), t, b)
OBJFAKE(ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), r, g, b, a)
OBJFAKE(ClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (long long)(r * 10), (long long)(g * 10),
        (long long)(b * 10), (long long)(a * 10))
OBJFAKE(ClearDepthf, (GLfloat d), (long long)(d * 10))
OBJFAKE(ClearDepth, (GLdouble d), (long long)(d * 10))
OBJFAKE(ClearStencil, (GLint s), s)
OBJFAKE(Clear, (GLbitfield m), m)
OBJFAKE(BlitFramebuffer,
        (GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h, GLbitfield m, GLenum filter), a, b, c,
        d, e, f, g, h, m, filter)
OBJFAKE(ReadBuffer, (GLenum b), b)
OBJFAKE(Enable, (GLenum c), c)
OBJFAKE(Disable, (GLenum c), c)
OBJFAKE(UseProgram, (GLuint p), p)
OBJFAKE(DeleteProgram, (GLuint p), p)
OBJFAKE(DeleteShader, (GLuint s), s)
OBJFAKE(ActiveTexture, (GLenum u), u)
OBJFAKE(BindTexture, (GLenum t, GLuint n), t, n)
OBJFAKE(TexParameteri, (GLenum t, GLenum p, GLint v), t, p, v)
OBJFAKE(TexStorage2D, (GLenum t, GLsizei l, GLenum f, GLsizei w, GLsizei h), t, l, f, w, h)
OBJFAKE(TexImage2D, (GLenum t, GLint l, GLint f, GLsizei w, GLsizei h, GLint b, GLenum e, GLenum y, const void*), t, l,
        f, w, h, b, e, y)
OBJFAKE(CompressedTexImage2D, (GLenum t, GLint l, GLenum f, GLsizei w, GLsizei h, GLint b, GLsizei s, const void*), t,
        l, f, w, h, b, s)
OBJFAKE(GenerateMipmap, (GLenum t), t)
#undef OBJFAKE
GLint s_Immutable = 0;
// Gives 128 for whatever is asked, so the tile width and height come out as 128 in the sparse
// texture test.
void APIENTRY GetInternalformativ(GLenum, GLenum, GLenum, GLsizei, GLint* value)
{
    *value = 128;
}
// The same answer goes to each texture query. Setting s_Immutable to 1 makes a texture look as if
// its storage had already been fixed.
void APIENTRY ObjectsGetTexParameteriv(GLenum, GLenum, GLint* value)
{
    *value = s_Immutable;
}
void APIENTRY ObjectsDeleteTextures(GLsizei, const GLuint* names)
{
    // Only the first name is logged, which is enough while the wrapper deletes one object at a
    // time; a batch would need a loop over the count here.
    Put("glDeleteTextures", {names[0]});
}

void APIENTRY BindFramebuffer(GLenum target, GLuint name)
{
    // GL_FRAMEBUFFER binds both targets in GL, so anything but the read target moves the draw
    // binding. Read binds are still logged below.
    if (target != GL_READ_FRAMEBUFFER)
        s_DrawBound = name;
    Put("glBindFramebuffer", {target, name});
}
void APIENTRY ObjectsDeleteFramebuffers(GLsizei, const GLuint* names)
{
    Put("glDeleteFramebuffers", {names[0]});
}
void APIENTRY ObjectsGetIntegerv(GLenum name, GLint* value)
{
    // The lookup uses operator[], so a framebuffer with no entry reports 0 samples. The read
    // buffer is reported as attachment 2, 8ce2, a value the blit test does not ask for itself,
    // which lets it recognise the restoring call.
    if (name == GL_SAMPLES)
        *value = s_Samples[s_DrawBound];
    else if (name == GL_READ_BUFFER)
        *value = GL_COLOR_ATTACHMENT0 + 2;
    else
        *value = 0;
}
void APIENTRY GetShaderiv(GLuint, GLenum name, GLint* value)
{
    // Lengths count the terminator, as GL defines them, and an empty log reports 0. That 0 leads
    // the wrapper to its text for a failure without an info log. A name not handled here leaves
    // the caller's value untouched.
    if (name == GL_COMPILE_STATUS)
        *value = s_CompileStatus;
    else if (name == GL_INFO_LOG_LENGTH)
        *value = s_InfoLog.empty() ? 0 : GLint(s_InfoLog.size() + 1);
    else if (name == GL_SHADER_SOURCE_LENGTH)
        *value = GLint(s_Source.size() + 1);
    else if (name == GL_SHADER_TYPE)
        *value = GL_FRAGMENT_SHADER;
}
void APIENTRY GetShaderInfoLog(GLuint, GLsizei size, GLsizei*, GLchar* log)
{
    // snprintf cuts the text to the caller's buffer and terminates it. The length output is not
    // written, so a caller that relied on it would read its own old value.
    snprintf(log, size_t(size), "%s", s_InfoLog.c_str());
}
void APIENTRY GetShaderSource(GLuint, GLsizei size, GLsizei*, GLchar* source)
{
    snprintf(source, size_t(size), "%s", s_Source.c_str());
}
void APIENTRY GetProgramiv(GLuint, GLenum name, GLint* value)
{
    if (name == GL_LINK_STATUS)
        *value = s_CompileStatus;
    else if (name == GL_INFO_LOG_LENGTH)
        *value = s_InfoLog.empty() ? 0 : GLint(s_InfoLog.size() + 1);
}
void APIENTRY GetProgramInfoLog(GLuint program, GLsizei size, GLsizei* length, GLchar* log)
{
    // Programs and shaders share one log text, so a test sets s_InfoLog for whichever it is about
    // to check.
    GetShaderInfoLog(program, size, length, log);
}
GLenum APIENTRY CheckFramebufferStatus(GLenum)
{
    return s_Status;
}
void APIENTRY GetFramebufferAttachmentParameteriv(GLenum, GLenum attachment, GLenum name, GLint* value)
{
    // Colour 0 is a texture (name 12), depth a renderbuffer (name 7), the rest empty.
    const bool isType = name == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE;
    // Any query other than the object type is answered with the object's name.
    if (attachment == GL_COLOR_ATTACHMENT0)
        *value = isType ? GL_TEXTURE : 12;
    else if (attachment == GL_DEPTH_ATTACHMENT)
        *value = isType ? GL_RENDERBUFFER : 7;
    else
        *value = isType ? GL_NONE : 0;
}

// The tests stand inside the fakes' namespace: a using-directive for it would reach the sources compiled after
// this one.
namespace
{
// Holds the wrapper and the two capability records it works from. The base class takes part in log
// capture, and the failure tests read the messages through m_Log.
class ApiGLESObjectsTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        // These variables outlive a test while the fixture object is built anew for each one, so
        // leftovers from an earlier test have to be removed here.
        s_GL.clear();
        s_Samples.clear();
        s_DrawBound = 0;
        s_CompileStatus = GL_TRUE;
        s_InfoLog.clear();
        s_Source.clear();
        s_Status = GL_FRAMEBUFFER_COMPLETE;
        m_Caps.hasInstancing = true;
        m_Caps.hasMultiSample = true;
        m_Caps.maxMRTs = 2;
        m_Gles.deviceLevel = 12;
        m_Gles.isDesktopGL = true;
        m_Gles.hasSeparateReadDrawFramebuffers = true;
        m_Gles.hasDrawBaseVertex = true;
        m_Gles.hasFramebufferBlit = true;
        // The wrapper is given addresses, not values. Tests rely on this when they flip a flag
        // such as hasBlitScaled later and expect the next call to follow it.
        m_Api.SetCaps(&m_Caps, &m_Gles);
        // The translation tables are set up from the records, so the flags above have to be filled
        // in first. The level 12 repeats deviceLevel.
        m_Api.TranslateForInit().Init(m_Caps, m_Gles, 12);
        // The wrapper reaches GL through these members, so each assignment replaces one driver
        // function. A test that leads the wrapper to another entry point needs a fake and an
        // assignment for it too.
        m_Api.glDrawArrays = objectfake::DrawArrays;
        m_Api.glDrawArraysInstanced = objectfake::DrawArraysInstanced;
        m_Api.glDrawElements = objectfake::DrawElements;
        m_Api.glDrawElementsBaseVertex = objectfake::DrawElementsBaseVertex;
        m_Api.glDrawElementsInstanced = objectfake::DrawElementsInstanced;
        m_Api.glDrawElementsInstancedBaseVertex = objectfake::DrawElementsInstancedBaseVertex;
        m_Api.glDrawArraysIndirect = objectfake::DrawArraysIndirect;
        m_Api.glDrawElementsIndirect = objectfake::DrawElementsIndirect;
        m_Api.glBindBuffer = objectfake::BindBuffer;
        m_Api.glColorMask = objectfake::ColorMask;
        m_Api.glClearColor = objectfake::ClearColor;
        m_Api.glClearDepthf = objectfake::ClearDepthf;
        m_Api.glClearDepth = objectfake::ClearDepth;
        m_Api.glClearStencil = objectfake::ClearStencil;
        m_Api.glClear = objectfake::Clear;
        m_Api.glBlitFramebuffer = objectfake::BlitFramebuffer;
        m_Api.glReadBuffer = objectfake::ReadBuffer;
        m_Api.glEnable = objectfake::Enable;
        m_Api.glDisable = objectfake::Disable;
        m_Api.glUseProgram = objectfake::UseProgram;
        m_Api.glDeleteProgram = objectfake::DeleteProgram;
        m_Api.glDeleteShader = objectfake::DeleteShader;
        m_Api.glBindFramebuffer = objectfake::BindFramebuffer;
        m_Api.glDeleteFramebuffers = objectfake::ObjectsDeleteFramebuffers;
        m_Api.glGetIntegerv = objectfake::ObjectsGetIntegerv;
        m_Api.glGetShaderiv = objectfake::GetShaderiv;
        m_Api.glGetShaderInfoLog = objectfake::GetShaderInfoLog;
        m_Api.glGetShaderSource = objectfake::GetShaderSource;
        m_Api.glGetProgramiv = objectfake::GetProgramiv;
        m_Api.glGetProgramInfoLog = objectfake::GetProgramInfoLog;
        m_Api.glCheckFramebufferStatus = objectfake::CheckFramebufferStatus;
        m_Api.glGetFramebufferAttachmentParameteriv = objectfake::GetFramebufferAttachmentParameteriv;
        m_Api.glActiveTexture = objectfake::ActiveTexture;
        m_Api.glBindTexture = objectfake::BindTexture;
        m_Api.glTexParameteri = objectfake::TexParameteri;
        m_Api.glTexStorage2D = objectfake::TexStorage2D;
        m_Api.glTexImage2D = objectfake::TexImage2D;
        m_Api.glCompressedTexImage2D = objectfake::CompressedTexImage2D;
        m_Api.glGenerateMipmap = objectfake::GenerateMipmap;
        m_Api.glGetTexParameteriv = objectfake::ObjectsGetTexParameteriv;
        m_Api.glDeleteTextures = objectfake::ObjectsDeleteTextures;
        m_Api.glGetInternalformativ = objectfake::GetInternalformativ;
        s_Immutable = 0;
    }
    // A handle is a name together with a context. With the wrapper's own context the name is sent
    // to GL as it stands, which the expected binds depend on.
    gl::Handle Own(uint32_t name) const { return gl::Handle{name, m_Api.GetContext()}; }
    // Matches by plain prefix without looking for a word end: "glClear" would also find
    // glClearColor and glClearStencil. Pass enough of the arguments to tell such calls apart. The
    // order of the calls is kept.
    std::vector<std::string> Only(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& line : s_GL)
            if (line.compare(0, prefix.size(), prefix) == 0)
                found.push_back(line);
        return found;
    }

    GraphicsCaps m_Caps;
    GraphicsCapsGLES m_Gles;
    // Declared after the records it points to, so it is destroyed before them.
    ApiGLES m_Api;
};

// Runs one direct draw per case and compares the whole log, so a wrong entry point and an extra
// call both fail.
TEST_F(ApiGLESObjectsTest, DrawsPickTheirEntryPointAndAlwaysUseShortIndices)
{
    struct Case
    {
        // patches is passed on to BindProgram and turns the topology from triangles into patches.
        // instancing is the capability: without it a draw of 3 instances is expected to fall back
        // to the plain call.
        bool patches, instancing;
        int instances, baseVertex;
        bool elements;
        const char* call;
    };
    // Primitive 0 is triangles (4), patches are e; 1403 is GL_UNSIGNED_SHORT.
    const Case cases[] = {
        {false, true, 1, 0, false, "glDrawArrays 4 2 6"},
        {false, true, 3, 0, false, "glDrawArraysInstanced 4 2 6 3"},
        {false, false, 3, 0, false, "glDrawArrays 4 2 6"},
        {true, true, 1, 0, false, "glDrawArrays e 2 6"},
        {false, true, 1, 0, true, "glDrawElements 4 6 1403 40"},
        {false, true, 2, 0, true, "glDrawElementsInstanced 4 6 1403 40 2"},
        {false, true, 1, 5, true, "glDrawElementsBaseVertex 4 6 1403 40 5"},
        {false, true, 4, 5, true, "glDrawElementsInstancedBaseVertex 4 6 1403 40 4 5"},
        {true, true, 1, 0, true, "glDrawElements e 6 1403 40"},
    };
    for (const Case& c : cases)
    {
        s_GL.clear();
        m_Caps.hasInstancing = c.instancing;
        m_Api.BindProgram(c.patches ? 9 : 8, c.patches);
        // Drops the glUseProgram of the bind above, leaving only the draw in the log for the
        // comparison.
        s_GL.clear();
        // The index offset 0x40 and the count 6 appear as 40 and 6. For arrays 2 is the first
        // vertex, which gives "glDrawArrays 4 2 6".
        if (c.elements)
            m_Api.DrawElements(0, reinterpret_cast<const void*>(0x40), 6, c.baseVertex, c.instances);
        else
            m_Api.DrawArrays(0, 2, 6, c.instances);
        EXPECT_EQ(std::vector<std::string>{c.call}, s_GL);
    }
    // Indirect draws keep the topology under a tessellating program.
    s_GL.clear();
    // The last case left program 9 bound with patches on, yet 4 is expected rather than e. Buffer
    // 3 goes to the indirect target 8f3f before each draw, and the offsets 16 and 32 show as 10
    // and 20.
    m_Api.DrawElementsIndirect(0, 3, 16);
    m_Api.DrawArraysIndirect(0, 3, 32);
    EXPECT_EQ((std::vector<std::string>{"glBindBuffer 8f3f 3", "glDrawElementsIndirect 4 1403 10",
                                        "glBindBuffer 8f3f 3", "glDrawArraysIndirect 4 20"}),
              s_GL);
}

TEST_F(ApiGLESObjectsTest, ClearIssuesOnlyWhatItsFlagsAsk)
{
    const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    m_Api.Clear(0, colour, true, 1.0f, 3);
    EXPECT_TRUE(s_GL.empty()) << "flags 0 issue nothing, not even the colour masks";

    // The colour and stencil bits, 4000 and 400, reach glClear as 4400, and no depth value is set.
    // With the third argument true only alpha is opened for the clear. The mask must return to all
    // four channels, or later draws would write no colour.
    m_Api.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, colour, true, 1.0f, 3);
    EXPECT_EQ((std::vector<std::string>{"glColorMask 0 0 0 1", "glClearColor 2 4 6 a", "glClearStencil 3",
                                        "glClear 4400", "glColorMask 1 1 1 1"}),
              s_GL);

    // The flag chooses between the float and the double entry point. Both fakes log 0.5 as 5, so
    // only the name differs.
    for (bool es2Compatible : {false, true})
    {
        s_GL.clear();
        m_Gles.hasES2Compatibility = es2Compatible;
        m_Api.Clear(GL_DEPTH_BUFFER_BIT, colour, false, 0.5f, 0);
        EXPECT_EQ((std::vector<std::string>{es2Compatible ? "glClearDepthf 5" : "glClearDepth 5", "glClear 100"}),
                  s_GL);
    }
}

// A blit of equal size uses NEAREST even from a multisampled source. A scaled one uses LINEAR, and
// from a multisampled source it needs either the scaled resolve filter or a resolve at equal size
// followed by a scaled copy.
TEST_F(ApiGLESObjectsTest, BlitsChooseTheirFilterAndResolveFirstWhenTheyMust)
{
    struct Case
    {
        // The source is 64 by 32, so a destinationWidth of 64 keeps the size and 128 doubles it,
        // logged as 80.
        int samples;
        bool blitScaled;
        int destinationWidth;
        std::vector<std::string> blits;
    };
    // 2600 NEAREST, 2601 LINEAR, 90bb scaled resolve; 4000 the colour bit.
    const Case cases[] = {
        {0, false, 64, {"glBlitFramebuffer 0 0 40 20 0 0 40 20 4000 2600"}},
        {4, false, 64, {"glBlitFramebuffer 0 0 40 20 0 0 40 20 4000 2600"}},
        {0, false, 128, {"glBlitFramebuffer 0 0 40 20 0 0 80 20 4000 2601"}},
        {4, true, 128, {"glBlitFramebuffer 0 0 40 20 0 0 80 20 4000 90bb"}},
        {4,
         false,
         128,
         {"glBlitFramebuffer 0 0 40 20 0 0 40 20 4000 2600", "glBlitFramebuffer 0 0 40 20 0 0 80 20 4000 2601"}},
    };
    const gl::Handle source = Own(5), destination = Own(6), intermediate = Own(7);
    for (const Case& c : cases)
    {
        s_GL.clear();
        // Stored for framebuffer 5, the source. The fake answers by draw binding, so the count is
        // seen only if the wrapper binds the source for drawing before it asks.
        s_Samples[5] = c.samples;
        m_Gles.hasBlitScaled = c.blitScaled;
        m_Api.BlitFramebuffer(source, 3, destination, intermediate, 0, 0, 64, 32, 0, 0, c.destinationWidth, 32,
                              gl::kFramebufferColor);
        EXPECT_EQ(c.blits, Only("glBlitFramebuffer")) << c.samples << " samples to width " << c.destinationWidth;
        // Only the last case has two blits: 64 to 64 with 2600, then 64 to 128 with 2601. 8ca9 is
        // the draw target and 8ca8 the read target, so framebuffer 7 has to appear on both.
        if (c.blits.size() == 2)
        {
            // The resolve goes into the intermediate, which the second pass reads.
            const std::vector<std::string> binds = Only("glBindFramebuffer");
            EXPECT_NE(binds.end(), std::find(binds.begin(), binds.end(), "glBindFramebuffer 8ca9 7"));
            EXPECT_NE(binds.end(), std::find(binds.begin(), binds.end(), "glBindFramebuffer 8ca8 7"));
        }
        // Every binding is back as it was.
        EXPECT_TRUE(m_Api.GetFramebufferBinding(gl::kDrawFramebuffer) == gl::Handle{});
        EXPECT_TRUE(m_Api.GetFramebufferBinding(gl::kReadFramebuffer) == gl::Handle{});
        // One call selects attachment 0 and one puts back the 8ce2 that the query fake reported.
        // The count is the same for one pass and for two.
        EXPECT_EQ((std::vector<std::string>{"glReadBuffer 8ce0", "glReadBuffer 8ce2"}), Only("glReadBuffer"));
    }

    // The default framebuffer is read from its back buffer whatever was asked; 1 leaves the read
    // buffer alone.
    s_GL.clear();
    // This overload takes sizes only. The value 3 selected 8ce0 on framebuffer 5 above, but on the
    // default framebuffer 405, GL_BACK, is expected.
    m_Api.BlitFramebuffer(gl::Handle{}, 3, destination, 64, 32, gl::kFramebufferColor);
    EXPECT_EQ((std::vector<std::string>{"glReadBuffer 405", "glReadBuffer 8ce2"}), Only("glReadBuffer"));
    s_GL.clear();
    m_Api.BlitFramebuffer(source, 1, destination, 64, 32, gl::kFramebufferColor);
    EXPECT_TRUE(Only("glReadBuffer").empty());
}

// Both targets must leave the framebuffer before it is deleted. GL itself would fall back to 0,
// and the wrapper's record of the bindings would no longer agree with the replacement asked for.
TEST_F(ApiGLESObjectsTest, DeletingABoundFramebufferRebindsBothTargetsFirst)
{
    struct Case
    {
        bool replacementIsItself;
        const char* rebind; // the name both targets move to
    };
    for (Case c : {Case{false, "9"}, Case{true, "0"}})
    {
        gl::Handle framebuffer = Own(4);
        m_Api.BindFramebuffer(gl::kDrawFramebuffer, framebuffer);
        m_Api.BindFramebuffer(gl::kReadFramebuffer, framebuffer);
        s_GL.clear();
        // When the replacement is the framebuffer being deleted it cannot be bound afterwards, so
        // 0 takes its place. Otherwise both targets move to 9.
        m_Api.DeleteFramebuffer(framebuffer, c.replacementIsItself ? framebuffer : Own(9));
        EXPECT_EQ(
            (std::vector<std::string>{std::string("glBindFramebuffer 8ca9 ") + c.rebind,
                                      std::string("glBindFramebuffer 8ca8 ") + c.rebind, "glDeleteFramebuffers 4"}),
            s_GL);
        // The handle is taken by reference and overwritten, which is what makes a second deletion
        // of it do nothing, as checked below.
        EXPECT_TRUE(framebuffer == (gl::Handle{ApiGLES::kInvalidValue, gl::kInvalidContext}));
        // Puts both targets back to the default, so the next case does not begin with framebuffer
        // 9 bound.
        m_Api.BindFramebuffer(gl::kDrawFramebuffer, gl::Handle{});
        m_Api.BindFramebuffer(gl::kReadFramebuffer, gl::Handle{});
    }
    // Already deleted, or 0: nothing.
    gl::Handle deleted{ApiGLES::kInvalidValue, gl::kInvalidContext}, none{};
    s_GL.clear();
    m_Api.DeleteFramebuffer(deleted, gl::Handle{});
    m_Api.DeleteFramebuffer(none, gl::Handle{});
    EXPECT_TRUE(s_GL.empty());
}

// Covers four failures: shader and program, each with and without an info log. The check takes the
// name by reference, so a failed shader leaves the caller holding kInvalidValue.
TEST_F(ApiGLESObjectsTest, FailedShadersAndProgramsReportAndAreDeleted)
{
    s_CompileStatus = GL_FALSE;
    s_Source = "void main()\n{ oops }";
    s_InfoLog = "0:2: syntax error";
    uint32_t shader = 21;
    EXPECT_FALSE(m_Api.CheckShader(shader));
    // The whole text is compared: the source comes first, then the driver's log. Shader 21 is
    // deleted as 15 in hex.
    EXPECT_EQ("-------- Shader compilation failed\nvoid main()\n{ oops }\n-------- failed compiling:\n"
              "fragment evaluation shader\n0:2: syntax error\n",
              m_Log.Text());
    EXPECT_EQ(uint32_t(ApiGLES::kInvalidValue), shader);
    EXPECT_EQ(std::vector<std::string>{"glDeleteShader 15"}, Only("glDeleteShader"));

    m_Log.Clear();
    // An empty log makes the length query return 0, so the wrapper has to report with its own
    // wording, and as an error.
    s_InfoLog.clear();
    shader = 22;
    EXPECT_FALSE(m_Api.CheckShader(shader));
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);
    EXPECT_NE(std::string::npos, m_Log.Text().find("GLSL compilation failed, no infolog provided"));

    // A bound program is unbound before it is deleted.
    m_Api.BindProgram(30, false);
    // Clears the bind of program 30, so the log below starts with the unbinding. Program 30 is 1e
    // in hex, and GetBoundProgram must report 0 afterwards.
    s_GL.clear();
    m_Log.Clear();
    s_InfoLog = "undefined symbol";
    uint32_t program = 30;
    EXPECT_FALSE(m_Api.CheckProgram(program));
    EXPECT_NE(std::string::npos, m_Log.Text().find("-------- GLSL link error: undefined symbol\n\n"));
    EXPECT_EQ((std::vector<std::string>{"glUseProgram 0", "glDeleteProgram 1e"}), s_GL);
    EXPECT_EQ(0u, m_Api.GetBoundProgram());

    m_Log.Clear();
    s_InfoLog.clear();
    program = 31;
    EXPECT_FALSE(m_Api.CheckProgram(program));
    EXPECT_NE(std::string::npos, m_Log.Text().find("-------- GLSL link failed, no info log provided."));
}

TEST_F(ApiGLESObjectsTest, AnIncompleteFramebufferIsDescribedAttachmentByAttachment)
{
    s_Status = GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT;
    // The second argument only turns the report on or off; the result is false both times.
    EXPECT_FALSE(m_Api.CheckFramebuffer(Own(3), false));
    EXPECT_EQ(0u, m_Log.Count());
    EXPECT_FALSE(m_Api.CheckFramebuffer(Own(3), true));
    // Depth follows directly after colour 0, so an empty colour attachment queried in between must
    // add nothing to the report. The numbers are the names given by the attachment fake.
    EXPECT_NE(std::string::npos, m_Log.Text().find("Framebuffer fail: INCOMPLETE_MISSING_ATTACHMENT\nDetailed "
                                                   "description:\nGL_COLOR_ATTACHMENT0 Type:GL_TEXTURE Value:12\n"
                                                   "GL_DEPTH_ATTACHMENT Type:GL_RENDERBUFFER Value:7\n"))
        << m_Log.Text();
    // The draw binding is back.
    EXPECT_TRUE(m_Api.GetFramebufferBinding(gl::kDrawFramebuffer) == gl::Handle{});
    s_Status = GL_FRAMEBUFFER_COMPLETE;
    EXPECT_TRUE(m_Api.CheckFramebuffer(Own(3), true));
}
// The expected count is the requested one less an amount set by format and dimension, but at least
// 1. Format 34 loses two levels, so 10 gives 8 and 2 gives 1. Format 45 loses four, and 47 loses
// three, or four on a cube.
TEST_F(ApiGLESObjectsTest, TextureLevelsBelowTheFormatsBlockAreNotAllocated)
{
    struct Case
    {
        gl::TexFormat format;
        int dimension, mipCount, levels;
    };
    // 34 is DXT1 (4x4 blocks), 45 PVRTC 2 bpp, 47 PVRTC 4 bpp, 3 RGBA 8-bit.
    const Case cases[] = {{34, 2, 10, 8}, {34, 2, 2, 1},  {34, 2, 1, 1},  {3, 2, 10, 10},
                          {45, 2, 10, 6}, {47, 2, 10, 7}, {47, 4, 10, 6}, {45, 2, 4, 1}};
    m_Caps.hasMipMaxLevel = true;
    for (const Case& c : cases)
    {
        s_GL.clear();
        EXPECT_EQ(c.levels, m_Api.CreateTexture(9, c.dimension, c.format, c.mipCount, 256, 256, 1))
            << "format " << c.format << " dimension " << c.dimension << " mips " << c.mipCount;
        char maxLevel[64];
        // 813d is GL_TEXTURE_MAX_LEVEL, the index of the last level, hence the count less one: 8
        // levels give 7. The target comes from the translation table because the cases mix 2D and
        // cube textures.
        snprintf(maxLevel, sizeof(maxLevel), "glTexParameteri %x 813d %x",
                 m_Api.Translate().GetTextureTarget(c.dimension), c.levels - 1);
        EXPECT_EQ(1u, Only(maxLevel).size()) << maxLevel;
    }
    // A 4x4-block texture allocates level 0 only and fills in the chain; a cube gets all six faces.
    s_GL.clear();
    m_Api.CreateTexture(9, 4, 34, 10, 64, 64, 1);
    EXPECT_EQ(6u, Only("glCompressedTexImage2D").size());
    EXPECT_EQ(1u, Only("glGenerateMipmap").size());

    // Storage that is already immutable is left alone, yet the count is returned.
    m_Gles.hasTextureStorage = true;
    // Works together with hasTextureStorage above: the wrapper asks GL whether the storage is
    // fixed and the fake now says yes. Allocating again would be a GL error, so no allocation or
    // parameter call may appear.
    s_Immutable = 1;
    s_GL.clear();
    EXPECT_EQ(8, m_Api.CreateTexture(9, 2, 34, 10, 256, 256, 1));
    EXPECT_TRUE(Only("glTexParameteri").empty());
    EXPECT_TRUE(Only("glTexStorage2D").empty());
    EXPECT_TRUE(Only("glCompressedTexImage2D").empty());
}

TEST_F(ApiGLESObjectsTest, DeletingATextureUnbindsItFromEveryUnitAndKeepsTheActiveOne)
{
    // Sets how many texture units there are to search for the deleted name. Unit 5, used below,
    // has to lie inside this range.
    m_Caps.maxTexImageUnits = 8;
    // Texture 7 sits on units 0 and 5, logged as 84c0 and 84c5, and texture 8 on unit 3, which
    // must not be touched. Unit 2 was active, so 84c2 comes back before the deletion.
    m_Api.BindTexture(0, 7, 2);
    m_Api.BindTexture(5, 7, 2);
    m_Api.BindTexture(3, 8, 2);
    m_Api.ActiveTextureUnit(2);
    s_GL.clear();
    uint32_t name = 7;
    m_Api.DeleteTexture(name);
    EXPECT_EQ((std::vector<std::string>{"glActiveTexture 84c0", "glBindTexture de1 0", "glActiveTexture 84c5",
                                        "glBindTexture de1 0", "glActiveTexture 84c2", "glDeleteTextures 7"}),
              s_GL);
    EXPECT_EQ(uint32_t(ApiGLES::kInvalidValue), name);
}
TEST_F(ApiGLESObjectsTest, CubeFacesAreChosenBySliceAndSparseSizesMustFitTheTiles)
{
    s_GL.clear();
    // 8515 is the first cube face, and slice 3 makes it 8518. Using the cube target itself here
    // would be invalid in GL, which takes image data face by face.
    m_Api.TextureImage(9, 4, 3, 3, 0, 8, 8, 1, 0, nullptr);
    // 8518 is GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3.
    EXPECT_EQ(1u, Only("glTexImage2D 8518 0 8058 8 8").size()) << (s_GL.empty() ? "" : s_GL.back());

    int tileWidth = 0, tileHeight = 0, tail = 0;
    // 1000 is 7 times 128 plus 104, so it does not fit the tiles and creation fails. The tile
    // width is still written to the caller, and the message names both sizes.
    EXPECT_FALSE(m_Api.CreateSparseTexture(9, 2, 3, 1, 1000, 1000, &tileWidth, &tileHeight, &tail));
    EXPECT_EQ(128, tileWidth);
    EXPECT_NE(std::string::npos,
              m_Log.Text().find("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is "
                                "128x128; trying to create texture of size 1000x1000"))
        << m_Log.Text();
}
} // namespace
} // namespace objectfake
