// Render textures from scripts on the real runtime, over the null device: depth bits and their
// formats, the description flags, buffers of live and destroyed textures, the pool and the active
// target.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTextureMap.h"

namespace
{
// Drives render textures through the script bindings of the managed runtime and checks the answers
// against the native object behind each wrapper. SetUp installs a null device, generous graphics
// caps and, where none exist yet, the render texture map and the buffer pool; TearDown undoes
// these in turn. Tests make a wrapper with NewRenderTexture, call into it through On or
// CallEngineMember, and look at the native side through NativeOf. The device, caps, map, pool and
// active target are global state, so a test must leave none of them pointing at its own objects.
class RenderTextureBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        if (HasFatalFailure())
            return;
        // The caps are one global structure, so the copy has to be taken before the writes below;
        // TearDown puts it back for later tests.
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.npotRT = 1;
        SetGfxDevice(&m_Device);
        // Noted before Initialize, because afterwards the map exists either way and TearDown could
        // not tell who started it.
        m_StartedMap = !RenderTextureMap::IsInitialized();
        RenderTextureMap::Initialize();
        m_StartedPool = GetRenderBufferManagerPtr() == nullptr;
        if (m_StartedPool)
            RenderBufferManager::InitRenderBufferManager();
    }
    void TearDown() override
    {
        // The active target is global and may be a texture from this test, so it is cleared before
        // the pool and the device go.
        RenderTexture::SetActive(nullptr);
        if (m_StartedPool)
        {
            // The pool is emptied before its manager is destroyed, and while the null device is
            // still the current one.
            GetRenderBufferManager().Cleanup();
            RenderBufferManager::CleanupRenderBufferManager();
        }
        if (m_StartedMap)
            RenderTextureMap::Cleanup();
        // The device is a member of this fixture, so the global pointer must let go of it before
        // the fixture is destroyed.
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }
    MonoObject* NewRenderTexture(int width, int height)
    {
        // The object is allocated without running a constructor, so Internal_CreateRenderTexture
        // has to give it a native texture before the size setters can reach one.
        MonoObject* wrapper = scripting_object_new(EngineClass("RenderTexture"));
        EXPECT_EQ("",
                  CallEngineMember(m_EngineImage, "RenderTexture", nullptr, "Internal_CreateRenderTexture", {wrapper})
                      .exception);
        On(wrapper, "Internal_SetWidth", {wrapper, &width});
        On(wrapper, "Internal_SetHeight", {wrapper, &height});
        return wrapper;
    }
    static RenderTexture& NativeOf(MonoObject* wrapper)
    {
        return *static_cast<RenderTexture*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
    }
    // Static bindings take the texture as their first argument, instance bindings take it as the
    // receiver. A first argument equal to the texture therefore selects the static form: {wrapper,
    // &width} is called with a null receiver, while an empty list or {&bits} is called on the
    // texture itself.
    StaticCallResult On(MonoObject* texture, const char* method, std::vector<void*> arguments = {})
    {
        const bool isStatic = !arguments.empty() && arguments[0] == texture;
        return CallEngineMember(m_EngineImage, "RenderTexture", isStatic ? nullptr : texture, method,
                                std::move(arguments));
    }
    int Depth(MonoObject* texture) { return UnboxedResult<int>(On(texture, "get_depth")); }

    NullGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    // True where SetUp did the starting, so TearDown leaves alone a map or pool that was already
    // running.
    bool m_StartedMap = false;
    bool m_StartedPool = false;
};

