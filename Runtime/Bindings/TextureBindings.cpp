// Internal calls of TavloEngine.Texture (sampling settings, sizes, native handles, the process-wide
// texture limits) and TavloEngine.Texture2D (creation, pixel access, image loading and encoding,
// raw data, resizing, atlases, read-back). Pixel calls that read or write the CPU copy refuse a
// texture that keeps none for scripts before they touch anything; counts that size a copy come
// from the managed array's own length, never from a number the script passes beside it.
#include <cstring>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/TextureBindingSupport.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Geometry/TextureAtlas.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/ImageLoading.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Turns the managed wrapper into its native texture and raises when that fails, so callers use the
// reference without a null check. A raise leaves the internal call at this point, so resolve self
// before holding anything native that needs cleaning up.
Texture& Self(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<Texture>(self);
}

// The counterpart for calls that need a Texture2D. It does not look at readability: calls that use
// it directly, such as LoadImage, Resize and Compress, get past this layer even when the texture
// keeps no copy for scripts.
Texture2D& Self2D(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<Texture2D>(self);
}

// The gate of the pixel calls: resolve first, then refuse an unreadable texture by raising. The
// refusal never returns, so a caller that gets a reference back knows IsReadable was true at that
// moment.
Texture2D& Readable2D(MonoObject* self)
{
    Texture2D& texture = Self2D(self);
    if (!texture.IsReadable())
        RaiseTextureNotReadable(texture);
    return texture;
}

// ---- TavloEngine.Texture

int Texture_get_masterTextureLimit()
{
    return Texture::GetMasterTextureLimit();
}
void Texture_set_masterTextureLimit(int limit)
{
    Texture::SetMasterTextureLimit(limit, true);
}
int Texture_get_anisotropicFiltering()
{
    // The mode is the process-wide limit held by Texture, not a setting of one object, which is
    // why this accessor and its setter take no self.
    return Texture::GetAnisoLimit();
}
void Texture_set_anisotropicFiltering(int mode)
{
    Texture::SetAnisoLimit(mode);
}
void Texture_SetGlobalAnisotropicFilteringLimits(int forcedMin, int globalMax)
{
    Texture::SetGlobalAnisoLimits(forcedMin, globalMax);
}
// The size of the image data, from the same GetDataWidth that PixelCountOfLevel shifts down for
// GetPixels32. The width a script sees and the length of the arrays it gets therefore agree.
int Texture_Internal_GetWidth(MonoObject* self)
{
    return Self(self).GetDataWidth();
}
int Texture_Internal_GetHeight(MonoObject* self)
{
    return Self(self).GetDataHeight();
}
int Texture_Internal_GetDimension(MonoObject* self)
{
    return Self(self).GetDimension();
}
int Texture_get_filterMode(MonoObject* self)
{
    // The sampling getters read the settings struct directly, while the setters go through a
    // method of the texture. The numbers cross as plain ints or floats and are not range-checked
    // on this side.
    return Self(self).GetSettings().m_FilterMode;
}
void Texture_set_filterMode(MonoObject* self, int mode)
{
    Self(self).SetFilterMode(mode);
}
int Texture_get_anisoLevel(MonoObject* self)
{
    return Self(self).GetSettings().m_Aniso;
}
void Texture_set_anisoLevel(MonoObject* self, int level)
{
    Self(self).SetAnisoLevel(level);
}
int Texture_get_wrapMode(MonoObject* self)
{
    return Self(self).GetSettings().m_WrapMode;
}
void Texture_set_wrapMode(MonoObject* self, int mode)
{
    Self(self).SetWrapMode(mode);
}
float Texture_get_mipMapBias(MonoObject* self)
{
    return Self(self).GetSettings().m_MipBias;
}
void Texture_set_mipMapBias(MonoObject* self, float bias)
{
    Self(self).SetMipMapBias(bias);
}
// The result goes through a pointer to two consecutive floats, x first, then y.
void Texture_INTERNAL_get_texelSize(MonoObject* self, float* out)
{
    // Both start at zero, so out receives defined values whatever the texture writes into them.
    float x = 0.0f, y = 0.0f;
    Self(self).GetNpotTexelSize(x, y);
    out[0] = x;
    out[1] = y;
}
void Texture_INTERNAL_CALL_GetNativeTexturePtr(MonoObject* self, intptr_t* out)
{
    *out = NativeTexturePointerOf(Self(self));
}
// Keeps only the low 32 bits of the handle: 0x100000005 comes back as 5, and 0xFFFFFFFF as -1. A
// script that needs the whole handle has to use GetNativeTexturePtr.
int Texture_GetNativeTextureID(MonoObject* self)
{
    return int(uint32_t(uint64_t(NativeTexturePointerOf(Self(self)))));
}

