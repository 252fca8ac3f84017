/*
 * Makes the engine's small textures in code, keeps handles to them and binds them to the device's
 * built-in slots and to the defaults shaders fall back on. Most 2D textures go through
 * BuildTexture, which creates the object and calls a fill function once per texel; cubes, layered
 * textures and dither masks have their own builders. GenerateBuiltinTextures runs them all,
 * installs the default bindings and ends with ReinitBuiltinTextures. The getters generate on
 * demand, and start over once the white texture's handle no longer resolves. The state is
 * file-level and unlocked, and the attenuation curve must be installed before generation.
 */
#include "Runtime/Textures/BuiltinTextures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/ArrayTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture.h"

namespace builtintex
{
namespace
{
// Hide, keep out of saving, unloading and listings: the table's 2D textures (125) and the rest (61).
const int kBuiltinTableHideFlags = 125;
const int kBuiltinHideFlags = 61;
// What code that creates an object and then awakes it passes.
const AwakeFromLoadMode kAwakeCreatedFromCode = 4;
// The default tables are indexed directly by texture dimension, so they need one entry more than
// the highest dimension value.
const int kDimensionCount = kTexDimCubeArray + 1;
// Must equal the number of entries listed in ReinitBuiltinTextures; an entry left out there would
// bind as a null texture.
const int kDeviceSlotCount = 20;

// Set at the start of generation and cleared only by ForgetTextures. The shader provider and
// ReinitBuiltinTextures do nothing while it is false.
bool texturesGenerated = false;
// Handles, not pointers: one whose object has been destroyed resolves to null, which is how a lost
// set of textures is noticed.
PPtr<Texture2D> gWhiteTex, gBlackTex, s_RedTex, s_GrayTex, s_GrayRampTex, s_NormalMapTex, s_RandomRotationTex, gHaloTex,
    gAttenuationTex, s_NHxRoughnessTex, gDitherMask2DTex;
PPtr<Cubemap> gBlackCube;
PPtr<Texture3D> gDitherMask3DTex;
// Indexed by dimension. An entry whose texture could not be made keeps the empty identifier.
TextureID gDefaultTextures[kDimensionCount];
// Shaders receive pointers into this array, so its entries are rewritten in place and never move.
Lumivex::TexEnv gDefaultTexEnvs[kDimensionCount];
// The xorshift128 state the engine's random generator derives from seed 0.
uint32_t gRandomSeed[4] = {0, 1, 1812433254u, 1900727103u};
// Read only while the attenuation texture is being filled; while it is null every texel of that
// texture is 0. ForgetTextures leaves it installed, so a later generation uses the same curve.
LightAttenuationFunction s_LightAttenuation = nullptr;
// Every object the generation made, for the clean-up to destroy those still alive.
std::vector<PPtr<Object>> s_MadeObjects;

// Creates an engine object and takes it through reset, awake and hide flags, in that order.
// Returns null when the object cannot be produced. The caller still has to initialise the
// texture's storage.
template<class T>
T* MakeObject(int hideFlags)
{
    T* texture = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    // Recorded before any set-up, so that an object whose InitTexture fails later is still
    // destroyed by CleanupBuiltinTextures.
    s_MadeObjects.push_back(PPtr<Object>(texture));
    texture->Reset();
    texture->AwakeFromLoad(kAwakeCreatedFromCode);
    texture->SetHideFlags(hideFlags);
    return texture;
}

// Maps 0 to 1 onto 0 to 255, clamping first and rounding to nearest: 0.5 gives 127.5 + 0.5 = 128,
// and 1 gives 255.5, cut to 255.
uint8_t EncodeUnit(float v)
{
    return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// One xorshift128 step: the four words move down by one and the new last word is the result. With
// the starting state the first word is 0, so t is 0 and the first draw is 1900727103 ^ (1900727103
// >> 19) = 1900727103 ^ 3625 = 1900725526.
uint32_t NextRandom()
{
    const uint32_t t = gRandomSeed[0] ^ (gRandomSeed[0] << 11);
    gRandomSeed[0] = gRandomSeed[1];
    gRandomSeed[1] = gRandomSeed[2];
    gRandomSeed[2] = gRandomSeed[3];
    // The right side still reads the old last word, which has just been copied to index 2; moving
    // this line up would lose a word of the state.
    gRandomSeed[3] = gRandomSeed[3] ^ (gRandomSeed[3] >> 19) ^ t ^ (t >> 8);
    return gRandomSeed[3];
}

using Fill8 = void (*)(Texture2D*, uint8_t*, int, int, int, int);
using Fill16 = void (*)(Texture2D*, uint16_t*, int, int, int, int);

void SetRGBA(uint8_t* pixel, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    pixel[0] = r;
    pixel[1] = g;
    pixel[2] = b;
    pixel[3] = a;
}

// A flat normal with x in both red and alpha and y in green, so a shader that takes x from alpha,
// as DXT5nm maps need, reads the same direction as one that takes it from red.
void EmptyNormalMap(Texture2D*, uint8_t* p, int, int, int, int)
{
    SetRGBA(p, 127, 127, 255, 127);
}
void White(Texture2D*, uint8_t* p, int, int, int, int)
{
    SetRGBA(p, 255, 255, 255, 255);
}
// Alpha is 0 as well, so this is transparent black; Red has alpha 0 too.
void Black(Texture2D*, uint8_t* p, int, int, int, int)
{
    SetRGBA(p, 0, 0, 0, 0);
}
void Red(Texture2D*, uint8_t* p, int, int, int, int)
{
    SetRGBA(p, 255, 0, 0, 0);
}
void Gray(Texture2D*, uint8_t* p, int, int, int, int)
{
    SetRGBA(p, 127, 127, 127, 127);
}
// The per-dimension defaults use 128 in every channel, one step above the 127 of the grey texture;
// the default cube and layered textures hold the same value.
void Empty2D(Texture2D*, uint8_t* p, int, int, int, int)
{
    SetRGBA(p, 128, 128, 128, 128);
}
// Column x holds the value x, which covers 0 to 255 exactly because the texture is 256 wide; a
// wider one would start again at 0.
void GrayscaleRamp(Texture2D*, uint8_t* p, int x, int, int, int)
{
    const uint8_t v = uint8_t(x);
    SetRGBA(p, v, v, v, v);
}

// Stores a random 2D rotation as the matrix (cos, -sin, sin, cos), each entry moved from -1..1 to
// 0..1. An angle of 0 gives (255, 128, 128, 255). The texels use successive draws, so the pattern
// depends on the fill order and the seed.
void RandomRotation(Texture2D*, uint8_t* p, int, int, int, int)
{
    const uint32_t draw = NextRandom();
    // The low 23 bits are divided by 8388607, giving 0 to 1 with both ends included, and then
    // scaled to a full turn in radians.
    const float angle = float(draw & 0x7FFFFFu) * 1.1920930376e-07f * 6.2831855f;
    const float c = std::cos(angle), s = std::sin(angle);
    const uint8_t r = EncodeUnit(0.5f + 0.5f * c);
    SetRGBA(p, r, EncodeUnit(0.5f - 0.5f * s), EncodeUnit(0.5f + 0.5f * s), r);
}

// Brightness is 1 minus the squared distance from the centre, and 0 outside the circle. The half
// texel puts the centre between the four middle texels. At 64 x 64, texel (32, 32) gives 255, (0,
// 32) gives 8 and the corner (0, 0) gives 0.
void HaloTex(Texture2D*, uint8_t* p, int x, int y, int width, int height)
{
    const int hw = width / 2, hh = height / 2;
    const float dx = (float(x - hw) + 0.5f) / float(hw);
    const float dy = (float(y - hh) + 0.5f) / float(hh);
    *p = uint8_t(std::floor((1.0f - std::min(1.0f, dx * dx + dy * dy)) * 255.0f + 0.5f));
}

// Samples the curve at x / width, so with 1024 texels t runs from 0 to 1023/1024 and never reaches
// 1. The curve has to stay within 0 to 1, since the callers scale the result to an integer without
// clamping it.
float Attenuation(int x, int width)
{
    return s_LightAttenuation != nullptr ? s_LightAttenuation(float(x) / float(width)) : 0.0f;
}
void LightAttenuation8(Texture2D*, uint8_t* p, int x, int, int width, int)
{
    *p = uint8_t(std::floor(Attenuation(x, width) * 255.0f + 0.5f));
}
void LightAttenuation16(Texture2D*, uint16_t* p, int x, int, int width, int)
{
    *p = uint16_t(std::floor(Attenuation(x, width) * 65535.0f + 0.5f));
}

// The sRGB transfer curve, with input outside 0 to 1 clamped to the ends. The straight part below
// 0.0031308 meets the power part at about 0.04.
float LinearToGamma(float v)
{
    if (v <= 0.0f)
        return 0.0f;
    if (v <= 0.0031308f)
        return 12.92f * v;
    if (v < 1.0f)
        return 1.055f * std::pow(v, 0.41666669f) - 0.055f;
    return 1.0f;
}

// A normalised Blinn-Phong highlight, with N.H along x and roughness along y, gamma encoded so
// that dark values keep more of the integer steps. The result stays within 0 to 1, so both writers
// can scale it directly.
float NHxRoughness(int x, int y, int width, int height)
{
    // x holds the fourth power of N.H, which spends more columns near 1, where sharp highlights
    // change fastest.
    const float nh = std::pow(float(x) / float(width - 1), 0.25f);
    const float r = float(y) / (float(height) - 0.5f);
    // The offset and scale keep the logarithm's argument between about 0.038 and 0.998 over the 64
    // rows, so it is never zero and the logarithm is never 0, which would divide by zero. The
    // specular power n falls from about 3 million in row 0 to about 1.1 in row 63.
    const float l = 10.0f / std::log2((1.0f - r) * 0.968f + 0.03f);
    const float n = 0.25f * l * l;
    const float v = std::clamp(std::pow(nh, n) * (n + 2.0f) / 6.2831855f / 445.72195f, 0.0f, 1.0f);
    float result = LinearToGamma(v);
    // Fades out the peak of the smoothest rows in the last column. r is y / 63.5, so rows 0 to 3
    // are scaled by 0, 0.315, 0.63 and 0.945, and later rows are untouched.
    if (x >= width - 1 && r <= 0.05f)
        result *= r / 0.05f;
    return result;
}
void NHxRoughness8(Texture2D*, uint8_t* p, int x, int y, int width, int height)
{
    *p = uint8_t(std::floor(NHxRoughness(x, y, width, height) * 255.0f + 0.5f));
}
void NHxRoughness16(Texture2D*, uint16_t* p, int x, int y, int width, int height)
{
    *p = uint16_t(std::floor(NHxRoughness(x, y, width, height) * 65535.0f + 0.5f));
}

// Creates a 2D texture and calls fill for each texel of its base level, row by row. T has to match
// the format's texel size: uint8_t for RGBA32 and Alpha8, uint16_t for Alpha16. Returns null only
// if the object could not be made; one whose storage failed comes back unnamed and unfilled.
template<class T>
Texture2D* BuildTexture(const char* name, int width, int height, TextureFormat format,
                        void (*fill)(Texture2D*, T*, int, int, int, int), int colorSpace, bool mipChain)
{
    Texture2D* texture = MakeObject<Texture2D>(kBuiltinTableHideFlags);
    if (texture == nullptr)
        return nullptr;
    if (!texture->InitTexture(width, height, format, mipChain ? Texture2D::kInitWithMipMaps : 0, 1, -1))
        return texture;
    texture->SetStoredColorSpaceNoDirtyNoApply(colorSpace);
    if (name != nullptr)
        texture->SetName(name);
    texture->GetSettings().m_Aniso = 0;
    const int w = texture->GetGPUWidth(), h = texture->GetGPUHeight();
    // Comes before the raw pointer is taken, so that the writes below go to this texture's own
    // data.
    texture->UnshareTextureData();
    uint8_t* pixel = texture->GetRawImageData();
    const int bytes = GetBytesFromTextureFormat(texture->GetTextureFormat());
    // Rows are tightly packed, so one pointer walks the whole image; without pixel data the loop
    // does not run.
    for (int y = 0; y < h && pixel != nullptr; ++y)
        for (int x = 0; x < w; ++x, pixel += bytes)
            fill(texture, reinterpret_cast<T*>(pixel), x, y, w, h);
    // Only the base level was filled, so a texture with a mip chain takes the update that also
    // builds the smaller levels.
    if (mipChain)
        texture->UpdateImageData();
    else
        texture->UpdateImageDataDontTouchMipmap();
    return texture;
}

// For ramps, curves and tables: with clamping, a lookup at either end stays on the end texel
// instead of blending in the opposite edge. Null is ignored, as the texture may not have been
// made.
void ClampAndApply(Texture2D* texture)
{
    if (texture == nullptr)
        return;
    texture->GetSettings().m_WrapMode = 1;
    texture->ApplySettings();
}

// A cube of one texel per face with every byte, alpha included, set to value: 0 is transparent
// black, 128 half grey. The cube is returned even when its storage could not be initialised.
Cubemap* BuildCube(const char* name, uint8_t value)
{
    Cubemap* cube = MakeObject<Cubemap>(kBuiltinHideFlags);
    if (cube == nullptr)
        return nullptr;
    if (cube->InitTexture(1, 1, kTexFormatRGBA32, 0, 6, -1))
    {
        cube->SetStoredColorSpaceNoDirtyNoApply(1);
        cube->SetName(name);
        cube->UnshareTextureData();
        // Covers all six faces at once: 4 bytes per RGBA32 face times 6 is 24 bytes.
        if (uint8_t* data = cube->GetRawImageData(); data != nullptr)
            std::fill(data, data + cube->GetImageDataSize() * size_t(cube->GetImageCount()), value);
        cube->UpdateImageDataDontTouchMipmap();
    }
    cube->GetSettings().m_WrapMode = 1;
    cube->ApplySettings();
    return cube;
}

// A one-texel default of a dimension made from layers (3D, 2D array, cube array).
template<class T>
TextureID BuildDefaultLayered(const char* name, int pixelCount)
{
    // On failure the dimension keeps the empty identifier. An object already made stays in
    // s_MadeObjects and is destroyed with the others.
    T* texture = MakeObject<T>(kBuiltinHideFlags);
    if (texture == nullptr || !texture->InitTexture(1, 1, 1, kTexFormatRGBA32, false))
        return TextureID();
    texture->SetStoredColorSpaceNoDirtyNoApply(1);
    texture->SetName(name);
    const std::vector<ColorRGBA32> grey(size_t(pixelCount), ColorRGBA32(128, 128, 128, 128));
    // Chosen at compile time because SetPixels32 takes different arguments in each class; the cube
    // array is written one face at a time.
    if constexpr (std::is_same_v<T, CubemapArray>)
    {
        for (int face = 0; face < 6; ++face)
            texture->SetPixels32(1, grey.data(), CubemapFace(face), 0, 0);
    }
    else if constexpr (std::is_same_v<T, Texture2DArray>)
        texture->SetPixels32(pixelCount, grey.data(), 0, 0);
    else
        texture->SetPixels32(pixelCount, grey.data(), 0);
    texture->UpdateImageData(false);
    return texture->GetTextureID();
}

// 16 levels of 4 x 4 blocks, level L in rows 4L to 4L + 3; levels 8 to 15 are the complements of
// levels 7 to 0, so level 8 sets nine pixels.
void FillDitherLevels(uint8_t* out)
{
    // Larger than any level, so these nine pixels stay off in levels 0 to 7 and, through the
    // complement, on in levels 8 to 15.
    const int kNever = 99;
    const int thresholds[16] = {0, kNever, 3, kNever, kNever, 4, kNever, kNever,
                                2, kNever, 1, kNever, kNever, 6, kNever, 5};
    for (int level = 0; level < 8; ++level)
        for (int i = 0; i < 16; ++i)
        {
            // A pixel turns on above its threshold, so level L sets L pixels up to level 7. Level
            // 2 sets the pixels with thresholds 0 and 1, at indices 0 and 10; its complement,
            // level 13, sets the other 14.
            const bool set = level > thresholds[i];
            out[level * 16 + i] = set ? 255 : 0;
            out[(15 - level) * 16 + i] = set ? 0 : 255;
        }
}

// Builds both masks from the same 256 values: the 2D one stacks the 16 levels in a 4 x 64 strip,
// the 3D one gives each level its own slice.
void GenerateDitherTextures()
{
    uint8_t levels[256];
    FillDitherLevels(levels);
    Texture2D* mask2D = MakeObject<Texture2D>(kBuiltinHideFlags);
    gDitherMask2DTex = mask2D;
    if (mask2D != nullptr && mask2D->InitTexture(4, 64, kTexFormatAlpha8, 0, 1, -1))
    {
        mask2D->SetName("TavloDitherMask2D");
        mask2D->GetSettings().m_Aniso = 0;
        mask2D->GetSettings().m_FilterMode = 0;
        mask2D->ApplySettings();
        mask2D->UnshareTextureData();
        // The bytes can be copied straight in, as Alpha8 has one byte per texel and 4 x 64 is 256.
        if (uint8_t* data = mask2D->GetRawImageData(); data != nullptr)
            std::copy(levels, levels + 256, data);
    }
    if (GetGraphicsCaps().has3DTexture)
    {
        Texture3D* mask3D = MakeObject<Texture3D>(kBuiltinHideFlags);
        gDitherMask3DTex = mask3D;
        if (mask3D != nullptr && mask3D->InitTexture(4, 4, 16, kTexFormatAlpha8, false))
        {
            mask3D->SetName("TavloDitherMask3D");
            mask3D->GetSettings().m_Aniso = 0;
            mask3D->GetSettings().m_FilterMode = 0;
            mask3D->ApplySettings();
            ColorRGBA32 colors[256];
            // The format keeps only alpha, so the colour channels can stay 0.
            for (int i = 0; i < 256; ++i)
                colors[i] = ColorRGBA32(0, 0, 0, levels[i]);
            mask3D->SetPixels32(256, colors, 0);
            mask3D->UpdateImageData(false);
        }
    }
    else
        gDitherMask3DTex = PPtr<Texture3D>();
    if (mask2D != nullptr)
        mask2D->UpdateImageData();
}

bool Alpha16Supported()
{
    return IsTextureFormatSupportedOnDevice(kTexFormatAlpha16);
}

// The callback through which shaders get a default binding. It stays installed after a clean-up,
// hence the check of the flag, and unlike GetDefaultTexEnv it answers an unknown dimension with
// null.
const Lumivex::TexEnv* DefaultTexEnvForShaders(int dimension)
{
    if (!texturesGenerated || dimension < 0 || dimension >= kDimensionCount)
        return nullptr;
    return &gDefaultTexEnvs[dimension];
}

// Writes one built-in binding of the device. A null texture, such as the 3D dither mask on a
// device without 3D textures, binds identifier 0 with dimension 0.
void SetSlot(GfxDevice& device, int slot, const Texture* texture)
{
    Lumivex::FastPropertyName name;
    name.index = int(Lumivex::kFastPropertyBuiltinTexEnv | uint32_t(slot));
    // The device's bindings have the layout of a shader texture binding.
    Lumivex::TexEnv& env =
        reinterpret_cast<Lumivex::TexEnv&>(device.GetBuiltinParamValues().GetWritableTexEnvParam(slot));
    env.SetTextureInfo(texture != nullptr ? texture->GetTextureID() : TextureID(),
                       texture != nullptr ? texture->GetDimension() : 0, 0, name);
}

// Returns the file's state to its starting values without destroying an object;
// CleanupBuiltinTextures destroys those alive first.
void ForgetTextures()
{
    s_MadeObjects.clear();
    gWhiteTex = gBlackTex = s_RedTex = s_GrayTex = s_GrayRampTex = s_NormalMapTex = s_RandomRotationTex = gHaloTex =
        gAttenuationTex = s_NHxRoughnessTex = gDitherMask2DTex = PPtr<Texture2D>();
    gBlackCube = PPtr<Cubemap>();
    gDitherMask3DTex = PPtr<Texture3D>();
    for (int d = 0; d < kDimensionCount; ++d)
    {
        gDefaultTextures[d] = TextureID();
        gDefaultTexEnvs[d] = Lumivex::TexEnv();
    }
    // The same words as the initial value of gRandomSeed, so that each generation yields the same
    // rotation pattern.
    gRandomSeed[0] = 0;
    gRandomSeed[1] = 1;
    gRandomSeed[2] = 1812433254u;
    gRandomSeed[3] = 1900727103u;
    texturesGenerated = false;
}

// Generated textures that no longer exist (the object table was emptied) are made again.
void EnsureGenerated()
{
    // The white texture stands for the whole set: if its handle is dead, the object table has been
    // emptied and the other handles are stale too.
    if (texturesGenerated && static_cast<Texture2D*>(gWhiteTex) == nullptr)
        ForgetTextures();
    if (!texturesGenerated)
        GenerateBuiltinTextures();
}
} // namespace

// Affects the next generation only; an attenuation texture already made keeps its old curve.
void SetLightAttenuationFunction(LightAttenuationFunction function)
{
    s_LightAttenuation = function;
}

bool AreBuiltinTexturesGenerated()
{
    return texturesGenerated;
}

void GenerateBuiltinTextures()
{
    if (texturesGenerated && static_cast<Texture2D*>(gWhiteTex) == nullptr)
        ForgetTextures();
    if (texturesGenerated)
        return;
    // Set before the work because ReinitBuiltinTextures, called at the end, returns at once while
    // it is false.
    texturesGenerated = true;

    // The argument before the last is the stored colour space: 1 for textures that hold colours, 0
    // for vectors and tables, whose values must reach the shader without gamma conversion.
    s_NormalMapTex = BuildTexture<uint8_t>("TavloNormalMap", 4, 4, kTexFormatRGBA32, &EmptyNormalMap, 0, false);
    gWhiteTex = BuildTexture<uint8_t>("TavloWhite", 4, 4, kTexFormatRGBA32, &White, 1, false);
    gBlackTex = BuildTexture<uint8_t>("TavloBlack", 4, 4, kTexFormatRGBA32, &Black, 1, false);
    s_RandomRotationTex =
        BuildTexture<uint8_t>("TavloRandomRotation", 16, 16, kTexFormatRGBA32, &RandomRotation, 0, false);
    s_RedTex = BuildTexture<uint8_t>("TavloRed", 4, 4, kTexFormatRGBA32, &Red, 1, true);
    s_GrayTex = BuildTexture<uint8_t>("TavloGrey", 4, 4, kTexFormatRGBA32, &Gray, 1, false);
    s_GrayRampTex = BuildTexture<uint8_t>("TavloGrayscaleRamp", 256, 2, kTexFormatRGBA32, &GrayscaleRamp, 0, false);
    ClampAndApply(s_GrayRampTex);
    gHaloTex = BuildTexture<uint8_t>("TavloHalo", 64, 64, kTexFormatAlpha8, &HaloTex, 0, false);
    ClampAndApply(gHaloTex);
    // Sixteen bits where the device can sample them, eight otherwise; the fill function and the
    // format have to change together.
    if (Alpha16Supported())
        gAttenuationTex =
            BuildTexture<uint16_t>("TavloAttenuation", 1024, 1, kTexFormatAlpha16, &LightAttenuation16, 0, false);
    else
        gAttenuationTex =
            BuildTexture<uint8_t>("TavloAttenuation", 1024, 1, kTexFormatAlpha8, &LightAttenuation8, 0, false);
    ClampAndApply(gAttenuationTex);

    gBlackCube = BuildCube("TavloBlackCube", 0);

    // Only the identifier is kept for shaders; the object itself is reachable through
    // s_MadeObjects.
    if (Texture2D* default2D = BuildTexture<uint8_t>("TavloDefault2D", 16, 16, kTexFormatRGBA32, &Empty2D, 1, false))
        gDefaultTextures[kTexDim2D] = default2D->GetTextureID();
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.has3DTexture)
        gDefaultTextures[kTexDim3D] = BuildDefaultLayered<Texture3D>("TavloDefault3D", 1);
    if (caps.has2DArrayTexture)
        gDefaultTextures[kTexDim2DArray] = BuildDefaultLayered<Texture2DArray>("TavloDefault2DArray", 1);
    if (caps.hasCubeArrayTexture)
        gDefaultTextures[kTexDimCubeArray] = BuildDefaultLayered<CubemapArray>("TavloDefaultCubeArray", 1);
    if (Cubemap* defaultCube = BuildCube("TavloDefaultCube", 128))
        gDefaultTextures[kTexDimCUBE] = defaultCube->GetTextureID();