TEST_F(RenderTextureBindingsTest, DepthBitsChooseOneOfThreeFormats)
{
    MonoObject* texture = NewRenderTexture(64, 64);
    struct Case
    {
        int bits, format, readBack;
    };
    // The cases sit on the edges: 1 to 16 bits give the 16-bit format, 17 and more give the 24-bit
    // one, and zero or less gives none. So 15 reads back as 16 and 32 as 24. One texture is
    // reused, so the -1 after 32 also shows that an existing depth format is dropped.
    for (const Case& c : {Case{15, kDepthFormat16, 16}, Case{16, kDepthFormat16, 16}, Case{17, kDepthFormat24, 24},
                          Case{32, kDepthFormat24, 24}, Case{-1, kDepthFormatNone, 0}, Case{1, kDepthFormat16, 16},
                          Case{0, kDepthFormatNone, 0}})
    {
        // Value arguments travel as pointers to non-const storage, so the const case needs a local
        // copy.
        int bits = c.bits;
        EXPECT_EQ("", On(texture, "set_depth", {&bits}).exception);
        EXPECT_EQ(c.format, NativeOf(texture).GetDepthFormat()) << c.bits;
        EXPECT_EQ(c.readBack, Depth(texture)) << c.bits;
    }
}

TEST_F(RenderTextureBindingsTest, DescriptionFlagsReadFromTheTexture)
{
    struct Case
    {
        int width, height;
        bool powerOfTwo;
    };
    // Both sides must be powers of two, and zero counts as one: 640x512 fails because of 640,
    // while 512x0 and 0x0 pass.
    for (const Case& c : {Case{0, 0, true}, Case{640, 512, false}, Case{512, 0, true}, Case{256, 128, true}})
    {
        MonoObject* texture = NewRenderTexture(64, 64);
        int width = c.width, height = c.height;
        On(texture, "Internal_SetWidth", {texture, &width});
        On(texture, "Internal_SetHeight", {texture, &height});
        // Confirms that the setter took effect, or the flag below would be answered for the
        // initial 64x64.
        ASSERT_EQ(c.width, NativeOf(texture).GetWidth());
        EXPECT_EQ(c.powerOfTwo, UnboxedResult<bool>(On(texture, "get_isPowerOfTwo"))) << c.width << "x" << c.height;
    }
    MonoObject* volume = NewRenderTexture(32, 32);
    bool yes = true, no = false;
    On(volume, "set_isVolume", {&yes});
    EXPECT_EQ(kTexDim3D, NativeOf(volume).GetDimension());
    // Clearing the cubemap flag sets the dimension to 2D whatever it was before, so here it also
    // undoes the volume set above.
    On(volume, "set_isCubemap", {&no});
    EXPECT_EQ(kTexDim2D, NativeOf(volume).GetDimension());
    EXPECT_FALSE(UnboxedResult<bool>(On(volume, "get_isCubemap")));
    EXPECT_FALSE(UnboxedResult<bool>(On(volume, "INTERNAL_CALL_IsCreated", {volume})));
}

