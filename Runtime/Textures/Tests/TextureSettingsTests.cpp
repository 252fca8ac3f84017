// Texture sampler settings and the process-wide texture state: size rules, anisotropy limits, the
// texture map, settings that re-apply only on change; and the shared pixel data.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Textures/ArrayTextures.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// A null device that keeps what it is told instead of drawing: sampler settings, uploads and
// deletions, each list in call order. The tests clear a list, act, and then count or inspect its
// entries, so a call that should not happen shows up as a wrong count.
class ParamsRecordingDevice : public NullGfxDevice
{
public:
    struct Params
    {
        TextureID id;
        int filter, wrap, aniso;
    };
    void SetTextureParams(TextureID texture, int, int filter, int wrap, int aniso, float, bool, int, int) override
    {
        params.push_back({texture, filter, wrap, aniso});
    }
    // Only the identifier and the top level's width are kept. The width is enough to show how many
    // levels an upload skipped: 64 arriving as 32 means one.
    void UploadTexture2D(TextureID texture, int, const uint8_t*, int, int width, int, int, int, uint32_t, int,
                         int) override
    {
        uploads.push_back({texture, width});
    }
    void UploadTextureCube(TextureID texture, const uint8_t*, int, int, int size, int, int, uint32_t, int) override
    {
        uploads.push_back({texture, size});
    }
    void UploadTexture3D(TextureID texture, const uint8_t*, int, int width, int, int, int, int, uint32_t) override
    {
        uploads.push_back({texture, width});
    }
    void UploadTexture2DArray(TextureID texture, const uint8_t*, size_t, int width, int, int, int, int, uint32_t,
                              int) override
    {
        uploads.push_back({texture, width});
    }
    void UploadTextureCubeArray(TextureID texture, const uint8_t*, size_t, int width, int, int, int, uint32_t,
                                int) override
    {
        uploads.push_back({texture, width});
    }
    // The offset gives a handle that differs both from the bare identifier and from the 0 that
    // means no device.
    intptr_t GetNativeTexturePointer(TextureID texture) override { return intptr_t(texture.m_ID) + 5000; }
    void DeleteTexture(TextureID texture) override { deleted.push_back(texture); }
    std::vector<Params> params;
    std::vector<std::pair<TextureID, int>> uploads;
    std::vector<TextureID> deleted;
};

// A texture in the object table, as loading or a script makes it.
template<class T = Texture2D>
T* NewLiveTexture()
{
    T* texture = TAVLO_NEW(T, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault);
    // The instance identifier enters the texture in the object table, which the process-wide
    // setters and ReloadAll search; without it they would pass the texture by. The caller ends the
    // texture with DestroySingleObject.
    Object::AllocateAndAssignInstanceID(texture);
    return texture;
}

// The settings, the capabilities and the device pointer are all process-wide, so the fixture sets
// them before each test and puts them back afterwards. Otherwise the outcome of one test would
// depend on which ran before it.
class TextureSettingsTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        // The type hierarchy, so that the live textures are found as textures.
        if (Tavlo::Type::FindTypeByName("Texture2D") == nullptr || TypeOf<Texture2D>()->factory == nullptr)
        {
            // Done only when the type or its factory is absent, so that later tests in the same
            // process do not register the classes again.
            RegisterAllClasses();
            TypeManager::Get().InitializeAllTypes();
        }
        // A full copy, since the tests overwrite single fields such as npot.
        m_SavedCaps = GetGraphicsCaps();
        // Puts the numbers back without re-applying them to textures and without touching the
        // change counter, which therefore runs on from test to test.
        Texture::ResetGlobalSettings();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The device is a member of the fixture and dies with it, so the global pointer has to let
        // go of it here.
        SetGfxDevice(nullptr);
        Texture::ResetGlobalSettings();
        GetGraphicsCaps() = m_SavedCaps;
        RuntimeStartupTest::TearDown();
    }
    ParamsRecordingDevice m_Device;
    GraphicsCaps m_SavedCaps;
};

