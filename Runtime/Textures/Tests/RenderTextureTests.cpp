// Render textures on a device that records the surfaces it is asked for: the checks of Create,
// the halving of sizes the device refuses, sample counts, memory estimates, setters once created,
// activation and grabbing; and the temporary render-texture pool on the same device.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockSource.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTextureMap.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// The message line of each captured entry (without the origin the log appends), one a line.
std::string RenderTextureMessages(const LogCapture& log)
{
    // An entry with no line break is kept whole, because find then gives npos and substr runs to
    // the end. Each message gets its own closing '\n', so expected texts must end in one, and an
    // empty log gives an empty string.
    std::string text;
    for (const LogCapture::Line& line : log.Lines())
        text += line.text.substr(0, line.text.find('\n')) + "\n";
    return text;
}

// A null device that notes each request and then, except for grabs and discards, passes it on to
// the base class. The lists and counters are not reset during a test, so a test that makes several
// textures takes a count first or indexes the list from a known start.
class SurfaceRecordingDevice : public NullGfxDevice
{
public:
    // One request for a surface, in call order. When color is false the entry is a depth surface,
    // and format then holds the depth format instead of the colour format.
    struct Surface
    {
        bool color;
        uint32_t textureID;
        int width, height, samples, dimension, format;
        uint32_t flags;
    };
    struct Grab
    {
        int x, y, width, height;
    };
    bool IsRenderTargetConfigValid(uint32_t width, uint32_t height, int format, int depthFormat) override
    {
        // Counted before any early return, so refused queries count too; this is what lets a test
        // bound how often Create asks.
        ++configQueries;
        if (refuseAbove < 0)
            return false;
        // Both sides must fit. With a limit of 512, 1024 x 512 is refused for its width and 512 x
        // 256 passes.
        if (refuseAbove > 0)
            return int(width) <= refuseAbove && int(height) <= refuseAbove;
        return GfxDevice::IsRenderTargetConfigValid(width, height, format, depthFormat);
    }
    RenderSurfaceHandle CreateRenderColorSurface(TextureID id, int width, int height, int samples, int depth,
                                                 int dimension, int format, uint32_t flags) override
    {
        // Recorded before the failure switch is looked at, so surfaces counts what was asked for,
        // not what was made.
        surfaces.push_back({true, id.m_ID, width, height, samples, dimension, format, flags});
        if (failColor)
            return RenderSurfaceHandle();
        return NullGfxDevice::CreateRenderColorSurface(id, width, height, samples, depth, dimension, format, flags);
    }
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID id, int width, int height, int samples, int dimension,
                                                 int depthFormat, uint32_t flags) override
    {
        surfaces.push_back({false, id.m_ID, width, height, samples, dimension, depthFormat, flags});
        return NullGfxDevice::CreateRenderDepthSurface(id, width, height, samples, dimension, depthFormat, flags);
    }
    void DestroyRenderSurface(RenderSurfaceHandle& handle) override
    {
        // Validity is read before the base class gets the handle by reference and may change it.
        // Empty handles are not counted, so destroyed can be compared with the number of surfaces
        // really made.
        if (handle.IsValid())
            ++destroyed;
        NullGfxDevice::DestroyRenderSurface(handle);
    }
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int x, int y, int width, int height) override
    {
        // The rectangle is stored as the texture passed it on, after its own clipping; nothing is
        // forwarded to the base class.
        grabs.push_back({x, y, width, height});
    }
    void DiscardContents(RenderSurfaceHandle&) override { ++discards; }

    int refuseAbove = 0; // 0: the base rule; -1: refuse everything
    bool failColor = false;
    int configQueries = 0;
    int destroyed = 0;
    int discards = 0;
    std::vector<Surface> surfaces;
    std::vector<Grab> grabs;
};

class RenderTextureTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        // The base fixture starts first and is torn down last, as the steps below use the type
        // registry and the object system.
        RuntimeStartupTest::SetUp();
        // Types outlive a single test, so registration runs just when the type is missing or has
        // no factory for Produce to use. The name lookup comes first and short-circuits the test
        // of the factory.
        if (Tavlo::Type::FindTypeByName("RenderTexture") == nullptr || TypeOf<RenderTexture>()->factory == nullptr)
        {
            RegisterAllClasses();
            TypeManager::Get().InitializeAllTypes();
        }
        // The capabilities are one global structure. The full copy is taken before the first
        // change, so that tests may alter any field and TearDown still puts everything back.
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        // The limit that the 6000 x 6000 case of the Create checks runs into.
        caps.maxRenderTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.npotRT = 1;
        caps.hasMultiSample = true;
        caps.hasRenderToCubemap = true;
        // The global device now points at a member of this fixture, so TearDown has to unset it
        // before the fixture is destroyed.
        SetGfxDevice(&m_Device);
        // Remembers whether the map was started here; a map that was already running is left
        // running by TearDown.
        m_StartedMap = !RenderTextureMap::IsInitialized();
        RenderTextureMap::Initialize();
    }
    void TearDown() override
    {
        // Textures go first, while the device and the map are still in place, because releasing
        // their surfaces uses both. A test that destroys a texture itself must take it out of
        // m_Textures beforehand, or it would be destroyed twice here.
        for (RenderTexture* texture : m_Textures)
            DestroySingleObject(texture);
        if (m_StartedMap)
            RenderTextureMap::Cleanup();
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
        RuntimeStartupTest::TearDown();
    }
    // Returns a loaded texture that has no surfaces yet, so callers can still change its settings
    // before Create. The fixture owns it and destroys it in TearDown.
    RenderTexture* Make(int width, int height, int dimension = kTexDim2D)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetDimension(dimension);
        texture->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Loading clamps sizes to 1; tests of bad sizes set them afterwards.
        texture->SetWidth(width);
        texture->SetHeight(height);
        m_Textures.push_back(texture);
        return texture;
    }
    const SurfaceRecordingDevice::Surface* LastSurface(bool color) const
    {
        // Searches from the newest entry backwards. The result points into the vector, so it holds
        // until the next surface is recorded, and it is null if no such surface was asked for. For
        // a multisampled texture with a separate resolve surface, the last colour entry is that
        // resolve surface.
        for (auto it = m_Device.surfaces.rbegin(); it != m_Device.surfaces.rend(); ++it)
            if (it->color == color)
                return &*it;
        return nullptr;
    }

    SurfaceRecordingDevice m_Device;
    GraphicsCaps m_SavedCaps;
    std::vector<RenderTexture*> m_Textures;
    bool m_StartedMap = false;
    LogCapture m_Log;
};

