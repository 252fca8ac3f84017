/*
 * Checks how the Linux player picks a framebuffer configuration, creates GLX contexts, drives the
 * GL wrapper and reports device events to plug-ins. The choice of configuration and the fallback
 * between versions are tested on plain data and fake GLX entry points, which need no display. The
 * GLXTest cases use real contexts on a private Xvfb server: a master context comes first, then a
 * main context or a device on top of it. Contexts, device, capabilities, arguments and entry
 * points are process-wide, so fixtures and tests put back what they change.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <type_traits>
#include <utility>
#include <vector>

#include "Platform/Linux/GraphicsContextLinux.h"
#include "Platform/Linux/Tests/GLTestWindow.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Platform/Linux/X11Window.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TavloInterfaces.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/DebugGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Plugins.h"
#include "Runtime/Player/QualitySettings.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// A configuration that would be acceptable by default; callers vary one property at a time. The
// number of sample buffers follows from the samples, and the fields not set here keep the defaults
// of FBConfigInfo.
FBConfigInfo Config(int id, int samples, int depth = 24, int stencil = 8, int doubleBuffer = 1)
{
    FBConfigInfo info;
    info.id = id;
    info.samples = samples;
    info.sampleBuffers = samples > 0 ? 1 : 0;
    info.depth = depth;
    info.stencil = stencil;
    info.doubleBuffer = doubleBuffer;
    return info;
}

TEST(FBConfigChoice, Table)
{
    // It has the four samples that the case below asks for, so only its caveat can make it lose.
    FBConfigInfo slow = Config(5, 4);
    slow.caveat = GLX_SLOW_CONFIG;
    struct Case
    {
        const char* name;
        std::vector<FBConfigInfo> configs;
        int requested;
        bool multisample;
        int winner;
    };
    // The winner is an index into the list, not an id: in the first row index 2 is the
    // configuration with id 3. The second row lists the same candidates in another order, so that
    // a result depending on which one is met first would show.
    const Case cases[] = {
        {"4 asked of 0, 2, 4, 8 takes 4", {Config(1, 0), Config(2, 2), Config(3, 4), Config(4, 8)}, 4, true, 2},
        {"8 first does not keep 8 over 4 asked", {Config(1, 0), Config(4, 8), Config(3, 4)}, 4, true, 2},
        {"0 asked never takes sample buffers", {Config(1, 0), Config(2, 2), Config(3, 4)}, 0, true, 0},
        {"1 asked never takes sample buffers", {Config(1, 0), Config(2, 4)}, 1, true, 0},
        {"without multisampling samples do not count", {Config(1, 0), Config(2, 2), Config(3, 4)}, 4, false, 0},
        {"slow configurations are skipped", {Config(1, 0), slow}, 4, true, 0},
        {"a 16-bit depth loses to 24", {Config(1, 0, 16), Config(2, 0, 24)}, 0, true, 1},
        {"no stencil loses to 8", {Config(1, 0, 24, 0), Config(2, 0, 24, 8)}, 0, true, 1},
        {"single-buffered loses", {Config(1, 0, 24, 8, 0), Config(2, 0, 24, 8, 1)}, 0, true, 1},
        {"equal candidates keep the first", {Config(1, 0), Config(2, 0)}, 0, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.winner, SelectFBConfig(c.configs, c.requested, c.multisample)) << c.name;
    // With no candidates there is no index to give, and the answer is -1.
    EXPECT_EQ(-1, SelectFBConfig({}, 4, true));
}

TEST(FBConfigChoice, LogBlock)
{
    FBConfigInfo info = Config(33, 4, 24, 8);
    info.bufferSize = 32;
    LogCapture log;
    LogFBConfig(info);
    EXPECT_EQ("\nSelecting FBConfig\nGLX_FBCONFIG_ID=33\nGLX_BUFFER_SIZE=32\nGLX_DOUBLEBUFFER=1\nGLX_RED_SIZE=8\n"
              "GLX_GREEN_SIZE=8\nGLX_BLUE_SIZE=8\nGLX_ALPHA_SIZE=8\nGLX_DEPTH_SIZE=24\nGLX_STENCIL_SIZE=8\n"
              "GLX_SAMPLES_ARB=4\nGLX_SAMPLE_BUFFERS_ARB=1\nGLX_STEREO=0\nGLX_CONFIG_CAVEAT=NONE\n\n",
              log.Text());
    // The known caveats end the block with an empty line. An unknown value prints neither a name
    // nor that empty line.
    const struct
    {
        int caveat;
        const char* line;
    } caveats[] = {{GLX_SLOW_CONFIG, "GLX_CONFIG_CAVEAT=SLOW\n\n"},
                   {GLX_NON_CONFORMANT_CONFIG, "GLX_CONFIG_CAVEAT=NON-CONFORMANT\n\n"},
                   {0x1234, "GLX_CONFIG_CAVEAT=\n"}};
    for (const auto& c : caveats)
    {
        info.caveat = c.caveat;
        log.Clear();
        LogFBConfig(info);
        const std::string text = log.Text();
        // Only the end of the block depends on the caveat, so only as many characters as the
        // expected line has are compared.
        EXPECT_EQ(c.line, text.substr(text.size() - strlen(c.line))) << c.caveat;
    }
}

// Records every context the code asks for and fails all but the versions it is told to grant.
struct FakeContexts
{
    static std::vector<std::pair<int, int>> asked;
    static std::vector<int> flags, profiles;
    static int grantMajor, grantMinor;
    static GLXContext Create(Display*, GLXFBConfig, GLXContext, Bool direct, const int* attributes)
    {
        EXPECT_TRUE(direct);
        int major = 0, minor = 0;
        // A GLX attribute list is a row of name and value pairs closed by None, hence the step of
        // two.
        for (const int* a = attributes; *a != None; a += 2)
        {
            if (a[0] == GLX_CONTEXT_MAJOR_VERSION_ARB)
                major = a[1];
            else if (a[0] == GLX_CONTEXT_MINOR_VERSION_ARB)
                minor = a[1];
            else if (a[0] == GLX_CONTEXT_FLAGS_ARB)
                flags.push_back(a[1]);
            else if (a[0] == GLX_CONTEXT_PROFILE_MASK_ARB)
                profiles.push_back(a[1]);
        }
        // Refused requests are recorded too, so the list shows the whole way down through the
        // versions.
        asked.emplace_back(major, minor);
        // The handle is only a non-null mark of success. There is no context behind it, so it must
        // not reach a real GLX call.
        return major == grantMajor && minor == grantMinor ? reinterpret_cast<GLXContext>(0x1000) : nullptr;
    }
    static std::vector<int> intervals;
    static int SwapInterval(int interval)
    {
        intervals.push_back(interval);
        return 0;
    }
};
std::vector<std::pair<int, int>> FakeContexts::asked;
std::vector<int> FakeContexts::flags, FakeContexts::profiles, FakeContexts::intervals;
int FakeContexts::grantMajor = 0, FakeContexts::grantMinor = 0;

class FakeGLXTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FakeContexts::asked.clear();
        FakeContexts::flags.clear();
        FakeContexts::profiles.clear();
        FakeContexts::intervals.clear();
        // From here on context creation and swap intervals go to the fakes; no display is needed,
        // and the tests can pass null for it.
        OverrideGLXEntryPoints(FakeContexts::Create, FakeContexts::SwapInterval);
    }
    void TearDown() override
    {
        // The entry points and the interval maximum outlive the fixture, so the fakes are taken
        // out again before another test makes a real context.
        OverrideGLXEntryPoints(nullptr, nullptr);
        GetGraphicsCaps().maxVSyncInterval = 0;
    }
};

TEST_F(FakeGLXTest, ContextLevelsFallBackToThreeTwo)
{
    // No version asked for has the major number 9, so every request is refused and the search runs
    // to its end.
    FakeContexts::grantMajor = 9; // nothing is granted
    EXPECT_EQ(nullptr, CreateGLXContext(7, nullptr, nullptr));
    // Level 7 starts at 4.0 and goes down one version at a time to 3.2. The flags and profiles
    // below hold three entries because each attempt must ask again for a forward-compatible core
    // context.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{4, 0}, {3, 3}, {3, 2}}), FakeContexts::asked);
    EXPECT_EQ(std::vector<int>(3, GLX_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB), FakeContexts::flags);
    EXPECT_EQ(std::vector<int>(3, GLX_CONTEXT_CORE_PROFILE_BIT_ARB), FakeContexts::profiles);

    FakeContexts::asked.clear();
    // Level 4 lies below 3.2, the lowest version tried, so creation fails without a single
    // request.
    EXPECT_EQ(nullptr, CreateGLXContext(4, nullptr, nullptr));
    EXPECT_TRUE(FakeContexts::asked.empty());

    FakeContexts::asked.clear();
    FakeContexts::grantMajor = 3;
    FakeContexts::grantMinor = 3;
    EXPECT_NE(nullptr, CreateGLXContext(12, nullptr, nullptr));
    // Level 12 is 4.5 and each refusal goes one level down: 4.5, 4.4, 4.3, 4.2, 4.1, 4.0 and 3.3
    // make seven requests and end at level 6.
    EXPECT_EQ(7u, FakeContexts::asked.size()); // 4.5 down to 3.3
    EXPECT_EQ(std::make_pair(4, 5), FakeContexts::asked.front());
    const int saved = g_ForcedGLLevel;
    // With 0 no level is forced, and the level of the context just created counts. Any other value
    // takes precedence over it, as the 9 below shows.
    g_ForcedGLLevel = 0;
    EXPECT_EQ(6, GetRequestedDeviceLevel()); // the level made last
    g_ForcedGLLevel = 9;
    EXPECT_EQ(9, GetRequestedDeviceLevel());
    g_ForcedGLLevel = saved;
}

// Context handles are typed: neither a bare record pointer nor a handle of another kind becomes one.
static_assert(!std::is_convertible_v<GraphicsContextGL*, GraphicsContextHandle>);
static_assert(!std::is_convertible_v<ComputeProgramHandle, GraphicsContextHandle>);
// Null must still convert, since code passes nullptr where a handle is expected, as the next test
// does.
static_assert(std::is_convertible_v<std::nullptr_t, GraphicsContextHandle>);

TEST_F(FakeGLXTest, SwapIntervalIsClampedToTheCapsMaximum)
{
    // The record is empty because the fake swap function needs no context. The handle points at
    // this local, so it is good only within the test.
    GraphicsContextGL context = {nullptr, 0, nullptr, 0};
    GetGraphicsCaps().maxVSyncInterval = 4;
    const GraphicsContextHandle handle(&context);
    SetSyncToVBL(handle, 10);
    SetSyncToVBL(handle, 1);
    SetSyncToVBL(nullptr, 2);
    GetGraphicsCaps().maxVSyncInterval = 0;
    SetSyncToVBL(handle, 3);
    // With a maximum of 4, the request for 10 becomes 4 and 1 stays as it is. The null handle
    // makes no call at all, which is why 2 is missing. With a maximum of 0, the request for 3
    // becomes 0.
    EXPECT_EQ((std::vector<int>{4, 1, 0}), FakeContexts::intervals);
}

TEST(GLXContexts, NoCurrentContextIsDeadDead)
{
    // Having no context is reported by this fixed value and not by 0, so callers cannot test the
    // result as a boolean.
    EXPECT_EQ(0xdeaddeaddeaddeadull, gl::GetCurrentContext());
}

// Real contexts on Xvfb's software renderer.
class GLXTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!XvfbServer::IsAvailable())
            GTEST_SKIP() << "Xvfb is not installed";
        // Taken before any context or device exists, so that TearDown can put back the values from
        // before the test.
        m_SavedCaps = GetGraphicsCaps();
        std::string reason;
        ASSERT_TRUE(m_Server.Start(320, 240, false, &reason)) << reason;
        ASSERT_TRUE(OpenGLTestWindow(m_Server, "GL", 64, 32, m_Display, m_Visual, m_Window));
    }
    void TearDown() override
    {
        // Contexts and device go before the display, because they were created on its connection.
        CleanupMasterContext();
        SetMainGraphicsContext(nullptr);
        if (IsGfxDevice())
            DestroyGfxDevice();
        // The callback table is global; an entry left in it could be called by a later test after
        // the device is gone.
        gPlayerLoopCallbacks.PreLateUpdateEndGraphicsJobsLate = nullptr;
        CloseGLTestDisplay(m_Display, m_Visual);
        // A device a test made filled in the capabilities, which outlive it.
        GetGraphicsCaps() = m_SavedCaps;
    }

    LogCapture m_SetUpLog; // the configuration block is not what these tests look at
    GraphicsCaps m_SavedCaps;
    XvfbServer m_Server;
    Display* m_Display = nullptr;
    XVisualInfo* m_Visual = nullptr;
    Window m_Window = 0;
};

TEST_F(GLXTest, MasterAndSharedMainClearSwapAndReadBack)
{
    LogCapture log;
    CreateMasterGraphicsContext(12, m_Display, m_Window);
    ASSERT_TRUE(IsMasterGraphicsContextValid());
    // The master may get less than the level 12 asked for. The main context is then requested at
    // the level the master reached, not at 12 again.
    EXPECT_GE(GetMasterContextLevel(), 5);
    GraphicsContextHandle main = CreateGraphicsContext(GetMasterContextLevel(), m_Display, m_Window, true);
    ASSERT_NE(nullptr, main);
    // Sharing objects does not mean sharing the context: the two records must hold different GLX
    // contexts.
    EXPECT_NE(GetGraphicsContextGL(GetMasterGraphicsContext())->context, GetGraphicsContextGL(main)->context);
    EXPECT_EQ(0xdeaddeaddeaddeadull, gl::GetCurrentContext()); // creation makes nothing current
    SetMainGraphicsContext(main);
    // Activation binds the context to its window on this thread. The device below needs a current
    // context to issue its GL calls.
    ASSERT_TRUE(ActivateMainContextGL());
    EXPECT_EQ(uint64_t(reinterpret_cast<uintptr_t>(GetGraphicsContextGL(main)->context)), gl::GetCurrentContext());
    const GraphicsContextGL current = GetCurrentGraphicsContext();
    EXPECT_EQ(m_Window, current.drawable);

    GfxDevice* device = CreateRealGfxDevice(kGfxRendererOpenGLCore, false);
    ASSERT_NE(nullptr, device);
    // From here the device is the global one, and TearDown destroys it through that.
    SetGfxDevice(device);
    const float red[4] = {1, 0, 0, 1};
    device->SetViewport(RectInt(0, 0, 64, 32));
    device->Clear(1, red, 1.0f, 0);
    // After a swap the contents of the back buffer are undefined, so the window is cleared again
    // before it is read.
    ContextGLES::Present();
    device->Clear(1, red, 1.0f, 0);
    std::vector<uint8_t> pixels(64 * 32 * 4);
    ASSERT_TRUE(device->CaptureScreenshot(0, 0, 64, 32, pixels.data()));
    // Four bytes a pixel, red first: the step of 4 looks at the red byte of each of the 64 x 32
    // pixels.
    for (size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_EQ(0xFFu, pixels[i]) << i;
    EXPECT_EQ(0u, pixels[1]);
    EXPECT_NE(std::string::npos, log.Text().find("Renderer: ")) << log.Text();

    // Without a main context of its own the main handle goes back to the master, so it never
    // points at the destroyed record.
    DestroyMainContextGL();
    EXPECT_EQ(GetMasterGraphicsContext(), GetMainGraphicsContext());
}

TEST_F(GLXTest, TheWrapperComesUpOnTheSoftwareDriverAndItsCacheMatchesGL)
{
    // The capability records are process-wide: later tests start from what they were.
    struct RestoreCaps
    {
        GraphicsCaps caps = GetGraphicsCaps();
        // A destructor does this because a failing ASSERT returns from the middle of the test. The
        // GLES record is not saved but set back to its defaults.
        ~RestoreCaps()
        {
            GetGraphicsCaps() = caps;
            g_GraphicsCapsGLES = GraphicsCapsGLES();
        }
    } restore;
    LogCapture log;
    CreateMasterGraphicsContext(12, m_Display, m_Window);
    ASSERT_TRUE(IsMasterGraphicsContextValid());
    // The master serves as the main context here, so a single context receives all the calls
    // below.
    SetMainGraphicsContext(GetMasterGraphicsContext());
    ASSERT_TRUE(ActivateMainContextGL());
    // Passed in as the level wanted and read afterwards as the level reached. By the numbering of
    // the fallback test, the 10 required below is 4.3.
    int level = 12;
    ASSERT_TRUE(gGL.Init(level));
    EXPECT_GE(level, 10) << log.Text(); // the software driver offers 4.5 core
    EXPECT_EQ(level, g_GraphicsCapsGLES.deviceLevel);
    EXPECT_TRUE(g_GraphicsCapsGLES.isDesktopGL);
    EXPECT_TRUE(GetGraphicsCaps().usesOpenGLTextureCoords);
    EXPECT_NE(std::string::npos, log.Text().find("GLES:     0\n")) << log.Text();
    EXPECT_NE(std::string::npos, log.Text().find("\nGL_ARB_")) << log.Text(); // one extension per line
    // Level 9 is 4.2, where texture storage became part of core GL; below that the extension has
    // to provide it. The loop over formats relies on it.
    EXPECT_TRUE(gGL.QueryExtension("GL_ARB_texture_storage") || level >= 9);
    // The list starts with a space, so the first name has one in front of it like all the others.
    EXPECT_EQ(' ', gGL.GetExtensionString()[0]);
    ASSERT_EQ(3, g_GraphicsCapsGLES.supportedProgramTypeCount);
    EXPECT_EQ(6, g_GraphicsCapsGLES.supportedProgramTypes[0]);
    EXPECT_EQ(7, g_GraphicsCapsGLES.supportedProgramTypes[1]);
    EXPECT_EQ(8, g_GraphicsCapsGLES.supportedProgramTypes[2]);
    // The probed render-texture formats agree with what GL itself says of such a framebuffer.
    for (int format : {0, 2, 11, 12, 13, 14, 15, 22})
    {
        // Each format gets a small texture of its own as the only colour attachment, so
        // completeness depends on that format alone.
        const gl::FormatDesc& desc = gGL.Translate().GetFormatDescRT(format, 0);
        GLuint texture = 0, framebuffer = 0;
        gGL.glGenTextures(1, &texture);
        gGL.glBindTexture(GL_TEXTURE_2D, texture);
        gGL.glTexStorage2D(GL_TEXTURE_2D, 1, desc.internalFormat, 16, 16);
        gGL.glGenFramebuffers(1, &framebuffer);
        gGL.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gGL.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        const bool complete = gGL.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // The default framebuffer is bound again before the names are deleted, so that the next
        // round starts without this attachment.
        gGL.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gGL.glDeleteFramebuffers(1, &framebuffer);
        gGL.glDeleteTextures(1, &texture);
        EXPECT_EQ(complete, GetGraphicsCaps().supportsRenderTextureFormat[format]) << format;
        EXPECT_TRUE(complete) << format; // the software driver renders to every one of them
    }

    // The loop bound textures and framebuffers with direct gl calls that the cache did not see.
    // Invalidating it lets the cached calls below start from a known state, with name 0 of this
    // context for both framebuffers.
    gGL.Invalidate(gl::Handle{0, gGL.GetContext()}, gl::Handle{0, gGL.GetContext()});
    // The check returns true when GL has no error pending, so this also shows that none of the
    // calls before it left one.
    EXPECT_TRUE(CheckErrorGLES(&gGL, "Invalidate", "", 0)) << log.Text();
    GLuint texture = 0;
    gGL.glGenTextures(1, &texture);
    gGL.BindTexture(2, texture, 2);
    // GL reports the texture binding of the active unit only, so this and the next check together
    // show that the texture went to unit 2.
    EXPECT_EQ(int(texture), gGL.Get(GL_TEXTURE_BINDING_2D));
    EXPECT_EQ(GL_TEXTURE2, gGL.Get(GL_ACTIVE_TEXTURE));
    gGL.Enable(gl::kScissorTest);
    EXPECT_EQ(GL_TRUE, gGL.glIsEnabled(GL_SCISSOR_TEST));
    gGL.Disable(gl::kScissorTest);

    // The diagnostic checks agree with GL while every change goes through the cache, and each
    // finds a change made behind the cache's back.
    const DebugGLES& debug = *gGL.GetDebug();
    GLuint sampler = 0, buffer = 0;
    gGL.glGenSamplers(1, &sampler);
    gGL.glGenBuffers(1, &buffer);
    // Values other than the defaults are set through the cache, so that a check comparing only
    // against zero could not pass.
    gGL.BindSampler(3, sampler);
    gGL.BindArrayBuffer(buffer);
    gGL.BindUniformBuffer(2, buffer);
    gGL.SetCullMode(gl::kCullFront);
    // The order of the results matters: program, active texture, cull mode, framebuffers,
    // samplers, buffers. The expected lists below are read by these positions.
    const auto all = [&]
    {
        return std::vector<bool>{debug.ProgramBinding(), debug.ActiveTexture(),       debug.CullMode(),
                                 debug.FramebufferBindings(), debug.SamplerBindings(), debug.BufferBindings()};
    };
    EXPECT_EQ(std::vector<bool>(6, true), all());
    EXPECT_EQ(GL_TEXTURE2, gGL.Get(GL_ACTIVE_TEXTURE)) << "the sampler check restores the unit";
    // The cache still holds unit 2 and front culling while GL now has unit 5 and back culling.
    // Only the second and third checks may fail.
    gGL.glActiveTexture(GL_TEXTURE5);
    gGL.glCullFace(GL_BACK);
    EXPECT_EQ((std::vector<bool>{true, false, false, true, true, true}), all());
    // The first two values are put back directly, so the cache is right about them again. Then the
    // sampler and the uniform buffer are unbound behind its back, which must fail the last two
    // checks and no others.
    gGL.glActiveTexture(GL_TEXTURE2);
    gGL.glCullFace(GL_FRONT);
    gGL.glBindSampler(3, 0);
    gGL.glBindBufferBase(GL_UNIFORM_BUFFER, 2, 0);
    EXPECT_EQ((std::vector<bool>{true, true, true, true, false, false}), all());
    // Setting these through the cache brings both sides to zero, and all six checks agree again.
    gGL.BindSampler(3, 0);
    gGL.BindUniformBuffer(2, 0);
    gGL.BindArrayBuffer(0);
    gGL.SetCullMode(gl::kCullOff);
    EXPECT_EQ(std::vector<bool>(6, true), all());
    const GLuint shader = gGL.glCreateShader(GL_VERTEX_SHADER);
    // True means that the shader is not marked for deletion.
    EXPECT_TRUE(debug.ShaderDeleteStatus(shader));
    gGL.glDeleteShader(shader);

    // A program draws only with an array of the right kind behind each of its attributes.
    const char* vertex = "#version 330\nin vec4 pos;\nin ivec2 idx;\nflat out ivec2 v;\n"
                         "void main() { v = idx; gl_Position = pos; }\n";
    // Both inputs have an effect on the output: pos gives the position and idx reaches the colour
    // through v. Otherwise the linker could drop one, and its location would be -1.
    const char* fragment = "#version 330\nflat in ivec2 v;\nout vec4 c;\nvoid main() { c = vec4(v, 0, 1); }\n";
    const GLuint program = gGL.glCreateProgram();
    for (const auto& stage : {std::make_pair(GLenum(GL_VERTEX_SHADER), vertex),
                              std::make_pair(GLenum(GL_FRAGMENT_SHADER), fragment)})
    {
        const GLuint part = gGL.glCreateShader(stage.first);
        gGL.glShaderSource(part, 1, &stage.second, nullptr);
        gGL.glCompileShader(part);
        gGL.glAttachShader(program, part);
        // Deleting an attached shader only marks it. It stays alive as long as the program holds
        // it, so nothing has to be released separately later.
        gGL.glDeleteShader(part);
    }
    gGL.glLinkProgram(program);
    GLint linked = 0;
    gGL.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(GL_TRUE, linked);
    // Bound through the wrapper, so that the cached program and the one in GL are the same for the
    // check that follows.
    gGL.BindProgram(program, false);
    EXPECT_TRUE(debug.ProgramBinding());
    EXPECT_TRUE(debug.ProgramDeleteStatus(program));
    const GLint pos = gGL.glGetAttribLocation(program, "pos"), idx = gGL.glGetAttribLocation(program, "idx");
    ASSERT_GE(pos, 0);
    ASSERT_GE(idx, 0);
    GLuint vertexArray = 0; // core contexts keep arrays in a vertex array object only
    gGL.glGenVertexArrays(1, &vertexArray);
    gGL.glBindVertexArray(vertexArray);
    EXPECT_FALSE(debug.ProgramStatus()) << "no arrays enabled";
    // An attribute pointer takes the buffer bound at the time of the call, so the buffer has to be
    // bound before the two pointer calls.
    gGL.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gGL.glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    gGL.glEnableVertexAttribArray(GLuint(pos));
    gGL.glVertexAttribPointer(GLuint(pos), 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    gGL.glEnableVertexAttribArray(GLuint(idx));
    gGL.glVertexAttribIPointer(GLuint(idx), 2, GL_SHORT, 0, nullptr);
    EXPECT_TRUE(debug.ProgramStatus()) << log.Text();
    // The same data and the same enabled array, but this call has GL convert the shorts to floats.
    // The input no longer gets the kind it declares.
    gGL.glVertexAttribPointer(GLuint(idx), 2, GL_SHORT, GL_FALSE, 0, nullptr);
    EXPECT_FALSE(debug.ProgramStatus()) << "an integer input fed by a float array";
    gGL.glDisableVertexAttribArray(GLuint(pos));
    gGL.glDisableVertexAttribArray(GLuint(idx));
    // The cache has held 0 for the array buffer since the calls above, so unbinding directly
    // brings GL back in line with it.
    gGL.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gGL.glBindVertexArray(0);
    gGL.glDeleteVertexArrays(1, &vertexArray);
    gGL.glDeleteProgram(program);
    EXPECT_FALSE(debug.ProgramDeleteStatus(program)) << "still bound, so only flagged";
    // Once the program is no longer in use, GL carries out the pending deletion.
    gGL.BindProgram(0, false);

    gGL.glDeleteSamplers(1, &sampler);
    gGL.glDeleteBuffers(1, &buffer);
    EXPECT_TRUE(CheckErrorGLES(&gGL, "Checks", "", 0)) << log.Text();

    // A framebuffer name of another context reaches GL as an invalid name, which GL rejects.
    log.Clear();
    // The handle carries a context number that is not the current one, so its name 1 must not be
    // used as if it belonged here.
    gGL.BindFramebuffer(gl::kDrawFramebuffer, gl::Handle{1, gGL.GetContext() + 1});
    EXPECT_FALSE(CheckErrorGLES(&gGL, "P", "", 0));
    EXPECT_NE(std::string::npos, log.Text().find("P: GL_INVALID_OPERATION: Operation illegal in current state"))
        << log.Text();
    // The default framebuffer of this context is bound again through the wrapper, so the rejected
    // handle does not stay behind as the current one.
    gGL.BindFramebuffer(gl::kDrawFramebuffer, gl::Handle{0, gGL.GetContext()});
    gGL.glDeleteTextures(1, &texture);
}

TEST_F(GLXTest, DestroyingTheMasterReportsItAndLeavesNoDanglingHandle)
{
    CreateMasterGraphicsContext(12, m_Display, m_Window);
    ASSERT_TRUE(IsMasterGraphicsContextValid());
    // A copy of the handle; the global master and main handles refer to the same record.
    GraphicsContextHandle master = GetMasterGraphicsContext();
    SetMainGraphicsContext(master);
    LogCapture log;
    DestroyContextGL(master);
    // The handle is taken by reference and cleared, so the caller is not left with a pointer to
    // the freed record.
    EXPECT_EQ(nullptr, master);
    ASSERT_EQ(1u, log.Count());
    // The expected text is 44 characters long, so only the failed condition is compared and not
    // what the log adds after it.
    EXPECT_EQ("GetMasterGraphicsContext () == contextHandle", log.Lines()[0].text.substr(0, 44));
    // Fault: the master handle kept pointing at the freed record.
    EXPECT_FALSE(IsMasterGraphicsContextValid());
    // The main handle referred to the same record, so it has to be cleared along with the master.
    EXPECT_EQ(nullptr, GetMainGraphicsContext());
    CleanupMasterContext(); // nothing left to free twice
}

TEST_F(GLXTest, StereoFallsBackToAMonoConfiguration)
{
    // The arguments are kept by pointer, past this test: static, not on the stack.
    static const char* arguments[] = {"Lumbrel", "-enable-stereoscopic3d"};
    SetupArgv(2, arguments);
    LogCapture log;
    // Passed in as the number of samples wanted and overwritten with the number the chosen
    // configuration has.
    int samples = 4;
    XVisualInfo* visual = ChooseGLXFBConfig(m_Display, &samples);
    static const char* none[] = {"Lumbrel"};
    // The arguments are replaced before the first ASSERT, so that a failure cannot leave the
    // stereo switch on for later tests.
    SetupArgv(1, none);
    ASSERT_NE(nullptr, visual); // the server has no stereo configurations
    // The visual was allocated by Xlib and belongs to the caller, who has to release it with
    // XFree.
    XFree(visual);
    // Position 0 means that the log begins with the fallback message and that the block of the
    // mono configuration follows it directly.
    EXPECT_EQ(0u, log.Text().find("Suitable stereoscopic framebuffer config not found, falling back to "
                                  "non-stereoscopic\n\nSelecting FBConfig\n"))
        << log.Text();
    EXPECT_NE(std::string::npos, log.Text().find("GLX_STEREO=0\n"));
    EXPECT_FALSE(IsChosenFBConfigStereo());
    EXPECT_EQ(0, samples); // no device yet: multisampling is not known to work
}

TEST_F(GLXTest, BatchModeMakesNoContextsAndActivationFailuresAreLogged)
{
    // The switch is global. It goes off again before the second half, so the failures there come
    // from missing contexts and not from batch mode.
    SetGraphicsBatchMode(true);
    CreateMasterGraphicsContext(12, m_Display, m_Window);
    EXPECT_FALSE(IsMasterGraphicsContextValid());
    // Null is an expected result in batch mode, so callers have to be ready for it even with a
    // good display and window.
    EXPECT_EQ(nullptr, CreateGraphicsContext(12, m_Display, m_Window, true));
    SetGraphicsBatchMode(false);

    LogCapture log;
    // Fault: activating a missing master reported nothing to the caller.
    EXPECT_FALSE(ActivateMasterContextGL());
    EXPECT_NE(std::string::npos, log.Text().find("!ctx.IsValid()")) << log.Text();
    EXPECT_FALSE(ActivateMainContextGL());
}
} // namespace

namespace
{
// The test plug-in's record of what the engine called.
struct TestPluginRecord
{
    void* library;
    // Looks the function up by name and calls it. The name must be one the library exports, with
    // no parameters and this return type, since the cast checks neither.
    int Int(const char* function) const { return reinterpret_cast<int (*)()>(dlsym(library, function))(); }
    void* Pointer(const char* function) const { return reinterpret_cast<void* (*)()>(dlsym(library, function))(); }
};

// The marker callback is a plain function that receives only the event number, so what it records
// has to be kept outside the test.
std::vector<int> s_MarkerCallbackEvents;
void RecordMarkerCallback(int eventID)
{
    s_MarkerCallbackEvents.push_back(eventID);
}
} // namespace

TEST_F(GLXTest, TheGLDeviceTellsPlugInsOfItsStartAndEndAndPassesThemItsMarkers)
{
    // The test holds its own handle to the library, because it reads the plug-in's counters by
    // symbol name throughout.
    void* library = dlopen(TAVLO_TEST_PLUGIN_DIR "/libPluginA.so", RTLD_NOW);
    ASSERT_NE(nullptr, library) << dlerror();
    TavloPluginFunctions functions;
    functions.setGraphicsDeviceFunc =
        reinterpret_cast<TavloSetGraphicsDeviceFunc>(LoadPluginFunction(library, "TavloSetGraphicsDevice"));
    functions.renderEventFunc = reinterpret_cast<TavloRenderEventFunc>(LoadPluginFunction(library, "TavloRenderEvent"));
    // Registered before the device exists, so that the plug-in is there to receive the initialize
    // event.
    RegisterPlugin(library, functions);
    const TestPluginRecord plugin{library};
    EXPECT_EQ(0, plugin.Int("TestPluginDeviceEvents")); // no device yet

    CreateMasterGraphicsContext(12, m_Display, m_Window);
    ASSERT_TRUE(IsMasterGraphicsContextValid());
    GfxDevice* device = CreateRealGfxDevice(kGfxRendererOpenGLCore, false);
    ASSERT_NE(nullptr, device);
    SetGfxDevice(device);
    // Exactly one event: creating the device and making it the global one must not announce it
    // twice.
    EXPECT_EQ(1, plugin.Int("TestPluginDeviceEvents"));
    EXPECT_EQ(kTavloGfxDeviceEventInitialize, plugin.Int("TestPluginLastEventType"));
    EXPECT_EQ(kGfxRendererOpenGLCore, plugin.Int("TestPluginLastRenderer"));
    EXPECT_EQ(nullptr, plugin.Pointer("TestPluginLastDevice")); // GL has no device object
    EXPECT_EQ(kGfxRendererOpenGLCore, GetTavloGraphicsRenderer());

    device->InsertCustomMarker(7);
    EXPECT_EQ(1, plugin.Int("TestPluginRenderEvents"));
    EXPECT_EQ(7, plugin.Int("TestPluginLastRenderEvent"));
    // The list outlives a single run of the test, so it is emptied before the one event expected
    // in it.
    s_MarkerCallbackEvents.clear();
    device->InsertCustomMarkerCallback(&RecordMarkerCallback, 9);
    EXPECT_EQ(std::vector<int>{9}, s_MarkerCallbackEvents);
    EXPECT_EQ(1, plugin.Int("TestPluginRenderEvents")); // the callback form reaches only its function

    // The plug-in is still registered here, so it can receive the shutdown event. The count goes
    // from 1 to 2.
    DestroyGfxDevice();
    EXPECT_EQ(2, plugin.Int("TestPluginDeviceEvents"));
    EXPECT_EQ(kTavloGfxDeviceEventShutdown, plugin.Int("TestPluginLastEventType"));
    EXPECT_EQ(kGfxRendererOpenGLCore, plugin.Int("TestPluginLastRenderer"));
    // The plug-in is unregistered only after its counters have been read and the device is gone.
    // The library is closed last, since its functions could be called until then.
    UnloadAllPlugins();
    dlclose(library);
}

namespace
{
// The sample count that windows and contexts ask for is the current quality level's.
class QualityAntiAliasingTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        // The settings object belongs to the fixture. It is not yet the registered manager, which
        // lets the test look at the state without one first.
        m_Quality = static_cast<QualitySettings*>(
            Object::Produce(TypeOf<QualitySettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    void TearDown() override
    {
        // The registration is taken back before the object is destroyed, so the manager context
        // never points at a freed object. Both steps need the engine, so its own teardown comes
        // last.
        SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        DestroySingleObject(m_Quality);
        RuntimeStartupTest::TearDown();
    }
    QualitySettings* m_Quality = nullptr;
};
} // namespace

TEST_F(QualityAntiAliasingTest, FollowsTheCurrentLevelAndIsZeroWithoutOne)
{
    EXPECT_EQ(0, GetQualityAntiAliasing()); // nothing loaded
    // A reference to the table itself, not a copy: the changes below take effect in the settings
    // at once.
    std::vector<QualitySetting>& levels = m_Quality->GetQualitySettingsTable();
    levels.assign(3, QualitySetting());
    levels[0].antiAliasing = 0;
    levels[1].antiAliasing = 4;
    levels[2].antiAliasing = 8;
    // Sets the index alone. The object becomes visible to the query only with the registration on
    // the next line, when level 1 gives 4.
    m_Quality->SetCurrentIndexRaw(1);
    SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality);
    EXPECT_EQ(4, GetQualityAntiAliasing());
    m_Quality->SetCurrentIndexRaw(2);
    EXPECT_EQ(8, GetQualityAntiAliasing());
    m_Quality->SetCurrentIndexRaw(0);
    EXPECT_EQ(0, GetQualityAntiAliasing());
    // The current index is still 0, which is now out of range, so the query has to check the size
    // of the table before it reads a level.
    levels.clear(); // an empty table asks for nothing
    EXPECT_EQ(0, GetQualityAntiAliasing());
}