TEST_F(TextureSettingsTest, NextAllowedSizeFollowsTheDevicesNPOTLevel)
{
    // Each row sets the capabilities and asks for one size. With npot 0 the 5 becomes 8. DXT1 goes
    // in steps of 4, so 6 becomes 8 even at npot 2, while 12 stays 12 there and becomes 16 when
    // compressed textures need powers of two. Size 0 stays 0, because the rounding wraps around
    // and comes back.
    struct Case
    {
        int npot;
        // Counts only for compressed formats, and only while npot is 0 or 1.
        bool compressedNeedPOT;
        int size;
        bool mips;
        TextureFormat format;
        int expected;
    } cases[] = {
        {1, false, 5, false, kTexFormatRGBA32, 5}, {0, false, 5, false, kTexFormatRGBA32, 8},
        {1, false, 5, true, kTexFormatRGBA32, 8},  {2, false, 5, true, kTexFormatRGBA32, 5},
        {2, false, 6, false, kTexFormatDXT1, 8},   {1, true, 6, false, kTexFormatDXT1, 8},
        {1, true, 12, false, kTexFormatDXT1, 16},  {2, false, 12, false, kTexFormatDXT1, 12},
        {0, false, 0, false, kTexFormatRGBA32, 0}, {0, false, 1, false, kTexFormatRGBA32, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "npot " << c.npot << " size " << c.size << " format " << int(c.format));
        GetGraphicsCaps().npot = c.npot;
        GetGraphicsCaps().compressedTexturesNeedPOT = c.compressedNeedPOT;
        EXPECT_EQ(c.expected, GetNextAllowedTextureSize(c.size, c.mips, c.format));
    }
    // Sizes are compared by exponent: 256 is 8 and 64 is 6, which leaves level 2.
    EXPECT_EQ(2, SourceMipLevelForBlit(256, 256, 64, 64));
    // 100 is rounded up to 128, exponent 7, so 8 - 7 gives level 1, whose 128 pixels still cover
    // the destination.
    EXPECT_EQ(1, SourceMipLevelForBlit(256, 256, 100, 100));
    // The width asks for 8 - 5 = 3 levels and the height for none; the larger number wins.
    EXPECT_EQ(3, SourceMipLevelForBlit(256, 64, 32, 64));
    // Enlarging gives a negative difference, which is held at 0.
    EXPECT_EQ(0, SourceMipLevelForBlit(16, 16, 64, 64));
}

TEST_F(TextureSettingsTest, AnisoLevelIsHeldBetweenTheLimitsThatTheModeSets)
{
    TextureSettings settings;
    // Filter mode 0 is answered with 1 before the limits are looked at, so the stored 8 does not
    // count.
    settings.m_FilterMode = 0;
    settings.m_Aniso = 8;
    EXPECT_EQ(1, settings.GetAniso()) << "point filtering";
    settings.m_FilterMode = 1;
    // Forcing sets the limits to 9 and 16, which lifts the 8 to 9 in the answer while the stored
    // level stays 8.
    Texture::SetAnisoLimit(Texture::kAnisoForceEnable);
    EXPECT_EQ(9, settings.GetAniso());
    // Level 0 opts the texture out, even while forcing is on.
    settings.m_Aniso = 0;
    EXPECT_EQ(1, settings.GetAniso());
    Texture::SetAnisoLimit(Texture::kAnisoDisable);
    settings.m_Aniso = 8;
    EXPECT_EQ(1, settings.GetAniso());
    // Called while anisotropy is off, so the two numbers are stored but the limits in force stay 1
    // and 1. The next mode picks them up: per-texture mode uses only the maximum, so 8 comes down
    // to 6. The 4 would count in the forced mode.
    Texture::SetGlobalAnisoLimits(4, 6);
    Texture::SetAnisoLimit(Texture::kAnisoEnable);
    EXPECT_EQ(6, settings.GetAniso());

    LogCapture log;
    // Each value lies one step outside the range 1 to 16, so a single call yields both messages.
    TextureSettings::SetAnisoLimits(0, 17);
    EXPECT_NE(std::string::npos, log.Text().find("gUserMinAniso < 1"));
    EXPECT_NE(std::string::npos, log.Text().find("gUserMaxAniso > 16"));
    int low = 0, high = 0;
    TextureSettings::GetAnisoLimits(low, high);
    EXPECT_EQ(0, low) << "kept although refused";
    EXPECT_EQ(17, high);
}

