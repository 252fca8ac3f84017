/*
 * Checks which colour and depth buffers a camera accepts from a script, and that a refused set
 * leaves its earlier target alone. Fake textures made of an identifier and two bare surfaces stand
 * in for the texture subsystem: the fixture installs two hooks that map an identifier to its
 * surfaces and a texture pointer back to its identifier. A null graphics device supplies the
 * screen's surfaces. One table of cases then runs through the script entry point, and each row is
 * judged by the captured log and by the buffers the camera holds afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Render textures as the texture subsystem would describe them: an identifier, a colour and a
// depth surface. The texture pointers are never read through.
struct FakeTexture
{
    // Distinct and not 0, because InstanceIDOfFake returns 0 for a pointer it doesn't know and a
    // buffer with identifier 0 names no texture.
    int instanceID;
    RenderSurfaceBase color;
    RenderSurfaceBase depth;
    // Only its address matters: it gives each fake a unique pointer to compare by identity. The
    // pointer must never be dereferenced, as there is one byte behind it.
    char storage = 0;
    RenderTexture* Pointer() { return reinterpret_cast<RenderTexture*>(&storage); }
};

// Shared by the hooks, which are plain functions and can't reach the fixture. SetUp rewrites the
// sizes before each test.
FakeTexture s_Textures[3] = {{100, {}, {}}, {102, {}, {}}, {104, {}, {}}};
const int kTextureA = 0, kTextureB = 1, kSmallTexture = 2;

// Finds a live texture by identifier. On a miss, such as 555 in the dead texture cases, it returns
// false and leaves the output as it was.
bool LookupFake(int instanceID, CameraRenderTextureInfo& out)
{
    for (FakeTexture& texture : s_Textures)
        if (texture.instanceID == instanceID)
        {
            out.texture = texture.Pointer();
            out.color = RenderSurfaceHandle(&texture.color);
            out.depth = RenderSurfaceHandle(&texture.depth);
            return true;
        }
    return false;
}

// The reverse of LookupFake: compares addresses only, so null or an unknown pointer gives 0.
int InstanceIDOfFake(const RenderTexture* pointer)
{
    for (FakeTexture& texture : s_Textures)
        if (texture.Pointer() == pointer)
            return texture.instanceID;
    return 0;
}

void Size(RenderSurfaceBase& surface, int width, int height)
{
    surface.width = width;
    surface.height = height;
}

// Expected beginnings of the logged errors; the test matches them as prefixes, so the log may add
// text after them.
const char kMixColors[] = "You're trying to mix color buffers from RenderTexture and from screen.";
const char kMixDepth[] = "You're trying to mix color and depth buffers from RenderTexture and from screen.";
const char kSameSize[] = "Camera.SetTargetBuffers can only accept RenderBuffers with same size.";
const char kForeign[] =
    "Camera.SetTargetBuffers: a RenderBuffer is neither the screen's nor one of its RenderTexture's.";
} // namespace

class CameraTargetBuffersTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        // Gives the screen a size unlike that of the textures, and must come after the device is
        // installed and before the test reads its back buffer surfaces.
        m_Device.SetBackBufferSize(640, 480, 4, 4, 1, 1);
        for (FakeTexture& texture : s_Textures)
        {
            Size(texture.color, 256, 256);
            Size(texture.depth, 256, 256);
        }
        // Has to follow the loop, which sets every texture to 256 by 256.
        Size(s_Textures[kSmallTexture].color, 128, 128);
        Size(s_Textures[kSmallTexture].depth, 128, 128);
        // The same size as textures A and B, so a refusal of this surface can't be put down to a
        // size mismatch.
        Size(m_Foreign, 256, 256);
        m_SavedHooks = GetCameraRenderTextureHooks();
        CameraRenderTextureHooks hooks;
        hooks.lookup = &LookupFake;
        hooks.instanceIDOf = &InstanceIDOfFake;
        SetCameraRenderTextureHooks(hooks);
    }
    void TearDown() override
    {
        // The hooks and the device are put back before the fixture goes away, since m_Device is a
        // member and the global pointer would otherwise outlive it.
        SetCameraRenderTextureHooks(m_SavedHooks);
        SetGfxDevice(m_SavedDevice);
        CameraFixture::TearDown();
    }
    ScriptingRenderBuffer ColorOf(int texture) { return {s_Textures[texture].instanceID, &s_Textures[texture].color}; }
    ScriptingRenderBuffer DepthOf(int texture) { return {s_Textures[texture].instanceID, &s_Textures[texture].depth}; }

    NullGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    RenderSurfaceBase m_Foreign;
    CameraRenderTextureHooks m_SavedHooks;
};

TEST_F(CameraTargetBuffersTest, ScriptBuffersAreCheckedBeforeTheCameraTakesThem)
{
    RenderSurfaceBase* const backColor = m_Device.GetBackBufferColorSurface().object;
    RenderSurfaceBase* const backDepth = m_Device.GetBackBufferDepthSurface().object;
    // A null surface here would turn the "screen named" row into a copy of the "screen" row, so
    // the test stops at once.
    ASSERT_NE(nullptr, backColor);
    ASSERT_NE(nullptr, backDepth);
    const ScriptingRenderBuffer screen = {0, nullptr};
    struct Case
    {
        const char* what;
        std::vector<ScriptingRenderBuffer> colors;
        ScriptingRenderBuffer depth;
        const char* error; // null: accepted
        RenderSurfaceBase* color0;
        RenderSurfaceBase* depthSurface;
        int colorTexture0; // -1: from the screen
    };
    // Accepted: the surfaces and the first colour texture the camera then has (-1: the screen).
    auto accepted = [](const char* what, std::vector<ScriptingRenderBuffer> colors, ScriptingRenderBuffer depth,
                       RenderSurfaceBase* color0, RenderSurfaceBase* depthSurface, int colorTexture0)
    { return Case{what, std::move(colors), depth, nullptr, color0, depthSurface, colorTexture0}; };
    // The surfaces and the texture index are fillers, because a row with an error is compared with
    // the starting target instead.
    auto refused = [](const char* what, std::vector<ScriptingRenderBuffer> colors, ScriptingRenderBuffer depth,
                      const char* error) { return Case{what, std::move(colors), depth, error, nullptr, nullptr, -1}; };
    FakeTexture& a = s_Textures[kTextureA];
    FakeTexture& b = s_Textures[kTextureB];
    // Some rows break two rules and so fix which error wins: texture A with the screen's depth
    // also pairs 256 by 256 with 640 by 480, yet the mixing error is expected, not the size one.
    const Case cases[] = {
        accepted("screen", {screen}, screen, backColor, backDepth, -1),
        accepted("screen named", {{0, backColor}}, {0, backDepth}, backColor, backDepth, -1),
        accepted("one texture", {ColorOf(kTextureA)}, DepthOf(kTextureA), &a.color, &a.depth, kTextureA),
        accepted("two textures", {ColorOf(kTextureA), ColorOf(kTextureB)}, DepthOf(kTextureB), &a.color, &b.depth,
                 kTextureA),
        refused("texture colour, screen depth", {ColorOf(kTextureA)}, screen, kMixDepth),
        refused("screen colour, texture depth", {screen}, DepthOf(kTextureA), kMixDepth),
        refused("texture then screen colour", {ColorOf(kTextureA), screen}, DepthOf(kTextureA), kMixColors),
        refused("screen then texture colour", {screen, ColorOf(kTextureA)}, screen, kMixColors),
        refused("colours of two sizes", {ColorOf(kTextureA), ColorOf(kSmallTexture)}, DepthOf(kTextureA), kSameSize),
        refused("depth of another size", {ColorOf(kTextureA)}, DepthOf(kSmallTexture), kSameSize),
        // Surfaces that are neither the screen's nor the named live texture's.
        refused("foreign colour", {{a.instanceID, &m_Foreign}}, DepthOf(kTextureA), kForeign),
        refused("foreign depth", {ColorOf(kTextureA)}, {a.instanceID, &m_Foreign}, kForeign),
        refused("texture surface, no texture named", {{0, &a.color}}, screen, kForeign),
        refused("another texture's surface", {{b.instanceID, &a.color}}, DepthOf(kTextureB), kForeign),
        refused("dead texture", {{555, &a.color}}, DepthOf(kTextureA), kForeign),
        refused("foreign surface, no texture named", {{0, &m_Foreign}}, screen, kForeign),
        // No surface is the screen's only when no live texture is named: a texture's buffer
        // without its surface went to the back buffer with the texture still attached.
        refused("live texture, no colour surface", {{a.instanceID, nullptr}}, DepthOf(kTextureA), kForeign),
        refused("live texture, no depth surface", {ColorOf(kTextureA)}, {a.instanceID, nullptr}, kForeign),
        accepted("dead texture, no surface", {{555, nullptr}}, {555, nullptr}, backColor, backDepth, -1),
    };
    for (const Case& c : cases)
    {
        // A new camera for each row, so no row sees buffers left by the one before.
        Camera& camera = MakeCamera();
        // A known starting target: a second colour buffer of texture B.
        const RenderSurfaceHandle before[2] = {RenderSurfaceHandle(&s_Textures[kTextureB].color),
                                               RenderSurfaceHandle(&s_Textures[kTextureB].color)};
        // In every accepted row the first colour surface differs from this one, so a call that did
        // nothing would be noticed.
        camera.SetTargetBuffers(2, before, RenderSurfaceHandle(&s_Textures[kTextureB].depth), nullptr);
        // Created after the starting target is set, so the log holds just what the script call
        // writes.
        LogCapture log;
        camera.SetTargetBuffersScript(int(c.colors.size()), c.colors.data(), &c.depth);
        if (c.error == nullptr)
        {
            EXPECT_EQ("", log.Text()) << c.what;
            EXPECT_EQ(int(c.colors.size()), camera.GetTargetColorBufferCount()) << c.what;
            EXPECT_EQ(c.color0, camera.GetTargetColorBuffer(0).object) << c.what;
            EXPECT_EQ(c.depthSurface, camera.GetTargetDepthBuffer().object) << c.what;
            // An index of -1 expects a null texture. For "two textures" the index is 0, so the
            // pointer of texture A is expected.
            EXPECT_EQ(c.colorTexture0 < 0 ? nullptr : s_Textures[c.colorTexture0].Pointer(),
                      camera.GetTargetColorTexture(0))
                << c.what;
            continue;
        }
        const std::vector<LogCapture::Line> lines = log.Lines();
        // Exactly one error per refusal. A failure here doesn't end the test, so the next line
        // must guard the access to the first entry.
        EXPECT_EQ(1u, lines.size()) << c.what << ": " << log.Text();
        if (!lines.empty())
        {
            EXPECT_EQ(kLogTypeError, lines[0].type) << c.what;
            EXPECT_EQ(0u, lines[0].text.find(c.error)) << c.what << ": " << lines[0].text;
        }
        // Nothing changed.
        EXPECT_EQ(2, camera.GetTargetColorBufferCount()) << c.what;
        // Both slots are compared, so a call that replaced the first buffer before refusing the
        // second would fail here.
        EXPECT_EQ(before[0].object, camera.GetTargetColorBuffer(0).object) << c.what;
        EXPECT_EQ(before[1].object, camera.GetTargetColorBuffer(1).object) << c.what;
        EXPECT_EQ(&s_Textures[kTextureB].depth, camera.GetTargetDepthBuffer().object) << c.what;
    }
}