// ---- TavloEngine.Texture2D

int Texture2D_get_mipmapCount(MonoObject* self)
{
    // The same count that MipLevelInRange tests against, so the levels the Pixels32 calls accept
    // run from 0 to this value minus one.
    return Self2D(self).CountDataMipmaps();
}

// Builds the native texture behind a managed object whose constructor is running. The order
// matters: produce, reset, initialise, set the color space, connect the wrapper, awake. The
// wrapper is connected only once initialisation has succeeded, so a failed creation never leaves
// it pointing at a destroyed texture.
void Texture2D_Internal_Create(MonoObject* wrapper, int width, int height, int format, bool mipmap, bool linear,
                               intptr_t nativeTexture)
{
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    const int flags = mipmap ? Texture2D::kInitWithMipMaps : Texture2D::kInitNone;
    if (!texture->InitTexture(width, height, TextureFormat(format), flags, 1, -1, nativeTexture))
    {
        // Destroy before raising: the raise does not come back, and no wrapper owns the texture
        // yet, so nothing else would release it.
        DestroySingleObject(texture);
        Scripting::RaiseMonoException("Failed to create texture because of invalid parameters.");
    }
    // The stored value is the inverse of the script's flag: linear true gives 0, linear false
    // gives 1. It is set before the awake call below, which then sees the final value.
    texture->SetStoredColorSpace(linear ? 0 : 1);
    Scripting::ConnectScriptingWrapperToObject(wrapper, texture);
    // Last, because by now the texture has its size, format, color space and wrapper. The mode
    // marks an object made by a script.
    texture->AwakeFromLoad(kAwakeFromScriptCreation);
}

// Points the texture's existing ID at another native texture. The ID stays the same, and nothing
// here changes the size or format the texture object reports.
void Texture2D_UpdateExternalTexture(MonoObject* self, intptr_t nativeTexture)
{
    Texture2D& texture = Self2D(self);
    // Without a device there is nowhere to register the handle, so the call does nothing and
    // raises nothing.
    if (IsGfxDevice())
        GetGfxDevice().RegisterNativeTexture(texture.GetTextureID(), nativeTexture, kTexDim2D);
}

int Texture2D_get_format(MonoObject* self)
{
    // Uses the same helper as LoadImage, GetPixels32 and the two-argument resize, so the format
    // reported here is the one those calls act on.
    return int(CurrentTextureFormat(Self2D(self)));
}

// Wraps the engine's built-in texture instead of creating one through Internal_Create; the same
// goes for the black one below.
MonoObject* Texture2D_get_whiteTexture()
{
    return Scripting::ScriptingWrapperFor(builtintex::GetWhiteTexture());
}
MonoObject* Texture2D_get_blackTexture()
{
    return Scripting::ScriptingWrapperFor(builtintex::GetBlackTexture());
}

