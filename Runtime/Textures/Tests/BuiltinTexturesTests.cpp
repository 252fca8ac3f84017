// The engine's generated textures: their bytes against the fill rules, the defaults per dimension,
// the device's built-in slots, and generation happening once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/ArrayTextures.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// Every test gets its own null device and permissive capabilities. A test that wants other
// capabilities must change them before it calls GenerateBuiltinTextures, because the optional
// textures and the formats are chosen during generation.
class BuiltinTexturesTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        // Registration is skipped once Cubemap is known and has a factory. The name lookup comes
        // first, so the factory is read only for a type that was found.
        if (Tavlo::Type::FindTypeByName("Cubemap") == nullptr || TypeOf<Cubemap>()->factory == nullptr)
        {
            RegisterAllClasses();
            TypeManager::Get().InitializeAllTypes();
        }
        // The capabilities are shared by the whole process. This copy is taken before the
        // overrides below, so TearDown can put every field back, including those that a single
        // test switches.
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().maxTextureSize = 2048;
        GetGraphicsCaps().npot = 2;
        GetGraphicsCaps().maxTextureArraySlices = 2048;
        // The reference is needed: a plain bool would change only a copy and leave the table as it
        // was.
        for (bool& supported : GetGraphicsCaps().supportsTextureFormat)
            supported = true;
        SetGfxDevice(&m_Device);
        // Generation does nothing while textures exist, so a set left from earlier would hide the
        // device and capabilities just chosen. Dropping it makes the next generation start anew.
        builtintex::CleanupBuiltinTextures();
    }
    void TearDown() override
    {
        // The textures go while m_Device is still the current device. The device is then unset
        // because it is a member and dies with the fixture; the global pointer would otherwise
        // dangle.
        builtintex::CleanupBuiltinTextures();
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
        RuntimeStartupTest::TearDown();
    }
    static const uint8_t* Bytes(Texture2D* texture) { return texture->GetRawImageData(); }
    // The tests compare counts taken before and after a step, so textures that exist for other
    // reasons cancel out.
    static int CountOf(const Tavlo::Type* type)
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        Object::FindObjectsOfType(type, objects);
        return int(objects.size());
    }

    NullGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
};

TEST_F(BuiltinTexturesTest, PlainTexturesHoldTheirColours)
{
    builtintex::GenerateBuiltinTextures();
    struct Case
    {
        Texture2D* texture;
        const char* name;
        // Expected bytes of one texel in R, G, B, A order. Black and red have alpha 0, so red is
        // not opaque.
        uint8_t rgba[4];
        int hideFlags;
    } cases[] = {
        {builtintex::GetWhiteTexture(), "TavloWhite", {255, 255, 255, 255}, 125},
        {builtintex::GetBlackTexture(), "TavloBlack", {0, 0, 0, 0}, 125},
        {builtintex::GetRedTexture(), "TavloRed", {255, 0, 0, 0}, 125},
        {builtintex::GetGrayTexture(), "TavloGrey", {127, 127, 127, 127}, 125},
        {builtintex::GetNormalMapTexture(), "TavloNormalMap", {127, 127, 255, 127}, 125},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.texture, nullptr);
        EXPECT_STREQ(c.texture->GetName(), c.name);
        EXPECT_EQ(c.texture->GetHideFlags(), c.hideFlags);
        EXPECT_EQ(c.texture->GetDataWidth(), 4);
        EXPECT_EQ(c.texture->GetDataHeight(), 4);
        EXPECT_EQ(c.texture->GetTextureFormat(), kTexFormatRGBA32);
        const uint8_t* bytes = Bytes(c.texture);
        ASSERT_NE(bytes, nullptr);
        // 4 x 4 texels of four bytes each: texel i starts at byte i * 4, and the last one covers
        // bytes 60 to 63.
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(std::memcmp(bytes + i * 4, c.rgba, 4), 0) << "texel " << i;
    }
    // The loop above compares just the first 64 bytes, so the presence of further mip levels needs
    // its own check. Red has a chain, white a single level.
    EXPECT_GT(builtintex::GetRedTexture()->GetMipCount(), 1);
    EXPECT_EQ(builtintex::GetWhiteTexture()->GetMipCount(), 1);

    Texture2D* ramp = builtintex::GetGrayRampTexture();
    ASSERT_EQ(ramp->GetDataWidth(), 256);
    // Steps of 51 hit both ends of the ramp, since 5 * 51 = 255. Each channel must equal the
    // column: for y = 1 and x = 51 the first byte is at (256 + 51) * 4 = 1228 and holds 51.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 256; x += 51)
            for (int channel = 0; channel < 4; ++channel)
                EXPECT_EQ(Bytes(ramp)[(y * 256 + x) * 4 + channel], x);
    EXPECT_EQ(ramp->GetSettings().m_WrapMode, 1);

    Cubemap* cube = builtintex::GetBlackCube();
    ASSERT_NE(cube, nullptr);
    EXPECT_STREQ(cube->GetName(), "TavloBlackCube");
    // 61 is the 125 of the two-dimensional textures without the bit of value 64.
    EXPECT_EQ(cube->GetHideFlags(), 61);
    ASSERT_EQ(cube->GetImageCount(), 6);
    // Six images of four bytes give the 24 bytes read below. Both sizes are asserted first so that
    // the loop stays inside the data.
    ASSERT_EQ(cube->GetImageDataSize(), 4u);
    for (size_t i = 0; i < 24; ++i)
        EXPECT_EQ(cube->GetRawImageData()[i], 0);
}