    // Dimension "any" falls back to the 2D default; set before the bindings are made so that its
    // binding names that texture too.
    gDefaultTextures[kTexDimAny] = gDefaultTextures[kTexDim2D];
    Lumivex::FastPropertyName defaultName;
    defaultName.Init("default TexEnvs");
    // Dimensions without a texture get a binding too, with the empty identifier and their own
    // dimension number.
    for (int d = 0; d < kDimensionCount; ++d)
        gDefaultTexEnvs[d].SetTextureInfo(gDefaultTextures[d], d, 0, defaultName);

    GenerateDitherTextures();

    if (Alpha16Supported())
        s_NHxRoughnessTex =
            BuildTexture<uint16_t>("TavloNHxRoughness", 256, 64, kTexFormatAlpha16, &NHxRoughness16, 0, false);
    else
        s_NHxRoughnessTex =
            BuildTexture<uint8_t>("TavloNHxRoughness", 256, 64, kTexFormatAlpha8, &NHxRoughness8, 0, false);
    ClampAndApply(s_NHxRoughnessTex);

    // Installed after the bindings are filled: the flag is already true, so a shader asking
    // earlier would be handed empty ones.
    Lumivex::shaderprops::SetDefaultTexEnvProvider(&DefaultTexEnvForShaders);
    ReinitBuiltinTextures();
}

void ReinitBuiltinTextures()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr || !texturesGenerated)
        return;
    // The position in this list is the slot number the device and shaders use, so entries must not
    // be reordered. Slots 9 to 14 hold plain black, and slot 15 is null without 3D textures.
    const Texture* slots[kDeviceSlotCount] = {
        gWhiteTex,         gBlackTex,      s_RedTex,   s_GrayTex,        s_GrayTex,        s_GrayRampTex,
        s_GrayRampTex,     s_NormalMapTex, gBlackCube, gBlackTex,        gBlackTex,        gBlackTex,
        gBlackTex,         gBlackTex,      gBlackTex,  gDitherMask3DTex, gDitherMask2DTex, s_RandomRotationTex,
        s_NHxRoughnessTex, gBlackCube,
    };
    for (int slot = 0; slot < kDeviceSlotCount; ++slot)
        SetSlot(*device, slot, slots[slot]);
}