// Single-pixel access takes no level from the script and hands the coordinates to the texture as
// they are. The color travels by pointer in both directions, so ColorRGBAf has to match the layout
// of the managed Color.
void Texture2D_INTERNAL_CALL_SetPixel(MonoObject* self, int x, int y, const ColorRGBAf* color)
{
    Readable2D(self).SetPixel(0, x, y, *color);
}
void Texture2D_INTERNAL_CALL_GetPixel(MonoObject* self, int x, int y, ColorRGBAf* out)
{
    *out = Readable2D(self).GetPixel(0, x, y);
}
void Texture2D_INTERNAL_CALL_GetPixelBilinear(MonoObject* self, float u, float v, ColorRGBAf* out)
{
    *out = Readable2D(self).GetPixelBilinear(0, u, v);
}

// Writes a block of float colors. Unlike the Pixels32 calls, this one does not check the level
// here; block, level and array length all go to the texture together.
void Texture2D_SetPixels(MonoObject* self, int x, int y, int width, int height, MonoArray* colors, int mip)
{
    Texture2D& texture = Readable2D(self);
    const uint32_t length = scripting_array_length_safe(colors);
    // The address of element 0 is taken only when there is one; an empty array travels as a null
    // pointer with length 0.
    const ColorRGBAf* first = length != 0 ? ScriptArrayElements<ColorRGBAf>(colors) : nullptr;
    // The real array length goes along with the block: a 4x4 block with a 10-element array arrives
    // as 4, 4 and 10, which lets the texture compare the two.
    texture.SetPixels(x, y, width, height, int(length), first, mip, 0);
}

// Logs against the texture and returns false instead of raising, so each caller has to return by
// itself. The call argument is the script-side name that starts the message.
bool MipLevelInRange(const Texture2D& texture, int mip, const char* call)
{
    const int mipCount = texture.CountDataMipmaps();
    // With five levels, 0 to 4 pass, while -1 and 5 fail. The test has to come before
    // PixelCountOfLevel, which shifts by the low five bits of the level only: level 32 would
    // otherwise be sized like level 0.
    if (mip >= 0 && mip < mipCount)
        return true;
    ErrorStringObject(Format("%s failed: invalid miplevel, must be between 0 and %d", call, mipCount).c_str(),
                      texture.GetInstanceID());
    return false;
}

// Replaces the pixels of a whole level. The array length is not compared with the level's size
// here; it is passed on so that the texture knows how many colors the pointer covers.
void Texture2D_SetAllPixels32(MonoObject* self, MonoArray* colors, int mip)
{
    Texture2D& texture = Readable2D(self);
    if (!MipLevelInRange(texture, mip, "SetPixels32"))
        return;
    const uint32_t length = scripting_array_length_safe(colors);
    texture.SetPixels32(mip, length != 0 ? ScriptArrayElements<ColorRGBA32>(colors) : nullptr, int(length));
}

// Writes a rectangle of one level. The texture's block overload receives no array length, so the
// check in this function is the one place where the array is measured against the area.
void Texture2D_SetBlockOfPixels32(MonoObject* self, int x, int y, int width, int height, MonoArray* colors, int mip)
{
    Texture2D& texture = Readable2D(self);
    if (!MipLevelInRange(texture, mip, "SetPixels32"))
        return;
    const uint32_t length = scripting_array_length_safe(colors);
    // Each side on its own: two negative sides multiply to a positive area that the block copy
    // would then walk with negative strides.
    const int64_t area = int64_t(width) * int64_t(height);
    // The product is 64-bit: 65536x65536 gives 4294967296 and is refused, where 32 bits would wrap
    // to 0 and pass. A 4x4 block needs 16 colors, so 15 are refused and 16 or more accepted. A 0x5
    // block has area 0 and passes even with an empty array, then sent as null.
    if (width < 0 || height < 0 || area > 2147483647 || int64_t(length) < area)
    {
        ErrorStringObject(
            Format("SetPixels32 failed: array of size %d cannot contain %dx%d area", int(length), width, height)
                .c_str(),
            texture.GetInstanceID());
        return;
    }
    texture.SetPixels32(x, y, width, height, mip, length != 0 ? ScriptArrayElements<ColorRGBA32>(colors) : nullptr);
}