TEST_F(BuiltinTexturesTest, PatternTexturesFollowTheirFillRules)
{
    builtintex::GenerateBuiltinTextures();
    // The rotation pattern starts from a fixed generator state: the same first texels on every
    // run, and every texel encodes a rotation (R = A, G + B = 255 within rounding).
    const uint8_t* rotation = Bytes(builtintex::GetRandomRotationTexture());
    // The texel obeys the rule checked below: R and A are both 17, and 192 + 63 = 255. Changing
    // the generator, its starting state or the number of draws per texel is likely to show up here
    // first.
    const uint8_t kFirstTexel[4] = {17, 192, 63, 17};
    for (int texel = 0; texel < 2; ++texel)
        EXPECT_EQ(std::memcmp(rotation + texel * 4, kFirstTexel, 4), 0)
            << texel << ": " << int(rotation[texel * 4]) << " " << int(rotation[texel * 4 + 1]) << " "
            << int(rotation[texel * 4 + 2]) << " " << int(rotation[texel * 4 + 3]);
    // A texture filled with one repeated texel would pass both checks in the loop, so texels
    // unlike the first are counted as well. Texels 0 and 1 are equal, which leaves at most 254
    // that can differ.
    int differing = 0;
    for (int i = 0; i < 256; ++i)
    {
        ASSERT_EQ(rotation[i * 4], rotation[i * 4 + 3]) << i;
        // The bytes are added as int, so the sum does not wrap at 256.
        ASSERT_NEAR(rotation[i * 4 + 1] + rotation[i * 4 + 2], 255, 1) << i;
        differing += std::memcmp(rotation + i * 4, kFirstTexel, 4) != 0 ? 1 : 0;
    }
    EXPECT_GT(differing, 200);

    Texture2D* halo = builtintex::GetHaloTexture();
    ASSERT_EQ(halo->GetTextureFormat(), kTexFormatAlpha8);
    const uint8_t* h = Bytes(halo);
    // With 64 texels a side the centre lies between columns 31 and 32 and between rows 31 and 32,
    // so these four texels are equally near to it and share the full value.
    for (int index : {31 * 64 + 31, 31 * 64 + 32, 32 * 64 + 31, 32 * 64 + 32})
        EXPECT_EQ(h[index], 255) << index;
    for (int index : {0, 63, 63 * 64, 63 * 64 + 63})
        EXPECT_EQ(h[index], 0) << index;
    // The middle of the left edge is about 31.5 texels from the centre, the corners about 44.5.
    // The halo is therefore faint here but not yet zero.
    EXPECT_EQ(h[31 * 64 + 0], 8);

    // Alpha16 is supported here: the curve in 16 bits, worked from its definition.
    Texture2D* attenuation = builtintex::GetAttenuationTexture();
    ASSERT_EQ(attenuation->GetTextureFormat(), kTexFormatAlpha16);
    const uint16_t* a = reinterpret_cast<const uint16_t*>(Bytes(attenuation));
    // The fade starts at 0.64 * 1024 = 655.36, so 655 is the last texel on the plain curve and 656
    // the first one that fades.
    for (int x : {0, 1, 512, 655, 656, 800, 1023})
    {
        // The divisor is 1024, not 1023, so the last texel stops just short of t = 1. It expects
        // about 6.8 of 65535 rather than zero. At x = 512, t is 0.5 and the value is 65535 / 13.5,
        // about 4854.
        const double t = x / 1024.0;
        double expected = 1.0 / (1.0 + 25.0 * t);
        if (t >= 0.64)
            expected *= 1.0 - (t - 0.64) / 0.36;
        EXPECT_NEAR(a[x], expected * 65535.0, 1.0) << x;
    }
    EXPECT_EQ(a[0], 65535);
}