void CleanupBuiltinTextures()
{
    // The engine's object clean-up has destroyed them before the graphics go; a program that
    // restarts the runtime without it would lose them with the object table. A table emptied
    // since the generation holds none of them (its identifiers may be another object's now).
    if (texturesGenerated && static_cast<Texture2D*>(gWhiteTex) != nullptr)
    {
        for (PPtr<Object> made : s_MadeObjects)
        {
            // A handle whose object is already gone resolves to null and is skipped.
            if (Object* object = made)
                DestroySingleObject(object);
        }
    }
    ForgetTextures();
}

// Each getter returns the object its handle resolves to, which is null if that texture could not
// be made. The pointer is good until the textures are cleaned up.
#define BUILTIN_GETTER(type, function, variable)                                                                       \
    type* function()                                                                                                   \
    {                                                                                                                  \
        EnsureGenerated();                                                                                             \
        return variable;                                                                                               \
    }
BUILTIN_GETTER(Texture2D, GetWhiteTexture, gWhiteTex)
BUILTIN_GETTER(Texture2D, GetBlackTexture, gBlackTex)
BUILTIN_GETTER(Texture2D, GetRedTexture, s_RedTex)
BUILTIN_GETTER(Texture2D, GetGrayTexture, s_GrayTex)
BUILTIN_GETTER(Texture2D, GetGrayRampTexture, s_GrayRampTex)
BUILTIN_GETTER(Texture2D, GetNormalMapTexture, s_NormalMapTex)
BUILTIN_GETTER(Texture2D, GetRandomRotationTexture, s_RandomRotationTex)
BUILTIN_GETTER(Texture2D, GetNHxRoughnessTexture, s_NHxRoughnessTex)
BUILTIN_GETTER(Texture2D, GetDitherMaskTexture2D, gDitherMask2DTex)
BUILTIN_GETTER(Texture3D, GetDitherMaskTexture3D, gDitherMask3DTex)
BUILTIN_GETTER(Texture2D, GetAttenuationTexture, gAttenuationTex)
BUILTIN_GETTER(Texture2D, GetHaloTexture, gHaloTex)
BUILTIN_GETTER(Cubemap, GetBlackCube, gBlackCube)
#undef BUILTIN_GETTER

TextureID GetBlackTextureID()
{
    return GetBlackTexture()->GetTextureID();
}

TextureID GetBlackCubeTextureID()
{
    return GetBlackCube()->GetTextureID();
}

// Unlike the getters above, this does not generate anything; before generation it returns the
// empty identifier.
TextureID GetDefaultTexture(int dimension)
{
    return gDefaultTextures[dimension];
}

const Lumivex::TexEnv* GetDefaultTexEnv(int dimension)
{
    return &gDefaultTexEnvs[dimension];
}
} // namespace builtintex