// Decodes an encoded image into this texture and returns whether that worked. Readability is not
// required, since the old pixels are not read here.
bool Texture2D_LoadImage(MonoObject* self, MonoArray* data, bool markNonReadable)
{
    Texture2D& texture = Self2D(self);
    const TextureFormat format = CurrentTextureFormat(texture);
    // Chosen from the format before loading, because the load writes into this same texture. A
    // DXT1, DXT3 or DXT5 texture asks for dithered compression of the new image; other formats ask
    // for none.
    const LoadImageCompression compression =
        (format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5) ? kLoadImageCompressDithered
                                                                                           : kLoadImageNoCompression;
    const uint32_t length = scripting_array_length_safe(data);
    const uint8_t* bytes = length != 0 ? ScriptArrayElements<uint8_t>(data) : nullptr;
    return LoadMemoryBufferIntoTexture(texture, bytes, length, compression, markNonReadable);
}

// Shared by the array and pointer forms, which reduce their input to an address and a byte count.
// Missing data is logged and the texture left alone; data that is too short raises.
void LoadRawTextureData(Texture2D& texture, const void* bytes, size_t size)
{
    if (bytes == nullptr || size == 0)
    {
        ErrorStringObject("No texture data provided to LoadRawTextureData", texture.GetInstanceID());
        return;
    }
    // Raises only when the load failed and the texture's image data is larger than the input: 48
    // bytes for a 64-byte image raise, while a load that fails with 64 bytes or more returns
    // normally.
    if (!texture.LoadRawTextureData(bytes, size) && texture.GetImageDataSize() > size)
        Scripting::RaiseMonoException("LoadRawTextureData: not enough data provided (will result in overread).");
}

void Texture2D_LoadRawTextureData_ImplArray(MonoObject* self, MonoArray* data)
{
    Texture2D& texture = Readable2D(self);
    const uint32_t length = scripting_array_length_safe(data);
    LoadRawTextureData(texture, length != 0 ? ScriptArrayElements<uint8_t>(data) : nullptr, length);
}

// A bare pointer brings no length of its own, so the memory must hold at least size bytes for the
// duration of the call.
void Texture2D_LoadRawTextureData_ImplPointer(MonoObject* self, intptr_t data, int size)
{
    Texture2D& texture = Readable2D(self);
    // A negative size becomes 0 and ends in the logged error for missing data. Cast directly, -1
    // would turn into the largest size_t.
    LoadRawTextureData(texture, reinterpret_cast<const void*>(data), size > 0 ? size_t(size) : 0);
}

// Copies out the stored bytes in the texture's own format, without converting to colors. It
// resolves through Self2D because an unreadable texture is logged here rather than raised, and the
// script still gets an array.
MonoArray* Texture2D_GetRawTextureData(MonoObject* self)
{
    Texture2D& texture = Self2D(self);
    // The images themselves: the buffer behind them may carry padding past the last one.
    const size_t images = texture.GetImageDataSize() * size_t(texture.GetImageCount());
    // The smaller of the two sizes bounds both the array and the copy. Two images of 100 bytes in
    // a 208-byte buffer give 200; were the buffer shorter than the images, its own size would win
    // and the copy would stay inside it.
    const size_t size = images < texture.GetRawImageDataSize() ? images : texture.GetRawImageDataSize();
    MonoArray* bytes = NewByteArray(size);
    // What decides is whether pixel data is present, not the readable flag: an unreadable texture
    // that still holds its pixels is copied. The error is for a texture that has neither, and its
    // array comes back with nothing copied in.
    if (texture.HasPixelData())
    {
        if (size != 0)
            memcpy(ScriptArrayElements<uint8_t>(bytes), texture.GetRawImageData(), size);
    }
    else if (!texture.IsReadable())
    {
        ErrorStringObject("Texture needs to be marked as Read/Write to be able to GetRawTextureData in player",
                          texture.GetInstanceID());
    }
    return bytes;
}