TEST_F(BuiltinTexturesTest, DitherLevelsSetOnePixelMoreFromLevelEight)
{
    builtintex::GenerateBuiltinTextures();
    Texture2D* mask = builtintex::GetDitherMaskTexture2D();
    ASSERT_NE(mask, nullptr);
    ASSERT_EQ(mask->GetDataWidth(), 4);
    // Sixteen levels of 4 x 4 pixels are stacked in one column, so level l starts at byte l * 16.
    ASSERT_EQ(mask->GetDataHeight(), 64);
    EXPECT_EQ(mask->GetSettings().m_FilterMode, 0);
    const uint8_t* bytes = Bytes(mask);
    // Writes a level as four groups of four digits, one group per row. Any byte other than 255
    // prints as 0, so in-between values are left to the count at the end of the test.
    auto level = [&](int l)
    {
        std::string rows;
        for (int i = 0; i < 16; ++i)
            rows += (i > 0 && i % 4 == 0 ? " " : "") + std::string(bytes[l * 16 + i] == 255 ? "1" : "0");
        return rows;
    };
    EXPECT_EQ(level(0), "0000 0000 0000 0000");
    EXPECT_EQ(level(3), "1000 0000 1010 0000");
    EXPECT_EQ(level(7), "1010 0100 1010 0101");
    // Level 8 is the exact inverse of level 7, as 12 is of 3 and 15 of 0. Inverting 7 set pixels
    // out of 16 gives 9, which is why the counts jump from 7 to 9 and no level has 8.
    EXPECT_EQ(level(8), "0101 1011 0101 1010");
    EXPECT_EQ(level(12), "0111 1111 0101 1111");
    EXPECT_EQ(level(15), "1111 1111 1111 1111");
    for (int l = 0; l < 16; ++l)
    {
        int set = 0;
        // A byte that is neither 0 nor 255 adds 100. That is more than the 16 pixels of a level
        // can reach, so one such byte is enough to fail the comparison.
        for (int i = 0; i < 16; ++i)
            set += bytes[l * 16 + i] == 255 ? 1 : (bytes[l * 16 + i] == 0 ? 0 : 100);
        EXPECT_EQ(set, l < 8 ? l : l + 1) << "level " << l;
    }
}

TEST_F(BuiltinTexturesTest, DefaultsPerDimensionAndDeviceSlots)
{
    // Without 3D, array and cube-array support those defaults and the 3D dither mask are absent.
    GetGraphicsCaps().has3DTexture = false;
    GetGraphicsCaps().has2DArrayTexture = false;
    GetGraphicsCaps().hasCubeArrayTexture = false;
    builtintex::GenerateBuiltinTextures();
    EXPECT_EQ(builtintex::GetDefaultTexture(0).m_ID, 0u);
    EXPECT_NE(builtintex::GetDefaultTexture(2).m_ID, 0u);
    EXPECT_EQ(builtintex::GetDefaultTexture(1), builtintex::GetDefaultTexture(2));
    EXPECT_EQ(builtintex::GetDefaultTexture(3).m_ID, 0u);
    EXPECT_EQ(builtintex::GetDefaultTexture(5).m_ID, 0u);
    EXPECT_NE(builtintex::GetDefaultTexture(4).m_ID, 0u);
    EXPECT_EQ(builtintex::GetDitherMaskTexture3D(), nullptr);
    // Every dimension is covered, including those without a texture: there the binding holds ID 0
    // but still names its own dimension.
    for (int d = 0; d <= kTexDimCubeArray; ++d)
    {
        EXPECT_EQ(builtintex::GetDefaultTexEnv(d)->m_TextureID, int32_t(builtintex::GetDefaultTexture(d).m_ID)) << d;
        EXPECT_EQ(builtintex::GetDefaultTexEnv(d)->m_TexDim, d);
    }
    // Shaders fall back to the same bindings.
    EXPECT_EQ(Lumivex::shaderprops::GetDefaultTexEnv(kTexDim2D), builtintex::GetDefaultTexEnv(kTexDim2D));

    const BuiltinShaderParamValues& values = m_Device.GetBuiltinParamValues();
    // Black serves slots 1 and 14, and the black cube serves 8 and 19. Slot 15 belongs to the 3D
    // dither mask, so with 3D textures switched off it must hold neither a texture nor a
    // dimension.
    struct Slot
    {
        int slot;
        const Texture* texture;
        int dimension;
    } slots[] = {
        {0, builtintex::GetWhiteTexture(), 2},         {1, builtintex::GetBlackTexture(), 2},
        {4, builtintex::GetGrayTexture(), 2},          {6, builtintex::GetGrayRampTexture(), 2},
        {7, builtintex::GetNormalMapTexture(), 2},     {8, builtintex::GetBlackCube(), 4},
        {14, builtintex::GetBlackTexture(), 2},        {15, nullptr, 0},
        {16, builtintex::GetDitherMaskTexture2D(), 2}, {17, builtintex::GetRandomRotationTexture(), 2},
        {18, builtintex::GetNHxRoughnessTexture(), 2}, {19, builtintex::GetBlackCube(), 4},
    };
    for (const Slot& s : slots)
    {
        const BuiltinTexEnv& env = values.GetTexEnvParam(s.slot);
        EXPECT_EQ(uint32_t(env.textureID), s.texture != nullptr ? s.texture->GetTextureID().m_ID : 0u) << s.slot;
        EXPECT_EQ(env.texDim, s.dimension) << s.slot;
    }
    EXPECT_EQ(builtintex::GetBlackCubeTextureID(), builtintex::GetBlackCube()->GetTextureID());
}

