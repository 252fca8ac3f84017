/*
 * Runs the OpenGL graphics device in a real context on a virtual X server and checks what it did
 * by querying GL as well as the device's own records. The base fixture brings up server, window
 * and master context; a test that needs a device then starts one at the level it wants, and
 * teardown takes device, contexts and display down in that order. A derived fixture adds a 16x16
 * render target cleared to a known colour for the tests that read pixels back. Tests steer the
 * device by editing the process-wide capability records, which teardown rewrites, so a test should
 * make such edits only after its device is up.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Linux/GraphicsContextLinux.h"
#include "Platform/Linux/Tests/GLTestWindow.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Platform/Linux/X11Window.h"
#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BlitFramebufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateObjectsGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateSetsGLES.h"
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GlslParamsGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsContextGL.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The GL device's render state on Xvfb's software renderer, read back from GL itself.
class GfxDeviceGLESStateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!XvfbServer::IsAvailable())
            GTEST_SKIP() << "Xvfb is not installed";
        // The copy is taken before the reset below, so that TearDown can hand the earlier values
        // back to whatever runs next in this process.
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps() = GraphicsCaps(); // as a fresh runtime has them, whatever device ran before
        std::string reason;
        ASSERT_TRUE(m_Server.Start(320, 240, false, &reason)) << reason;
        // The window needs the running server, and the context below needs the window and its
        // display connection, so these steps cannot change places. The visual is kept because
        // TearDown passes it on when the display is closed.
        ASSERT_TRUE(OpenGLTestWindow(m_Server, "GL", 64, 32, m_Display, m_Visual, m_Window));
        // Level 12 is the one whose name is "OpenGL 4.5", as the level name test and the creation
        // log line both expect.
        CreateMasterGraphicsContext(12, m_Display, m_Window);
        ASSERT_TRUE(IsMasterGraphicsContextValid());
        // The main context is a handle of its own that has to be pointed at the master; the
        // activation below goes by that handle, so it must come second.
        SetMainGraphicsContext(GetMasterGraphicsContext());
        ASSERT_TRUE(ActivateMainContextGL());
    }
    // Creates a device for the renderer and installs it as the process's current one, which is how
    // TearDown finds it. On failure m_Device is null and nothing is installed, so callers assert
    // on m_Device before using it.
    void StartDevice(int renderer)
    {
        // The cast is unchecked: the renderer passed in has to be one of the GL ones.
        m_Device = static_cast<GfxDeviceGLES*>(CreateRealGfxDevice(renderer, false));
        if (m_Device != nullptr)
            SetGfxDevice(m_Device);
    }
    // Undoes SetUp from the inside out: the device goes while its context still exists, the
    // context while the display is still open. The capability records are rewritten last, when no
    // device is left to read them. googletest also runs this after a SetUp that was skipped or
    // failed.
    void TearDown() override
    {
        // A test may have destroyed its device already or never have started one.
        if (IsGfxDevice())
            DestroyGfxDevice();
        CleanupMasterContext();
        SetMainGraphicsContext(nullptr);
        CloseGLTestDisplay(m_Display, m_Visual);
        GetGraphicsCaps() = m_SavedCaps;
        // Unlike the general capabilities these are not saved but set to their defaults, so a flag
        // forced by a test, such as requireClearAlpha, does not reach the next one.
        g_GraphicsCapsGLES = GraphicsCapsGLES();
    }
    // Describes plain replacement on every target: source factor one, destination factor left at
    // zero by the initialiser. The device can leave GL blending off for it; tests that want
    // blending on set dstBlend to 1 on the result. The mask has red as 8, green 4, blue 2 and
    // alpha 1.
    static GfxBlendState OpaqueBlend(uint8_t mask)
    {
        GfxBlendState blend = {};
        for (GfxBlendState::RenderTarget& target : blend.renderTarget)
        {
            target.writeMask = mask;
            target.srcBlend = 1; // one
            target.srcBlendAlpha = 1;
        }
        return blend;
    }
    // Packs GL's four write flags, which come in the order red, green, blue, alpha, into the bit
    // layout of writeMask. With red and alpha writable the result is 8 + 1 = 9, directly
    // comparable with the mask given to OpaqueBlend.
    static unsigned AppliedColorMask()
    {
        GLboolean mask[4] = {};
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        return (mask[0] ? 8u : 0u) | (mask[1] ? 4u : 0u) | (mask[2] ? 2u : 0u) | (mask[3] ? 1u : 0u);
    }
    // A query GL rejects leaves the variable untouched, so the start value of -1 shows up in the
    // failure instead of a plausible 0.
    static int GetInt(GLenum name)
    {
        GLint value = -1;
        glGetIntegerv(name, &value);
        return value;
    }
    // Starts from -1 for the same reason as GetInt.
    static float GetFloat(GLenum name)
    {
        GLfloat value = -1.0f;
        glGetFloatv(name, &value);
        return value;
    }

    // Being the first member, it is built before the server object and destroyed after it.
    LogCapture m_SetUpLog;
    // The capabilities as they were on entry, written back at the end of TearDown.
    GraphicsCaps m_SavedCaps;
    XvfbServer m_Server;
    Display* m_Display = nullptr;
    XVisualInfo* m_Visual = nullptr;
    Window m_Window = 0;
    // Does not own the device: DestroyGfxDevice ends its life through the global. A test that
    // calls it early must set this to null itself.
    GfxDeviceGLES* m_Device = nullptr;
};

// Three devices are created and destroyed in turn within one fixture, so this also shows that a
// destroyed device leaves the process ready for the next one.
TEST_F(GfxDeviceGLESStateTest, EveryLevelStartsAsItsRendererAndNamesItsContext)
{
    // ES levels gave no device at all, and the context handle was printed through an int.
    const struct
    {
        int renderer;
        GfxDeviceRenderer expected;
    } cases[] = {{kGfxRendererOpenGLCore, kGfxRendererOpenGLCore},
                 {kGfxRendererOpenGLES3x, kGfxRendererOpenGLES3x},
                 {kGfxRendererOpenGLES20, kGfxRendererOpenGLES20}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.renderer);
        // The line looked for is written while the device is created, so the capture has to be in
        // place before StartDevice.
        LogCapture log;
        StartDevice(c.renderer);
        ASSERT_NE(nullptr, m_Device);
        EXPECT_EQ(c.expected, m_Device->GetRenderer());
        if (c.renderer == kGfxRendererOpenGLCore)
        {
            // The number is formatted from the handle's own type, so a handle cut down to fewer
            // bits on its way into the log would not match.
            const std::string expected =
                "OPENGL LOG: Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5> ; Context handle " +
                std::to_string(gGL.GetContext()) + "\n";
            EXPECT_NE(std::string::npos, log.Text().find(expected)) << log.Text();
        }
        // The device must be gone before the next round installs another, and the pointer is
        // cleared so that it does not outlive the object.
        DestroyGfxDevice();
        m_Device = nullptr;
    }
}

// Compares against the driver's own answer, since the limit differs between drivers. The floor of
// six is what the smallest cube array needs, one layer for each face.
TEST_F(GfxDeviceGLESStateTest, ArrayTextureLayerLimitComesFromGL)
{
    // The GL caps never set the array layer limit, so the default cube array (six layers) was refused
    // with "TextureCubeArray has out of range cubemap count" on the first frame that built the defaults.
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    // Without cube array support the floor of six would have no meaning, so the precondition is
    // asserted and not assumed.
    ASSERT_TRUE(GetGraphicsCaps().hasCubeArrayTexture);
    GLint layers = 0;
    gGL.glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &layers);
    EXPECT_EQ(layers, GetGraphicsCaps().maxTextureArraySlices);
    EXPECT_GE(GetGraphicsCaps().maxTextureArraySlices, 6);
}

TEST_F(GfxDeviceGLESStateTest, TextureParamsReachTheGLTexture)
{
    // The device ignored every texture's sampling settings: all textures sampled with GL's defaults
    // (repeat, mip-mapped minification that an unmipped texture cannot satisfy) whatever their filter.
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    const struct
    {
        // Filter 0 is point, 1 bilinear and 2 trilinear; wrap 0 repeats and 1 clamps. The mips
        // flag changes minification only, since GL has no mip-mapped magnification filter.
        int filter, wrap;
        bool mips;
        GLint minFilter, magFilter, wrapMode;
    } cases[] = {
        {0, 1, false, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE},
        {1, 0, false, GL_LINEAR, GL_LINEAR, GL_REPEAT},
        {2, 0, false, GL_LINEAR, GL_LINEAR, GL_REPEAT}, // trilinear without mips samples bilinear
        {2, 1, true, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {1, 0, true, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT},
    };
    const uint8_t pixels[4 * 4] = {};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.filter) + " " + std::to_string(c.wrap) + " " + std::to_string(c.mips));
        const TextureID id = m_Device->CreateTextureID();
        // A single level is uploaded even for the rows with mips set: the filter chosen follows
        // the flag passed to SetTextureParams, not the number of levels the texture holds.
        m_Device->UploadTexture2D(id, 2, pixels, int(sizeof(pixels)), 2, 2, int(kTexFormatRGBA32), 1, 0, 0, 0);
        m_Device->SetTextureParams(id, 2, c.filter, c.wrap, 0, 0.0f, c.mips, 0, 1);
        const GLESTexture* record = TextureIdMapGLES_Query(id);
        ASSERT_NE(nullptr, record);
        // The parameter queries below answer for the bound texture, so the device's GL name is
        // bound here directly.
        glBindTexture(GL_TEXTURE_2D, record->texture);
        // GL_NONE is 0, so the compare mode starts at -1; otherwise a query that wrote nothing
        // would pass.
        GLint minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0, compare = -1;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compare);
        EXPECT_EQ(c.minFilter, minFilter);
        EXPECT_EQ(c.magFilter, magFilter);
        EXPECT_EQ(c.wrapMode, wrapS);
        EXPECT_EQ(c.wrapMode, wrapT);
        EXPECT_EQ(GL_NONE, compare);
        // The error flag stays set until it is read, so this covers the upload, the settings and
        // the queries of the round together.
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        m_Device->DeleteTexture(id);
    }
    // A texture that has no GL texture yet gets one; a dimension the device has no target for is ignored.
    const TextureID fresh = m_Device->CreateTextureID();
    m_Device->SetTextureParams(fresh, 2, 1, 1, 0, 0.0f, false, 0, 1);
    ASSERT_NE(nullptr, TextureIdMapGLES_Query(fresh));
    EXPECT_NE(0u, TextureIdMapGLES_Query(fresh)->texture);
    m_Device->DeleteTexture(fresh);
    const TextureID unknown = m_Device->CreateTextureID();
    m_Device->SetTextureParams(unknown, 1, 1, 1, 0, 0.0f, false, 0, 1);
    // The ignored call leaves no record behind, so unlike the id before it this one has no texture
    // to delete.
    EXPECT_EQ(nullptr, TextureIdMapGLES_Query(unknown));
}

// Needs no device: the name depends on the level number and on the process arguments. With
// -force-clamped present a suffix is added and, as level 8 shows, the text before it is the GL
// version of that level.
TEST_F(GfxDeviceGLESStateTest, LevelNamesFollowTheClampedSwitch)
{
    EXPECT_STREQ(" <OpenGL>", GetGfxDeviceLevelString(0));
    EXPECT_STREQ(" <OpenGL ES 2.0>", GetGfxDeviceLevelString(1));
    EXPECT_STREQ(" <OpenGL ES 3.1 AEP>", GetGfxDeviceLevelString(4));
    EXPECT_STREQ(" <OpenGL 4.5>", GetGfxDeviceLevelString(12));
    // The arguments are kept by pointer, past this test: static, not on the stack.
    static const char* clamped[] = {"Lumbrel", "-force-clamped"};
    SetupArgv(2, clamped);
    // Both names are taken while the switch is in force and copied into strings, because the
    // arguments are replaced before they are compared.
    const std::string level8 = GetGfxDeviceLevelString(8);
    const std::string level1 = GetGfxDeviceLevelString(1);
    static const char* none[] = {"Lumbrel"};
    // The arguments are process-wide, so the switch is withdrawn here to give later tests the
    // unclamped names.
    SetupArgv(1, none);
    EXPECT_EQ(" <OpenGL 4.1 (no extensions)>", level8);
    EXPECT_EQ(" <OpenGL ES 2.0 (no extensions)>", level1);
}

// States are looked up by content: two separate descriptions with equal fields yield the same
// pointer, and a difference in one field yields another. Comparing pointers is therefore enough to
// tell whether two states are the same, and a returned state may be shared by several callers.
TEST_F(GfxDeviceGLESStateTest, EqualDescriptionsShareOneStateObject)
{
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    // The first field is the write flag and the second the depth comparison; depthC differs from
    // the others in the write flag alone.
    GfxDepthState depthA = {1, 4};
    GfxDepthState depthB = {1, 4};
    GfxDepthState depthC = {0, 4};
    EXPECT_EQ(m_Device->CreateDepthState(depthA), m_Device->CreateDepthState(depthB));
    EXPECT_NE(m_Device->CreateDepthState(depthA), m_Device->CreateDepthState(depthC));
    EXPECT_EQ(m_Device->CreateBlendState(OpaqueBlend(15)), m_Device->CreateBlendState(OpaqueBlend(15)));
    // The masks 15 and 7 differ in the red bit alone.
    EXPECT_NE(m_Device->CreateBlendState(OpaqueBlend(15)), m_Device->CreateBlendState(OpaqueBlend(7)));
    GfxRasterState rasterA = {2, 1, 0.5f};
    // Differs from rasterA in the slope bias alone, so a lookup that left out this float would
    // return rasterA's object.
    GfxRasterState rasterB = {2, 1, 0.25f};
    EXPECT_EQ(m_Device->CreateRasterState(rasterA), m_Device->CreateRasterState(rasterA));
    EXPECT_NE(m_Device->CreateRasterState(rasterA), m_Device->CreateRasterState(rasterB));
    GfxStencilState stencilA = {1, 255, 255, 0, 8, 0, 0, 0, 8, 0, 0, 0};
    GfxStencilState stencilB = stencilA;
    // One field of an otherwise identical copy, so that a lookup which compared only the
    // operations and functions would be caught.
    stencilB.writeMask = 1;
    EXPECT_EQ(m_Device->CreateStencilState(stencilA), m_Device->CreateStencilState(stencilA));
    EXPECT_NE(m_Device->CreateStencilState(stencilA), m_Device->CreateStencilState(stencilB));
}

TEST_F(GfxDeviceGLESStateTest, BlendAndDepthStatesReachGL)
{
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    // A target-0 mask of 0 stands for "no colour writes" on every target.
    m_Device->SetBlendState(m_Device->CreateBlendState(OpaqueBlend(0)));
    EXPECT_EQ(m_Device->GetState().noColorWrites, m_Device->GetState().blend);
    EXPECT_EQ(0u, AppliedColorMask());
    // Red and alpha, which is 8 + 1 and reads back as 9. Two channels from opposite ends also show
    // up a reversed bit order.
    m_Device->SetBlendState(m_Device->CreateBlendState(OpaqueBlend(8 | 1)));
    EXPECT_EQ(9u, AppliedColorMask());
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_BLEND));

    GfxBlendState additive = OpaqueBlend(15);
    // Source one plus destination one can no longer be done by replacement, so the device has to
    // switch GL blending on.
    additive.renderTarget[0].dstBlend = 1; // one
    m_Device->SetBlendState(m_Device->CreateBlendState(additive));
    EXPECT_EQ(GL_TRUE, glIsEnabled(GL_BLEND));
    EXPECT_EQ(15u, AppliedColorMask());
    EXPECT_EQ(GL_ONE, GetInt(GL_BLEND_DST_RGB));

    GfxDepthState depth = {0, 2}; // no writes, less
    m_Device->SetDepthState(m_Device->CreateDepthState(depth));
    // Starts at the opposite of what is expected, so the value must really have come from GL.
    GLboolean depthWrite = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    EXPECT_EQ(GL_FALSE, depthWrite);
    EXPECT_EQ(GL_LESS, GetInt(GL_DEPTH_FUNC));
}

// GL state belongs to one context: after a switch the state objects set in the other context are set
// again (the device may not skip them as already applied), and so is a scissor rectangle.
TEST_F(GfxDeviceGLESStateTest, StatesSetBeforeAContextSwitchAreAppliedInTheNewContext)
{
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    GfxBlendState additive = OpaqueBlend(15);
    additive.renderTarget[0].dstBlend = 1; // one
    // State objects belong to the device and not to a context, so this pointer and the depth one
    // stay good across the switch below.
    const DeviceBlendState* blend = m_Device->CreateBlendState(additive);
    GfxDepthState depth = {1, 2}; // writes, less
    const DeviceDepthState* depthState = m_Device->CreateDepthState(depth);
    m_Device->SetBlendState(blend);
    m_Device->SetDepthState(depthState);
    m_Device->SetScissorRect(RectInt(1, 2, 3, 4));
    // Makes the two mirroring settings differ, which turns the front face counter-clockwise; the
    // second context is checked for it below.
    m_Device->SetUserBackfaceMode(true);
    ASSERT_EQ(GL_TRUE, glIsEnabled(GL_BLEND));

    // The last argument asks for a context that shares objects with the master. Render state is
    // held per context even then, and that is what this test relies on.
    GraphicsContextHandle second = CreateGraphicsContext(GetMasterContextLevel(), m_Display, m_Window, true);
    ASSERT_NE(nullptr, second);
    ASSERT_TRUE(ActivateGraphicsContext(second, false, 0));
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_BLEND)) << "a new context starts from GL's defaults";
    // The user's mirroring is a setting, not GL state: the new context takes it at once.
    EXPECT_EQ(GL_CCW, GetInt(GL_FRONT_FACE));
    // The very pointers that were set last: a device that compared them with its remembered state
    // and skipped equal ones would leave the new context at GL's defaults.
    m_Device->SetBlendState(blend);
    m_Device->SetDepthState(depthState);
    EXPECT_EQ(GL_TRUE, glIsEnabled(GL_BLEND));
    EXPECT_EQ(GL_ONE, GetInt(GL_BLEND_DST_RGB));
    GLboolean depthWrite = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    EXPECT_EQ(GL_TRUE, depthWrite);
    // The scissor test of the old context is not the new one's: it is enabled again with the rectangle.
    m_Device->SetScissorRect(RectInt(1, 2, 3, 4));
    EXPECT_EQ(GL_TRUE, glIsEnabled(GL_SCISSOR_TEST));
    m_Device->DisableScissor();
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_SCISSOR_TEST));

    // The master is made current first, so that the context destroyed next is not the current one
    // and TearDown finds a usable context for the device.
    ASSERT_TRUE(ActivateMasterContextGL());
    DestroyContextGL(second, false);
}

// Naming a context that is not current makes it current, and the device's state goes to it.
TEST_F(GfxDeviceGLESStateTest, AContextNamedWhileAnotherIsCurrentIsMadeCurrent)
{
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    GraphicsContextHandle second = CreateGraphicsContext(GetMasterContextLevel(), m_Display, m_Window, true);
    ASSERT_NE(nullptr, second);
    // Sets the starting point explicitly, since creating the second context may have changed which
    // one is current; the next line confirms it through GLX.
    ASSERT_TRUE(ActivateMasterContextGL());
    ASSERT_EQ(GetGraphicsContextGL(GetMasterGraphicsContext())->context, glXGetCurrentContext());

    // Takes the raw object of the handle. The check goes to GLX, so it shows the context that is
    // really current and not the one the device believes in.
    m_Device->SetActiveContext(second.object);
    EXPECT_EQ(GetGraphicsContextGL(second)->context, glXGetCurrentContext());
    // With the second context current this state lands there. The master never receives it, which
    // is what the last check of blending depends on.
    GfxBlendState additive = OpaqueBlend(15);
    additive.renderTarget[0].dstBlend = 1; // one
    m_Device->SetBlendState(m_Device->CreateBlendState(additive));
    EXPECT_EQ(GL_TRUE, glIsEnabled(GL_BLEND));
    // Naming the current context again changes nothing.
    m_Device->SetActiveContext(second.object);
    EXPECT_EQ(GetGraphicsContextGL(second)->context, glXGetCurrentContext());

    // Going back lets the second context be destroyed while it is not current.
    m_Device->SetActiveContext(GetMasterGraphicsContext().object);
    EXPECT_EQ(GetGraphicsContextGL(GetMasterGraphicsContext())->context, glXGetCurrentContext());
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_BLEND)) << "the blend state was the other context's";
    DestroyContextGL(second, false);
}

// The device's built-in sampler objects go with it, deleted in the main context even when another
// context is current at the end.
TEST_F(GfxDeviceGLESStateTest, TheBuiltInSamplersAreDeletedWithTheDeviceInTheMainContext)
{
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    // A device without sampler objects would have none to delete, and the test would pass without
    // showing anything.
    ASSERT_TRUE(g_GraphicsCapsGLES.hasSamplerObjects);
    ASSERT_NE(nullptr, g_DeviceStateGLES);
    // Addresses from glXGetProcAddress do not depend on the context, so the one pointer can be
    // used before and after the switches. What it answers does depend on the context current at
    // the call.
    const auto isSampler =
        reinterpret_cast<PFNGLISSAMPLERPROC>(glXGetProcAddress(reinterpret_cast<const GLubyte*>("glIsSampler")));
    ASSERT_NE(nullptr, isSampler);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    GLuint samplers[2] = {};
    // Two different kinds on two units, so that two distinct sampler objects are followed.
    const BuiltinSamplerState kinds[2] = {kSamplerPointClamp, kSamplerLinearRepeat};
    for (int i = 0; i < 2; ++i)
    {
        // The sampler's name is read after the texture is set with it, so one that is made on
        // first use is there by then too.
        gles::SetTexture(*g_DeviceStateGLES, texture, 2, uint32_t(i), kinds[i]);
        samplers[i] = g_DeviceStateGLES->builtinSamplers[kinds[i]];
        ASSERT_NE(0u, samplers[i]);
        EXPECT_EQ(GL_TRUE, isSampler(samplers[i]));
    }
    // An unshared context current at the end: the device's objects are not its own.
    GraphicsContextHandle other = CreateGraphicsContext(GetMasterContextLevel(), m_Display, m_Window, false);
    ASSERT_NE(nullptr, other);
    // From here on the device's samplers do not exist for the current context, so DestroyGfxDevice
    // has to switch contexts itself to delete them.
    ASSERT_TRUE(ActivateGraphicsContextGL(GetGraphicsContextGL(other), 0));
    DestroyGfxDevice();
    m_Device = nullptr;
    // Destroying the device leaves the main context current, which shows where the deletion took
    // place.
    EXPECT_EQ(GetGraphicsContextGL(GetMainGraphicsContext())->context, glXGetCurrentContext());
    // glIsSampler answers for the current context: asked in the unshared one it would deny any of
    // these names, deleted or not. The main context is therefore ensured before the question is
    // put.
    ASSERT_TRUE(ActivateGraphicsContextGL(GetGraphicsContextGL(GetMainGraphicsContext()), 0));
    for (GLuint sampler : samplers)
        EXPECT_EQ(GL_FALSE, isSampler(sampler));
    // The texture was made by the test in the main context, so it is deleted while that one is
    // current.
    glDeleteTextures(1, &texture);
    DestroyContextGL(other, false);
}

TEST_F(GfxDeviceGLESStateTest, PresentingWithForcedAlphaKeepsTheAppliedColourMask)
{
    // The alpha-only clear before a present left every channel writable under a state that writes none.
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    // Set after the device has started, to send PresentFrame down the path that clears alpha
    // before presenting.
    g_GraphicsCapsGLES.requireClearAlpha = true;
    m_Device->SetBlendState(m_Device->CreateBlendState(OpaqueBlend(0)));
    ASSERT_EQ(0u, AppliedColorMask());
    // To clear alpha, this has to open the alpha channel for a moment. The applied mask, here 0,
    // must be back in GL when it returns.
    m_Device->PresentFrame();
    EXPECT_EQ(0u, AppliedColorMask());
    // And the next state really goes out: the device did not believe a stale mask.
    m_Device->SetBlendState(m_Device->CreateBlendState(OpaqueBlend(4)));
    EXPECT_EQ(4u, AppliedColorMask());
}

// What reaches GL is the state's own bias plus the global one, and the state's cull mode unless a
// forced one is set. Both additions are made when a state is applied, and the state object itself
// stays unchanged.
TEST_F(GfxDeviceGLESStateTest, RasterStatesAddTheGlobalBiasAndTheForcedCullMode)
{
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    GfxRasterState raster = {0, 1, 2.0f}; // cull off, bias 1, slope 2
    // Set before the raster state, so the sum is formed when the state is applied: slope 2 + 0.25
    // gives the factor 2.25.
    m_Device->SetGlobalDepthBias(0.5f, 0.25f);
    m_Device->SetRasterState(m_Device->CreateRasterState(raster));
    // 1 + 0.5 truncates to 1; the slopes add.
    EXPECT_EQ(1.0f, GetFloat(GL_POLYGON_OFFSET_UNITS));
    EXPECT_EQ(2.25f, GetFloat(GL_POLYGON_OFFSET_FACTOR));
    EXPECT_EQ(GL_TRUE, glIsEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_CULL_FACE));

    // Removes the global part, so that the plain state set at the end sums to zero and can turn
    // polygon offset off.
    m_Device->SetGlobalDepthBias(0.0f, 0.0f);
    // Takes effect on the state already set, whose own cull mode is off, without another
    // SetRasterState.
    m_Device->SetForceCullMode(2); // back, at once
    EXPECT_EQ(GL_TRUE, glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GL_BACK, GetInt(GL_CULL_FACE_MODE));
    // -1 withdraws the forced mode; the next state's own cull mode counts again.
    m_Device->SetForceCullMode(-1);
    GfxRasterState plain = {0, 0, 0.0f};
    m_Device->SetRasterState(m_Device->CreateRasterState(plain));
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_CULL_FACE));
}

// The two flags act as an exclusive or: one mirroring flips the winding and a second flips it
// back. User true with backface false gives counter-clockwise, both true gives clockwise again.
TEST_F(GfxDeviceGLESStateTest, FrontFaceIsClockwiseWhenBothMirroringsAgree)
{
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    const struct
    {
        bool user, backface;
        int frontFace;
    } cases[] = {{false, false, GL_CW}, {true, false, GL_CCW}, {false, true, GL_CCW}, {true, true, GL_CW}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.user << c.backface);
        // The values of the round before are still set when these two calls are made, so the
        // result must depend on the pair of flags and not on how often a setter was called.
        m_Device->SetUserBackfaceMode(c.user);
        m_Device->SetBackfaceMode(c.backface);
        EXPECT_EQ(c.frontFace, GetInt(GL_FRONT_FACE));
    }
}

TEST_F(GfxDeviceGLESStateTest, ScissorRectsEnableTheTestUntilDisabled)
{
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    EXPECT_FALSE(m_Device->IsScissorEnabled());
    // Four different numbers, so that a swapped pair in the box read back below would show.
    m_Device->SetScissorRect(RectInt(2, 3, 10, 11));
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    EXPECT_EQ(GL_TRUE, glIsEnabled(GL_SCISSOR_TEST));
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(2, box[0]);
    EXPECT_EQ(3, box[1]);
    EXPECT_EQ(10, box[2]);
    EXPECT_EQ(11, box[3]);
    // The device's own record has to agree with GL, as callers can ask it for the rectangle.
    EXPECT_EQ(10, m_Device->GetScissorRect().width);
    m_Device->DisableScissor();
    EXPECT_FALSE(m_Device->IsScissorEnabled());
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_SCISSOR_TEST));
}

// The bytes GL holds for a level of the texture bound to GL_TEXTURE_2D.
std::vector<uint8_t> ReadTextureLevel(uint32_t name, int level, GLenum format, GLenum type, size_t bytes)
{
    // The fill makes it visible when GL refuses the read or writes less than was asked. The byte
    // count must cover the level in the given format, because GL writes without knowing the
    // vector's size. The texture stays bound on return.
    std::vector<uint8_t> pixels(bytes, 0xCD);
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexImage(GL_TEXTURE_2D, level, format, type, pixels.data());
    return pixels;
}

// Uploads a full chain in one call for each format and compares every level byte by byte with its
// source. Levels are checked one at a time, so a wrong offset into the data shows at the level
// where it begins.
TEST_F(GfxDeviceGLESStateTest, EveryLevelOfEveryFormatReadsBackAsItsSource)
{
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    ASSERT_EQ(2, g_GraphicsCapsGLES.textureSwizzleMode); // alpha goes up as one channel
    const struct
    {
        // The read format and type match how GL stores the texture, so the read converts nothing
        // and bytes can be compared for equality.
        TextureFormat format;
        int bytesPerPixel;
        GLenum readFormat, readType;
        bool argb; // GL holds it as R G B A
    } cases[] = {
        {kTexFormatAlpha8, 1, GL_RED, GL_UNSIGNED_BYTE, false},  {kTexFormatRGB24, 3, GL_RGB, GL_UNSIGNED_BYTE, false},
        {kTexFormatRGBA32, 4, GL_RGBA, GL_UNSIGNED_BYTE, false}, {kTexFormatARGB32, 4, GL_RGBA, GL_UNSIGNED_BYTE, true},
        {kTexFormatRGBAHalf, 8, GL_RGBA, GL_HALF_FLOAT, false},  {kTexFormatRGBAFloat, 16, GL_RGBA, GL_FLOAT, false},
        // BGRA is kept as it came and read through the texture's swizzle.
        {kTexFormatBGRA32, 4, GL_RGBA, GL_UNSIGNED_BYTE, false}};
    // The chain of an 8x2 image: each side halves until it reaches 1, which gives 8x2, 4x1, 2x1
    // and 1x1.
    const int levelWidths[] = {8, 4, 2, 1};
    // Only the first level has a second row, and its rows are 8, 24 or more bytes long, multiples
    // of four throughout. GL's default row alignment therefore adds no padding to the bytes read
    // back.
    const int levelHeights[] = {2, 1, 1, 1};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.format));
        std::vector<std::vector<uint8_t>> levels;
        std::vector<uint8_t> data;
        for (int level = 0; level < 4; ++level)
        {
            std::vector<uint8_t> bytes(size_t(levelWidths[level] * levelHeights[level] * c.bytesPerPixel));
            // The pattern differs by position and by level: level 0 begins with 3 and level 1 with
            // 34, so data taken from the wrong level or channel cannot match.
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = uint8_t(i * 7 + level * 31 + 3);
            // The loop visits the odd bytes, the high ones on a little-endian machine. With a
            // fixed exponent no value is a NaN or an infinity, whose bits need not survive the
            // trip through GL.
            if (c.format == kTexFormatRGBAHalf) // finite halves: 0x3Cxx, 0x3Dxx
                for (size_t i = 1; i < bytes.size(); i += 2)
                    bytes[i] = uint8_t(0x3C + (i & 1));
            // A top byte of 0x3F puts each float between 0.5 and 2, again so that its bits come
            // back unchanged.
            if (c.format == kTexFormatRGBAFloat) // finite floats near 1
                for (size_t i = 3; i < bytes.size(); i += 4)
                    bytes[i] = 0x3F;
            // The upload takes the levels packed one after another, largest first, with no gaps:
            // 64 + 16 + 8 + 4 = 92 bytes for the four-byte formats. The separate copies are kept
            // for the comparison below.
            data.insert(data.end(), bytes.begin(), bytes.end());
            levels.push_back(bytes);
        }
        const TextureID id = m_Device->CreateTextureID();
        m_Device->UploadTexture2D(id, 2, data.data(), int(data.size()), 8, 2, int(c.format), 4, 0, 0, 0);
        const GLESTexture* record = TextureIdMapGLES_Query(id);
        ASSERT_NE(nullptr, record);
        ASSERT_NE(0u, record->texture);
        EXPECT_EQ(4, record->mipCount);
        for (int level = 0; level < 4; ++level)
        {
            SCOPED_TRACE(level);
            std::vector<uint8_t> expected = levels[size_t(level)];
            // The source has alpha first while GL holds it last, so each pixel is rotated left by
            // one byte: 3, 10, 17, 24 becomes 10, 17, 24, 3.
            if (c.argb)
                for (size_t i = 0; i < expected.size(); i += 4)
                    std::rotate(expected.begin() + long(i), expected.begin() + long(i) + 1,
                                expected.begin() + long(i) + 4);
            GLint width = 0;
            glBindTexture(GL_TEXTURE_2D, record->texture);
            // The width is checked before the contents, which tells a level that was never defined
            // from one with wrong bytes.
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
            EXPECT_EQ(levelWidths[level], width);
            EXPECT_EQ(expected, ReadTextureLevel(record->texture, level, c.readFormat, c.readType, expected.size()));
        }
        // glGetTexImage ignores the swizzle, so the comparison above saw the raw bytes; the
        // channel swap that sampling relies on has to be checked on its own.
        if (c.format == kTexFormatBGRA32)
        {
            // Sampled once through the swizzle: red reads the source's third byte, blue its first.
            GLint red = 0, blue = 0;
            glBindTexture(GL_TEXTURE_2D, record->texture);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, &red);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, &blue);
            EXPECT_EQ(GL_BLUE, red);
            EXPECT_EQ(GL_RED, blue);
        }
        m_Device->DeleteTexture(id);
        // Deleting drops the record as well, so a stale id cannot lead to a GL name that has since
        // been given to something else.
        EXPECT_EQ(nullptr, TextureIdMapGLES_Query(id));
    }
}

TEST_F(GfxDeviceGLESStateTest, AnUploadShorterThanItsLevelsIsRefused)
{
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    // 8x2 RGBA32 with 4 levels needs 64 + 16 + 8 + 4 bytes; the caller claims 4 levels but gives 80.
    std::vector<uint8_t> data(80, 0x5A);
    const TextureID id = m_Device->CreateTextureID();
    // Placed just before the upload, so that its message is captured.
    LogCapture log;
    m_Device->UploadTexture2D(id, 2, data.data(), int(data.size()), 8, 2, kTexFormatRGBA32, 4, 0, 0, 0);
    EXPECT_NE(std::string::npos, log.Text().find("Texture upload of 80 bytes is shorter than its 4 level(s) need"))
        << log.Text();
    const GLESTexture* record = TextureIdMapGLES_Query(id);
    ASSERT_NE(nullptr, record);
    GLint width = -1;
    glBindTexture(GL_TEXTURE_2D, record->texture);
    // The 80 bytes cover levels 0 and 1 exactly, 64 + 16, and level 3 lies wholly beyond them. GL
    // reports width 0 for a level without storage; the -1 above tells that from a query that wrote
    // nothing.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(0, width);
    m_Device->DeleteTexture(id);
}

// A 16x16 render texture cleared to (0.2, 0.4, 0.6, 1), current for drawing and reading.
class GfxDeviceGLESReadbackTest : public GfxDeviceGLESStateTest
{
protected:
    void SetUp() override
    {
        // Assertions and skips in the base only return from the base's own function, so their
        // outcome has to be tested here before going on; otherwise a device would be started
        // without a context.
        GfxDeviceGLESStateTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        StartDevice(kGfxRendererOpenGLCore);
        ASSERT_NE(nullptr, m_Device);
        ASSERT_TRUE(ActivateMainContextGL());
        // The handle can be valid although GL refused the storage; that outcome is recorded in the
        // object's createFlags, which the next line tests.
        m_Color = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 16, 16, 1, 1, 2, 0, 0);
        ASSERT_EQ(0u, m_Color.object->createFlags & kSurfaceCreateFailedPlatform);
        GfxRenderTargetSetup setup;
        setup.color[0] = m_Color;
        setup.colorCount = 1;
        m_Device->SetRenderTargets(setup);
        const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
        // In an 8-bit target these come out as 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 =
        // 153, the bytes the tests of this fixture look for.
        m_Device->Clear(1, colour, 1.0f, 0);
    }
    void TearDown() override
    {
        // The surface has to go before the base teardown destroys the device that made it. The
        // check also covers a SetUp that stopped before there was a device to call.
        if (m_Color.IsValid())
            m_Device->DestroyRenderSurface(m_Color);
        GfxDeviceGLESStateTest::TearDown();
    }
    // Stays empty until SetUp has a running device, and TearDown relies on that.
    RenderSurfaceHandle m_Color;
};

TEST_F(GfxDeviceGLESReadbackTest, EveryReadableFormatGetsTheTargetsColour)
{
    const struct
    {
        TextureFormat format;
        // The bytes as they lie in memory for the format: ARGB32 puts alpha first and Alpha8 keeps
        // nothing else. The length of the list also serves as the bytes per pixel.
        std::vector<uint8_t> pixel;
    } cases[] = {{kTexFormatRGBA32, {51, 102, 153, 255}},
                 {kTexFormatRGB24, {51, 102, 153}},
                 {kTexFormatARGB32, {255, 51, 102, 153}},
                 {kTexFormatAlpha8, {255}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.format));
        const int bpp = int(c.pixel.size());
        // A 6x5 image read at (1, 2) from 3x2 texels: the rest keeps its fill.
        std::vector<uint8_t> memory(size_t(6 * 5 * bpp), 0xEE);
        // Rows are packed without padding: 18 bytes for RGB24 and 6 for Alpha8. Neither is a
        // multiple of four, so a readback that kept GL's default row alignment would put the
        // second row in the wrong place.
        ImageReference image(6, 5, 6 * bpp, c.format, memory.data());
        ASSERT_TRUE(m_Device->ReadbackImage(image, 4, 4, 3, 2, 1, 2));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
            {
                // The region is 3x2 placed at (1, 2), so it covers x from 1 to 3 and y from 2 to
                // 3. The other pixels must still hold 0xEE.
                const bool inside = x >= 1 && x < 4 && y >= 2 && y < 4;
                const uint8_t* pixel = memory.data() + (y * 6 + x) * bpp;
                for (int i = 0; i < bpp; ++i)
                    ASSERT_EQ(inside ? c.pixel[size_t(i)] : 0xEE, pixel[i]) << x << "," << y << " byte " << i;
            }
    }
    std::vector<uint8_t> bgra(16 * 16 * 4);
    // A format outside the readable ones is answered with false; callers have to test the result
    // before using the pixels.
    ImageReference unreadable(16, 16, 64, kTexFormatBGRA32, bgra.data());
    EXPECT_FALSE(m_Device->ReadbackImage(unreadable, 0, 0, 16, 16, 0, 0));
}

// A pixel of a readable image format decoded into red, green, blue, alpha in [0, 1].
std::vector<float> DecodePixel(TextureFormat format, const uint8_t* p)
{
    // Pixels are copied into these arrays and not read through a cast pointer, since the bytes
    // need not be aligned for a float or a 16-bit value.
    float f[4];
    uint16_t h[4];
    switch (format)
    {
    case kTexFormatRGB565:
    {
        // Low byte first, then five bits of red at the top, six of green and five of blue. 0x3333
        // gives 6/31, 25/63 and 19/31, close to 0.2, 0.4 and 0.6. The format has no alpha, so 1 is
        // returned for it.
        const uint16_t v = uint16_t(p[0] | (p[1] << 8));
        return {float(v >> 11) / 31.0f, float((v >> 5) & 0x3F) / 63.0f, float(v & 0x1F) / 31.0f, 1.0f};
    }
    case kTexFormatRGBAHalf:
        std::memcpy(h, p, 8);
        return {HalfToFloat(h[0]), HalfToFloat(h[1]), HalfToFloat(h[2]), HalfToFloat(h[3])};
    // Alpha is stored first here, so it moves from the front to the end.
    case kTexFormatARGBFloat:
        std::memcpy(f, p, 16);
        return {f[1], f[2], f[3], f[0]};
    // Everything else is read as four floats in order, so a format with pixels smaller than 16
    // bytes must not reach this branch.
    default:
        std::memcpy(f, p, 16);
        return {f[0], f[1], f[2], f[3]};
    }
}

// The formats stored in other than bytes per channel, read from an 8-bit target: each channel within
// the format's step of the target's, and nothing outside the region written.
TEST_F(GfxDeviceGLESReadbackTest, PackedAndFloatImagesGetTheTargetsColour)
{
    const struct
    {
        TextureFormat format;
        int bytesPerPixel;
        // RGB565 can be off by a step of its five-bit channels. The float formats could hold the
        // value exactly, but the 8-bit target they are read from limits them to a step of 1/255.
        float tolerance;
    } cases[] = {{kTexFormatRGB565, 2, 1.0f / 31.0f},
                 {kTexFormatRGBAHalf, 8, 1.0f / 255.0f},
                 {kTexFormatARGBFloat, 16, 1.0f / 255.0f},
                 {kTexFormatRGBAFloat, 16, 1.0f / 255.0f}};
    const float expected[4] = {51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1.0f};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.format));
        std::vector<uint8_t> memory(size_t(4 * 3 * c.bytesPerPixel), 0xEE);
        ImageReference image(4, 3, 4 * c.bytesPerPixel, c.format, memory.data());
        ASSERT_TRUE(m_Device->ReadbackImage(image, 4, 4, 2, 2, 1, 1));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const uint8_t* pixel = memory.data() + (y * 4 + x) * c.bytesPerPixel;
                // The 2x2 region at (1, 1) reaches the last row of the three-row image, so no
                // upper bound on y is needed.
                if (x < 1 || x > 2 || y < 1)
                {
                    for (int i = 0; i < c.bytesPerPixel; ++i)
                        ASSERT_EQ(0xEE, pixel[i]) << x << "," << y;
                    continue;
                }
                const std::vector<float> decoded = DecodePixel(c.format, pixel);
                for (int i = 0; i < 4; ++i)
                    ASSERT_NEAR(expected[i], decoded[size_t(i)], c.tolerance) << x << "," << y << " channel " << i;
            }
    }
}

TEST_F(GfxDeviceGLESReadbackTest, AFloatImageReadNarrowerThanItselfKeepsItsRows)
{
    // A float image read narrower than its width had every row after the first land at the wrong place.
    const int width = 12, height = 6;
    for (TextureFormat format : {kTexFormatRGBAFloat, kTexFormatRGBAHalf})
    {
        SCOPED_TRACE(int(format));
        const int bpp = format == kTexFormatRGBAFloat ? 16 : 8;
        // Zero fill, because the image is converted as a whole below: untouched pixels must be
        // valid floats that turn into byte 0.
        std::vector<uint8_t> memory(size_t(width * height * bpp), 0);
        ImageReference image(width, height, width * bpp, format, memory.data());
        // Four columns of a twelve-column image, so the row length of the region and that of the
        // image differ widely. Rows placed by the wrong one of the two would miss the pattern
        // tested below.
        ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 4, 3, 2, 1));
        std::vector<uint8_t> opaque(size_t(width * height * 4));
        ImageReference rgba(width, height, width * 4, kTexFormatRGBA32, opaque.data());
        // Converting to RGBA32 lets one check serve both float formats.
        rgba.BlitImage(image, ImageReference::kBlitModeCopy);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
                // The offset of 1 picks green, and 0.4 * 255 = 102 inside the region, which is x
                // from 2 to 5 and y from 1 to 3.
                ASSERT_EQ(inside ? 102 : 0, opaque[size_t((y * width + x) * 4 + 1)]) << x << "," << y;
            }
    }
}

TEST_F(GfxDeviceGLESReadbackTest, ARegionPastTheImageIsClippedAndReported)
{
    // Nothing bounded the destination region: a read past the image's edge wrote beyond its memory.
    const int width = 8, height = 4;
    // The 256 extra bytes lie behind the image proper: a write past its end lands in them, where
    // it can be seen, and not in foreign memory.
    std::vector<uint8_t> memory(size_t(width * height * 4) + 256, 0xEE);
    ImageReference image(width, height, width * 4, kTexFormatRGBA32, memory.data());
    LogCapture log;
    // Clipping is no failure: the call returns true and reports it through the log. Of the 16x16
    // texels asked for, 8 - 5 = 3 columns and 4 - 2 = 2 rows fit.
    ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 16, 16, 5, 2));
    EXPECT_NE(std::string::npos, log.Text().find("Readback of 16x16 at (5, 2) does not fit the 8x4 image: clipped"))
        << log.Text();
    for (size_t i = size_t(width * height * 4); i < memory.size(); ++i)
        ASSERT_EQ(0xEE, memory[i]) << "byte " << i << " past the image";
    // Rows inside the image are checked as well, since a region clipped only at the end of the
    // memory would still wrap into the next row.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(x >= 5 && y >= 2 ? 51 : 0xEE, memory[size_t((y * width + x) * 4)]) << x << "," << y;
}

TEST_F(GfxDeviceGLESStateTest, SurfacesWhoseStorageGLRefusesAreMarkedFailed)
{
    // Surface creation answered true whatever GL had said about the storage.
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    ASSERT_TRUE(ActivateMainContextGL());
    // Twice the limit GL itself reports, so the refusal does not depend on which driver runs the
    // test.
    const int tooLarge = GetInt(GL_MAX_TEXTURE_SIZE) * 2;
    LogCapture log;
    RenderSurfaceHandle color =
        m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), tooLarge, 4, 1, 1, 2, 0, 0);
    // Given no texture id, the depth surface is kept in a renderbuffer, so both kinds of storage
    // are tried.
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(TextureID(), tooLarge, 4, 1, 2, 2, 0);
    // A refused surface still has an object, which carries the failure flag and has to be
    // destroyed like any other.
    ASSERT_TRUE(color.IsValid());
    ASSERT_TRUE(depth.IsValid());
    EXPECT_NE(0u, color.object->createFlags & kSurfaceCreateFailedPlatform);
    EXPECT_NE(0u, depth.object->createFlags & kSurfaceCreateFailedPlatform);
    m_Device->DestroyRenderSurface(color);
    m_Device->DestroyRenderSurface(depth);
}

// Copies the characters without a terminating zero, so the program has to take the length from the
// array.
dynamic_array<uint8_t> GlslBlobOf(const std::string& text)
{
    dynamic_array<uint8_t> blob;
    for (char c : text)
        blob.push_back(uint8_t(c));
    return blob;
}

// Both stages share one text and are told apart by the macros VERTEX and FRAGMENT. GLSL wants the
// version line first, so any define for a stage has to be placed after it.
const char* const kPassThroughGlsl = "#version 330\n"
                                     "#ifdef VERTEX\n"
                                     "in vec4 in_POSITION0;\n"
                                     "in vec4 in_TEXCOORD0;\n"
                                     "out vec4 uv;\n"
                                     "void main() { gl_Position = in_POSITION0; uv = in_TEXCOORD0; }\n"
                                     "#endif\n"
                                     "#ifdef FRAGMENT\n"
                                     "in vec4 uv;\n"
                                     "out vec4 colour;\n"
                                     "void main() { colour = uv; }\n"
                                     "#endif\n";

TEST_F(GfxDeviceGLESStateTest, AGlslBlobBuildsOneProgramWithItsAttributesBound)
{
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    GlslGpuProgramGLES program(0, GlslBlobOf(kPassThroughGlsl));
    ASSERT_TRUE(program.IsSupported());
    ASSERT_NE(0u, program.GetProgram());
    EXPECT_EQ(GlslGpuProgramGLES::kKindGLSL, program.GetKind());
    EXPECT_TRUE(program.HasStage(GlslGpuProgramGLES::kStageVertex));
    EXPECT_TRUE(program.HasStage(GlslGpuProgramGLES::kStageFragment));
    EXPECT_FALSE(program.HasStage(GlslGpuProgramGLES::kStageGeometry));
    // Bound in table order: position first, then texture coordinate 0.
    EXPECT_EQ(0, gGL.glGetAttribLocation(program.GetProgram(), "in_POSITION0"));
    EXPECT_EQ(1, gGL.glGetAttribLocation(program.GetProgram(), "in_TEXCOORD0"));
    // Channel numbers and attribute locations are different things: texture coordinate 0 sits at
    // attribute 1 but is channel 3 in this mask.
    EXPECT_EQ((1u << 0) | (1u << 3), program.GetChannels().GetSourceMap());

    // An empty blob counts as supported but has no program, so IsSupported alone does not tell
    // whether there is something to draw with.
    GlslGpuProgramGLES empty(0, dynamic_array<uint8_t>());
    EXPECT_TRUE(empty.IsSupported());
    EXPECT_EQ(0u, empty.GetProgram());
}

// Names need the property-name registry; this program may run without the runtime started. The probe
// asks by name: a temporary name made before the registry exists would be queued for it and dangle.
struct PropertyRegistryForTest
{
    // The lookup answers -1 when there is no registry, and in that case this object sets one up
    // and remembers that it did.
    PropertyRegistryForTest() : own(Lumivex::GetFastPropertyIndexByName("gles_Probe") == -1)
    {
        if (own)
            CommonPropertyNames::StaticInitialize(nullptr);
    }
    // Takes down only a registry made by this object; one that the started runtime had made is
    // left alone.
    ~PropertyRegistryForTest()
    {
        if (own)
            CommonPropertyNames::StaticCleanup(nullptr);
    }
    // A copy would carry the same flag and clean the registry up a second time.
    PropertyRegistryForTest(const PropertyRegistryForTest&) = delete;
    PropertyRegistryForTest& operator=(const PropertyRegistryForTest&) = delete;
    bool own;
};

// Every loose uniform feeds an output, because GL does not report one that the linker dropped as
// unused. Reading element 7 of the matrix array keeps all eight vectors active, which is what
// makes it two matrices.
const char* const kReflectedGlsl =
    "#version 330\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "uniform vec4 hlslcc_mtx4x4M[8];\n"
    "uniform float _F;\n"
    "void main() { gl_Position = hlslcc_mtx4x4M[0] * in_POSITION0.x + hlslcc_mtx4x4M[7] * _F; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _A;\n"
    "uniform samplerCube _B;\n"
    "uniform sampler2DShadow hlslcc_zcmp_S;\n"
    "uniform vec3 _V;\n"
    "layout(std140) uniform TavloDrawCallInfo { vec4 _Draw; };\n"
    "layout(std140) uniform Globals { vec4 _G; float _H; };\n"
    "out vec4 colour;\n"
    "void main() { colour = texture(_A, vec2(0.0)) + texture(_B, vec3(1.0)) +\n"
    "    vec4(texture(hlslcc_zcmp_S, vec3(0.5))) + vec4(_V, 1.0) + _Draw + _G + _H; }\n"
    "#endif\n";

TEST_F(GfxDeviceGLESStateTest, AProgramReportsTheValuesTexturesAndBlocksGLFoundInIt)
{
    // Comes before anything that makes a property name and, as the first local, is destroyed after
    // the rest.
    const PropertyRegistryForTest registry;
    ASSERT_NE(-1, Lumivex::FastPropertyName("gles_Probe").index);
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    ASSERT_TRUE(g_GraphicsCapsGLES.hasUniformBuffers);
    std::vector<int32_t> names;
    CreateGpuProgramOutput output;
    // The program's property names are collected in this local vector through the pointer, so the
    // vector has to outlive the creation call.
    output.propertyNames = &names;
    GpuProgram* program = Lumivex::CreateGpuProgram(6, GlslBlobOf(kReflectedGlsl), output);
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());
    ASSERT_NE(nullptr, output.params);
    const GpuProgramParameters& params = *output.params;
    const uint32_t glProgram = static_cast<GlslGpuProgramGLES*>(program)->GetProgram();

    // Scalars, vectors, then the matrix held as column vectors: two 4x4 matrices named M.
    ASSERT_EQ(3u, params.GetValueParams().size());
    EXPECT_EQ(Lumivex::FastPropertyName("_F"), params.GetValueParams()[0].m_Name);
    EXPECT_EQ(Lumivex::FastPropertyName("_V"), params.GetValueParams()[1].m_Name);
    EXPECT_EQ(3, params.GetValueParams()[1].m_ColCount);
    const GpuProgramParameters::ValueParameter& matrix = params.GetValueParams()[2];
    EXPECT_EQ(Lumivex::FastPropertyName("M"), matrix.m_Name);
    // Eight column vectors divided by four for each matrix.
    EXPECT_EQ(2, matrix.m_ArraySize);
    EXPECT_EQ(4, matrix.m_RowCount);
    EXPECT_EQ(4, matrix.m_ColCount);
    EXPECT_EQ(3, matrix.m_Flags);
    // The matrix is known by its stripped name, but its index is the location of the uniform under
    // the name GL has for it.
    EXPECT_EQ(gGL.glGetUniformLocation(glProgram, "hlslcc_mtx4x4M"), matrix.m_Index);

    // Each sampler has the next unit, set on the program; the comparison alias loses its prefix.
    const struct
    {
        const char* name;
        const char* glName;
        // 2 stands for a 2D texture and 4 for a cube; a comparison sampler keeps the dimension of
        // its texture.
        int dimension;
    } samplers[] = {{"_A", "_A", 2}, {"_B", "_B", 4}, {"_S", "hlslcc_zcmp_S", 2}};
    ASSERT_EQ(3u, params.GetTextureParams().size());
    std::vector<int> units;
    for (const auto& sampler : samplers)
    {
        const auto* texture = params.FindTextureParam(Lumivex::FastPropertyName(sampler.name), sampler.dimension);
        ASSERT_NE(nullptr, texture) << sampler.name;
        GLint unit = -1;
        // The value of a sampler uniform is its texture unit, so this reads from the linked
        // program what the parameter list claims.
        gGL.glGetUniformiv(glProgram, gGL.glGetUniformLocation(glProgram, sampler.glName), &unit);
        EXPECT_EQ(texture->m_Index, unit) << sampler.name;
        EXPECT_EQ(-1, texture->m_SamplerIndex);
        units.push_back(texture->m_Index);
    }
    // GL may list the samplers in any order, so the units are sorted first; what matters is that
    // 0, 1 and 2 are used once each, without a gap.
    std::sort(units.begin(), units.end());
    EXPECT_EQ((std::vector<int>{0, 1, 2}), units);

    // Blocks become constant buffers bound at their own index, members at their byte offsets.
    ASSERT_EQ(2u, params.GetConstantBuffers().size());
    // Block order is left to GL too, so each buffer is recognised by its name and just the bind
    // index is tied to the position.
    for (size_t i = 0; i < 2; ++i)
    {
        const GpuProgramParameters::ConstantBuffer& cb = params.GetConstantBuffers()[i];
        EXPECT_EQ(int(i), cb.m_BindIndex);
        if (cb.m_Name == Lumivex::FastPropertyName("TavloDrawCallInfo"))
        {
            EXPECT_EQ(GpuProgramParameters::kCBInstancing, cb.m_Kind);
            // One vec4 is 16 bytes.
            EXPECT_EQ(16, cb.m_Size);
            continue;
        }
        EXPECT_EQ(Lumivex::FastPropertyName("Globals"), cb.m_Name);
        EXPECT_EQ(GpuProgramParameters::kCBFromProperties, cb.m_Kind);
        ASSERT_EQ(2u, cb.m_ValueParams.size());
        // Scalars are listed before vectors here as well, so _H comes first although it lies
        // behind _G: under std140 _G takes bytes 0 to 15 and _H starts at 16.
        EXPECT_EQ(Lumivex::FastPropertyName("_H"), cb.m_ValueParams[0].m_Name);
        EXPECT_EQ(16, cb.m_ValueParams[0].m_Index);
        EXPECT_EQ(Lumivex::FastPropertyName("_G"), cb.m_ValueParams[1].m_Name);
        EXPECT_EQ(0, cb.m_ValueParams[1].m_Index);
    }
    // Names of all kinds have to be in the collected list: loose values, the matrix without its
    // prefix, textures and members of both blocks.
    for (const char* name : {"_F", "_V", "M", "_A", "_B", "_S", "_G", "_H", "_Draw"})
        EXPECT_NE(names.end(), std::find(names.begin(), names.end(), Lumivex::FastPropertyName(name).index)) << name;
    EXPECT_EQ(1u, output.channelAssigns->GetSourceMap() & 1u);
    m_Device->DestroyGpuProgram(program);
}

// B is declared before A but has the higher binding, so a list in source order would fail the
// test. The counters share buffer 2 at offsets 4 and 0, and C_counter has no storage block of its
// name. Each resource is used, so that GL reports it as active.
const char* const kStorageGlsl =
    "#version 430\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = in_POSITION0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "layout(binding = 3, std430) buffer B { uint b[]; };\n"
    "layout(binding = 1, std430) buffer A { uint a[]; };\n"
    "layout(binding = 2, offset = 4) uniform atomic_uint B_counter;\n"
    "layout(binding = 2, offset = 0) uniform atomic_uint C_counter;\n"
    "layout(binding = 5, rgba8) uniform writeonly image2D _I;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "    uint n = atomicCounterIncrement(B_counter) + atomicCounterIncrement(C_counter);\n"
    "    b[n] = a[n];\n"
    "    imageStore(_I, ivec2(0), vec4(1.0));\n"
    "    colour = vec4(1.0);\n"
    "}\n"
    "#endif\n";

// Storage blocks in binding order, each with the counter named after it; a counter without a block
// comes last with no binding; images keep the unit the shader declared.
TEST_F(GfxDeviceGLESStateTest, AProgramReportsItsStorageBlocksCountersAndImages)
{
    const PropertyRegistryForTest registry;
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    // Asserted first, since the shader depends on storage buffers, counters and images that come
    // with this level of support.
    ASSERT_TRUE(GetGraphicsCaps().hasComputeShaders);
    std::vector<int32_t> names;
    CreateGpuProgramOutput output;
    output.propertyNames = &names;
    GpuProgram* program = Lumivex::CreateGpuProgram(6, GlslBlobOf(kStorageGlsl), output);
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());
    ASSERT_NE(nullptr, output.params);
    GpuProgramParameters& params = *output.params;

    // Two counters live in the buffer at binding 2, yet it is listed once.
    EXPECT_EQ(std::vector<int32_t>{2}, params.GetAtomicCounterBuffers());
    const struct
    {
        const char* name;
        // For B this reads: block at binding 3, its counter in counter buffer 2 at byte offset 4.
        // -1 marks the half that is absent, the counter for A and the block for C.
        int binding, counterBinding, counterOffset;
    } expected[] = {{"A", 1, -1, 0}, {"B", 3, 2, 4}, {"C", -1, 2, 0}};
    ASSERT_EQ(3u, params.GetBufferParams().size());
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(expected[i].name);
        const GpuProgramParameters::BufferParameter& buffer = params.GetBufferParams()[i];
        EXPECT_EQ(Lumivex::FastPropertyName(expected[i].name), buffer.m_Name);
        EXPECT_EQ(expected[i].binding, buffer.m_Index);
        EXPECT_EQ(expected[i].counterBinding, buffer.m_Counter[0]);
        EXPECT_EQ(expected[i].counterOffset, buffer.m_Counter[1]);
    }
    ASSERT_EQ(1u, params.GetUAVParams().size());
    EXPECT_EQ(Lumivex::FastPropertyName("_I"), params.GetUAVParams()[0].m_Name);
    EXPECT_EQ(5, params.GetUAVParams()[0].m_Index);
    EXPECT_TRUE(params.GetValueParams().empty()) << "counters are no values";
    for (const char* name : {"A", "B", "C", "_I"})
        EXPECT_NE(names.end(), std::find(names.begin(), names.end(), Lumivex::FastPropertyName(name).index)) << name;
    m_Device->DestroyGpuProgram(program);
}

TEST(GlslParameterNames, ArraysAndRenamedNamesFollowTheirMarkers)
{
    const struct
    {
        // A trailing "[0]" makes a name an array even at size 1; without it a size above 1 does.
        // "[0]" with nothing in front is neither an array nor counted as having the ending.
        const char* name;
        int arraySize;
        bool array, endsWithZero;
    } cases[] = {{"_A[0]", 1, true, true}, {"_A[0]", 4, true, true}, {"_A", 3, true, false},
                 {"_A", 1, false, false},  {"[0]", 1, false, false}, {"x[0]", 0, true, true}};
    for (const auto& c : cases)
    {
        // Starts as the opposite of the expected answer, so the function has to write it in every
        // case, also when it returns false.
        bool endsWithZero = !c.endsWithZero;
        EXPECT_EQ(c.array, glsl::IsShaderParameterArray(c.name, std::strlen(c.name), c.arraySize, &endsWithZero))
            << c.name << " " << c.arraySize;
        EXPECT_EQ(c.endsWithZero, endsWithZero) << c.name;
    }
    // The old built-in GL matrix names are mapped to the names the runtime uses for the same
    // matrices.
    EXPECT_EQ(GetShaderInstanceMatrixParamName(0), GetGLSLPropertyNameRemapGLES("gl_ModelViewProjectionMatrix"));
    EXPECT_EQ(GetBuiltinMatrixParamName(0), GetGLSLPropertyNameRemapGLES("gl_ProjectionMatrix"));
    EXPECT_EQ("_Shadow", GetGLSLPropertyNameRemapGLES("hlslcc_zcmp_Shadow"));
    // A name without a mapping comes back empty and not unchanged, so the caller can tell the two
    // apart.
    EXPECT_EQ("", GetGLSLPropertyNameRemapGLES("gl_ModelViewMatrixX"));
    EXPECT_EQ("", GetGLSLPropertyNameRemapGLES("_Plain"));
}

// Three ways a build can fall short, each in a scope with its own log capture so that messages do
// not mix. The capability edits of one scope stay in force for the scopes after it, until TearDown
// resets them.
TEST_F(GfxDeviceGLESStateTest, AGlslProgramThatCannotBeBuiltIsUnsupported)
{
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    {
        LogCapture log;
        GlslGpuProgramGLES broken(0, GlslBlobOf("#version 330\nvoid main() { this is not glsl }\n"), "Broken");
        EXPECT_FALSE(broken.IsSupported());
        EXPECT_NE(std::string::npos,
                  log.Text().find("Note: Creation of internal variant of shader 'Broken' failed.\n"));
    }
    {
        // Stages the device lacks are refused before anything is compiled.
        g_GraphicsCapsGLES.hasGeometryShaders = false;
        LogCapture log;
        // The pass-through stages are valid on their own, so the added geometry stage is the one
        // reason for the refusal.
        const std::string withGeometry = std::string(kPassThroughGlsl) +
                                         "#ifdef GEOMETRY\nlayout(points) in; layout(points, max_vertices = 1) out;"
                                         " void main() {}\n#endif\n";
        GlslGpuProgramGLES refused(0, GlslBlobOf(withGeometry));
        EXPECT_FALSE(refused.IsSupported());
        EXPECT_EQ(0u, refused.GetProgram());
        // The whole log is compared, not searched: a compile attempt that complained would add
        // text of its own. A program made without a name is reported as <unknown>.
        EXPECT_EQ("Note: Creation of internal variant of shader '<unknown>' failed.\n", log.Text());
    }
    {
        // The attribute past the limit is not bound; the program still links.
        g_GraphicsCapsGLES.maxVertexAttributes = 1;
        // With the limit at 1 the position takes the one slot, and texture coordinate 0 is the
        // attribute left over.
        LogCapture log;
        GlslGpuProgramGLES limited(0, GlslBlobOf(kPassThroughGlsl));
        EXPECT_NE(std::string::npos,
                  log.Text().find("Shader uses too many vertex attributes for this platform (max is 1)"));
        EXPECT_TRUE(limited.IsSupported());
        EXPECT_EQ(0, gGL.glGetAttribLocation(limited.GetProgram(), "in_POSITION0"));
        // The channel map holds the position bit alone, so it describes what was bound and not
        // what the shader declares.
        EXPECT_EQ(1u << 0, limited.GetChannels().GetSourceMap());
    }
}

TEST_F(GfxDeviceGLESReadbackTest, ATextureBlitCoversTheTarget)
{
    // Differs in every colour channel from the fixture's clear colour, so a pixel the blit missed
    // cannot be mistaken for a covered one.
    const uint8_t texel[4] = {10, 200, 30, 255};
    std::vector<uint8_t> texels;
    // All four texels are equal, so the result does not depend on filtering or orientation.
    for (int i = 0; i < 4; ++i)
        texels.insert(texels.end(), texel, texel + 4);
    const TextureID texture = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(texture, 2, texels.data(), int(texels.size()), 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    gles::BlitFramebufferDrawQuad quad;
    ASSERT_TRUE(gles::InitializeBlitFramebuffer(quad, gles::kBlitAlphaKeep, gles::kBlitNoConversion));
    // The quad fills the viewport, whatever that is, so the viewport has to be set to the whole
    // target for the corners to be reached.
    m_Device->SetViewport(RectInt(0, 0, 16, 16));
    gles::BlitFramebuffer(quad, *m_Device, texture);
    std::vector<uint8_t> pixels(16 * 16 * 4);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 16, 16, pixels.data()));
    // Indices 0, 15, 240 and 255 are the four corners of the 16x16 target; a quad that is shifted
    // or too small misses at least one.
    for (int corner : {0, 15, 16 * 15, 16 * 16 - 1})
        EXPECT_EQ((std::vector<uint8_t>{10, 200, 30, 255}),
                  std::vector<uint8_t>(pixels.begin() + corner * 4, pixels.begin() + corner * 4 + 4))
            << "pixel " << corner;
    gles::UninitializeBlitFramebuffer(quad);
    EXPECT_EQ(0u, quad.program);
    m_Device->DeleteTexture(texture);
}

// Each context's framebuffer manager makes its blit quad once and deletes it with itself; after the
// context's objects were lost it makes a new one.
TEST_F(GfxDeviceGLESReadbackTest, TheFramebufferManagersBlitQuadIsMadeOnce)
{
    const auto isProgram = reinterpret_cast<PFNGLISPROGRAMPROC>(gles::GetProcAddress("glIsProgram"));
    ASSERT_NE(nullptr, isProgram);
    // Declared outside the scope, so that the last program's name can still be checked once its
    // manager is gone.
    GLuint program = 0;
    {
        // A manager of the test's own, so that its end can be brought about by closing the scope.
        GfxFramebufferGLES framebuffers(gGL);
        program = framebuffers.BlitQuad().program;
        ASSERT_NE(0u, program);
        EXPECT_EQ(GL_TRUE, isProgram(program));
        EXPECT_EQ(program, framebuffers.BlitQuad().program);
        EXPECT_EQ(&framebuffers.BlitQuad(), &framebuffers.BlitQuad());
        // The quad draws: the texture covers the viewport.
        const uint8_t texel[4] = {10, 200, 30, 255};
        std::vector<uint8_t> texels;
        for (int i = 0; i < 4; ++i)
            texels.insert(texels.end(), texel, texel + 4);
        const TextureID texture = m_Device->CreateTextureID();
        m_Device->UploadTexture2D(texture, 2, texels.data(), int(texels.size()), 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
        m_Device->SetViewport(RectInt(0, 0, 16, 16));
        gles::BlitFramebuffer(framebuffers.BlitQuad(), *m_Device, texture);
        std::vector<uint8_t> pixels(16 * 16 * 4);
        ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 16, 16, pixels.data()));
        EXPECT_EQ((std::vector<uint8_t>{10, 200, 30, 255}), std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4));
        m_Device->DeleteTexture(texture);

        // Forgets the quad without deleting its GL objects, as is right after a loss, when the old
        // names mean nothing any more.
        framebuffers.Invalidate();
        const GLuint remade = framebuffers.BlitQuad().program;
        EXPECT_NE(0u, remade);
        // The old program still exists in GL, so its name cannot have been handed out again, and a
        // different name proves that a new program was made. This is why the old one is deleted
        // only after the comparison.
        EXPECT_NE(program, remade) << "the lost program is not reused";
        gGL.glDeleteProgram(program); // lost only in the test's pretence: the real one goes here
        program = remade;
    }
    // The manager's destructor deleted the remade program; the first one was deleted by the test.
    EXPECT_EQ(GL_FALSE, isProgram(program));
}

TEST_F(GfxDeviceGLESStateTest, ABlitProgramThatFailsToBuildIsNoProgram)
{
    // A blit shader that failed to compile still gave a program name, and blits drew with it.
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    LogCapture log;
    // The vertex stage is valid and the fragment stage is not, so a failure in one stage has to be
    // enough to yield 0.
    const uint32_t program =
        gles::CreateBlitProgram("#version 150\nin vec4 vertex;\nvoid main() { gl_Position = vertex; }\n",
                                "#version 150\nvoid main() { not glsl }\n");
    EXPECT_EQ(0u, program);
    EXPECT_NE(std::string::npos, log.Text().find("The framebuffer blit program did not compile; blits are skipped"))
        << log.Text();
}
// One colour target plus depth, with everything else at its default. The depth handle may be
// empty, as the mip chain test shows.
GfxRenderTargetSetup Targets(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    GfxRenderTargetSetup setup;
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    return setup;
}

// The draw buffer of the window's framebuffer, read with it bound; the given framebuffer is bound again.
int GetWindowDrawBuffer(int restore)
{
    // The draw buffer setting belongs to the framebuffer that is bound, so the window's has to be
    // bound to read it. This goes past the device, which is why the caller's framebuffer is bound
    // again before returning.
    gGL.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    GLint buffer = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &buffer);
    gGL.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(restore));
    return buffer;
}

// The labels GL keeps for an object (empty when it has none).
std::string ObjectLabel(GLenum identifier, GLuint name)
{
    // Longer labels than 63 characters would be cut, as GL counts the terminator in the size. The
    // length GL returns leaves the terminator out.
    char label[64] = {};
    GLsizei length = 0;
    gGL.glGetObjectLabel(identifier, name, GLsizei(sizeof(label)), &length, label);
    return std::string(label, size_t(std::max(length, 0)));
}

TEST_F(GfxDeviceGLESStateTest, DebugNamesReachTextureSurfaceRenderbufferAndBufferObjects)
{
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    // The desktop GL here labels through the core entry points only: taken as the KHR form.
    if (gGL.glObjectLabel == nullptr || gGL.glGetObjectLabel == nullptr)
        GTEST_SKIP() << "the GL has no object labels";
    // Both flags are set by hand once the functions are known to exist, so that the naming calls
    // below take the labelling path.
    g_GraphicsCapsGLES.hasDebugLabels = true;
    g_GraphicsCapsGLES.hasKHRDebug = true;
    const TextureID textureID = m_Device->CreateTextureID();
    const uint8_t pixels[16] = {};
    m_Device->UploadTexture2D(textureID, 2, pixels, 16, 2, 2, int(kTexFormatRGBA32), 1, 0, 0, 0);
    // The upload above has already made the GL texture, so there is an object to put the label on.
    m_Device->SetTextureName(textureID, "albedo");

    const TextureID colorID = m_Device->CreateTextureID();
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(colorID, 4, 4, 1, 1, 2, 0, 0);
    // Made without a texture id, so the name has to land on a renderbuffer and not on a texture.
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(TextureID(), 4, 4, 1, 2, 2, 0);
    ASSERT_TRUE(color.IsValid());
    ASSERT_TRUE(depth.IsValid());
    m_Device->SetRenderSurfaceName(color.object, "scene colour");
    m_Device->SetRenderSurfaceName(depth.object, "scene depth");

    GfxBuffer* buffer = m_Device->CreateVertexBuffer();
    const float vertices[4] = {};
    // The buffer is given its contents before its name, so that the GL object behind it exists
    // when it is labelled.
    m_Device->UpdateBuffer(buffer, 0, 0, sizeof(vertices), vertices, 0);
    m_Device->SetBufferName(buffer, "quad");
    const DataBufferGLES* data = GetDataBufferGLES(buffer);
    ASSERT_NE(nullptr, data);

    const GLESTexture* texture = TextureIdMapGLES_Query(textureID);
    const GLESTexture* colorTexture = TextureIdMapGLES_Query(colorID);
    ASSERT_NE(nullptr, texture);
    ASSERT_NE(nullptr, colorTexture);
    const RenderSurfaceGLES* depthSurface = static_cast<const RenderSurfaceGLES*>(depth.object);
    ASSERT_NE(0u, depthSurface->buffer);
    EXPECT_EQ("albedo", ObjectLabel(GL_TEXTURE, texture->texture));
    EXPECT_EQ("scene colour", ObjectLabel(GL_TEXTURE, colorTexture->texture));
    EXPECT_EQ("scene depth", ObjectLabel(GL_RENDERBUFFER, depthSurface->buffer));
    EXPECT_EQ("quad", ObjectLabel(GL_BUFFER, data->GetBuffer()));
    // GL raises an error for a label on a name that is no object of the given kind, so a clear
    // flag confirms the kinds as well.
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

    m_Device->DeleteBuffer(buffer);
    m_Device->DestroyRenderSurface(color);
    m_Device->DestroyRenderSurface(depth);
    m_Device->DeleteTexture(textureID);
}

TEST_F(GfxDeviceGLESStateTest, AStereoTargetDrawsTheWindowIntoOneBackBufferAndKeepsTheBoundTarget)
{
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    const TextureID colorID = m_Device->CreateTextureID();
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(colorID, 4, 4, 1, 1, 2, 0, 0);
    GfxRenderTargetSetup setup;
    setup.color[0] = color;
    setup.colorCount = 1;
    m_Device->SetRenderTargets(setup);
    const float black[4] = {0, 0, 0, 1};
    m_Device->Clear(1, black, 1.0f, 0); // the target's framebuffer is bound now
    const int bound = GetInt(GL_DRAW_FRAMEBUFFER_BINDING);
    // The window's framebuffer is 0; with that bound, the check that the binding is kept would
    // show nothing.
    ASSERT_NE(0, bound);
    EXPECT_EQ(GL_BACK, GetWindowDrawBuffer(bound));

    // Target 0 selects the left back buffer. The device has to bind the window's framebuffer to
    // change its draw buffer and then return to the bound target.
    m_Device->SetStereoTarget(0);
    EXPECT_EQ(bound, GetInt(GL_DRAW_FRAMEBUFFER_BINDING));
    EXPECT_EQ(GL_BACK_LEFT, GetWindowDrawBuffer(bound));
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    // The back buffer becomes the target before the surface is destroyed, so the device is not
    // left drawing into a deleted one.
    m_Device->SetRenderTargets(Targets(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface()));
    m_Device->DestroyRenderSurface(color);
}

TEST_F(GfxDeviceGLESStateTest, PendingMipChainsAreMadeOnceAndNeverForACancelledSurface)
{
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    ASSERT_EQ(0u, m_Device->GetPendingMipGenCount());
    // Two surfaces with mip chains, level 0 of each cleared; neither generates its chain itself.
    RenderSurfaceHandle surfaces[2];
    TextureID ids[2];
    const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    for (int i = 0; i < 2; ++i)
    {
        ids[i] = m_Device->CreateTextureID();
        // The flag asks for storage for a whole chain; filling it is left to the pending list.
        surfaces[i] = m_Device->CreateRenderColorSurface(ids[i], 16, 16, 1, 1, 2, 0, kSurfaceHasMipmaps);
        ASSERT_EQ(0u, surfaces[i].object->createFlags & kSurfaceCreateFailedPlatform);
        m_Device->SetRenderTargets(Targets(surfaces[i], RenderSurfaceHandle()));
        m_Device->Clear(1, colour, 1.0f, 0);
    }
    // Takes the second surface out of use as a target before its mips are dealt with.
    m_Device->SetRenderTargets(Targets(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface()));

    m_Device->AddPendingMipGen(surfaces[0].object);
    m_Device->AddPendingMipGen(surfaces[1].object);
    // Already on the list, so the count stays at 2 and its chain is made once.
    m_Device->AddPendingMipGen(surfaces[0].object);
    EXPECT_EQ(2u, m_Device->GetPendingMipGenCount());
    // Removes the surface from the list before processing, so its lower levels must stay as they
    // were.
    m_Device->CancelPendingMipGen(surfaces[1].object);
    EXPECT_EQ(1u, m_Device->GetPendingMipGenCount());
    m_Device->ProcessPendingMipGens();
    EXPECT_EQ(0u, m_Device->GetPendingMipGenCount());
    m_Device->FinishRendering();

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const GLESTexture* record = TextureIdMapGLES_Query(ids[i]);
        ASSERT_NE(nullptr, record);
        // Level 2 of a 16x16 surface is 4x4 pixels of four bytes. Looking two levels down shows
        // that generation did not stop after the first step.
        const std::vector<uint8_t> level2 = ReadTextureLevel(record->texture, 2, GL_RGBA, GL_UNSIGNED_BYTE, 4 * 4 * 4);
        // Averaging a single colour leaves it unchanged, so a generated level holds the cleared
        // 51, 102, 153.
        const bool generated = level2[0] == 51 && level2[1] == 102 && level2[2] == 153;
        EXPECT_EQ(i == 0, generated) << int(level2[0]) << " " << int(level2[1]) << " " << int(level2[2]);
        m_Device->DestroyRenderSurface(surfaces[i]);
    }
}

// Every glFinish the device issues, passed on to the driver.
int g_Finishes = 0;
// Holds the driver's function while CountFinish stands in for it; null until the test has saved
// the pointer.
decltype(&::glFinish) g_RealFinish = nullptr;
// Stored in the device's function table, so it must have GL's calling convention and cannot carry
// any state; the counter and the real function are globals for that reason.
void GLAPIENTRY CountFinish()
{
    ++g_Finishes;
    g_RealFinish();
}

TEST_F(GfxDeviceGLESStateTest, UploadsWaitForTheGPUOnceAFrameOnlyWhereTheDriverNeedsIt)
{
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    // Saved before the replacement is installed; the other way round CountFinish would call itself
    // without end.
    g_RealFinish = gGL.glFinish;
    gGL.glFinish = CountFinish;
    const uint8_t pixels[16] = {};
    const TextureID a = m_Device->CreateTextureID();
    const TextureID b = m_Device->CreateTextureID();
    for (bool needed : {false, true})
    {
        SCOPED_TRACE(needed);
        g_GraphicsCapsGLES.requireTextureUploadFinish = needed;
        // Begins a new frame, so that a wait made in an earlier one does not count for this one.
        // The counter is cleared after it.
        m_Device->EndFrame();
        g_Finishes = 0;
        m_Device->UploadTexture2D(a, 2, pixels, 16, 2, 2, int(kTexFormatRGBA32), 1, 0, 0, 0);
        m_Device->UploadTextureSubData2D(a, pixels, 4, 0, 0, 0, 1, 1, int(kTexFormatRGBA32), 0);
        m_Device->UploadTexture2D(b, 2, pixels, 16, 2, 2, int(kTexFormatRGBA32), 1, 0, 0, 0);
        // Three uploads in one frame, into two textures and of both kinds, share a single wait.
        EXPECT_EQ(needed ? 1 : 0, g_Finishes);
        m_Device->EndFrame();
        m_Device->UploadTexture2D(b, 2, pixels, 16, 2, 2, int(kTexFormatRGBA32), 1, 0, 0, 0);
        // The count runs on over the frame boundary: the first upload of the new frame waits again
        // and brings it to 2.
        EXPECT_EQ(needed ? 2 : 0, g_Finishes);
    }
    // The checks since the replacement do not leave the test early, so this line is reached and
    // the driver's function is back in the table before the device goes down.
    gGL.glFinish = g_RealFinish;
    g_GraphicsCapsGLES.requireTextureUploadFinish = false;
    m_Device->EndFrame();
    m_Device->DeleteTexture(a);
    m_Device->DeleteTexture(b);
}

TEST_F(GfxDeviceGLESStateTest, AnUploadIntoATextureAShaderWroteWaitsForTheWrite)
{
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    const uint8_t pixels[16] = {};
    const TextureID id = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(id, 2, pixels, 16, 2, 2, int(kTexFormatRGBA32), 1, 0, 0, 0);
    EXPECT_EQ(0u, m_Device->GetPendingBarrierBits() & GL_TEXTURE_UPDATE_BARRIER_BIT); // never written
    // Binding the texture as a shader image is what makes the device treat it as possibly written
    // by a shader.
    m_Device->SetImageTexture(id, 0);
    m_Device->UploadTextureSubData2D(id, pixels, 4, 0, 1, 1, 1, 1, int(kTexFormatRGBA32), 0);
    // The mask leaves out other bits that may be pending for different reasons.
    EXPECT_EQ(uint32_t(GL_TEXTURE_UPDATE_BARRIER_BIT), m_Device->GetPendingBarrierBits() & GL_TEXTURE_UPDATE_BARRIER_BIT);
    m_Device->DeleteTexture(id);
}

// A sub-rectangle upload into an id the device has not seen makes its GL texture first.
TEST_F(GfxDeviceGLESStateTest, ASubUploadIntoAnUnknownIdCreatesItsTexture)
{
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    const uint8_t pixels[4] = {1, 2, 3, 4};
    const TextureID id = m_Device->CreateTextureID();
    // Creating an id reserves a number but makes no record, so the id counts as unknown to the
    // device here.
    ASSERT_EQ(nullptr, TextureIdMapGLES_Query(id));
    m_Device->UploadTextureSubData2D(id, pixels, 4, 0, 0, 0, 1, 1, int(kTexFormatRGBA32), 0);
    const GLESTexture* record = TextureIdMapGLES_Query(id);
    ASSERT_NE(nullptr, record);
    EXPECT_NE(0u, record->texture);
    EXPECT_EQ(2, record->dimension);
    // GL calls a name a texture only once it has been bound, so this shows more than that a name
    // was reserved.
    EXPECT_EQ(GL_TRUE, glIsTexture(record->texture));
    // Errors are handed out one for each call, so the loop runs until none is left; a leftover
    // would be blamed on later calls.
    while (glGetError() != GL_NO_ERROR)
    {
        // the texture had no storage for the rectangle yet
    }
    // Once it has storage, a later sub-upload reaches its texels.
    const uint8_t zeros[16] = {};
    m_Device->UploadTexture2D(id, 2, zeros, 16, 2, 2, int(kTexFormatRGBA32), 1, 0, 0, 0);
    m_Device->UploadTextureSubData2D(id, pixels, 4, 0, 1, 1, 1, 1, int(kTexFormatRGBA32), 0);
    glBindTexture(GL_TEXTURE_2D, TextureIdMapGLES_Query(id)->texture);
    uint8_t texels[16] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // The texel at (1, 1) of a 2x2 image is number 1 * 2 + 1 = 3 and so starts at byte 12. The
    // first texel must still be zero.
    EXPECT_EQ(0, std::memcmp(pixels, texels + 12, 4));
    EXPECT_EQ(0, texels[0]);
    m_Device->DeleteTexture(id);
}

TEST_F(GfxDeviceGLESStateTest, CubeArraysGoUpFaceByFaceAndShortFacesAreRefused)
{
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    // Two cubes of 2 x 2 RGBA texels, one level: twelve faces of 16 bytes.
    std::vector<uint8_t> data(12 * 16);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 5 + 1);
    const TextureID id = m_Device->CreateTextureID();
    // The 16 is the size of one face with all its levels: 2 * 2 * 4 bytes. The next two numbers
    // are the edge length and the number of cubes.
    m_Device->UploadTextureCubeArray(id, data.data(), 16, 2, 2, int(kTexFormatRGBA32), 1, 0, 0);
    const GLESTexture* record = TextureIdMapGLES_Query(id);
    ASSERT_NE(nullptr, record);
    ASSERT_NE(0u, record->texture);
    EXPECT_EQ(6, record->dimension);
    glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, record->texture);
    GLint layers = 0;
    // GL counts the depth of a cube array in faces and not in cubes: two cubes of six faces give
    // 12.
    glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_ARRAY, 0, GL_TEXTURE_DEPTH, &layers);
    EXPECT_EQ(12, layers);
    std::vector<uint8_t> read(data.size(), 0xCD);
    glGetTexImage(GL_TEXTURE_CUBE_MAP_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    // Comparing the twelve faces in one go also shows that they went up in the order of the
    // source.
    EXPECT_EQ(data, read);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

    // A face size below what a face needs, and cube counts that are no counts: nothing read, nothing made.
    LogCapture log;
    const TextureID shortID = m_Device->CreateTextureID();
    // One byte short of the 16 a face needs.
    m_Device->UploadTextureCubeArray(shortID, data.data(), 15, 2, 2, int(kTexFormatRGBA32), 1, 0, 0);
    EXPECT_FALSE(log.Text().empty());
    // The last count is positive, but six faces for each of 1 << 30 cubes is 6442450944, more than
    // a 32-bit int can hold.
    for (int cubes : {0, -1, 1 << 30})
    {
        const TextureID none = m_Device->CreateTextureID();
        m_Device->UploadTextureCubeArray(none, data.data(), 16, 2, cubes, int(kTexFormatRGBA32), 1, 0, 0);
        EXPECT_EQ(nullptr, TextureIdMapGLES_Query(none)) << cubes;
    }
    m_Device->DeleteTexture(shortID);
    m_Device->DeleteTexture(id);
}

// Covers the second way of writing no colour: leave all channels writable and choose blend factors
// that keep the destination.
TEST_F(GfxDeviceGLESStateTest, NoColourWritesBlendNothingInWhereTheMaskCannotBeTrusted)
{
    StartDevice(kGfxRendererOpenGLCore);
    ASSERT_NE(nullptr, m_Device);
    ASSERT_NE(nullptr, g_DeviceStateGLES);
    // With the flag off the call returns the state the device already holds, in keeping with the
    // rule that equal descriptions share an object.
    EXPECT_EQ(m_Device->GetState().noColorWrites, gles::CreateNoColorWritesState(*g_DeviceStateGLES));
    g_GraphicsCapsGLES.requireBlendForNoColorWrites = true;
    // The flag matters while the state is created, so it is put back straight after; the object
    // keeps what was decided.
    const DeviceBlendStateGLES* blended = gles::CreateNoColorWritesState(*g_DeviceStateGLES);
    g_GraphicsCapsGLES.requireBlendForNoColorWrites = false;
    ASSERT_NE(nullptr, blended);
    EXPECT_TRUE(blended->blendingNeeded);
    // All channels stay open on every target, since here the blend factors do the work of the
    // mask.
    for (const GfxBlendState::RenderTarget& target : blended->sourceState.renderTarget)
        EXPECT_EQ(15, target.writeMask);
    // The device's interface takes the general state type, and the GL layer's own type stands
    // behind that pointer, hence the cast.
    m_Device->SetBlendState(reinterpret_cast<const DeviceBlendState*>(blended));
    EXPECT_EQ(15u, AppliedColorMask());
    EXPECT_EQ(GL_TRUE, glIsEnabled(GL_BLEND));
    // Source times zero plus destination times one is the destination unchanged, for colour and
    // for alpha.
    EXPECT_EQ(GL_ZERO, GetInt(GL_BLEND_SRC_RGB));
    EXPECT_EQ(GL_ONE, GetInt(GL_BLEND_DST_RGB));
    EXPECT_EQ(GL_ZERO, GetInt(GL_BLEND_SRC_ALPHA));
    EXPECT_EQ(GL_ONE, GetInt(GL_BLEND_DST_ALPHA));
}
} // namespace