// Reads a block as float colors into a new managed array of width times height elements, which the
// texture fills in place without an intermediate native buffer.
MonoArray* Texture2D_GetPixels(MonoObject* self, int x, int y, int width, int height, int mip)
{
    Texture2D& texture = Readable2D(self);
    // A block the texture would refuse sizes no array: an empty one is returned and the texture
    // still reports why.
    const int64_t area = int64_t(width) * int64_t(height);
    // Both sides are tested, not just the product: -8 by -8 has area 64 but is not sized. The cap
    // is the area of the largest texture, so absurd sizes never reach the allocator. Whether the
    // block fits this particular texture is left to GetPixels.
    const bool sized =
        width > 0 && height > 0 && area <= int64_t(Texture2D::kMaxTextureSize) * Texture2D::kMaxTextureSize;
    MonoArray* colors = NewEngineValueArray("Color", sizeof(ColorRGBAf), sized ? uint64_t(area) : 0);
    if (sized)
        texture.GetPixels(x, y, width, height, mip, ScriptArrayElements<ColorRGBAf>(colors), 0);
    else
        texture.GetPixels(x, y, width, height, mip, static_cast<ColorRGBAf*>(nullptr), 0);
    return colors;
}

// Reads a whole level as 8-bit colors. A level out of range returns null after logging, unlike
// GetPixels, which returns an array in any case.
MonoArray* Texture2D_GetPixels32(MonoObject* self, int mip)
{
    Texture2D& texture = Readable2D(self);
    if (!MipLevelInRange(texture, mip, "GetPixels32"))
        return nullptr;
    // A 64x16 texture at level 3 is 8x2, so 16 colors. If the format's smallest level side is 4,
    // the height is raised to 4 and the array holds 32.
    const int count = PixelCountOfLevel(texture, CurrentTextureFormat(texture), mip);
    MonoArray* colors = NewEngineValueArray("Color32", sizeof(ColorRGBA32), uint64_t(count));
    // The count goes along with the pointer, so the texture is told exactly how many elements the
    // array has room for.
    texture.GetPixels32(mip, count != 0 ? ScriptArrayElements<ColorRGBA32>(colors) : nullptr, count);
    return colors;
}

// Gated like the pixel writes it follows: an unreadable texture raises before either flag is acted
// on.
void Texture2D_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    Readable2D(self).Apply(updateMipmaps, makeNoLongerReadable);
}

// Takes format and mipmaps from the script and does not ask for a readable texture. The format
// number is cast without a check here, and a refusal by the texture reaches the script as false.
bool Texture2D_Resize(MonoObject* self, int width, int height, int format, bool hasMipMap)
{
    return Self2D(self).ResizeWithFormat(width, height, TextureFormat(format),
                                         hasMipMap ? Texture2D::kInitWithMipMaps : Texture2D::kInitNone);
}

// Keeps the current format and the presence of mipmaps, changing only the size. Unlike the full
// form above, it raises for an unreadable texture.
bool Texture2D_Internal_ResizeWH(MonoObject* self, int width, int height)
{
    Texture2D& texture = Readable2D(self);
    return texture.ResizeWithFormat(width, height, CurrentTextureFormat(texture),
                                    texture.HasMipMap() ? Texture2D::kInitWithMipMaps : Texture2D::kInitNone);
}

void Texture2D_INTERNAL_CALL_Compress(MonoObject* self, bool highQuality)
{
    Self2D(self).Compress(highQuality);
}