TEST_F(RenderTextureTest, CreateRefusesWhatTheSettingsOrTheDeviceCannotHave)
{
    struct Case
    {
        const char* name;
        int width, height, dimension;
        // Runs after Make, so a capability that a case takes away affects Create and not the
        // loading of the texture. A plain function pointer is enough because the lambdas capture
        // nothing.
        void (*setup)(GraphicsCaps& caps, RenderTexture& texture);
        const char* message;
    } cases[] = {
        {"zero size", 0, 0, kTexDim2D, nullptr, "RenderTexture.Create failed: width & height must be larger than 0"},
        {"cube not square", 256, 128, kTexDimCUBE, nullptr,
         "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {"npot too large", 6000, 6000, kTexDim2D, nullptr, "RenderTexture.Create failed: requested size is too large."},
        {"tiny device", 64, 64, kTexDim2D, [](GraphicsCaps& caps, RenderTexture&) { caps.maxRenderTextureSize = 3; },
         "RenderTexture.Create failed: maxRenderTextureSize(3) is too small"},
        {"format", 64, 64, kTexDim2D,
         [](GraphicsCaps& caps, RenderTexture&) { caps.supportsRenderTextureFormat[0] = false; },
         "RenderTexture.Create failed: format unsupported - 0."},
        {"random write", 64, 64, kTexDim2D,
         [](GraphicsCaps& caps, RenderTexture& texture)
         {
             // Entry 0 is the colour format these textures have by default, as the 0 at the end of
             // the expected message shows. Plain support for the format stays on, so the check of
             // random writes is the one that refuses.
             caps.supportsRandomWriteFormat[0] = false;
             texture.SetEnableRandomWrite(true);
         },
         "RenderTexture.Create failed: format unsupported for random writes - 0."},
        {"npot", 100, 64, kTexDim2D, [](GraphicsCaps& caps, RenderTexture&) { caps.npotRT = 0; },
         "RenderTexture.Create failed: non-power-of-two sizes not supported."},
        {"cube", 256, 256, kTexDimCUBE, [](GraphicsCaps& caps, RenderTexture&) { caps.hasRenderToCubemap = false; },
         "RenderTexture.Create failed: cubemap not supported."},
        {"volume", 64, 64, kTexDim3D, [](GraphicsCaps& caps, RenderTexture&) { caps.has3DTexture = false; },
         "RenderTexture.Create failed: volume texture not supported."},
        {"array", 64, 64, kTexDim2DArray, nullptr, "RenderTexture.Create failed: 2DArray textures are not supported."},
        {"cube array", 64, 64, kTexDimCubeArray, nullptr,
         "RenderTexture.Create failed: CubeArray textures are not supported."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Saved for each case, as a case may switch a capability off and the next one must start
        // again from the fixture's settings.
        GraphicsCaps saved = GetGraphicsCaps();
        RenderTexture* texture = Make(c.width, c.height, c.dimension);
        if (c.setup != nullptr)
            c.setup(GetGraphicsCaps(), *texture);
        // Cleared after the setup, so that the comparison sees the messages of Create alone.
        m_Log.Clear();
        EXPECT_FALSE(texture->Create());
        EXPECT_FALSE(texture->IsCreated());
        EXPECT_EQ(RenderTextureMessages(m_Log), std::string(c.message) + "\n");
        GetGraphicsCaps() = saved;
    }
    // No refusal left a surface behind.
    EXPECT_EQ(size_t(m_Device.destroyed), m_Device.surfaces.size());
}

TEST_F(RenderTextureTest, RefusedSizesAreHalvedAndStored)
{
    // Both sides are halved together, which keeps the ratio: 2048 x 1024 and 1024 x 512 are
    // refused, 512 x 256 is accepted. The new size is written back to the texture, and nothing is
    // logged.
    m_Device.refuseAbove = 512;
    RenderTexture* texture = Make(2048, 1024);
    EXPECT_TRUE(texture->Create());
    EXPECT_EQ(texture->GetWidth(), 512);
    EXPECT_EQ(texture->GetHeight(), 256);
    EXPECT_EQ(LastSurface(true)->width, 512);
    EXPECT_EQ(LastSurface(false)->height, 256);
    EXPECT_EQ(m_Log.Count(), 0u);
}

TEST_F(RenderTextureTest, DeviceThatAlwaysRefusesEndsAtFourByFour)
{
    // A device refusing even 4 x 4 kept Create halving (and asking) for ever.
    m_Device.refuseAbove = -1;
    RenderTexture* texture = Make(256, 64);
    EXPECT_FALSE(texture->Create());
    EXPECT_EQ(RenderTextureMessages(m_Log), "RenderTexture.Create failed: requested size is too large.\n");
    // Neither side goes below 4. Halving alone would take 256 x 64 down to 4 x 1, so the height
    // stops at 4 while the width goes on.
    EXPECT_EQ(texture->GetWidth(), 4);
    EXPECT_EQ(texture->GetHeight(), 4);
    // Seven sizes lie on the way: 256 x 64, 128 x 32, 64 x 16, 32 x 8, 16 x 4, 8 x 4 and 4 x 4.
    // The bound of 8 leaves room for one more query and still catches a loop that does not end.
    EXPECT_LE(m_Device.configQueries, 8);
    EXPECT_TRUE(m_Device.surfaces.empty());
}

TEST_F(RenderTextureTest, SampleCountFallsToWhatTheFormatAllows)
{
    struct Case
    {
        int dimension;
        int requested;
        // Bit n stands for n samples. With bits 4 and 2 set, a request for 8 drops to 4; with bit
        // 2 alone it drops to 2; with no bit set it ends at 1. Cube maps, and devices without
        // multisampling, get 1 whatever the mask says.
        uint32_t colorMask;
        bool multisample;
        int expected;
    } cases[] = {
        {kTexDim2D, 8, (1u << 4) | (1u << 2), true, 4},
        {kTexDim2D, 8, 1u << 2, true, 2},
        {kTexDim2D, 4, 0, true, 1},
        {kTexDim2D, 8, ~0u, false, 1},
        {kTexDimCUBE, 4, ~0u, true, 1},
        {kTexDimCUBE, 8, ~0u, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "dimension " << c.dimension << " samples " << c.requested);
        GetGraphicsCaps().renderTextureSampleMask[0] = c.colorMask;
        GetGraphicsCaps().hasMultiSample = c.multisample;
        RenderTexture* texture = Make(64, 64, c.dimension);
        texture->SetAntiAliasing(c.requested);
        // Surfaces from earlier cases are still in the list, so this case's entries start at this
        // index, with the colour surface first.
        const size_t first = m_Device.surfaces.size();
        ASSERT_TRUE(texture->Create());
        // Colour, the resolve surface when multisampled, then depth.
        ASSERT_EQ(m_Device.surfaces.size(), first + (c.expected > 1 ? 3 : 2));
        EXPECT_EQ(m_Device.surfaces[first].samples, c.expected);
        EXPECT_EQ(LastSurface(false)->samples, c.expected);
        // The setting itself stays as requested.
        EXPECT_EQ(texture->GetAntiAliasing(), c.requested);
    }
}

TEST_F(RenderTextureTest, SurfaceFlagsAndIdentifiersFollowTheSettings)
{
    GetGraphicsCaps().hasSampledRenderTextureDepth = true;
    RenderTexture* mipped = Make(64, 64);
    mipped->SetMipMap(true);
    // With sRGB off, the flags can be compared exactly with the two mipmap flags.
    mipped->SetSRGBReadWrite(false);
    ASSERT_TRUE(mipped->Create());
    EXPECT_EQ(LastSurface(true)->flags, uint32_t(kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips));
    EXPECT_EQ(LastSurface(true)->textureID, mipped->GetTextureID().m_ID);
    EXPECT_EQ(LastSurface(false)->textureID, mipped->GetSecondaryTextureID().m_ID);
    EXPECT_TRUE(mipped->IsSecondaryTextureIDUsed());
    // The levels of a 64 x 64 texture are 64, 32, 16, 8, 4, 2 and 1, which makes 7.
    EXPECT_EQ(mipped->GetMipmapCount(), 7);

    // Without a depth buffer the depth surface is a placeholder; multisampled, the colour surface
    // has no identifier and resolves into one that has.
    GetGraphicsCaps().hasMultiSampleAutoResolve = false;
    RenderTexture* plain = Make(32, 32);
    plain->SetDepthFormat(kDepthFormatNone);
    plain->SetAutoGenerateMips(false);
    plain->SetAntiAliasing(2);
    ASSERT_TRUE(plain->Create());
    // The first texture used entries 0 and 1. This one adds its colour surface at 2, the resolve
    // surface at 3 and the depth placeholder at 4, which is why the checks go by index.
    ASSERT_EQ(m_Device.surfaces.size(), 5u);
    EXPECT_EQ(m_Device.surfaces[2].samples, 2);
    EXPECT_EQ(m_Device.surfaces[2].textureID, 0u);
    EXPECT_EQ(m_Device.surfaces[3].samples, 1);
    EXPECT_EQ(m_Device.surfaces[3].textureID, plain->GetTextureID().m_ID);
    EXPECT_EQ(m_Device.surfaces[4].flags, uint32_t(kSurfaceCreateNeverUsed | kSurfaceCreateNoDepth));
    EXPECT_TRUE(plain->GetResolvedColorSurfaceHandle().IsValid());
    EXPECT_FALSE(plain->IsSecondaryTextureIDUsed());
}

TEST_F(RenderTextureTest, SamplingSettingsFollowTheFormat)
{
    // The two capabilities are set apart, so the half format has to fall back to filter 0 while
    // format 11 keeps 1. A depth texture gets 0 for both filter and anisotropy.
    GetGraphicsCaps().hasHalfFloatLinearFilter = false;
    GetGraphicsCaps().hasFloatLinearFilter = true;
    struct Case
    {
        int format;
        int expectedFilter;
        int expectedAniso;
    } cases[] = {{kRTFormatARGBHalf, 0, 1}, {11, 1, 1}, {kRTFormatARGB32, 1, 1}, {kRTFormatDepth, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        RenderTexture* texture = Make(16, 16);
        texture->SetColorFormat(c.format);
        // The settings are applied without Create, so the test needs no surfaces.
        texture->ApplySettings();
        EXPECT_EQ(texture->GetSettings().m_FilterMode, c.expectedFilter);
        EXPECT_EQ(texture->GetSettings().m_Aniso, c.expectedAniso);
        EXPECT_EQ(texture->IsDepthTexture(), c.format == kRTFormatDepth);
    }
    RenderTexture* stencil = Make(16, 16);
    // A new texture has the 24-bit depth format, which offers stencil; the 16-bit format set next
    // does not.
    EXPECT_TRUE(RenderTexture::RenderTextureSupportsStencil(stencil));
    stencil->SetDepthFormat(kDepthFormat16);
    EXPECT_FALSE(RenderTexture::RenderTextureSupportsStencil(stencil));
}

TEST_F(RenderTextureTest, MemorySizeIsCountedIn64BitsAndClamped)
{
    // The sizes were multiplied in 32 bits: 8192 x 8192 of 16-byte texels with 8 samples wrapped.
    RenderTexture* small = Make(256, 256);
    small->SetAntiAliasing(4);
    // 256 x 256 pixels with 4 samples, each of 4 bytes of colour and 4 of depth: 65536 * 4 * 8 =
    // 2097152. The estimate is the same before Create, and Create registers that amount with the
    // device's statistics until Release takes it off again.
    EXPECT_EQ(small->GetRuntimeMemorySize(), 2097152u);
    ASSERT_TRUE(small->Create());
    EXPECT_EQ(small->GetRegisteredMemorySize(), 2097152);
    EXPECT_EQ(m_Device.GetFrameStats().GetRenderTextureBytes(), 2097152);
    small->Release();
    EXPECT_EQ(m_Device.GetFrameStats().GetRenderTextureBytes(), 0);

    // 16 bytes of colour and 4 of depth for each pixel give 1342177280, which still fits an int,
    // so this value must come back unclamped.
    EXPECT_EQ(RenderTexture::EstimateRenderTextureSize(8192, 8192, 1, 11, kDepthFormat24, kTexDim2D, false),
              8192 * 8192 * 20);
    // Four times 8192 x 8192 x 16 bytes is already 4294967296, twice what an int can hold, so the
    // result stops at INT_MAX.
    EXPECT_EQ(RenderTexture::EstimateRenderTextureSize(8192, 8192, 4, 11, kDepthFormat24, kTexDim3D, false), INT_MAX);
    // Six faces of 64 x 64 x 4 bytes are 98304, and the mip chain adds a third: 131072.
    EXPECT_EQ(RenderTexture::EstimateRenderTextureSize(64, 64, 1, 0, kDepthFormatNone, kTexDimCUBE, true),
              64 * 64 * 4 * 6 * 4 / 3);
    // 8192 x 8192 x 16 bytes x 8 samples is 2 to the power 33, which would be 0 in 32 bits. The
    // texture is measured but not created, so the size limit of the fixture does not matter.
    RenderTexture* huge = Make(8192, 8192);
    huge->SetColorFormat(11);
    huge->SetAntiAliasing(8);
    EXPECT_EQ(huge->GetRuntimeMemorySize(), size_t(INT_MAX));
}

TEST_F(RenderTextureTest, SettersOnACreatedTextureAreRefused)
{
    RenderTexture* texture = Make(64, 64);
    // Still before Create, so the message is about the value itself, and the old setting of 1
    // stays.
    texture->SetAntiAliasing(3);
    EXPECT_EQ(RenderTextureMessages(m_Log), "Invalid antiAliasing value (must be 1, 2, 4 or 8)\n");
    EXPECT_EQ(texture->GetAntiAliasing(), 1);
    m_Log.Clear();
    ASSERT_TRUE(texture->Create());

    // Three behaviours are pinned here. Width and colour format are refused even when the value
    // equals the current one; automatic mips and volume depth stay silent when nothing changes; a
    // value out of range gets its own message, ahead of the one about a created texture.
    struct Case
    {
        void (*set)(RenderTexture&);
        const char* message; // null: nothing logged
    } cases[] = {
        {[](RenderTexture& t) { t.SetWidth(64); }, "Setting width of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetHeight(32); },
         "Setting height of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetMipMap(false); },
         "Setting mipmap mode of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetAutoGenerateMips(true); }, nullptr},
        {[](RenderTexture& t) { t.SetAutoGenerateMips(false); },
         "Setting mipmap generation of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetDimension(7); },
         "Setting unsupported RenderTexture dimension 7 (only 2D, Cube, 3D, 2DArray, CubeArray are supported)"},
        {[](RenderTexture& t) { t.SetDimension(kTexDimCUBE); },
         "Setting dimension of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetVolumeDepth(1); }, nullptr},
        {[](RenderTexture& t) { t.SetVolumeDepth(2); },
         "Setting volume depth of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetAntiAliasing(4); },
         "Setting anti-aliasing of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetEnableRandomWrite(true); },
         "Setting random write mode of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetDepthFormat(5); }, "Invalid DepthBufferFormat!"},
        {[](RenderTexture& t) { t.SetDepthFormat(kDepthFormat16); },
         "Setting depth format of already created render texture is not supported!"},
        {[](RenderTexture& t) { t.SetColorFormat(40); }, "Invalid RenderTextureFormat!"},
        {[](RenderTexture& t) { t.SetColorFormat(0); },
         "Setting color format of already created render texture is not supported!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message != nullptr ? c.message : "silent");
        m_Log.Clear();
        c.set(*texture);
        EXPECT_EQ(RenderTextureMessages(m_Log), c.message != nullptr ? std::string(c.message) + "\n" : std::string());
    }
    // The refused calls must also have changed nothing, so the settings are still those from
    // before the first case.
    EXPECT_EQ(texture->GetWidth(), 64);
    EXPECT_EQ(texture->GetHeight(), 64);
    EXPECT_EQ(texture->GetDimension(), kTexDim2D);
    EXPECT_EQ(texture->GetDepthFormat(), kDepthFormat24);
    EXPECT_FALSE(texture->GetEnableRandomWrite());
}

TEST_F(RenderTextureTest, ActivationFallsBackToTheBackBufferAndReleaseLeavesIt)
{
    // A texture of size 0 cannot be created. Activating it still returns true, but the back buffer
    // becomes the target and no texture is active.
    RenderTexture* broken = Make(0, 0);
    EXPECT_TRUE(RenderTexture::SetActive(broken));
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_EQ(m_Device.GetActiveRenderColorSurface(0), m_Device.GetBackBufferColorSurface());

    RenderTexture* texture = Make(64, 64);
    RenderTexture* other = Make(32, 32);
    // Activation creates the surfaces when they are missing, so no call to Create is needed first.
    EXPECT_TRUE(RenderTexture::SetActive(texture));
    EXPECT_TRUE(texture->IsCreated());
    EXPECT_EQ(RenderTexture::GetActive(), texture);
    // A second created texture that is not active, so that ReleaseAll has more to release than the
    // active one.
    ASSERT_TRUE(other->Create());
    m_Log.Clear();
    texture->Release();
    EXPECT_EQ(RenderTextureMessages(m_Log), "Releasing render texture that is set to be RenderTexture.active!\n");
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_FALSE(texture->IsCreated());

    // ReleaseAll lets go of the active target first, so it logs nothing.
    RenderTexture::SetActive(texture);
    m_Log.Clear();
    RenderTexture::ReleaseAll();
    EXPECT_EQ(m_Log.Count(), 0u);
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_FALSE(other->IsCreated());
    // The target is no longer a surface that the map links to a render texture, so the lookup
    // finds nothing.
    EXPECT_EQ(RenderTextureMap::Query(m_Device.GetActiveRenderColorSurface(0).object), nullptr);
}

namespace
{
// Kept at namespace scope because the reload callback is a lambda without captures and can reach
// no local variable.
int s_TextureReloads = 0;
} // namespace

TEST_F(RenderTextureTest, ADeviceResourceReloadTakesTexturesAndRenderTexturesByItsBits)
{
    struct Case
    {
        uint32_t flags;
        int textureReloads;
        bool renderTextureKept;
        const char* messages;
    } cases[] = {
        {0, 0, true, ""},
        {4, 1, true, ""},
        {2, 0, true, "Cannot reload shaders on this platform\n"},
        {1, 0, false, ""},
        {7, 1, false, "Cannot reload shaders on this platform\n"},
    };
    Texture::SetReloadFollowers(nullptr, [] { ++s_TextureReloads; });
    RenderTexture* texture = Make(16, 16);
    for (const Case& c : cases)
    {
        // Cases with bit 1 release the surfaces, so each round starts by creating them again.
        // After the other cases the texture still has its surfaces, and Create must then simply
        // succeed.
        ASSERT_TRUE(texture->Create());
        s_TextureReloads = 0;
        m_Log.Clear();
        GfxDevice::CommonReloadResources(c.flags);
        EXPECT_EQ(s_TextureReloads, c.textureReloads) << c.flags;
        EXPECT_EQ(texture->IsCreated(), c.renderTextureKept) << c.flags;
        EXPECT_EQ(RenderTextureMessages(m_Log), c.messages) << c.flags;
    }
    // The followers are shared static state and would otherwise go on counting in later tests.
    Texture::SetReloadFollowers(nullptr, nullptr);
}

// A render texture has no CPU copy to bring back: texture reloads, forced or not, leave its surfaces
// as they are (only the device's own resource reload releases them).
TEST_F(RenderTextureTest, TextureReloadsLeaveCreatedRenderTexturesOnTheDevice)
{
    RenderTexture* texture = Make(16, 16);
    ASSERT_TRUE(texture->Create());
    // Create has already added to both counts, so the reloads are measured against these values
    // and not against zero.
    const size_t made = m_Device.surfaces.size();
    const int destroyed = m_Device.destroyed;
    const struct
    {
        bool unload, load, force;
    } reloads[] = {{true, true, false}, {true, true, true}, {true, false, true}, {false, true, false}};
    for (const auto& r : reloads)
    {
        Texture::ReloadAll(r.unload, r.load, r.force);
        EXPECT_TRUE(texture->IsCreated()) << r.unload << r.load << r.force;
    }
    EXPECT_EQ(made, m_Device.surfaces.size()) << "no surface made again";
    EXPECT_EQ(destroyed, m_Device.destroyed) << "no surface released";
}

TEST_F(RenderTextureTest, GrabClipsToTheTextureNotToTheSpaceRightOfTheOrigin)
{
    RenderTexture* texture = Make(64, 64);
    struct Case
    {
        int x, y, width, height;
        SurfaceRecordingDevice::Grab expected;
    } cases[] = {
        {-10, 0, 100, 50, {0, 0, 64, 50}},
        {10, -5, 100, 20, {10, 0, 64, 15}},
        {0, 0, 32, 32, {0, 0, 32, 32}},
    };
    for (const Case& c : cases)
    {
        texture->GrabPixels(c.x, c.y, c.width, c.height);
        ASSERT_FALSE(m_Device.grabs.empty());
        const SurfaceRecordingDevice::Grab& g = m_Device.grabs.back();
        EXPECT_EQ(g.x, c.expected.x);
        EXPECT_EQ(g.y, c.expected.y);
        EXPECT_EQ(g.width, c.expected.width);
        EXPECT_EQ(g.height, c.expected.height);
    }
    EXPECT_EQ(m_Device.grabs.size(), 3u);
}

TEST_F(RenderTextureTest, GenerateMipsRefusesInOrder)
{
    RenderTexture* texture = Make(64, 64);
    const char* kNoSurface = "RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does "
                             "not have a color surface.\n";
    texture->GenerateMips();
    EXPECT_EQ(RenderTextureMessages(m_Log), kNoSurface);
    ASSERT_TRUE(texture->Create());
    m_Log.Clear();
    texture->GenerateMips();
    EXPECT_EQ(RenderTextureMessages(m_Log),
              "RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true).\n");
    // The mipmap mode can't be changed while the texture is created, so it has to be released
    // first.
    texture->Release();
    texture->SetMipMap(true);
    ASSERT_TRUE(texture->Create());
    m_Log.Clear();
    texture->GenerateMips();
    // Mips are generated automatically by default, so turning on mipmaps alone leads to this third
    // refusal. The double space after the colon belongs to the text compared.
    EXPECT_EQ(RenderTextureMessages(m_Log),
              "RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated "
              "automatically (set autoGenerateMips to false to disable that behavior).\n");
}

TEST_F(RenderTextureTest, FailedSurfaceLeavesNothingBehind)
{
    m_Device.failColor = true;
    RenderTexture* texture = Make(64, 64);
    EXPECT_FALSE(texture->Create());
    EXPECT_EQ(RenderTextureMessages(m_Log), "RenderTexture.Create failed\n");
    EXPECT_FALSE(texture->IsCreated());
    // The colour request gave back an empty handle, which the device does not count, so the one
    // destroyed surface is the depth surface.
    EXPECT_EQ(m_Device.destroyed, 1); // the depth surface that was made
    EXPECT_EQ(m_Device.GetFrameStats().GetRenderTextureBytes(), 0);
}

int s_SurfacesDestroyedForCameras = 0;
int s_TexturesDestroyedForCameras = 0;

TEST_F(RenderTextureTest, CamerasHearOfDestroyedSurfacesAndTextures)
{
    const RenderTexture::CameraHooks saved = RenderTexture::GetCameraHooks();
    RenderTexture::CameraHooks hooks;
    // The hooks take functions without captures, so they count in variables at namespace scope,
    // which are set to zero before the texture is made.
    hooks.surfaceDestroyed = [](RenderSurfaceBase*, RenderTexture*) { ++s_SurfacesDestroyedForCameras; };
    hooks.textureDestroyed = [](RenderTexture*) { ++s_TexturesDestroyedForCameras; };
    RenderTexture::SetCameraHooks(hooks);
    s_SurfacesDestroyedForCameras = s_TexturesDestroyedForCameras = 0;
    GetGraphicsCaps().hasMultiSampleAutoResolve = false;
    RenderTexture* texture = Make(64, 64);
    texture->SetAntiAliasing(2);
    ASSERT_TRUE(texture->Create());
    // Read now, because the pointer must not be used once the object is destroyed.
    const int id = texture->GetInstanceID();
    // This test destroys the texture itself, so TearDown must not find it in the list.
    m_Textures.clear();
    DestroySingleObject(texture);
    RenderTexture::SetCameraHooks(saved);
    // The colour surface, the resolve surface and the depth surface are each reported once, and
    // the texture itself once.
    EXPECT_EQ(s_SurfacesDestroyedForCameras, 3);
    EXPECT_EQ(s_TexturesDestroyedForCameras, 1);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(RenderTextureMap::GetCount(), 0u);
}

// A render-texture record as any writer might have made it, lies included.
struct StoredRenderTexture
{
    core::string name = "target";
    int width = 128, height = 64, antiAliasing = 1, depthFormat = 2, colorFormat = 0;
    bool mipMap = false, generateMips = true, sRGB = false;
    TextureSettings settings;

    static const char* GetTypeString() { return "RenderTexture"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of the fields is the layout of the stream and must match what RenderTexture
        // writes, since the round-trip test compares the bytes. The Align after the three flags is
        // part of that layout.
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(antiAliasing, "m_AntiAliasing");
        transfer.Transfer(depthFormat, "m_DepthFormat");
        transfer.Transfer(colorFormat, "m_ColorFormat");
        transfer.Transfer(mipMap, "m_MipMap");
        transfer.Transfer(generateMips, "m_GenerateMips");
        transfer.Transfer(sRGB, "m_SRGB");
        transfer.Align();
        transfer.Transfer(settings, "m_TextureSettings");
    }
};

// Reads the fields and nothing more; the caller runs AwakeFromLoad afterwards, which is where bad
// values are clamped. Returns false when the reader ran past the end of the bytes.
bool ReadRenderTexture(RenderTexture& texture, const std::vector<uint8_t>& bytes)
{
    MemoryBlockSource source(bytes);
    StreamedBinaryRead<false> in;
    in.GetCachedReader().InitRead(source.Cacher(), 0, bytes.size());
    texture.VirtualRedirectTransfer(in);
    return !in.GetCachedReader().HasOutOfBoundsError();
}

TEST_F(RenderTextureTest, StoredRecordsRoundTripAndHostileValuesAreTamed)
{
    StoredRenderTexture stored;
    stored.mipMap = true;
    stored.settings.m_FilterMode = 2;
    RenderTexture* texture = Make(1, 1);
    ASSERT_TRUE(ReadRenderTexture(*texture, WriteStreamed<false>(stored)));
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(texture->GetWidth(), 128);
    EXPECT_EQ(texture->GetHeight(), 64);
    EXPECT_TRUE(texture->GetMipMap());
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 2);
    EXPECT_STREQ(texture->GetName(), "target");
    EXPECT_FALSE(texture->IsCreated()); // loading makes no surfaces
    // Written again it gives the same bytes.
    EXPECT_EQ(WriteStreamed<false>(*texture), WriteStreamed<false>(stored));

    // Sizes below 1 and sample counts out of range are clamped on load; formats out of range are
    // refused when the surfaces are made, never used as table indices.
    StoredRenderTexture hostile;
    hostile.width = -7;
    hostile.height = INT_MIN;
    hostile.antiAliasing = 1000;
    hostile.colorFormat = 9999;
    hostile.depthFormat = -3;
    RenderTexture* bad = Make(1, 1);
    ASSERT_TRUE(ReadRenderTexture(*bad, WriteStreamed<false>(hostile)));
    bad->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(bad->GetWidth(), 1);
    EXPECT_EQ(bad->GetHeight(), 1);
    EXPECT_EQ(bad->GetAntiAliasing(), 8);
    // No texel size is known for colour format 9999, so the estimate is 0.
    EXPECT_EQ(bad->GetRuntimeMemorySize(), 0u);
    m_Log.Clear();
    EXPECT_FALSE(bad->Create());
    // The colour format is checked first, so the bad depth format is not mentioned.
    EXPECT_EQ(RenderTextureMessages(m_Log), "RenderTexture.Create failed: format unsupported - 9999.\n");

    // A record cut short is reported by the reader and still loads to a usable size.
    std::vector<uint8_t> truncated = WriteStreamed<false>(stored);
    // Ten bytes can't hold even the five ints of the record, so the read has to run past the end.
    truncated.resize(10);
    RenderTexture* cut = Make(1, 1);
    EXPECT_FALSE(ReadRenderTexture(*cut, truncated));
    cut->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Just the lower bound is checked, as the fields behind the cut have no stored value to
    // compare with.
    EXPECT_GE(cut->GetWidth(), 1);
    EXPECT_GE(cut->GetHeight(), 1);
}

// The pool on the same device.
class RenderTexturePoolTest : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        m_SavedHooks = RenderTexture::GetCameraHooks();
        // Starts from the saved hooks, so the viewport is the one hook that changes.
        RenderTexture::CameraHooks hooks = m_SavedHooks;
        hooks.currentCameraViewport = &ViewportOfTheTestCamera;
        RenderTexture::SetCameraHooks(hooks);
        s_HasCamera = true;
    }
    void TearDown() override
    {
        // Textures of the pool are not in m_Textures. They go here, while the device and the map
        // that the base fixture takes down are still there.
        m_Pool.Cleanup();
        RenderTexture::SetCameraHooks(m_SavedHooks);
        RenderTextureTest::TearDown();
    }
    static bool ViewportOfTheTestCamera(RectInt& rect)
    {
        // The rectangle is filled in even without a camera; the return value alone says whether it
        // counts.
        rect = RectInt(0, 0, 1280, 720);
        return s_HasCamera;
    }
    RenderTexture* Get(int width, int height, int antiAliasing = 1, uint32_t flags = 0)
    {
        return m_Pool.GetTempBuffer(width, height, kDepthFormat24, kRTFormatARGB32, flags, 0, 0, antiAliasing);
    }

    static inline bool s_HasCamera = true;
    RenderTexture::CameraHooks m_SavedHooks;
    RenderBufferManager m_Pool;
};

TEST_F(RenderTexturePoolTest, ReleasedTexturesAreReusedOldestFirst)
{
    RenderTexture* first = Get(256, 256);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "TempBuffer 1 256x256");
    EXPECT_EQ(first->GetHideFlags(), 61);
    EXPECT_TRUE(first->IsCreated());
    RenderTexture* second = Get(256, 256);
    EXPECT_NE(second, first);
    // The second texture is released first, so it has been free the longest and must be handed out
    // first.
    m_Pool.ReleaseTempBuffer(second);
    m_Pool.ReleaseTempBuffer(first);
    EXPECT_EQ(Get(256, 256), second);
    EXPECT_EQ(Get(256, 256), first);
    EXPECT_STREQ(first->GetName(), "TempBuffer 1 256x256");
    // Any differing field makes a new texture.
    m_Pool.ReleaseTempBuffer(first);
    RenderTexture* multisampled = Get(256, 256, 2);
    EXPECT_NE(multisampled, first);
    // The number in the name goes up when a texture is made, not when one is reused: the two
    // reuses above took none, so this is number 3.
    EXPECT_STREQ(multisampled->GetName(), "TempBuffer 3 256x256");
    // Free is the first texture; taken are the second and the multisampled one.
    EXPECT_EQ(m_Pool.GetFreeCount(), 1u);
    EXPECT_EQ(m_Pool.GetTakenCount(), 2u);
}

TEST_F(RenderTexturePoolTest, FreeTexturesGoAtTheSixteenthCollection)
{
    RenderTexture* texture = Get(128, 128);
    const int id = texture->GetInstanceID();
    m_Pool.ReleaseTempBuffer(texture);
    // A free texture goes when its age exceeds the limit, not when it reaches it: with a limit of
    // 15 it outlives fifteen collections and goes at the sixteenth. With a limit of 0, as below,
    // the first collection takes it.
    for (int frame = 1; frame <= 15; ++frame)
    {
        m_Pool.GarbageCollectFrames(15);
        ASSERT_NE(Object::IDToPointer(id), nullptr) << frame;
    }
    m_Pool.GarbageCollectFrames(15);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(m_Pool.GetFreeCount(), 0u);

    RenderTexture* again = Get(128, 128);
    const int againID = again->GetInstanceID();
    m_Pool.ReleaseTempBuffer(again);
    m_Pool.GarbageCollectFrames(0);
    EXPECT_EQ(Object::IDToPointer(againID), nullptr);
}

TEST_F(RenderTexturePoolTest, ForeignAndTwiceReleasedTexturesAreRefused)
{
    RenderTexture* foreign = Make(64, 64);
    // Made by the fixture and not by the pool, so the pool must refuse it and leave it to
    // TearDown.
    m_Pool.ReleaseTempBuffer(foreign);
    EXPECT_EQ(RenderTextureMessages(m_Log),
              "Attempting to release RenderTexture that were not gotten as a temp buffer\n");
    RenderTexture* texture = Get(64, 64);
    m_Pool.ReleaseTempBuffer(texture);
    m_Log.Clear();
    m_Pool.ReleaseTempBuffer(texture);
    EXPECT_EQ(RenderTextureMessages(m_Log),
              "Attempting to release RenderTexture that were not gotten as a temp buffer\n");
    // The refused second release must not list the texture twice, or two later requests could get
    // the same one.
    EXPECT_EQ(m_Pool.GetFreeCount(), 1u);
    m_Pool.ReleaseTempBuffer(nullptr);
    // Releasing null is ignored without a message, so the count is still that of the refusal
    // above.
    EXPECT_EQ(m_Log.Count(), 1u);
}

TEST_F(RenderTexturePoolTest, RequestsRelativeToTheViewportAndInvalidOnes)
{
    struct Case
    {
        int width, height, antiAliasing;
        uint32_t flags;
        bool camera;
        int expectedWidth, expectedHeight; // 0: null
    } cases[] = {
        {-2, -2, 1, 0, true, 640, 360},
        {0, 0, 1, 0, true, 1280, 720},
        {512, 0, 1, 0, true, 1280, 720},
        {-3, 100, 1, 0, true, 426, 720},
        {-2, -2, 1, 0, false, 0, 0},
        {0, 0, 1, RenderBufferManager::kRBCubemap, true, 0, 0},
        {128, 64, 1, RenderBufferManager::kRBCubemap, true, 0, 0},
        {64, 64, 1, RenderBufferManager::kRBCubemap, true, 64, 64},
        {64, 64, 3, 0, true, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " flags " << c.flags);
        // The viewport callback returns this value; without a camera, a relative size has nothing
        // to refer to and the request gives null.
        s_HasCamera = c.camera;
        RenderTexture* texture = Get(c.width, c.height, c.antiAliasing, c.flags);
        if (c.expectedWidth == 0)
        {
            EXPECT_EQ(texture, nullptr);
            continue;
        }
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetWidth(), c.expectedWidth);
        EXPECT_EQ(texture->GetHeight(), c.expectedHeight);
    }
    // Refused requests return null without logging.
    EXPECT_EQ(m_Log.Count(), 0u);
}

TEST_F(RenderTexturePoolTest, OnDemandTexturesWaitForTheirFirstUse)
{
    RenderTexture* texture = Get(64, 64, 1, RenderBufferManager::kRBCreatedOnDemand);
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->IsCreated());
    ASSERT_TRUE(texture->Create());
    m_Pool.ReleaseTempBuffer(texture);
    // Create has run by now, so a count taken here separates the discards caused by the reuse from
    // earlier ones.
    const int discards = m_Device.discards;
    EXPECT_EQ(Get(64, 64, 1, RenderBufferManager::kRBCreatedOnDemand), texture);
    // A reused texture has its old contents discarded. The check asks for more discards and not
    // for an exact number, which leaves open how many surfaces are discarded.
    EXPECT_GT(m_Device.discards, discards);
}
} // namespace