TEST_F(BuiltinTexturesTest, DimensionAnyBindingNamesTheTwoDimensionalDefault)
{
    // The binding of dimension "any" was made before its texture was chosen, so it named none
    // while GetDefaultTexture(1) answered the 2D default.
    builtintex::GenerateBuiltinTextures();
    // Checked on its own because the comparison below would also hold if both sides were 0.
    EXPECT_NE(builtintex::GetDefaultTexEnv(kTexDimAny)->m_TextureID, 0);
    EXPECT_EQ(builtintex::GetDefaultTexEnv(kTexDimAny)->m_TextureID, int32_t(builtintex::GetDefaultTexture(2).m_ID));
}

TEST_F(BuiltinTexturesTest, AnEmptyTextureBindingPreparesTheDefaultOfItsDimension)
{
    builtintex::GenerateBuiltinTextures();
    const uint32_t default2D = builtintex::GetDefaultTexture(kTexDim2D).m_ID;
    const uint32_t defaultCube = builtintex::GetDefaultTexture(kTexDimCUBE).m_ID;
    // An ID of 0 means no texture. If a default were 0, the cases that expect it could not be told
    // apart from those that expect nothing.
    ASSERT_NE(default2D, 0u);
    ASSERT_NE(defaultCube, 0u);
    struct Case
    {
        int32_t texture;
        int32_t dimension;
        uint32_t expected;
    } cases[] = {
        {77, kTexDim2D, 77},           // a bound texture is passed on as it is
        {0, kTexDim2D, default2D},     {0, kTexDimAny, default2D}, {0, kTexDimCUBE, defaultCube},
        {0, kTexDimNone, 0},           // nothing bound and no dimension: no texture
        {0, 99, 0},                    {0, -3, 0}, // a dimension past the table is not looked up
    };
    for (const Case& c : cases)
    {
        Lumivex::TexEnv env;
        env.m_TextureID = c.texture;
        env.m_TexDim = c.dimension;
        GfxTextureParam param;
        // The two unit numbers differ so that a swap would show. They must reach the parameter in
        // every case, even when no texture is found for the binding.
        env.PrepareData(3, 5, param);
        EXPECT_EQ(param.textureID, c.expected) << c.texture << " " << c.dimension;
        EXPECT_EQ(param.textureUnit, 3);
        EXPECT_EQ(param.samplerUnit, 5);
    }
}

TEST_F(BuiltinTexturesTest, OptionalTexturesExistWithDeviceSupportAndGenerationHappensOnce)
{
    // SetUp does not touch these three flags, so a test that depends on them sets them itself.
    GetGraphicsCaps().has3DTexture = true;
    GetGraphicsCaps().has2DArrayTexture = true;
    GetGraphicsCaps().hasCubeArrayTexture = true;
    builtintex::GenerateBuiltinTextures();
    Texture3D* mask3D = builtintex::GetDitherMaskTexture3D();
    ASSERT_NE(mask3D, nullptr);
    EXPECT_EQ(mask3D->GetDepth(), 16);
    // Each level is a slice of 16 bytes, so level 8 starts at byte 128. Byte 129 is set and byte
    // 128 is clear, as in the 2D mask.
    EXPECT_EQ(mask3D->GetRawData()[8 * 16 + 1], 255); // level 8, first row "0101"
    EXPECT_EQ(mask3D->GetRawData()[8 * 16 + 0], 0);
    for (int d : {3, 5, 6})
        EXPECT_NE(builtintex::GetDefaultTexture(d).m_ID, 0u) << d;
    EXPECT_EQ(uint32_t(m_Device.GetBuiltinParamValues().GetTexEnvParam(15).textureID), mask3D->GetTextureID().m_ID);

    const int textures = CountOf(TypeOf<Texture>());
    // The count alone would miss a set that was destroyed and made again with the same size; the
    // unchanged pointer rules that out.
    Texture2D* white = builtintex::GetWhiteTexture();
    builtintex::GenerateBuiltinTextures();
    EXPECT_EQ(CountOf(TypeOf<Texture>()), textures);
    EXPECT_EQ(builtintex::GetWhiteTexture(), white);
}