// Packs the sources into self and returns one rectangle per input, or null when packing fails. The
// array length sets the size of every list used here.
MonoArray* Texture2D_PackTextures(MonoObject* self, MonoArray* textures, int padding, int maxSize,
                                  bool makeNoLongerReadable)
{
    const uint32_t count = scripting_array_length_safe(textures);
    // The sources live in the managed heap (an array the result needs anyway) rather than in a
    // native list: resolving self below may raise, and nothing native may be left behind then.
    MonoArray* rects = NewEngineValueArray("Rect", sizeof(Rectf), count);
    // An array of IntPtr has elements as wide as a native pointer, so its storage can be used
    // directly as a Texture2D* list.
    MonoArray* sources = scripting_array_new(GetScriptingManagerIntPtrClass(), sizeof(Texture2D*), count);
    Texture2D** list = count != 0 ? ScriptArrayElements<Texture2D*>(sources) : nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        Texture2D* source = static_cast<Texture2D*>(Scripting::GetCachedPtrFromScriptingWrapper(
            Scripting::GetScriptingArrayObjectElementNoRefImpl(textures, int(i))));
        // An unreadable source is logged and turned into null instead of stopping the whole pack;
        // a source that is already null passes through silently.
        if (source != nullptr && !source->IsReadable())
        {
            ErrorStringObject("Texture atlas needs textures to have Readable flag set!", source->GetInstanceID());
            source = nullptr;
        }
        // Slots are never skipped, so rectangle i still belongs to textures[i]: with the second of
        // three unreadable, the list is first, null, third.
        list[i] = source;
    }
    Texture2D& atlas = Self2D(self);
    const bool packed = PackTextureAtlasSimple(&atlas, maxSize, int(count), list,
                                               count != 0 ? ScriptArrayElements<Rectf>(rects) : nullptr, padding, true,
                                               makeNoLongerReadable);
    return packed ? rects : nullptr;
}

// Copies a screen rectangle into the texture's CPU copy, which is why the texture must be
// readable.
void Texture2D_INTERNAL_CALL_ReadPixels(MonoObject* self, const Rectf* source, int destX, int destY,
                                        bool recalculateMipMaps)
{
    Texture2D& texture = Readable2D(self);
    // The device is asked about its orientation only if one exists; without it the read counts as
    // not flipped.
    const bool flipped = IsGfxDevice() && GetGfxDevice().GetInvertProjectionMatrix();
    // The float rectangle is cut towards zero, not rounded: an x of 10.9 reads from 10, and a
    // width of 99.9 reads 99 pixels.
    texture.ReadPixels(0, int(source->x), int(source->y), int(source->width), int(source->height), destX, destY,
                       flipped, recalculateMipMaps);
}

// Common end of both encoders: encode into a native buffer, then copy into a managed array of
// exactly that size. Returns null when encoding fails. Callers pass a texture that has already
// been through Readable2D, so that refusal cannot happen while the buffer exists.
MonoArray* EncodedBytes(Texture2D& texture, bool jpg, int quality)
{
    MonoArray* result = nullptr;
    {
        // Temporary memory, confined to the inner block so that the buffer is released before the
        // function returns.
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        const bool encoded = jpg ? texture.EncodeToJPG(buffer, quality) : texture.EncodeToPNG(buffer);
        if (encoded)
        {
            result = NewByteArray(buffer.size());
            if (!buffer.empty())
                memcpy(ScriptArrayElements<uint8_t>(result), buffer.data(), buffer.size());
        }
    }
    return result;
}

MonoArray* Texture2D_EncodeToPNG(MonoObject* self)
{
    // The quality is not read on the PNG path, so any number would do here.
    return EncodedBytes(Readable2D(self), false, 0);
}

MonoArray* Texture2D_EncodeToJPG(MonoObject* self, int quality)
{
    Texture2D& texture = Readable2D(self);
    // Clamped to 0..100 before it reaches the encoder: -5 becomes 0, 75 stays, 140 becomes 100.
    return EncodedBytes(texture, true, quality < 0 ? 0 : (quality > 100 ? 100 : quality));
}