TEST_F(TextureSettingsTest, ModeChangesReapplyEveryLiveTextureAndSettersOnlyOnChange)
{
    EXPECT_EQ(Texture::kAnisoEnable, Texture::GetAnisoLimit()) << "per texture at start";
    Texture2D* texture = NewLiveTexture();
    // 100 x 50 is not a power of two, which the wrap check further down depends on.
    ASSERT_TRUE(texture->InitTexture(100, 50, kTexFormatRGBA32, 0, 1, 1));
    GetGraphicsCaps().npot = 1;
    m_Device.params.clear();
    // The one live texture has no unscaled copy on the device, so the change makes exactly one
    // call.
    Texture::SetAnisoLimit(Texture::kAnisoForceEnable);
    ASSERT_EQ(1u, m_Device.params.size());
    EXPECT_EQ(texture->GetTextureID(), m_Device.params[0].id);
    EXPECT_EQ(1, m_Device.params[0].wrap) << "an NPOT 2D texture clamps without full NPOT support";
    Texture::SetAnisoLimit(Texture::kAnisoForceEnable);
    EXPECT_EQ(1u, m_Device.params.size()) << "the same mode does nothing";

    // The new texture's bias is 0 already, so the setter returns before it reaches the device.
    texture->SetMipMapBias(0.0f);
    EXPECT_EQ(1u, m_Device.params.size());
    // Both calls get through, which takes the count from 1 to 3.
    texture->SetMipMapBias(std::nanf(""));
    texture->SetMipMapBias(std::nanf(""));
    EXPECT_EQ(3u, m_Device.params.size()) << "NaN never equals the stored value";
    texture->SetFilterMode(1);
    EXPECT_EQ(3u, m_Device.params.size());
    texture->SetFilterMode(0);
    EXPECT_EQ(0, m_Device.params.back().filter);

    // Compared with its own earlier reading, as the counter is not set back between tests.
    const int changes = Texture::GetGlobalSettingsChangeCount();
    Texture::SetMasterTextureLimit(0, true);
    EXPECT_EQ(changes, Texture::GetGlobalSettingsChangeCount()) << "the same limit does nothing";
    DestroySingleObject(texture);
}

TEST_F(TextureSettingsTest, ANewMasterLimitReuploadsWhatCanBeReuploaded)
{
    GetGraphicsCaps().npot = 2;
    GetGraphicsCaps().maxTextureSize = 4096;
    Texture2D* kept = NewLiveTexture();
    // A count of -1 asks for the whole chain, 7 levels for 64 x 64, so that there is a top level
    // to skip.
    ASSERT_TRUE(kept->InitTexture(64, 64, kTexFormatRGBA32, Texture2D::kInitWithMipMaps, 1, -1));
    // The textures have to be on the device first, because unloading deletes only what is there.
    kept->UploadTexture();
    Texture2D* fixed = NewLiveTexture();
    ASSERT_TRUE(fixed->InitTexture(64, 64, kTexFormatRGBA32, Texture2D::kInitWithMipMaps, 1, -1));
    fixed->UploadTexture();
    fixed->SetCannotReupload(true);
    m_Device.uploads.clear();
    // The walk takes each texture that can be sent again off the device and uploads it under the
    // new limit: 64 >> 1 = 32.
    Texture::SetMasterTextureLimit(1, true);
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(kept->GetTextureID(), m_Device.uploads[0].first);
    EXPECT_EQ(32, m_Device.uploads[0].second) << "one top level skipped";
    ASSERT_EQ(1u, m_Device.deleted.size()) << "a texture that cannot re-upload stays on the device";
    EXPECT_EQ(kept->GetTextureID(), m_Device.deleted[0]);
    m_Device.uploads.clear();
    // UnloadFromGfxDevice obeys the force argument in spite of the mark on the second texture,
    // while UploadToGfxDevice still honours the mark.
    Texture::ReloadAll(true, true, true);
    EXPECT_EQ(1u, m_Device.uploads.size()) << "the forced unload takes the other texture off, which cannot come back";
    EXPECT_FALSE(fixed->IsMainTextureOnDevice());
    DestroySingleObject(kept);
    DestroySingleObject(fixed);
}