// A runtime restarted without the engine's object clean-up (a test's, or an engine start-up that
// failed half way) empties the object table: the clean-up only forgot the textures, which were lost.
// Every kind the generation makes goes, the optional ones too; the next generation makes them anew.
TEST_F(BuiltinTexturesTest, TheCleanUpDestroysEveryTextureTheGenerationMade)
{
    GetGraphicsCaps().has3DTexture = true;
    GetGraphicsCaps().has2DArrayTexture = true;
    GetGraphicsCaps().hasCubeArrayTexture = true;
    const int before = CountOf(TypeOf<Texture>());
    builtintex::GenerateBuiltinTextures();
    const int made = CountOf(TypeOf<Texture>()) - before;
    // If generation made few or no textures, the equal counts below would prove little.
    ASSERT_GT(made, 15);
    builtintex::CleanupBuiltinTextures();
    EXPECT_EQ(before, CountOf(TypeOf<Texture>()));
    // Ask this before calling a getter, because a getter can start generation, as the end of this
    // test shows.
    EXPECT_FALSE(builtintex::AreBuiltinTexturesGenerated());
    builtintex::CleanupBuiltinTextures();
    EXPECT_EQ(before, CountOf(TypeOf<Texture>())) << "a second clean-up finds nothing";
    // No explicit generation comes before this call: the getter brings back the whole set, not
    // just the white texture, so the count returns to before + made.
    ASSERT_NE(nullptr, builtintex::GetWhiteTexture());
    EXPECT_EQ(before + made, CountOf(TypeOf<Texture>()));
}

TEST_F(BuiltinTexturesTest, WithoutAlpha16TheCurvesAreEightBit)
{
    // SetUp marked every format as supported. Clearing one entry has to come before generation,
    // which picks the format of the curves.
    GetGraphicsCaps().supportsTextureFormat[kTexFormatAlpha16] = false;
    builtintex::GenerateBuiltinTextures();
    Texture2D* attenuation = builtintex::GetAttenuationTexture();
    ASSERT_EQ(attenuation->GetTextureFormat(), kTexFormatAlpha8);
    EXPECT_EQ(attenuation->GetDataWidth(), 1024);
    const uint8_t* a = Bytes(attenuation);
    EXPECT_EQ(a[0], 255);
    // The exact value is about 18.9, so cutting off the fraction would give 18.
    EXPECT_EQ(a[512], 19); // 1 / 13.5 of 255, rounded
    // The last texel is about 0.03 of 255 and rounds to zero, while the 16-bit curve still holds a
    // small value there.
    EXPECT_EQ(a[1023], 0);
    Texture2D* nh = builtintex::GetNHxRoughnessTexture();
    EXPECT_EQ(nh->GetTextureFormat(), kTexFormatAlpha8);
    // One byte per texel and 256 per row make index 255, read below, the last texel of the first
    // row.
    EXPECT_EQ(nh->GetDataWidth(), 256);
    EXPECT_EQ(nh->GetDataHeight(), 64);
    // The sharpest highlight fades to nothing at roughness 0.
    EXPECT_EQ(Bytes(nh)[255], 0);
}

TEST(LightAttenuation, FallsOffAndFadesToZeroAtTheRange)
{
    // Expected values follow 1 / (1 + 25 t), multiplied past 0.64 by a linear fade that ends at 1.
    // At t = 0.82 the fade is 1 - 0.18 / 0.36 = 0.5 and the curve 1 / 21.5. At 0.64 the fade is
    // still 1, and beyond the range the result stays 0.
    struct Case
    {
        float t;
        float expected;
    } cases[] = {
        {0.0f, 1.0f}, {0.2f, 1.0f / 6.0f}, {0.64f, 1.0f / 17.0f}, {0.82f, 0.5f / 21.5f}, {1.0f, 0.0f}, {1.5f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(LightAttenuateNormalized(c.t), c.expected, 1e-6f) << c.t;
}
} // namespace