// Names and functions are paired by position with the array below. A new call has to go into both
// at the same index; an entry shifted in only one would bind every later name to the wrong
// function.
const char* const s_Texture_IcallNames[] = {"TavloEngine.Texture::get_masterTextureLimit",
                                            "TavloEngine.Texture::set_masterTextureLimit",
                                            "TavloEngine.Texture::get_anisotropicFiltering",
                                            "TavloEngine.Texture::set_anisotropicFiltering",
                                            "TavloEngine.Texture::SetGlobalAnisotropicFilteringLimits",
                                            "TavloEngine.Texture::Internal_GetWidth",
                                            "TavloEngine.Texture::Internal_GetHeight",
                                            "TavloEngine.Texture::Internal_GetDimension",
                                            "TavloEngine.Texture::get_filterMode",
                                            "TavloEngine.Texture::set_filterMode",
                                            "TavloEngine.Texture::get_anisoLevel",
                                            "TavloEngine.Texture::set_anisoLevel",
                                            "TavloEngine.Texture::get_wrapMode",
                                            "TavloEngine.Texture::set_wrapMode",
                                            "TavloEngine.Texture::get_mipMapBias",
                                            "TavloEngine.Texture::set_mipMapBias",
                                            "TavloEngine.Texture::INTERNAL_get_texelSize",
                                            "TavloEngine.Texture::INTERNAL_CALL_GetNativeTexturePtr",
                                            "TavloEngine.Texture::GetNativeTextureID",
                                            "TavloEngine.Texture2D::get_mipmapCount",
                                            "TavloEngine.Texture2D::Internal_Create",
                                            "TavloEngine.Texture2D::UpdateExternalTexture",
                                            "TavloEngine.Texture2D::get_format",
                                            "TavloEngine.Texture2D::get_whiteTexture",
                                            "TavloEngine.Texture2D::get_blackTexture",
                                            "TavloEngine.Texture2D::INTERNAL_CALL_SetPixel",
                                            "TavloEngine.Texture2D::INTERNAL_CALL_GetPixel",
                                            "TavloEngine.Texture2D::INTERNAL_CALL_GetPixelBilinear",
                                            "TavloEngine.Texture2D::SetPixels",
                                            "TavloEngine.Texture2D::SetAllPixels32",
                                            "TavloEngine.Texture2D::SetBlockOfPixels32",
                                            "TavloEngine.Texture2D::LoadImage",
                                            "TavloEngine.Texture2D::LoadRawTextureData_ImplArray",
                                            "TavloEngine.Texture2D::LoadRawTextureData_ImplPointer",
                                            "TavloEngine.Texture2D::GetRawTextureData",
                                            "TavloEngine.Texture2D::GetPixels",
                                            "TavloEngine.Texture2D::GetPixels32",
                                            "TavloEngine.Texture2D::Apply",
                                            "TavloEngine.Texture2D::Resize",
                                            "TavloEngine.Texture2D::Internal_ResizeWH",
                                            "TavloEngine.Texture2D::INTERNAL_CALL_Compress",
                                            "TavloEngine.Texture2D::PackTextures",
                                            "TavloEngine.Texture2D::INTERNAL_CALL_ReadPixels",
                                            "TavloEngine.Texture2D::EncodeToPNG",
                                            "TavloEngine.Texture2D::EncodeToJPG",
                                            nullptr};