TEST_F(TextureSettingsTest, ReloadAllTakesEveryKindOfTextureOffAndBackOnTheDevice)
{
    GetGraphicsCaps().npot = 2;
    GetGraphicsCaps().maxTextureSize = 4096;
    GetGraphicsCaps().maxCubeMapSize = 4096;
    GetGraphicsCaps().has2DArrayTexture = true;
    GetGraphicsCaps().hasCubeArrayTexture = true;
    GetGraphicsCaps().has3DTexture = true;
    GetGraphicsCaps().maxTextureArraySlices = 64;
    Texture2D* planar = NewLiveTexture();
    // The sizes used here are powers of two, so no texture needs a second, unscaled upload and
    // each one stands for a single entry.
    ASSERT_TRUE(planar->InitTexture(16, 16, kTexFormatRGBA32, 0, 1, 1));
    Cubemap* cube = NewLiveTexture<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(8, 8, kTexFormatRGBA32, 0, 6, 1));
    Texture2DArray* array = NewLiveTexture<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    Texture3D* volume = NewLiveTexture<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    CubemapArray* cubes = NewLiveTexture<CubemapArray>();
    ASSERT_TRUE(cubes->InitTexture(4, 4, 1, kTexFormatRGBA32, false));
    const std::vector<Texture*> all = {planar, cube, array, volume, cubes};
    for (Texture* texture : all)
        texture->UploadToGfxDevice();
    ASSERT_EQ(all.size(), m_Device.uploads.size());
    m_Device.uploads.clear();

    Texture::ReloadAll(true, true, false);
    // The order in which the object table yields the textures does not matter here, so both lists
    // are sorted before they are compared.
    std::vector<unsigned> uploaded, expected;
    for (const auto& upload : m_Device.uploads)
        uploaded.push_back(upload.first.m_ID);
    for (Texture* texture : all)
        expected.push_back(texture->GetTextureID().m_ID);
    std::sort(uploaded.begin(), uploaded.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, uploaded);
    EXPECT_EQ(all.size(), m_Device.deleted.size()) << "each came off before going back";

    // The native handle is the device's for the texture's identifier.
    EXPECT_EQ(intptr_t(cube->GetTextureID().m_ID) + 5000, cube->GetNativeTexturePtr());
    SetGfxDevice(nullptr);
    EXPECT_EQ(0, cube->GetNativeTexturePtr()) << "no device, no handle";
    // The device goes back before the textures are destroyed, so that their clean-up still reaches
    // it.
    SetGfxDevice(&m_Device);
    for (Texture* texture : all)
        DestroySingleObject(texture);
}

namespace
{
// Statics, because the followers are lambdas without captures and have no other place to report
// to.
std::vector<std::pair<bool, bool>> s_ProceduralReloads;
int s_SpriteReloads = 0;
} // namespace

TEST_F(TextureSettingsTest, ProceduralMaterialsAndSpritesFollowEveryReload)
{
    s_ProceduralReloads.clear();
    s_SpriteReloads = 0;
    Texture::SetReloadFollowers([](bool unload, bool load) { s_ProceduralReloads.push_back({unload, load}); },
                                [] { ++s_SpriteReloads; });
    Texture::ReloadAll(true, false, false);
    Texture::ReloadAll(false, true, false);
    Texture::SetMasterTextureLimit(Texture::GetMasterTextureLimit() + 1, false); // no reload: nothing follows
    // Adding one to the current limit guarantees a change; an equal limit would return early and
    // reload nothing.
    Texture::SetMasterTextureLimit(Texture::GetMasterTextureLimit() + 1, true);
    const std::vector<std::pair<bool, bool>> expected = {{true, false}, {false, true}, {true, true}};
    EXPECT_EQ(expected, s_ProceduralReloads);
    // Two ReloadAll calls and one limit change with reload.
    EXPECT_EQ(3, s_SpriteReloads);
    // The followers are process-wide; left in place, reloads in later tests would go on writing to
    // these statics.
    Texture::SetReloadFollowers(nullptr, nullptr);
    Texture::SetMasterTextureLimit(0, false);
}

TEST_F(TextureSettingsTest, TheTextureMapKeepsTheFirstOwnerOfAnIdentifier)
{
    Texture2D* a = NewLiveTexture();
    Texture2D* b = NewLiveTexture();
    // A 2D texture holds two identifiers, one for its main copy and one for the unscaled copy.
    EXPECT_NE(a->GetTextureID(), b->GetTextureID());
    EXPECT_NE(a->GetTextureID(), a->GetUnscaledTexID());
    const TextureID id = a->GetTextureID();
    Texture::AddToTextureIDMap(id, a);
    // An existing entry is not replaced, so this second call has no effect.
    Texture::AddToTextureIDMap(id, b);
    EXPECT_EQ(a, Texture::FindTextureByID(id));
    DestroySingleObject(a);
    EXPECT_EQ(nullptr, Texture::FindTextureByID(id)) << "clean-up takes the identifier out";
    EXPECT_EQ(nullptr, Texture::FindTextureByID(TextureID(0xFFFFFF)));
    DestroySingleObject(b);
}

