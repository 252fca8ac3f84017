/*
 * Tests render surfaces, and the framebuffer cache built on them, against recording fakes of GL.
 * The create functions make a renderbuffer for texture ID 0 and otherwise a texture that is
 * recorded in the global texture ID map; GfxFramebufferGLES then turns setups of such surfaces
 * into cached framebuffers. Activate chooses a setup and Prepare binds it, so where a test clears
 * the log between the two decides what it counts. The log, the name counters and the ID map
 * outlive a test: the fixture resets the first two before it and removes the map entries after it.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Tests/Support/LogCapture.h"

namespace surfacefake
{
// Every GL call as "name arg arg ..." in decimal; object names count up from 1 per kind.
std::vector<std::string> s_Made;
// Raised before use, so the first object of a kind is 1 and 0 stays free for "no object" and for
// the window's framebuffer.
GLuint s_Framebuffers = 0, s_Renderbuffers = 0, s_Textures = 0;

// No blank is left at the end of a line, so a test can compare whole lines as well as count by
// prefix.
void Made(const char* name, std::initializer_list<long long> args)
{
    std::string line = name;
    for (long long arg : args)
        line += " " + std::to_string(arg);
    s_Made.push_back(line);
}

// Logs just the arguments listed after the parameters. TexParameterf leaves out its value, and the
// TexImage fakes leave out border, format, type and pixels. ActiveTexture logs the raw enum here,
// not a unit index.
#define SURFFAKE(name, params, ...)                                                                                    \
    void APIENTRY name params                                                                                          \
    {                                                                                                                  \
        Made("gl" #name, {__VA_ARGS__});                                                                               \
    }
SURFFAKE(BindFramebuffer, (GLenum t, GLuint n), t, n)
SURFFAKE(FramebufferTexture2D, (GLenum t, GLenum a, GLenum x, GLuint n, GLint l), t, a, x, n, l)
SURFFAKE(FramebufferTextureLayer, (GLenum t, GLenum a, GLuint n, GLint l, GLint y), t, a, n, l, y)
SURFFAKE(FramebufferTexture, (GLenum t, GLenum a, GLuint n, GLint l), t, a, n, l)
SURFFAKE(FramebufferRenderbuffer, (GLenum t, GLenum a, GLenum r, GLuint n), t, a, r, n)
SURFFAKE(DrawBuffer, (GLenum b), b)
SURFFAKE(Viewport, (GLint x, GLint y, GLsizei w, GLsizei h), x, y, w, h)
SURFFAKE(BindRenderbuffer, (GLenum t, GLuint n), t, n)
SURFFAKE(RenderbufferStorage, (GLenum t, GLenum f, GLsizei w, GLsizei h), t, f, w, h)
SURFFAKE(RenderbufferStorageMultisample, (GLenum t, GLsizei s, GLenum f, GLsizei w, GLsizei h), t, s, f, w, h)
SURFFAKE(ActiveTexture, (GLenum u), u)
SURFFAKE(BindTexture, (GLenum t, GLuint n), t, n)
SURFFAKE(TexParameteri, (GLenum t, GLenum p, GLint v), t, p, v)
SURFFAKE(TexParameterf, (GLenum t, GLenum p, GLfloat), t, p)
SURFFAKE(TexImage2D, (GLenum t, GLint l, GLint f, GLsizei w, GLsizei h, GLint, GLenum, GLenum, const void*), t, l, f, w,
         h)
SURFFAKE(TexImage3D, (GLenum t, GLint l, GLint f, GLsizei w, GLsizei h, GLsizei d, GLint, GLenum, GLenum, const void*),
         t, l, f, w, h, d)
SURFFAKE(GenerateMipmap, (GLenum t), t)
#undef SURFFAKE
void APIENTRY DrawBuffers(GLsizei n, const GLenum* buffers)
{
    // The number of buffers varies from call to call, so the line is built in a loop and the
    // macro's fixed argument list does not serve.
    std::vector<long long> args;
    for (GLsizei i = 0; i < n; ++i)
        args.push_back(buffers[i]);
    std::string line = "glDrawBuffers";
    for (long long arg : args)
        line += " " + std::to_string(arg);
    s_Made.push_back(line);
}
void APIENTRY InvalidateFramebuffer(GLenum target, GLsizei n, const GLenum* attachments)
{
    // The target comes first, then one number per attachment; the count itself is not logged.
    std::string line = "glInvalidateFramebuffer " + std::to_string(target);
    for (GLsizei i = 0; i < n; ++i)
        line += " " + std::to_string(attachments[i]);
    s_Made.push_back(line);
}
void APIENTRY Scissor(GLint x, GLint y, GLsizei w, GLsizei h)
{
    Made("glScissor", {x, y, w, h});
}
void APIENTRY ClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    // Colours are logged in tenths as whole numbers: 0.2, 0.4, 0.6 and 1 become 2 4 6 10. The cast
    // cuts off the rest, so 0.25 would read as 2 as well.
    Made("glClearColor", {(long long)(r * 10), (long long)(g * 10), (long long)(b * 10), (long long)(a * 10)});
}
void APIENTRY ClearDepth(GLdouble d)
{
    Made("glClearDepth", {(long long)(d * 10)});
}
void APIENTRY ClearStencil(GLint s)
{
    Made("glClearStencil", {s});
}
void APIENTRY Clear(GLbitfield m)
{
    Made("glClear", {m});
}
void APIENTRY GenFramebuffers(GLsizei, GLuint* names)
{
    // Writes a single name whatever count was asked for, like the other two Gen fakes below.
    names[0] = ++s_Framebuffers;
    Made("glGenFramebuffers", {names[0]});
}
void APIENTRY DeleteFramebuffers(GLsizei, const GLuint* names)
{
    Made("glDeleteFramebuffers", {names[0]});
}
void APIENTRY GenRenderbuffers(GLsizei, GLuint* names)
{
    names[0] = ++s_Renderbuffers;
    Made("glGenRenderbuffers", {names[0]});
}
void APIENTRY DeleteRenderbuffers(GLsizei, const GLuint* names)
{
    Made("glDeleteRenderbuffers", {names[0]});
}
void APIENTRY GenTextures(GLsizei, GLuint* names)
{
    names[0] = ++s_Textures;
    Made("glGenTextures", {names[0]});
}
void APIENTRY DeleteTextures(GLsizei, const GLuint* names)
{
    Made("glDeleteTextures", {names[0]});
}
void APIENTRY GetTexParameteriv(GLenum, GLenum, GLint* value)
{
    *value = 0;
}
// Object labels by (identifier, name).
std::map<std::pair<GLenum, GLuint>, std::string> s_ObjectLabels;
// Follows the GL rule for a short buffer: at most size - 1 characters are copied, a terminator
// follows, and length gets the count without it. An object without an entry reads as an empty
// label. size has to be at least 1, because size - 1 is turned into an unsigned number.
void APIENTRY GetObjectLabel(GLenum identifier, GLuint name, GLsizei size, GLsizei* length, GLchar* label)
{
    const auto found = s_ObjectLabels.find({identifier, name});
    const std::string text = found != s_ObjectLabels.end() ? found->second : std::string();
    // With a size of 4, "Shadow" is cut to "Sha" and n is 3.
    const size_t n = text.size() < size_t(size - 1) ? text.size() : size_t(size - 1);
    text.copy(label, n);
    label[n] = '\0';
    if (length != nullptr)
        *length = GLsizei(n);
    Made("glGetObjectLabel", {identifier, name});
}
void APIENTRY ObjectLabel(GLenum identifier, GLuint name, GLsizei length, const GLchar* label)
{
    // The label is copied by its length, so callers must pass the real length and not the negative
    // one that tells GL to look for the terminator.
    s_Made.push_back("glObjectLabel " + std::to_string(identifier) + " " + std::to_string(name) + " " +
                     std::string(label, size_t(length)));
}

// A VR device that provides (or refuses) the storage of eye textures, and notes what it was offered.
class EyeTextureDevice : public IVRDevice
{
public:
    bool GetDisableBackBufferMSAA() const override { return false; }
    void ApplyExpensiveQualitySettings() override {}
    bool CreateEyeTextureResources(void* native, RenderSurfaceBase* surface, bool*, void**) override
    {
        // The pointer's value is the GL texture name itself; there is nothing to read behind it.
        offered.push_back(uint32_t(uintptr_t(native)));
        offeredSurface = surface;
        return accept;
    }
    bool ReleaseEyeTextureResources(void* native, RenderSurfaceBase*) override
    {
        released.push_back(uint32_t(uintptr_t(native)));
        // False leaves the deletion to the surface code, which is why the eye texture test expects
        // glDeleteTextures even for storage the device provided.
        return false;
    }
    // The answer to an offer; false makes the surface code allocate the storage itself.
    bool accept = true;
    std::vector<uint32_t> offered, released;
    RenderSurfaceBase* offeredSurface = nullptr;
};

// The tests stand inside the fakes' namespace: a using-directive for it would reach the sources compiled after
// this one.
namespace
{
// Format numbers of the wrapper's translation table. In the expected calls and records they show
// up as GL_RGBA8, GL_DEPTH_COMPONENT16 and GL_DEPTH24_STENCIL8.
const gl::TexFormat kRGBA8 = 3, kDepth16 = 30, kDepth24Stencil8 = 31;

// Wires an ApiGLES to the fakes and inherits a log capture, so tests can check messages through
// m_Log. The tests build their GfxFramebufferGLES directly over the wrapper, without a context
// tracker.
class RenderSurfaceGLESTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        s_Made.clear();
        s_ObjectLabels.clear();
        s_Framebuffers = s_Renderbuffers = s_Textures = 0;
        m_Caps.hasMultiSample = true;
        m_Caps.maxTexImageUnits = 4;
        m_Gles.deviceLevel = 12;
        m_Gles.isDesktopGL = true;
        m_Gles.isAboveES2 = true;
        m_Gles.hasSeparateReadDrawFramebuffers = true;
        m_Gles.hasPackedDepthStencil = true;
        // A request for more samples is cut to this limit: 16 becomes 8 in the tests below.
        m_Gles.maxAASamples = 8;
        m_Gles.requireDrawBufferNone = true;
        m_Api.SetCaps(&m_Caps, &m_Gles);
        // The translation tables are built from the capabilities as they stand now. The label
        // test, which turns on debug labels later, runs Init again for that reason.
        m_Api.TranslateForInit().Init(m_Caps, m_Gles, 12);
#define SURFSET(name) m_Api.gl##name = surfacefake::name;
        SURFSET(BindFramebuffer)
        SURFSET(FramebufferTexture2D)
        SURFSET(FramebufferTextureLayer)
        SURFSET(FramebufferTexture)
        SURFSET(FramebufferRenderbuffer)
        SURFSET(DrawBuffer)
        SURFSET(DrawBuffers)
        SURFSET(Viewport)
        SURFSET(BindRenderbuffer)
        SURFSET(RenderbufferStorage) SURFSET(RenderbufferStorageMultisample) SURFSET(ActiveTexture) SURFSET(BindTexture)
            SURFSET(TexParameteri) SURFSET(TexParameterf) SURFSET(TexImage2D) SURFSET(TexImage3D)
                SURFSET(GenerateMipmap) SURFSET(GenFramebuffers) SURFSET(DeleteFramebuffers) SURFSET(GenRenderbuffers)
                    SURFSET(DeleteRenderbuffers) SURFSET(GenTextures) SURFSET(DeleteTextures) SURFSET(GetTexParameteriv)
                        SURFSET(InvalidateFramebuffer)
#undef SURFSET
                            m_Api.glClearColor = surfacefake::ClearColor;
        m_Api.glClearDepth = surfacefake::ClearDepth;
        m_Api.glClearStencil = surfacefake::ClearStencil;
        m_Api.glClear = surfacefake::Clear;
        m_Api.glScissor = surfacefake::Scissor;
    }
    void TearDown() override
    {
        // The ID map is global, so a record left by a failed test would be found by a later one
        // that uses the same ID. Most IDs here are gone by now through DestroyRenderSurface;
        // removing them once more does no harm.
        for (uint32_t id : m_TextureIDs)
            TextureIdMapGLES_Remove(TextureID(id));
    }
    // A surface with its base fields as the device fills them; texture ID 0 makes a renderbuffer.
    RenderSurfaceGLES Surface(uint32_t textureID, bool color, int samples = 1, int dimension = 2, uint32_t flags = 0)
    {
        RenderSurfaceGLES surface;
        surface.textureID = textureID;
        // The 32 x 16 size comes back in the expected storage and viewport calls, and its longer
        // side gives a mip chain of 6 levels: 32, 16, 8, 4, 2, 1.
        surface.width = 32;
        surface.height = 16;
        surface.samples = samples;
        // In these tests 2 is a plain 2D texture, 4 a cube map and 5 a 2D array.
        surface.dim = dimension;
        surface.createFlags = flags;
        surface.colorSurface = color;
        // A renderbuffer surface has no record in the ID map, so there is nothing to note for
        // TearDown.
        if (textureID != 0)
            m_TextureIDs.push_back(textureID);
        return surface;
    }
    // The prefix must end at a space or at the end of the line. "glFramebufferTexture" is thus not
    // mistaken for "glFramebufferTexture2D", nor framebuffer 1 for framebuffer 12.
    size_t Calls(const std::string& prefix) const
    {
        size_t n = 0;
        for (const std::string& line : s_Made)
            n += line.compare(0, prefix.size(), prefix) == 0 &&
                 (line.size() == prefix.size() || line[prefix.size()] == ' ');
        return n;
    }
    // Either surface may be null. Without a colour surface the count is 0, so the null handle in
    // slot 0 is not taken for a target.
    static GfxRenderTargetSetup Setup(RenderSurfaceGLES* color, RenderSurfaceGLES* depth)
    {
        GfxRenderTargetSetup setup;
        setup.color[0] = RenderSurfaceHandle(color);
        setup.depth = RenderSurfaceHandle(depth);
        setup.colorCount = color != nullptr ? 1 : 0;
        return setup;
    }

    GraphicsCaps m_Caps;
    // Tests flip flags here after SetUp; that takes effect because the wrapper was given the
    // address of this object.
    GraphicsCapsGLES m_Gles;
    ApiGLES m_Api;
    std::vector<uint32_t> m_TextureIDs;
};

// Without packed depth-stencil support, a format with stencil gets a second renderbuffer of the
// same size and sample count, since a framebuffer with mixed sample counts is incomplete. A format
// without stencil gets none.
TEST_F(RenderSurfaceGLESTest, DepthStencilWithoutPackingGetsAStencilRenderbufferOfTheSameShape)
{
    m_Gles.hasPackedDepthStencil = false;
    struct Case
    {
        gl::TexFormat format;
        int samples;
        std::vector<std::string> storage;
    };
    // 35056 GL_DEPTH24_STENCIL8, 36168 GL_STENCIL_INDEX8, 33189 GL_DEPTH_COMPONENT16; 36161 GL_RENDERBUFFER.
    const Case cases[] = {
        {kDepth24Stencil8,
         4,
         {"glRenderbufferStorageMultisample 36161 4 35056 32 16",
          "glRenderbufferStorageMultisample 36161 4 36168 32 16"}},
        {kDepth24Stencil8, 1, {"glRenderbufferStorage 36161 35056 32 16", "glRenderbufferStorage 36161 36168 32 16"}},
        {kDepth16, 1, {"glRenderbufferStorage 36161 33189 32 16"}},
    };
    for (const Case& c : cases)
    {
        s_Made.clear();
        RenderSurfaceGLES depth = Surface(0, false, c.samples);
        gles::CreateDepthRenderSurface(&m_Api, &depth, c.format);
        std::vector<std::string> storage;
        // Keeps the storage calls and drops name creation and binds, so a case lists nothing but
        // storage, in call order.
        for (const std::string& line : s_Made)
            if (line.find("Storage") != std::string::npos)
                storage.push_back(line);
        EXPECT_EQ(c.storage, storage) << "format " << c.format;
        EXPECT_NE(0u, depth.buffer);
        // Two storage calls mean depth plus stencil, and stencilBuffer then holds a name; with one
        // call it has to stay 0.
        EXPECT_EQ(c.storage.size() == 2, depth.stencilBuffer != 0);
        gles::DestroyRenderSurface(&m_Api, &depth);
    }
}

TEST_F(RenderSurfaceGLESTest, SamplesAreClampedAndOnlySingleSampledShadowMapsCompare)
{
    RenderSurfaceGLES color = Surface(0, true, 16);
    gles::CreateColorRenderSurface(&m_Api, &color, kRGBA8);
    // The reduced count is written back to the surface, so code that reads samples later sees what
    // GL was really asked for.
    EXPECT_EQ(8, color.samples);
    EXPECT_EQ(1u, Calls("glRenderbufferStorageMultisample 36161 8"));
    gles::DestroyRenderSurface(&m_Api, &color);

    for (int samples : {1, 4})
    {
        s_Made.clear();
        // The two rounds use the IDs 201 and 204, so they do not share a record.
        RenderSurfaceGLES shadow = Surface(200 + uint32_t(samples), false, samples, 2, kSurfaceShadowMap);
        gles::CreateDepthRenderSurface(&m_Api, &shadow, kDepth24Stencil8);
        // 34892 GL_TEXTURE_COMPARE_MODE, 34894 GL_COMPARE_REF_TO_TEXTURE, 515 GL_LEQUAL.
        EXPECT_EQ(samples == 1 ? 1u : 0u, Calls("glTexParameteri 3553 34892 34894")) << samples << " samples";
        // The compare function goes with the mode: both are set for one sample, neither for four.
        EXPECT_EQ(samples == 1 ? 1u : 0u, Calls("glTexParameteri 3553 34893 515"));
        gles::DestroyRenderSurface(&m_Api, &shadow);
    }
}

// The record in the ID map has to describe the texture completely enough for later code: name,
// depth, mip count and GL format. The surface itself keeps no renderbuffer name when a texture
// backs it.
TEST_F(RenderSurfaceGLESTest, TextureSurfacesRecordTheirShape)
{
    RenderSurfaceGLES cube = Surface(300, true, 1, 4, kSurfaceHasMipmaps);
    gles::CreateColorRenderSurface(&m_Api, &cube, kRGBA8);
    const GLESTexture* record = TextureIdMapGLES_Query(TextureID(300));
    ASSERT_NE(nullptr, record);
    EXPECT_NE(0u, record->texture);
    // A cube map records its six faces as its depth.
    EXPECT_EQ(6, record->depth);
    EXPECT_EQ(6, record->mipCount); // 32 x 16 and its chain
    EXPECT_EQ(uint32_t(GL_RGBA8), record->internalFormat);
    EXPECT_EQ(6u, Calls("glTexImage2D")); // level 0 of every face
    EXPECT_EQ(0u, cube.buffer);
    gles::DestroyRenderSurface(&m_Api, &cube);
    // The record goes together with the texture, so a later lookup gives null and not the name of
    // a deleted object.
    EXPECT_EQ(nullptr, TextureIdMapGLES_Query(TextureID(300)));
    EXPECT_EQ(1u, Calls("glDeleteTextures"));
}

// Aliases hold the same pointer to one reference count. Each destroy removes the record of its own
// ID, and the GL texture is deleted by the last one.
TEST_F(RenderSurfaceGLESTest, AliasesShareTheTextureUntilTheLastIsDestroyed)
{
    RenderSurfaceGLES original = Surface(400, true);
    gles::CreateColorRenderSurface(&m_Api, &original, kRGBA8);
    const uint32_t name = TextureIdMapGLES_Query(TextureID(400))->texture;
    RenderSurfaceGLES alias = original; // the device's byte copy with its own texture ID
    alias.textureID = 401;
    // The alias did not come from Surface(), so its ID has to be noted for TearDown by hand.
    m_TextureIDs.push_back(401);
    // The plain copy above duplicated the pointer to the count without raising it. This call
    // raises it to 2 and gives ID 401 a record with the same GL name.
    gles::AliasRenderSurface(&alias, TextureID(400));
    ASSERT_NE(nullptr, TextureIdMapGLES_Query(TextureID(401)));
    EXPECT_EQ(name, TextureIdMapGLES_Query(TextureID(401))->texture);
    EXPECT_EQ(2u, *original.refCount);

    s_Made.clear();
    gles::DestroyRenderSurface(&m_Api, &original);
    EXPECT_EQ(0u, Calls("glDeleteTextures"));
    EXPECT_EQ(nullptr, TextureIdMapGLES_Query(TextureID(400)));
    gles::DestroyRenderSurface(&m_Api, &alias);
    // Just the last call is compared, so whatever the destroy did before the deletion is left
    // open.
    EXPECT_EQ((std::vector<std::string>{"glDeleteTextures " + std::to_string(name)}),
              std::vector<std::string>(s_Made.end() - 1, s_Made.end()));
}

// ID 500 has no record, so 501 gets none either and one message is logged. The alias still counts
// as an owner of the renderbuffer.
TEST_F(RenderSurfaceGLESTest, AnAliasOfATextureWithoutARecordSharesTheStorageOnly)
{
    // Aliasing a texture ID that had no GL record read through a null record.
    RenderSurfaceGLES original = Surface(0, true);
    gles::CreateColorRenderSurface(&m_Api, &original, kRGBA8);
    RenderSurfaceGLES alias = original;
    alias.textureID = 501;
    m_TextureIDs.push_back(501);
    gles::AliasRenderSurface(&alias, TextureID(500));
    EXPECT_EQ(2u, *original.refCount);
    EXPECT_EQ(nullptr, TextureIdMapGLES_Query(TextureID(501)));
    EXPECT_EQ(1u, m_Log.Count());
    gles::DestroyRenderSurface(&m_Api, &alias);
    // The count goes from 2 to 1 with the alias and to 0 with the original, and the renderbuffer
    // is deleted at 0. Without the raise in AliasRenderSurface the first destroy would already
    // have taken it away.
    EXPECT_EQ(0u, Calls("glDeleteRenderbuffers"));
    gles::DestroyRenderSurface(&m_Api, &original);
    EXPECT_EQ(1u, Calls("glDeleteRenderbuffers"));
}

// Activate finds or makes the framebuffer for a setup and leaves the bind pending; Prepare carries
// it out. Equal setups lead to the same cached framebuffer.
TEST_F(RenderSurfaceGLESTest, ASetupActivatedTwiceMakesOneFramebufferBoundOnceAtPrepare)
{
    RenderSurfaceGLES color = Surface(600, true);
    RenderSurfaceGLES depth = Surface(0, false);
    gles::CreateColorRenderSurface(&m_Api, &color, kRGBA8);
    gles::CreateDepthRenderSurface(&m_Api, &depth, kDepth24Stencil8);
    GfxFramebufferGLES framebuffers(m_Api);
    const GfxRenderTargetSetup setup = Setup(&color, &depth);
    s_Made.clear();
    const gl::Handle first = framebuffers.Activate(setup);
    const gl::Handle second = framebuffers.Activate(setup);
    EXPECT_EQ(first, second);
    EXPECT_EQ(1u, Calls("glGenFramebuffers"));
    // 36009 is GL_DRAW_FRAMEBUFFER. The fixture turns on separate read and draw framebuffers, so
    // the draw side is bound by itself.
    const std::string bind = "glBindFramebuffer 36009 " + std::to_string(first.name);
    EXPECT_EQ(1u, Calls(bind)) << "only while it is made";
    framebuffers.Prepare();
    framebuffers.Prepare();
    // One bind from making the framebuffer and one from the first Prepare; the second Prepare
    // finds nothing pending. The viewport is set once as well, to the size of the surface.
    EXPECT_EQ(2u, Calls(bind));
    EXPECT_EQ(1u, Calls("glViewport 0 0 32 16"));
    // 36064 colour 0, 36096 depth, 36128 stencil: the depth-stencil renderbuffer serves both.
    EXPECT_EQ(1u, Calls("glFramebufferTexture2D 36160 36064 3553"));
    EXPECT_EQ(1u, Calls("glFramebufferRenderbuffer 36160 36096 36161 " + std::to_string(depth.buffer)));
    EXPECT_EQ(1u, Calls("glFramebufferRenderbuffer 36160 36128 36161 " + std::to_string(depth.buffer)));
    gles::DestroyRenderSurface(&m_Api, &color);
    gles::DestroyRenderSurface(&m_Api, &depth);
}

// One framebuffer attaches one face, one layer or the whole array, so face and slice are part of
// the cache key. Without them the second face would be drawn into the framebuffer of the first.
TEST_F(RenderSurfaceGLESTest, FacesAndSlicesGetTheirOwnFramebuffers)
{
    RenderSurfaceGLES cube = Surface(700, true, 1, 4);
    RenderSurfaceGLES array = Surface(701, true, 1, 5);
    gles::CreateColorRenderSurface(&m_Api, &cube, kRGBA8);
    gles::CreateColorRenderSurface(&m_Api, &array, kRGBA8);
    m_Api.glFramebufferTexture = surfacefake::FramebufferTexture;
    GfxFramebufferGLES framebuffers(m_Api);
    GfxRenderTargetSetup setup = Setup(&cube, nullptr);
    s_Made.clear();
    setup.cubemapFace = 2;
    const gl::Handle face2 = framebuffers.GetFramebufferName(setup);
    setup.cubemapFace = 3;
    const gl::Handle face3 = framebuffers.GetFramebufferName(setup);
    EXPECT_NE(face2, face3);
    // Face targets count up from 34069, GL_TEXTURE_CUBE_MAP_POSITIVE_X, so face 2 is 34071 and
    // face 3 is 34072.
    EXPECT_EQ(1u, Calls("glFramebufferTexture2D 36160 36064 34071")); // +X + 2
    EXPECT_EQ(1u, Calls("glFramebufferTexture2D 36160 36064 34072"));

    setup = Setup(&array, nullptr);
    setup.depthSlice = 1;
    const gl::Handle slice1 = framebuffers.GetFramebufferName(setup);
    // -1 attaches the whole array as a layered target through glFramebufferTexture. Slice 1 goes
    // through glFramebufferTextureLayer instead, with level 0 and layer 1.
    setup.depthSlice = -1;
    const gl::Handle allSlices = framebuffers.GetFramebufferName(setup);
    EXPECT_NE(slice1, allSlices);
    const uint32_t arrayName = TextureIdMapGLES_Query(TextureID(701))->texture;
    EXPECT_EQ(1u, Calls("glFramebufferTextureLayer 36160 36064 " + std::to_string(arrayName) + " 0 1"));
    EXPECT_EQ(1u, Calls("glFramebufferTexture 36160 36064 " + std::to_string(arrayName) + " 0"));
    // Two faces and two slice choices make four entries from just two surfaces.
    EXPECT_EQ(4u, framebuffers.GetCacheSize());
    gles::DestroyRenderSurface(&m_Api, &cube);
    gles::DestroyRenderSurface(&m_Api, &array);
}

// A dummy colour surface has a size but no storage to attach. FromSetup leaves it out of the key,
// so this setup counts as depth alone.
TEST_F(RenderSurfaceGLESTest, ADummyColourWithADepthTextureDrawsToNoColourBuffer)
{
    RenderSurfaceGLES dummy;
    gles::RenderSurfaceGLES_InitDummy(dummy, true, RenderSurfaceDesc{32, 16, 1, 1, 0});
    RenderSurfaceGLES depth = Surface(800, false);
    gles::CreateDepthRenderSurface(&m_Api, &depth, kDepth24Stencil8);
    GfxFramebufferGLES framebuffers(m_Api);
    const GfxRenderTargetSetup setup = Setup(&dummy, &depth);
    EXPECT_EQ(0u, GLESRenderTargetSetup::FromSetup(setup).colorCount);
    s_Made.clear();
    framebuffers.GetFramebufferName(setup);
    // 0 is GL_NONE. Desktop GL can treat a framebuffer as incomplete when its draw buffer names a
    // colour attachment that is missing, so drawing to colour is turned off.
    EXPECT_EQ(1u, Calls("glDrawBuffer 0"));
    EXPECT_EQ(0u, Calls("glFramebufferRenderbuffer 36160 36064"));
    EXPECT_EQ(1u, Calls("glFramebufferTexture2D 36160 36096 3553"));
    gles::DestroyRenderSurface(&m_Api, &depth);
    // The dummy comes with a reference count of its own, and as no destroy call is made for it
    // here, the test frees the block itself.
    TAVLO_FREE(kMemGfxDevice, dummy.refCount);
}

// The cache finds framebuffers by this key, so a difference in any of these fields has to show in
// the order. Otherwise two different setups would share one framebuffer.
TEST_F(RenderSurfaceGLESTest, KeysOrderByCountColoursDepthThenMipSliceAndFace)
{
    GLESRenderTargetSetup base;
    base.colorCount = 1;
    base.colorTexture[0] = 5;
    struct Case
    {
        const char* what;
        // A plain function pointer is enough, because lambdas without captures convert to it.
        void (*change)(GLESRenderTargetSetup&);
        bool greater; // the changed key sorts after the base
    };
    const Case cases[] = {
        {"more colours", [](GLESRenderTargetSetup& k) { k.colorCount = 2; }, true},
        {"larger colour texture", [](GLESRenderTargetSetup& k) { k.colorTexture[0] = 6; }, true},
        {"a colour renderbuffer", [](GLESRenderTargetSetup& k) { k.colorBuffer[0] = 1; }, true},
        {"depth", [](GLESRenderTargetSetup& k) { k.hasDepth = true; }, true},
        {"a mip level", [](GLESRenderTargetSetup& k) { k.mipLevel = 1; }, true},
        {"all slices", [](GLESRenderTargetSetup& k) { k.depthSlice = -1; }, false},
        {"face 0", [](GLESRenderTargetSetup& k) { k.cubemapFace = 0; }, true},
    };
    for (const Case& c : cases)
    {
        GLESRenderTargetSetup changed = base;
        c.change(changed);
        // Both directions are checked, which rules out a change that compares as equal. Slice -1
        // sorts before the base's default slice, so there base < changed is false and changed <
        // base is true.
        EXPECT_EQ(c.greater, base < changed) << c.what;
        EXPECT_EQ(!c.greater, changed < base) << c.what;
    }
    // Entries past the count and depth fields without depth take no part.
    GLESRenderTargetSetup ignored = base;
    // Slot 3 lies beyond a count of 1, and depthBuffer has no meaning while hasDepth is false. If
    // such leftovers took part, setups that mean the same would miss each other in the cache.
    ignored.colorTexture[3] = 9;
    ignored.depthBuffer = 4;
    EXPECT_FALSE(base < ignored);
    EXPECT_FALSE(ignored < base);
}

// Releasing a surface deletes the cached framebuffers that use it. If one of them is bound, an
// error is logged and the default framebuffer takes over, so it has to be set up before.
TEST_F(RenderSurfaceGLESTest, DestroyingTheActiveTargetFallsBackToTheDefaultFramebuffer)
{
    RenderSurfaceGLES bound = Surface(900, true);
    RenderSurfaceGLES cached = Surface(901, true);
    gles::CreateColorRenderSurface(&m_Api, &bound, kRGBA8);
    gles::CreateColorRenderSurface(&m_Api, &cached, kRGBA8);
    GfxFramebufferGLES framebuffers(m_Api);
    // A surface flagged as back buffer that has no texture or renderbuffer of its own belongs to
    // the window; the empty handle given with its setup is framebuffer 0.
    RenderSurfaceGLES window;
    window.colorSurface = window.backBuffer = true;
    framebuffers.SetupDefaultFramebuffer(Setup(&window, nullptr), gl::Handle{});
    const gl::Handle cachedFramebuffer = framebuffers.GetFramebufferName(Setup(&cached, nullptr));
    const gl::Handle boundFramebuffer = framebuffers.Activate(Setup(&bound, nullptr));
    framebuffers.Prepare();

    // Cached but not bound: deleted without a word.
    s_Made.clear();
    framebuffers.ReleaseFramebuffer(&cached);
    EXPECT_EQ(0u, m_Log.Count());
    EXPECT_EQ(1u, Calls("glDeleteFramebuffers " + std::to_string(cachedFramebuffer.name)));
    EXPECT_EQ(boundFramebuffer, framebuffers.GetCurrentFramebufferName());

    framebuffers.ReleaseFramebuffer(&bound);
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);
    EXPECT_NE(std::string::npos,
              m_Log.Text().find("RenderTexture warning: Destroying active render texture. Switching to main context."));
    EXPECT_EQ(1u, Calls("glDeleteFramebuffers " + std::to_string(boundFramebuffer.name)));
    EXPECT_EQ(0u, framebuffers.GetCurrentFramebufferName().name);
    // The wrapper's own record of the binding is checked too. If it still named the deleted
    // framebuffer, a later bind could be skipped by mistake.
    EXPECT_EQ(0u, m_Api.GetFramebufferBinding(gl::kDrawFramebuffer).name);
    EXPECT_EQ(1u, framebuffers.GetCacheSize()); // the window's entry
    // ReleaseFramebuffer destroys the surface along with its framebuffers, which is why no
    // DestroyRenderSurface calls follow in this test.
    EXPECT_EQ(nullptr, TextureIdMapGLES_Query(TextureID(900)));
}
// GL names the parts of the window's framebuffer GL_COLOR, GL_DEPTH and GL_STENCIL, but those of a
// created framebuffer by attachment point, such as 36064 for colour 0. Using the wrong set is a GL
// error.
TEST_F(RenderSurfaceGLESTest, UnneededContentsAreDiscardedByTheirAttachmentNames)
{
    m_Gles.hasInvalidateFramebuffer = true;
    GfxFramebufferGLES framebuffers(m_Api);
    RenderSurfaceGLES windowColor, windowDepth;
    windowColor.colorSurface = windowColor.backBuffer = windowDepth.backBuffer = true;
    // This format has a stencil part, so the discard below names stencil beside depth.
    windowDepth.format = kDepth24Stencil8;
    const GfxRenderTargetSetup window = Setup(&windowColor, &windowDepth);
    framebuffers.SetupDefaultFramebuffer(window, gl::Handle{});
    framebuffers.Activate(window);
    framebuffers.Prepare();
    s_Made.clear();
    framebuffers.TryInvalidateDefaultFramebufferDepth();
    // 6145 GL_DEPTH, 6146 GL_STENCIL; 36160 GL_FRAMEBUFFER.
    EXPECT_EQ((std::vector<std::string>{"glInvalidateFramebuffer 36160 6145 6146"}), s_Made);

    // A render texture whose contents may go is discarded when another setup takes its place.
    RenderSurfaceGLES color = Surface(1000, true);
    gles::CreateColorRenderSurface(&m_Api, &color, kRGBA8);
    framebuffers.Activate(Setup(&color, nullptr));
    framebuffers.Prepare();
    s_Made.clear();
    framebuffers.TryInvalidateDefaultFramebufferDepth();
    EXPECT_TRUE(s_Made.empty()) << "not the window's framebuffer";
    color.storeAction = 1;
    // The discard comes from Activate, while the old framebuffer is still bound, because
    // glInvalidateFramebuffer works on the bound one. After Prepare it would hit the window's
    // contents.
    framebuffers.Activate(window);
    EXPECT_EQ((std::vector<std::string>{"glInvalidateFramebuffer 36160 36064"}), s_Made);
    // The switch uses up the mark, so contents drawn in a later pass are kept unless it is set
    // again.
    EXPECT_EQ(0, color.storeAction);

    m_Gles.hasInvalidateFramebuffer = false;
    s_Made.clear();
    // Without the capability both calls must do without glInvalidateFramebuffer, even though the
    // fake is still installed.
    framebuffers.Prepare();
    framebuffers.TryInvalidateDefaultFramebufferDepth();
    EXPECT_EQ(0u, Calls("glInvalidateFramebuffer"));
    gles::DestroyRenderSurface(&m_Api, &color);
}

// Framebuffers can be deleted just in the context that owns them. A surface destroyed elsewhere is
// therefore put on a list, and the cached framebuffers that use it go when this context becomes
// current.
TEST_F(RenderSurfaceGLESTest, AnotherContextsSurfaceLeavesAtOnceAndItsFramebuffersWhenCurrent)
{
    RenderSurfaceGLES color = Surface(1100, true);
    RenderSurfaceGLES depth = Surface(0, false);
    RenderSurfaceGLES other = Surface(1101, true);
    gles::CreateColorRenderSurface(&m_Api, &color, kRGBA8);
    gles::CreateDepthRenderSurface(&m_Api, &depth, kDepth24Stencil8);
    gles::CreateColorRenderSurface(&m_Api, &other, kRGBA8);
    GfxFramebufferGLES framebuffers(m_Api);
    const gl::Handle withDepth = framebuffers.Activate(Setup(&color, &depth));
    // This setup has a colour surface as well, in spite of the variable's name. What matters is
    // that it shares the depth surface with the first setup, so both have to go.
    const gl::Handle depthOnly = framebuffers.GetFramebufferName(Setup(&other, &depth));
    const size_t cached = framebuffers.GetCacheSize();

    RenderSurfaceGLES window;
    window.colorSurface = window.backBuffer = true;
    framebuffers.SetupDefaultFramebuffer(Setup(&window, nullptr), gl::Handle{});
    // Carries out the bind left pending by the Activate above, so the cleanup below meets a
    // framebuffer that is really bound.
    framebuffers.Prepare();
    s_Made.clear();
    framebuffers.AddRenderSurfaceToDeferredFBOInvalidateList(&depth);
    EXPECT_TRUE(s_Made.empty()) << "nothing is deleted before the context is current";
    EXPECT_EQ(cached + 1, framebuffers.GetCacheSize());
    framebuffers.ActiveContextChanged();
    EXPECT_EQ(1u, Calls("glDeleteFramebuffers " + std::to_string(withDepth.name)));
    EXPECT_EQ(1u, Calls("glDeleteFramebuffers " + std::to_string(depthOnly.name)));
    // There were three entries with the window's. The two that use the depth surface are gone and
    // the window's remains: 3 - 2 = 1, one less than the 2 counted before.
    EXPECT_EQ(cached - 1, framebuffers.GetCacheSize());
    // The bound setup lost a surface: the window's framebuffer takes over.
    EXPECT_EQ(0u, framebuffers.GetCurrentFramebufferName().name);
    EXPECT_EQ(0u, m_Api.GetFramebufferBinding(gl::kDrawFramebuffer).name);
    s_Made.clear();
    framebuffers.ProcessInvalidatedRenderSurfaces(); // the lists were emptied
    EXPECT_EQ(0u, Calls("glDeleteFramebuffers"));
    for (RenderSurfaceGLES* surface : {&color, &depth, &other})
        gles::DestroyRenderSurface(&m_Api, surface);
}
// Objects made outside the device are taken over by their GL names, without creating anything in
// GL.
TEST_F(RenderSurfaceGLESTest, NativeTexturesAndRenderbuffersAreWrapped)
{
    // Without a surface a native texture gets a new identifier whose record is 2D and 1 x 1.
    const TextureID wrapped = gles::TextureIDFromSurface(nullptr, 77);
    ASSERT_TRUE(wrapped.IsValid());
    m_TextureIDs.push_back(wrapped.m_ID);
    const GLESTexture* record = TextureIdMapGLES_Query(wrapped);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(77u, record->texture);
    EXPECT_EQ(2, record->dimension);
    EXPECT_EQ(1, record->width);
    EXPECT_EQ(1, record->height);
    // GL name 0 is no texture, so no identifier is handed out for it.
    EXPECT_FALSE(gles::TextureIDFromSurface(nullptr, 0).IsValid());

    // A surface over a native renderbuffer of a GL internal format, samples clamped.
    RenderSurfaceGLES surface;
    // With no texture ID and the native name 55 the surface is a renderbuffer. GL_RGBA8 is
    // translated back to the wrapper's format number, and the 16 samples are cut to the limit of
    // 8.
    gles::CreateUpdateRenderSurface(&m_Api, &surface, true, 2, TextureID(), 55, uint32_t(GL_RGBA8), 0,
                                    RenderSurfaceDesc{64, 32, 1, 16, 0});
    EXPECT_EQ(55u, surface.buffer);
    EXPECT_EQ(kRGBA8, surface.format);
    EXPECT_EQ(8, surface.samples);
    EXPECT_EQ(64, surface.width);
    ASSERT_NE(nullptr, surface.refCount);
    EXPECT_TRUE(s_Made.empty()) << "nothing is made for a native object";
    // With the dummy flag it is a dummy of the description's size.
    gles::CreateUpdateRenderSurface(&m_Api, &surface, true, 2, TextureID(), 0, uint32_t(GL_RGBA8), kSurfaceDummy,
                                    RenderSurfaceDesc{16, 8, 1, 1, 1});
    EXPECT_TRUE(gles::IsDummySurface(&surface));
    EXPECT_EQ(16, surface.width);
    EXPECT_TRUE(surface.backBuffer);
    TAVLO_FREE(kMemGfxDevice, surface.refCount);
}
// A tile-based GPU loads a target's old contents into tile memory before drawing, unless they were
// discarded or cleared first. The Adreno case expects a discard, the PowerVR cases a full clear.
TEST_F(RenderSurfaceGLESTest, DontCareLoadsAreDiscardedOrClearedOnTileBasedGPUs)
{
    RenderSurfaceGLES windowColor, windowDepth;
    windowColor.colorSurface = windowColor.backBuffer = windowDepth.backBuffer = true;
    windowColor.width = 32;
    windowColor.height = 16;
    windowDepth.format = kDepth24Stencil8;
    const GfxRenderTargetSetup window = Setup(&windowColor, &windowDepth);
    struct Case
    {
        bool adreno, clearFirst;
        std::vector<std::string> work; // what reaches GL besides binds and viewports
    };
    // 6144 GL_COLOR, 6145 GL_DEPTH, 6146 GL_STENCIL; 17664 colour, depth and stencil bits.
    const Case cases[] = {
        {true, false, {"glInvalidateFramebuffer 36160 6144 6145 6146"}},
        {false, false, {"glClearColor 0 0 0 10", "glClearDepth 10", "glClearStencil 0", "glClear 17664"}},
        {false, true, {"glClearColor 2 4 6 10", "glClearDepth 10", "glClearStencil 0", "glClear 17664"}},
    };
    for (const Case& c : cases)
    {
        // One switch drives both groups of flags, so exactly one of the two ways is on in each
        // case.
        m_Gles.isAdreno = m_Gles.invalidateDontCareAttachments = m_Gles.hasInvalidateFramebuffer = c.adreno;
        m_Gles.isPowerVR = m_Gles.clearDontCareAttachments = !c.adreno;
        GfxFramebufferGLES framebuffers(m_Api);
        framebuffers.SetupDefaultFramebuffer(window, gl::Handle{});
        // Passing true marks the old contents as not needed; the work each case expects comes from
        // that.
        framebuffers.Activate(GfxFramebufferGLES::kBuiltinDefault, true);
        s_Made.clear();
        const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
        // An explicit clear of all three buffers does the same job, so a single glClear is
        // expected, with the caller's colour. 17664 is 16384 for colour plus 256 for depth plus
        // 1024 for stencil.
        if (c.clearFirst)
            framebuffers.Clear(7, colour, 1.0f, 0);
        else
            framebuffers.Prepare();
        framebuffers.Prepare(); // the next draw adds nothing
        std::vector<std::string> work;
        // Binds, viewports and scissors are filtered out because they are not what the cases
        // differ in. The numbers 17, 10 and 9 are the lengths of the names compared.
        for (const std::string& line : s_Made)
            if (line.compare(0, 17, "glBindFramebuffer") != 0 && line.compare(0, 10, "glViewport") != 0 &&
                line.compare(0, 9, "glScissor") != 0)
                work.push_back(line);
        EXPECT_EQ(c.work, work) << (c.adreno ? "Adreno" : "PowerVR") << (c.clearFirst ? " with a clear" : "");
    }
}
// Between Activate and Prepare the two rectangles are just stored, since the viewport would
// otherwise apply to the framebuffer that is still bound. Prepare then uses them in place of the
// full surface size.
TEST_F(RenderSurfaceGLESTest, ViewportAndScissorWaitForAPendingBind)
{
    RenderSurfaceGLES color = Surface(1200, true);
    gles::CreateColorRenderSurface(&m_Api, &color, kRGBA8);
    GfxFramebufferGLES framebuffers(m_Api);
    framebuffers.Activate(Setup(&color, nullptr));
    s_Made.clear();
    framebuffers.SetViewport(RectInt(1, 2, 3, 4));
    framebuffers.SetScissor(RectInt(2, 2, 8, 8));
    EXPECT_EQ(0u, Calls("glViewport")) << "a bind is pending";
    framebuffers.Prepare();
    EXPECT_EQ(1u, Calls("glViewport 1 2 3 4"));
    EXPECT_EQ(1u, Calls("glScissor 2 2 8 8"));
    // Bound: applied at once, and only when it changes.
    framebuffers.SetViewport(RectInt(0, 0, 5, 5));
    framebuffers.SetViewport(RectInt(0, 0, 5, 5));
    EXPECT_EQ(1u, Calls("glViewport 0 0 5 5"));

    // A framebuffer made elsewhere serves its setup without one being made.
    const gl::Handle external{77, m_Api.GetContext()};
    // No storage is created for this surface, and so none is destroyed at the end: a registered
    // setup is found by its key and needs nothing attached.
    RenderSurfaceGLES other = Surface(1201, true);
    framebuffers.RegisterExternalFBO(Setup(&other, nullptr), external);
    s_Made.clear();
    EXPECT_EQ(external, framebuffers.GetFramebufferNameFromColorAttachment(&other));
    EXPECT_EQ(0u, Calls("glGenFramebuffers"));
    gles::DestroyRenderSurface(&m_Api, &color);
}
// A framebuffer is named after its attachments when they agree on one label that is not empty.
// Different labels, or two empty ones, leave it without a name.
TEST_F(RenderSurfaceGLESTest, AFramebufferTakesTheLabelItsAttachmentsShare)
{
    m_Gles.hasDebugLabels = true;
    m_Gles.hasKHRDebug = true;
    // SetUp built the tables while debug labels were off, so they are built again now that the
    // flags have changed.
    m_Api.TranslateForInit().Init(m_Caps, m_Gles, 12);
    m_Api.glGetObjectLabel = surfacefake::GetObjectLabel;
    m_Api.glObjectLabel = surfacefake::ObjectLabel;
    RenderSurfaceGLES color = Surface(1300, true);
    RenderSurfaceGLES depth = Surface(0, false);
    gles::CreateColorRenderSurface(&m_Api, &color, kRGBA8);
    gles::CreateDepthRenderSurface(&m_Api, &depth, kDepth24Stencil8);
    const GLuint texture = TextureIdMapGLES_Query(TextureID(1300))->texture;
    struct Case
    {
        const char* colorLabel;
        const char* depthLabel;
        bool labelled;
    };
    // 5890 GL_TEXTURE, 36161 GL_RENDERBUFFER, 36160 GL_FRAMEBUFFER.
    const Case cases[] = {{"Shadow", "Shadow", true}, {"Shadow", "Reflection", false}, {"", "", false}};
    for (const Case& c : cases)
    {
        // Keyed by the real GL names of the two attachments, so the lookups meet these entries and
        // not the empty answer for unknown objects.
        s_ObjectLabels = {{{GL_TEXTURE, texture}, c.colorLabel}, {{GL_RENDERBUFFER, depth.buffer}, c.depthLabel}};
        // A new cache for each case: labels are read while a framebuffer is made, and one found in
        // the cache would skip that.
        GfxFramebufferGLES framebuffers(m_Api);
        s_Made.clear();
        const gl::Handle framebuffer = framebuffers.GetFramebufferName(Setup(&color, &depth));
        EXPECT_EQ(1u, Calls("glGetObjectLabel 5890 " + std::to_string(texture))) << c.colorLabel;
        EXPECT_EQ(1u, Calls("glGetObjectLabel 36161 " + std::to_string(depth.buffer))) << c.depthLabel;
        EXPECT_EQ(c.labelled ? 1u : 0u, Calls("glObjectLabel 36160 " + std::to_string(framebuffer.name) + " Shadow"))
            << c.colorLabel << " / " << c.depthLabel;
        // Counts label calls with whatever text, so in the two negative cases a wrong name would
        // be noticed too.
        EXPECT_EQ(c.labelled ? 1u : 0u, Calls("glObjectLabel"));
    }
    // Without label support nothing is read.
    m_Gles.hasDebugLabels = false;
    GfxFramebufferGLES framebuffers(m_Api);
    s_Made.clear();
    framebuffers.GetFramebufferName(Setup(&color, &depth));
    EXPECT_EQ(0u, Calls("glGetObjectLabel"));
    gles::DestroyRenderSurface(&m_Api, &color);
    gles::DestroyRenderSurface(&m_Api, &depth);
}

// A mip chain can be made from level 0 once drawing to the surface is over. Leaving it through
// Activate therefore queues the chain, and the next Prepare makes it.
TEST_F(RenderSurfaceGLESTest, AutomaticMipmapsAreMadeOnceTheSurfaceIsLeft)
{
    RenderSurfaceGLES automatic = Surface(1400, true, 1, 2, kSurfaceHasMipmaps | kSurfaceAutoMipmaps);
    RenderSurfaceGLES manual = Surface(1401, true, 1, 2, kSurfaceHasMipmaps);
    RenderSurfaceGLES other = Surface(1402, true);
    for (RenderSurfaceGLES* surface : {&automatic, &manual, &other})
        gles::CreateColorRenderSurface(&m_Api, surface, kRGBA8);
    const std::string generate = "glGenerateMipmap 3553";
    const std::string bindAutomatic =
        "glBindTexture 3553 " + std::to_string(TextureIdMapGLES_Query(TextureID(1400))->texture);
    GfxFramebufferGLES framebuffers(m_Api);

    // Both surfaces have room for a chain and go through the same steps. The one without the
    // automatic flag must get no glGenerateMipmap.
    for (RenderSurfaceGLES* rendered : {&automatic, &manual})
    {
        framebuffers.Activate(Setup(rendered, nullptr));
        framebuffers.Prepare();
        s_Made.clear();
        const gl::Handle next = framebuffers.Activate(Setup(&other, nullptr));
        EXPECT_EQ(0u, Calls(generate)) << "nothing before the next bind";
        s_Made.clear();
        framebuffers.Prepare();
        EXPECT_EQ(rendered == &automatic ? 1u : 0u, Calls(generate)) << rendered->textureID;
        if (rendered == &automatic)
        {
            EXPECT_EQ(1u, Calls(bindAutomatic));
            // Generated after the other framebuffer is bound: never while it is drawn to.
            ASSERT_FALSE(s_Made.empty());
            EXPECT_EQ("glBindFramebuffer 36009 " + std::to_string(next.name), s_Made.front());
        }
    }
    // Leaving it again generates again; a surface destroyed before then has none made.
    framebuffers.Activate(Setup(&automatic, nullptr));
    framebuffers.Prepare();
    // The surface goes while it is still the active target, before leaving it could queue a chain.
    // Otherwise a deleted texture would be waiting in the queue.
    framebuffers.ReleaseFramebuffer(&automatic);
    s_Made.clear();
    framebuffers.Activate(Setup(&other, nullptr));
    framebuffers.Prepare();
    EXPECT_EQ(0u, Calls(generate));
    EXPECT_EQ(0u, framebuffers.GetMipmapQueue().GetCount());
    // The automatic surface is missing here because ReleaseFramebuffer has already destroyed it.
    gles::DestroyRenderSurface(&m_Api, &manual);
    gles::DestroyRenderSurface(&m_Api, &other);
}

// An offscreen texture may serve as the back buffer while the window still has its own framebuffer
// 0. Both kinds carry the backBuffer flag, so the flag alone must not lead to the same
// framebuffer.
TEST_F(RenderSurfaceGLESTest, TheWindowKeepsItsFramebufferBesideAnOffscreenBackBuffer)
{
    RenderSurfaceGLES offscreen = Surface(1500, true);
    gles::CreateColorRenderSurface(&m_Api, &offscreen, kRGBA8);
    // Set after the storage was made: this back buffer has a real texture, which the window's
    // surfaces below do not have.
    offscreen.backBuffer = true;
    GfxFramebufferGLES framebuffers(m_Api);
    framebuffers.SetBackBufferColorDepthSurface(&offscreen, nullptr);
    const gl::Handle backBuffer = framebuffers.GetDefaultFramebufferName();
    EXPECT_NE(0u, backBuffer.name);
    EXPECT_EQ(backBuffer, framebuffers.GetFramebufferNameFromColorAttachment(&offscreen));

    // The window's own surfaces have no storage: their setup is the window-system framebuffer.
    RenderSurfaceGLES windowColor, windowDepth;
    windowColor.colorSurface = windowColor.backBuffer = windowDepth.backBuffer = true;
    // The checks run once on the cache as it is and once after Invalidate. The window must still
    // resolve to 0 and the offscreen surface to the same handle as before, with no new framebuffer
    // made.
    for (bool invalidated : {false, true})
    {
        if (invalidated)
            framebuffers.Invalidate();
        framebuffers.Activate(Setup(&offscreen, nullptr));
        s_Made.clear();
        EXPECT_EQ(0u, framebuffers.GetFramebufferName(Setup(&windowColor, &windowDepth)).name) << invalidated;
        EXPECT_EQ(0u, Calls("glGenFramebuffers"));
        EXPECT_EQ(backBuffer, framebuffers.GetFramebufferNameFromColorAttachment(&offscreen)) << invalidated;
    }
    gles::DestroyRenderSurface(&m_Api, &offscreen);
}

TEST_F(RenderSurfaceGLESTest, AttachmentsGoToTheTargetTheCapsName)
{
    // Vivante GPUs with separate draw and read framebuffers attach to the draw framebuffer (36009);
    // everything else to GL_FRAMEBUFFER (36160).
    RenderSurfaceGLES color = Surface(1700, true);
    RenderSurfaceGLES depth = Surface(0, false);
    gles::CreateColorRenderSurface(&m_Api, &color, kRGBA8);
    gles::CreateDepthRenderSurface(&m_Api, &depth, kDepth24Stencil8);
    // 0 stands for no special target and leads to GL_FRAMEBUFFER; another value is used as it is.
    for (uint32_t target : {0u, uint32_t(GL_DRAW_FRAMEBUFFER)})
    {
        m_Gles.renderTargetCheckTarget = target;
        const std::string expected = std::to_string(target == 0 ? GL_FRAMEBUFFER : target);
        // Both rounds use the same setup, so a new cache is needed for the attachments to be made
        // again.
        GfxFramebufferGLES framebuffers(m_Api);
        s_Made.clear();
        framebuffers.GetFramebufferName(Setup(&color, &depth));
        EXPECT_EQ(1u, Calls("glFramebufferTexture2D " + expected + " 36064")) << target;
        EXPECT_EQ(1u, Calls("glFramebufferRenderbuffer " + expected + " 36096")) << target;
        EXPECT_EQ(1u, Calls("glFramebufferRenderbuffer " + expected + " 36128")) << target;
    }
    gles::DestroyRenderSurface(&m_Api, &color);
    gles::DestroyRenderSurface(&m_Api, &depth);
}
// A surface with the eye texture flag is offered to the VR device by its GL name. If the device
// accepts, no glTexImage2D follows; if it refuses, or the flag is missing, the surface code
// allocates the storage itself.
TEST_F(RenderSurfaceGLESTest, EyeTexturesTakeTheirStorageFromTheVRDeviceWhenItProvidesIt)
{
    surfacefake::EyeTextureDevice vr;
    // The device is a global and vr lives on this function's stack, so the old one has to be put
    // back at the end.
    IVRDevice* saved = GetIVRDevice();
    SetIVRDevice(&vr);
    struct Case
    {
        uint32_t flags;
        bool accept;
        bool offered;
        bool allocated;
    };
    const Case cases[] = {
        {kSurfaceVREyeTexture, true, true, false},
        {kSurfaceVREyeTexture, false, true, true},
        {0, true, false, true},
    };
    uint32_t id = 1800;
    for (const Case& c : cases)
    {
        // Assigning a new object empties the lists of the previous case but keeps the address that
        // was registered, so the device need not be set again.
        vr = surfacefake::EyeTextureDevice();
        vr.accept = c.accept;
        RenderSurfaceGLES eye = Surface(id++, true, 1, 2, c.flags);
        s_Made.clear();
        gles::CreateColorRenderSurface(&m_Api, &eye, kRGBA8);
        const GLESTexture* record = TextureIdMapGLES_Query(TextureID(eye.textureID));
        ASSERT_NE(nullptr, record);
        const uint32_t name = record->texture;
        EXPECT_EQ(c.offered ? std::vector<uint32_t>{name} : std::vector<uint32_t>{}, vr.offered) << c.flags;
        if (c.offered)
        {
            EXPECT_EQ(&eye, vr.offeredSurface);
        }
        EXPECT_EQ(c.allocated ? 1u : 0u, Calls("glTexImage2D")) << c.flags << " " << c.accept;
        // 10241 GL_TEXTURE_MIN_FILTER: the sampler is set either way.
        EXPECT_LE(1u, Calls("glTexParameteri 3553 10241")) << c.flags << " " << c.accept;
        gles::DestroyRenderSurface(&m_Api, &eye);
        // The release call goes to the device whenever the texture was offered, even if it refused
        // to provide storage in the second case.
        EXPECT_EQ(c.offered ? std::vector<uint32_t>{name} : std::vector<uint32_t>{}, vr.released);
        // The GL name is deleted once in each case, because the device's release call answers
        // false.
        EXPECT_EQ(1u, Calls("glDeleteTextures " + std::to_string(name)));
    }
    SetIVRDevice(saved);
}
} // namespace
} // namespace surfacefake