TEST_F(RenderTextureBindingsTest, BuffersNameTheTexturesOwnSurfacesOrNothing)
{
    MonoObject* texture = NewRenderTexture(32, 32);
    ScriptingRenderBuffer color;
    EXPECT_EQ("", On(texture, "GetColorBuffer", {&color}).exception);
    EXPECT_TRUE(NativeOf(texture).IsCreated()) << "asking for a buffer creates the surfaces";
    EXPECT_EQ(NativeOf(texture).GetInstanceID(), color.m_RenderTextureInstanceID);
    EXPECT_EQ(NativeOf(texture).GetColorSurfaceHandle().object, color.m_BufferPtr);
    ScriptingRenderBuffer depth;
    On(texture, "GetDepthBuffer", {&depth});
    EXPECT_EQ(NativeOf(texture).GetDepthSurfaceHandle().object, depth.m_BufferPtr);
    // The back buffer's depth surface outlives the texture, which gives the first call below a
    // valid depth to pair with a stale color.
    ScriptingRenderBuffer screenDepth;
    screenDepth.m_BufferPtr = m_Device.GetBackBufferDepthSurface().object;

    // The native texture goes but the managed wrapper stays, so the later calls go through a
    // wrapper with nothing behind it.
    DestroySingleObject(&NativeOf(texture));
    // The buffers taken before the texture went name surfaces that are gone: a target refuses them.
    int mip = 0, face = -1, slice = 0;
    EXPECT_EQ("ArgumentException: Graphics.SetRenderTarget called with bad color RenderBuffer.",
              CallEngineMember(m_EngineImage, "Graphics", nullptr, "Internal_SetRTSimple",
                               {&color, &screenDepth, &mip, &face, &slice})
                  .exception);
    // Both buffers are stale here and the message names depth, so depth is checked before color.
    // That is why the call above needs a good depth buffer to reach the color message.
    EXPECT_EQ("ArgumentException: Graphics.SetRenderTarget called with bad depth RenderBuffer.",
              CallEngineMember(m_EngineImage, "Graphics", nullptr, "Internal_SetRTSimple",
                               {&color, &depth, &mip, &face, &slice})
                  .exception);
    // Filled with non-zero values first, so the zeros checked below must have been written by the
    // call.
    ScriptingRenderBuffer dead;
    dead.m_RenderTextureInstanceID = 99;
    dead.m_BufferPtr = color.m_BufferPtr;
    EXPECT_EQ("", On(texture, "GetColorBuffer", {&dead}).exception);
    EXPECT_EQ(0, dead.m_RenderTextureInstanceID);
    EXPECT_EQ(nullptr, dead.m_BufferPtr);
    // rfind with position 0 matches at the start alone, so this checks the prefix and accepts any
    // text after it. Unlike GetColorBuffer, get_depth raises on a destroyed texture.
    EXPECT_EQ(0u, On(texture, "get_depth").exception.rfind("NullReferenceException", 0));
}

TEST_F(RenderTextureBindingsTest, TemporaryTexturesAndTheActiveTarget)
{
    int width = 64, height = 32, depth = 24, format = kRTFormatARGB32, readWrite = 0, antiAliasing = 1;
    MonoObject* temporary = CallEngineMember(m_EngineImage, "RenderTexture", nullptr, "GetTemporary",
                                             {&width, &height, &depth, &format, &readWrite, &antiAliasing})
                                .value;
    ASSERT_NE(nullptr, temporary);
    EXPECT_EQ(24, Depth(temporary));
    EXPECT_EQ(64, NativeOf(temporary).GetWidth());
    EXPECT_EQ("", CallEngineMember(m_EngineImage, "RenderTexture", nullptr, "set_active", {temporary}).exception);
    EXPECT_EQ(temporary, CallEngineMember(m_EngineImage, "RenderTexture", nullptr, "get_active").value);
    // A null object argument is passed as a plain null pointer, not as the address of one; it
    // clears the target, and get_active then gives null.
    EXPECT_EQ("", CallEngineMember(m_EngineImage, "RenderTexture", nullptr, "set_active", {nullptr}).exception);
    EXPECT_EQ(nullptr, CallEngineMember(m_EngineImage, "RenderTexture", nullptr, "get_active").value);
    // Clearing the active target does not hand the texture back: it counts as taken until
    // ReleaseTemporary.
    EXPECT_EQ(1u, GetRenderBufferManager().GetTakenCount());
    CallEngineMember(m_EngineImage, "RenderTexture", nullptr, "ReleaseTemporary", {temporary});
    EXPECT_EQ(0u, GetRenderBufferManager().GetTakenCount());
    // With a null texture the answer is about the screen, so the expected value is worked out from
    // the device's own back buffer format.
    EXPECT_EQ(
        m_Device.GetBackBufferDepthFormat() > kDepthFormat16,
        UnboxedResult<bool>(CallEngineMember(m_EngineImage, "RenderTexture", nullptr, "SupportsStencil", {nullptr})));
    // The texture is asked after its release, so the pool has to keep it alive. Its 24 depth bits
    // put it above the 16-bit format.
    EXPECT_TRUE(
        UnboxedResult<bool>(CallEngineMember(m_EngineImage, "RenderTexture", nullptr, "SupportsStencil", {temporary})));
}
} // namespace