TEST_F(TextureSettingsTest, InitTextureSizeAndMipRules)
{
    GetGraphicsCaps().npot = 2;
    // Lives on the stack and outside the object table, so only its destructor cleans it up.
    Texture2D texture(kMemBaseObject, kCreateObjectFromNonMainThread);
    // 16384 x 16384 passes the size check; whether its buffer can be had is another matter.
    LogCapture log;
    // At one byte a pixel this asks for 268435456 bytes. The result is left unread and only the
    // log counts.
    texture.InitTexture(16384, 16384, kTexFormatAlpha8, 0, 1, 1);
    EXPECT_EQ(std::string::npos, log.Text().find("out of range"));
    // One step above the limit and one below zero. Cast to unsigned, -1 is a huge number, so a
    // single comparison catches both.
    for (int bad : {16385, -1})
    {
        LogCapture badLog;
        EXPECT_FALSE(texture.InitTexture(bad, 4, kTexFormatRGBA32, 0, 1, 1));
        EXPECT_NE(std::string::npos, badLog.Text().find("Texture has out of range width / height"));
    }
    // A count that does not fit falls back to one level, not to the nearest possible count.
    ASSERT_TRUE(texture.InitTexture(256, 256, kTexFormatRGBA32, Texture2D::kInitWithMipMaps, 1, 20));
    EXPECT_EQ(1, texture.GetMipmapCount()) << "only 9 levels exist";
    ASSERT_TRUE(texture.InitTexture(256, 256, kTexFormatRGBA32, Texture2D::kInitWithMipMaps, 1, -1));
    EXPECT_EQ(9, texture.GetMipmapCount());
    // 64 x 64 RGBA32 with mips: the chain plus one pixel of slack.
    ASSERT_TRUE(texture.InitTexture(64, 64, kTexFormatRGBA32, Texture2D::kInitWithMipMaps, 1, -1));
    // 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 = 21844.
    EXPECT_EQ(21844u + 4u, texture.GetRawImageDataSize());
}

TEST(SharedTextureData, ImageReferencesAndExtraction)
{
    // 8 x 8 pixels of DXT1 are four blocks of 8 bytes, hence 32.
    SharedTextureData dxt(kMemTexture, 8, 8, kTexFormatDXT1, 32, 1, 1, true, true);
    ImageReference ref;
    EXPECT_FALSE(dxt.GetImageReference(&ref, 0, 0)) << "compressed";
    EXPECT_EQ(0xCD, dxt.GetRawData()[0]) << "new memory is marked";

    const int64_t chain = CalculateImageMipMapSize(64, 64, kTexFormatRGB24);
    SharedTextureData rgb(kMemTexture, 64, 64, kTexFormatRGB24, chain, 1, 7, false, true);
    // Level 3 of 64 is 8 pixels wide; at 3 bytes each a row takes 24, without padding.
    ASSERT_TRUE(rgb.GetImageReference(&ref, 0, 3));
    EXPECT_EQ(8, ref.GetWidth());
    EXPECT_EQ(24, ref.GetRowBytes());

    // Levels told apart by their value: extraction picks level 2 for a 64 x 64 destination.
    const int64_t big = CalculateImageMipMapSize(256, 256, kTexFormatAlpha8);
    SharedTextureData alpha(kMemTexture, 256, 256, kTexFormatAlpha8, big, 1, 9, false, true);
    for (int level = 0; level < 9; ++level)
    {
        ImageReference l;
        ASSERT_TRUE(alpha.GetImageReference(&l, 0, level));
        for (int y = 0; y < l.GetHeight(); ++y)
            memset(l.GetRowPtr(y), 10 + level, size_t(l.GetWidth()));
    }
    Image out(64, 64, kTexFormatAlpha8);
    // From 256 to 64 is two halvings, so the pixels come from level 2, which was filled with 10 +
    // 2 = 12.
    ASSERT_TRUE(TextureOp<SharedTextureData>::ExtractImage(&alpha, &out, ImageReference::kBlitModeCopy, true, 0));
    EXPECT_EQ(12, out.GetRowPtr(0)[0]);
    Image odd(100, 100, kTexFormatAlpha8);
    ASSERT_TRUE(TextureOp<SharedTextureData>::ExtractImage(&alpha, &odd, ImageReference::kBlitModeCopy, true, 0));
    EXPECT_EQ(11, odd.GetRowPtr(0)[0]) << "100 counts as 128";
}