// The casts drop the signatures, so the compiler cannot compare a function with its managed
// declaration. Parameter order, types and return value have to be kept in step by hand.
const void* const s_Texture_IcallFuncs[] = {reinterpret_cast<const void*>(&Texture_get_masterTextureLimit),
                                            reinterpret_cast<const void*>(&Texture_set_masterTextureLimit),
                                            reinterpret_cast<const void*>(&Texture_get_anisotropicFiltering),
                                            reinterpret_cast<const void*>(&Texture_set_anisotropicFiltering),
                                            reinterpret_cast<const void*>(&Texture_SetGlobalAnisotropicFilteringLimits),
                                            reinterpret_cast<const void*>(&Texture_Internal_GetWidth),
                                            reinterpret_cast<const void*>(&Texture_Internal_GetHeight),
                                            reinterpret_cast<const void*>(&Texture_Internal_GetDimension),
                                            reinterpret_cast<const void*>(&Texture_get_filterMode),
                                            reinterpret_cast<const void*>(&Texture_set_filterMode),
                                            reinterpret_cast<const void*>(&Texture_get_anisoLevel),
                                            reinterpret_cast<const void*>(&Texture_set_anisoLevel),
                                            reinterpret_cast<const void*>(&Texture_get_wrapMode),
                                            reinterpret_cast<const void*>(&Texture_set_wrapMode),
                                            reinterpret_cast<const void*>(&Texture_get_mipMapBias),
                                            reinterpret_cast<const void*>(&Texture_set_mipMapBias),
                                            reinterpret_cast<const void*>(&Texture_INTERNAL_get_texelSize),
                                            reinterpret_cast<const void*>(&Texture_INTERNAL_CALL_GetNativeTexturePtr),
                                            reinterpret_cast<const void*>(&Texture_GetNativeTextureID),
                                            reinterpret_cast<const void*>(&Texture2D_get_mipmapCount),
                                            reinterpret_cast<const void*>(&Texture2D_Internal_Create),
                                            reinterpret_cast<const void*>(&Texture2D_UpdateExternalTexture),
                                            reinterpret_cast<const void*>(&Texture2D_get_format),
                                            reinterpret_cast<const void*>(&Texture2D_get_whiteTexture),
                                            reinterpret_cast<const void*>(&Texture2D_get_blackTexture),
                                            reinterpret_cast<const void*>(&Texture2D_INTERNAL_CALL_SetPixel),
                                            reinterpret_cast<const void*>(&Texture2D_INTERNAL_CALL_GetPixel),
                                            reinterpret_cast<const void*>(&Texture2D_INTERNAL_CALL_GetPixelBilinear),
                                            reinterpret_cast<const void*>(&Texture2D_SetPixels),
                                            reinterpret_cast<const void*>(&Texture2D_SetAllPixels32),
                                            reinterpret_cast<const void*>(&Texture2D_SetBlockOfPixels32),
                                            reinterpret_cast<const void*>(&Texture2D_LoadImage),
                                            reinterpret_cast<const void*>(&Texture2D_LoadRawTextureData_ImplArray),
                                            reinterpret_cast<const void*>(&Texture2D_LoadRawTextureData_ImplPointer),
                                            reinterpret_cast<const void*>(&Texture2D_GetRawTextureData),
                                            reinterpret_cast<const void*>(&Texture2D_GetPixels),
                                            reinterpret_cast<const void*>(&Texture2D_GetPixels32),
                                            reinterpret_cast<const void*>(&Texture2D_Apply),
                                            reinterpret_cast<const void*>(&Texture2D_Resize),
                                            reinterpret_cast<const void*>(&Texture2D_Internal_ResizeWH),
                                            reinterpret_cast<const void*>(&Texture2D_INTERNAL_CALL_Compress),
                                            reinterpret_cast<const void*>(&Texture2D_PackTextures),
                                            reinterpret_cast<const void*>(&Texture2D_INTERNAL_CALL_ReadPixels),
                                            reinterpret_cast<const void*>(&Texture2D_EncodeToPNG),
                                            reinterpret_cast<const void*>(&Texture2D_EncodeToJPG),
                                            nullptr};

} // namespace

// The one function here visible outside this file. The bindings above have internal linkage and
// are reached only through the pointers registered here, so this must run before a script uses
// these calls.
void RegisterTextureInternalCalls()
{
    // No count is passed: the null that closes each array marks its end and must stay last in
    // both.
    RegisterInternalCallArrays(s_Texture_IcallNames, s_Texture_IcallFuncs);
}