TEST(SharedTextureData, CompressedLevelsAreDecodedAtTheirOwnSize)
{
    // 64 x 64 DXT1 with its chain, every level one solid colour of its own (both end points the
    // level's colour, all indices 0); the destinations pick levels 2 (16 x 16) and 5 (2 x 2, one
    // block decoded into 4 x 4). A level decoded as if it had the first level's size wrote past
    // its buffer and read the levels after it.
    const int64_t chain = CalculateImageMipMapSize(64, 64, kTexFormatDXT1);
    SharedTextureData dxt(kMemTexture, 64, 64, kTexFormatDXT1, chain, 1, 7, false, true);
    for (int level = 0; level < 7; ++level)
    {
        const int side = std::max(64 >> level, 1);
        // A block covers 4 x 4 pixels and a smaller level still takes a whole one, so the levels
        // have 256, 64, 16, 4, 1, 1 and 1 blocks.
        const int blocks = std::max(side / 4, 1) * std::max(side / 4, 1);
        // 0x0841 holds red 1, green 2 and blue 1 in 5, 6 and 5 bits. Multiplied by 7 at most, no
        // field runs over into its neighbour.
        const uint16_t colour = uint16_t(0x0841 * (level + 1)); // grey, brighter by level
        uint8_t* at = dxt.GetRawData() + CalculateMipMapOffset(64, 64, kTexFormatDXT1, level);
        for (int b = 0; b < blocks; ++b, at += 8)
        {
            memcpy(at, &colour, 2);
            memcpy(at + 2, &colour, 2);
            memset(at + 4, 0, 4);
        }
    }
    for (const auto& [side, level] : {std::pair{16, 2}, std::pair{2, 5}})
    {
        SCOPED_TRACE(side);
        // Level colour (level + 1) in 5 bits, expanded to 8.
        const int red = (level + 1) * 8 + (level + 1) / 4;
        // Level 2 gives 3 * 8 + 0 = 24 and level 5 gives 6 * 8 + 1 = 49. Red is the first byte of
        // an RGBA32 pixel.
        Image out(side, side, kTexFormatRGBA32);
        ASSERT_TRUE(TextureOp<SharedTextureData>::ExtractImage(&dxt, &out, ImageReference::kBlitModeCopy, true, 0));
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                ASSERT_EQ(red, out.GetRowPtr(y)[x * 4]) << x << "," << y;
    }
}

// Atomic, because the destructor runs on whichever thread drops the last reference.
std::atomic<int> s_Destroyed{0};
struct CountedTextureData : SharedTextureData
{
    CountedTextureData() : SharedTextureData(kMemTexture, 4, 4, kTexFormatRGBA32, 64, 1, 1, true, true) {}
    ~CountedTextureData() override { ++s_Destroyed; }
};

TEST(SharedTextureData, ReleasesFromManyThreadsDestroyOnce)
{
    s_Destroyed = 0;
    constexpr int kRounds = 50, kHolders = 4;
    for (int round = 0; round < kRounds; ++round)
    {
        SharedTextureData* data = TAVLO_NEW(CountedTextureData, kMemTexture)();
        // The new object carries one reference already, so three more make four, one for each
        // thread.
        for (int i = 1; i < kHolders; ++i)
            data->Retain();
        std::vector<std::thread> threads;
        for (int i = 0; i < kHolders; ++i)
            threads.emplace_back([data] { data->Release(); });
        // Joining first makes sure that no release is still running when the count is read.
        for (std::thread& t : threads)
            t.join();
        // A count that lags behind would mean a leak, one that runs ahead a second destruction.
        ASSERT_EQ(round + 1, s_Destroyed.load());
    }
}
} // namespace
